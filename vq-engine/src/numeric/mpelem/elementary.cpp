// The mpmath elementary functions of one real argument in extended mode. The
// exponential, sine and cosine go through the fixed-point kernels; the rest
// is MPFR's, always rounded to nearest with ties to even at the working
// precision. Arguments outside the real domain are refused with "mpc": the
// complex results Python's mpmath would give are not offered here.
#include <fmt/format.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

enum class Fn { Ln, Exp, Sin, Cos, Tan, Sec, Csc, Cot, Sqrt, Asin, Acos, Atan, Sinh, Cosh, Tanh, Fabs, Expm1, Log1p };

struct NamedFn {
  std::string_view name;
  Fn fn;
};
constexpr std::array<NamedFn, 19> kNames = {{
    {"ln", Fn::Ln},     {"exp", Fn::Exp},     {"log", Fn::Ln},     {"sin", Fn::Sin},     {"cos", Fn::Cos},
    {"tan", Fn::Tan},   {"sec", Fn::Sec},     {"csc", Fn::Csc},    {"cot", Fn::Cot},     {"sqrt", Fn::Sqrt},
    {"asin", Fn::Asin}, {"acos", Fn::Acos},   {"atan", Fn::Atan},  {"sinh", Fn::Sinh},   {"cosh", Fn::Cosh},
    {"tanh", Fn::Tanh}, {"fabs", Fn::Fabs},   {"expm1", Fn::Expm1}, {"log1p", Fn::Log1p},
}};

// expm1 and log1p lose the leading bits of 1 + x: 16 spare bits, plus one per
// leading zero of a small x, plus 64 for the final rounding. Past the limit
// the working numbers would grow without bound for ever tinier arguments.
constexpr uint64_t kNearOneExtraBits = 16;
constexpr uint64_t kNearOneExtraLimit = 4096;
constexpr uint64_t kNearOneSpareBits = 64;

MpFloat negative_infinity(uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_inf(r.raw(), -1);
  return r;
}

PyError complex_result() { return py_unsupported("mpc"); }

// num / den at `bits`; ZeroDivision for a zero denominator.
PyResultOf<MpFloat> quotient(const MpFloat& num, const MpFloat& den, uint64_t bits) {
  if (mpfr_zero_p(den.raw())) return py_zero_division();
  MpFloat r(bits);
  mpfr_div(r.raw(), num.raw(), den.raw(), MPFR_RNDN);
  return r;
}

PyResultOf<MpFloat> reciprocal_trig(Fn fn, const MpFloat& x, uint64_t p) {
  // Both are computed whatever the function, as the quotient needs one of
  // them and the denominator test the other.
  MpFloat s = mp_sin(x, p);
  MpFloat c = mp_cos(x, p);
  MpFloat one(p);
  mpfr_set_ui(one.raw(), 1, MPFR_RNDN);
  switch (fn) {
    case Fn::Sec: return quotient(one, c, p);
    case Fn::Csc: return quotient(one, s, p);
    default: return quotient(c, s, p);
  }
}

// expm1 or log1p at P bits, computed at P + E + 64 bits where E covers the
// bits lost to 1 + x.
PyResultOf<MpFloat> near_one(Fn fn, std::string_view name, const MpFloat& x, uint64_t p) {
  mpfr_srcptr v = x.raw();
  if (mpfr_zero_p(v)) return x;
  uint64_t extra = kNearOneExtraBits;
  if (!mpfr_nan_p(v) && mpfr_cmpabs_ui(v, 1) < 0) {
    const double d = mpf_to_f64(x);
    if (d != 0.0) {
      extra += static_cast<uint64_t>(std::ceil(-std::log2(std::fabs(d))));
    } else {
      // Below the double range: |x| = 0.m * 2**e with 1/2 <= 0.m < 1, so
      // ceil(-log2 |x|) is 1 - e.
      extra += static_cast<uint64_t>(1 - static_cast<int64_t>(mpfr_get_exp(v)));
    }
  }
  if (extra > kNearOneExtraLimit) return py_unsupported(fmt::format("mpmath.{} of a tiny argument", name));
  const uint64_t q = p + extra + kNearOneSpareBits;

  MpFloat r(q);
  if (fn == Fn::Expm1) {
    MpFloat e = mp_exp_fixed(x, q);
    mpfr_sub_ui(r.raw(), e.raw(), 1, MPFR_RNDN);
  } else {
    MpFloat s(q);
    mpfr_add_ui(s.raw(), v, 1, MPFR_RNDN);
    if (mpfr_zero_p(s.raw())) return negative_infinity(p);
    if (mpfr_sgn(s.raw()) < 0) return complex_result();
    r = mp_library_unary(mpfr_log, s, q);
  }
  const bool finite = mpfr_number_p(r.raw());
  MpFloat rounded = mpfloat_round(std::move(r), p);
  if (finite && mpfr_inf_p(rounded.raw())) return py_overflow();
  return rounded;
}

