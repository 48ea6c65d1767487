#pragma once
// The entries of the limit engine that the symbolic module and the helpers
// call: limits at infinity and one-sided limits at a point. The engine's own
// expansions are in series/pylimit.h.
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "py/py.h"
#include "symbolic/sym.h"
#include "symbolic/symmod/limit.h"

namespace vq {

// The steps of work (series/pylimit.h, ExpansionWork) one one-sided limit may
// take, its expansion and the fallback of a limit at a point together; past
// them a limit at a point is answered by the value there when the expression
// is continuous, and otherwise, like a limit at infinity, not at all
// ("the limit does not exist or could not be determined").
inline constexpr uint64_t kLimitWorkAllowance = 2000000;

// The limit of e as the named variable tends to side * infinity (side +1 or
// -1), or the NotModelled reason why the expansion gives none.
BasicResult<LimitOutcome, NotModelled> sym_asymptotic_series(const SymExpr& e, std::string_view name, int side);
// The one-sided limit at the point from the right (side +1) or the left (-1),
// by the expansion and else by the leading Taylor terms of a quotient; fails
// with Unsupported "limit at a point: {}" around the expansion's NotModelled.
PyResultOf<LimitOutcome> limit_at_point(const SymExpr& e, std::string_view name, const SymExpr& point, int side);

}  // namespace vq
