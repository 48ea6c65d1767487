/*
 * Tests the extended-precision float layer from its storage type upward: MpFloat, conversion and
 * rounding, cached constants, integer helpers, precision contexts, then mpf values and their
 * arithmetic. Most inputs and references are built with direct MPFR calls, so a fault in the
 * conversions does not hide itself. The working precision is shared state: at 53 bits results
 * become floats, and above that they are Mpf values rounded to that many bits. Tests change it
 * through PrecisionScope or put 53 back by hand, because a value left behind would change what
 * later tests see. Fresh threads are used where a test needs untouched per-thread state.
 */
#include "numeric/pympf.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "numeric/mpprec.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/context.h"
#include "numeric/pympf/values.h"
#include "test_values.h"

namespace vq {
namespace pympf_test {

using testval::PrecisionScope;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The exact sum of signed powers of two: {0, -53} is 1 + 2**-53.
MpFloat powers(std::initializer_list<long> exponents, uint64_t bits = 64, bool negative = false) {
  // The sum is exact while the exponents fit the width: {0, -53, -100} spans 101 bits, so its rows
  // ask for 128. An empty list gives +0.
  MpFloat x(bits);
  // A new MpFloat holds NaN, which would swallow every term added to it.
  mpfr_set_zero(x.raw(), 1);
  for (long e : exponents) {
    MpFloat term(bits);
    mpfr_set_ui_2exp(term.raw(), 1, e, MPFR_RNDN);
    mpfr_add(x.raw(), x.raw(), term.raw(), MPFR_RNDN);
  }
  if (negative) mpfr_neg(x.raw(), x.raw(), MPFR_RNDN);
  return x;
}

// 1 - 2**-width: a significand of all ones.
MpFloat all_ones(uint64_t width) {
  // The width must be a multiple of 64. Storage is rounded up to whole words, and mpfr_nextbelow
  // steps by the precision actually stored.
  MpFloat x(width);
  mpfr_set_ui(x.raw(), 1, MPFR_RNDN);
  mpfr_nextbelow(x.raw());
  return x;
}

// Exact for any double, since even the narrowest MpFloat has 64 bits and a double needs 53.
MpFloat from_double(double d, uint64_t bits = 64) {
  MpFloat x(bits);
  mpfr_set_d(x.raw(), d, MPFR_RNDN);
  return x;
}

// q rounded to `bits` by MPFR itself, for comparing rounded results.
MpFloat third(uint64_t bits) {
  MpFloat x(64);
  // The constructor would round 70 bits up to 128, so the precision is set by hand to make MPFR
  // divide at exactly `bits`. mpfr_set_prec discards the old value, so it has to come first.
  mpfr_set_prec(x.raw(), static_cast<mpfr_prec_t>(bits));
  mpfr_set_ui(x.raw(), 1, MPFR_RNDN);
  mpfr_div_ui(x.raw(), x.raw(), 3, MPFR_RNDN);
  return x;
}

// Compares bit patterns, so 0.0 and -0.0 count as different. Any NaN matches any other, whatever
// its payload.
void expect_same_double(double got, double want, const std::string& label) {
  if (std::isnan(want)) {
    EXPECT_TRUE(std::isnan(got)) << label;
  } else {
    EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << label << ": got " << got << " want " << want;
  }
}

// The width is rounded up to a multiple of 64 with one word as the minimum: 117 becomes 128 and 0
// becomes 64. Tests that need a precision in between narrow it with mpfr_set_prec.
TEST(MpFloat, WidthIsWholeWords) {
  EXPECT_EQ(MpFloat(1).precision(), 64u);
  EXPECT_EQ(MpFloat(64).precision(), 64u);
  EXPECT_EQ(MpFloat(65).precision(), 128u);
  EXPECT_EQ(MpFloat(117).precision(), 128u);
  EXPECT_EQ(MpFloat(0).precision(), 64u);
}

TEST(MpFloat, EachThreadGetsTheExponentRangeAndFreesItsCaches) {
  // The second pass repeats the work in a new thread after the first has exited and given up its
  // caches.
  for (int i = 0; i < 2; ++i) {
    std::thread([] {
      // Made before the range is read, because the range is expected to be in place once the
      // thread has created an MpFloat.
      MpFloat x(64);
      EXPECT_EQ(mpfr_get_emax(), INT32_MAX);
      EXPECT_EQ(mpfr_get_emin(), INT32_MIN);
      // Fills MPFR's constant cache, which the thread's exit hands back.
      EXPECT_TRUE(mp_fixed_constant(kFixedHalfPi, 1000).has_value());
      // MPFR writes 2**(INT32_MAX - 1) as 0.5 * 2**INT32_MAX, which is the largest exponent
      // allowed. Multiplying by 4 needs two more, so the product must become infinity.
      mpfr_set_ui_2exp(x.raw(), 1, INT32_MAX - 1, MPFR_RNDN);
      mpfr_mul_ui(x.raw(), x.raw(), 4, MPFR_RNDN);
      EXPECT_TRUE(mpfr_inf_p(x.raw())) << "exponents beyond 32 bits overflow";
    }).join();
  }
}

TEST(MpfToF64, Table) {
  struct Case {
    const char* label;
    std::function<MpFloat()> input;
    double expected;
  };
  // Near 1 doubles are 2**-52 apart, so 1 + 2**-53 is a tie and goes to the even neighbour 1. 1 +
  // 2**-52 + 2**-53 is a tie too, but its lower neighbour is odd, so it goes up to 1 + 2**-51. A
  // sticky bit is any bit below the tie position; it breaks the tie upward, and it has to be found
  // even when it lies in another storage word.
  const std::vector<Case> cases = {
      {"negative zero gives +0.0", [] { MpFloat z(64); mpfr_set_zero(z.raw(), -1); return z; }, 0.0},
      {"NaN", [] { return MpFloat(64); }, kNaN},
      {"negative infinity", [] { return from_double(-kInf); }, -kInf},
      {"0.1 comes back exactly", [] { return from_double(0.1); }, 0.1},
      {"1/3 from 128 bits", [] { return third(128); }, 1.0 / 3.0},
      {"2**1024 is infinity", [] { return powers({1024}); }, kInf},
      {"-2**1030 is -infinity", [] { return powers({1030}, 64, true); }, -kInf},
      {"far above the range", [] { return powers({100000}); }, kInf},
      {"largest double and half an ulp rounds up to infinity",
       [] {
         // The largest double is 2**1024 - 2**971, so its last place is worth 2**971 and adding
         // 2**970 makes a tie. The even neighbour is 2**1024, which a double cannot hold.
         MpFloat x = from_double(DBL_MAX);
         mpfr_add(x.raw(), x.raw(), powers({970}).raw(), MPFR_RNDN);
         return x;
       },
       kInf},
      {"largest double and a quarter ulp", [] {
         // 2**969 is below the midpoint, so the value falls back to the largest double instead of
         // overflowing.
         MpFloat x = from_double(DBL_MAX);
         mpfr_add(x.raw(), x.raw(), powers({969}).raw(), MPFR_RNDN);
         return x;
       }, DBL_MAX},
      {"tie goes down to even", [] { return powers({0, -53}); }, 1.0},
      {"tie goes up to even", [] { return powers({0, -52, -53}); }, 1.0 + 0x1p-51},
      {"negative tie goes up to even", [] { return powers({0, -52, -53}, 64, true); }, -(1.0 + 0x1p-51)},
      {"sticky bit in the top word", [] { return powers({0, -53, -63}); }, 1.0 + 0x1p-52},
      {"sticky bit in a lower word", [] { return powers({0, -53, -100}, 128); }, 1.0 + 0x1p-52},
      {"below the tie", [] { return powers({0, -54, -100}, 128); }, 1.0},
      {"all ones carry to the next power", [] { return all_ones(64); }, 1.0},
      {"smallest subnormal", [] { return powers({-1074}); }, 0x1p-1074},
      {"half the smallest subnormal ties to zero", [] { return powers({-1075}); }, 0.0},
      {"one and a half subnormal units tie to two", [] { return powers({-1074, -1075}); }, 0x1p-1073},
      // Correctly rounded this would be 2**-1074; the first rounding to 53
      // bits drops the low bit and the scaling then sees an exact tie.
      {"subnormal rounded twice", [] { return powers({-1075, -1134}); }, 0.0},
      {"subnormal near the normal range", [] { return powers({-1023, -1074}); }, 0x1p-1023 + 0x1p-1074},
      {"far below the range", [] { return powers({-5000}); }, 0.0},
      {"far below the range, negative", [] { return powers({-5000}, 64, true); }, -0.0},
  };
  // The bitwise comparison matters for zeros: a stored -0 converts to +0.0, while a negative
  // number too small for a double converts to -0.0.
  for (const Case& c : cases) expect_same_double(mpf_to_f64(c.input()), c.expected, c.label);
}

TEST(MpfloatRound, Table) {
  struct Case {
    const char* label;
    std::function<MpFloat()> input;
    uint64_t bits;
    std::function<MpFloat()> expected;
  };
  // At 10 bits numbers just above 1 are 2**-9 apart. So 1 + 2**-10 is a tie and goes down to the
  // even 1, while 1 + 2**-9 + 2**-10 goes up to 1 + 2**-8. Zero bits, or as many bits as the
  // storage holds, leave the value alone.
  const std::vector<Case> cases = {
      {"all ones carry into the exponent", [] { return all_ones(64); }, 10, [] { return powers({0}); }},
      {"all ones carry through three words", [] { return all_ones(192); }, 100, [] { return powers({0}, 192); }},
      {"tie goes down to even", [] { return powers({0, -10}); }, 10, [] { return powers({0}); }},
      {"tie goes up to even", [] { return powers({0, -9, -10}); }, 10, [] { return powers({0, -8}); }},
      {"negative tie", [] { return powers({0, -9, -10}, 64, true); }, 10, [] { return powers({0, -8}, 64, true); }},
      {"sticky bit in a lower word", [] { return powers({0, -10, -70}, 128); }, 10, [] { return powers({0, -9}, 128); }},
      {"below the tie", [] { return powers({0, -11, -70}, 128); }, 10, [] { return powers({0}, 128); }},
      {"1/3 to 70 bits", [] { return third(128); }, 70, [] { return third(70); }},
      {"as wide as the storage: unchanged", [] { return third(64); }, 64, [] { return third(64); }},
      {"zero bits: unchanged", [] { return third(64); }, 0, [] { return third(64); }},
      {"zero: unchanged", [] { return powers({}); }, 3, [] { return powers({}); }},
  };
  for (const Case& c : cases) {
    MpFloat in = c.input();
    // Read before the move, since `in` may no longer hold its value afterwards. Rounding changes
    // the significand but must keep the storage width.
    const uint64_t width = in.precision();
    MpFloat got = mpfloat_round(std::move(in), c.bits);
    EXPECT_EQ(got.precision(), width) << c.label;
    EXPECT_TRUE(mpfr_equal_p(got.raw(), c.expected().raw())) << c.label;
  }

  MpFloat ones = all_ones(64);
  // MPFR stores 1 as 0.5 * 2**1, so the exponent goes from 0 for 1 - 2**-64 to 1 after the carry.
  // `ones` is passed without a move and keeps its bits for the next step.
  EXPECT_EQ(mpfr_get_exp(mpfloat_round(ones, 10).raw()), 1) << "the carry raises the exponent";
  // With all bits set at the largest exponent, rounding to 10 bits carries into an exponent that
  // does not exist, so the result has to be +infinity.
  mpfr_set_exp(ones.raw(), INT32_MAX);
  MpFloat top = mpfloat_round(ones, 10);
  EXPECT_TRUE(mpfr_inf_p(top.raw()) && mpfr_signbit(top.raw()) == 0) << "a carry past the largest exponent";
  EXPECT_TRUE(mpfr_nan_p(mpfloat_round(MpFloat(64), 3).raw()));
}

TEST(MpfloatFromDecimal, Table) {
  struct Case {
    const char* text;
    double expected;  // NaN for refused texts
  };
  // A refused text and the text "Nan" both give NaN, so a caller cannot tell them apart. "@inf@"
  // and "infinity" are spellings MPFR itself reads, yet they are refused here, as are spaces and
  // underscores. An exponent too large for MPFR's range is not a refusal: it gives zero or
  // infinity.
  const std::vector<Case> cases = {
      {"1.5", 1.5},      {"-2.5e3", -2500.0}, {".5", 0.5},          {"1.", 1.0},        {"+25E-2", 0.25},
      {"007", 7.0},      {"INF", kInf},       {"-inf", -kInf},      {"1e-99999999999", 0.0},
      {"1e99999999999", kInf},
      {"Nan", kNaN},     {"", kNaN},          {"abc", kNaN},        {"1e", kNaN},       {".", kNaN},
      {"1.5x", kNaN},    {" 1", kNaN},        {"0x10", kNaN},       {"1e+", kNaN},      {"inf5", kNaN},
      {"@inf@", kNaN},   {"--1", kNaN},       {"infinity", kNaN},   {"1_0", kNaN},
  };
  for (const Case& c : cases) expect_same_double(mpf_to_f64(mpfloat_from_decimal(c.text, 64)), c.expected, c.text);

  // The request for 100 bits gives 128 bits of storage, and the text is rounded at all 128.
  // make_mpf, tested further down, has to match one rounding at 100 bits instead.
  MpFloat tenth = mpfloat_from_decimal("0.1", 100);
  EXPECT_EQ(tenth.precision(), 128u);
  MpFloat reference(128);
  mpfr_set_ui(reference.raw(), 1, MPFR_RNDN);
  mpfr_div_ui(reference.raw(), reference.raw(), 10, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(tenth.raw(), reference.raw())) << "correctly rounded at the whole width";
}

TEST(ValueToMpfloat, Kinds) {
  PrecisionScope scope(53);
  // Dereferences the optional unchecked, so it suits only kinds that convert; the ones that do not
  // are tested at the end.
  auto value_of = [](const PyValue& v) { return mpf_to_f64(*value_to_mpfloat(v)); };
  EXPECT_EQ(value_of(make_bool(true)), 1.0);
  EXPECT_EQ(value_of(make_int(-5)), -5.0);
  // INT64_MAX needs 63 bits, so going back to a double rounds it up to 2**63. The two checks that
  // follow look at the 64-bit value itself, which is exact.
  EXPECT_EQ(value_of(make_int(INT64_MAX)), 0x1p63) << "64-bit integers are exact at 64 bits";
  EXPECT_EQ(value_to_mpfloat(make_int(INT64_MAX))->precision(), 64u);
  EXPECT_EQ(mpfr_cmp_si(value_to_mpfloat(make_int(INT64_MAX))->raw(), INT64_MAX), 0);
  EXPECT_EQ(value_of(make_float(0.1)), 0.1);
  EXPECT_TRUE(std::isnan(value_of(make_float(kNaN))));
  EXPECT_NE(mpfr_signbit(value_to_mpfloat(make_float(-0.0))->raw()), 0) << "-0.0 keeps its sign";

  // 2**100 + 1 rounds to 2**100 at 64 bits but is exact at 200.
  PyValue big = make_integer(BigInt::pow2(100) + BigInt(1));
  EXPECT_TRUE(mpfr_equal_p(value_to_mpfloat(big)->raw(), powers({100}).raw()));
  {
    // A working precision of 200 gives 256 bits of storage, enough for the 101 bits of 2**100 + 1.
    PrecisionScope wide(200);
    EXPECT_TRUE(mpfr_equal_p(value_to_mpfloat(big)->raw(), powers({100, 0}, 256).raw()));
  }

  EXPECT_TRUE(mpfr_equal_p(value_to_mpfloat(make_fraction(Rational(1, 3)))->raw(), third(64).raw()));

  for (const PyValue& v : {make_complex(1, 0), make_str("1"), make_list({}), make_none()}) {
    EXPECT_FALSE(value_to_mpfloat(v).has_value()) << py_type_name(v.kind());
  }
}

TEST(ValueToMpfloat, MpfIsCopiedWithoutRounding) {
  PyValue x;
  {
    PrecisionScope scope(200);
    x = *make_mpf(make_str("0.1"));
  }
  // The 200-bit scope has ended, yet the copy keeps all 256 stored bits. The working precision
  // governs new results, not mpf operands that already exist.
  std::optional<MpFloat> back = value_to_mpfloat(x);
  EXPECT_EQ(back->precision(), 256u);
  EXPECT_TRUE(mpfr_equal_p(back->raw(), value_mpf(x).raw()));
}

TEST(MpfResultValue, FollowsTheMode) {
  {
    PrecisionScope scope(53);
    PyValue v = mpf_result_value(third(128));
    ASSERT_TRUE(v.is(PyKind::Float));
    EXPECT_EQ(v.as_float(), 1.0 / 3.0);
  }
  PrecisionScope scope(70);
  PyValue v = mpf_result_value(third(128));
  ASSERT_TRUE(v.is(PyKind::Mpf));
  EXPECT_EQ(value_mpf(v).precision(), 128u);
  // The value is rounded to 70 bits but still sits in 128 bits of storage. mpfr_equal_p compares
  // values, so the different widths of the two sides do not matter.
  EXPECT_TRUE(mpfr_equal_p(value_mpf(v).raw(), third(70).raw()));
}

TEST(FixedConstants, Values) {
  struct Case {
    int kind;
    uint64_t bits;
    const char* expected;
  };
  // Each constant is an integer scaled by a power of two. The first row is ln 2 times 2**42, that
  // is 32 bits beyond the 10 requested, and the 100-bit row is scaled by 2**132. The wide form of
  // half pi carries 96 extra bits, so 10 bits give a scale of 2**106.
  const std::vector<Case> cases = {
      {kFixedLn2, 10, "3048493539143"},
      {kFixedLn2, 100, "3773852211608212706207106284226471750388"},
      {kFixedHalfPi, 10, "6908435304715"},
      {kFixedHalfPiWide, 10, "127438138015862315638027235646470"},
  };
  for (const Case& c : cases) {
    std::optional<BigInt> got = mp_fixed_constant(c.kind, c.bits);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->to_decimal(), c.expected) << c.kind << " at " << c.bits;
    EXPECT_EQ(mp_fixed_constant(c.kind, c.bits)->to_decimal(), c.expected) << "again from the cache";
  }
  // An unknown kind gives an empty optional, and so does a size of 2**40 bits, which must be
  // turned down before any work is done on it.
  EXPECT_FALSE(mp_fixed_constant(3, 10).has_value());
  EXPECT_FALSE(mp_fixed_constant(kFixedLn2, uint64_t{1} << 40).has_value());
}

TEST(FixedConstants, CacheStartsOverAfter64Entries) {
  std::vector<size_t> sizes;
  // A new thread starts with an empty cache, so entries left by other tests do not count. The join
  // comes before `sizes` is read, so the two threads do not touch it at the same time.
  std::thread([&] {
    for (uint64_t bits = 1; bits <= 64; ++bits) mp_fixed_constant(kFixedLn2, bits);
    sizes.push_back(mp_fixed_constant_cache_size());
    mp_fixed_constant(kFixedLn2, 7);  // found: nothing added
    sizes.push_back(mp_fixed_constant_cache_size());
    // The key is the kind together with the bits, so 7 bits of another constant is a new entry.
    // The full cache is emptied first and the new value is then stored, leaving 1.
    mp_fixed_constant(kFixedHalfPi, 7);  // a 65th entry
    sizes.push_back(mp_fixed_constant_cache_size());
  }).join();
  EXPECT_EQ(sizes, (std::vector<size_t>{64, 64, 1}));
}

TEST(IntegerHelpers, Table) {
  // 2**n takes n + 1 bits, so 2**4194303 has exactly 4,194,304 bits and the next power is one bit
  // too long. The sign does not count towards the limit.
  PyResult edge = value_from_bigint_checked(BigInt::pow2(4194303));
  ASSERT_TRUE(edge.ok()) << "4,194,304 bits are allowed";
  EXPECT_TRUE(edge->is(PyKind::BigInt));
  PyResult beyond = value_from_bigint_checked(BigInt::pow2(4194304));
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error(), py_unsupported("an integer beyond 64 bits"));
  PyResult negative_beyond = value_from_bigint_checked(-BigInt::pow2(4194304));
  EXPECT_FALSE(negative_beyond.ok());
  PyResult small = value_from_bigint_checked(BigInt(-7));
  ASSERT_TRUE(small.ok());
  EXPECT_TRUE(small->is(PyKind::Int));
  EXPECT_EQ(small->as_int(), -7);

