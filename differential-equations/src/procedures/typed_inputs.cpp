#include "procedures/typed_inputs.h"

#include <cmath>
#include <optional>
#include <utility>

#include "engine/typed_numbers.h"

namespace vq {

bool any_subnormal(std::initializer_list<PyValue> values) {
  for (const PyValue& v : values) {
    if (!v.is(PyKind::Float)) continue;
    const double size = std::fabs(v.as_float());
    if (size > 0 && size < 0x1p-1022) return true;
  }
  return false;
}

Val typed_input(std::string_view name, const Val& x) {
  if (x.ok() && x.value().is(PyKind::Float)) {
    if (std::optional<Rational> q = typed_input_reading(name, x.value().as_float())) return make_fraction(std::move(*q));
  }
  return typed_fraction(x);
}

PyResultOf<Rational> typed_input_rational(std::string_view name, const PyValue& x) {
  if (x.is(PyKind::Float)) {
    if (std::optional<Rational> q = typed_input_reading(name, x.as_float())) return std::move(*q);
  }
  return typed_rational(x);
}

}  // namespace vq
