// Building canonical expressions: a product of twenty linear factors and sums
// of a thousand terms; then, where python3 has sympy, the same constructions
// timed there, side by side.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "symbolic/sym.h"

extern char** environ;

namespace {

using namespace vq;

// (x+1)*(x+2)*...*(x+20), one n-ary product.
void BM_ProductOf20LinearFactors(benchmark::State& state) {
  SymExpr x = sym_symbol("x");
  for (auto _ : state) {
    std::vector<SymExpr> fs;
    for (int k = 1; k <= 20; ++k) fs.push_back(sym_add({x, sym_int(k)}));
    benchmark::DoNotOptimize(sym_mul(std::move(fs)));
  }
}
BENCHMARK(BM_ProductOf20LinearFactors);

// The same product built one factor at a time, as r = r*(x+k).
void BM_ProductOf20LinearFactorsStepwise(benchmark::State& state) {
  SymExpr x = sym_symbol("x");
  for (auto _ : state) {
    SymExpr r = sym_int(1);
    for (int k = 1; k <= 20; ++k) r = sym_mul2(r, sym_add({x, sym_int(k)}));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ProductOf20LinearFactorsStepwise);

// k*x**k for k = 1..1000, in one sum.
void BM_SumOf1000PowerTerms(benchmark::State& state) {
  SymExpr x = sym_symbol("x");
  for (auto _ : state) {
    std::vector<SymExpr> ts;
    ts.reserve(1000);
    for (int k = 1; k <= 1000; ++k) ts.push_back(sym_mul2(sym_int(k), sym_pow(x, sym_int(k))));
    benchmark::DoNotOptimize(sym_add(std::move(ts)));
  }
}
BENCHMARK(BM_SumOf1000PowerTerms);

// x999 + ... + x0: a thousand symbols given in reverse order.
void BM_SumOf1000Symbols(benchmark::State& state) {
  std::vector<SymExpr> syms;
  for (int k = 999; k >= 0; --k) syms.push_back(sym_symbol("x" + std::to_string(k)));
  for (auto _ : state) benchmark::DoNotOptimize(sym_add(syms));
}
BENCHMARK(BM_SumOf1000Symbols);

// x + 2*x + ... + 1000*x: like terms collected into one.
void BM_SumOf1000LikeTerms(benchmark::State& state) {
  SymExpr x = sym_symbol("x");
  for (auto _ : state) {
    std::vector<SymExpr> ts;
    ts.reserve(1000);
    for (int k = 1; k <= 1000; ++k) ts.push_back(sym_mul2(sym_int(k), x));
    benchmark::DoNotOptimize(sym_add(std::move(ts)));
  }
}
BENCHMARK(BM_SumOf1000LikeTerms);

// The same constructions in sympy, with its cache off so that each round
// builds afresh as ours does. Prints "name seconds-per-build" lines.
const char* const kSympyScript = R"PY(
import os, sys, timeit
try:
    import sympy
except ImportError:
    print("missing"); sys.exit(0)
x = sympy.Symbol('x')
syms = sympy.symbols('x0:1000')[::-1]
def stepwise():
    r = sympy.Integer(1)
    for k in range(1, 21):
        r = r * (x + k)
    return r
cases = {
  'BM_ProductOf20LinearFactors': lambda: sympy.Mul(*[x + k for k in range(1, 21)]),
  'BM_ProductOf20LinearFactorsStepwise': stepwise,
  'BM_SumOf1000PowerTerms': lambda: sympy.Add(*[k * x**k for k in range(1, 1001)]),
  'BM_SumOf1000Symbols': lambda: sympy.Add(*syms),
  'BM_SumOf1000LikeTerms': lambda: sympy.Add(*[k * x for k in range(1, 1001)]),
}
print("version", sympy.__version__)
for name, f in cases.items():
    t = timeit.Timer(f)
    n, _ = t.autorange()
    best = min(t.repeat(3, n)) / n
    print(name, best)
)PY";

// Runs python3 with the script and returns its output; empty when it cannot run.
std::string run_sympy() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  posix_spawn_file_actions_adddup2(&acts, fds[1], 1);
  posix_spawn_file_actions_addclose(&acts, fds[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("SYMPY_USE_CACHE=", 0) != 0) env.emplace_back(*e);
  env.emplace_back("SYMPY_USE_CACHE=no");
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = "python3", dash_c = "-c", script = kSympyScript;
  char* argv[] = {prog.data(), dash_c.data(), script.data(), nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "python3", &acts, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&acts);
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status;
    waitpid(pid, &status, 0);
  }
  close(fds[0]);
  return out;
}

// Keeps the time per iteration of each run for the side-by-side table.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::string out = run_sympy();
  if (out.empty()) {
    std::printf("\nsympy: python3 could not be run; no side-by-side.\n");
    return 0;
  }
  if (out.rfind("missing", 0) == 0) {
    std::printf("\nsympy: not installed; no side-by-side.\n");
    return 0;
  }
  std::istringstream in(out);
  std::string name, version;
  std::printf("\n%-40s %14s %14s %10s\n", "construction", "ours (us)", "sympy (us)", "speed-up");
  while (in >> name) {
    if (name == "version") {
      in >> version;
      continue;
    }
    double sympy_s;
    in >> sympy_s;
    auto it = reporter.seconds.find(name);
    if (it == reporter.seconds.end()) continue;
    std::printf("%-40s %14.2f %14.2f %9.0fx\n", name.c_str(), it->second * 1e6, sympy_s * 1e6, sympy_s / it->second);
  }
  std::printf("(sympy %s, cache off, best of 3)\n", version.c_str());
  return 0;
}