  // The 64-bit range is lopsided: -2**63 still fits an Int, while +2**63 is one too large and
  // stays a BigInt.
  const BigInt min64 = -BigInt::pow2(63);
  EXPECT_TRUE(value_from_bigint_ref(min64).is(PyKind::Int));
  EXPECT_EQ(value_from_bigint_ref(min64).as_int(), INT64_MIN);
  EXPECT_TRUE(value_from_bigint_ref(BigInt::pow2(63)).is(PyKind::BigInt));

  EXPECT_EQ(bigint_add_i64(BigInt::pow2(64), -1).to_decimal(), "18446744073709551615");
  // Both arguments fit in 64 bits but the result, 2**64 - 2, does not, so the helper must not add
  // in int64_t. The product of two INT64_MIN below is 2**126 for the same reason.
  EXPECT_EQ(bigint_add_i64(BigInt(INT64_MAX), INT64_MAX).to_decimal(), "18446744073709551614");
  EXPECT_EQ(bigint_mul_i64(BigInt::pow2(64), -3).to_decimal(), "-55340232221128654848");
  EXPECT_EQ(bigint_mul_i64(BigInt(INT64_MIN), INT64_MIN).to_decimal(), "85070591730234615865843651857942052864");
  EXPECT_TRUE(bigint_mul_i64(BigInt::pow2(64), 0).is_zero());

