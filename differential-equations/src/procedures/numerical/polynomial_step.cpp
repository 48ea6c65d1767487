// The backward Euler step of an f polynomial in y, by the real roots of its
// equation and the branch of them that starts at y. The roots are counted and
// told apart exactly, by the signs of integer polynomials at exact points:
// where they lie is found in doubles first and checked by the signs a few
// units of the last place either side, their count by Descartes' rule of
// signs or a discriminant, and where that cannot vouch for them (roots closer
// than doubles tell, complex roots next to the real line) by a Sturm chain
// and exact bisection.
#include "procedures/numerical/polynomial_step.h"

#include <fmt/format.h>
#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/told_apart.h"
#include "procedures/numerical/exact_steps.h"
#include "symbolic/poly.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/symcalc/expand.h"

namespace vq {

namespace {

// The most roots a refusal names; past them it gives their count.
constexpr size_t kMostRootsNamed = 4;

constexpr const char* kStepEquation = "the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1))";

// How close a decision on a value next to the exact one may come to going
// otherwise, as a part of the numbers it turns on: a turn within this part
// of h, or two roots within this part of their size.
constexpr double kNearPart = 0x1p-26;

// ---- Polynomials with integer coefficients and their signs ----

// Ascending coefficients, the last not zero; the zero polynomial is empty.
using IntPoly = std::vector<BigInt>;

void trim(IntPoly& p) {
  while (!p.empty() && p.back().is_zero()) p.pop_back();
}

// p over the positive greatest common divisor of its coefficients.
void make_primitive(IntPoly& p) {
  BigInt content(0);
  for (const BigInt& c : p) mpz_gcd(content.raw(), content.raw(), c.raw());
  if (content.is_zero() || mpz_cmp_ui(content.raw(), 1) == 0) return;
  for (BigInt& c : p) mpz_divexact(c.raw(), c.raw(), content.raw());
}

// A positive multiple of the polynomial with these rational coefficients.
IntPoly integer_poly(const std::vector<Rational>& q) {
  BigInt common(1);
  for (const Rational& c : q) mpz_lcm(common.raw(), common.raw(), c.den_raw());
  IntPoly p(q.size());
  BigInt factor;
  for (size_t i = 0; i < q.size(); ++i) {
    mpz_divexact(factor.raw(), common.raw(), q[i].den_raw());
    mpz_mul(p[i].raw(), q[i].num_raw(), factor.raw());
  }
  trim(p);
  make_primitive(p);
  return p;
}

std::vector<Rational> rational_coeffs(const IntPoly& p) {
  std::vector<Rational> q;
  q.reserve(p.size());
  for (const BigInt& c : p) q.emplace_back(c);
  return q;
}

IntPoly derivative(const IntPoly& p) {
  IntPoly d;
  for (size_t i = 1; i < p.size(); ++i) {
    d.emplace_back();
    mpz_mul_ui(d.back().raw(), p[i].raw(), static_cast<unsigned long>(i));
  }
  return d;
}

// Signs of integer polynomials at exact points, with scratch numbers kept by
// the thread so that its limbs are allocated once.
class Signs {
 public:
  // The sign of p(n / d), d > 0: of d^k p(n / d) = sum c_i n^i d^(k - i).
  int at(const IntPoly& p, mpz_srcptr n, mpz_srcptr d) {
    if (p.empty()) return 0;
    mpz_set(acc_, p.back().raw());
    mpz_set_ui(power_, 1);
    for (size_t i = p.size() - 1; i-- > 0;) {
      mpz_mul(power_, power_, d);
      mpz_mul(acc_, acc_, n);
      mpz_addmul(acc_, p[i].raw(), power_);
    }
    return mpz_sgn(acc_);
  }
  int at(const IntPoly& p, const Rational& x) { return at(p, x.num_raw(), x.den_raw()); }
  // At a double, exactly: x = m 2^e.
  int at(const IntPoly& p, double x) {
    if (x == 0) return p.empty() ? 0 : p[0].sign();
    int e = 0;
    const double f = std::frexp(x, &e);
    int64_t m = static_cast<int64_t>(std::ldexp(f, 53));
    e -= 53;
    while ((m & 1) == 0) {
      m /= 2;
      ++e;
    }
    mpz_set_si(n_, m);
    mpz_set_ui(d_, 1);
    if (e >= 0)
      mpz_mul_2exp(n_, n_, static_cast<mp_bitcnt_t>(e));
    else
      mpz_mul_2exp(d_, d_, static_cast<mp_bitcnt_t>(-e));
    return at(p, n_, d_);
  }

  Signs() { mpz_inits(acc_, power_, n_, d_, nullptr); }
  ~Signs() { mpz_clears(acc_, power_, n_, d_, nullptr); }
  Signs(const Signs&) = delete;
  Signs& operator=(const Signs&) = delete;

