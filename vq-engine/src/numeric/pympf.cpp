#include "numeric/pympf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "numeric/mpprec.h"
#include "base/numtext.h"

namespace vq {
namespace {

// The thread's share of MPFR's constant caches. MPFR keeps the constants
// itself (per thread in a TLS build); this records the borrow, and its
// destructor hands MPFR's caches back when the thread ends.
struct MpConstsCache {
  bool borrowed = false;
  ~MpConstsCache() { mpfr_free_cache(); }
};
thread_local MpConstsCache t_consts;

struct FixedConstant {
  uint64_t bits;
  int kind;
  BigInt value;
};
// Bounded so that a long computation sweeping through precisions cannot grow
// it without end; starting over is cheaper than tracking use.
constexpr size_t kFixedConstantCacheMax = 64;
thread_local std::vector<FixedConstant> t_fixed_constants;

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fatal: %s\n", what);
  std::abort();
}

// Whether the whole text is a decimal number in the reader's syntax. MPFR's
// own reader is more lenient (leading spaces, "@inf@", "nan(...)", a prefix
// of the text), so the syntax is checked here first.
bool is_decimal_number(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string_view rest = text.substr(i);
  if (equals_ascii_lower(rest, "inf") || equals_ascii_lower(rest, "nan")) return true;
  size_t digits = 0;
  while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < text.size() && is_ascii_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == text.size();
}

}  // namespace

namespace mp_detail {

void setup_thread() {
  thread_ready = true;
  // Exponents are signed 32-bit: results beyond overflow to an infinity or
  // underflow to zero the same way on every thread.
  mpfr_set_emin(INT32_MIN);
  mpfr_set_emax(INT32_MAX);
  // Touching the cache registers its destructor for this thread's exit.
  t_consts.borrowed = false;
}

}  // namespace mp_detail

MpConstsBorrow::MpConstsBorrow() {
  mp_detail::ensure_thread();
  if (t_consts.borrowed) fatal("mpmath constants borrowed twice");
  t_consts.borrowed = true;
}

MpConstsBorrow::~MpConstsBorrow() { t_consts.borrowed = false; }

std::optional<MpFloat> value_to_mpfloat(const PyValue& v) {
  const uint64_t bits = std::max<uint64_t>(64, current_mp_prec());
  switch (v.kind()) {
    case PyKind::Bool: {
      MpFloat r(bits);
      mpfr_set_si(r.raw(), v.as_bool() ? 1 : 0, MPFR_RNDN);
      return r;
    }
    case PyKind::Int: {
      MpFloat r(bits);
      mpfr_set_si(r.raw(), v.as_int(), MPFR_RNDN);
      return r;
    }
    case PyKind::Float: {
      MpFloat r(bits);
      mpfr_set_d(r.raw(), v.as_float(), MPFR_RNDN);
      return r;
    }
    // Rounding the integer directly gives the same number as reading its
    // decimal text at this precision (both are correctly rounded), without
    // writing out up to millions of digits.
    case PyKind::BigInt: {
      MpFloat r(bits);
      mpfr_set_z(r.raw(), v.as_bigint().raw(), MPFR_RNDN);
      return r;
    }
    case PyKind::Fraction: {
      // Numerator and denominator are rounded separately before the
      // division: two roundings, not one correctly rounded quotient.
      const Rational& q = v.as_fraction();
      MpFloat num(bits);
      MpFloat den(bits);
      mpfr_set_z(num.raw(), q.num_raw(), MPFR_RNDN);
      mpfr_set_z(den.raw(), q.den_raw(), MPFR_RNDN);
      MpFloat r(bits);
      mpfr_div(r.raw(), num.raw(), den.raw(), MPFR_RNDN);
      return r;
    }
    case PyKind::Mpf:
      return value_mpf(v);
    default:
      return std::nullopt;
  }
}

MpFloat mpfloat_from_decimal(std::string_view text, uint64_t bits) {
  MpFloat r(bits);
  if (!is_decimal_number(text)) {
    mpfr_set_nan(r.raw());
    return r;
  }
  std::string owned(text);
  MpConstsBorrow borrow;
  mpfr_set_str(r.raw(), owned.c_str(), 10, MPFR_RNDN);
  return r;
}

