// The runtime's operators on expression and polynomial values, and the
// conversions between runtime values and expressions. Everything is exact: a
// float operand enters as the exact value of the double (0.1 has the
// denominator 2**55), never through its decimal text.
#include "symbolic/pysym/bridge.h"

#include <string>
#include <utility>
#include <vector>

#include "symbolic/poly.h"
#include "py/convert.h"
#include "symbolic/pysym/subs.h"
#include "symbolic/symprint.h"

namespace vq {
namespace {

// Polynomial powers stay polynomials up to this exponent; a larger one is
// an expression, so a typo cannot build an enormous coefficient list.
constexpr int64_t kMaxPolyPower = 512;

// Names a value for error messages; expressions and polynomials get their own names here, other
// kinds the runtime's.
std::string value_type_name(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Sym:
      return "Expr";
    case PyKind::Poly:
      return "Poly";
    default:
      return std::string(py_type_name(v.kind()));
  }
}

PyError unsupported_operand(std::string_view op) { return py_type_error("unsupported operand for " + std::string(op)); }

// A polynomial whose coefficients are not all rational keeps them in
// sym_coeffs and leaves its rational list empty: coefficient arithmetic
// would take it for the zero polynomial.
bool has_symbolic_coeffs(const PyValue& v) {
  if (!v.is(PyKind::Poly)) return false;
  const Poly& p = value_poly(v);
  // A list that is present but empty does not count as symbolic.
  return p.sym_coeffs && !p.sym_coeffs->items.empty();
}

// The whole number 0..512 of an exponent operand, if it is one.
std::optional<uint32_t> small_poly_exponent(const PyValue& v) {
  std::optional<SymExpr> n = number_to_sym(v);
  if (!n || !n->is(SymTag::Number) || !n->num().is_integer() || !n->num().is_small()) return std::nullopt;
  const int64_t k = n->num().small_num();
  // Both ends are checked while the value is still signed; the cast below would turn -1 into
  // 4294967295 multiplications.
  if (k < 0 || k > kMaxPolyPower) return std::nullopt;
  return static_cast<uint32_t>(k);
}

// Gives nothing only for an operator other than these five, which expression_result turns into a
// type error.
std::optional<SymExpr> expression_step(std::string_view op, SymExpr a, SymExpr b) {
  if (op == "+") return sym_add_pair(std::move(a), std::move(b));
  if (op == "-") return sym_sub(std::move(a), std::move(b));
  if (op == "*") return sym_mul({std::move(a), std::move(b)});
  if (op == "/") {
    // An exact zero divisor is complex infinity, whatever the dividend.
    if (b.is(SymTag::Number) && b.num().is_zero()) return sym_zoo();
    return sym_div(std::move(a), std::move(b));
  }
  if (op == "**") return sym_pow(std::move(a), std::move(b));
  return std::nullopt;
}

PyResult expression_result(std::string_view op, SymExpr a, SymExpr b) {
  std::optional<SymExpr> r = expression_step(op, std::move(a), std::move(b));
  if (!r) return unsupported_operand(op);
  return sym_expr_value(std::move(*r));
}

// Serves pairs without a polynomial, since sym_binary_op sends the others to poly_rule. An operand
// that number_to_sym does not take makes the whole operation a type error.
PyResult expression_rule(const PyValue& a, const PyValue& b, std::string_view op) {
  std::optional<SymExpr> x = number_to_sym(a);
  std::optional<SymExpr> y = number_to_sym(b);
  if (!x || !y) return unsupported_operand(op);
  return expression_result(op, std::move(*x), std::move(*y));
}

// Works on coefficient lists where the result is again a polynomial. Nothing is not an error here:
// it tells poly_rule to redo the operation on expressions. At least one operand must be a
// polynomial, because the generator is read from b whenever a is not one.
std::optional<PyResult> poly_arithmetic(const PyValue& a, const PyValue& b, std::string_view op) {
  // Polynomials in different variables have unrelated coefficient lists:
  // Poly(x + 1, x) + Poly(y, y) is x + y + 1, never 2*x + 1.
  if (a.is(PyKind::Poly) && b.is(PyKind::Poly) && value_poly(a).gen() != value_poly(b).gen()) return std::nullopt;
  if (has_symbolic_coeffs(a) || has_symbolic_coeffs(b)) return std::nullopt;
  const Rc<SharedText>& g = value_poly(a.is(PyKind::Poly) ? a : b).generator;
  if (op == "+" || op == "-" || op == "*") {
    // Brings a number or expression into the polynomial's variable: for Poly(x + 1, x) + x the
    // lists [1, 1] and [0, 1] add to [1, 2]. An operand such as y or sin(x) has no rational list
    // in x, so the sum becomes an expression.
    std::optional<Poly> x = value_to_poly_in(a, g);
    if (!x) return std::nullopt;
    std::optional<Poly> y = value_to_poly_in(b, g);
    if (!y) return std::nullopt;
    if (op == "+") return poly_value(poly_add_coeffs(*x, y->coeffs));
    if (op == "-") return poly_value(poly_add_coeffs(*x, poly_neg(*y).coeffs));
    return poly_value(poly_mul_coeffs(*x, y->coeffs));
  }
  // Only a polynomial base qualifies. Exponents such as -1, 1/2 or 513 fall through to the
  // expression path, as does every division.
  if (op == "**" && a.is(PyKind::Poly)) {
    if (std::optional<uint32_t> n = small_poly_exponent(b)) return poly_value(poly_pow(value_poly(a), *n));
  }
  return std::nullopt;
}

// Tries the coefficient lists first and falls back to expressions, so the kind of the result
// depends on the operands: Poly(x, x) * 2 stays a polynomial, Poly(x, x) / 2 becomes an
// expression.
PyResult poly_rule(const PyValue& a, const PyValue& b, std::string_view op) {
  if (std::optional<PyResult> r = poly_arithmetic(a, b, op)) return std::move(*r);
  SymExpr x = VQ_TRY(value_to_sym_expr(a));
  SymExpr y = VQ_TRY(value_to_sym_expr(b));
  return expression_result(op, std::move(x), std::move(y));
}

// Entry-wise sum of two coefficient lists; a missing entry counts as 0.
std::vector<SymExpr> coeff_lists_add(std::vector<SymExpr> acc, const std::vector<SymExpr>& more) {
  // Only ever grows acc; when acc is the longer list, its upper entries stay as they are.
  if (acc.size() < more.size()) acc.resize(more.size(), sym_int(0));
  for (size_t i = 0; i < more.size(); ++i) acc[i] = sym_add_pair(acc[i], more[i]);
  return acc;
}

}  // namespace