 private:
  mpz_t acc_, power_, n_, d_;
};

Signs& signs() {
  thread_local Signs s;
  return s;
}

// -rem(a, b) times a positive number, over its content: the next member of
// a Sturm chain after a and b. Each reduction multiplies the remainder by
// b's leading coefficient, whose sign is kept count of.
IntPoly negated_remainder(const IntPoly& a, const IntPoly& b) {
  IntPoly r = a;
  const BigInt& lead = b.back();
  bool flipped = false;
  BigInt top;
  while (!r.empty() && r.size() >= b.size()) {
    top = r.back();
    const size_t shift = r.size() - b.size();
    for (BigInt& c : r) mpz_mul(c.raw(), c.raw(), lead.raw());
    for (size_t i = 0; i < b.size(); ++i) mpz_submul(r[i + shift].raw(), top.raw(), b[i].raw());
    r.pop_back();
    trim(r);
    if (lead.sign() < 0) flipped = !flipped;
  }
  make_primitive(r);
  if (!flipped)
    for (BigInt& c : r) mpz_neg(c.raw(), c.raw());
  return r;
}

// The Sturm chain p, p', ... down to the last member that is not zero, a
// multiple of gcd(p, p').
std::vector<IntPoly> sturm_chain(const IntPoly& p) {
  std::vector<IntPoly> chain{p, derivative(p)};
  make_primitive(chain.back());
  if (chain.back().empty()) {
    chain.pop_back();
    return chain;
  }
  while (chain.back().size() > 1) {
    IntPoly next = negated_remainder(chain[chain.size() - 2], chain.back());
    if (next.empty()) break;
    chain.push_back(std::move(next));
  }
  return chain;
}

// Counts the sign changes of a sequence of signs, zeros skipped.
struct Variations {
  int count = 0, last = 0;
  void add(int v) {
    if (v == 0) return;
    if (last != 0 && v != last) ++count;
    last = v;
  }
};

template <typename X>
int variations(const std::vector<IntPoly>& chain, const X& x) {
  Variations v;
  for (const IntPoly& q : chain) v.add(signs().at(q, x));
  return v.count;
}

// Towards +infinity (side 1) or -infinity (side -1).
int variations_at_infinity(const std::vector<IntPoly>& chain, int side) {
  Variations v;
  for (const IntPoly& q : chain) v.add(q.back().sign() * ((q.size() % 2 == 0 && side < 0) ? -1 : 1));
  return v.count;
}

// ---- f at a time ----

using Doubles = std::vector<double>;

// f at a time as a polynomial P(y) / d with rational coefficients, P also as
// integers over a positive common denominator, and f's coefficients in
// doubles.
struct PolynomialF {
  Poly P;
  Rational d;
  IntPoly P_int;
  BigInt P_den;
  Doubles f_doubles;
};
using PolynomialInY = std::optional<PolynomialF>;

double double_of(const BigInt& n) {
  long e = 0;
  const double m = mpz_get_d_2exp(&e, n.raw());
  return std::ldexp(static_cast<double>(m), static_cast<int>(e));
}

PolynomialInY polynomial_in_y(const SymExpr& f, const Rational& t) {
  const SymExpr at_t = sym_subs(f, {{"t", sym_number(t)}});
  std::optional<std::pair<Poly, Poly>> q = to_rational_function(at_t, "y");
  if (!q || q->second.coeffs.size() != 1) return std::nullopt;
  PolynomialF out{std::move(q->first), q->second.coeffs[0], {}, BigInt(1), {}};
  for (const Rational& c : out.P.coeffs) mpz_lcm(out.P_den.raw(), out.P_den.raw(), c.den_raw());
  BigInt factor;
  for (const Rational& c : out.P.coeffs) {
    out.P_int.emplace_back();
    mpz_divexact(factor.raw(), out.P_den.raw(), c.den_raw());
    mpz_mul(out.P_int.back().raw(), c.num_raw(), factor.raw());
    const Rational coefficient = c / out.d;
    out.f_doubles.push_back(double_of(coefficient.num()) / double_of(coefficient.den()));
  }
  return out;
}

// The same, kept by the thread for the f of its last few runs: every step of
// a run asks for it, at a new t only where f holds t, and a file of requests
// meets the same f again.
const PolynomialInY& kept_polynomial_in_y(const SymExpr& f, const Rational& t) {
  struct Kept {
    SymExpr f;
    bool with_t = false;
    Rational t;
    PolynomialInY value;
  };
  constexpr size_t kKept = 8;
  thread_local std::vector<Kept> kept;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].f.node() != f.node()) continue;
    if (kept[i].with_t && kept[i].t != t) {
      kept[i].t = t;
      kept[i].value = polynomial_in_y(f, t);
    }
    return kept[i].value;
  }
  if (kept.size() >= kKept) kept.erase(kept.begin());
  std::vector<std::string> names;
  sym_free_symbols(f, names);
  kept.push_back(Kept{f, std::find(names.begin(), names.end(), "t") != names.end(), t, polynomial_in_y(f, t)});
  return kept.back().value;
}

// ---- Approximate roots in doubles, to be checked exactly ----

// p scaled by a power of two so that its largest coefficient is near 1, each
// coefficient rounded to a double.
Doubles double_poly(const IntPoly& p) {
  long top = 0;
  for (const BigInt& c : p) top = std::max(top, static_cast<long>(mpz_sizeinbase(c.raw(), 2)));
  Doubles out;
  out.reserve(p.size());
  BigInt high;
  for (const BigInt& c : p) {
    if (c.is_zero()) {
      out.push_back(0.0);
      continue;
    }
    const long bits = static_cast<long>(mpz_sizeinbase(c.raw(), 2));
    const long cut = std::max(0L, bits - 64);
    mpz_tdiv_q_2exp(high.raw(), c.raw(), static_cast<mp_bitcnt_t>(cut));
    const double magnitude = static_cast<double>(mpz_getlimbn(high.raw(), 0));
    const double part = std::ldexp(magnitude, static_cast<int>(cut - top));
    out.push_back(c.sign() < 0 ? -part : part);
  }
  return out;
}

double doubles_value(const Doubles& p, double x) {
  double acc = 0.0;
  for (size_t i = p.size(); i-- > 0;) acc = acc * x + p[i];
  return acc;
}

// The root of p in [a, b], where p changes sign, by Newton's method kept in
// the bracket (bisection where it would leave it), to `tolerance` of its
// size.
double root_between(const Doubles& p, const Doubles& dp, double a, double b, double tolerance) {
  double fa = doubles_value(p, a);
  double x = a + (b - a) / 2;
  for (int i = 0; i < 100; ++i) {
    const double fx = doubles_value(p, x);
    if (fx == 0) return x;
    if ((fx < 0) == (fa < 0)) {
      a = x;
      fa = fx;
    } else {
      b = x;
    }
    const double slope = doubles_value(dp, x);
    double next = slope != 0 ? x - fx / slope : a + (b - a) / 2;
    if (!(next > a && next < b)) next = a + (b - a) / 2;
    if (std::fabs(next - x) <= std::fabs(x) * tolerance || b - a <= std::fabs(x) * tolerance) return next;
    x = next;
  }
  return x;
}

