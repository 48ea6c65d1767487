#include "procedures/typed_inputs.h"

#include <cmath>

namespace vq {

bool any_subnormal(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values) {
    if (!v.is(PyKind::Float)) continue;
    const double size = std::fabs(v.as_float());
    if (size > 0 && size < 0x1p-1022) return true;
  }
  return false;
}

}  // namespace vq
