// == and < across the numeric kinds. Names follow "<op>/<left>_<right>" so
// that compare_vs_cpython.py can time the same expression in CPython.
#include <benchmark/benchmark.h>

#include "py/compare.h"

namespace {

using vq::PyValue;

PyValue frac(int64_t n, int64_t d) { return vq::make_fraction(vq::Rational(vq::BigInt(n), vq::BigInt(d))); }

// The operands are reloaded each time, as a caller holding them in memory
// would; otherwise the compiler could hoist an inlined comparison out of the loop.
void eq(benchmark::State& state, PyValue a, PyValue b) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(vq::py_eq(a, b));
  }
}
void lt(benchmark::State& state, PyValue a, PyValue b) {
  // A work limit would turn every step into an error; the run measures successes.
  vq::set_work_limit(vq::kNoWorkLimit);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    auto r = vq::py_lt(a, b);
    benchmark::DoNotOptimize(r.ok());
  }
}

BENCHMARK_CAPTURE(eq, int_int, vq::make_int(12345), vq::make_int(12346));
BENCHMARK_CAPTURE(eq, int_float, vq::make_int(12345), vq::make_float(12345.5));
BENCHMARK_CAPTURE(eq, float_float, vq::make_float(0.1), vq::make_float(0.2));
BENCHMARK_CAPTURE(eq, int_fraction, vq::make_int(3), frac(7, 2));
BENCHMARK_CAPTURE(eq, fraction_float, frac(7, 2), vq::make_float(3.5));
BENCHMARK_CAPTURE(eq, fraction_fraction, frac(7, 2), frac(7, 3));
BENCHMARK_CAPTURE(lt, int_int, vq::make_int(12345), vq::make_int(12346));
BENCHMARK_CAPTURE(lt, int_float, vq::make_int(12345), vq::make_float(12345.5));
BENCHMARK_CAPTURE(lt, float_float, vq::make_float(0.1), vq::make_float(0.2));
BENCHMARK_CAPTURE(lt, int_fraction, vq::make_int(3), frac(7, 2));
BENCHMARK_CAPTURE(lt, fraction_float, frac(7, 2), vq::make_float(3.5));
BENCHMARK_CAPTURE(lt, fraction_fraction, frac(7, 2), frac(7, 3));

}  // namespace

BENCHMARK_MAIN();