// The real roots of p, ascending, from those of p' between which p is
// monotone: roots that lie closer together than doubles tell may be lost or
// merged, which the exact count catches. The roots of p' only part p's, and
// are found to fewer digits.
Doubles roots_of(const Doubles& p, double tolerance) {
  if (p.size() < 2) return {};
  if (p.size() == 2) return {-p[0] / p[1]};
  if (p.size() == 3) {
    // a y^2 + b y + c, each root without the cancellation of -b + sqrt.
    const double a = p[2], b = p[1], c = p[0];
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return {};
    const double q = -(b + std::copysign(std::sqrt(discriminant), b)) / 2;
    if (q == 0) return {0.0};
    double r1 = q / a, r2 = c / q;
    if (r2 < r1) std::swap(r1, r2);
    if (r1 == r2) return {r1};
    return {r1, r2};
  }
  Doubles dp;
  for (size_t i = 1; i < p.size(); ++i) dp.push_back(static_cast<double>(i) * p[i]);
  double bound = 0;
  for (size_t i = 0; i + 1 < p.size(); ++i) bound = std::max(bound, std::fabs(p[i] / p.back()));
  bound = 1 + bound;
  if (!std::isfinite(bound)) return {};
  Doubles points{-bound};
  for (double c : roots_of(dp, 0x1p-30))
    if (c > points.back() && c < bound) points.push_back(c);
  points.push_back(bound);
  Doubles roots;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double a = points[i], b = points[i + 1];
    const double fa = doubles_value(p, a), fb = doubles_value(p, b);
    if (fa == 0) {
      if (roots.empty() || roots.back() != a) roots.push_back(a);
      continue;
    }
    if (fb == 0 || (fa < 0) != (fb < 0)) roots.push_back(fb == 0 ? b : root_between(p, dp, a, b, tolerance));
  }
  return roots;
}

// The real roots of the integer polynomial p in doubles, each then taken two
// Newton steps further in long double from p's coefficients to 64 bits: a
// root next to another (1 - 6e-7 beside 1 + 6e-7) moves a part in 1e11 with
// a coefficient's last bit in doubles, and one in 1e14 in long double, well
// within the few thousand units of its last place its signs are checked at.
Doubles double_roots(const IntPoly& p) {
  Doubles roots = roots_of(double_poly(p), 0x1p-50);
  long top = 0;
  for (const BigInt& c : p) top = std::max(top, static_cast<long>(mpz_sizeinbase(c.raw(), 2)));
  std::vector<long double> q;
  BigInt high;
  for (const BigInt& c : p) {
    const long bits = static_cast<long>(mpz_sizeinbase(c.raw(), 2));
    const long cut = std::max(0L, bits - 64);
    mpz_tdiv_q_2exp(high.raw(), c.raw(), static_cast<mp_bitcnt_t>(cut));
    const long double part = c.is_zero() ? 0.0L : std::ldexp(static_cast<long double>(mpz_getlimbn(high.raw(), 0)),
                                                             static_cast<int>(cut - top));
    q.push_back(c.sign() < 0 ? -part : part);
  }
  for (double& r : roots) {
    long double x = r;
    for (int i = 0; i < 2; ++i) {
      long double value = 0.0L, slope = 0.0L;
      for (size_t k = q.size(); k-- > 0;) {
        slope = slope * x + value;
        value = value * x + q[k];
      }
      if (slope == 0 || !std::isfinite(static_cast<double>(value / slope))) break;
      x -= value / slope;
    }
    if (std::isfinite(static_cast<double>(x))) r = static_cast<double>(x);
  }
  return roots;
}

// ---- Roots and where they lie ----

// A real root of a square-free p, alone in [lo, hi]: lo == hi is the root,
// else p(lo) and p(hi) have opposite signs. The ends are doubles, or where an
// exact isolation left them between doubles, the rationals `exact_lo` and
// `exact_hi` (lo and hi then their doubles). `value` is the double nearest
// the root, or one within a few units of its last place.
struct Bracket {
  double lo = 0.0, hi = 0.0, value = 0.0;
  std::optional<Rational> exact_lo, exact_hi;
  Rational low() const { return exact_lo ? *exact_lo : Rational::from_double(lo); }
  Rational high() const { return exact_hi ? *exact_hi : Rational::from_double(hi); }
  bool is_point() const { return exact_lo ? *exact_lo == *exact_hi : lo == hi; }
};

Bracket point_at(double x) { return Bracket{x, x, x, std::nullopt, std::nullopt}; }

// An exact number with the doubles either side of it (one double where it
// is one).
struct Point {
  Rational q;
  double below = 0.0, above = 0.0;
};

Point point_of(const Rational& q) {
  Point p{q, 0.0, 0.0};
  // Towards 0, then the exact comparison.
  const double d = mpq_get_d(q.raw());
  const int c = mpq_cmp(q.raw(), Rational::from_double(d).raw());
  p.below = c < 0 ? std::nextafter(d, -INFINITY) : d;
  p.above = c > 0 ? std::nextafter(d, INFINITY) : d;
  return p;
}

// The double nearest the root of p in (lo, hi), neighbouring doubles whose
// signs `s_lo` and -s_lo are known.
double nearest_between(const IntPoly& p, double lo, double hi, int s_lo) {
  const Rational mid = (Rational::from_double(lo) + Rational::from_double(hi)) / Rational(2);
  const int s = signs().at(p, mid);
  if (s == 0) {
    // A tie goes to the even end.
    uint64_t bits = 0;
    std::memcpy(&bits, &lo, sizeof bits);
    return (bits & 1) == 0 ? lo : hi;
  }
  return s == s_lo ? hi : lo;
}

