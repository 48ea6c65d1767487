#pragma once
// The entry of closed-form summation that sympy.summation calls. The
// decomposition and the closed forms are in series/pysum.h.
#include <cstdint>
#include <string_view>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// The sum of e over the integers n >= start in closed form: an exact value,
// zoo when it diverges, nan when it cannot be determined. Fails with
// Unsupported "summation: {reason}" for what is not modelled ("a starting
// index too large" for |start| > 100,000, "a term that is not a rational
// function times a geometric factor", ...) and the zeta function's errors.
PyResultOf<SymExpr> sympy_summation(const SymExpr& e, std::string_view n, int64_t start);

}  // namespace vq
