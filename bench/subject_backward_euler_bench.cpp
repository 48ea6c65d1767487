// solve() of backward Euler requests as vq-solve reads them (every number a
// text), check included: refusals of a step whose equation has no root or
// whose branch of roots turns back, and ordinary runs of an f polynomial in
// y. Each iteration takes the next start of a pool of 256, so that no answer
// or verdict kept for one request serves the next. The source builds against
// an earlier build of the engine as it is, to set the two side by side:
//
//   build/bench/subject_backward_euler_bench --benchmark_format=json > after.json
//   (the same file in an earlier checkout's bench/, built there) > before.json
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/records.h"
#include "subject.h"

namespace {

struct Case {
  const char* name;
  const char* f;
  const char* t0;
  double y0, y0_spacing;
  const char* h;
  const char* n;
  const char* outcome;
};

const Case kCases[] = {
    // Three roots, none on the branch from y0, which turns back at h = 0.049.
    {"refusal/branch turns back", "y^3 - 2*y", "0", 1.999, 1e-7, "1", "1", "INVALID_INPUT"},
    // Y = y0 + Y^2 has no real root.
    {"refusal/no real root", "y^2", "0", 1.0, 1e-6, "1", "1", "INVALID_INPUT"},
    // The first step takes one of three roots; the third has three and a
    // branch that turns back.
    {"refusal/at step 3", "1.541*y^5 - 1.028*y^2 - 2.028", "0.6232", 1.001, 1e-9, "0.469", "3", "INVALID_INPUT"},
    // Two roots a step, the far one named.
    {"ordinary/logistic n=10", "y*(1 - y)", "0", 0.5, 1e-4, "0.1", "10", "SOLVED"},
    {"ordinary/y^2 n=5", "y*y", "0", 1.0, 1e-6, "0.1", "5", "SOLVED"},
    {"ordinary/logistic n=1000", "y*(1 - y)", "0", 0.5, 1e-4, "0.01", "1000", "SOLVED"},
    // Two roots 9e-7 apart: the branch reaches the lower just before it turns.
    {"ordinary/y^2 next to the turn", "y^2", "0", 0.4999999999999, -1e-15, "0.5", "1", "SOLVED"},
};

constexpr int kPool = 256;

std::string number_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

vq::GivenInputs inputs_of(const Case& c, int i) {
  return {{"f", std::string(c.f)},
          {"t0", std::string(c.t0)},
          {"y0", number_text(c.y0 + c.y0_spacing * i)},
          {"h", std::string(c.h)},
          {"n", std::string(c.n)}};
}

void solve_case(benchmark::State& state, const Case& c) {
  const vq::Engine& engine = vq::model_engine();
  std::vector<vq::GivenInputs> pool;
  for (int i = 0; i < kPool; ++i) pool.push_back(inputs_of(c, i));
  const vq::Outcome first = vq::solve(engine, "backward_euler_method", pool[0], std::nullopt);
  if (first.outcome != c.outcome) {
    state.SkipWithError((std::string("not ") + c.outcome + ": " + first.outcome + " " + first.message).c_str());
    return;
  }
  size_t i = 1;
  for (auto _ : state) {
    vq::Outcome outcome = vq::solve(engine, "backward_euler_method", pool[i], std::nullopt);
    benchmark::DoNotOptimize(outcome);
    i = (i + 1) % pool.size();
  }
}

int register_cases() {
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("backward_euler_method/") + c.name).c_str(),
                                 [&c](benchmark::State& state) { solve_case(state, c); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  register_cases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