// The bracket of a root of p near the double x, where p's signs a few units
// of x's last place either side show it.
std::optional<Bracket> bracket_near(const IntPoly& p, double x) {
  Signs& sign = signs();
  const double unit = std::max(std::fabs(x) * 0x1p-52, 0x1p-1074);
  for (const double reach : {4.0, 0x1p12, 0x1p26}) {
    const double lo = x - reach * unit, hi = x + reach * unit;
    const int s_lo = sign.at(p, lo), s_hi = sign.at(p, hi);
    if (s_lo == 0) return point_at(lo);
    if (s_hi == 0) return point_at(hi);
    if (s_lo != s_hi) return Bracket{lo, hi, x, std::nullopt, std::nullopt};
  }
  return std::nullopt;
}

// A bracket wider than `units` of the last place narrowed to neighbouring
// doubles, or to its root where a double is one, with the double nearest the
// root; a narrower one, and one with ends that are no doubles, is left as it
// is.
void tighten(const IntPoly& p, Bracket& b, double units = 8) {
  if (b.is_point() || b.exact_lo) return;
  double lo = b.lo, hi = b.hi;
  // A bracket of a few units of the last place about a root found in
  // doubles holds it within those units.
  if (hi - lo <= units * std::max(std::fabs(b.value) * 0x1p-52, 0x1p-1074)) return;
  Signs& sign = signs();
  const int s_lo = sign.at(p, lo);
  for (;;) {
    const double mid = lo + (hi - lo) / 2;
    if (!(lo < mid && mid < hi)) break;
    const int s = sign.at(p, mid);
    if (s == 0) {
      b = point_at(mid);
      return;
    }
    (s == s_lo ? lo : hi) = mid;
  }
  b = Bracket{lo, hi, nearest_between(p, lo, hi, s_lo), std::nullopt, std::nullopt};
}

// ---- Exact isolation, where the approximations cannot be vouched for ----

// A power of two above every root's size (Cauchy's bound).
Rational root_bound(const IntPoly& p) {
  Rational largest(0);
  const Rational lead = Rational(p.back()).abs();
  for (size_t i = 0; i + 1 < p.size(); ++i) largest = std::max(largest, Rational(p[i]).abs() / lead);
  const Rational bound = largest + Rational(1);
  BigInt power(1);
  while (Rational(power) < bound) mpz_mul_2exp(power.raw(), power.raw(), 1);
  return Rational(power);
}

Bracket exact_bracket(Rational lo, Rational hi, double value) {
  Bracket b{lo.to_double(), hi.to_double(), value, std::move(lo), std::move(hi)};
  return b;
}

// The root of the square-free p alone in (lo, hi], halved until its ends
// round to one double or to neighbouring ones.
Bracket narrowed(const IntPoly& p, Rational lo, Rational hi) {
  Signs& sign = signs();
  const int s_hi = sign.at(p, hi);
  if (s_hi == 0) {
    const double x = hi.to_double();
    return exact_bracket(hi, hi, x);
  }
  // The root inside is simple and hi is none, so just above lo the sign is
  // -s_hi, also where lo is the root of the interval below.
  const int s_lo = -s_hi;
  for (int i = 0; i < 4000; ++i) {
    const double a = lo.to_double(), b = hi.to_double();
    if (a == b || std::nextafter(a, b) == b) break;
    Rational mid = (lo + hi) / Rational(2);
    const int s = sign.at(p, mid);
    if (s == 0) {
      const double x = mid.to_double();
      return exact_bracket(mid, mid, x);
    }
    (s == s_lo ? lo : hi) = std::move(mid);
  }
  const double x = ((lo + hi) / Rational(2)).to_double();
  return exact_bracket(std::move(lo), std::move(hi), x);
}

// The real roots of the square-free p by its Sturm chain alone.
std::vector<Bracket> isolated_roots(const IntPoly& p, const std::vector<IntPoly>& chain) {
  const Rational bound = root_bound(p);
  std::vector<std::pair<Rational, Rational>> work{{-bound, bound}};
  std::vector<Bracket> found;
  while (!work.empty()) {
    auto [lo, hi] = std::move(work.back());
    work.pop_back();
    const int v_lo = variations(chain, lo), v_hi = variations(chain, hi);
    if (v_lo == v_hi) continue;
    if (v_lo - v_hi == 1) {
      found.push_back(narrowed(p, std::move(lo), std::move(hi)));
      continue;
    }
    Rational mid = (lo + hi) / Rational(2);
    work.emplace_back(mid, std::move(hi));
    work.emplace_back(std::move(lo), std::move(mid));
  }
  std::sort(found.begin(), found.end(), [](const Bracket& a, const Bracket& b) { return a.low() < b.low(); });
  return found;
}

// The real roots of the square-free p, `count` of them by its chain: the
// double roots checked by p's signs around each, else isolated exactly.
std::vector<Bracket> real_roots(const IntPoly& p, const std::vector<IntPoly>& chain, int count,
                                const std::vector<double>& guesses) {
  if (static_cast<int>(guesses.size()) == count) {
    std::vector<Bracket> out;
    out.reserve(guesses.size());
    for (double g : guesses) {
      const double x = static_cast<double>(g);
      if (!std::isfinite(x)) break;
      std::optional<Bracket> b = bracket_near(p, x);
      if (!b || (!out.empty() && !(out.back().hi < b->lo))) break;
      out.push_back(std::move(*b));
    }
    if (static_cast<int>(out.size()) == count) return out;
  }
  return isolated_roots(p, chain);
}

// The exact quotient of a by b (b divides a).
IntPoly exact_quotient(const IntPoly& a, const IntPoly& b) {
  const Poly pa = poly_from_coeffs(poly_generator("y"), rational_coeffs(a));
  return integer_poly(poly_div_rem(pa, rational_coeffs(b)).first.coeffs);
}