MpFloat mpfloat_round(MpFloat x, uint64_t bits) {
  mpfr_ptr p = x.raw();
  const mpfr_prec_t width = mpfr_get_prec(p);
  if (!mpfr_regular_p(p) || bits == 0 || bits >= static_cast<uint64_t>(width)) return x;
  // MPFR rounds to nearest even and carries into the exponent; with the
  // thread's 32-bit exponent range a carry past the top gives an infinity.
  // Widening back afterwards is exact and keeps the storage width.
  mpfr_prec_round(p, static_cast<mpfr_prec_t>(bits), MPFR_RNDN);
  mpfr_prec_round(p, width, MPFR_RNDN);
  return x;
}

PyValue mpf_result_value(MpFloat x) {
  if (!mp_extended_mode()) return make_float(mpf_to_f64(x));
  MpFloat rounded = mpfloat_round(std::move(x), current_mp_prec());
  return PyValue::from_box(PyKind::Mpf, new MpfBox(std::move(rounded)));
}

double mpf_to_f64(mpfr_srcptr p) {
  if (mpfr_nan_p(p)) return std::numeric_limits<double>::quiet_NaN();
  if (mpfr_inf_p(p)) {
    return mpfr_signbit(p) ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (mpfr_zero_p(p)) return 0.0;

  const size_t words = (static_cast<size_t>(mpfr_get_prec(p)) + 63) / 64;
  const auto* limbs = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(p));
  const uint64_t top = limbs[words - 1];
  bool sticky = false;
  for (size_t i = 0; i + 1 < words; ++i) sticky = sticky || limbs[i] != 0;

  uint64_t q = top >> 11;
  const uint64_t r = top & 0x7ff;
  if (r > 1024 || (r == 1024 && (sticky || (q & 1) != 0))) ++q;  // q may reach 2**53

  // q * 2**(e - 53) by exact multiplications and a single rounding one at the
  // end, so a subnormal result is rounded a second time after q was.
  double m = static_cast<double>(q);  // exact: q <= 2**53
  if (mpfr_signbit(p)) m = -m;
  const int64_t k = static_cast<int64_t>(mpfr_get_exp(p)) - 53;
  if (k > 0) {
    // q >= 2**52, so k beyond 1100 is far past the double range.
    if (k > 1100) return m * 0x1p1000 * 0x1p1000;
    if (k > 1000) return m * 0x1p1000 * std::ldexp(1.0, static_cast<int>(k - 1000));
    return m * std::ldexp(1.0, static_cast<int>(k));
  }
  if (k < 0) {
    // q <= 2**53, so below 2**-1128 the value is under half the smallest
    // subnormal and rounds to zero.
    if (k < -1128) return m * 0.0;
    if (k < -1000) {
      m *= 0x1p-1000;  // exact: |m| >= 2**-948 stays normal
      return m * std::ldexp(1.0, static_cast<int>(k + 1000));
    }
    return m * std::ldexp(1.0, static_cast<int>(k));
  }
  return m;
}

std::optional<BigInt> mp_fixed_constant(int kind, uint64_t bits) {
  if (kind != kFixedLn2 && kind != kFixedHalfPi && kind != kFixedHalfPiWide) return std::nullopt;
  // The kernels ask at the working precision plus a few guard bits; anything
  // far beyond the largest working precision is a caller's error, not a
  // reason to allocate without bound.
  if (bits > 2 * kMaxMpPrecision) return std::nullopt;
  for (const FixedConstant& c : t_fixed_constants) {
    if (c.kind == kind && c.bits == bits) return c.value;
  }

  const uint64_t scale = bits + (kind == kFixedHalfPiWide ? 96 : 32);
  MpFloat c(scale);
  {
    MpConstsBorrow borrow;
    if (kind == kFixedLn2) {
      mpfr_const_log2(c.raw(), MPFR_RNDN);
    } else {
      mpfr_const_pi(c.raw(), MPFR_RNDN);
    }
  }
  if (!mpfr_number_p(c.raw())) return std::nullopt;
  mpfr_mul_2ui(c.raw(), c.raw(), static_cast<unsigned long>(scale), MPFR_RNDN);  // exact
  BigInt value;
  mpfr_get_z(value.raw(), c.raw(), MPFR_RNDZ);  // positive: the integer part
  if (kind != kFixedLn2) value = value >> 1;

  if (t_fixed_constants.size() >= kFixedConstantCacheMax) t_fixed_constants.clear();
  t_fixed_constants.push_back(FixedConstant{bits, kind, value});
  return value;
}

size_t mp_fixed_constant_cache_size() { return t_fixed_constants.size(); }

}  // namespace vq
