// The summations and limits that used to work for seconds, each one call of
// sympy.summation or sympy.limit by name, in this process (no start-up, no
// printing of the answer). bench/series_calls.sh times the same calls through
// vq-call, beside an earlier build's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "symbolic/symmod/call.h"
#include "symbolic/symparse.h"

namespace {

using namespace vq;

constexpr double kInf = std::numeric_limits<double>::infinity();

SymExpr parse(const char* text, const char* name) {
  const std::vector<std::string> names = {name};
  return parse_expression_text(text, names).value();
}

void summation(benchmark::State& state, const char* term, int64_t start) {
  const std::vector<PyValue> args = {sym_expr_value(parse(term, "n")),
                                     make_tuple({make_str("n"), make_int(start), make_float(kInf)})};
  for (auto _ : state) benchmark::DoNotOptimize(sympy_call("summation", args));
}

void limit_right(benchmark::State& state, const char* e) {
  const std::vector<PyValue> args = {sym_expr_value(parse(e, "x")), make_str("x"), make_int(0), make_str("+")};
  for (auto _ : state) benchmark::DoNotOptimize(sympy_call("limit", args));
}

// Refused: the correction before the start is too large.
BENCHMARK_CAPTURE(summation, InverseFourthPowersFrom100000, "1/n**4", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, InverseSquaresFrom100000, "1/n**2", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, InverseCubesFrom100000, "1/n**3", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, TwoOrdersFrom70000, "(n+1)/n**4", 70000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, HalvesOverNFrom100000, "(1/2)**n/n", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, AlternatingSquaresFrom100000, "(-1)**n/n**2", 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(summation, PoleAboveTheStart, "1/(n-199999/2)**2", 0)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(limit_right, ExpSinOnePlusRoot, "exp(sin(1 + sqrt(x)))")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(limit_right, SinSinOnePlusRoot, "sin(sin(1 + sqrt(x)))")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(limit_right, SinSinMinusTwoPlusRoot, "sin(sin(-2 + sqrt(x)))")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(limit_right, AtanSinOfSum, "atan(sin(((x-1)+(x-1))+((x)**(1/2))))")->Unit(benchmark::kMillisecond);
// Past the work allowance, answered by the value at the point.
BENCHMARK_CAPTURE(limit_right, PastTheAllowance, "log(sin(exp(sqrt(sqrt(x)) + cos(x))))")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