// A polynomial's square-free part and its real roots; `reduced` where the
// polynomial was not square-free.
struct Rooted {
  IntPoly square_free;
  std::vector<Bracket> roots;
  bool reduced = false;
};

// The sign changes of p's coefficients (side 1), or of p(-y)'s (side -1):
// by Descartes' rule, a bound on its positive (negative) roots counted with
// their multiplicity, of their parity.
int coefficient_variations(const IntPoly& p, int side) {
  Variations v;
  for (size_t i = 0; i < p.size(); ++i) v.add(p[i].sign() * (side < 0 && i % 2 == 1 ? -1 : 1));
  return v.count;
}

// The same bound for the roots of p between 0 and side * B, B > 0: the
// sign changes of the coefficients of (1 + x)^n p(side B x / (1 + x)) for
// side 1, of (1 + x)^n p(-B / (1 + x)) for side -1, whose positive roots are
// p's there. Tighter than the whole half line's where complex roots lie far
// from that stretch.
int interval_variations(const IntPoly& p, int side, const BigInt& B) {
  const size_t n = p.size() - 1;
  IntPoly q(n + 1);
  BigInt power(1), term, binomial;
  for (size_t i = 0; i <= n; ++i) {
    if (!p[i].is_zero()) {
      mpz_mul(term.raw(), p[i].raw(), power.raw());
      if (side < 0 && i % 2 == 1) mpz_neg(term.raw(), term.raw());
      // term (1 + x)^(n - i), shifted by i for side 1.
      mpz_set_ui(binomial.raw(), 1);
      for (size_t j = 0; j <= n - i; ++j) {
        mpz_addmul(q[j + (side > 0 ? i : 0)].raw(), term.raw(), binomial.raw());
        mpz_mul_ui(binomial.raw(), binomial.raw(), static_cast<unsigned long>(n - i - j));
        mpz_divexact_ui(binomial.raw(), binomial.raw(), static_cast<unsigned long>(j + 1));
      }
    }
    mpz_mul(power.raw(), power.raw(), B.raw());
  }
  return coefficient_variations(q, 1);
}

// The sign of the discriminant of a quadratic or a cubic, exactly: for a
// nonzero one the polynomial is square-free, with 2 or 0 real roots
// (quadratic) or 3 or 1 (cubic) as it is positive or negative.
int discriminant_sign(const IntPoly& p) {
  BigInt d, t;
  if (p.size() == 3) {
    // b^2 - 4 a c
    mpz_mul(d.raw(), p[1].raw(), p[1].raw());
    mpz_mul(t.raw(), p[0].raw(), p[2].raw());
    mpz_submul_ui(d.raw(), t.raw(), 4);
    return d.sign();
  }
  // a y^3 + b y^2 + c y + e: 18 a b c e - 4 b^3 e + b^2 c^2 - 4 a c^3 - 27 a^2 e^2
  const BigInt &a = p[3], &b = p[2], &c = p[1], &e = p[0];
  mpz_mul(t.raw(), a.raw(), b.raw());
  mpz_mul(t.raw(), t.raw(), c.raw());
  mpz_mul(t.raw(), t.raw(), e.raw());
  mpz_mul_ui(d.raw(), t.raw(), 18);
  BigInt u;
  mpz_mul(u.raw(), b.raw(), b.raw());
  mpz_mul(t.raw(), u.raw(), b.raw());
  mpz_mul(t.raw(), t.raw(), e.raw());
  mpz_submul_ui(d.raw(), t.raw(), 4);
  mpz_mul(t.raw(), c.raw(), c.raw());
  mpz_addmul(d.raw(), u.raw(), t.raw());
  mpz_mul(t.raw(), t.raw(), c.raw());
  mpz_mul(t.raw(), t.raw(), a.raw());
  mpz_submul_ui(d.raw(), t.raw(), 4);
  mpz_mul(t.raw(), a.raw(), e.raw());
  mpz_mul(t.raw(), t.raw(), t.raw());
  mpz_submul_ui(d.raw(), t.raw(), 27);
  return d.sign();
}

// The real roots of a square-free quadratic or cubic with `count` of them:
// its double roots where its signs show each; nothing where they do
// not.
std::optional<std::vector<Bracket>> shown_roots(const IntPoly& p, const std::vector<double>& guesses,
                                                int count) {
  if (count == 0) return std::vector<Bracket>();
  if (static_cast<int>(guesses.size()) != count) return std::nullopt;
  std::vector<Bracket> out;
  out.reserve(guesses.size());
  for (double g : guesses) {
    const double x = static_cast<double>(g);
    if (!std::isfinite(x)) return std::nullopt;
    std::optional<Bracket> b = bracket_near(p, x);
    if (!b || (!out.empty() && !(out.back().hi < b->lo))) return std::nullopt;
    out.push_back(std::move(*b));
  }
  return out;
}

