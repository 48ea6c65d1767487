// Calling a compiled expression at a double: exp(-2*t)*sin(3*t) + t**2 as a
// function value, the way integrators and root finders call it, and the bare
// evaluator underneath for comparison.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "symbolic/pysym/eval.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/sym.h"

namespace {

using namespace vq;

SymExpr damped_wave() {
  const SymExpr t = sym_symbol("t");
  const SymExpr decay = sym_apply(SymFunc::Exp, sym_mul({sym_int(-2), t}));
  const SymExpr wave = sym_apply(SymFunc::Sin, sym_mul({sym_int(3), t}));
  return sym_add({sym_mul({decay, wave}), sym_pow(t, sym_int(2))});
}

void BM_CompiledCall(benchmark::State& state) {
  const PyValue fn = *compile_expression(damped_wave(), {"t"}, false);
  const std::vector<PyValue> args{make_float(0.7)};
  for (auto _ : state) benchmark::DoNotOptimize(call_value(fn, args));
}
BENCHMARK(BM_CompiledCall);

void BM_CompiledCallMpFlag(benchmark::State& state) {
  const PyValue fn = *compile_expression(damped_wave(), {"t"}, true);
  const std::vector<PyValue> args{make_float(0.7)};
  for (auto _ : state) benchmark::DoNotOptimize(call_value(fn, args));
}
BENCHMARK(BM_CompiledCallMpFlag);

void BM_EvaluatorOnly(benchmark::State& state) {
  const SymExpr e = damped_wave();
  double t = 0.7;
  auto lookup = [&t](std::string_view) -> std::optional<double> { return t; };
  for (auto _ : state) benchmark::DoNotOptimize(sym_eval_pyfloat(e, lookup, false));
}
BENCHMARK(BM_EvaluatorOnly);

// The same expression flattened once into a program, run at the double.
void BM_ProgramOnly(benchmark::State& state) {
  const std::vector<std::string> names{"t"};
  const FloatProgram p = float_program(damped_wave(), names);
  const double args[] = {0.7};
  for (auto _ : state) benchmark::DoNotOptimize(run_float_program(p, args));
}
BENCHMARK(BM_ProgramOnly);

// t + y, the smallest right-hand side of a one-step method, each value fed
// into the next call as a solver's steps feed it.
void BM_ProgramChainedSum(benchmark::State& state) {
  const std::vector<std::string> names{"t", "y"};
  const FloatProgram p = float_program(sym_add({sym_symbol("t"), sym_symbol("y")}), names);
  double y = 0.0;
  for (auto _ : state) {
    const double args[] = {1e-9, y};
    y = *run_float_program(p, args);
  }
  benchmark::DoNotOptimize(y);
}
BENCHMARK(BM_ProgramChainedSum);

// The pair of linear right-hand sides f = -1.283 y - 0.038 x and
// g = 0.5 x - 0.2 y at one point, as a Runge-Kutta step of a system
// evaluates them: only sums and products, the programs' quickest form.
void BM_ProgramFiniteValuePair(benchmark::State& state) {
  const std::vector<std::string> names{"t", "x", "y"};
  auto term = [](int64_t num, int64_t den, const char* name) {
    return sym_mul({sym_number(Rational(BigInt(num), BigInt(den))), sym_symbol(name)});
  };
  const FloatProgram f = float_program(sym_add({term(-1283, 1000, "y"), term(-38, 1000, "x")}), names);
  const FloatProgram g = float_program(sym_add({term(1, 2, "x"), term(-2, 10, "y")}), names);
  double x = 1.0, y = 0.5, t = 0.0;
  for (auto _ : state) {
    const double args[] = {t, x, y};
    const double fx = finite_float_program_value(f, args);
    const double gy = finite_float_program_value(g, args);
    // Kept near one, each value feeding the next call.
    x = 1.0 + 1e-3 * fx;
    y = 0.5 + 1e-3 * gy;
    t = 1e-3 * x;
  }
  benchmark::DoNotOptimize(x);
  benchmark::DoNotOptimize(y);
}
BENCHMARK(BM_ProgramFiniteValuePair);

}  // namespace

BENCHMARK_MAIN();
