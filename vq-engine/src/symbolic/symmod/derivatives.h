#pragma once
// Derivatives of expressions at a point, taken from truncated Taylor series
// in double precision instead of symbolic derivatives (directional and mixed
// partial), a numeric derivative of a function value, and the reading of
// derivative orders from runtime values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "py/py.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"

namespace vq {

// The n-th derivative of t -> e(point + t*direction) at 0 as n! c_n, for n
// at most kMaxDerivativeOrder; where c_n leaves the normal double range the
// coefficient is taken again along a stretched direction, so that a tiny
// c_n does not read as a zero derivative. Fails with the kind of
// taylor_coefficients' failure, or Overflow when the stretched coefficients
// overflow.
BasicResult<double, EvalError> derivative_along(const SymExpr& e, std::span<const std::string> names,
                                                std::span<const double> point, std::span<const double> direction,
                                                uint64_t n);
// The n-th derivative of t -> e(point + t*direction) at 0 (names, point and
// direction of one length). Fails with the bare ZeroDivision error, Value "the
// expression is not defined there (OverflowError)" / "(ValueError)", Value
// "the expression is not real there", and Unsupported "a derivative of an
// order above 1000" for n above kMaxDerivativeOrder.
PyResultOf<double> directional_derivative(const SymExpr& e, std::span<const std::string> names,
                                          std::span<const double> point, std::span<const double> direction,
                                          uint64_t n);
// The mixed partial derivative of the given orders (one per name) at the
// point. Fails as directional_derivative, with Unsupported "a derivative of an
// order above 1000" for a total order beyond kMaxDerivativeOrder, Unsupported
// "a mixed derivative of order {} in {} variables" when more than 1000 terms of
// that order would have to be told apart, and Value "the mixed derivative is not
// determined by the sampled directions" when those directions leave the wanted
// term undetermined (two variables from total order 7 on) or the elimination
// meets a zero pivot.
PyResultOf<double> sym_derivatives_at(const SymExpr& e, std::span<const std::string> names,
                                      std::span<const double> point, std::span<const uint64_t> orders);
// Every k-tuple of non-negative integers with this sum, in lexicographic
// order; callers bound its size (it grows as total**(k-1)).
std::vector<std::vector<uint64_t>> weak_compositions(size_t k, uint64_t total);
// f'(x) estimated by Ridders' extrapolation of central differences, calling
// f with one float; the first failing call's error.
PyResultOf<double> numeric_derivative(const PyValue& f, double x);
// The order at values[*cursor] (as_f64 truncated toward zero; negative and NaN
// give 0, from 2**64 on 2**64 - 1), advancing the cursor; nothing past the
// end; the conversion's error for a value that is no number.
std::optional<PyResultOf<uint64_t>> u64_values_next(PyArgs values, size_t* cursor);

}  // namespace vq