Rooted rooted(const IntPoly& p) {
  Rooted r;
  r.square_free = p;
  // The double roots, each shown by p's signs either side: where as
  // many lie on each side of 0 as Descartes' rule allows there, they are all
  // the real roots, each simple.
  const std::vector<double> guesses = double_roots(p);
  if (!p[0].is_zero()) {
    std::vector<Bracket> shown;
    int below = 0, above = 0;
    for (double g : guesses) {
      const double x = static_cast<double>(g);
      if (!std::isfinite(x)) break;
      std::optional<Bracket> b = bracket_near(p, x);
      if (!b || (!shown.empty() && !(shown.back().hi < b->lo)) || (b->lo <= 0 && b->hi >= 0)) break;
      (b->hi < 0 ? below : above) += 1;
      shown.push_back(std::move(*b));
    }
    // Each side by its half line, else by the stretch out to a bound of
    // every root.
    const auto side_holds = [&](int side, int found) {
      if (coefficient_variations(p, side) == found) return true;
      return interval_variations(p, side, root_bound(p).num()) == found;
    };
    if (shown.size() == guesses.size() && side_holds(-1, below) && side_holds(1, above)) {
      r.roots = std::move(shown);
      return r;
    }
  }
  // A quadratic or a cubic counts its roots by its discriminant.
  if (p.size() == 3 || p.size() == 4) {
    const int sign = discriminant_sign(p);
    if (sign != 0) {
      const int count = p.size() == 3 ? (sign > 0 ? 2 : 0) : (sign > 0 ? 3 : 1);
      if (std::optional<std::vector<Bracket>> roots = shown_roots(p, guesses, count)) {
        r.roots = std::move(*roots);
        return r;
      }
    }
  }
  std::vector<IntPoly> chain = sturm_chain(p);
  if (chain.back().size() > 1) {
    r.square_free = exact_quotient(p, chain.back());
    r.reduced = true;
    chain = sturm_chain(r.square_free);
  }
  const int count = variations_at_infinity(chain, -1) - variations_at_infinity(chain, 1);
  if (count > 0) r.roots = real_roots(r.square_free, chain, count, r.reduced ? double_roots(r.square_free) : guesses);
  return r;
}

// Where the root in `b` of the square-free p lies against y, which is no
// root of p: -1 below, 1 above.
int side_of(const IntPoly& p, const Bracket& b, const Point& y) {
  if (b.exact_lo) {
    if (*b.exact_hi < y.q) return -1;
    if (*b.exact_lo > y.q) return 1;
  } else {
    if (b.hi <= y.below) return -1;
    if (b.lo >= y.above) return 1;
  }
  Signs& sign = signs();
  return sign.at(p, b.low()) != sign.at(p, y.q) ? -1 : 1;
}

// The first root of `r` beyond y in direction `way` (1 up, -1 down).
std::optional<size_t> first_beyond(const Rooted& r, const Point& y, int way) {
  std::optional<size_t> found;
  for (size_t i = 0; i < r.roots.size(); ++i) {
    if (side_of(r.square_free, r.roots[i], y) != way) continue;
    if (way > 0) return i;
    found = i;
  }
  return found;
}

// Narrows a bracket of a root of the square-free p by halving, in exact ends.
void halve(const IntPoly& p, Bracket& b) {
  if (b.is_point()) return;
  Rational lo = b.low(), hi = b.high();
  Signs& sign = signs();
  const int s_lo = sign.at(p, lo);
  Rational mid = (lo + hi) / Rational(2);
  const int s = sign.at(p, mid);
  if (s == 0) {
    lo = mid;
    hi = mid;
  } else {
    (s == s_lo ? lo : hi) = std::move(mid);
  }
  b = exact_bracket(std::move(lo), std::move(hi), b.value);
}

// The order of two roots given by brackets of their square-free
// polynomials: -1 where a's lies before b's, 1 after, 0 where they are one
// number (a common root of p and q).
int order_of(const IntPoly& p, Bracket a, const IntPoly& q, Bracket b) {
  for (int i = 0; i < 400; ++i) {
    const bool both_points = a.is_point() && b.is_point();
    const Rational a_lo = a.low(), a_hi = a.high(), b_lo = b.low(), b_hi = b.high();
    if (both_points) return a_lo == b_lo ? 0 : a_lo < b_lo ? -1 : 1;
    // An open bracket's root lies strictly inside it.
    if (a_hi <= b_lo) return -1;
    if (b_hi <= a_lo) return 1;
    halve(p, a);
    halve(q, b);
  }
  // Closer than any halving parts them: one root of both.
  return 0;
}

// f - (Y - y) df/dy, times a positive number (f = P / d, so P - (Y - y) P'
// over d): its roots are where the branch's s = (Y - y) / f turns.
IntPoly turning_poly(const PolynomialF& f, const Rational& y) {
  const std::vector<Rational>& P = f.P.coeffs;
  std::vector<Rational> n(P.size());
  for (size_t i = 0; i < P.size(); ++i) {
    n[i] = P[i] * Rational(1 - static_cast<int64_t>(i));
    if (i + 1 < P.size()) n[i] += y * Rational(static_cast<int64_t>(i + 1)) * P[i + 1];
  }
  return integer_poly(n);
}

// The factors of p of odd multiplicity, multiplied: its roots where p
// changes sign. A square-free p (its chain ending in a constant) is its own.
IntPoly odd_part(const IntPoly& p, const std::vector<IntPoly>& chain) {
  if (chain.back().size() <= 1) return p;
  const SqfList list = poly_sqf_list(poly_from_coeffs(poly_generator("y"), rational_coeffs(p)));
  std::vector<Rational> product{Rational(1)};
  for (const auto& [factor, multiplicity] : list.factors)
    if (multiplicity % 2 == 1) product = poly_mul_coeffs(poly_from_coeffs(poly_generator("y"), product), factor.coeffs).coeffs;
  return integer_poly(product);
}

// Where the branch from y, moving `way`, turns back (s has a maximum): the
// first root beyond y of the odd part of `turning` (with its chain), and s
// there.
struct Turn {
  Bracket at;
  IntPoly odd;
  double h = 0.0, y = 0.0;
};

std::optional<Turn> first_turn(const IntPoly& turning, const PolynomialF& f, const Point& y, int way) {
  Turn turn;
  turn.odd = turning;
  if (turning.size() < 2) return std::nullopt;
  Rooted r = rooted(turning);
  if (r.reduced) {
    // Roots of even multiplicity are no turns.
    turn.odd = odd_part(turning, sturm_chain(turning));
    if (turn.odd.size() < 2) return std::nullopt;
    r = rooted(turn.odd);
  }
  const std::optional<size_t> i = first_beyond(r, y, way);
  if (!i) return std::nullopt;
  turn.at = r.roots[*i];
  tighten(r.square_free, turn.at, 0x1p12);
  turn.y = turn.at.value;
  // s = (Y - y) / f(Y), to the digits a sentence shows and the nearness
  // test asks.
  const double Y = turn.y;
  const double value = doubles_value(f.f_doubles, Y);
  if (value != 0) turn.h = static_cast<double>((Y - static_cast<double>(y.below)) / value);
  return turn;
}

