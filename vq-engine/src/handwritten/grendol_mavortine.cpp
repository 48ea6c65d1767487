// The helpers of the grendol_mavortine model. None is carried yet: every name
// is unknown to it.
#include "handwritten/models.h"

namespace vq {

PyResult handwritten_grendol_mavortine(std::string_view helper, HelperArgs args) {
  return no_hand_written("grendol_mavortine", helper);
}

}  // namespace vq
