/*
 * Answers the few methods numbers have, matching the name first and then the kind, because a name
 * may suit only some kinds. A kind that does not fit gets the same error as an unknown name.
 */
#include <cmath>
#include <cstdint>

#include "py/methods/tables.h"

namespace vq::methods {

namespace {

PyResult conjugate(const PyValue& x) {
  switch (x.kind()) {
    case PyKind::Bool:
      // A bool answers as an int: True gives 1.
      return make_int(x.as_bool() ? 1 : 0);
    case PyKind::Complex:
      // Negation flips the sign bit, so the conjugate of 0j has imaginary part -0.0.
      return make_complex(x.re(), -x.im());
    default:
      return clone_value(x);
  }
}

PyResult is_integer(const PyValue& x, std::string_view name) {
  switch (x.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt:
      return make_bool(true);
    case PyKind::Float: {
      double v = x.as_float();
      // The finite test is needed because trunc leaves an infinity unchanged, so it would compare
      // equal to itself.
      return make_bool(std::isfinite(v) && v == std::trunc(v));
    }
    case PyKind::Fraction:
      return make_bool(x.as_fraction().is_integer());
    default:
      return lacking_method(name);
  }
}

PyResult bit_length(const PyValue& x, std::string_view name) {
  switch (x.kind()) {
    case PyKind::Bool:
      return make_int(x.as_bool() ? 1 : 0);
    case PyKind::Int: {
      int64_t v = x.as_int();
      // The magnitude taken unsigned so that -2**63 has its 64 bits.
      uint64_t m = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      // For 5 (binary 101) there are 61 leading zeros, giving 3. Zero is handled apart because
      // __builtin_clzll is undefined for it.
      return make_int(m == 0 ? 0 : 64 - __builtin_clzll(m));
    }
    case PyKind::BigInt:
      return make_int(static_cast<int64_t>(x.as_bigint().bit_length()));
    default:
      return lacking_method(name);
  }
}

}  // namespace

// Arguments are ignored, so extra ones raise no error.
PyResult number_method(const PyValue& receiver, std::string_view name, PyArgs) {
  if (name == "conjugate") return conjugate(receiver);
  if (name == "is_integer") return is_integer(receiver, name);
  if (name == "bit_length") return bit_length(receiver, name);
  return lacking_method(name);
}

}  // namespace vq::methods