  // The fraction is reduced and the sign moves to the numerator: 6/-4 becomes -3/2.
  EXPECT_EQ(make_rational(BigInt(6), BigInt(-4)).to_string(), "-3/2");
}

TEST(ValueVectors, CloneAndExtend) {
  std::vector<PyValue> items = {make_int(1), make_str("a")};
  std::vector<PyValue> copies = clone_value_slice(items);
  ASSERT_EQ(copies.size(), 2u);
  // Cloning copies the references, not the objects: both vectors hold the same string object.
  EXPECT_TRUE(py_is(copies[1], items[1]));

  // Extending a vector with a view of itself (x += x, x * 2).
  extend_values_cloned(items, items);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].as_int(), 1);
  EXPECT_EQ(items[3].as_str(), "a");
  extend_values_cloned(items, copies);
  EXPECT_EQ(items.size(), 6u);
}

TEST(PrecisionContexts, Table) {
  struct Case {
    const char* name;
    PyValue amount;
    uint64_t start;
    uint64_t expected;
  };
  // workdps cuts the amount to a whole number n and gives about (n + 1) * 3.3219 bits, rounded: 20
  // digits give 69.8, so 70, and 15.9 acts as 15 and gives 53. workprec cuts to whole bits. Both
  // stop at 1 from below and turn NaN into 1. The extra forms add to the starting precision, so
  // 300 gives 353. Any other name, even "WorkPrec" with capitals, adds its amount in bits as
  // extraprec does.
  const std::vector<Case> cases = {
      {"workdps", make_int(20), 53, 70},
      {"workdps", make_float(15.9), 53, 53},
      {"workdps", make_int(15), 200, 53},
      {"workdps", make_int(30), 53, 103},
      {"workdps", make_int(40), 53, 136},
      {"workdps", make_int(0), 53, 3},
      {"workdps", make_int(-5), 53, 1},
      {"workdps", make_float(kNaN), 53, 1},
      {"workprec", make_int(0), 53, 1},
      {"workprec", make_float(-3.5), 53, 1},
      {"workprec", make_float(kNaN), 53, 1},
      {"workprec", make_float(99.9), 53, 99},
      {"workprec", make_bool(true), 53, 1},
      {"workprec", make_fraction(Rational(7, 2)), 53, 3},
      {"workprec", make_int(16777216), 53, 16777216},
      {"extraprec", make_int(300), 53, 353},
      {"extraprec", make_int(10), 100, 110},
      {"extradps", make_int(10), 53, 87},
      {"extradps", make_int(0), 53, 53},
      {"WorkPrec", make_int(10), 53, 63},
      {"precision", make_int(10), 53, 63},
  };
  for (const Case& c : cases) {
    mp_restore_precision(c.start);
    // Entering returns the precision that was in force, which the caller hands to
    // mp_restore_precision when it leaves the context.
    PyResultOf<uint64_t> previous = mp_enter_precision(c.name, c.amount);
    ASSERT_TRUE(previous.ok()) << c.name << " " << c.expected;
    EXPECT_EQ(*previous, c.start) << c.name;
    EXPECT_EQ(current_mp_prec(), c.expected) << c.name << " from " << c.start;
  }
  // The setting outlives the test, and later tests count on starting in double mode.
  mp_restore_precision(53);
}

