// The helpers of the tharnisk model, the default model of a key without ':'.
// None is carried yet: every name is unknown to it.
#include <string>

#include "handwritten/models.h"

namespace vq {

PyResult handwritten_tharnisk(std::string_view helper, HelperArgs args) {
  return py_unsupported("helper " + std::string(helper));
}

}  // namespace vq
