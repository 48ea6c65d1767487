/*
 * Creates mpf values and evaluates + - * / ** when an operand is one. An operator call first
 * decides whether it applies, then converts the operand that isn't an mpf, computes in a wider
 * MpFloat and leaves the last step to mpf_result_value, which picks a float or a rounded mpf by
 * the current mode. Powers take a separate route because their domain errors depend on both base
 * and exponent. Failures come back as error results, while an empty optional means the operator
 * was declined.
 */
#include "numeric/pympf/arith.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "numeric/mpprec.h"
#include "base/num.h"
#include "py/convert.h"
#include "py/text.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

enum class MpfOp { Add, Sub, Mul, Div, Pow };

std::optional<MpfOp> mpf_op_from_text(std::string_view op) {
  if (op == "+") return MpfOp::Add;
  if (op == "-") return MpfOp::Sub;
  if (op == "*") return MpfOp::Mul;
  if (op == "/") return MpfOp::Div;
  if (op == "**") return MpfOp::Pow;
  return std::nullopt;
}

// Below this magnitude an integral exponent goes through the integer power;
// from it on through the general power, whose cost does not grow with it.
constexpr double kIntegerPowerLimit = 1e9;

// Integral exponents of small magnitude use repeated multiplication, which also accepts negative
// bases: (-2) ** 3 gives -8 here. Everything else falls through to the general power, where a
// negative base is refused.
PyResultOf<MpFloat> mpf_power(const MpFloat& a, const MpFloat& b, uint64_t bits) {
  mpfr_srcptr pa = a.raw();
  mpfr_srcptr pb = b.raw();
  MpFloat r(bits);

  if (mpfr_number_p(pb) && mpfr_integer_p(pb)) {
    const double x = mpf_to_f64(b);
    if (std::fabs(x) < kIntegerPowerLimit) {
      // The cast is exact, since an integer below 1e9 in magnitude fits in a double's 53 bits.
      const auto k = static_cast<int64_t>(x);
      // Checked first because MPFR would answer 1/0 with an infinity instead of an error. Zero to
      // the power 0 passes and gives 1.
      if (mpfr_zero_p(pa) && k < 0) return py_zero_division();
      if (k >= 0) {
        mpfr_pow_ui(r.raw(), pa, static_cast<unsigned long>(k), MPFR_RNDN);
      } else {
        // The power and the reciprocal are rounded separately.
        MpFloat power(bits);
        mpfr_pow_ui(power.raw(), pa, static_cast<unsigned long>(-k), MPFR_RNDN);
        mpfr_ui_div(r.raw(), 1, power.raw(), MPFR_RNDN);
      }
      return r;
    }
  }

  const bool negative_base = (mpfr_number_p(pa) && mpfr_signbit(pa)) || (mpfr_inf_p(pa) && mpfr_signbit(pa));
  if (negative_base) return py_unsupported("a complex power (mpc) of a negative mpf");
  if (mpfr_zero_p(pa)) {
    const bool negative_exponent = !mpfr_nan_p(pb) && mpfr_signbit(pb);
    if (negative_exponent) return py_zero_division();
    mpfr_set_zero(r.raw(), 1);
    return r;
  }
  // Taken just for the call that may use MPFR's constants; a nested borrow would abort the
  // program.
  MpConstsBorrow borrow;
  mpfr_pow(r.raw(), pa, pb, MPFR_RNDN);
  return r;
}

}  // namespace

PyResult make_mpf(const PyValue& x) {
  if (!mp_extended_mode()) {
    const double d = VQ_TRY(as_f64(x));
    return make_float(d);
  }
  if (x.is(PyKind::Str)) {
    MpFloat read = mpfloat_from_decimal(trim_unicode_space(x.as_str()), current_mp_prec());
    // Malformed text and a literal "nan" both end here, while "inf" is accepted.
    if (mpfr_nan_p(read.raw())) return py_value_error("cannot create mpf from " + py_repr(x));
    return mpf_result_value(std::move(read));
  }
  std::optional<MpFloat> converted = value_to_mpfloat(x);
  if (!converted) return py_type_error("cannot create mpf from this value");
  return mpf_result_value(std::move(*converted));
}

std::optional<PyResult> mpf_binary_op(const PyValue& left, const PyValue& right, std::string_view op) {
  if (!left.is(PyKind::Mpf) && !right.is(PyKind::Mpf)) return std::nullopt;
  // Tested before conversion, so a complex operand declines the operator instead of raising the
  // type error below.
  if (left.is(PyKind::Complex) || right.is(PyKind::Complex)) return std::nullopt;
  const std::optional<MpfOp> which = mpf_op_from_text(op);
  if (!which) return std::nullopt;

  // An mpf operand is used as it is; only the other one is converted.
  std::optional<MpFloat> left_converted;
  std::optional<MpFloat> right_converted;
  if (!left.is(PyKind::Mpf)) left_converted = value_to_mpfloat(left);
  if (!right.is(PyKind::Mpf)) right_converted = value_to_mpfloat(right);
  if ((!left.is(PyKind::Mpf) && !left_converted) || (!right.is(PyKind::Mpf) && !right_converted)) {
    return PyResult(py_type_error("unsupported operand type(s) for " + std::string(op)));
  }
  // These references point into the operands' boxes or the optionals above, which must outlive the
  // computation.
  const MpFloat& a = left_converted ? *left_converted : value_mpf(left);
  const MpFloat& b = right_converted ? *right_converted : value_mpf(right);

  // Guard bits above the working precision, so that the final rounding to it
  // sees a result that is itself almost exact.
  const uint64_t bits = std::max<uint64_t>(current_mp_prec(), 53) + 64;
  MpFloat r(bits);
  switch (*which) {
    case MpfOp::Add:
      mpfr_add(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
      break;
    case MpfOp::Sub:
      mpfr_sub(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
      break;
    case MpfOp::Mul:
      mpfr_mul(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
      break;
    case MpfOp::Div:
      // Division by zero must be caught here, as mpfr_div would return an infinity or NaN.
      if (mpfr_zero_p(b.raw())) return PyResult(py_zero_division());
      mpfr_div(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
      break;
    case MpfOp::Pow: {
      PyResultOf<MpFloat> power = mpf_power(a, b, bits);
      if (!power.ok()) return PyResult(std::move(power).error());
      r = std::move(power).value();
      break;
    }
  }
  return mpf_result_value(std::move(r));
}

}  // namespace vq
