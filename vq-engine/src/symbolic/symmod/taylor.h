#pragma once
// Taylor coefficients of expressions along a line, in double precision.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"

namespace vq {

// The value and slope of a variable along the line of a Taylor expansion.
struct SeriesSeed {
  double value = 0.0;
  double slope = 0.0;
};

// The seed of a variable by its name, or nothing for a name it does not know.
// A non-owning reference to a callable that outlives the expansion.
class SeriesLookup {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SeriesLookup> && !std::is_function_v<F>)
  SeriesLookup(const F& f)  // NOLINT: implicit from any callable is intended
      : ctx_(static_cast<const void*>(&f)), fn_([](const void* c, std::string_view n) -> std::optional<SeriesSeed> {
          return (*static_cast<const F*>(c))(n);
        }) {}
  std::optional<SeriesSeed> operator()(std::string_view name) const { return fn_(ctx_, name); }

 private:
  const void* ctx_;
  std::optional<SeriesSeed> (*fn_)(const void*, std::string_view);
};

// c_0..c_n of t -> e(x0 + t*d) at t = 0, every variable seeded by the lookup.
// Value for an unknown name, zoo, nan and Abs at 0; ZeroDivision where a
// divisor's value or the base of a fractional power or log is 0; NotReal for
// real functions outside their domain; Overflow for a whole exponent beyond
// 32 bits or too large to expand in turn at this n (its products would pass
// 2**28 multiply-adds), and for n above kMaxDerivativeOrder.
BasicResult<std::vector<double>, EvalError> taylor_coefficients(const SymExpr& e, SeriesLookup lookup, uint64_t n);

}  // namespace vq
