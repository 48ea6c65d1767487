#pragma once
// Univariate polynomials with exact rational coefficients in ascending powers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bignum.h"
#include "py.h"
#include "rc.h"
#include "sym.h"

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

}  // namespace vq