TEST(PrecisionContexts, Errors) {
  struct Case {
    const char* name;
    PyValue amount;
    uint64_t start;
    PyError expected;
  };
  const PyError too_high = py_unsupported("a precision beyond 16777216 bits");
  // The upper limit applies to the resulting precision, not to the amount: workprec accepts
  // 16777216, but extraprec adds it to 53 and is refused. At the low end workprec and workdps stop
  // at 1, while extradps reports an error when the result would drop below 1.
  const std::vector<Case> cases = {
      {"workprec", make_str("10"), 53, py_type_error("a number is required")},
      {"workdps", make_list({}), 53, py_type_error("a number is required")},
      {"workprec", make_float(1e30), 53, too_high},
      {"workprec", make_int(16777217), 53, too_high},
      {"workprec", make_integer(BigInt::pow2(70)), 53, too_high},
      {"workdps", make_float(1e300), 53, too_high},
      {"extraprec", make_float(1e30), 53, too_high},  // would wrap past 2**64
      {"extraprec", make_int(16777216), 53, too_high},
      {"extradps", make_float(kInf), 53, too_high},
      {"extradps", make_int(-5), 1, py_unsupported("a precision below 1 bit")},
  };
  for (const Case& c : cases) {
    mp_restore_precision(c.start);
    PyResultOf<uint64_t> entered = mp_enter_precision(c.name, c.amount);
    ASSERT_FALSE(entered.ok()) << c.name;
    EXPECT_EQ(entered.error(), c.expected) << c.name << ": " << entered.error().debug_text();
    EXPECT_EQ(current_mp_prec(), c.start) << "unchanged after " << c.name;
  }
  mp_restore_precision(53);
}

