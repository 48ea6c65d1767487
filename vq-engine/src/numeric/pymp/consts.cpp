// pi at the working precision, and expressions evaluated in multiple
// precision: directly at the working precision (compiled expressions in
// extended mode), or as a sign and a natural logarithm at a given precision
// (the ratio test of series, whose terms at large n leave any exponent range).
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/saturate.h"
#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

// Distinct precisions are few in practice; a sweep through many of them
// starts the cache over instead of growing it.
constexpr size_t kPiCacheMax = 32;
thread_local std::vector<std::pair<uint64_t, PyValue>> t_pi_values;

// Beyond e**100000 a number is refused: its logarithm is still comparable,
// but powers and exponentials of it would not be.
constexpr double kSignExpBound = 100000.0;
// Nesting the bounded evaluator accepts: 65 levels.
constexpr uint32_t kBoundedDepthMax = 64;
// Terms of a sum this many bits (plus the precision) below the largest term
// cannot change the rounded sum, so their exponentials are not computed.
constexpr double kSumSkipBits = 64.0;

MpFloat zero_at(uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_zero(r.raw(), 1);
  return r;
}

MpFloat int_at(long v, uint64_t bits) {
  MpFloat r(bits);
  mpfr_set_si(r.raw(), v, MPFR_RNDN);
  return r;
}

bool is_finite_zero(const MpFloat& x) { return mpfr_zero_p(x.raw()) != 0; }
// A set sign bit on anything but NaN: -0, negative numbers, -infinity.
bool has_negative_sign(const MpFloat& x) { return !mpfr_nan_p(x.raw()) && mpfr_signbit(x.raw()); }

MpFloat reciprocal(const MpFloat& x, uint64_t bits) {
  MpFloat r(bits);
  mpfr_ui_div(r.raw(), 1, x.raw(), MPFR_RNDN);
  return r;
}

// The numerator or denominator of an exact number. An integer that fits in 64
// bits is exact at any width the library offers (whole words); a larger one
// is correctly rounded, the same number its decimal text would read as.
MpFloat number_part(const SymNum& q, bool numerator, uint64_t bits) {
  MpFloat r(bits);
  if (q.is_small()) {
    mpfr_set_si(r.raw(), numerator ? q.small_num() : q.small_den(), MPFR_RNDN);
  } else {
    mpfr_set_z(r.raw(), numerator ? q.big()->num_raw() : q.big()->den_raw(), MPFR_RNDN);
  }
  return r;
}

// The signed 64-bit value of an integer number, or nothing beyond that range.
std::optional<int64_t> integer_exponent(const SymNum& q) {
  if (q.is_small()) return q.small_num();
  if (!mpz_fits_slong_p(q.big()->num_raw())) return std::nullopt;
  return static_cast<int64_t>(mpz_get_si(q.big()->num_raw()));
}

// a**k for a whole k: the library's integer power of |k|, and its reciprocal
// for a negative k, each rounded to w.
MpEvalResult<MpFloat> integer_power(const MpFloat& a, int64_t k, uint64_t w) {
  if (is_finite_zero(a) && k < 0) return MpEvalError::ZeroDivisionError;
  const uint64_t magnitude = k < 0 ? uint64_t{0} - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  MpFloat r(w);
  mpfr_pow_ui(r.raw(), a.raw(), static_cast<unsigned long>(magnitude), MPFR_RNDN);
  r = mpfloat_round(std::move(r), w);
  if (k >= 0) return r;
  return mpfloat_round(reciprocal(r, w), w);
}

struct Evaluator {
  MpLookup lookup;
  uint64_t w;  // the working precision when the evaluation started
  uint64_t q;  // the precision of exact numbers

