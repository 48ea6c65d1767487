// The helpers of the plovent_sarik model. None is carried yet: every name is
// unknown to it.
#include "handwritten/models.h"

namespace vq {

PyResult handwritten_plovent_sarik(std::string_view helper, HelperArgs args) {
  return no_hand_written("plovent_sarik", helper);
}

}  // namespace vq