// An mpf made at `bits` from decimal text.
PyValue mpf_at(const char* text, uint64_t bits = 100) {
  // The text is read at its own precision, so a test can hold a true mpf even while it runs in
  // double mode, where make_mpf gives floats and refuses text. The result is dereferenced
  // unchecked, so the text has to be valid.
  PrecisionScope scope(bits);
  return *make_mpf(make_str(text));
}

TEST(MakeMpf, DoubleMode) {
  // A new thread starts at the default precision, so the test does not depend on what earlier
  // tests left behind. Text is a type error here, though extended mode accepts it.
  std::thread([] {
    PyResult one = make_mpf(make_int(1));
    ASSERT_TRUE(one.ok());
    EXPECT_TRUE(one->is(PyKind::Float));
    EXPECT_EQ(one->as_float(), 1.0);
    PyResult text = make_mpf(make_str("1.5"));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), py_type_error("a number is required"));
  }).join();
}

TEST(MakeMpf, ExtendedMode) {
  PrecisionScope scope(100);
  struct Case {
    PyValue input;
    std::function<MpFloat()> expected;
    const char* label;
  };
  // make_mpf strips surrounding whitespace itself, since mpfloat_from_decimal refuses " 1". The
  // float 0.1 and the text "0.1" give different values: the float keeps its 53-bit error, while
  // the text is rounded at 100 bits.
  const std::vector<Case> cases = {
      {make_str(" 2.5\n"), [] { return from_double(2.5); }, "text between spaces"},
      {make_str("-inf"), [] { return from_double(-kInf); }, "infinity text"},
      {make_bool(true), [] { return from_double(1.0); }, "True"},
      {make_float(0.1), [] { return from_double(0.1); }, "a float exactly"},
      {make_fraction(Rational(1, 3)), [] { return mpfloat_round(third(128), 100); }, "a Fraction"},
      {make_str("0.1"), [] {
         MpFloat x(128);
         // Narrowed before parsing so that the text is rounded once, straight to 100 bits. Parsing
         // at 128 bits and rounding afterwards could differ in rare ties.
         mpfr_set_prec(x.raw(), 100);
         mpfr_set_str(x.raw(), "0.1", 10, MPFR_RNDN);
         return x;
       }, "decimal text at the working precision"},
  };
  for (const Case& c : cases) {
    PyResult got = make_mpf(c.input);
    ASSERT_TRUE(got.ok()) << c.label;
    ASSERT_TRUE(got->is(PyKind::Mpf)) << c.label;
    EXPECT_TRUE(mpfr_equal_p(value_mpf(*got).raw(), c.expected().raw())) << c.label;
  }

  struct ErrorCase {
    PyValue input;
    PyError expected;
  };
  // "nan" is refused although "-inf" is accepted, because the decimal parser uses NaN to report a
  // failure. The message quotes the text it was given, even when that is empty.
  const std::vector<ErrorCase> errors = {
      {make_str("nan"), py_value_error("cannot create mpf from 'nan'")},
      {make_str("abc"), py_value_error("cannot create mpf from 'abc'")},
      {make_str(""), py_value_error("cannot create mpf from ''")},
      {make_list({}), py_type_error("cannot create mpf from this value")},
      {make_complex(1, 2), py_type_error("cannot create mpf from this value")},
  };
  for (const ErrorCase& e : errors) {
    PyResult got = make_mpf(e.input);
    ASSERT_FALSE(got.ok()) << e.expected.message;
    EXPECT_EQ(got.error(), e.expected);
  }
}

