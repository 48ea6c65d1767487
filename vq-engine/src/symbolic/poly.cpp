/*
 * Does exact arithmetic on coefficient lists in which index i belongs to power i. New lists pass
 * through built, which trims them, so a list's size is the degree plus one and division, gcd and
 * the square-free routines can read the leading coefficient from its end. The gcd rests on
 * division, and the square-free routines on gcd and derivative. Only coeffs enter the arithmetic;
 * a result made by built carries no sym_coeffs.
 */
#include "symbolic/poly.h"

namespace vq {

namespace {

// Cancellation leaves zeros at the top: (x + 1) + (-x + 1) sums to [2, 0], which must become [2]
// for back() to be the leading coefficient.
void trim(std::vector<Rational>& c) {
  while (!c.empty() && c.back().is_zero()) c.pop_back();
}

// A polynomial with a freshly built list: never any symbolic coefficients.
Poly built(const Rc<SharedText>& generator, std::vector<Rational> coeffs) {
  trim(coeffs);
  Poly p;
  p.coeffs = std::move(coeffs);
  p.generator = generator;
  return p;
}

Poly sub(const Poly& a, const Poly& b) { return poly_add_coeffs(a, poly_neg(b).coeffs); }

Poly quotient(const Poly& f, const Poly& g) { return poly_div_rem(f, g.coeffs).first; }

}  // namespace

PyValue poly_value(Poly p) { return PyValue::from_box(PyKind::Poly, new PolyBox(std::move(p))); }

Rc<SharedText> poly_generator(std::string_view name) { return make_rc<SharedText>(std::string(name)); }

Poly poly_from_coeffs(Rc<SharedText> generator, std::vector<Rational> coeffs) {
  return built(generator, std::move(coeffs));
}

Poly poly_constant(Rc<SharedText> generator, const Rational& c) { return built(generator, {c}); }

std::vector<Rational> coeffs_reversed(const std::vector<Rational>& coeffs) {
  if (coeffs.empty()) return {Rational(0)};
  return std::vector<Rational>(coeffs.rbegin(), coeffs.rend());
}

Poly poly_add_coeffs(const Poly& a, const std::vector<Rational>& b) {
  std::vector<Rational> out(std::max(a.coeffs.size(), b.size()));
  for (size_t i = 0; i < out.size(); ++i) {
    if (i < a.coeffs.size()) out[i] += a.coeffs[i];
    if (i < b.size()) out[i] += b[i];
  }
  return built(a.generator, std::move(out));
}

Poly poly_neg(const Poly& p) {
  std::vector<Rational> out;
  out.reserve(p.coeffs.size());
  for (const auto& c : p.coeffs) out.push_back(-c);
  return built(p.generator, std::move(out));
}

Poly poly_mul_coeffs(const Poly& a, const std::vector<Rational>& b) {
  // With both lists empty, the size computed below would wrap around.
  if (a.coeffs.empty() || b.empty()) return built(a.generator, {});
  std::vector<Rational> out(a.coeffs.size() + b.size() - 1);
  for (size_t i = 0; i < a.coeffs.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) out[i + j] += a.coeffs[i] * b[j];
  return built(a.generator, std::move(out));
}

Poly poly_scale(const Poly& p, const Rational& s) {
  std::vector<Rational> out;
  out.reserve(p.coeffs.size());
  for (const auto& c : p.coeffs) out.push_back(c * s);
  return built(p.generator, std::move(out));
}

Poly poly_pow(const Poly& p, uint32_t n) {
  Poly acc = poly_constant(p.generator, Rational(1));
  for (uint32_t i = 0; i < n; ++i) acc = poly_mul_coeffs(acc, p.coeffs);
  return acc;
}

std::pair<Poly, Poly> poly_div_rem(const Poly& f, const std::vector<Rational>& g) {
  const size_t m = f.coeffs.size();
  const size_t k = g.size();
  // Returning early keeps m - k + 1 from wrapping and g[k - 1] from reading before an empty list.
  if (m < k || k == 0) return {built(f.generator, {}), f};
  std::vector<Rational> r = f.coeffs;
  std::vector<Rational> q(m - k + 1);
  // g must come trimmed: a zero at its end would be the divisor of every step.
  const Rational& lc = g[k - 1];
  // Long division from the top power down. For x**2 - 1 by x - 1, r = [-1, 0, 1]: j = 1 gives t =
  // 1 and r = [-1, 1, 0], j = 0 gives t = 1 and r = [0, 0, 0], so q = [1, 1].
  for (size_t j = m - k + 1; j-- > 0;) {
    Rational t = r[j + k - 1] / lc;
    for (size_t i = 0; i < k; ++i) r[j + i] -= t * g[i];
    q[j] = std::move(t);
  }
  return {built(f.generator, std::move(q)), built(f.generator, std::move(r))};
}

Poly poly_monic(const Poly& p) {
  if (p.coeffs.empty()) return p;
  return poly_scale(p, p.coeffs.back().inverse());
}

Poly poly_gcd(const Poly& a, const Poly& b) {
  Poly x = a;
  Poly y = b;
  // Each remainder is made monic: the gcd is fixed only up to a factor, and
  // remainders left as they come grow to coefficients of thousands of digits
  // where the polynomials have coefficients of hundreds.
  while (!y.coeffs.empty()) {
    // The remainder has a lower degree than y, so the loop ends. If x starts with the lower
    // degree, it is its own remainder and the first round just swaps the two.
    Poly r = poly_div_rem(x, y.coeffs).second;
    x = std::move(y);
    y = poly_monic(r);
  }
  // Still needed when b is zero: the loop never runs and x is a as it came.
  return poly_monic(x);
}

Poly poly_derivative(const Poly& p) {
  if (p.coeffs.size() < 2) return built(p.generator, {});
  std::vector<Rational> out;
  out.reserve(p.coeffs.size() - 1);
  // Entry i + 1 moves down to i, times its old power: [5, 3, 2] gives [3, 4].
  for (size_t i = 0; i + 1 < p.coeffs.size(); ++i)
    out.push_back(p.coeffs[i + 1] * Rational(static_cast<int64_t>(i + 1)));
  return built(p.generator, std::move(out));
}

Poly poly_integrate(const Poly& p) {
  std::vector<Rational> out;
  out.reserve(p.coeffs.size() + 1);
  out.emplace_back(0);
  for (size_t i = 0; i < p.coeffs.size(); ++i)
    out.push_back(p.coeffs[i] / Rational(static_cast<int64_t>(i + 1)));
  return built(p.generator, std::move(out));
}

Poly poly_sqf_part(const Poly& f) {
  if (f.coeffs.size() < 2) return poly_monic(f);
  // The gcd is taken with f itself, not its monic form: the quotient is made
  // monic at the end either way.
  Poly g = poly_gcd(f, poly_derivative(f));
  return poly_monic(quotient(f, g));
}

// At the start of round i, b is the product of the factors of multiplicity i or more, and the gcd
// with d picks out those of exactly i. For (x - 1)**2 * (x + 1), b = x**2 - 1 and d = x + 1: round
// 1 yields x + 1 and leaves b = x - 1, d = 0; round 2 yields x - 1 and leaves b = 1, which ends
// the loop.
SqfList poly_sqf_list(const Poly& f) {
  SqfList out;
  if (f.coeffs.empty()) return out;
  out.coeff = f.coeffs.back();
  if (f.coeffs.size() == 1) return out;
  Poly p = poly_monic(f);
  Poly dp = poly_derivative(p);
  Poly a0 = poly_gcd(p, dp);
  Poly b = quotient(p, a0);
  Poly c = quotient(dp, a0);
  Poly d = sub(c, poly_derivative(b));
  for (uint32_t i = 1; b.coeffs.size() > 1; ++i) {
    Poly a = poly_gcd(b, d);
    if (a.coeffs.size() >= 2) out.factors.emplace_back(a, i);
    b = quotient(b, a);
    // The order matters: c needs the old d, while the new d needs the b just reduced.
    c = quotient(d, a);
    d = sub(c, poly_derivative(b));
  }
  return out;
}

Rational poly_eval_rational(const std::vector<Rational>& coeffs, const Rational& x) {
  Rational acc(0);
  for (size_t i = coeffs.size(); i-- > 0;) acc = acc * x + coeffs[i];
  return acc;
}

PyValue sqf_factors_to_values(const std::vector<std::pair<Poly, uint32_t>>& factors) {
  std::vector<PyValue> items;
  items.reserve(factors.size());
  for (const auto& [factor, multiplicity] : factors)
    items.push_back(make_tuple({poly_value(factor), make_int(multiplicity)}));
  return make_list(std::move(items));
}

}  // namespace vq
