#pragma once
// The real roots of a polynomial with rational coefficients, isolated exactly
// by a Sturm chain and bisection: each root is either a rational number or a
// half-open interval with rational ends that holds that root and no other.
#include <compare>
#include <vector>

#include "base/bignum.h"
#include "symbolic/poly.h"

namespace vq {

// One real root. An Interval (lo, hi] holds exactly one root of the
// polynomial whose roots were isolated, strictly inside: hi is never a root.
struct RealRoot {
  enum class Kind { Exact, Interval };
  Kind kind = Kind::Exact;
  Rational value;  // Exact
  Rational lo;     // Interval
  Rational hi;     // Interval

  static RealRoot exact(Rational v);
  static RealRoot interval(Rational lo, Rational hi);
  bool is_exact() const { return kind == Kind::Exact; }
};

// The Sturm chain p, p', -rem(p, p'), ... of a square-free p, up to the last
// non-zero member, each remainder divided by the size of its leading
// coefficient (which leaves its signs); cannot fail.
std::vector<Poly> sturm_chain(const Poly& p);
// The number of sign changes of the chain's values at x, zeros skipped.
int sign_variations(const std::vector<Poly>& chain, const Rational& x);
// One entry per distinct real root of f, ascending; the zero polynomial, a
// constant or a polynomial without real roots gives the empty list. Roots that
// are rational come out Exact. Cannot fail. The other operations below take
// the coefficients of poly_sqf_part(f), the polynomial worked with here.
std::vector<RealRoot> isolate_real_roots(const Poly& f);
// The root as its nearest double (an Interval is narrowed on a copy until
// both its ends round to one double).
double real_root_to_f64(const RealRoot& root, const std::vector<Rational>& coeffs);
// The order of the root against x. An Interval that x falls inside is
// narrowed in place, or made Exact when x is the root.
std::strong_ordering cmp_root_to_rational(RealRoot& root, const std::vector<Rational>& coeffs, const Rational& x);
// The roots stably sorted by real_root_to_f64.
std::vector<RealRoot> sort_real_roots(std::vector<RealRoot> roots, const std::vector<Rational>& coeffs);

}  // namespace vq
