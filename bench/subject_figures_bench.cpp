// The figures of large valid requests, where every figure runs the model
// again and again: matrices of 6 and 8 rows, ten thousand steps of the
// one-step methods, series of 100 and 500 terms, a thousand steps of the heat
// schemes, a million iterates of the logistic map. One benchmark per request, "figures/{label}": each iteration on a
// thread of its own (so nothing a thread keeps from an earlier iteration
// helps), the request solved first as the window and vq-solve solve it, then
// its figures, which alone are timed: the time the figures add to a request.
// The counter "cpu_ms" is their processor time, which a busy machine
// disturbs less than the wall time; "figures" counts them.
//
// `subject_figures_bench --requests` prints the requests, one a line, for
// vq-solve --figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "engine/records.h"
#include "engine/engine.h"
#include "figures/entry.h"
#include "py/py.h"
#include "subject.h"

namespace {

struct Request {
  const char* label;
  const char* text;
};

const Request kRequests[] = {
    {"linear_system_stability/6x6_floats",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[1.2290169488970193, -1.4146448824410034, )"
     R"(0.3, 2.7155210491, -0.0055215985, 4.1], [0.25, -3.061523, 1.5, 0.0124, 2.2, -0.7], )"
     R"([1.0, 0.125, -2.5, 0.75, -1.25, 0.3333333333333333], [0.01, -0.2, 0.3, -4.04, 1.1, 0.6], )"
     R"([1.7, 0.0, -0.5, 0.45, -5.5, 1.05], [0.2, 1.3, -0.15, 0.07, 0.9, -6.25]]"}})"},
    {"linear_system_stability/8x8_floats",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[4.8, 4.492, 3.4, 0.491, -1.3381552415, 2.5, )"
     R"(-0.7, 0.33], [1.25, -3.061523, 1.5, 0.0124, 2.2, -0.7, 0.9, -1.1], [1.0, 0.125, -2.5, 0.75, )"
     R"(-1.25, 0.3333333333333333, 0.2, 0.4], [0.01, -0.2, 0.3, -4.04, 1.1, 0.6, -0.8, 1.9], [1.7, 0.0, )"
     R"(-0.5, 0.45, -5.5, 1.05, 0.06, -0.3], [0.2, 1.3, -0.15, 0.07, 0.9, -6.25, 1.4, 0.8], [-0.9, 0.5, )"
     R"(1.1, -0.35, 0.27, 0.61, -7.1, 2.2], [0.4, -1.6, 0.8, 1.3, -0.2, 0.55, 0.15, -8.05]]"}})"},
    {"linear_system_stability/8x8_integers",
     R"({"key": "linear_system_stability", "inputs": {"A": "[[-1, 2, 0, 1, 0, 0, 0, 1], [0, -3, 1, 0, 1, 0, )"
     R"(0, 0], [1, 0, -2, 0, 0, 1, 0, 0], [0, 0, 0, -4, 1, 0, 0, 1], [1, 0, 0, 0, -5, 1, 0, 0], )"
     R"([0, 1, 0, 0, 0, -6, 1, 0], [0, 0, 1, 0, 0, 0, -7, 1], [1, 0, 0, 1, 0, 0, 0, -8]]"}})"},
    {"euler_method/n=10000",
     R"({"key": "euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"midpoint_method/n=10000",
     R"({"key": "midpoint_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"improved_euler_method/n=10000",
     R"({"key": "improved_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
     R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}})"},
    {"runge_kutta_4/n=10000",
     R"({"key": "runge_kutta_4", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, "y0": -0.27475, )"
     R"("h": 4.06607e-06, "n": 10000}})"},
    {"runge_kutta_4/t+y_n=10000",
     R"({"key": "runge_kutta_4", "inputs": {"f": "t + y", "t0": 0, "y0": 1, "h": 0.0001, "n": 10000}})"},
    {"runge_kutta_4_system/n=10000",
     R"({"key": "runge_kutta_4_system", "inputs": {"f": "(-1.283)*y + (-0.038)*x", "g": "(0.5)*x - (0.2)*y", )"
     R"("t0": 0, "x0": 1, "y0": 0, "h": 0.001, "n": 10000}})"},
    {"backward_euler_method/n=10000",
     R"({"key": "backward_euler_method", "inputs": {"f": "(-1.283)*y + (-0.038)*t", "t0": 0.0, )"
     R"("y0": -0.27475, "h": 4.06607e-06, "n": 10000}})"},
    {"wave_equation_string_series/N=100",
     R"({"key": "wave_equation_string_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x", )"
     R"("L": 1, "c": 2, "N": 100, "x": 0.25, "t": 0.3, "g": "x^5 - x^2"}})"},
    {"wave_equation_string_series/N=500",
     R"({"key": "wave_equation_string_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x", )"
     R"("L": 1, "c": 2, "N": 500, "x": 0.25, "t": 0.3, "g": "x^5 - x^2"}})"},
    {"heat_equation_series/N=500",
     R"({"key": "heat_equation_series", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4 - x^3 + x^2 - x + 1", )"
     R"("L": 3.7, "alpha": 0.3, "N": 500, "x": 1.5, "t": 0.1}})"},
    {"laplace_equation_rectangle/N=500",
     R"({"key": "laplace_equation_rectangle", "inputs": {"f": "x^6 - 3*x^5 + 2*x^4", "a": 1, "b": 2, )"
     R"("N": 500, "x": 0.5, "y": 0.5}})"},
    {"heat_ftcs_steps/50_values_n=1000",
     R"({"key": "heat_ftcs_steps", "inputs": {"u": [0, 50, 100, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, )"
     R"(12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, )"
     R"(36, 37, 38, 39, 40, 41, 42, 43, 44, 0], "r": 0.45, "n": 1000}})"},
    {"crank_nicolson_steps/50_values_n=1000",
     R"({"key": "crank_nicolson_steps", "inputs": {"u": [0, 50, 100, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, )"
     R"(11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, )"
     R"(35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 0], "r": 1, "n": 1000}})"},
    {"logistic_map_lyapunov/n=100000",
     R"({"key": "logistic_map_lyapunov", "inputs": {"r": 2.5, "x0": 0.3, "n": 100000}})"},
    {"logistic_map_lyapunov/n=1000000",
     R"({"key": "logistic_map_lyapunov", "inputs": {"r": 2.5, "x0": 0.3, "n": 1000000}})"},
    {"linear_system_solution/6x6",
     R"({"key": "linear_system_solution", "inputs": {"A": "[[-1.1, 2.3, 0.7, 1, 0, 0], [0, -3.3, 1, 0, 1, 0], )"
     R"([1, 0, -2, 0, 0, 1], [0, 0, 0, -4, 1, 0], [1, 0, 0, 0, -5, 1], [0, 1, 0, 0, 0, -6]]", )"
     R"("x0": "[1, 0, 1, 0, 1, 0]", "t": 10}})"},
};

