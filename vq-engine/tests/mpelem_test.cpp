/*
 * Checks the extended-precision elementary functions with MPFR as the yardstick. Helpers build an
 * argument rounded once to the working precision, compute MPFR's result at that precision, and
 * measure how far apart the two answers are in units of the last place. The tests of mp_elementary
 * open a PrecisionScope first, because the precision is not an argument of the call; the kernel
 * tests at the end pass a bit count instead. An answer has two layers, an optional that is empty
 * when the call is declined and a PyResult that holds a value or an error, and two helpers unwrap
 * them.
 */
#include "numeric/mpelem.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "py/convert.h"
#include "numeric/pympf.h"
#include "test_values.h"

namespace vq {
namespace mpelem_test {

using testval::PrecisionScope;
using testval::mpf_value;

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// A decimal number correctly rounded to `bits`.
MpFloat dec(const char* text, uint64_t bits) {
  MpFloat x(bits);
  // Setting the precision discards the value, so it has to come before mpfr_set_str, which then
  // does the one rounding that counts. The mpfr_prec_round at the end changes only the storage
  // precision as long as word_bits(bits) is no smaller than `bits`.
  mpfr_set_prec(x.raw(), static_cast<mpfr_prec_t>(bits));
  mpfr_set_str(x.raw(), text, 10, MPFR_RNDN);
  mpfr_prec_round(x.raw(), mp_detail::word_bits(bits), MPFR_RNDN);
  return x;
}

// k * pi / 2 plus `offset`, computed at 4096 bits and rounded once to `bits`:
// the mpf a user gets for an argument near a multiple of pi/2.
MpFloat near_half_pi(long k, double offset, uint64_t bits) {
  mpfr_t t;
  // The largest multiple used here, k = 3000000, gives about 4.7 million, or 23 bits before the
  // point. That leaves over 4000 fractional bits, far more than the highest tested precision of
  // 1100, so the early roundings hardly matter beside the final one.
  mpfr_init2(t, 4096);
  mpfr_const_pi(t, MPFR_RNDN);
  mpfr_mul_si(t, t, k, MPFR_RNDN);
  mpfr_div_2ui(t, t, 1, MPFR_RNDN);
  mpfr_add_d(t, t, offset, MPFR_RNDN);
  MpFloat x(bits);
  mpfr_set_prec(x.raw(), static_cast<mpfr_prec_t>(bits));
  mpfr_set(x.raw(), t, MPFR_RNDN);
  mpfr_prec_round(x.raw(), mp_detail::word_bits(bits), MPFR_RNDN);
  mpfr_clear(t);
  return x;
}

// MPFR's correctly rounded f(x) at exactly `bits`.
MpFloat reference(MpfrUnary f, const MpFloat& x, uint64_t bits) {
  MpFloat r(bits);
  // MPFR rounds to the precision of the destination, so this line decides where f is rounded. The
  // result is not widened afterwards, because ulps() compares values and the two precisions need
  // not match.
  mpfr_set_prec(r.raw(), static_cast<mpfr_prec_t>(bits));
  f(r.raw(), x.raw(), MPFR_RNDN);
  return r;
}

int mpfr_sec_ref(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sec(r, x, rnd); }

// Distance of `got` from `want` in units of the last place of `want` at `bits`.
double ulps(const MpFloat& got, const MpFloat& want, uint64_t bits) {
  // Equality is settled first because it also covers equal infinities and zeros of either sign,
  // for which the scaling below has no meaning.
  if (mpfr_equal_p(got.raw(), want.raw())) return 0.0;
  // A zero, infinite or NaN `want` has no exponent to scale by, and a `got` that is NaN or
  // infinite has no finite distance. Such a mismatch counts as infinitely far, so it fails every
  // finite allowance.
  if (!mpfr_regular_p(want.raw()) || !mpfr_number_p(got.raw())) return std::numeric_limits<double>::infinity();
  mpfr_t diff;
  mpfr_init2(diff, 8192);
  mpfr_sub(diff, got.raw(), want.raw(), MPFR_RNDN);
  mpfr_abs(diff, diff, MPFR_RNDN);
  // MPFR keeps the significand in [1/2, 1), so one unit of `want` is 2**(exponent - bits). For
  // want = 1 at 100 bits the exponent is 1, the unit is 2**-99, and the difference is multiplied
  // by 2**99.
  mpfr_mul_2si(diff, diff, static_cast<long>(bits) - mpfr_get_exp(want.raw()), MPFR_RNDN);
  const double d = mpfr_get_d(diff, MPFR_RNDN);
  mpfr_clear(diff);
  return d;
}

// Unwraps the optional, then the result, then the kind, since each layer may be read only after
// the one before it has passed. ADD_FAILURE is used because the ASSERT macros need a void
// function; the caller gets a value back and can go on to its next case.
MpFloat answer_mpf(const std::optional<PyResult>& r, const std::string& label) {
  const MpFloat nan_value;
  if (!r) {
    ADD_FAILURE() << label << ": declined";
    return nan_value;
  }
  if (!r->ok()) {
    ADD_FAILURE() << label << ": " << r->error().debug_text();
    return nan_value;
  }
  if (!r->value().is(PyKind::Mpf)) {
    ADD_FAILURE() << label << ": not an mpf";
    return nan_value;
  }
  return value_mpf(r->value());
}

// A failed ASSERT leaves only this helper, so a caller looping over a table still runs the
// remaining rows. The two assertions also guard the reads after them: the optional is not
// dereferenced when empty, and error() is read only from a failed result.
void expect_error(const std::optional<PyResult>& r, const PyError& want, const std::string& label) {
  ASSERT_TRUE(r.has_value()) << label << ": declined";
  ASSERT_FALSE(r->ok()) << label << ": answered";
  EXPECT_EQ(r->error(), want) << label;
}

// The precisions 53 and 54 straddle the switch: at 53 bits even a supported name is declined, at
// 54 the same call is answered.
TEST(MpElementary, DeclinesInDoubleModeUnknownNamesAndNonNumbers) {
  for (uint64_t bits : {1, 53}) {
    PrecisionScope scope(bits);
    for (const char* name : {"exp", "log", "sin", "cos", "sqrt", "fabs", "expm1"}) {
      EXPECT_FALSE(mp_elementary(name, make_float(0.5)).has_value()) << name << " at " << bits;
    }
  }
  PrecisionScope scope(54);
  EXPECT_TRUE(mp_elementary("exp", make_float(0.5)).has_value());
  // Names must match exactly, so a capital letter or a trailing space is enough to be declined.
  // Declining means an empty optional, not a Python error.
  for (const char* name : {"erf", "log10", "atan2", "Exp", "exp ", "asinh", ""}) {
    EXPECT_FALSE(mp_elementary(name, make_float(0.5)).has_value()) << name;
  }
  // These names are supported, so the argument type alone causes the refusal. The text "1" is not
  // parsed, and a complex number is declined even when its imaginary part is zero.
  EXPECT_FALSE(mp_elementary("tan", make_str("1")).has_value());
  EXPECT_FALSE(mp_elementary("exp", make_complex(1.0, 0.0)).has_value());
  EXPECT_FALSE(mp_elementary("sin", make_none()).has_value());
}

// One row of the comparison table. The argument is kept as text or as a multiple of pi/2 rather
// than as a number, because it must be rounded afresh for each precision: the mpf nearest pi at 54
// bits is not the one at 1000 bits.
struct Case {
  const char* name;
  MpfrUnary reference;
  const char* argument;  // decimal text, or "" when `near` gives the argument
  long near_k;           // the argument k*pi/2 + near_offset when argument is ""
  double near_offset;
  double max_ulps;  // 0: the engine's own kernels must be correctly rounded
};

const std::vector<Case>& cases() {
  // Several rows sit on both sides of a limit: exp(999999.5) must be exact while exp(1000000) may
  // be one unit off, and sin does the same between 3.5e12 and 1e15. Rows near a zero of sin or cos
  // make the leading bits cancel, so an error in the reduction by pi/2 would show up greatly
  // enlarged.
  static const std::vector<Case> table = {
      {"exp", mpfr_exp, "1", 0, 0, 0},
      {"exp", mpfr_exp, "-0.5", 0, 0, 0},
      {"exp", mpfr_exp, "0.34657359027997264", 0, 0, 0},  // about ln2/2: the rounding of k flips
      {"exp", mpfr_exp, "-745.5", 0, 0, 0},
      {"exp", mpfr_exp, "1234.5678", 0, 0, 0},
      {"exp", mpfr_exp, "999999.5", 0, 0, 0},
      {"exp", mpfr_exp, "1e-25", 0, 0, 0},
      {"exp", mpfr_exp, "1000000", 0, 0, 1},  // beyond the kernel: MPFR's own
      {"sin", mpfr_sin, "0.5", 0, 0, 0},
      {"sin", mpfr_sin, "-2.75", 0, 0, 0},
      {"sin", mpfr_sin, "1e-20", 0, 0, 0},
      {"sin", mpfr_sin, "123456.789", 0, 0, 0},
      {"sin", mpfr_sin, "3.5e12", 0, 0, 0},  // a multiple of pi/2 beyond 2**20
      {"sin", mpfr_sin, "", 2, 0.0, 0},      // the mpf nearest pi
      {"sin", mpfr_sin, "", 1, 0.0, 0},
      {"sin", mpfr_sin, "", -3, 1e-12, 0},
      {"sin", mpfr_sin, "", 2000, 0.0, 0},
      {"sin", mpfr_sin, "", 3000000, 0.0, 0},  // big multiple, cancelled
      {"sin", mpfr_sin, "1e15", 0, 0, 1},     // beyond the kernel: MPFR's own
      {"cos", mpfr_cos, "0.5", 0, 0, 0},
      {"cos", mpfr_cos, "-100.25", 0, 0, 0},
      {"cos", mpfr_cos, "", 1, 0.0, 0},  // the mpf nearest pi/2
      {"cos", mpfr_cos, "", -1, 0.0, 0},
      {"cos", mpfr_cos, "", 3, 0.0, 0},
      {"cos", mpfr_cos, "", 1001, 0.0, 0},
      {"cos", mpfr_cos, "", 2, 1e-9, 0},
      {"log", mpfr_log, "2", 0, 0, 1},
      {"log", mpfr_log, "1e-300", 0, 0, 1},
      {"ln", mpfr_log, "12345.6789", 0, 0, 1},
      {"atan", mpfr_atan, "0.5", 0, 0, 1},
      {"atan", mpfr_atan, "-1e10", 0, 0, 1},
      {"tan", mpfr_tan, "", 1, 1e-15, 1},
      {"sqrt", mpfr_sqrt, "2", 0, 0, 1},
      {"asin", mpfr_asin, "0.75", 0, 0, 1},
      {"acos", mpfr_acos, "-0.25", 0, 0, 1},
      {"sinh", mpfr_sinh, "3.5", 0, 0, 1},
      {"cosh", mpfr_cosh, "-3.5", 0, 0, 1},
      {"tanh", mpfr_tanh, "0.125", 0, 0, 1},
      {"expm1", mpfr_expm1, "1e-30", 0, 0, 1},
      {"expm1", mpfr_expm1, "-0.75", 0, 0, 1},
      {"log1p", mpfr_log1p, "1e-30", 0, 0, 1},
      {"log1p", mpfr_log1p, "3", 0, 0, 1},
      {"sec", mpfr_sec_ref, "0.5", 0, 0, 2},
      {"csc", mpfr_csc, "", 2, 0.0, 2},
      {"cot", mpfr_cot, "", 1, 0.0, 2},
  };
  return table;
}

// exp, sin and cos are the engine's own up to 1024 bits: their answers must be
// exactly MPFR's correctly rounded values. MPFR's functions round twice (at
// whole words, then to the working precision) and may be one unit off; sec,
// csc and cot divide two rounded values and may be two units off.
TEST(MpElementary, AgreesWithMpfrAtExtendedPrecisions) {
  for (uint64_t bits : {54, 100, 186, 187, 200, 202, 203, 300, 1000, 1024, 1100}) {
    PrecisionScope scope(bits);
    for (const Case& c : cases()) {
      // The same rounded x goes to the engine and to MPFR, so the error of rounding the argument
      // itself is not counted against the answer.
      const MpFloat x = c.argument[0] != '\0' ? dec(c.argument, bits) : near_half_pi(c.near_k, c.near_offset, bits);
      const std::string label = std::string(c.name) + "(" +
                                (c.argument[0] != '\0' ? std::string(c.argument)
                                                       : std::to_string(c.near_k) + "*pi/2+" + std::to_string(c.near_offset)) +
                                ") at " + std::to_string(bits);
      const std::optional<PyResult> r = mp_elementary(c.name, mpf_value(x));
      const MpFloat got = answer_mpf(r, label);
      const MpFloat want = reference(c.reference, x, bits);
      // The value may be stored with more bits than the working precision, so this counts the bits
      // it really needs. An answer that carried extra bits would fail here even if it were closer
      // to the true result.
      EXPECT_LE(mpfr_min_prec(got.raw()), static_cast<mpfr_prec_t>(bits)) << label << ": not rounded";
      // Rows marked 0 are relaxed only above 1024 bits: exp(1) is allowed 0 units at 1024 and 1
      // unit at 1100. Rows with an allowance of their own keep it at every precision.
      const double allowed = c.max_ulps == 0 && bits > 1024 ? 1.0 : c.max_ulps;
      EXPECT_LE(ulps(got, want, bits), allowed) << label;
    }
  }
}

TEST(MpElementary, ConvertsOtherNumbers) {
  PrecisionScope scope(100);
  const MpFloat from_int = answer_mpf(mp_elementary("exp", make_int(2)), "exp(2)");
  EXPECT_EQ(ulps(from_int, reference(mpfr_exp, dec("2", 100), 100), 100), 0.0);
  const MpFloat from_float = answer_mpf(mp_elementary("sin", make_float(0.1)), "sin(0.1)");
  MpFloat tenth(64);
  // 64 bits hold the double 0.1 exactly, so the reference is the sine of that double and not of
  // the decimal 1/10. At 100 bits the two differ, which shows that a float goes in with its binary
  // value.
  mpfr_set_d(tenth.raw(), 0.1, MPFR_RNDN);
  EXPECT_EQ(ulps(from_float, reference(mpfr_sin, tenth, 100), 100), 0.0);
  const MpFloat from_bool = answer_mpf(mp_elementary("cos", make_bool(false)), "cos(False)");
  EXPECT_EQ(mpfr_cmp_ui(from_bool.raw(), 1), 0);
}

TEST(MpElementary, SpecialValues) {
  PrecisionScope scope(100);
  struct Special {
    const char* name;
    PyValue x;
    double want;  // the exact value the mpf must hold
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At the edge of their domain log(0), log(-0.0) and log1p(-1) answer minus infinity, not an
  // error.
  const std::vector<Special> table = {
      {"exp", make_int(0), 1.0},         {"exp", make_float(-inf), 0.0}, {"exp", make_float(inf), inf},
      {"exp", make_float(nan), nan},      {"exp", make_float(1e10), inf}, {"log", make_int(0), -inf},
      {"log", make_float(-0.0), -inf},    {"ln", make_float(inf), inf},   {"log", make_float(nan), nan},
      {"sec", make_int(0), 1.0},          {"sin", make_int(0), 0.0},      {"cos", make_int(0), 1.0},
      {"sin", make_float(inf), nan},      {"fabs", make_int(-3), 3.0},    {"fabs", make_float(-inf), inf},
      {"expm1", make_int(0), 0.0},        {"log1p", make_int(-1), -inf},  {"log1p", make_float(inf), inf},
      {"expm1", make_float(-inf), -1.0},  {"asin", make_int(1), std::asin(1.0)},  // pi/2 to 100 bits, as its nearest double
      {"sqrt", make_int(4), 2.0},         {"sqrt", make_float(nan), nan},
  };
  for (const Special& s : table) {
    const std::string label = std::string(s.name) + "(" + std::to_string(as_f64(s.x).value()) + ")";
    const MpFloat got = answer_mpf(mp_elementary(s.name, s.x), label);
    const double d = mpf_to_f64(got);
    // NaN compares unequal to everything, itself included, so it needs its own test.
    if (std::isnan(s.want)) {
      EXPECT_TRUE(std::isnan(d)) << label;
    } else {
      EXPECT_EQ(d, s.want) << label;
      // 0.0 == -0.0 holds, so the comparison above cannot tell the zeros apart; the sign is
      // checked on the mpf itself.
      EXPECT_EQ(mpfr_signbit(got.raw()) != 0, std::signbit(s.want)) << label << ": sign";
    }
  }
}

TEST(MpElementary, Errors) {
  PrecisionScope scope(100);
  const double inf = std::numeric_limits<double>::infinity();
  struct ErrorCase {
    const char* name;
    PyValue x;
    PyError want;
  };
  // Arguments whose result would be complex are refused as unsupported instead of giving NaN. The
  // poles of cot and csc raise a zero division, and -0.0 counts as zero.
  const std::vector<ErrorCase> table = {
      {"log", make_int(-1), py_unsupported("mpc")},
      {"ln", make_float(-inf), py_unsupported("mpc")},
      {"sqrt", make_int(-2), py_unsupported("mpc")},
      {"asin", make_int(2), py_unsupported("mpc")},
      {"acos", make_float(-1.5), py_unsupported("mpc")},
      {"log1p", make_int(-2), py_unsupported("mpc")},
      {"cot", make_int(0), py_zero_division()},
      {"csc", make_float(-0.0), py_zero_division()},
  };
  for (const ErrorCase& e : table) expect_error(mp_elementary(e.name, e.x), e.want, e.name);

  MpFloat tiny(64);
  // 2**-5000 is refused by both functions, while 2**-2000 is answered in the next test, so the
  // limit on tiny arguments lies between them.
  mpfr_set_ui_2exp(tiny.raw(), 1, -5000, MPFR_RNDN);
  expect_error(mp_elementary("expm1", mpf_value(tiny)), py_unsupported("mpmath.expm1 of a tiny argument"), "expm1");
  expect_error(mp_elementary("log1p", mpf_value(tiny)), py_unsupported("mpmath.log1p of a tiny argument"), "log1p");
}

TEST(MpElementary, TinyArgumentsNearOne) {
  PrecisionScope scope(100);
  // 2**-2000 is far below the double range: the extra bits come from the
  // binary exponent, and the answer is the argument itself to 100 bits.
  MpFloat tiny(64);
  // Computing exp(x) - 1 directly would need over 2000 bits just to keep 1 + 2**-2000 apart from
  // 1; at 100 bits the difference would be 0.
  mpfr_set_ui_2exp(tiny.raw(), 1, -2000, MPFR_RNDN);
  const MpFloat e = answer_mpf(mp_elementary("expm1", mpf_value(tiny)), "expm1(2**-2000)");
  EXPECT_LE(ulps(e, reference(mpfr_expm1, tiny, 100), 100), 1.0);
  const MpFloat l = answer_mpf(mp_elementary("log1p", mpf_value(tiny)), "log1p(2**-2000)");
  EXPECT_LE(ulps(l, reference(mpfr_log1p, tiny, 100), 100), 1.0);
}

TEST(MpElementary, SineOfNearestPiIsTheFullPrecisionRemainder) {
  PrecisionScope scope(200);
  // Pi lies between 2 and 4, so rounding it to 200 bits errs by at most 2**-199. The sine is that
  // remainder, and 200 correct bits of it take pi to about 400 bits.
  const MpFloat x = near_half_pi(2, 0.0, 200);
  const MpFloat got = answer_mpf(mp_elementary("sin", mpf_value(x)), "sin(pi)");
  EXPECT_LT(mpfr_get_exp(got.raw()), -190);  // |pi - x| is below 2**-190
  EXPECT_EQ(ulps(got, reference(mpfr_sin, x, 200), 200), 0.0);
}

TEST(MpKernels, ExpLibraryEdgesAndSinCosDeclines) {
  MpFloat ninf(64);
  mpfr_set_inf(ninf.raw(), -1);
  MpFloat e = mp_exp_fixed(ninf, 100);
  EXPECT_TRUE(mpfr_zero_p(e.raw()) && !mpfr_signbit(e.raw()));
  MpFloat nan(64);
  EXPECT_TRUE(mpfr_nan_p(mp_exp_fixed(nan, 100).raw()));

  // The sine and cosine kernel gives an empty optional for what it does not handle: more than 1024
  // bits, an argument as large as 1e15, zero or NaN.
  const MpFloat half = dec("0.5", 100);
  EXPECT_TRUE(mp_sincos_fixed(half, 1024, 0).has_value());
  EXPECT_FALSE(mp_sincos_fixed(half, 1025, 0).has_value());
  EXPECT_FALSE(mp_sincos_fixed(dec("1e15", 100), 100, 0).has_value());
  EXPECT_FALSE(mp_sincos_fixed(dec("0", 100), 100, 1).has_value());
  EXPECT_FALSE(mp_sincos_fixed(nan, 100, 1).has_value());
}

TEST(MpKernels, ReduceHalfPi) {
  // 3 - 2*pi/2 = 3 - pi with 100 fractional bits, from the narrow and the wide constant.
  const MpFloat three = dec("3", 128);
  const std::optional<BigInt> narrow = mp_reduce_half_pi(three, false, 2, 100);
  const std::optional<BigInt> wide = mp_reduce_half_pi(three, true, 2, 100);
  ASSERT_TRUE(narrow && wide);
  mpfr_t want;
  mpfr_init2(want, 512);
  mpfr_const_pi(want, MPFR_RNDN);
  mpfr_ui_sub(want, 3, want, MPFR_RNDN);
  mpfr_mul_2ui(want, want, 100, MPFR_RNDN);
  BigInt floor_want;
  // Rounding down gives the floor, which matters because 3 - pi is about -0.14 and truncation
  // would land one unit higher. The tolerance of one unit below accepts either neighbour.
  mpfr_get_z(floor_want.raw(), want, MPFR_RNDD);
  mpfr_clear(want);
  for (const BigInt* got : {&*narrow, &*wide}) {
    const BigInt diff = (*got - floor_want).abs();
    EXPECT_LE(diff, BigInt(1)) << got->to_decimal();
  }
  MpFloat nan(64);
  EXPECT_FALSE(mp_reduce_half_pi(nan, false, 0, 100).has_value());
}

}  // namespace mpelem_test
}  // namespace vq
