// The operators on small ints, floats and Fractions. Every allocation (C++
// and GMP) is counted, so that the int and float paths can show they make
// none: the "allocs" counter is allocations per operation.
#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "py/py.h"
#include "py/arith.h"

namespace {

using vq::PyResult;
using vq::PyValue;

PyValue fraction(int64_t n, int64_t d) { return vq::make_fraction(vq::Rational(vq::BigInt(n), vq::BigInt(d))); }

template <PyResult (*Op)(const PyValue&, const PyValue&)>
void run_op(benchmark::State& state, const PyValue& a, const PyValue& b) {
  // A work limit would turn every step into an error; the run measures successes.
  vq::set_work_limit(vq::kNoWorkLimit);
  const uint64_t before = vq_bench::allocations_so_far();
  for (auto _ : state) {
    PyResult r = Op(a, b);
    benchmark::DoNotOptimize(r);
  }
  vq_bench::report_allocations(state, before);
}

void BM_AddInt(benchmark::State& s) { run_op<vq::py_add>(s, vq::make_int(12345), vq::make_int(678)); }
void BM_MulInt(benchmark::State& s) { run_op<vq::py_mul>(s, vq::make_int(12345), vq::make_int(678)); }
void BM_TrueDivInt(benchmark::State& s) { run_op<vq::py_truediv>(s, vq::make_int(12345), vq::make_int(678)); }
void BM_AddFloat(benchmark::State& s) { run_op<vq::py_add>(s, vq::make_float(1.5), vq::make_float(2.25)); }
void BM_MulFloat(benchmark::State& s) { run_op<vq::py_mul>(s, vq::make_float(1.5), vq::make_float(2.25)); }
void BM_TrueDivFloat(benchmark::State& s) { run_op<vq::py_truediv>(s, vq::make_float(1.5), vq::make_float(2.25)); }
void BM_AddFraction(benchmark::State& s) { run_op<vq::py_add>(s, fraction(1, 3), fraction(2, 7)); }
void BM_MulFraction(benchmark::State& s) { run_op<vq::py_mul>(s, fraction(1, 3), fraction(2, 7)); }
void BM_TrueDivFraction(benchmark::State& s) { run_op<vq::py_truediv>(s, fraction(1, 3), fraction(2, 7)); }

// The floor under every counted operator: the step counter alone.
void BM_WorkStepAlone(benchmark::State& state) {
  vq::set_work_limit(vq::kNoWorkLimit);
  for (auto _ : state) {
    vq::PyStatus step = vq::count_work_step();
    benchmark::DoNotOptimize(step);
  }
}

BENCHMARK(BM_WorkStepAlone);
BENCHMARK(BM_AddInt);
BENCHMARK(BM_MulInt);
BENCHMARK(BM_TrueDivInt);
BENCHMARK(BM_AddFloat);
BENCHMARK(BM_MulFloat);
BENCHMARK(BM_TrueDivFloat);
BENCHMARK(BM_AddFraction);
BENCHMARK(BM_MulFraction);
BENCHMARK(BM_TrueDivFraction);

}  // namespace

BENCHMARK_MAIN();
