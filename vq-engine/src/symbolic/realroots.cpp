#include "symbolic/realroots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace vq {

namespace {

// Refinement gives up on naming a root exactly after this many halvings; the
// denominators of the ends grow by one bit per halving, so this bounds them.
constexpr int kRefineHalvings = 4000;
// A double has fewer than 1100 binary places; 400 halvings leave a root's
// interval on one side of every half-way point between doubles but for
// absurdly wide intervals and roots within 2^-300 of such a point.
constexpr int kToDoubleHalvings = 400;

int sign_of(const Rational& q) { return q.sign() < 0 ? -1 : q.sign() > 0 ? 1 : 0; }

Rational half(const Rational& a, const Rational& b) { return (a + b) / Rational(2); }

// Intervals whose ends lie more than this many binades apart are split at a
// power of two between them rather than at their midpoint: halving an
// interval that reaches from 1e-300 to 1e300 takes two thousand steps to
// part two roots a factor of two apart, each with numbers of thousands of
// digits, while halving the binades takes a dozen. Below it every interval
// is split as it always was.
constexpr long kWideSpanBinades = 64;

// floor(log2 |q|) to within one, for q != 0.
long binade(const Rational& q) {
  return static_cast<long>(mpz_sizeinbase(q.num_raw(), 2)) - static_cast<long>(mpz_sizeinbase(q.den_raw(), 2));
}

// 2^k as a rational.
Rational power_of_two(long k) {
  BigInt p(1);
  mpz_mul_2exp(p.raw(), p.raw(), static_cast<mp_bitcnt_t>(k < 0 ? -k : k));
  return k < 0 ? Rational(BigInt(1), p) : Rational(p);
}

// A size below every nonzero root's of the square-free p (a_j the lowest
// nonzero coefficient: the nonzero roots are those of sum a_i x^(i-j), whose
// roots lie above |a_j| / (|a_j| + max |a_i|)).
Rational smallest_root_size(const std::vector<Rational>& p) {
  size_t j = 0;
  while (j < p.size() && p[j].is_zero()) ++j;
  if (j + 1 >= p.size()) return Rational(1);
  Rational largest(0);
  for (size_t i = j + 1; i < p.size(); ++i) largest = std::max(largest, p[i].abs());
  return p[j].abs() / (p[j].abs() + largest);
}

// Where (lo, hi] is split: a power of two halfway between the binades of its
// ends where they lie more than kWideSpanBinades apart on one side of 0 (an
// end at 0 taken at the smallest root size), else the midpoint.
Rational split_point(const Rational& lo, const Rational& hi, const Rational& smallest) {
  if (lo.sign() < 0 && hi.sign() > 0) return half(lo, hi);
  const bool negative = hi.sign() <= 0;
  const Rational near = negative ? -hi : lo, far = negative ? -lo : hi;
  const long low = near.is_zero() ? binade(smallest) - 1 : binade(near);
  const long high = binade(far);
  if (high - low <= kWideSpanBinades) return half(lo, hi);
  const Rational split = power_of_two(low + (high - low) / 2);
  return negative ? -split : split;
}

// The sign of a polynomial at rationals, in integers: with its coefficients
// times their common denominator L > 0 (the a_i), d^k L p(n/d) is
// sum a_i n^i d^(k-i) for a degree k and x = n/d in lowest terms (d > 0),
// which has the sign of p(x). Horner's rule on it takes no greatest common
// divisor, where rational arithmetic reduces every sum and product.
class SignAt {
 public:
  explicit SignAt(const std::vector<Rational>& coeffs) {
    BigInt common(1);
    for (const Rational& c : coeffs) common = lcm(common, c.den());
    a_.reserve(coeffs.size());
    for (const Rational& c : coeffs) {
      BigInt a = c.num();
      mpz_divexact(term_.raw(), common.raw(), c.den_raw());
      a *= term_;
      a_.push_back(std::move(a));
    }
  }

  int operator()(const Rational& x) const {
    if (a_.empty()) return 0;
    mpz_srcptr n = x.num_raw();
    mpz_srcptr d = x.den_raw();
    mpz_set(acc_.raw(), a_.back().raw());
    mpz_set_ui(power_.raw(), 1);
    for (size_t i = a_.size() - 1; i-- > 0;) {
      mpz_mul(power_.raw(), power_.raw(), d);
      mpz_mul(acc_.raw(), acc_.raw(), n);
      mpz_addmul(acc_.raw(), a_[i].raw(), power_.raw());
    }
    return acc_.sign();
  }

