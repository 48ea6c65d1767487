#pragma once
// Univariate polynomials with exact rational coefficients in ascending powers.
// Nothing here approximates and nothing fails: every operation takes its
// operands by reference, leaves them alone and returns new values. Results
// take the generator of the first polynomial operand; generators are never
// compared.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "base/rc.h"
#include "symbolic/sym.h"

namespace vq {

struct SharedText : RcCounted {
  explicit SharedText(std::string t) : text(std::move(t)) {}
  std::string text;
};
struct SymList : RcCounted {
  std::vector<SymExpr> items;
};

struct Poly {
  // c0, c1, ..., cn; the last is not zero; the zero polynomial is empty.
  std::vector<Rational> coeffs;
  // The name of the variable.
  Rc<SharedText> generator;
  // Ascending symbolic coefficients of a polynomial whose coefficients are not
  // all rational (its `coeffs` is then empty); absent otherwise.
  Rc<SymList> sym_coeffs;

  const std::string& gen() const { return generator->text; }
};

// The payload of a polynomial value.
struct PolyBox : PyBox {
  explicit PolyBox(Poly p) : poly(std::move(p)) {}
  Poly poly;
};
inline const Poly& value_poly(const PyValue& v) { return v.box<PolyBox>().poly; }
// Wraps a polynomial as a runtime value; cannot fail.
PyValue poly_value(Poly p);

// The square-free decomposition: f = coeff * product of factor**multiplicity.
struct SqfList {
  Rational coeff;
  std::vector<std::pair<Poly, uint32_t>> factors;
};

// A shared generator name; cannot fail.
Rc<SharedText> poly_generator(std::string_view name);
// The polynomial with these ascending coefficients, trailing zeros removed.
Poly poly_from_coeffs(Rc<SharedText> generator, std::vector<Rational> coeffs);
// The constant polynomial [c]; the zero polynomial when c is 0.
Poly poly_constant(Rc<SharedText> generator, const Rational& c);
// The coefficients from the highest power down; the empty list gives [0].
std::vector<Rational> coeffs_reversed(const std::vector<Rational>& coeffs);
// a + b, in a's generator; a's symbolic coefficients take no part.
Poly poly_add_coeffs(const Poly& a, const std::vector<Rational>& b);
// -p.
Poly poly_neg(const Poly& p);
// a * b, in a's generator.
Poly poly_mul_coeffs(const Poly& a, const std::vector<Rational>& b);
// s * p.
Poly poly_scale(const Poly& p, const Rational& s);
// p**n by n multiplications (callers bound n); n = 0 gives 1, also for 0.
Poly poly_pow(const Poly& p, uint32_t n);
// (quotient, remainder) of f by g; g must not be empty (an empty g gives
// quotient 0 and remainder f). A remainder that is f itself keeps f's
// symbolic coefficients.
std::pair<Poly, Poly> poly_div_rem(const Poly& f, const std::vector<Rational>& g);
// p over its leading coefficient; the zero polynomial comes back unchanged.
Poly poly_monic(const Poly& p);
// The monic greatest common divisor; gcd(0, 0) is a (the zero polynomial).
Poly poly_gcd(const Poly& a, const Poly& b);
// p'.
Poly poly_derivative(const Poly& p);
// The antiderivative with constant term 0.
Poly poly_integrate(const Poly& p);
// The monic square-free part f / gcd(f, f'); a constant gives 1, zero stays zero.
Poly poly_sqf_part(const Poly& f);
// Yun's decomposition: the leading coefficient and monic square-free factors
// in increasing multiplicity (multiplicities with a constant factor skipped).
SqfList poly_sqf_list(const Poly& f);
// p(x) by Horner's rule; the empty list gives 0.
Rational poly_eval_rational(const std::vector<Rational>& coeffs, const Rational& x);
// The factors of poly_sqf_list as a list of 2-tuples (Poly value, int); cannot fail.
PyValue sqf_factors_to_values(const std::vector<std::pair<Poly, uint32_t>>& factors);

}  // namespace vq
