// Stand-ins for the limit engine, which works with asymptotic series and is
// not part of the build yet. Each entry answers that the engine
// is missing, so no caller ever mistakes its absence for an answer.
#include <string>

#include "symbolic/symmod.h"

namespace vq {
namespace {

constexpr const char* kMissing = "the summation and limit engine is not built yet";

}  // namespace

BasicResult<LimitOutcome, NotModelled> limit_at_infinity(const SymExpr&, std::string_view, int) {
  return NotModelled{kMissing};
}

PyResultOf<LimitOutcome> limit_at_point(const SymExpr&, std::string_view, const SymExpr&, int) {
  return py_unsupported("limit at a point: " + NotModelled{kMissing}.debug_text());
}

}  // namespace vq
