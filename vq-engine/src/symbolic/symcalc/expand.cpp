// Expansion of products and small powers of sums, expressions as reduced
// quotients of polynomials, and the structural search for a subexpression.
#include "symbolic/symcalc/expand.h"

#include <cstdint>
#include <string>
#include <vector>


namespace vq {

namespace {

// Powers of sums and of polynomials are multiplied out only up to this
// exponent, which keeps the term lists within reach.
constexpr int64_t kMaxExpandPower = 64;
// Products one distribution may form. Each is a work step besides, so a
// budgeted computation stops earlier; without a budget this bound keeps
// (x + y + z + t + 1)**64, about 800,000 terms, from taking minutes.
constexpr size_t kMaxExpandTerms = 20000;

PyError err_expansion_too_large() {
  return py_unsupported("an expansion of more than " + std::to_string(kMaxExpandTerms) + " terms");
}

// The result refers either into e or into `single`, so both must outlive its use; a non-sum counts
// as one term.
const std::vector<SymExpr>& terms_of(const SymExpr& e, std::vector<SymExpr>& single) {
  if (e.is(SymTag::Add)) return e.args();
  single.assign(1, e);
  return single;
}

// The whole exponent of a Number k with |k| <= kMaxExpandPower; nothing otherwise.
std::optional<int64_t> small_whole_exponent(const SymExpr& k) {
  // is_small() is tested first because the small accessors are read right after it; a denominator
  // other than 1, as in x**(1/2), is no whole exponent.
  if (!k.is(SymTag::Number) || !k.num().is_small() || k.num().small_den() != 1) return std::nullopt;
  int64_t n = k.num().small_num();
  if (n < -kMaxExpandPower || n > kMaxExpandPower) return std::nullopt;
  return n;
}

using Quotient = std::pair<Poly, Poly>;

// Nothing is cancelled here: 1/x + 1/(x + 1) gives (2*x + 1)/(x**2 + x), and a shared denominator
// is still squared. rational_function_of reduces once at the end.
Quotient quotient_add(const Quotient& a, const Quotient& b) {
  // N1/D1 + N2/D2 = (N1*D2 + N2*D1) / (D1*D2)
  Poly left = poly_mul_coeffs(a.first, b.second.coeffs);
  Poly right = poly_mul_coeffs(b.first, a.second.coeffs);
  return {poly_add_coeffs(left, right.coeffs), poly_mul_coeffs(a.second, b.second.coeffs)};
}

Quotient quotient_mul(const Quotient& a, const Quotient& b) {
  return {poly_mul_coeffs(a.first, b.first.coeffs), poly_mul_coeffs(a.second, b.second.coeffs)};
}

// Works bottom-up: each node becomes a numerator and denominator in the one shared generator, and
// a single part that does not fit makes the whole expression give nothing.
std::optional<Quotient> to_quotient(const SymExpr& e, const Rc<SharedText>& gen) {
  switch (e.tag()) {
    case SymTag::Number:
      return Quotient{poly_constant(gen, e.number()), poly_constant(gen, Rational(1))};
    case SymTag::Symbol:
      if (e.name() != gen->text) return std::nullopt;
      // Coefficients ascend, so {0, 1} is 0 + 1*v, over the constant denominator 1.
      return Quotient{poly_from_coeffs(gen, {Rational(0), Rational(1)}), poly_constant(gen, Rational(1))};
    case SymTag::Add:
    case SymTag::Mul: {
      std::optional<Quotient> acc;
      for (const SymExpr& part : e.args()) {
        std::optional<Quotient> q = to_quotient(part, gen);
        if (!q) return std::nullopt;
        // The first part is taken as it is, which spares a starting value that would differ
        // between sums (0) and products (1).
        if (!acc) {
          acc = std::move(q);
        } else {
          acc = e.is(SymTag::Add) ? quotient_add(*acc, *q) : quotient_mul(*acc, *q);
        }
      }
      return acc;
    }
    case SymTag::Pow: {
      std::optional<int64_t> k = small_whole_exponent(e.exponent());
      if (!k) return std::nullopt;
      std::optional<Quotient> q = to_quotient(e.base(), gen);
      if (!q) return std::nullopt;
      if (*k >= 0) {
        uint32_t n = static_cast<uint32_t>(*k);
        return Quotient{poly_pow(q->first, n), poly_pow(q->second, n)};
      }
      // An empty coefficient list is the zero polynomial, which the swap below would turn into a
      // denominator.
      if (q->first.coeffs.empty()) return std::nullopt;
      uint32_t n = static_cast<uint32_t>(-*k);
      // A negative power swaps the two sides: (x/(x + 1))**-2 becomes (x + 1)**2 over x**2. The
      // exponent bound of 64 keeps the negation and the cast in range.
      return Quotient{poly_pow(q->second, n), poly_pow(q->first, n)};
    }
    case SymTag::Pi:
    case SymTag::E:
    case SymTag::Func:
    case SymTag::Zoo:
    case SymTag::Nan:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

PyResultOf<SymExpr> sym_distribute(const SymExpr& a, const SymExpr& b) {
  std::vector<SymExpr> single_a, single_b;
  const std::vector<SymExpr>& ta = terms_of(a, single_a);
  const std::vector<SymExpr>& tb = terms_of(b, single_b);
  // Dividing instead of multiplying avoids overflow and is still exact: against 100 terms, 200
  // pass (20000 products) and 201 are refused. The check precedes the reserve, so a refused
  // product allocates nothing.
  if (ta.size() > kMaxExpandTerms / tb.size()) return err_expansion_too_large();
  std::vector<SymExpr> products;
  products.reserve(ta.size() * tb.size());
  for (const SymExpr& p : ta)
    for (const SymExpr& q : tb) {
      VQ_TRY(count_work_step());
      products.push_back(sym_mul({p, q}));
    }
  return sym_add(std::move(products));
}

PyResultOf<SymExpr> sym_expand(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Add: {
      std::vector<SymExpr> terms;
      terms.reserve(e.args().size());
      for (const SymExpr& t : e.args()) terms.push_back(VQ_TRY(sym_expand(t)));
      return sym_add(std::move(terms));
    }
    case SymTag::Mul: {
      SymExpr r = sym_int(1);
      // Factors are expanded before they are distributed, so r stays multiplied out: (x + 1)*(x +
      // 2) goes from 1 to x + 1, then forms the four products x*x, x*2, 1*x and 1*2.
      for (const SymExpr& f : e.args()) r = VQ_TRY(sym_distribute(r, VQ_TRY(sym_expand(f))));
      return r;
    }
    case SymTag::Pow: {
      SymExpr b = VQ_TRY(sym_expand(e.base()));
      std::optional<int64_t> n = small_whole_exponent(e.exponent());
      // Other powers are no error but stay powers of the expanded base, among them (x + 1)**-2 and
      // (x + 1)**65.
      if (b.is(SymTag::Add) && n && *n >= 1) {
        SymExpr r = sym_int(1);
        // The term limit applies to each round, not to their sum: the last round of (x + 1)**64
        // multiplies 64 collected terms by 2, forming 128 products.
        for (int64_t i = 0; i < *n; ++i) r = VQ_TRY(sym_distribute(r, b));
        return r;
      }
      return sym_pow(std::move(b), e.exponent());
    }
    case SymTag::Func:
      return sym_apply(e.func(), VQ_TRY(sym_expand(e.arg())));
    case SymTag::Number:
    case SymTag::Pi:
    case SymTag::E:
    case SymTag::Symbol:
    case SymTag::Zoo:
    case SymTag::Nan:
      return e;
  }
  return e;
}

std::optional<std::pair<Poly, Poly>> to_rational_function(const SymExpr& e, std::string_view v) {
  return to_quotient(e, poly_generator(v));
}

std::optional<std::pair<Poly, Poly>> rational_function_of(const SymExpr& e, std::string_view v) {
  std::optional<Quotient> q = to_rational_function(e, v);
  // A zero denominator is turned away here because the sign test at the end reads d.coeffs.back(),
  // which needs a non-empty list.
  if (!q || q->second.coeffs.empty()) return std::nullopt;
  Poly n = std::move(q->first);
  Poly d = std::move(q->second);

  Poly g = poly_gcd(n, d);
  // Two or more coefficients mean a common factor that contains v; a constant one is left to the
  // content step below.
  if (g.coeffs.size() >= 2) {
    n = poly_div_rem(n, g.coeffs).first;
    d = poly_div_rem(d, g.coeffs).first;
  }

  // Clear the denominators of the coefficients, then divide out the common content.
  BigInt l(1);
  // One multiplier and one content serve both polynomials, since scaling them differently would
  // change the quotient. For (2/3*x + 2/3)/(4/3), l is 3, giving (2*x + 2)/4; the content 2 then
  // leaves (x + 1)/2.
  for (const Poly* p : {&n, &d})
    for (const Rational& c : p->coeffs) l = lcm(l, c.den());
  n = poly_scale(n, Rational(l));
  d = poly_scale(d, Rational(l));
  BigInt content(0);
  for (const Poly* p : {&n, &d})
    for (const Rational& c : p->coeffs)
      if (!c.is_zero()) content = gcd(content, c.num());
  if (!content.is_zero()) {
    Rational inv(BigInt(1), content);
    n = poly_scale(n, inv);
    d = poly_scale(d, inv);
  }

  // The last coefficient is the leading one. Negating both sides keeps the value: 1/(1 - x)
  // becomes -1/(x - 1).
  if (d.coeffs.back().sign() < 0) {
    n = poly_neg(n);
    d = poly_neg(d);
  }
  return Quotient{std::move(n), std::move(d)};
}

bool sym_has_subexpr(const SymExpr& e, const SymExpr& t) {
  // Comparing before descending lets leaves such as symbols and numbers match too, which the
  // default case below would otherwise reject.
  if (sym_eq(e, t)) return true;
  switch (e.tag()) {
    case SymTag::Pow:
    case SymTag::Func:
    case SymTag::Add:
    case SymTag::Mul:
      for (const SymExpr& part : e.args())
        if (sym_has_subexpr(part, t)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace vq
