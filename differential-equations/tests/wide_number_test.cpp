// The wide numbers and their one rule of widening: a value is worked out at a
// first width and again wider (twice as many bits, or the width the last one
// shows it needs) until two widths, or a sum's own terms, settle it; closed
// forms whose doubles cancel take the same widths through the runtime.
#include "procedures/wide_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procedures/extended.h"

namespace vq {
namespace wide_number_test {

using namespace wide;

TEST(WideNumber, WidthsDoubleOrTakeTheWidthAValueNeeds) {
  std::vector<mpfr_prec_t> seen;
  const std::optional<int> got = widen<int>(128, kWidestWidth, [&](mpfr_prec_t bits) -> Widened<int> {
    seen.push_back(bits);
    EXPECT_EQ(wide_bits(), bits);
    EXPECT_EQ(Wide().bits(), bits);
    Widened<int> w;
    if (bits == 256) w.next = 1088;
    if (bits == 2176) w.result = 7;
    return w;
  });
  EXPECT_EQ(got, 7);
  EXPECT_EQ(seen, (std::vector<mpfr_prec_t>{128, 256, 1088, 2176}));
  EXPECT_EQ(wide_bits(), static_cast<mpfr_prec_t>(kWideBits));
  // Past the widest, nothing.
  seen.clear();
  EXPECT_FALSE((widen<int>(256, 1024, [&](mpfr_prec_t bits) {
    seen.push_back(bits);
    return Widened<int>{};
  })));
  EXPECT_EQ(seen, (std::vector<mpfr_prec_t>{256, 512, 1024}));
}

// Values at two widths, as the exact steps and the closed forms meet them.
TEST(WideNumber, TwoWidthsSettleAValueFarBelowItsTwelfthDigit) {
  auto at = [](mpfr_prec_t bits, const char* text) {
    Wide w(Width{bits});
    mpfr_set_str(w.raw(), text, 10, MPFR_RNDN);
    return w;
  };
  const struct {
    const char *narrow, *wide, *size;
    bool settled;
    double value;
    const char* label;
  } rows[] = {
      {"1.25", "1.25", "2", true, 1.25, "the same value above both widths' rounding"},
      {"0.1000000000000000000000000000000000000001", "0.1", "1", true, 0.1, "the narrower within 2**-130"},
      {"0.1001", "0.1", "1", false, 0.0, "the narrower's digits are not the wider's"},
      {"0", "0", "0", true, 0.0, "a 0 of terms that are all 0"},
      {"3e-40", "2e-79", "1", false, 0.0, "rounding alone: open until a width puts it below the doubles"},
      {"1e-330", "0", "1", true, 0.0, "a 0 whose error lies below the smallest double"},
  };
  for (const auto& r : rows) {
    const Settled s = settled_between(at(128, r.narrow), 128, at(256, r.wide), at(256, r.size), 256);
    EXPECT_EQ(s.value.has_value(), r.settled) << r.label;
    if (r.settled && s.value) {
      EXPECT_EQ(*s.value, r.value) << r.label;
    }
  }
  // Rounding alone names the width whose error lies below the smallest
  // double, which settles it either way.
  const Settled open = settled_between(at(128, "3e-40"), 128, at(256, "2e-79"), at(256, "1"), 256);
  EXPECT_GT(open.needs_bits, 1075);
}

TEST(WideNumber, ASumOfTermsThatCancelIsWorkedOutWiderUntilItsTermsLeaveItDigits) {
  // 1 + 2**-600 - 1: 0 at 256 and 512 bits, 2**-600 at 1024.
  std::vector<mpfr_prec_t> widths;
  const std::optional<double> d = settled_sum([&]() -> std::optional<Sum> {
    widths.push_back(wide_bits());
    Wide tiny(1L);
    mpfr_mul_2si(tiny.raw(), tiny.raw(), -600, MPFR_RNDN);
    return term(Wide(1L) + tiny) + term(-Wide(1L));
  });
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, std::ldexp(1.0, -600));
  EXPECT_EQ(widths, (std::vector<mpfr_prec_t>{256, 512, 1024}));
}

// Closed forms recomputed through the runtime where their doubles cancel:
// newton's cooling Ta + (T0 - Ta) e^(-k t) with k t of 7.8e-154 cancels
// beyond 500 bits; the widths settle it at its value (mpmath, 400 digits).
TEST(WideNumber, ClosedFormsThatCancelBeyondAWidthSettleWider) {
  const struct {
    double T0, Ta, k, t, expected;
  } rows[] = {
      {1e-310, -0.033124050456336714, 1e-150, 0.000777062070169969, -2.573944322001551333e-155},
      {20.0, 80.0, 0.5, 2.0, 57.927233529713460704},
  };
  for (const auto& r : rows) {
    const Val T = at_extended_precision([&] {
      const Val Ta = extended(r.Ta);
      return Ta + (extended(r.T0) - Ta) * extended_fn("exp", -extended(r.k) * extended(r.t));
    });
    ASSERT_TRUE(T.ok());
    const double got = T.value().as_float();
    EXPECT_NEAR(got, r.expected, 1e-13 * std::fabs(r.expected)) << r.T0 << " " << r.Ta;
  }
}

}  // namespace wide_number_test
}  // namespace vq