// Poly is tested before Sym so that a mixed pair reaches poly_rule, which can keep the result a
// polynomial.
std::optional<PyResult> sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op) {
  if (a.is(PyKind::Poly) || b.is(PyKind::Poly)) return poly_rule(a, b, op);
  if (a.is(PyKind::Sym) || b.is(PyKind::Sym)) return expression_rule(a, b, op);
  return std::nullopt;
}

PyResultOf<SymExpr> value_to_sym_expr(const PyValue& v) {
  if (v.is(PyKind::Poly)) return poly_as_expression(value_poly(v));
  std::optional<SymExpr> e = number_to_sym(v);
  if (!e) return py_type_error("cannot use " + value_type_name(v) + " as an expression");
  return std::move(*e);
}

std::vector<PyValue> sym_vec_to_values(std::vector<SymExpr> exprs) {
  std::vector<PyValue> out;
  out.reserve(exprs.size());
  for (SymExpr& e : exprs) out.push_back(sym_expr_value(std::move(e)));
  return out;
}

// Any str is taken as a name without a check of its spelling; an expression must be a bare symbol,
// so x + 1 is refused.
PyResultOf<std::string> expect_variable_name(const PyValue& v) {
  if (v.is(PyKind::Str)) return std::string(v.as_str());
  if (v.is(PyKind::Sym) && value_sym(v).is(SymTag::Symbol)) return value_sym(v).name();
  return py_type_error("a variable is expected");
}

// Works pair by pair, key before value, so a bad value in the first pair is reported ahead of a
// bad key in the second. Order and duplicates are kept, because the first pair of a name is the
// one that counts.
PyResultOf<SymBindings> sym_bindings_from_values(std::span<const std::pair<PyValue, PyValue>> pairs) {
  SymBindings out;
  out.reserve(pairs.size());
  for (const auto& [key, value] : pairs) {
    std::string name = VQ_TRY(expect_variable_name(key));
    SymExpr e = VQ_TRY(value_to_sym_expr(value));
    out.push_back(SymBinding{std::move(name), std::move(e)});
  }
  return out;
}

// Walks the tree depth first and stops at the first match. The default case covers the tags
// without arguments.
bool sym_has_symbol(const SymExpr& e, std::string_view name) {
  switch (e.tag()) {
    case SymTag::Symbol:
      return e.name() == name;
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      for (const SymExpr& a : e.args()) {
        if (sym_has_symbol(a, name)) return true;
      }
      return false;
    default:
      return false;
  }
}

SymExpr sym_add_pair(SymExpr a, SymExpr b) { return sym_add({std::move(a), std::move(b)}); }

// There is no tag for a difference; it is stored as a sum with the negated term.
SymExpr sym_sub(SymExpr a, SymExpr b) { return sym_add({std::move(a), sym_neg(std::move(b))}); }

