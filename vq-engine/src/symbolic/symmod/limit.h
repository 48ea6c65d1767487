#pragma once
// The limit front of the symbolic module: limit() at a point or at infinity,
// the two sides of a limit combined, and the outcome and not-modelled reason
// that the limit engine (series/pylimit) reports in.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// A reason why the summation and limit engine gave no answer.
struct NotModelled {
  std::string reason;
  // NotModelled("reason") with the reason quoted and escaped.
  std::string debug_text() const;
};

// One one-sided limit: a finite value, unbounded growth (sign not tracked),
// or no decision.
struct LimitOutcome {
  enum class Kind : uint8_t { Finite, ComplexInfinity, Undetermined };
  Kind kind = Kind::Undetermined;
  SymExpr value;  // Finite

  static LimitOutcome finite(SymExpr v) { return {Kind::Finite, std::move(v)}; }
  static LimitOutcome complex_infinity() { return {Kind::ComplexInfinity, SymExpr()}; }
  static LimitOutcome undetermined() { return {Kind::Undetermined, SymExpr()}; }
};

// limit(e, v, point, direction) of the module: float +-inf asks the engine at
// infinity (direction unread), "+" and "-" one side of a finite point, any
// other text both sides. Fails with Unsupported "limit at infinity: {}" (the
// engine's NotModelled), the engine's errors at a point, the Type error of a
// point that is no expression, and the errors of combine_limit_sides.
PyResult sympy_limit(const SymExpr& e, std::string_view v, const PyValue& point, std::string_view direction);
// The two-sided limit from its right and left sides: zoo when a side is
// unbounded, else Value "the limit does not exist or could not be determined"
// when a side is undetermined, the right side when both agree, Value "The
// limit does not exist since left hand limit = {} and right hand limit = {}"
// when they differ, else Unsupported "limit: one-sided values not decidably
// equal or different".
PyResult combine_limit_sides(const LimitOutcome& right, const LimitOutcome& left);
// A finite outcome as an expression value, unbounded growth as zoo; Value
// "the limit does not exist or could not be determined" when undetermined.
PyResult limit_result_to_value(const LimitOutcome& outcome);
// True when both evaluate (no variables) and |l - r| > 1e-12 * max(1, |l|, |r|).
bool limits_differ(const SymExpr& l, const SymExpr& r);
// Value "the limit does not exist or could not be determined".
PyError err_limit_undetermined();

}  // namespace vq