PyResultOf<MpFloat> compute(Fn fn, std::string_view name, const MpFloat& x, uint64_t p) {
  mpfr_srcptr v = x.raw();
  switch (fn) {
    case Fn::Exp: return mp_exp_fixed(x, p);
    case Fn::Ln:
      if (mpfr_zero_p(v)) return negative_infinity(p);
      if (mpfr_sgn(v) < 0) return complex_result();  // -inf included; NaN has no sign here
      return mp_library_unary(mpfr_log, x, p);
    case Fn::Sqrt:
      if (mpfr_sgn(v) < 0) return complex_result();
      return mp_library_unary(mpfr_sqrt, x, p);
    case Fn::Asin:
    case Fn::Acos:
      // Decided on the nearest double, like the double path that takes over
      // below 54 bits.
      if (std::fabs(mpf_to_f64(x)) > 1.0) return complex_result();
      return mp_library_unary(fn == Fn::Asin ? mpfr_asin : mpfr_acos, x, p);
    case Fn::Sin: return mp_sin(x, p);
    case Fn::Cos: return mp_cos(x, p);
    case Fn::Tan: return mp_library_unary(mpfr_tan, x, p);
    case Fn::Atan: return mp_library_unary(mpfr_atan, x, p);
    case Fn::Sinh: return mp_library_unary(mpfr_sinh, x, p);
    case Fn::Cosh: return mp_library_unary(mpfr_cosh, x, p);
    case Fn::Tanh: return mp_library_unary(mpfr_tanh, x, p);
    case Fn::Sec:
    case Fn::Csc:
    case Fn::Cot: return reciprocal_trig(fn, x, p);
    case Fn::Fabs: {
      MpFloat r = x;
      mpfr_abs(r.raw(), r.raw(), MPFR_RNDN);  // exact at the same width
      return r;
    }
    case Fn::Expm1:
    case Fn::Log1p: return near_one(fn, name, x, p);
  }
  return complex_result();  // not reached: every Fn is handled above
}

}  // namespace

MpFloat mp_library_unary(MpfrUnary f, const MpFloat& x, uint64_t bits) {
  MpFloat r(bits);
  MpConstsBorrow borrow;
  f(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}

std::optional<PyResult> mp_elementary(std::string_view name, const PyValue& x) {
  const uint64_t p = current_mp_prec();
  if (p <= kDoubleModeBits) return std::nullopt;
  const NamedFn* entry = nullptr;
  for (const NamedFn& n : kNames) {
    if (n.name == name) {
      entry = &n;
      break;
    }
  }
  if (entry == nullptr) return std::nullopt;

  std::optional<MpFloat> converted;
  const MpFloat* arg = nullptr;
  if (x.is(PyKind::Mpf)) {
    arg = &value_mpf(x);
  } else {
    converted = value_to_mpfloat(x);
    if (!converted) return std::nullopt;  // not a real number: the caller's path reports it
    arg = &*converted;
  }

  PyResultOf<MpFloat> r = compute(entry->fn, name, *arg, p);
  if (!r.ok()) return PyResult(std::move(r).error());
  return PyResult(mpf_result_value(std::move(r).value()));
}

}  // namespace vq