  MpEvalResult<MpFloat> eval(const SymExpr& e) const {
    switch (e.tag()) {
      case SymTag::Number:
        return number(e.num());
      case SymTag::Pi:
        return mpfloat_round(mp_pi_at(w), w);
      case SymTag::E:
        return mpfloat_round(mp_e_at(w), w);
      case SymTag::Symbol: {
        const MpFloat* v = lookup(e.name());
        if (v == nullptr) return MpEvalError::ValueError;
        return *v;
      }
      case SymTag::Add:
      case SymTag::Mul:
        return fold(e.args(), e.is(SymTag::Add) ? mpfr_add : mpfr_mul);
      case SymTag::Pow:
        return power(e.base(), e.exponent());
      case SymTag::Func: {
        const MpFloat x = VQ_TRY(eval(e.arg()));
        return mpfloat_round(VQ_TRY(mp_sym_func(e.func(), x, w)), w);
      }
      case SymTag::Zoo:
      case SymTag::Nan:
        return MpEvalError::ValueError;
    }
    return MpEvalError::ValueError;
  }

  MpFloat number(const SymNum& n) const {
    MpFloat a = mpfloat_round(number_part(n, true, w), q);
    if (n.is_integer()) return a;
    const MpFloat b = number_part(n, false, w);
    MpFloat r(q + 64);
    mpfr_div(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
    return mpfloat_round(std::move(r), q);
  }

  using MpfrBinary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

  // Left to right, rounding after every step, as a user adding the values in
  // turn would.
  MpEvalResult<MpFloat> fold(const std::vector<SymExpr>& parts, MpfrBinary op) const {
    MpFloat acc = VQ_TRY(eval(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i) {
      const MpFloat t = VQ_TRY(eval(parts[i]));
      MpFloat r(w);
      op(r.raw(), acc.raw(), t.raw(), MPFR_RNDN);
      acc = mpfloat_round(std::move(r), w);
    }
    return acc;
  }

  MpEvalResult<MpFloat> power(const SymExpr& base, const SymExpr& exponent) const {
    const MpFloat a = VQ_TRY(eval(base));
    if (exponent.is(SymTag::Number) && exponent.num().is_integer()) {
      const std::optional<int64_t> k = integer_exponent(exponent.num());
      if (!k) return MpEvalError::OverflowError;
      return integer_power(a, *k, w);
    }
    if (exponent.is(SymTag::Number) && exponent.num() == SymNum::ratio(1, 2)) {
      if (has_negative_sign(a)) return MpEvalError::NotReal;
      MpFloat r(w);
      mpfr_sqrt(r.raw(), a.raw(), MPFR_RNDN);
      return mpfloat_round(std::move(r), w);
    }
    const MpFloat b = VQ_TRY(eval(exponent));
    if (is_finite_zero(a)) {
      if (has_negative_sign(b) && !mpfr_nan_p(b.raw())) return MpEvalError::ZeroDivisionError;
      MpFloat r = zero_at(w);
      if (mpfr_zero_p(b.raw())) mpfr_set_ui(r.raw(), 1, MPFR_RNDN);
      return r;
    }
    if (has_negative_sign(a)) {
      if (!mpfr_integer_p(b.raw())) return MpEvalError::NotReal;
      return integer_power(a, saturating_trunc_i64(mpf_to_f64(b)), w);
    }
    return mpfloat_round(mp_pow_at(a, b, w), w);
  }
};

// ---- the bounded evaluator -------------------------------------------------

SignLog sign_log(int32_t s, MpFloat L) { return SignLog{s, std::move(L)}; }

MpFloat add_at(const MpFloat& a, const MpFloat& b, uint64_t p) {
  MpFloat r(p);
  mpfr_add(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}

MpFloat mul_at(const MpFloat& a, const MpFloat& b, uint64_t p) {
  MpFloat r(p);
  mpfr_mul(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}

struct BoundedEvaluator {
  const MpFloat& n;
  uint64_t p;

  MpEvalResult<SignLog> eval(const SymExpr& e, uint32_t depth) const {
    if (depth > kBoundedDepthMax) return MpEvalError::OverflowError;
    switch (e.tag()) {
      case SymTag::Number: {
        const MpFloat a = number_part(e.num(), true, p);
        const MpFloat b = number_part(e.num(), false, p);
        MpFloat r(p);
        mpfr_div(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
        return mp_sign_log(r, p);
      }
      case SymTag::Pi:
        return mp_sign_log(mp_pi_at(p), p);
      case SymTag::E:
        return sign_log(1, int_at(1, p));
      case SymTag::Symbol:
        if (e.name() != "n") return MpEvalError::ValueError;
        return mp_sign_log(n, p);
      case SymTag::Zoo:
      case SymTag::Nan:
        return MpEvalError::ValueError;
      case SymTag::Mul:
        return product(e.args(), depth);
      case SymTag::Add:
        return sum(e.args(), depth);
      case SymTag::Pow:
        return power(e.base(), e.exponent(), depth);
      case SymTag::Func:
        return function(e.func(), e.arg(), depth);
    }
    return MpEvalError::ValueError;
  }

  MpEvalResult<SignLog> product(const std::vector<SymExpr>& factors, uint32_t depth) const {
    int32_t s = 1;
    MpFloat L = zero_at(p);
    for (const SymExpr& f : factors) {
      const SignLog v = VQ_TRY(eval(f, depth + 1));
      if (v.s == 0) return sign_log(0, zero_at(p));
      s *= v.s;
      L = add_at(L, v.L, p);
    }
    return sign_log(s, std::move(L));
  }

  // Factors out the largest term so that only ratios of at most 1 are ever
  // exponentiated.
  MpEvalResult<SignLog> sum(const std::vector<SymExpr>& terms, uint32_t depth) const {
    std::vector<SignLog> kept;
    kept.reserve(terms.size());
    for (const SymExpr& t : terms) {
      SignLog v = VQ_TRY(eval(t, depth + 1));
      if (v.s != 0) kept.push_back(std::move(v));
    }
    if (kept.empty()) return sign_log(0, zero_at(p));
    const MpFloat* m = &kept[0].L;
    for (const SignLog& v : kept) {
      if (mpfr_greater_p(v.L.raw(), m->raw())) m = &v.L;
    }
    const double skip_below = -kSumSkipBits - static_cast<double>(p);
    MpFloat S = zero_at(p);
    for (const SignLog& v : kept) {
      MpFloat d(p);
      mpfr_sub(d.raw(), v.L.raw(), m->raw(), MPFR_RNDN);
      if (mpf_to_f64(d) < skip_below) continue;  // false for NaN: kept
      const MpFloat t = mp_exp_fixed(d, p);
      MpFloat r(p);
      if (v.s > 0) {
        mpfr_add(r.raw(), S.raw(), t.raw(), MPFR_RNDN);
      } else {
        mpfr_sub(r.raw(), S.raw(), t.raw(), MPFR_RNDN);
      }
      S = std::move(r);
    }
    const SignLog total = mp_sign_log(S, p);
    if (total.s == 0) return sign_log(0, zero_at(p));
    return sign_log(total.s, add_at(*m, total.L, p));
  }

  MpEvalResult<SignLog> power(const SymExpr& base, const SymExpr& exponent, uint32_t depth) const {
    const SignLog ey = VQ_TRY(eval(exponent, depth + 1));
    const MpFloat y = VQ_TRY(mp_sign_exp(ey, p));
    const SignLog b = VQ_TRY(eval(base, depth + 1));
    if (b.s == 0) {
      const bool negative = mpfr_signbit(y.raw()) && !mpfr_nan_p(y.raw()) && !mpfr_zero_p(y.raw());
      if (negative) return MpEvalError::ZeroDivisionError;
      if (mpfr_zero_p(y.raw())) return sign_log(1, zero_at(p));
      return sign_log(0, zero_at(p));
    }
    if (b.s > 0) return sign_log(1, mul_at(y, b.L, p));
    if (!mpfr_integer_p(y.raw())) return MpEvalError::NotReal;
    MpFloat half = y;
    mpfr_div_2ui(half.raw(), half.raw(), 1, MPFR_RNDN);
    return sign_log(mpfr_integer_p(half.raw()) ? 1 : -1, mul_at(y, b.L, p));
  }

  MpEvalResult<SignLog> function(SymFunc kind, const SymExpr& argument, uint32_t depth) const {
    const SignLog a = VQ_TRY(eval(argument, depth + 1));
    switch (kind) {
      case SymFunc::Exp:
        return sign_log(1, VQ_TRY(mp_sign_exp(a, p)));
      case SymFunc::Log:
        if (a.s == 0) return MpEvalError::ZeroDivisionError;
        if (a.s < 0) return MpEvalError::NotReal;
        return mp_sign_log(a.L, p);
      case SymFunc::Abs:
        return sign_log(a.s < 0 ? 1 : a.s, a.L);
      default: {
        // The value of kind(__a) at p bits with __a bound to x, which is what
        // the direct evaluator gives at a working precision of p; called
        // directly, so no node is built and the thread's precision is untouched.
        const MpFloat x = VQ_TRY(mp_sign_exp(a, p));
        const MpFloat v = mpfloat_round(VQ_TRY(mp_sym_func(kind, x, p)), p);
        return mp_sign_log(v, p);
      }
    }
  }
};

}  // namespace

std::optional<PyValue> mp_pi_value() {
  if (!mp_extended_mode()) return std::nullopt;
  const uint64_t w = current_mp_prec();
  for (const auto& [bits, value] : t_pi_values) {
    if (bits == w) return value;
  }
  PyValue value = mpf_result_value(mp_pi_at(w));
  if (t_pi_values.size() >= kPiCacheMax) t_pi_values.clear();
  t_pi_values.emplace_back(w, value);
  return value;
}

size_t mp_pi_cache_size() { return t_pi_values.size(); }

MpFloat mp_pi_at(uint64_t p) {
  MpFloat r(p);
  MpConstsBorrow borrow;
  mpfr_const_pi(r.raw(), MPFR_RNDN);
  return r;
}

MpFloat mp_e_at(uint64_t p) {
  MpFloat r(p);
  MpConstsBorrow borrow;
  mpfr_set_ui(r.raw(), 1, MPFR_RNDN);
  mpfr_exp(r.raw(), r.raw(), MPFR_RNDN);
  return r;
}

MpFloat mp_pow_at(const MpFloat& a, const MpFloat& b, uint64_t p) {
  MpFloat r(p);
  MpConstsBorrow borrow;
  mpfr_pow(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
  return r;
}

std::string_view mp_eval_error_name(MpEvalError e) {
  switch (e) {
    case MpEvalError::ZeroDivisionError:
      return "ZeroDivisionError";
    case MpEvalError::OverflowError:
      return "OverflowError";
    case MpEvalError::ValueError:
      return "ValueError";
    case MpEvalError::NotReal:
      return "NotReal";
  }
  return "ValueError";
}

MpEvalResult<MpFloat> mp_sym_func(SymFunc kind, const MpFloat& x, uint64_t p) {
  switch (kind) {
    case SymFunc::Sin:
      return mp_sin(x, p);
    case SymFunc::Cos:
      return mp_cos(x, p);
    case SymFunc::Tan:
      return mp_library_unary(mpfr_tan, x, p);
    case SymFunc::Sec:
      return reciprocal(mp_cos(x, p), p);
    case SymFunc::Csc: {
      const MpFloat s = mp_sin(x, p);
      if (is_finite_zero(s)) return MpEvalError::ZeroDivisionError;
      return reciprocal(s, p);
    }
    case SymFunc::Cot: {
      const MpFloat s = mp_sin(x, p);
      if (is_finite_zero(s)) return MpEvalError::ZeroDivisionError;
      const MpFloat c = mp_cos(x, p);
      MpFloat r(p);
      mpfr_div(r.raw(), c.raw(), s.raw(), MPFR_RNDN);
      return r;
    }
    case SymFunc::Asin:
    case SymFunc::Acos:
      if (std::fabs(mpf_to_f64(x)) > 1.0) return MpEvalError::NotReal;
      return mp_library_unary(kind == SymFunc::Asin ? mpfr_asin : mpfr_acos, x, p);
    case SymFunc::Atan:
      return mp_library_unary(mpfr_atan, x, p);
    case SymFunc::Sinh:
      return mp_library_unary(mpfr_sinh, x, p);
    case SymFunc::Cosh:
      return mp_library_unary(mpfr_cosh, x, p);
    case SymFunc::Tanh:
      return mp_library_unary(mpfr_tanh, x, p);
    case SymFunc::Exp:
      return mp_exp_fixed(x, p);
    case SymFunc::Log: {
      MpFloat r(p);
      if (mpfr_nan_p(x.raw())) return r;
      if (mpfr_signbit(x.raw())) return MpEvalError::NotReal;
      if (mpfr_zero_p(x.raw())) {
        mpfr_set_inf(r.raw(), -1);
        return r;
      }
      if (mpfr_inf_p(x.raw())) {
        mpfr_set_inf(r.raw(), 1);
        return r;
      }
      return mp_library_unary(mpfr_log, x, p);
    }
    case SymFunc::Abs: {
      MpFloat r = x;
      mpfr_abs(r.raw(), r.raw(), MPFR_RNDN);
      return r;
    }
  }
  return MpEvalError::ValueError;
}

SignLog mp_sign_log(const MpFloat& x, uint64_t p) {
  mpfr_srcptr v = x.raw();
  if (mpfr_zero_p(v)) return sign_log(0, zero_at(p));
  MpFloat L(p);
  if (mpfr_nan_p(v)) return sign_log(1, std::move(L));
  const int32_t s = mpfr_signbit(v) ? -1 : 1;
  if (mpfr_inf_p(v)) {
    mpfr_set_inf(L.raw(), 1);
    return sign_log(s, std::move(L));
  }
  MpFloat magnitude = x;
  mpfr_abs(magnitude.raw(), magnitude.raw(), MPFR_RNDN);
  return sign_log(s, mp_library_unary(mpfr_log, magnitude, p));
}

MpEvalResult<MpFloat> mp_sign_exp(const SignLog& x, uint64_t p) {
  if (x.s == 0) return zero_at(p);
  if (mpf_to_f64(x.L) > kSignExpBound) return MpEvalError::OverflowError;
  MpFloat r(p);
  if (mpfr_inf_p(x.L.raw()) && mpfr_signbit(x.L.raw())) {
    mpfr_set_zero(r.raw(), x.s);
    return r;
  }
  r = mp_exp_fixed(x.L, p);
  // A magnitude below the exponent range has no number: clamping it to the
  // smallest one would answer a wrong exponent (e**-3.6e9 as e**-1.49e9).
  if (mpfr_zero_p(r.raw())) return MpEvalError::OverflowError;
  if (x.s < 0) mpfr_neg(r.raw(), r.raw(), MPFR_RNDN);
  return r;
}

MpEvalResult<MpFloat> mpf_eval(const SymExpr& e, MpLookup lookup, uint64_t p) {
  const Evaluator ev{lookup, current_mp_prec(), p == 0 ? 1 : p};
  return ev.eval(e);
}

MpEvalResult<SignLog> mpf_eval_bounded(const SymExpr& e, const MpFloat& n, uint64_t p, uint32_t depth) {
  const BoundedEvaluator ev{n, p};
  return ev.eval(e, depth);
}

}  // namespace vq