TEST(MpfArithmetic, DoubleModeGivesFloats) {
  PyValue one = mpf_at("1");
  PrecisionScope scope(53);
  // The left operand was made at 100 bits, yet the result is a float: the precision in force
  // during the operation decides, not the width of the operands.
  std::optional<PyResult> sum = mpf_binary_op(one, make_int(1), "+");
  ASSERT_TRUE(sum && sum->ok());
  ASSERT_TRUE((*sum)->is(PyKind::Float));
  EXPECT_EQ((*sum)->as_float(), 2.0);
  std::optional<PyResult> third_value = mpf_binary_op(make_int(1), mpf_at("3"), "/");
  ASSERT_TRUE(third_value && third_value->ok());
  EXPECT_EQ((*third_value)->as_float(), 1.0 / 3.0);
}

TEST(MpfArithmetic, ExtendedModeRoundsToTheWorkingPrecision) {
  // None of these is a multiple of 64, so a quotient left at its storage width would differ from
  // third(bits), whose binary digits never end.
  for (uint64_t bits : {60, 100, 200}) {
    PrecisionScope scope(bits);
    std::optional<PyResult> q = mpf_binary_op(mpf_at("1", bits), make_int(3), "/");
    ASSERT_TRUE(q && q->ok());
    ASSERT_TRUE((*q)->is(PyKind::Mpf));
    EXPECT_TRUE(mpfr_equal_p(value_mpf(**q).raw(), third(bits).raw())) << bits;
  }
}