double relative_gap(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

// Whether 1 - h df/dy stays above kBranchMargin from y to the root in
// `root`, by df/dy bounded over that stretch in double interval
// arithmetic, with room for the rounding of its coefficients and sums. Then
// Y - h f(t, Y) rises from y to the root: the branch from y reaches it.
bool rises_to(const PolynomialF& f, const Rational& h, const Point& y, const Bracket& root) {
  const double a = std::min(y.below, root.lo), b = std::max(y.above, root.hi);
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const double most = std::max(std::fabs(a), std::fabs(b));
  double lo = 0.0, hi = 0.0, size = 0.0;
  for (size_t i = f.f_doubles.size(); i-- > 1;) {
    const double c = static_cast<double>(i) * f.f_doubles[i];
    const double p[] = {lo * a, lo * b, hi * a, hi * b};
    lo = *std::min_element(p, p + 4) + c;
    hi = *std::max_element(p, p + 4) + c;
    size = size * most + std::fabs(c);
  }
  const double step = static_cast<double>(mpq_get_d(h.raw()));
  double bound = (hi + size * 0x1p-46) * step;
  bound += std::fabs(bound) * 0x1p-46;
  return std::isfinite(bound) && 1 - bound > kBranchMargin;
}

// Whether p keeps one sign, not 0, over [a, b]: by its bounds in double
// interval arithmetic over each of up to 16 equal pieces, with room for the
// rounding of its sums and of its coefficients (double_poly's 64 bits).
bool keeps_sign(const Doubles& p, double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  int sign = 0;
  constexpr int kPieces = 16;
  for (int k = 0; k < kPieces; ++k) {
    const double lo = a + (b - a) * k / kPieces, hi = k + 1 == kPieces ? b : a + (b - a) * (k + 1) / kPieces;
    const double most = std::max(std::fabs(lo), std::fabs(hi));
    double low = 0.0, high = 0.0, size = 0.0;
    for (size_t i = p.size(); i-- > 0;) {
      const double q[] = {low * lo, low * hi, high * lo, high * hi};
      low = *std::min_element(q, q + 4) + p[i];
      high = *std::max_element(q, q + 4) + p[i];
      size = size * most + std::fabs(p[i]);
    }
    const double room = size * 0x1p-46;
    const int here = low - room > 0 ? 1 : high + room < 0 ? -1 : 0;
    if (here == 0 || (sign != 0 && here != sign)) return false;
    sign = here;
  }
  return true;
}

// The step's equation times a positive number, with integer coefficients:
// for y = yn / yd, h = hn / hd, d = dn / dd and P = P_int / P_den, Y - y -
// (h / d) P(Y) times yd hd |dn| P_den.
IntPoly step_equation(const PolynomialF& f, const Rational& h, const Rational& y) {
  const int d_sign = f.d.sign();
  BigInt scale, term;
  // -sign(dn) hn dd yd, the factor of every P_int coefficient.
  mpz_mul(scale.raw(), h.num_raw(), f.d.den_raw());
  mpz_mul(scale.raw(), scale.raw(), y.den_raw());
  if (d_sign > 0) mpz_neg(scale.raw(), scale.raw());
  IntPoly g(std::max<size_t>(f.P_int.size(), 2));
  for (size_t i = 0; i < f.P_int.size(); ++i) mpz_mul(g[i].raw(), f.P_int[i].raw(), scale.raw());
  // yd hd |dn| P_den: the factor of Y - y.
  mpz_mul(term.raw(), h.den_raw(), f.d.num_raw());
  mpz_abs(term.raw(), term.raw());
  mpz_mul(term.raw(), term.raw(), f.P_den.raw());
  mpz_addmul(g[1].raw(), term.raw(), y.den_raw());
  mpz_submul(g[0].raw(), term.raw(), y.num_raw());
  trim(g);
  make_primitive(g);
  return g;
}

std::optional<PolynomialStep> step_by_roots(const SymExpr& expr, const Rational& t, const Rational& h,
                                            const Rational& y) {
  const PolynomialInY& f = kept_polynomial_in_y(expr, t);
  if (!f) return std::nullopt;
  const IntPoly G = step_equation(*f, h, y);
  PolynomialStep step;
  if (G.size() < 2) {
    // The terms in Y cancel: Y - y - h f(t, Y) is the constant -(y + h f(t, 0)).
    const Rational at_zero = f->P.coeffs.empty() ? Rational(0) : f->P.coeffs[0];
    step.constant = y + h * at_zero / f->d;
    step.kind = step.constant.sign() == 0 ? PolynomialStep::Kind::EveryValue : PolynomialStep::Kind::NoValue;
    return step;
  }
  if (G.size() == 2) {
    step.kind = PolynomialStep::Kind::OneRoot;
    step.root = (-Rational(G[0]) / Rational(G[1])).to_double();
    step.roots = {step.root};
    return step;
  }
  const Rooted roots = rooted(G);
  step.roots.reserve(roots.roots.size());
  for (const Bracket& b : roots.roots) step.roots.push_back(b.value);
  if (roots.roots.size() == 1) {
    step.kind = PolynomialStep::Kind::OneRoot;
    Bracket taken = roots.roots[0];
    tighten(roots.square_free, taken);
    step.root = step.roots[0] = taken.value;
    return step;
  }
  // The way the branch leaves y: where f(t, y) points (G(y) = -h f(t, y)
  // times a positive number).
  const int way = -signs().at(G, y);
  const Point from = point_of(y);
  if (way == 0) {
    // f(t, y) = 0: the branch stays at y for every s.
    step.kind = PolynomialStep::Kind::BranchRoot;
    for (size_t i = 0; i < roots.roots.size(); ++i)
      if (roots.roots[i].low() <= y && y <= roots.roots[i].high()) step.taken = i;
    step.root = y.to_double();
    step.roots[step.taken] = step.root;
    return step;
  }
  const std::optional<size_t> first = first_beyond(roots, from, way);
  // The branch reaches the first root beyond y where 1 - h df/dy stays above
  // 0 up to it; else where s = (Y - y) / f rises all the way, while f - (Y -
  // y) df/dy keeps its sign, and not where that changes sign first.
  bool reached = first && rises_to(*f, h, from, roots.roots[*first]);
  const IntPoly turning = reached ? IntPoly() : turning_poly(*f, y);
  if (first && !reached) {
    const Bracket& root = roots.roots[*first];
    reached = keeps_sign(double_poly(turning), std::min(from.below, root.lo),
                         std::max(from.above, root.hi));
  }
  std::optional<Turn> turn;
  if (!reached) turn = first_turn(turning, *f, from, way);
  if (first && !reached)
    reached = !turn || order_of(turn->odd, turn->at, roots.square_free, roots.roots[*first]) != -way;
  // The roots an answer names are written with 12 digits, those a refusal
  // names with the digits that tell them apart.
  const auto tightened = [&](double units) {
    for (size_t i = 0; i < roots.roots.size(); ++i) {
      Bracket b = roots.roots[i];
      tighten(roots.square_free, b, units);
      step.roots[i] = b.value;
    }
  };
  if (reached) {
    step.kind = PolynomialStep::Kind::BranchRoot;
    step.taken = *first;
    tightened(8);
    step.root = step.roots[*first];
    // A turn just beyond h leaves the root next to the one after it.
    const size_t next = way > 0 ? *first + 1 : *first - 1;
    if (next < step.roots.size()) step.near = relative_gap(step.roots[next], step.root) <= kNearPart;
    return step;
  }
  step.kind = roots.roots.empty() ? PolynomialStep::Kind::NoRoot : PolynomialStep::Kind::BranchTurns;
  tightened(0x1p14);
  if (turn) {
    step.turn_h = turn->h;
    step.turn_y = turn->y;
    step.near = step.turn_h >= h.to_double() * (1 - kNearPart);
  }
  return step;
}

}  // namespace

