// solve() of every worked example of the subject's capabilities, check
// included: one benchmark per capability, named after its key.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/records.h"
#include "subject.h"
#include "base/numtext.h"

namespace {

struct Example {
  std::string key;
  vq::GivenInputs inputs;
};

// Reads "solve('key', a=1, p='0, 8', ...)" into a key and given inputs.
bool read_structured_example(std::string_view text, Example* out) {
  auto skip = [&](size_t i) {
    while (i < text.size() && text[i] == ' ') ++i;
    return i;
  };
  size_t open = text.find("('");
  if (open == std::string_view::npos) return false;
  size_t close = text.find('\'', open + 2);
  if (close == std::string_view::npos) return false;
  out->key = std::string(text.substr(open + 2, close - open - 2));
  size_t i = close + 1;
  while (true) {
    i = skip(i);
    if (i >= text.size() || text[i] == ')') return true;
    if (text[i] != ',') return false;
    i = skip(i + 1);
    size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) return false;
    std::string name(text.substr(i, eq - i));
    i = eq + 1;
    if (text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) return false;
      out->inputs.emplace_back(name, std::string(text.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else {
      size_t end = text.find_first_of(",)", i);
      if (end == std::string_view::npos) return false;
      std::string number(text.substr(i, end - i));
      auto value = vq::parse_decimal_double(number);
      if (!value) return false;
      out->inputs.emplace_back(name, *value);
      i = end;
    }
  }
}

void solve_example(benchmark::State& state, Example example, std::string expected_outcome) {
  const vq::Engine& engine = vq::model_engine();
  for (auto _ : state) {
    vq::Outcome outcome = vq::solve(engine, example.key, example.inputs, std::nullopt);
    benchmark::DoNotOptimize(outcome);
  }
  vq::Outcome last = vq::solve(engine, example.key, example.inputs, std::nullopt);
  if (last.outcome != expected_outcome)
    state.SkipWithError(("not " + expected_outcome + ": " + last.outcome + " " + last.message).c_str());
}

// Long runs beside the worked examples, each named after its key and inputs.
struct LongRun {
  std::string name;
  std::string example;
  const char* outcome;
};

// A grid of 200 values (the most a vector input takes) on one arch of a sine,
// as the text of a vector input; bench/loops_vs_cpython.py builds the same one.
std::string sine_grid_text() {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    if (i > 0) text += ", ";
    text += vq::double_to_shortest(100.0 * std::sin(3.141592653589793 * i / 199.0));
  }
  return text;
}

std::vector<LongRun> long_runs() {
  const std::string grid = sine_grid_text();
  std::vector<LongRun> runs = {
      // A million averaged iterates (and again for the check).
      {"logistic_map_lyapunov/n=1000000", "solve('logistic_map_lyapunov', r=2.5, x0=0.3, n=1000000)", "SOLVED"},
      // A chaotic orbit is refused after a million settling iterates.
      {"logistic_map_lyapunov/chaotic", "solve('logistic_map_lyapunov', r=3.9, x0=0.3, n=1000)", "INVALID_INPUT"},
      {"heat_ftcs_steps/n=1000", "solve('heat_ftcs_steps', u='" + grid + "', r=0.25, n=1000)", "SOLVED"},
      {"crank_nicolson_steps/n=1000", "solve('crank_nicolson_steps', u='" + grid + "', r=1, n=1000)", "SOLVED"},
      {"explicit_step_limit/rk4", "solve('explicit_step_limit', method='rk4', lam=-20)", "SOLVED"},
  };
  // The most steps each stepping capability takes, on t + y and on a right-hand
  // side with a function call.
  for (const char* key : {"euler_method", "improved_euler_method", "midpoint_method", "runge_kutta_4",
                          "backward_euler_method"}) {
    runs.push_back({std::string(key) + "/n=10000", std::string("solve('") + key +
                                                       "', f='t + y', t0=0, y0=1, h=0.0001, n=10000)",
                    "SOLVED"});
    runs.push_back({std::string(key) + "/n=10000/sin", std::string("solve('") + key +
                                                           "', f='-2*y + sin(t)', t0=0, y0=1, h=0.0001, n=10000)",
                    "SOLVED"});
  }
  // Equilibria whose sizes span six hundred orders of magnitude: the root
  // isolation halves the binades between them, not the distance.
  runs.push_back({"autonomous_equilibria/1e-300 to 3e300",
                  "solve('autonomous_equilibria', f='(y - 1e-300)*(y - 2e-300)*(y-3e-300)*(y-1e300)*(y-2e300)*"
                  "(y-3e300)*(y+1)*(y+1.0000000000001)')",
                  "SOLVED"});
  runs.push_back({"autonomous_equilibria/1e-300 to 8e-300",
                  "solve('autonomous_equilibria', f='(y - 1e-300)*(y - 2e-300)*(y-3e-300)*(y-4e-300)*(y-5e-300)*"
                  "(y-6e-300)*(y-7e-300)*(y-8e-300)')",
                  "SOLVED"});
  runs.push_back({"autonomous_equilibria/irrational among 1e300",
                  "solve('autonomous_equilibria', f='(y^3 - 2)*(y - 1e-300)*(y-2e-300)*(y-1e300)*(y^2-3e300)')",
                  "SOLVED"});
  runs.push_back({"runge_kutta_4_system/n=10000",
                  "solve('runge_kutta_4_system', f='y', g='-x', t0=0, x0=1, y0=0, h=0.001, n=10000)", "SOLVED"});
  runs.push_back({"runge_kutta_4_system/n=10000/sin",
                  "solve('runge_kutta_4_system', f='y', g='-sin(x)', t0=0, x0=1, y0=0, h=0.001, n=10000)",
                  "SOLVED"});
  return runs;
}

int register_examples() {
  int count = 0;
  for (const auto& procedure : vq::model_engine().pack.procedures) {
    Example example;
    if (!read_structured_example(procedure.structured_example, &example)) continue;
    benchmark::RegisterBenchmark(procedure.key.c_str(), solve_example, example, std::string("SOLVED"))->MinTime(0.2);
    ++count;
  }
  for (const LongRun& run : long_runs()) {
    Example example;
    if (!read_structured_example(run.example, &example)) continue;
    benchmark::RegisterBenchmark(run.name.c_str(), solve_example, example, std::string(run.outcome))
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  register_examples();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