std::vector<SymExpr> coeff_lists_mul(const std::vector<SymExpr>& p, const std::vector<SymExpr>& q) {
  // An empty list stands for zero; two of them would make the size below wrap around.
  if (p.empty() || q.empty()) return {};
  std::vector<SymExpr> r(p.size() + q.size() - 1, sym_int(0));
  for (size_t i = 0; i < p.size(); ++i) {
    // Products of equal total power meet in one entry: for {1, 1} times {1, 1}, r[1] collects two
    // of them and the result is {1, 2, 1}.
    for (size_t j = 0; j < q.size(); ++j) r[i + j] = sym_add_pair(r[i + j], sym_mul({p[i], q[j]}));
  }
  return r;
}

// Builds the list bottom up, adding the children's lists for a sum and convolving them for a
// product; one child without a list makes the whole expression fail. For x*(x + 1) the lists {0,
// 1} and {1, 1} give {0, 1, 1}. Terms that cancel can leave a zero at the end.
std::optional<std::vector<SymExpr>> sym_poly_coeffs(const SymExpr& e, std::string_view var) {
  // A part free of var is one constant coefficient, whatever its form, so sin(y) or y**(1/2) is
  // fine in a polynomial in x. This must precede the switch, which would refuse both.
  if (!sym_has_symbol(e, var)) return std::vector<SymExpr>{e};
  switch (e.tag()) {
    case SymTag::Symbol:
      // The test above has passed, so this symbol is var itself: 0 + 1*var.
      return std::vector<SymExpr>{sym_int(0), sym_int(1)};
    case SymTag::Add: {
      std::vector<SymExpr> acc{sym_int(0)};
      for (const SymExpr& t : e.args()) {
        std::optional<std::vector<SymExpr>> l = sym_poly_coeffs(t, var);
        if (!l) return std::nullopt;
        acc = coeff_lists_add(std::move(acc), *l);
      }
      return acc;
    }
    case SymTag::Mul: {
      std::vector<SymExpr> acc{sym_int(1)};
      for (const SymExpr& f : e.args()) {
        std::optional<std::vector<SymExpr>> l = sym_poly_coeffs(f, var);
        if (!l) return std::nullopt;
        acc = coeff_lists_mul(acc, *l);
      }
      return acc;
    }
    case SymTag::Pow: {
      const SymExpr& x = e.exponent();
      // Refuses exponents that contain var, as in 2**x, along with fractional and symbolic ones.
      if (!x.is(SymTag::Number) || !x.num().is_integer() || !x.num().is_small()) return std::nullopt;
      const int64_t n = x.num().small_num();
      if (n < 0 || n > kMaxPolyPower) return std::nullopt;
      std::optional<std::vector<SymExpr>> l = sym_poly_coeffs(e.base(), var);
      if (!l) return std::nullopt;
      std::vector<SymExpr> acc{sym_int(1)};
      // Starting from {1}, n rounds raise the degree by that of the base each time; n = 0 leaves
      // the constant 1.
      for (int64_t k = 0; k < n; ++k) acc = coeff_lists_mul(acc, *l);
      return acc;
    }
    // Only a Func that contains var gets here, since the other leaves hold no symbol and were
    // answered at the top.
    default:
      return std::nullopt;
  }
}

BasicResult<Poly, PolyConversionError> sym_to_rational_poly(const SymExpr& e, const Rc<SharedText>& var) {
  std::optional<std::vector<SymExpr>> l = sym_poly_coeffs(e, var->text);
  if (!l) return PolyConversionError::NotPolynomial;
  std::vector<Rational> coeffs;
  coeffs.reserve(l->size());
  for (const SymExpr& c : *l) {
    // Coefficients may still be symbolic: pi*x + 1 gives {1, pi} and stops here, although it is a
    // polynomial in x.
    if (!c.is(SymTag::Number)) return PolyConversionError::NotRational;
    coeffs.push_back(c.number());
  }
  return poly_from_coeffs(var, std::move(coeffs));
}

std::optional<Poly> value_to_poly_in(const PyValue& v, const Rc<SharedText>& generator) {
  // Returned even if its own generator differs from the one asked for, so callers must compare the
  // names first, as poly_arithmetic does.
  if (v.is(PyKind::Poly)) return value_poly(v);
  std::optional<SymExpr> e = number_to_sym(v);
  if (!e) return std::nullopt;
  BasicResult<Poly, PolyConversionError> p = sym_to_rational_poly(*e, generator);
  // Both conversion errors end as nothing; a caller cannot tell a symbolic coefficient from a
  // non-polynomial.
  if (!p.ok()) return std::nullopt;
  return std::move(p).value();
}

}  // namespace vq