bool polynomial_in_y_at_every_time(const SymExpr& f) {
  std::vector<std::string> names;
  sym_free_symbols(f, names);
  for (const std::string& name : names)
    if (name != "t" && name != "y") return false;
  // A time that no pole of a rational coefficient and no special value of a
  // function of t is likely to meet: where f's coefficients hold any other
  // function of t, they are not rational there.
  return polynomial_in_y(f, Rational(BigInt(7919), BigInt(104729))).has_value();
}

std::optional<PolynomialStep> polynomial_step(const SymExpr& f, const Rational& t, const Rational& h,
                                              const Rational& y) {
  // The check's run of an answer asks for the same step again.
  struct Kept {
    SymExpr f;
    Rational t, h, y;
    std::optional<PolynomialStep> step;
  };
  thread_local std::optional<Kept> kept;
  if (kept && kept->f.node() == f.node() && kept->t == t && kept->h == h && kept->y == y) return kept->step;
  std::optional<PolynomialStep> step = step_by_roots(f, t, h, y);
  kept = Kept{f, t, h, y, step};
  return step;
}

std::vector<double> other_roots(const PolynomialStep& step) {
  std::vector<double> out;
  if (step.kind != PolynomialStep::Kind::BranchRoot) return out;
  for (size_t i = 0; i < step.roots.size(); ++i)
    if (i != step.taken) out.push_back(step.roots[i]);
  return out;
}

namespace {

// Numbers a sentence compares, with 6 significant digits where they tell
// them apart, else with the digits that do (texts_told_apart).
std::vector<std::string> apart(const std::vector<double>& numbers) {
  std::vector<std::string> texts;
  for (double x : numbers) texts.push_back(shown_number_text(shown_double(x), 6));
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (texts[i] == texts[j]) {
        std::vector<ShownNumber> shown;
        for (double x : numbers) shown.push_back(shown_double(x));
        return texts_told_apart(shown, 6);
      }
  return texts;
}

}  // namespace

std::string polynomial_step_refusal(const PolynomialStep& step, int64_t number, double h) {
  switch (step.kind) {
    case PolynomialStep::Kind::NoRoot:
    case PolynomialStep::Kind::OneRoot:
    case PolynomialStep::Kind::BranchRoot:
      return kNoRealStep;
    case PolynomialStep::Kind::EveryValue:
      return fmt::format("{} reads 0 = 0 at this step: every value solves it, so the step is not determined",
                         kStepEquation);
    case PolynomialStep::Kind::NoValue:
      return fmt::format("{} reads 0 = {} at this step: no value solves it", kStepEquation,
                         shown_number_text(shown_double(step.constant.to_double()), 6));
    case PolynomialStep::Kind::BranchTurns:
      break;
  }
  std::string list;
  if (step.roots.size() <= kMostRootsNamed) {
    const std::vector<std::string> texts = apart(step.roots);
    for (size_t i = 0; i < texts.size(); ++i)
      list += (i == 0 ? ", " : i + 1 == texts.size() ? " and " : ", ") + texts[i];
  }
  const std::vector<std::string> turn = apart({step.turn_h, h});
  const std::string &turn_h = turn[0], &step_h = turn[1];
  return fmt::format(
      "{} has {} real roots at step {}{}, but none on the branch of roots that starts at y_k as h grows from 0, "
      "the one the method takes: that branch turns back at h = {} (y = {}, where 1 - h df/dy = 0) before it "
      "reaches h = {}",
      kStepEquation, step.roots.size(), number, list, turn_h, shown_number_text(shown_double(step.turn_y), 6),
      step_h);
}

}  // namespace vq
