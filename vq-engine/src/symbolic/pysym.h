#pragma once
// Where expressions meet numbers and runtime values: evaluation to doubles,
// substitution of symbols, the operators of the runtime on expression and
// polynomial values, and expressions compiled into function values that
// numerical routines call.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "symbolic/poly.h"
#include "py/py.h"
#include "base/result.h"
#include "symbolic/sym.h"

namespace vq {

// --- Numeric evaluation ---------------------------------------------------

// The value of a variable by its name, or nothing for a name it does not
// know. A non-owning reference to a callable that outlives the evaluation:
// the evaluators call it once per occurrence of a symbol, so it must be cheap.
class VarLookup {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, VarLookup> && !std::is_function_v<F>)
  VarLookup(const F& f)  // NOLINT: implicit from any callable is intended
      : ctx_(static_cast<const void*>(&f)), fn_([](const void* c, std::string_view n, double& out) {
          const std::optional<double> v = (*static_cast<const F*>(c))(n);
          if (v) out = *v;
          return v.has_value();
        }) {}
  std::optional<double> operator()(std::string_view name) const {
    double v;
    return fn_(ctx_, name, v) ? std::optional<double>(v) : std::nullopt;
  }
  // The value through `out`; false for an unknown name. The evaluators' form:
  // no optional crosses the call.
  bool find(std::string_view name, double& out) const { return fn_(ctx_, name, out); }

 private:
  const void* ctx_;
  bool (*fn_)(const void*, std::string_view, double&);
};

// A lookup that knows no name.
inline constexpr auto no_variables = [](std::string_view) -> std::optional<double> { return std::nullopt; };

// Why sym_to_f64 found no value: no finite real value, or not a real number.
enum class SymF64Error : uint8_t { Undefined, NotReal };
// Why an IEEE evaluation failed.
enum class EvalError : uint8_t { ZeroDivision, Overflow, Value, NotReal };

// "ZeroDivisionError", "OverflowError" or "ValueError" ("ValueError" for NotReal too).
std::string_view eval_error_name(EvalError e);

// The value of e; Undefined for an unknown name, zoo, nan, a zero base under a
// negative power, a whole exponent beyond 32 bits, the log of 0 and every
// non-finite result; NotReal for a negative base under a fractional power,
// log of a negative number, asin or acos beyond [-1, 1].
BasicResult<double, SymF64Error> sym_to_f64(const SymExpr& e, VarLookup lookup);
// The IEEE value of e (infinities and NaN are values); Value for an unknown
// name, zoo or nan; ZeroDivision for 0 to a negative power and csc, cot of a
// zero sine; NotReal as in sym_to_f64. Never Overflow.
BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, VarLookup lookup);
// The value as the runtime's float operators and math module give it: Value
// for domain errors (never NotReal), ZeroDivision, Overflow for an infinite
// result of finite operands. With exact_sum every sum is rounded once from
// its exact value (Overflow when that leaves the double range).
BasicResult<double, EvalError> sym_eval_pyfloat(const SymExpr& e, VarLookup lookup, bool exact_sum);

// --- Substitution ---------------------------------------------------------

struct SymBinding {
  std::string name;
  SymExpr value;
};
// Symbol replacements in order; the first pair of a name wins.
using SymBindings = std::vector<SymBinding>;

// e with every bound symbol replaced at once (inserted values are not searched
// again), rebuilt through the canonical constructors. Never fails.
SymExpr sym_subs(const SymExpr& e, const SymBindings& bindings);

// --- Runtime bridge -------------------------------------------------------

// The operators "+", "-", "*", "/" and "**" when an operand is an expression
// or a polynomial; nothing when neither is. Polynomials stay polynomials where
// the operation allows; Type "unsupported operand for {op}" for an expression
// with a non-number, Type "cannot use {type} as an expression" for a
// polynomial with one.
std::optional<PyResult> sym_binary_op(const PyValue& a, const PyValue& b, std::string_view op);
// A number (a float by its exact binary value), an expression or a polynomial
// as an expression; Type "cannot use {type} as an expression" otherwise.
PyResultOf<SymExpr> value_to_sym_expr(const PyValue& v);
// Expression values of the expressions, in order; never fails.
std::vector<PyValue> sym_vec_to_values(std::vector<SymExpr> exprs);
// The name of a str or of a symbol expression; Type "a variable is expected" otherwise.
PyResultOf<std::string> expect_variable_name(const PyValue& v);
// Bindings from (variable, value) pairs in order; the first failure of
// expect_variable_name or value_to_sym_expr.
PyResultOf<SymBindings> sym_bindings_from_values(std::span<const std::pair<PyValue, PyValue>> pairs);
// True when the symbol occurs anywhere in e. Never fails.
bool sym_has_symbol(const SymExpr& e, std::string_view name);
// a + b and a - b, canonical. Never fail.
SymExpr sym_add_pair(SymExpr a, SymExpr b);
SymExpr sym_sub(SymExpr a, SymExpr b);

// The coefficients of e as a polynomial in var, ascending and not trimmed;
// nothing when var sits inside a function or under an exponent that is not a
// whole number from 0 to 512.
std::optional<std::vector<SymExpr>> sym_poly_coeffs(const SymExpr& e, std::string_view var);
// The coefficient list of the product of two coefficient lists.
std::vector<SymExpr> coeff_lists_mul(const std::vector<SymExpr>& p, const std::vector<SymExpr>& q);
enum class PolyConversionError : uint8_t { NotRational, NotPolynomial };
// e as a polynomial in var with rational coefficients; NotPolynomial when
// sym_poly_coeffs gives nothing, NotRational when a coefficient is not a number.
BasicResult<Poly, PolyConversionError> sym_to_rational_poly(const SymExpr& e, const Rc<SharedText>& var);
// A polynomial value as it is, another number or expression as a polynomial in
// the generator; nothing when it is none.
std::optional<Poly> value_to_poly_in(const PyValue& v, const Rc<SharedText>& generator);

// --- Compiled expressions -------------------------------------------------

// The closure of a compiled expression's function value.
struct CompiledExpr {
  std::vector<std::string> names;  // argument i is the value of names[i]
  SymExpr expr;
  uint64_t prec = 53;  // working precision when compiled
  bool mp = false;     // evaluate in multiple precision when the thread is in extended mode
};

// Most entries the per-thread registry of compiled expressions keeps.
inline constexpr size_t kCompiledRegistryLimit = 4096;

// A function value that evaluates e at its positional arguments (one per
// name, surplus ignored), registered for compiled_registry_lookup while it
// lives. Value "unexpected variable {}" for a symbol not among names, Value
// "cannot evaluate {}" (ComplexInfinity or NaN) when e holds zoo or nan.
// A call fails with the float conversion's error of an argument, Value "the
// expression is not defined there ({error name})", or with mp Value "the
// expression is not real there".
PyResult compile_expression(const SymExpr& e, std::vector<std::string> names, bool mp);
// Evaluates a compiled expression at the arguments; fails as the calls of
// compile_expression's function values do.
PyResult call_compiled(const CompiledExpr& c, PyArgs args);

struct CompiledSource {
  SymExpr expr;
  std::vector<std::string> names;
};
// The expression and names behind a live function value made by
// compile_expression on this thread; nothing for any other value and for one
// the full registry did not take.
std::optional<CompiledSource> compiled_registry_lookup(const PyValue& f);

}  // namespace vq