// The processor time of the calling thread, in seconds.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Solves the request on this thread as vq-solve does, so that the figures
// that follow start from its answer; false when it does not solve.
bool solve_first(const vq::Engine& engine, const std::string& request) {
  vq::JsonParseResult parsed = vq::json_parse(request);
  if (!parsed.ok()) return false;
  const vq::SolveRequest solve_request = vq::solve_request_from_json(parsed.value);
  const uint64_t before = vq::work_steps_taken();
  const vq::Outcome answer = vq::solve(engine, solve_request.key, solve_request.inputs, solve_request.target);
  vq::remember_solved_request(parsed.value, answer, vq::work_steps_taken() - before);
  return answer.outcome == "SOLVED";
}

void figures_of(benchmark::State& state, std::string request) {
  const vq::Engine& engine = vq::model_engine();
  size_t figures = 0;
  bool solved = true;
  double cpu_seconds = 0;
  for (auto _ : state) {
    double seconds = 0;
    std::thread([&] {
      solved = solve_first(engine, request);
      const double cpu_start = thread_cpu_seconds();
      const auto start = std::chrono::steady_clock::now();
      std::string list = vq::figures_json(engine, request);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cpu_seconds += thread_cpu_seconds() - cpu_start;
      vq::JsonParseResult parsed = vq::json_parse(list);
      figures = parsed.ok() && parsed.value.is_array() ? parsed.value.items().size() : 0;
      benchmark::DoNotOptimize(list);
    }).join();
    state.SetIterationTime(seconds);
  }
  if (!solved) state.SkipWithError("not SOLVED");
  state.counters["figures"] = static_cast<double>(figures);
  state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1000, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--requests") == 0) {
    for (const Request& r : kRequests) std::printf("%s\n", r.text);
    return EXIT_SUCCESS;
  }
  for (const Request& r : kRequests) {
    benchmark::RegisterBenchmark((std::string("figures/") + r.label).c_str(), figures_of, std::string(r.text))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(0.5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
