// quad of exp(-x**2) on [0, inf) and of sin on [0, pi] at 53 and 100 bits,
// and exp at 1000 bits, as the mpmath work-alike computes them. The
// integrands are compiled expressions, the form the subject's procedures
// integrate. bench/pymp_vs_mpmath.sh runs the same calls in Python's mpmath
// and prints both side by side.
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "symbolic/pysym/compile.h"
#include "symbolic/sym.h"

namespace {

using vq::PyValue;
using vq::SymExpr;

struct PrecisionScope {
  explicit PrecisionScope(uint64_t bits) : previous(vq::mp_set_precision(bits)) {}
  ~PrecisionScope() { vq::mp_restore_precision(previous); }
  uint64_t previous;
};

PyValue compiled(const SymExpr& e) {
  vq::PyResult f = vq::compile_expression(e, {"x"}, false);
  return f.ok() ? *f : vq::make_none();
}

void run_quad(benchmark::State& state, const SymExpr& integrand, double high) {
  PrecisionScope scope(static_cast<uint64_t>(state.range(0)));
  const PyValue f = compiled(integrand);
  const PyValue points = vq::make_list({vq::make_float(0.0), vq::make_float(high)});
  for (auto _ : state) {
    vq::PyResult r = vq::mp_quad(f, points, {});
    if (!r.ok()) {
      state.SkipWithError(r.error().debug_text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_QuadGaussianHalfLine(benchmark::State& state) {
  const SymExpr x = vq::sym_symbol("x");
  const SymExpr e = vq::sym_apply(vq::SymFunc::Exp, vq::sym_neg(vq::sym_pow(x, vq::sym_int(2))));
  run_quad(state, e, INFINITY);
}
BENCHMARK(BM_QuadGaussianHalfLine)->Arg(53)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_QuadSinHalfPeriod(benchmark::State& state) {
  run_quad(state, vq::sym_apply(vq::SymFunc::Sin, vq::sym_symbol("x")), M_PI);
}
BENCHMARK(BM_QuadSinHalfPeriod)->Arg(53)->Arg(100)->Unit(benchmark::kMicrosecond);

// exp(sqrt(2)) as an mpf, through the mpmath work-alike's elementary entry.
void BM_MpExp(benchmark::State& state) {
  const uint64_t bits = static_cast<uint64_t>(state.range(0));
  PrecisionScope scope(bits);
  vq::MpFloat x(bits);
  mpfr_sqrt_ui(x.raw(), 2, MPFR_RNDN);
  const PyValue v = vq::mpf_result_value(std::move(x));
  for (auto _ : state) {
    std::optional<vq::PyResult> r = vq::mp_elementary("exp", v);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_MpExp)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
