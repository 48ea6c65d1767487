// mp_elementary beside MPFR's own functions at the same precision, on the
// same arguments, in one run; the table at the end gives the time ratios.
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "numeric/mpelem.h"
#include "numeric/mpprec.h"
#include "numeric/pympf.h"

namespace {

using vq::MpFloat;
using vq::PyValue;

constexpr int kArgCount = 16;

// Arguments spread over a few binades and both signs (log gets magnitudes).
std::vector<MpFloat> arguments(uint64_t bits, bool positive) {
  std::vector<MpFloat> out;
  for (int i = 0; i < kArgCount; ++i) {
    MpFloat x(bits);
    mpfr_set_ui(x.raw(), static_cast<unsigned long>(7 * i + 3), MPFR_RNDN);
    mpfr_div_ui(x.raw(), x.raw(), 13, MPFR_RNDN);
    mpfr_sqrt(x.raw(), x.raw(), MPFR_RNDN);  // a full-width significand
    if (i % 3 == 0) mpfr_mul_ui(x.raw(), x.raw(), 9, MPFR_RNDN);
    // Odd entries turn negative unless the function needs a positive argument, as log does: a
    // negative one would give NaN.
    if (!positive && i % 2 == 1) mpfr_neg(x.raw(), x.raw(), MPFR_RNDN);
    out.push_back(std::move(x));
  }
  return out;
}

using MpfrUnary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct Function {
  const char* name;
  MpfrUnary mpfr;
  bool positive;
};
// The name selects the function inside mp_elementary and the pointer is its MPFR counterpart, so
// the two must agree or the ratio compares different functions.
const Function kFunctions[] = {{"exp", mpfr_exp, false}, {"log", mpfr_log, true}, {"sin", mpfr_sin, false}};
const uint64_t kPrecisions[] = {100, 300, 1000};

void engine(benchmark::State& state, const Function& f, uint64_t bits) {
  // The precision is set outside the function's arguments, so it is put back at the end for
  // whatever runs next.
  const uint64_t previous = vq::mp_set_precision(bits);
  std::vector<PyValue> values;
  for (MpFloat& x : arguments(bits, f.positive)) {
    values.push_back(PyValue::from_box(vq::PyKind::Mpf, new vq::MpfBox(std::move(x))));
  }
  int i = 0;
  for (auto _ : state) {
    std::optional<vq::PyResult> r = vq::mp_elementary(f.name, values[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kArgCount;
  }
  vq::mp_restore_precision(previous);
}

void library(benchmark::State& state, const Function& f, uint64_t bits) {
  std::vector<MpFloat> xs = arguments(bits, f.positive);
  mpfr_t r;
  // MPFR rounds to the precision of its destination, so this sets the work it does. The one result
  // is reused, while the engine's loop makes and destroys a result in each iteration.
  mpfr_init2(r, static_cast<mpfr_prec_t>(bits));
  int i = 0;
  for (auto _ : state) {
    f.mpfr(r, xs[i].raw(), MPFR_RNDN);
    benchmark::DoNotOptimize(r);
    i = (i + 1) % kArgCount;
  }
  mpfr_clear(r);
}

std::string key(const char* who, const char* name, uint64_t bits) {
  return std::string(who) + "/" + name + "/" + std::to_string(bits);
}

// Keeps each benchmark's time per iteration for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows such as means are skipped; when a benchmark is repeated, the last
      // repetition's time stays.
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Function& f : kFunctions) {
    for (uint64_t bits : kPrecisions) {
      // The lambdas run after this loop has ended: f refers to an element of the static table, and
      // bits is copied.
      benchmark::RegisterBenchmark(key("mp_elementary", f.name, bits).c_str(),
                                   [&f, bits](benchmark::State& s) { engine(s, f, bits); });
      benchmark::RegisterBenchmark(key("mpfr", f.name, bits).c_str(),
                                   [&f, bits](benchmark::State& s) { library(s, f, bits); });
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nmp_elementary time / MPFR time (target: at most 3)\n");
  // These headings are written by hand and must follow the order of kPrecisions.
  std::printf("%-6s %8s %8s %8s\n", "", "100", "300", "1000");
  for (const Function& f : kFunctions) {
    std::printf("%-6s", f.name);
    for (uint64_t bits : kPrecisions) {
      auto ours = reporter.times.find(key("mp_elementary", f.name, bits));
      auto theirs = reporter.times.find(key("mpfr", f.name, bits));
      // A filter on the command line can leave out either side; a dash then stands in for the
      // ratio.
      if (ours == reporter.times.end() || theirs == reporter.times.end() || theirs->second <= 0) {
        std::printf(" %8s", "-");
      } else {
        std::printf(" %8.2f", ours->second / theirs->second);
      }
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
