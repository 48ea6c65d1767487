#pragma once
// Typed text as a function of float arguments: the readers and compilers
// behind the helpers "_fn", "parse_text" and "compile_float" of the
// differential-equations model. A compiled function evaluates its expression
// in double precision on every call, as a program flattened once when it is
// made. A thread keeps its last readings of texts, so that a text read again
// is not parsed again.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "py/py.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"

namespace vq {

// The closure of a function value made by compile_f64_function: argument i is
// the value of names[i] (the first of duplicate names wins). Never changes.
struct FloatFunction {
  std::vector<std::string> names;
  SymExpr expr;
  FloatProgram program;  // expr over names, flattened
};

// The expression of a str over the names; Value "the expression is missing"
// for a value that is not a str, or the reader's message as a Value error.
PyResultOf<SymExpr> text_to_expression(const PyValue& text, std::span<const std::string> names);

// A function value over a new FloatFunction. Value "unexpected variable {}"
// for the first free symbol not among the names, Value "cannot evaluate {}"
// ("ComplexInfinity" or "NaN") when the expression holds one anywhere.
// A call converts every argument to a float (the first failure returned:
// Type "a number is required", Overflow, ...) and fails with Value "the
// expression is not defined there ({ZeroDivisionError|OverflowError|
// ValueError})" or Value "the expression is not finite there".
PyResult compile_f64_function(const SymExpr& expr, std::vector<std::string> names);

// The value of a FloatFunction at float arguments, at most one per name
// (fewer leave the later names without a value); fails as a call does after
// the conversion.
PyResultOf<double> call_float_function(const FloatFunction& f, std::span<const double> values);
// The finite value of a FloatFunction at float arguments through `out`, or
// false where a call fails (the call itself then words the failure).
inline bool float_function_value(const FloatFunction& f, std::span<const double> values, double& out) {
  out = finite_float_program_value(f.program, values);
  return std::isfinite(out);
}
// The same through a memo of the function's program (FloatMemo(f.program)),
// for a loop that evaluates it again and again at repeated times.
inline bool float_function_value(const FloatFunction& f, std::span<const double> values, double& out,
                                 FloatMemo& memo) {
  out = finite_float_program_value(f.program, values, memo);
  return std::isfinite(out);
}

// The FloatFunction behind a function value made by compile_f64_function;
// null for any other value.
const FloatFunction* float_function_of(const PyValue& f);

// A walk over argument values as floats. The error slot belongs to the
// caller; it is written only at the first failure.
struct FloatIterator {
  const PyValue* position;
  const PyValue* end;
  std::optional<PyError>* error;
};
// The next argument as a float (as_f64); nothing at the end of the
// arguments, or at a failure, whose error goes into the slot.
std::optional<double> f64_values_next(FloatIterator& it);

}  // namespace vq