TEST(MpfArithmetic, Table) {
  PrecisionScope scope(100);
  struct Case {
    const char* label;
    PyValue left;
    PyValue right;
    const char* op;
    double expected;  // NaN for a NaN result
  };
  // A whole-valued exponent takes the integer power even when it is an mpf, which is why -3 ** 2.0
  // gives 9 instead of the complex-power error. A zero base with a NaN exponent gives 0, unlike
  // the C pow function, which gives NaN. For 1 / -inf the sign of the zero is not checked, because
  // mpf_to_f64 drops it.
  const std::vector<Case> cases = {
      {"mpf + int", mpf_at("1.5"), make_int(2), "+", 3.5},
      {"float - mpf", make_float(0.5), mpf_at("2"), "-", -1.5},
      {"mpf * Fraction", mpf_at("3"), make_fraction(Rational(1, 4)), "*", 0.75},
      {"mpf / -inf is a zero", mpf_at("1"), make_float(-kInf), "/", 0.0},
      {"inf - inf", mpf_at("inf"), mpf_at("inf"), "-", kNaN},
      {"-2 ** 3 by the integer power", mpf_at("-2"), make_int(3), "**", -8.0},
      {"2 ** -2", mpf_at("2"), make_int(-2), "**", 0.25},
      {"mpf ** mpf 2.0", mpf_at("-3"), mpf_at("2.0"), "**", 9.0},
      {"-1 ** 999999999 by the integer power", mpf_at("-1"), make_int(999999999), "**", -1.0},
      {"4 ** 0.5", mpf_at("4"), make_float(0.5), "**", 2.0},
      {"0 ** nan", mpf_at("0"), make_float(kNaN), "**", 0.0},
      {"0 ** inf", mpf_at("0"), make_float(kInf), "**", 0.0},
      {"0 ** 2.5", mpf_at("0"), make_float(2.5), "**", 0.0},
      {"0 ** 0", mpf_at("0"), make_int(0), "**", 1.0},
      {"inf ** 0.5", mpf_at("inf"), make_float(0.5), "**", kInf},
  };
  for (const Case& c : cases) {
    std::optional<PyResult> got = mpf_binary_op(c.left, c.right, c.op);
    ASSERT_TRUE(got.has_value()) << c.label;
    ASSERT_TRUE(got->ok()) << c.label << ": " << got->error().debug_text();
    ASSERT_TRUE((*got)->is(PyKind::Mpf)) << c.label;
    expect_same_double(mpf_to_f64(value_mpf(**got)), c.expected, c.label);
  }

  // 2 ** 0.5 must equal MPFR's own square root to the last of the 100 bits, so the general power
  // has to be correctly rounded here too.
  std::optional<PyResult> root = mpf_binary_op(mpf_at("2"), make_float(0.5), "**");
  MpFloat sqrt2(100);
  mpfr_set_prec(sqrt2.raw(), 100);
  mpfr_sqrt_ui(sqrt2.raw(), 2, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(value_mpf(**root).raw(), sqrt2.raw())) << "the general power";
}