  // |p(x)| L as m 2^e, m within a few units of its last place, for a point
  // where p(x) != 0: sizes far beyond the doubles' exponents.
  struct Size {
    double m = 0.0;
    long e = 0;
  };
  Size size(const Rational& x) const {
    (void)(*this)(x);
    // acc = d^k L p(x) and power = d^k after the sign's Horner steps.
    long acc_exp = 0, power_exp = 0;
    const double acc = mpz_get_d_2exp(&acc_exp, acc_.raw());
    const double power = mpz_get_d_2exp(&power_exp, power_.raw());
    return Size{std::fabs(acc) / power, acc_exp - power_exp};
  }

 private:
  std::vector<BigInt> a_;
  // Scratch, kept between calls so that its limbs are allocated once.
  mutable BigInt acc_, power_, term_;
};

// The sign changes of the chain's values at x, zeros skipped.
int chain_variations(const std::vector<SignAt>& chain, const Rational& x) {
  int count = 0;
  int last = 0;
  for (const SignAt& sign : chain) {
    const int s = sign(x);
    if (s == 0) continue;
    if (last != 0 && s != last) ++count;
    last = s;
  }
  return count;
}

std::vector<SignAt> chain_signs(const std::vector<Poly>& chain) {
  std::vector<SignAt> out;
  out.reserve(chain.size());
  for (const Poly& q : chain) out.emplace_back(q.coeffs);
  return out;
}

// The total order of doubles: -0 before +0, NaN after every number.
bool total_order_less(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  if (a == b) return std::signbit(a) && !std::signbit(b);
  return a < b;
}

// Roots of p in (lo, hi].
int roots_in(const std::vector<SignAt>& chain, const Rational& lo, const Rational& hi) {
  return chain_variations(chain, lo) - chain_variations(chain, hi);
}

// The closest rational to m with a denominator of at most max_den (>= 1), as
// Python's Fraction.limit_denominator finds it; a tie goes to the last
// convergent.
Rational limit_denominator(const Rational& m, const BigInt& max_den) {
  if (m.den() <= max_den) return m;
  BigInt p0(0), q0(1), p1(1), q1(0);
  BigInt n = m.num();
  BigInt d = m.den();
  for (;;) {
    BigInt a = floor_div(n, d);
    BigInt q2 = q0 + a * q1;
    if (q2 > max_den) break;
    BigInt p2 = p0 + a * p1;
    p0 = std::move(p1);
    q0 = std::move(q1);
    p1 = std::move(p2);
    q1 = std::move(q2);
    BigInt r = n - a * d;
    n = std::move(d);
    d = std::move(r);
  }
  BigInt k = floor_div(max_den - q0, q1);
  Rational bound1(p0 + k * p1, q0 + k * q1);
  Rational bound2(p1, q1);
  if ((bound2 - m).abs() <= (bound1 - m).abs()) return bound2;
  return bound1;
}

// How often refinement tries the rational nearest its midpoint.
constexpr int kCandidateHalvings = 64;
// Refinement halves its interval this many times before it steps by a grid
// that the secant of p picks a cell of, of at most 2^kGridBits cells: a
// double's secant places the root within a few units of its 53 bits.
constexpr int kPlainHalvings = 256;
constexpr int kGridBits = 48;

// The rational nearest the midpoint of (lo, hi) with a denominator of at most
// min(sqrt(1/(2 (hi - lo))), most), where it lies strictly inside: the only
// rational root the interval can hold with so small a denominator.
std::optional<Rational> root_candidate(const Rational& lo, const Rational& hi, const BigInt& most) {
  const Rational width = hi - lo;
  BigInt limit = floor_div((Rational(2) * width).inverse().num(), (Rational(2) * width).inverse().den());
  mpz_sqrt(limit.raw(), limit.raw());
  if (most < limit) limit = most;
  if (limit.sign() <= 0) return std::nullopt;
  Rational c = limit_denominator(half(lo, hi), limit);
  if (!(lo < c && c < hi)) return std::nullopt;
  return c;
}

// Narrows an isolating interval of a root of the square-free p until a
// rational root inside would be the best approximation of its midpoint with
// a denominator allowed by p's coefficients, and names that root if so.
RealRoot refine(const std::vector<Rational>& p, const SignAt& sign, Rational lo, Rational hi) {
  if (sign(hi) == 0) return RealRoot::exact(std::move(hi));
  // Every rational root in lowest terms has a denominator dividing D.
  BigInt lcm_den(1);
  for (const auto& c : p) lcm_den = lcm(lcm_den, c.den());
  const BigInt max_den = (Rational(lcm_den) * p.back()).abs().num();
  const Rational target(BigInt(1), BigInt(2) * max_den * max_den);
  const int s_lo = sign(lo);
  // The halvings the interval has had, counting a step of the grid below as
  // the halvings of its width, and the bits of that grid (0 while halving).
  int halvings = 0;
  int grid_bits = 0;
  int next_candidate = kCandidateHalvings - 1;
  while (halvings < kRefineHalvings && hi - lo > target) {
    // A rational root n/d is the rational nearest the midpoint with a
    // denominator of at most sqrt(1/(2 (hi - lo))) once that is at least d,
    // long before the width reaches the target that every rational root
    // allowed by p's coefficients needs (1e-300 among roots of 1e300 would
    // take thousands of halvings more), so the nearest is tried on the way.
    if (halvings >= next_candidate) {
      next_candidate = halvings + kCandidateHalvings;
      if (std::optional<Rational> c = root_candidate(lo, hi, max_den); c && sign(*c) == 0)
        return RealRoot::exact(std::move(*c));
    }
    // Past the halvings that ordinary coefficients need, the secant of p
    // across the interval picks one cell of a grid of 2^grid_bits, checked
    // by the signs at its ends; the grid grows while the secant hits and
    // shrinks when it misses, so that an irrational root among coefficients
    // of hundreds of digits is narrowed by some fifty bits a step.
    if (halvings >= kPlainHalvings) {
      grid_bits = std::max(grid_bits, 2);
      const SignAt::Size at_lo = sign.size(lo), at_hi = sign.size(hi);
      // The secant's zero lies at t = 1/(1 + |p(hi)/p(lo)|) of the width.
      const long gap = at_hi.e - at_lo.e;
      const double ratio = gap > 2000 ? HUGE_VAL : gap < -2000 ? 0.0 : std::ldexp(at_hi.m / at_lo.m, static_cast<int>(gap));
      const double t = 1.0 / (1.0 + ratio);
      const int64_t cells = int64_t{1} << grid_bits;
      const int64_t cell = std::clamp<int64_t>(static_cast<int64_t>(t * static_cast<double>(cells)), 0, cells - 1);
      const Rational width = hi - lo;
      Rational a = cell == 0 ? lo : lo + width * Rational(BigInt(cell), BigInt(cells));
      Rational b = cell + 1 == cells ? hi : lo + width * Rational(BigInt(cell + 1), BigInt(cells));
      const int s_a = cell == 0 ? s_lo : sign(a);
      if (s_a == 0) return RealRoot::exact(std::move(a));
      const int s_b = cell + 1 == cells ? -s_lo : sign(b);
      if (s_b == 0) return RealRoot::exact(std::move(b));
      if (s_a == s_lo && s_b != s_lo) {
        lo = std::move(a);
        hi = std::move(b);
        halvings += grid_bits;
        grid_bits = std::min(2 * grid_bits, kGridBits);
        continue;
      }
      grid_bits = std::max(grid_bits / 2, 2);
    }
    Rational mid = half(lo, hi);
    int s = sign(mid);
    if (s == 0) return RealRoot::exact(std::move(mid));
    if (s == s_lo)
      lo = std::move(mid);
    else
      hi = std::move(mid);
    ++halvings;
  }
  Rational c = limit_denominator(half(lo, hi), max_den);
  if (lo < c && c < hi && sign(c) == 0) return RealRoot::exact(std::move(c));
  return RealRoot::interval(std::move(lo), std::move(hi));
}

// An Interval root as a double: narrowed on a copy until both ends round to
// one double, which is then the root's nearest (rounding keeps the order), so
// that the double does not depend on where the interval's ends happen to lie.
double root_to_f64(const RealRoot& root, const SignAt& sign) {
  if (root.is_exact()) return root.value.to_double();
  Rational lo = root.lo;
  Rational hi = root.hi;
  const int s_lo = sign(lo);
  for (int i = 0; i < kToDoubleHalvings; ++i) {
    if (lo.to_double() == hi.to_double()) return lo.to_double();
    Rational mid = half(lo, hi);
    int s = sign(mid);
    if (s == 0) return mid.to_double();
    if (s == s_lo)
      lo = std::move(mid);
    else
      hi = std::move(mid);
  }
  return half(lo, hi).to_double();
}

// The roots stably sorted by their doubles, each found once: narrowing an
// interval to a double takes up to four hundred exact evaluations, which a
// comparison would repeat.
std::vector<RealRoot> sorted_roots(std::vector<RealRoot> roots, const SignAt& sign) {
  std::vector<std::pair<double, size_t>> keys;
  keys.reserve(roots.size());
  for (size_t i = 0; i < roots.size(); ++i) keys.emplace_back(root_to_f64(roots[i], sign), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return total_order_less(a.first, b.first); });
  std::vector<RealRoot> sorted;
  sorted.reserve(roots.size());
  for (const auto& [key, i] : keys) sorted.push_back(std::move(roots[i]));
  return sorted;
}

}  // namespace

