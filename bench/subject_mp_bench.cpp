// The capabilities that compute in multiple precision: solve() of the inverse
// Laplace transform and the linear-system solution (answer and check), on the
// worked examples, the documented questions and the largest denominators, and
// the phase portrait's figures, whose trajectories run the linear-system
// solution many times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/records.h"
#include "figures/entry.h"
#include "subject.h"

namespace {

struct Case {
  const char* name;
  const char* key;
  vq::GivenInputs inputs;
};

vq::GivenInputs laplace(const char* F, double t) { return {{"F", std::string(F)}, {"t", t}}; }
vq::GivenInputs system(const char* A, const char* x0, double t) {
  return {{"A", std::string(A)}, {"x0", std::string(x0)}, {"t", t}};
}

const Case kCases[] = {
    // The worked examples and the other documented questions that are answered.
    {"inverse_laplace_transform/worked", "inverse_laplace_transform", laplace("(s + 3)/(s^2 + 3s + 2)", 1)},
    {"inverse_laplace_transform/complex_pair", "inverse_laplace_transform", laplace("1/(s^2 + 4)", 2)},
    {"inverse_laplace_transform/double_pole", "inverse_laplace_transform", laplace("1/(s + 1)^2", 1)},
    // Ten poles: distinct real ones, ten on the unit circle, and repeated ones.
    {"inverse_laplace_transform/ten_real_poles", "inverse_laplace_transform",
     laplace("1/((s+1)*(s+2)*(s+3)*(s+4)*(s+5)*(s+6)*(s+7)*(s+8)*(s+9)*(s+10))", 1)},
    {"inverse_laplace_transform/ten_complex_poles", "inverse_laplace_transform",
     laplace("1/(s*s*s*s*s*s*s*s*s*s + 1)", 1)},
    {"inverse_laplace_transform/five_double_poles", "inverse_laplace_transform",
     laplace("(s + 2)/((s + 1)^2*(s^2 + 1)^2*(s^2 + 2*s + 5)^2)", 1)},
    {"linear_system_solution/worked", "linear_system_solution", system("[[0, 1], [-2, -3]]", "1, 0", 1)},
    {"linear_system_solution/rotation", "linear_system_solution", system("[[0, 1], [-1, 0]]", "1, 0", 1)},
    {"linear_system_solution/6x6", "linear_system_solution",
     system("[[0, 1, 0, 0, 0, 0], [0, 0, 1, 0, 0, 0], [0, 0, 0, 1, 0, 0], [0, 0, 0, 0, 1, 0], [0, 0, 0, 0, 0, 1], "
            "[-1, -6, -15, -20, -15, -6]]",
            "1, 0, 0, 0, 0, 0", 2)},
    // A large norm: many squarings after the series.
    {"linear_system_solution/squarings", "linear_system_solution", system("[[-30, 25], [-25, -30]]", "1, 1", 3)},
};

void solve_case(benchmark::State& state, const Case& c) {
  const vq::Engine& engine = vq::model_engine();
  for (auto _ : state) {
    vq::Outcome outcome = vq::solve(engine, c.key, c.inputs, std::nullopt);
    benchmark::DoNotOptimize(outcome);
  }
  const vq::Outcome last = vq::solve(engine, c.key, c.inputs, std::nullopt);
  if (last.outcome != "SOLVED") state.SkipWithError(("not SOLVED: " + last.outcome + " " + last.message).c_str());
}

// The figures of the phase portrait's worked example: eight trajectories, each
// state a run of the linear-system solution.
void phase_portrait_figures(benchmark::State& state) {
  const vq::Engine& engine = vq::model_engine();
  const char* request = R"({"key": "phase_portrait_2x2", "inputs": {"A": "[[0, 1], [-2, -3]]"}})";
  for (auto _ : state) {
    std::string figures = vq::figures_json(engine, request);
    benchmark::DoNotOptimize(figures);
  }
  if (vq::figures_json(engine, request).size() < 100) state.SkipWithError("no figures");
}

}  // namespace

int main(int argc, char** argv) {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& state) { solve_case(state, c); })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2);
  }
  benchmark::RegisterBenchmark("phase_portrait_2x2/figures", phase_portrait_figures)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