TEST(MpfArithmetic, Errors) {
  PrecisionScope scope(100);
  const PyError complex_power = py_unsupported("a complex power (mpc) of a negative mpf");
  struct Case {
    const char* label;
    PyValue left;
    PyValue right;
    const char* op;
    PyError expected;
  };
  // The sign bit decides what counts as a negative base: -0 ** 2.5 is refused as a complex power,
  // while 0 ** 2.5 gives 0. A zero base with a negative exponent is a division by zero, even for
  // -inf, and so is dividing by -0.0.
  const std::vector<Case> cases = {
      {"mpf + str", mpf_at("1"), make_str("a"), "+", py_type_error("unsupported operand type(s) for +")},
      {"list ** mpf", make_list({}), mpf_at("1"), "**", py_type_error("unsupported operand type(s) for **")},
      {"1 / 0", mpf_at("1"), make_int(0), "/", py_zero_division()},
      {"1 / -0.0", mpf_at("1"), make_float(-0.0), "/", py_zero_division()},
      {"0 ** -1", mpf_at("0"), make_int(-1), "**", py_zero_division()},
      {"0 ** -inf", mpf_at("0"), make_float(-kInf), "**", py_zero_division()},
      {"0 ** -2.5", mpf_at("0"), make_float(-2.5), "**", py_zero_division()},
      {"-8 ** (1/3)", mpf_at("-8"), make_float(1.0 / 3.0), "**", complex_power},
      {"-0 ** 2.5", mpf_at("-0"), mpf_at("2.5"), "**", complex_power},
      {"-inf ** 0.5", mpf_at("-inf"), make_float(0.5), "**", complex_power},
      {"-1 ** 1e9 takes the general power", mpf_at("-1"), make_float(1e9), "**", complex_power},
  };
  for (const Case& c : cases) {
    std::optional<PyResult> got = mpf_binary_op(c.left, c.right, c.op);
    ASSERT_TRUE(got.has_value()) << c.label;
    ASSERT_FALSE(got->ok()) << c.label;
    EXPECT_EQ(got->error(), c.expected) << c.label << ": " << got->error().debug_text();
  }
}

TEST(MpfArithmetic, Declines) {
  PrecisionScope scope(100);
  // An empty optional means the operation is not handled here and stays with the caller. That
  // differs from an error: a complex operand is declined, while a str operand gets a type error.
  EXPECT_FALSE(mpf_binary_op(make_int(1), make_float(2), "+").has_value()) << "no mpf operand";
  EXPECT_FALSE(mpf_binary_op(mpf_at("1"), make_complex(1, 1), "*").has_value()) << "complex operand";
  EXPECT_FALSE(mpf_binary_op(make_complex(1, 1), mpf_at("1"), "**").has_value()) << "complex operand";
  EXPECT_FALSE(mpf_binary_op(mpf_at("1"), make_int(2), "%").has_value()) << "another operator";
}

}  // namespace pympf_test
}  // namespace vq
