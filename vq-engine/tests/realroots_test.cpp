/*
 * Checks real root isolation for polynomials with rational coefficients against hand-worked
 * answers and against a slower evaluation in plain rationals. A polynomial goes through
 * isolate_real_roots, which gives roots in ascending order, either exact rationals or half-open
 * intervals holding one root. Such an interval means something just together with its polynomial,
 * so the conversion to double, the comparison and the sort take the coefficients as well. Expected
 * values are mostly compared as text, which pins the interval ends and not merely the roots.
 */
#include "symbolic/realroots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "xorshift.h"

namespace vq {
namespace realroots_test {

Rational q(int64_t n, int64_t d = 1) { return Rational(BigInt(n), BigInt(d)); }

// Coefficients run from the constant term upwards: {-2, 0, 1} is x^2 - 2, and {} is the zero
// polynomial.
Poly px(std::vector<Rational> c) { return poly_from_coeffs(poly_generator("x"), std::move(c)); }

// The product of (x - r) over the given roots.
Poly from_roots(const std::vector<Rational>& roots) {
  // Starting from the constant 1 leaves the product unchanged by the start and gives 1 for an
  // empty list.
  Poly p = px({1});
  for (const auto& r : roots) p = poly_mul_coeffs(p, {-r, 1});
  return p;
}

// The brackets show which end belongs to the interval: lo is outside it, hi inside.
std::string text(const RealRoot& r) {
  if (r.is_exact()) return r.value.to_string();
  return "(" + r.lo.to_string() + ", " + r.hi.to_string() + "]";
}
std::string text(const std::vector<RealRoot>& roots) {
  std::string out;
  for (const auto& r : roots) out += (out.empty() ? "" : " ") + text(r);
  return out;
}

TEST(RealRootsTest, IsolatesAndNamesRationalRoots) {
  // The intervals follow from where the bisection stops, so a change to its start or its stopping
  // width alters these strings even when the roots stay right. For x^2 - 2, (9/8, 3/2] holds the
  // root because 81/64 < 2 < 9/4. With the factor 3x - 1 the same root must come out in (45/32,
  // 23/16], of width 1/32 instead of 3/8.
  struct Case {
    Poly f;
    const char* expected;
    const char* label;
  } cases[] = {
      {px({0, -1, 0, 1}), "-1 0 1", "x^3 - x: exact midpoint root first"},
      {px({-2, 0, 1}), "(-3/2, -9/8] (9/8, 3/2]", "x^2 - 2"},
      {px({1, 0, 1}), "", "x^2 + 1"},
      {px({5}), "", "constant"},
      {px({}), "", "zero polynomial"},
      {px({-1, 2}), "1/2", "2x - 1"},
      {px({1, -2, 1}), "1", "(x - 1)^2: distinct roots only"},
      {px({-1, 0, 4}), "-1/2 1/2", "4x^2 - 1"},
      {from_roots({-3, q(-2, 7), q(1, 7), q(3, 7), 1}), "-3 -2/7 1/7 3/7 1", "sevenths"},
      {from_roots({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "1 2 3 4 5 6 7 8 9 10", "ten integers"},
      {poly_mul_coeffs(px({-2, 0, 1}), {-1, 3}), "(-23/16, -45/32] 1/3 (45/32, 23/16]", "narrower for D = 3"},
      {px({-2, 0, 0, 1}), "(9/8, 3/2]", "cube root of 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(isolate_real_roots(c.f)), c.expected) << c.label;
}

TEST(RealRootsTest, RootsNearAnExactMidpointRootAreNotLost) {
  // The first polynomial is x(x + 1/1000), so its roots are 0 and -1/1000. A search that hits 0
  // exactly and then steps too far aside would miss the neighbour.
  struct Case {
    Poly f;
    const char* expected;
  } cases[] = {
      {px({0, q(1, 1000), 1}), "-1/1000 0"},
      {px({0, q(-1, 1000000), 1}), "0 1/1000000"},
      {from_roots({0, q(1, 2000), q(-1, 3000)}), "-1/3000 0 1/2000"},
      {from_roots({-1, 0, 1, q(1, 100000)}), "-1 0 1/100000 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(isolate_real_roots(c.f)), c.expected);
}

// 10^e as a rational.
Rational ten_to(int e) {
  // The power is built in integers because the double 1e300 is not exactly 10^300, and the roots
  // must be exact.
  BigInt p(1);
  for (int i = 0; i < std::abs(e); ++i) p *= BigInt(10);
  return e < 0 ? Rational(BigInt(1), p) : Rational(p);
}

// Roots hundreds of orders of magnitude apart, among coefficients of
// thousands of digits: each rational one named exactly, each irrational one
// as its nearest double, beside 0 too.
TEST(RealRootsTest, RootsOfEverySizeAtOnce) {
  const Rational tiny = ten_to(-300), huge = ten_to(300);
  // Both vectors follow the ascending order of the roots; exact[i] tells whether root i must come
  // out as a rational rather than an interval.
  struct Case {
    Poly f;
    std::vector<double> doubles;
    std::vector<bool> exact;
    const char* label;
  } cases[] = {
      {from_roots({tiny, 2 * tiny, 3 * tiny, huge, 2 * huge, 3 * huge, -1, -(1 + ten_to(-13))}),
       {-1.0000000000001, -1, 1e-300, 2e-300, 3e-300, 1e300, 2e300, 3e300},
       {true, true, true, true, true, true, true, true},
       "eight rational roots from 1e-300 to 3e300"},
      {from_roots({tiny, 2 * tiny, 3 * tiny, 4 * tiny, 5 * tiny, 6 * tiny, 7 * tiny, 8 * tiny}),
       {1e-300, 2e-300, 3e-300, 4e-300, 5e-300, 6e-300, 7e-300, 8e-300},
       {true, true, true, true, true, true, true, true},
       "eight roots next to 1e-300"},
      {poly_mul_coeffs(poly_mul_coeffs(from_roots({tiny, 2 * tiny, huge}), {-2, 0, 0, 1}), {-3 * huge, 0, 1}),
       {-1.7320508075688775e+150, 1e-300, 2e-300, 1.2599210498948732, 1.7320508075688775e+150, 1e300},
       {false, true, true, false, false, true},
       "cube root of 2 and sqrt(3e300) among them"},
      {from_roots({0, tiny, -tiny, huge}), {-1e-300, 0, 1e-300, 1e300}, {true, true, true, true}, "0 beside 1e-300"},
  };
  for (const auto& c : cases) {
    const std::vector<RealRoot> roots = isolate_real_roots(c.f);
    // The loop below indexes the expected vectors by root, so a wrong count has to end the test
    // here.
    ASSERT_EQ(roots.size(), c.doubles.size()) << c.label;
    // A polynomial keeps its sign across a root of even multiplicity. In the square-free part each
    // root is simple, so the sign changes there and can steer the narrowing.
    const std::vector<Rational> p = poly_sqf_part(c.f).coeffs;
    for (size_t i = 0; i < roots.size(); ++i) {
      EXPECT_EQ(roots[i].is_exact(), c.exact[i]) << c.label << " root " << i;
      EXPECT_EQ(real_root_to_f64(roots[i], p), c.doubles[i]) << c.label << " root " << i;
    }
  }
}

TEST(RealRootsTest, SturmCountsAreTheNumberOfRootsBetween) {
  const Poly p = from_roots({-1, 0, 2});
  const auto chain = sturm_chain(p);
  // The drop in sign variations from a to b counts the distinct roots in (a, b]. The next line
  // shows the open end: -1 is left out, while 0 and 2 are counted.
  EXPECT_EQ(sign_variations(chain, -10) - sign_variations(chain, 10), 3);
  EXPECT_EQ(sign_variations(chain, -1) - sign_variations(chain, 2), 2);  // (-1, 2]
  EXPECT_EQ(sign_variations(chain, q(-1, 2)) - sign_variations(chain, q(1, 2)), 1);
}

TEST(RealRootsTest, RootAsDouble) {
  const Poly p = px({-2, 0, 1});
  auto roots = isolate_real_roots(p);
  ASSERT_EQ(roots.size(), 2u);
  const double up = real_root_to_f64(roots[1], p.coeffs);
  // The allowance is one step between doubles just above sqrt(2), since std::sqrt gives a rounded
  // value itself.
  EXPECT_LE(std::fabs(up - std::sqrt(2.0)), std::nextafter(std::sqrt(2.0), 2.0) - std::sqrt(2.0));
  EXPECT_EQ(real_root_to_f64(roots[0], p.coeffs), -up);
  EXPECT_EQ(text(roots[1]), "(9/8, 3/2]");  // the conversion works on a copy
  // An exact root is converted from its own value, so an empty coefficient list will do.
  EXPECT_EQ(real_root_to_f64(RealRoot::exact(q(1, 3)), {}), 1.0 / 3.0);
}

TEST(RealRootsTest, ComparisonNarrowsTheRootInPlace) {
  const std::vector<Rational> p = {-2, 0, 1};
  // The third and fourth cases fall inside the interval and cut it. At 5/4 the square 25/16 is
  // below 2, so the root is greater and lo moves up to 5/4; at 149/100 the square 2.2201 is above
  // 2, so hi moves down. The first two cases lie at or outside the ends and leave it as it was.
  struct Case {
    Rational x;
    std::strong_ordering expected;
    const char* after;
  } cases[] = {
      {q(3, 2), std::strong_ordering::less, "(9/8, 3/2]"},
      {1, std::strong_ordering::greater, "(9/8, 3/2]"},
      {q(5, 4), std::strong_ordering::greater, "(5/4, 3/2]"},
      {q(3, 2) - q(1, 100), std::strong_ordering::less, "(9/8, 149/100]"},
  };
  for (const auto& c : cases) {
    // The comparison changes its root, so each case needs a fresh one.
    RealRoot root = RealRoot::interval(q(9, 8), q(3, 2));
    EXPECT_EQ(cmp_root_to_rational(root, p, c.x), c.expected) << c.x.to_string();
    EXPECT_EQ(text(root), c.after) << c.x.to_string();
  }

  // x^2 - 1 vanishes at 1, so this comparison turns the interval into the exact root 1, and the
  // later comparison with 2 starts from that.
  RealRoot one = RealRoot::interval(0, 2);
  EXPECT_EQ(cmp_root_to_rational(one, {-1, 0, 1}, 1), std::strong_ordering::equal);
  EXPECT_EQ(text(one), "1");
  EXPECT_EQ(cmp_root_to_rational(one, {-1, 0, 1}, 2), std::strong_ordering::less);
}

TEST(RealRootsTest, SortIsByValueAndStable) {
  const std::vector<Rational> p = {-2, 0, 1};
  std::vector<RealRoot> roots = {RealRoot::interval(q(9, 8), q(3, 2)), RealRoot::exact(0),
                                 RealRoot::interval(q(-3, 2), q(-9, 8)), RealRoot::exact(-1)};
  EXPECT_EQ(text(sort_real_roots(roots, p)), "(-3/2, -9/8] -1 0 (9/8, 3/2]");
  // Roots of one double keep their order, whichever is larger.
  const Rational third_and_a_bit = q(1, 3) + Rational(BigInt(1), BigInt(1) << 80);
  // Doubles near 1/3 are 2^-54 apart, so adding 2^-80 does not change the nearest double. The two
  // compare as equal and the larger one stays first, as given.
  roots = {RealRoot::exact(1), RealRoot::exact(third_and_a_bit), RealRoot::exact(q(1, 3)), RealRoot::exact(0)};
  EXPECT_EQ(text(sort_real_roots(roots, p)), "0 " + third_and_a_bit.to_string() + " 1/3 1");
}

// Signs at rationals are found in integers, without reducing a fraction:
// on random polynomials of rational coefficients (some with rational roots,
// some square-free parts with repeated ones) the Sturm counts, the roots and
// their doubles are those of rational evaluation.
int rational_sign(const std::vector<Rational>& p, const Rational& x) { return poly_eval_rational(p, x).sign(); }

// Zeros are skipped, as Sturm's rule requires: the signs +, 0, - count as one variation, not two
// or none.
int rational_variations(const std::vector<Poly>& chain, const Rational& x) {
  int count = 0, last = 0;
  for (const Poly& q : chain) {
    const int s = rational_sign(q.coeffs, x);
    if (s == 0) continue;
    if (last != 0 && s != last) ++count;
    last = s;
  }
  return count;
}

// Reference conversion by bisection. lo keeps the sign it began with, so the root stays between
// the ends. Rounding preserves order, so once both ends round to one double, the root rounds to it
// too.
double rational_root_to_f64(const RealRoot& root, const std::vector<Rational>& p) {
  if (root.is_exact()) return root.value.to_double();
  Rational lo = root.lo, hi = root.hi;
  const int s_lo = rational_sign(p, lo);
  for (int i = 0; i < 400; ++i) {
    if (lo.to_double() == hi.to_double()) return lo.to_double();
    Rational mid = (lo + hi) / Rational(2);
    const int s = rational_sign(p, mid);
    if (s == 0) return mid.to_double();
    (s == s_lo ? lo : hi) = std::move(mid);
  }
  return ((lo + hi) / Rational(2)).to_double();
}

TEST(RealRootsTest, IntegerSignsAgreeWithRationalEvaluation) {
  // The fixed seed makes each run try the same polynomials, so a reported trial number can be
  // reproduced.
  Xorshift rng{0x51ED2701F3A5C4B9u};
  // The + 1 on the second draw keeps a zero draw from becoming a zero denominator.
  auto small = [&](int span, int den) { return q(rng.below(2 * span + 1) - span, rng.below(den) + 1); };
  for (int trial = 0; trial < 60; ++trial) {
    Poly f = px({small(9, 7)});
    const int roots = 1 + rng.below(4), quadratics = rng.below(3);
    // Each linear factor has a rational root and may repeat an earlier one; the quadratics below
    // can add irrational roots, or none that are real.
    for (int i = 0; i < roots; ++i) f = poly_mul_coeffs(f, {small(6, 5), q(rng.below(3) + 1)});
    for (int i = 0; i < quadratics; ++i) f = poly_mul_coeffs(f, {small(12, 9), small(3, 4), 1});
    // A constant factor drawn as 0 makes the whole product zero, which leaves no roots to check.
    if (f.coeffs.size() < 2) continue;
    const Poly p = poly_sqf_part(f);
    const std::vector<Poly> chain = sturm_chain(p);
    for (int k = 0; k < 20; ++k) {
      const Rational x = small(40, 64) / Rational(rng.below(5) + 1);
      EXPECT_EQ(sign_variations(chain, x), rational_variations(chain, x)) << trial << " at " << x.to_string();
    }
    std::vector<RealRoot> found = isolate_real_roots(f);
    double last = -HUGE_VAL;
    for (const RealRoot& r : found) {
      if (r.is_exact()) {
        EXPECT_EQ(rational_sign(p.coeffs, r.value), 0) << trial;
      } else {
        EXPECT_NE(rational_sign(p.coeffs, r.lo), rational_sign(p.coeffs, r.hi)) << trial;
        // Differing signs at the ends would also fit three roots; the Sturm count narrows that to
        // one.
        EXPECT_EQ(rational_variations(chain, r.lo) - rational_variations(chain, r.hi), 1) << trial;
      }
      const double x = real_root_to_f64(r, p.coeffs);
      EXPECT_EQ(x, rational_root_to_f64(r, p.coeffs)) << trial << " " << text(r);
      // The nearest double: the root lies within half a unit of it, between
      // the points half-way to its neighbours.
      if (!r.is_exact()) {
        const Rational below = (Rational::from_double(std::nextafter(x, -HUGE_VAL)) + Rational::from_double(x)) / 2;
        const Rational above = (Rational::from_double(std::nextafter(x, HUGE_VAL)) + Rational::from_double(x)) / 2;
        EXPECT_NE(rational_sign(p.coeffs, below), rational_sign(p.coeffs, above)) << trial << " " << text(r);
      }
      // Equality is allowed because two distinct roots can round to the same double.
      EXPECT_LE(last, x) << trial;
      last = x;
    }
  }
}

}  // namespace realroots_test
}  // namespace vq