RealRoot RealRoot::exact(Rational v) {
  RealRoot r;
  r.kind = Kind::Exact;
  r.value = std::move(v);
  return r;
}

RealRoot RealRoot::interval(Rational lo, Rational hi) {
  RealRoot r;
  r.kind = Kind::Interval;
  r.lo = std::move(lo);
  r.hi = std::move(hi);
  return r;
}

std::vector<Poly> sturm_chain(const Poly& p) {
  std::vector<Poly> chain{p, poly_derivative(p)};
  if (chain.back().coeffs.empty()) {
    chain.pop_back();
    return chain;
  }
  for (;;) {
    Poly next = poly_neg(poly_div_rem(chain[chain.size() - 2], chain.back().coeffs).second);
    if (next.coeffs.empty()) break;
    // A positive factor leaves every sign of the chain as it was, and keeps
    // the remainders of coefficients of hundreds of digits from growing.
    next = poly_scale(next, next.coeffs.back().abs().inverse());
    chain.push_back(std::move(next));
  }
  return chain;
}

int sign_variations(const std::vector<Poly>& chain, const Rational& x) {
  return chain_variations(chain_signs(chain), x);
}

std::vector<RealRoot> isolate_real_roots(const Poly& f) {
  if (f.coeffs.size() < 2) return {};
  const Poly p = poly_sqf_part(f);
  const std::vector<Rational>& pc = p.coeffs;
  const std::vector<SignAt> chain = chain_signs(sturm_chain(p));
  const SignAt& sign = chain.front();

  // Cauchy's bound: every real root lies in (-bound, bound).
  Rational bound(1);
  const Rational lead = pc.back().abs();
  for (size_t i = 0; i + 1 < pc.size(); ++i) bound += pc[i].abs() / lead;
  const Rational smallest = smallest_root_size(pc);

  // A stack whose top is examined next; a split pushes the lower half on top,
  // so intervals are examined from left to right.
  std::vector<std::pair<Rational, Rational>> work{{-bound, bound}};
  std::vector<RealRoot> found;
  while (!work.empty()) {
    auto [lo, hi] = std::move(work.back());
    work.pop_back();
    const int count = roots_in(chain, lo, hi);
    if (count == 0) continue;
    if (count == 1) {
      found.push_back(RealRoot::interval(std::move(lo), std::move(hi)));
      continue;
    }
    Rational mid = split_point(lo, hi, smallest);
    if (sign(mid) != 0) {
      work.emplace_back(mid, std::move(hi));
      work.emplace_back(std::move(lo), std::move(mid));
      continue;
    }
    // The neighbourhood (mid - eps, mid + eps] is set aside for the exact
    // root; shrink it until it holds no other root, or a root close to mid
    // would never be examined (x**2 + x/1000 would lose -1/1000). A root
    // many binades nearer than the first few halvings reach is reached by
    // halving the binades between.
    Rational eps = std::min(mid - lo, hi - mid) / Rational(512);
    for (int halvings = 0; roots_in(chain, mid - eps, mid + eps) > 1; ++halvings) {
      const long binades = halvings < kWideSpanBinades ? 1 : std::max(1L, (binade(eps) - binade(smallest)) / 2 + 1);
      eps = eps * power_of_two(-binades);
    }
    work.emplace_back(mid + eps, std::move(hi));
    work.emplace_back(std::move(lo), mid - eps);
    found.push_back(RealRoot::exact(std::move(mid)));
  }

  std::vector<RealRoot> refined;
  refined.reserve(found.size());
  for (auto& r : found) {
    if (r.is_exact())
      refined.push_back(std::move(r));
    else
      refined.push_back(refine(pc, sign, std::move(r.lo), std::move(r.hi)));
  }
  return sorted_roots(std::move(refined), sign);
}

double real_root_to_f64(const RealRoot& root, const std::vector<Rational>& coeffs) {
  if (root.is_exact()) return root.value.to_double();
  return root_to_f64(root, SignAt(coeffs));
}

std::strong_ordering cmp_root_to_rational(RealRoot& root, const std::vector<Rational>& coeffs, const Rational& x) {
  for (;;) {
    if (root.is_exact()) return root.value <=> x;
    if (x <= root.lo) return std::strong_ordering::greater;
    if (x >= root.hi) return std::strong_ordering::less;
    const int s = sign_of(poly_eval_rational(coeffs, x));
    if (s == 0) {
      root = RealRoot::exact(x);
      return std::strong_ordering::equal;
    }
    if (s == sign_of(poly_eval_rational(coeffs, root.lo)))
      root.lo = x;
    else
      root.hi = x;
  }
}

std::vector<RealRoot> sort_real_roots(std::vector<RealRoot> roots, const std::vector<Rational>& coeffs) {
  return sorted_roots(std::move(roots), SignAt(coeffs));
}

}  // namespace vq
