// The numerical-methods capabilities through solve: the answers a user sees,
// the operation order that fixes their last digits, and the refusals.
#include "procedures/numerical/numerical.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "answer_text.h"
#include "decimal_boundaries.h"
#include "work_meter.h"
#include "handwritten/handwritten.h"
#include "handwritten/text_function.h"
#include "procedures/numerical/kept_steps.h"
#include "procedures/numerical/step_rounding.h"
#include "procedures/toolkit.h"
#include "procedures/typed_inputs.h"
#include "py/builtins.h"
#include "py/kept.h"
#include "py/pyfrac.h"
#include "py/text.h"
#include "symbolic/sym.h"

namespace vq {
namespace numerical_test {

using answertest::expect_answers;

std::string show(const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().debug_text(); }

// The four rules on f = t + y and on the logistic y (1 - y), where the two
// second-order rules part.
TEST(OneStepMethods, RulesInTheirOperationOrder) {
  struct Case {
    const char* inputs;
    const char* t_n;
    const char* euler;
    const char* heun;
    const char* midpoint;
    const char* rk4;
  };
  const Case cases[] = {
      {R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 1})j", "0.1", "1.1", "1.11", "1.11", "1.11034166667"},
      {R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j", "0.2", "1.22", "1.24205", "1.24205", "1.2428051417"},
      {R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.1, "n": 10})j", "1.0", "3.1874849202", "3.42816169322",
       "3.42816169322", "3.43655948827"},
      {R"j({"f": "t + y", "t0": 0, "y0": 2, "h": 0.1, "n": 2})j", "0.2", "2.43", "2.463075", "2.463075", "2.46420771255"},
      {R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0.24, "n": 2})j", "0.48", "1.5952", "1.73970688", "1.73970688",
       "1.75211366552"},
      {R"j({"f": "y*(1 - y)", "t0": 0, "y0": 0.5, "h": 0.1, "n": 1})j", "0.1", "0.525", "0.52496875", "0.524984375",
       "0.524979186176"},
  };
  for (const Case& c : cases) {
    const std::pair<const char*, const char*> rules[] = {{"euler_method", c.euler},
                                                         {"improved_euler_method", c.heun},
                                                         {"midpoint_method", c.midpoint},
                                                         {"runge_kutta_4", c.rk4}};
    for (const auto& [key, y_n] : rules)
      EXPECT_EQ(answertest::answer_text(key, c.inputs),
                std::string(R"(SOLVED {"y_n":)") + y_n + R"(,"t_n":)" + c.t_n + "}")
          << key << " " << c.inputs;
  }
}

TEST(OneStepMethods, OverflowAndRefusals) {
  constexpr const char* kOverflow = "INVALID_INPUT the numerical solution overflows";
  expect_answers("euler_method", {
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 100, "n": 49})j", R"j(SOLVED {"y_n":1.62834833846e+98,"t_n":4900.0})j"},
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 100, "n": 50})j", kOverflow},
      // A size of exactly 1e100 passes; twice that fails at the first step.
      {R"j({"f": "0", "t0": 0, "y0": 1e100, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":1e+100,"t_n":0.2})j"},
      {R"j({"f": "0", "t0": 0, "y0": 2e100, "h": 0.1, "n": 2})j", kOverflow},
      // The second step's evaluation fails; nothing of the first is given.
      {R"j({"f": "1/(t - 0.1)", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j",
       "INVALID_INPUT the expression is not defined there (ZeroDivisionError)"},
      // f is read before any number is looked at.
      {R"j({"f": "x + y", "t0": 0, "y0": 1, "h": -0.1, "n": 2})j",
       "INVALID_INPUT cannot read the expression 'x + y': unknown name: x"},
      {R"j({"f": "t + y", "t0": 0, "y0": 1, "h": 0, "n": 2})j", "INVALID_INPUT the step h must be positive"},
  });
  expect_answers("runge_kutta_4", {
      {R"j({"f": "0", "t0": 0, "y0": 1e100, "h": 0.5, "n": 10000})j", R"j(SOLVED {"y_n":1e+100,"t_n":5000.0})j"},
  });
  const PyValue F = *call_handwritten("differential_equations:_fn", {make_str("t + y")});
  auto run = [&](PyValue t0, PyValue h, int64_t n) {
    return show(one_step_solve(OneStepMethod::Rk4, F, t0, make_float(1), h, make_int(n)));
  };
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(run(make_float(inf), make_float(-0.1), 0), R"(Value("every input must be a finite number"))");
  EXPECT_EQ(run(make_float(0), make_float(-0.1), 0), R"(Value("the step h must be positive"))");
  for (int64_t n : {0, 10001})
    EXPECT_EQ(run(make_float(0), make_float(0.1), n), R"(Value("the number of steps n must be between 1 and 10000"))")
        << n;
  EXPECT_EQ(run(make_float(0), make_float(0.1), 1), "{'y_n': 1.11034166667, 't_n': 0.1}");
  const PyValue zero = *call_handwritten("differential_equations:_fn", {make_str("0")});
  EXPECT_EQ(show(one_step_solve(OneStepMethod::Euler, zero, make_float(1e308), make_float(1), make_float(1e308),
                                make_int(1))),
            R"j(Value("the result is not finite (it overflows)"))j")
      << "t0 + n h beyond the double range";
}

// With float times the steps go in doubles; with an int t0 every step stays
// on the runtime's operations. Both give the same answers and errors after
// the same work steps, and meet any work limit at the same operation.
TEST(OneStepMethods, StepsInDoublesMatchTheRuntimesOperations) {
  struct Case {
    const char* f;
    int t0;
    double y0, h;
    int64_t n;
  };
  const Case cases[] = {
      {"t + y", 0, 1, 0.001, 300},
      {"-2*y + sin(t)", 1, 1, 0.01, 200},
      {"y", 0, 1, 100, 50},              // overflows at the last step
      {"1/(t - 0.1)", 0, 1, 0.1, 3},     // ZeroDivisionError at a later stage
      {"sqrt(1 - t)", 0, 1, 0.3, 5},     // ValueError once t passes 1
      {"exp(y)", 0, 1, 1, 10},           // OverflowError
      {"log(y)", 0, 0, 0.1, 2},          // at the very first evaluation
      {"1e300*y*y", 0, 1e5, 1, 4},       // an evaluation that is not finite
  };
  const std::pair<OneStepMethod, const char*> methods[] = {{OneStepMethod::Euler, "euler"},
                                                           {OneStepMethod::Heun, "heun"},
                                                           {OneStepMethod::Midpoint, "midpoint"},
                                                           {OneStepMethod::Rk4, "rk4"}};
  for (const Case& c : cases) {
    const PyValue F = *call_handwritten("differential_equations:_fn", {make_str(c.f)});
    for (const auto& [method, name] : methods) {
      auto run = [&, method = method](PyValue t0, PyValue y0) {
        return [=] { return one_step_solve(method, F, t0, y0, make_float(c.h), make_int(c.n)); };
      };
      const std::string label = std::string(name) + " " + c.f;
      worktest::expect_same_work(label, run(make_float(c.t0), make_float(c.y0)),
                                 run(make_int(c.t0), make_float(c.y0)));
      // An int y0 takes the first step on the runtime's operations, the
      // rest in doubles.
      if (c.y0 == std::trunc(c.y0) && std::fabs(c.y0) < 1e9)
        worktest::expect_same_work(label + " from an int", run(make_float(c.t0), make_int(static_cast<int64_t>(c.y0))),
                                   run(make_int(c.t0), make_int(static_cast<int64_t>(c.y0))));
    }
  }
}

// An answer's check runs its request once more, with f's compiled functions
// kept from the first run: it gives the same answer after the same work
// steps, and under a work limit short of the whole it meets the limit where
// a run on the runtime's operations does. A request that differs in any
// number (here the last bit of y0) gives what the runtime's operations give.
TEST(OneStepMethods, ChecksRunGivesTheAnswersEndWithItsWork) {
  const PyValue F = *call_handwritten("differential_equations:_fn", {make_str("-2*y + sin(t)")});
  const std::pair<OneStepMethod, const char*> methods[] = {{OneStepMethod::Euler, "euler"},
                                                           {OneStepMethod::Heun, "heun"},
                                                           {OneStepMethod::Midpoint, "midpoint"},
                                                           {OneStepMethod::Rk4, "rk4"}};
  for (const auto& [method, name] : methods) {
    auto run = [&, method = method](PyValue t0, double y0) {
      return [=] { return one_step_solve(method, F, t0, make_float(y0), make_float(0.01), make_int(300)); };
    };
    const worktest::Metered answer = worktest::metered(run(make_float(1), 1.0));
    const worktest::Metered general = worktest::metered(run(make_int(1), 1.0));
    EXPECT_EQ(worktest::metered(run(make_float(1), 1.0)), answer) << name;
    EXPECT_EQ(answer, general) << name;
    for (uint64_t allowed : {general.steps - 1, general.steps / 2, uint64_t{7}})
      EXPECT_EQ(worktest::metered(run(make_float(1), 1.0), allowed), worktest::metered(run(make_int(1), 1.0), allowed))
          << name << " with " << allowed << " steps allowed";
    const double next = std::nextafter(1.0, 2.0);
    EXPECT_EQ(worktest::metered(run(make_float(1), next)), worktest::metered(run(make_int(1), next))) << name;
  }
  auto backward = [](PyValue t0, double y0) {
    return [=] {
      return backward_euler_method(make_str("-y*y*y + t"), t0, make_float(y0), make_float(0.05), make_int(200));
    };
  };
  const worktest::Metered answer = worktest::metered(backward(make_float(0), 1.0));
  const worktest::Metered general = worktest::metered(backward(make_int(0), 1.0));
  EXPECT_EQ(worktest::metered(backward(make_float(0), 1.0)), answer);
  EXPECT_EQ(answer, general);
  for (uint64_t allowed : {general.steps - 1, general.steps / 2, uint64_t{7}})
    EXPECT_EQ(worktest::metered(backward(make_float(0), 1.0), allowed),
              worktest::metered(backward(make_int(0), 1.0), allowed))
        << "backward euler with " << allowed << " steps allowed";
}

// A capability's second run of a request takes the function its text made
// and the end of the run before, charged their work steps again: with or
// without a work limit it gives what a first run gives after as many steps.
// Each limit has a text of its own, read for the first time by the first run.
TEST(OneStepMethods, SecondRunsMatchFirstRunsUnderWorkLimits) {
  using Capability = PyResult (*)(PyValue, PyValue, PyValue, PyValue, PyValue);
  const std::pair<Capability, const char*> capabilities[] = {{euler_method, "euler_method"},
                                                             {improved_euler_method, "improved_euler_method"},
                                                             {midpoint_method, "midpoint_method"},
                                                             {runge_kutta_4, "runge_kutta_4"},
                                                             {backward_euler_method, "backward_euler_method"}};
  for (const auto& [capability, name] : capabilities) {
    int text_number = 0;
    auto run = [&, capability = capability](const std::string& text) {
      return [=] {
        return capability(make_str(text), make_float(0.5), make_float(1.25), make_float(0.01), make_int(120));
      };
    };
    auto fresh_text = [&] { return "(-2.5)*y + cos(3*t) + " + std::to_string(++text_number); };
    const std::string first_text = fresh_text();
    const worktest::Metered whole = worktest::metered(run(first_text));
    EXPECT_EQ(worktest::metered(run(first_text)), whole) << name;
    for (uint64_t allowed : {uint64_t{3}, uint64_t{40}, whole.steps / 2, whole.steps - 1, whole.steps}) {
      const std::string text = fresh_text();
      const worktest::Metered first = worktest::metered(run(text), allowed);
      EXPECT_EQ(worktest::metered(run(text), allowed), first) << name << " with " << allowed << " steps allowed";
    }
  }
}

// Runs whose first bounds leave their digits to the exact steps: the time
// t0 + k h and the products of f round by more than the answer's last digit
// allows, until their rounding is known exactly. The first two stand by the
// tighter bound; the library's sine rounds by more than the third's digits
// allow, and its exact steps are taken. Each answer is the exact steps'.
TEST(OneStepMethods, RunsLeftToTheExactSteps) {
  expect_answers("euler_method", {
      {R"j({"f": "sin(1.606*t) + (-0.042)*y", "t0": -0.807541, "y0": 0.0141491, "h": 0.156736, "n": 100})j",
       R"j(SOLVED {"y_n":-0.0691265593542,"t_n":14.866059})j"},
      {R"j({"f": "sin(4.747*t) + (-0.013)*y", "t0": 0.015975, "y0": 0.0889951, "h": 0.264348, "n": 200})j",
       R"j(SOLVED {"y_n":0.00196539598758,"t_n":52.885575})j"},
  });
  expect_answers("runge_kutta_4", {
      {R"j({"f": "(0.236)*y + (-0.774)*cos(0.802*t)", "t0": 15.9696, "y0": -0.00411843, "h": 0.152046, "n": 50})j",
       R"j(SOLVED {"y_n":-0.062869301174,"t_n":23.5719})j"},
  });
}

// Outside figures a run in doubles takes every step and keeps nothing; while
// figures run the model it takes only the steps past the latest state kept
// under its key at or before its step count, charged the work of those it
// skips, and every step where the work budget does not allow them; a run
// keeps no state after a step that did not go in doubles.
TEST(KeptStates, RunsStartFromKeptStatesOnlyWhileFiguresRun) {
  KeptStates<double> kept;
  uint64_t calls = 0;
  // Three work steps a step, or none and a failure past the limit; the step
  // `aside`, if any, fails and goes aside by the same formula.
  auto step = [&](int64_t i, double& y) {
    ++calls;
    if (!count_work_steps(3)) return false;
    y = y * 1.5 + static_cast<double>(i);
    return true;
  };
  struct Run {
    int64_t taken;
    double y;
    uint64_t work, calls;
    bool operator==(const Run&) const = default;
  };
  auto run = [&](const char* key, int64_t n, std::optional<uint64_t> allowed = std::nullopt, int64_t aside = -1) {
    calls = 0;
    double y = 1.0;
    const uint64_t start = work_steps_taken();
    if (allowed) set_work_limit(start + *allowed);
    KeptRun<double> kept_run(kept, [&] { return std::string(key); }, y, n, 3);
    int64_t taken = kept_run.start();
    while (taken < n) {
      if (taken != aside && step(taken, y)) {
        kept_run.passed(++taken, y);
        continue;
      }
      kept_run.stop();
      if (taken != aside || !count_work_steps(3)) break;
      y = y * 1.5 + static_cast<double>(taken++);
    }
    set_work_limit(kNoWorkLimit);
    (void)take_work_limit_reached();
    return Run{taken, y, work_steps_taken() - start, calls};
  };
  const Run whole = run("a", 100), part = run("a", 40), short_of_limit = run("a", 100, 250);
  EXPECT_EQ(whole.work, 300u);
  EXPECT_EQ(short_of_limit.taken, 83);
  EXPECT_EQ(run("a", 100).calls, 100u) << "nothing kept outside figures";
  {
    const AnswersKeptScope figures;
    EXPECT_EQ(run("a", 100), whole);
    // From the state after 96 steps, then after 32 steps; the first run's
    // states serve no other key, and a budget short of the 288 work steps
    // skipped takes every step.
    EXPECT_EQ(run("a", 100), (Run{100, whole.y, 300, 4}));
    EXPECT_EQ(run("a", 40), (Run{40, part.y, 120, 8}));
    EXPECT_EQ(run("b", 100).calls, 100u);
    EXPECT_EQ(run("a", 100, 250), short_of_limit);
    // A longer run goes on from the last state kept and keeps those beyond.
    const Run longer = run("a", 200);
    EXPECT_EQ(longer.calls, 104u);
    EXPECT_EQ(run("a", 200).calls, 8u);
    EXPECT_EQ(run("a", 200).y, longer.y);
    // Step 50 aside: the states after 16, 32 and 48 steps are kept, no later.
    EXPECT_EQ(run("c", 100, std::nullopt, 50), (Run{100, whole.y, 300, 99}));
    EXPECT_EQ(run("c", 100), (Run{100, whole.y, 300, 52}));
  }
  EXPECT_EQ(run("a", 100), whole) << "kept states unused outside figures";
}

// A run's states depend on t0 only through a right-hand side that reads t:
// the states of f(y) are shared by every t0, those of f(t, y) are not, and
// no two starts, steps, rules or right-hand sides share theirs.
TEST(KeptStates, KeyedByAllTheStatesDependOn) {
  std::vector<PyValue> functions;  // holding the programs
  auto program = [&](const char* text) {
    functions.push_back(*call_handwritten("differential_equations:_fn", {make_str(text)}));
    return &float_function_of(functions.back())->program;
  };
  const FloatProgram* autonomous = program("(7)*cos((-0.01)*y)");
  const FloatProgram* timed = program("(7)*cos((-0.01)*y) + t");
  const std::string key = kept_states_key("rk4", {autonomous}, 0.0, {1.0}, 0.5);
  EXPECT_EQ(kept_states_key("rk4", {autonomous}, 166.3, {1.0}, 0.5), key);
  EXPECT_EQ(kept_states_key("rk4", {program("7*cos(-0.01*y)")}, 0.0, {1.0}, 0.5), key) << "the same program";
  EXPECT_NE(kept_states_key("rk4", {timed}, 166.3, {1.0}, 0.5), kept_states_key("rk4", {timed}, 0.0, {1.0}, 0.5));
  EXPECT_NE(kept_states_key("rk4", {autonomous, timed}, 1.0, {1.0, 2.0}, 0.5),
            kept_states_key("rk4", {autonomous, timed}, 0.0, {1.0, 2.0}, 0.5));
  for (const std::string& other :
       {kept_states_key("rk4", {autonomous}, 0.0, {1.0}, 0.25), kept_states_key("rk4", {autonomous}, 0.0, {-1.0}, 0.5),
        kept_states_key("euler", {autonomous}, 0.0, {1.0}, 0.5),
        kept_states_key("rk4", {program("(7)*cos((-0.02)*y)")}, 0.0, {1.0}, 0.5),
        kept_states_key("rk4", {autonomous, autonomous}, 0.0, {1.0}, 0.5)})
    EXPECT_NE(other, key);
  EXPECT_NE(kept_states_key("rk4", {autonomous}, 0.0, {-0.0}, 0.5),
            kept_states_key("rk4", {autonomous}, 0.0, {0.0}, 0.5));
}

// Runs of one rule and equation at random step counts, starting times and
// work limits (a fixed seed): each as a fresh run gives it while figures run
// the model (on a thread of its own, which has kept nothing), and then again
// in the same order on one thread, where a run may start from the states an
// earlier one kept. Figures run the model as answers are not: without the
// check for rounding errors that reach the twelfth digit.
struct KeptRun {
  double t0;
  int64_t n;
  std::optional<uint64_t> limit;
};

std::vector<KeptRun> kept_runs(std::mt19937_64& rng, std::span<const double> t0s, uint64_t step_work) {
  std::vector<KeptRun> runs;
  for (int i = 0; i < 24; ++i) {
    KeptRun run{t0s[rng() % t0s.size()], static_cast<int64_t>(1 + rng() % 1500), std::nullopt};
    // A quarter under a limit somewhere within the run, a few just short of
    // its whole work.
    if (rng() % 4 == 0) run.limit = rng() % (static_cast<uint64_t>(run.n) * step_work + 40);
    if (rng() % 8 == 0) run.limit = static_cast<uint64_t>(run.n) * step_work - 1;
    runs.push_back(run);
  }
  return runs;
}

void expect_kept_runs_match_fresh(const std::string& label, const std::vector<KeptRun>& runs,
                                  const std::function<PyResult(double t0, int64_t n)>& solve) {
  std::vector<worktest::Metered> fresh;
  for (const KeptRun& run : runs) {
    std::thread([&] {
      const AnswersKeptScope figures;
      fresh.push_back(worktest::metered([&] { return solve(run.t0, run.n); }, run.limit));
    }).join();
  }
  const AnswersKeptScope figures;
  for (size_t k = 0; k < runs.size(); ++k) {
    const KeptRun& run = runs[k];
    EXPECT_EQ(worktest::metered([&] { return solve(run.t0, run.n); }, run.limit), fresh[k])
        << label << ", t0 = " << run.t0 << ", n = " << run.n << ", limit " << run.limit.value_or(0);
  }
}

// While figures run the model a run of a one-step rule starts from the
// latest state kept by an earlier run of the same rule, f, y0 and h (and t0,
// where f reads t): every answer, at every step count, starting time and
// work limit, is a fresh run's after as many work steps. The first two
// right-hand sides are chaotic at these steps, so that a state one unit in the
// last place away changes the answer's twelve digits within a few steps: the
// same answers are the same states. The third overflows at its 50th step.
// A figure's run from a start one unit in the last place from `start` ends
// elsewhere than the run from `start` (on a thread of its own, which has
// kept nothing).
void expect_moved_start_ends_elsewhere(const std::string& label, const std::function<PyResult(double)>& solve,
                                       double start) {
  std::string from_start, from_moved;
  std::thread([&] {
    const AnswersKeptScope figures;
    from_start = show(solve(start));
    from_moved = show(solve(std::nextafter(start, 1e300)));
  }).join();
  EXPECT_NE(from_start, from_moved) << label;
}

TEST(OneStepMethods, RunsFromKeptStatesMatchFreshRuns) {
  struct Equation {
    const char* f;
    double y0, h;
    bool chaotic;
  };
  const Equation equations[] = {
      {"(0.009)*1 + (36.26)*sin((972.5)*y)", 2292.5019222307997, 8.0, true},
      {"(8)*sin((4)*y) + (82.24)*sin((1266)*t)", 0.1721270873247616, 792.0, true},
      {"(0.02)*y^2", 1.0, 1.0, false},
  };
  const double t0s[] = {0.0, 166.30709779644869, -0.00011909765399051685};
  const std::pair<OneStepMethod, uint64_t> methods[] = {
      {OneStepMethod::Euler, 5}, {OneStepMethod::Heun, 12}, {OneStepMethod::Midpoint, 10}, {OneStepMethod::Rk4, 26}};
  std::mt19937_64 rng(93);
  for (const Equation& e : equations) {
    const PyValue F = *call_handwritten("differential_equations:_fn", {make_str(e.f)});
    for (const auto& [method, work] : methods) {
      auto solve = [&, method = method](double t0, double y0, int64_t n) {
        return one_step_solve(method, F, make_float(t0), make_float(y0), make_float(e.h), make_int(n));
      };
      const std::string label = std::string(e.f) + " by rule " + std::to_string(static_cast<int>(method));
      // A start one unit in the last place away ends elsewhere within a few
      // steps; the runs behind a figure go without the check of an answer's
      // rounding, and from kept states must still reach a fresh run's states
      // to the last bit.
      if (e.chaotic) expect_moved_start_ends_elsewhere(label, [&](double y0) { return solve(0.0, y0, 3); }, e.y0);
      expect_kept_runs_match_fresh(label, kept_runs(rng, t0s, work),
                                   [&](double t0, int64_t n) { return solve(t0, e.y0, n); });
    }
  }
}

// The same for the pair: its states are kept by f, g, x0, y0 and h, and by t0
// where either reads t.
TEST(RungeKutta4System, RunsFromKeptStatesMatchFreshRuns) {
  struct Pair {
    const char* f;
    const char* g;
    double x0, y0, h;
  };
  const Pair pairs[] = {
      {"(36.26)*sin((972.5)*y)", "(40)*sin((900)*x)", 0.75, 2292.5, 8.0},
      {"(36.26)*sin((972.5)*y)", "(40)*sin((900)*x) + (0.5)*sin((1266)*t)", 0.75, 2292.5, 8.0},
      {"(-0.06)*cos((1.702)*y) + (9869)*sin((-0.242)*x) + (6.749)*sin((-66.4)*t)", "(92.92)*x^3", 209.6, 2.0,
       1.0930229485096221},
  };
  const double t0s[] = {4.0, 1169.944029124701, -225398.94153349294};
  std::mt19937_64 rng(93);
  for (const Pair& p : pairs) {
    auto solve = [&](double t0, double x0, int64_t n) {
      return runge_kutta_4_system(make_str(p.f), make_str(p.g), make_float(t0), make_float(x0), make_float(p.y0),
                                  make_float(p.h), make_int(n));
    };
    const std::string label = std::string(p.f) + ", " + p.g;
    expect_moved_start_ends_elsewhere(label, [&](double x0) { return solve(4.0, x0, 5); }, p.x0);
    expect_kept_runs_match_fresh(label, kept_runs(rng, t0s, 41),
                                 [&](double t0, int64_t n) { return solve(t0, p.x0, n); });
  }
}

TEST(RungeKutta4System, PairOfEquations) {
  constexpr const char* kOverflow = "INVALID_INPUT the numerical solution overflows";
  expect_answers("runge_kutta_4_system", {
      {R"j({"f": "y", "g": "-x", "t0": 0, "x0": 1, "y0": 0, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"x_n":0.540302967117,"y_n":-0.8414704778,"t_n":1.0})j"},
      {R"j({"f": "y", "g": "-x", "t0": 0, "x0": 2, "y0": 0, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"x_n":1.08060593423,"y_n":-1.6829409556,"t_n":1.0})j"},
      {R"j({"f": "y", "g": "-x", "t0": 0, "x0": 1, "y0": 1, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"x_n":1.38177344492,"y_n":-0.301167510683,"t_n":1.0})j"},
      {R"j({"f": "y", "g": "-x", "t0": 0, "x0": 1, "y0": 0, "h": 0.24, "n": 10})j",
       R"j(SOLVED {"x_n":-0.737340097123,"y_n":-0.675502206147,"t_n":2.4})j"},
      {R"j({"f": "y", "g": "-x", "t0": 1, "x0": 1, "y0": 0, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"x_n":0.540302967117,"y_n":-0.8414704778,"t_n":2.0})j"},
      // One step is the Taylor polynomials of degree 4 of cos and -sin.
      {R"j({"f": "y", "g": "-x", "t0": 0, "x0": 1, "y0": 0, "h": 0.1, "n": 1})j",
       R"j(SOLVED {"x_n":0.995004166667,"y_n":-0.0998333333333,"t_n":0.1})j"},
      {R"j({"f": "x", "g": "0", "t0": 0, "x0": 1, "y0": 0, "h": 1, "n": 231})j",
       R"j(SOLVED {"x_n":8.9988818354e+99,"y_n":0.0,"t_n":231.0})j"},
      {R"j({"f": "x", "g": "0", "t0": 0, "x0": 1, "y0": 0, "h": 1, "n": 232})j", kOverflow},
      // h is refused before the texts are read; then f's error comes first.
      {R"j({"f": "y + w", "g": "-x + q", "t0": 0, "x0": 1, "y0": 0, "h": 0, "n": 10})j",
       "INVALID_INPUT needs h > 0 and 1 <= n <= 10000"},
      {R"j({"f": "y + w", "g": "-x + q", "t0": 0, "x0": 1, "y0": 0, "h": 0.1, "n": 10})j",
       "INVALID_INPUT cannot read the expression 'y + w': unknown name: w"},
      {R"j({"f": "t*x", "g": "-x + q", "t0": 0, "x0": 1, "y0": 0, "h": 0.1, "n": 10})j",
       "INVALID_INPUT cannot read the expression '-x + q': unknown name: q"},
  });
}

TEST(BackwardEuler, NewtonStepsAndTheirRefusals) {
  constexpr const char* kNoRealStep =
      "INVALID_INPUT the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real root)";
  constexpr const char* kNoValue =
      "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1 at this step: no "
      "value solves it";
  constexpr const char* kEveryValue =
      "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 0 at this step: "
      "every value solves it, so the step is not determined";
  expect_answers("backward_euler_method", {
      {R"j({"f": "-2*y + t", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":0.718055555556,"t_n":0.2})j"},
      {R"j({"f": "-2*y + t", "t0": 0, "y0": 1, "h": 0.1, "n": 1})j", R"j(SOLVED {"y_n":0.841666666667,"t_n":0.1})j"},
      {R"j({"f": "-3*y + t", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":0.613017751479,"t_n":0.2})j"},
      {R"j({"f": "-2*y + t", "t0": 0, "y0": 2, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":1.4125,"t_n":0.2})j"},
      {R"j({"f": "-2*y + t", "t0": 0, "y0": 1, "h": 0.24, "n": 2})j", R"j(SOLVED {"y_n":0.560672023375,"t_n":0.48})j"},
      {R"j({"f": "-2*y + t", "t0": 1, "y0": 1, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":0.870833333333,"t_n":1.2})j"},
      {R"j({"f": "-2*y + t", "t0": 0, "y0": 1, "h": 0.1, "n": 10000})j", R"j(SOLVED {"y_n":499.75,"t_n":1000.0})j"},
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 0.5, "n": 1})j", R"j(SOLVED {"y_n":2.0,"t_n":0.5})j"},
      // At h df/dy = 1 the terms in Y cancel: the step's equation reads 0 =
      // y0, which no value solves, or every value for y0 = 0. Either side
      // of h = 1 the one root y0 / (1 - h).
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 1, "n": 1})j", kNoValue},
      {R"j({"f": "y", "t0": 0, "y0": 0, "h": 1, "n": 1})j", kEveryValue},
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 0.9999999, "n": 1})j", R"j(SOLVED {"y_n":10000000.0,"t_n":0.9999999})j"},
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 1.0000001, "n": 1})j", R"j(SOLVED {"y_n":-10000000.0,"t_n":1.0000001})j"},
      {R"j({"f": "2*y", "t0": 0, "y0": 1, "h": 0.5, "n": 1})j", kNoValue},
      {R"j({"f": "2*y", "t0": 0, "y0": 0, "h": 0.5, "n": 1})j", kEveryValue},
      {R"j({"f": "2*y", "t0": 0, "y0": 1, "h": 0.4999999, "n": 1})j", R"j(SOLVED {"y_n":5000000.0,"t_n":0.4999999})j"},
      {R"j({"f": "2*y + 1", "t0": 0, "y0": 1, "h": 0.5, "n": 1})j",
       "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1.5 at this step: no "
       "value solves it"},
      {R"j({"f": "t*y", "t0": 0, "y0": 1, "h": 1, "n": 1})j", kNoValue},
      // An f linear in y has one implicit step wherever 1 - h df/dy is not 0,
      // however large h |df/dy|: y / (1 - h) = -1, 1 / (1 + 2), 1 / (1 + 5).
      {R"j({"f": "y", "t0": 0, "y0": 1, "h": 2, "n": 1})j", R"j(SOLVED {"y_n":-1.0,"t_n":2.0})j"},
      {R"j({"f": "-20*y", "t0": 0, "y0": 1, "h": 0.1, "n": 1})j", R"j(SOLVED {"y_n":0.333333333333,"t_n":0.1})j"},
      {R"j({"f": "-50*y", "t0": 0, "y0": 1, "h": 0.1, "n": 1})j", R"j(SOLVED {"y_n":0.166666666667,"t_n":0.1})j"},
      {R"j({"f": "3*y", "t0": 0, "y0": 1, "h": 0.5, "n": 2})j", R"j(SOLVED {"y_n":4.0,"t_n":1.0})j"},
      {R"j({"f": "y/3", "t0": 0, "y0": 1, "h": 3, "n": 1})j", kNoValue},
      // Any other f polynomial in y: of several real roots the step takes the
      // one on the branch that starts at y0 as h grows from 0, and names the
      // others (tests/backward_euler_reference.py). Up from -2, where f > 0,
      // to -1, though Newton's method converges to 2; at the equilibrium 0
      // the branch stays at 0 for every h, where the branches to +-0.707107
      // cross it at h = 1; up from 0.1 to the fourth of five roots.
      {R"j({"f": "y^2", "t0": 0, "y0": -2, "h": 1, "n": 1})j",
       R"j(SOLVED {"y_n":-1.0,"t_n":1.0,"roots_step":1,"other_roots":[2.0]})j"},
      {R"j({"f": "y - y^3", "t0": 0, "y0": 0, "h": 2, "n": 1})j",
       R"j(SOLVED {"y_n":0.0,"t_n":2.0,"roots_step":1,"other_roots":[-0.707106781187,0.707106781187]})j"},
      {R"j({"f": "y^5 - 3*y^3 + y", "t0": 0, "y0": 0.1, "h": 3, "n": 1})j",
       R"j(SOLVED {"y_n":0.517268338669,"t_n":3.0,"roots_step":1,"other_roots":[-1.66320306652,-0.461884265116,-0.0505818708992,1.65840086387]})j"},
      // One real root is the step, whatever h: Y - Y^3/2 = 1 at -1.76929
      // (Newton's method from the predictor does not settle), Y - Y^3 =
      // 0.385 past the local top 2/(3 sqrt 3) = 0.3849002 of Y - Y^3 at
      // -1.15473; Y + 2 Y^3 - 3 Y^2 ... = 1 and Y - 2 (Y - Y^3) = 0.5, whose
      // roots have h |df/dy| >= 1.
      {R"j({"f": "y^3", "t0": 0, "y0": 1, "h": 0.5, "n": 1})j", R"j(SOLVED {"y_n":-1.76929235424,"t_n":0.5})j"},
      {R"j({"f": "y^3", "t0": 0, "y0": -1, "h": 0.5, "n": 1})j", R"j(SOLVED {"y_n":1.76929235424,"t_n":0.5})j"},
      {R"j({"f": "y^3", "t0": 0, "y0": 1, "h": 0.5, "n": 4})j", R"j(SOLVED {"y_n":1.99808753052,"t_n":2.0})j"},
      {R"j({"f": "y^3", "t0": 0, "y0": 0.385, "h": 1, "n": 1})j", R"j(SOLVED {"y_n":-1.15473381061,"t_n":1.0})j"},
      // Below that top the equation has three roots, and the branch from y0
      // reaches 0.577028 just before it turns back.
      {R"j({"f": "y^3", "t0": 0, "y0": 0.3849, "h": 1, "n": 1})j",
       R"j(SOLVED {"y_n":0.577028352437,"t_n":1.0,"roots_step":1,"other_roots":[-1.15470047856,0.577672126123]})j"},
      {R"j({"f": "y - y^3", "t0": 0, "y0": 0.5, "h": 2, "n": 1})j", R"j(SOLVED {"y_n":0.884646177119,"t_n":2.0})j"},
      {R"j({"f": "-2*y^3 + 3*y^2", "t0": 0, "y0": 1, "h": 1, "n": 1})j",
       R"j(SOLVED {"y_n":1.39816095163,"t_n":1.0})j"},
      {R"j({"f": "-1000*y", "t0": 0, "y0": 1, "h": 0.0005, "n": 4})j", R"j(SOLVED {"y_n":0.197530864198,"t_n":0.002})j"},
      {R"j({"f": "t", "t0": 0, "y0": 0, "h": 0.1, "n": 3})j", R"j(SOLVED {"y_n":0.06,"t_n":0.3})j"},
      {R"j({"f": "y*y", "t0": 0, "y0": 1, "h": 0.1, "n": 5})j",
       R"j(SOLVED {"y_n":2.51512203726,"t_n":0.5,"roots_step":1,"other_roots":[8.87298334621]})j"},
      {R"j({"f": "-y*y*y", "t0": 0, "y0": 1, "h": 0.1, "n": 10})j", R"j(SOLVED {"y_n":0.592344943378,"t_n":1.0})j"},
      // An f whose df/dy, a polynomial in y alone, is nowhere positive: Y - h
      // f(Y) rises through every value once, so the step is unique for any
      // h (Y + Y^3 = 2 at Y = 1). Where Newton's method from the predictor
      // creeps (-y^9 with h = 1000, from -512000), the root is bracketed.
      {R"j({"f": "-y^3", "t0": 0, "y0": 2, "h": 1, "n": 1})j", R"j(SOLVED {"y_n":1.0,"t_n":1.0})j"},
      {R"j({"f": "-10*y^3", "t0": 0, "y0": 1, "h": 0.1, "n": 2})j", R"j(SOLVED {"y_n":0.531869669067,"t_n":0.2})j"},
      {R"j({"f": "-y^3 - y", "t0": 0, "y0": 5, "h": 100, "n": 3})j", R"j(SOLVED {"y_n":4.84125892457e-6,"t_n":300.0})j"},
      {R"j({"f": "-(y - 1)^3", "t0": 0, "y0": 3, "h": 10, "n": 2})j", R"j(SOLVED {"y_n":1.28832180881,"t_n":20.0})j"},
      {R"j({"f": "-y^9", "t0": 0, "y0": 2, "h": 1000, "n": 2})j", R"j(SOLVED {"y_n":0.366561293769,"t_n":2000.0})j"},
      {R"j({"f": "-y^9 + sin(t)", "t0": 0, "y0": 2, "h": 1000, "n": 3})j",
       R"j(SOLVED {"y_n":0.844870658343,"t_n":3000.0})j"},
      // df/dy = 1 - 3y^2 is positive next to 0, and h |df/dy| = 3.76 at
      // Newton's root; but Y - (Y - Y^3) = 2 has the one root 2^(1/3).
      {R"j({"f": "-y^3 + y", "t0": 0, "y0": 2, "h": 1, "n": 1})j", R"j(SOLVED {"y_n":1.25992104989,"t_n":1.0})j"},
      // An f not polynomial in y keeps the general rule.
      {R"j({"f": "sin(y)", "t0": 0, "y0": 1, "h": 3, "n": 1})j",
       "INVALID_INPUT the step is too large for the method to tell whether the implicit step's solution is unique (it "
       "needs h*|df/dy| < 1)"},
      // Y = 1 + h Y^2 has the double root 2 at h = 1/4 and no real root
      // past it.
      {R"j({"f": "y^2", "t0": 0, "y0": 1, "h": 0.25, "n": 1})j", R"j(SOLVED {"y_n":2.0,"t_n":0.25})j"},
      {R"j({"f": "y^2", "t0": 0, "y0": 1, "h": 0.2500001, "n": 1})j", kNoRealStep},
      {R"j({"f": "y^2", "t0": 0, "y0": 1, "h": 1, "n": 1})j", kNoRealStep},
      {R"j({"f": "y^2 + t", "t0": 0, "y0": 1, "h": 1, "n": 1})j", kNoRealStep},
      // The numbers are tested before f is read.
      {R"j({"f": "(", "t0": 0, "y0": 1, "h": 0, "n": 2})j", "INVALID_INPUT needs h > 0 and 1 <= n <= 10000"},
  });
  for (int64_t n : {0, 10001})
    EXPECT_EQ(show(backward_euler_method(make_str("y"), make_float(0), make_float(1), make_float(0.1), make_int(n))),
              R"(Value("needs h > 0 and 1 <= n <= 10000"))")
        << n;
}

TEST(RungeKutta4System, StepsInDoublesMatchTheRuntimesOperations) {
  struct Case {
    const char* f;
    const char* g;
    double x0, y0, h;
    int64_t n;
  };
  const Case cases[] = {
      {"y", "-x", 1, 0, 0.01, 300},
      {"y", "-sin(x) + t", 1, 0, 0.05, 100},
      {"x", "0", 1, 0, 1, 232},             // overflows at the last step
      {"y", "1/(t - 0.5)", 1, 0, 0.1, 10},  // ZeroDivisionError
      {"log(x)", "y", 1, 0, 1, 5},          // ValueError once x is no longer positive
      {"exp(x)", "y", 1, 0, 1, 5},          // OverflowError
  };
  for (const Case& c : cases) {
    auto run = [&](PyValue t0) {
      return [=] {
        return runge_kutta_4_system(make_str(c.f), make_str(c.g), t0, make_float(c.x0), make_float(c.y0),
                                    make_float(c.h), make_int(c.n));
      };
    };
    worktest::expect_same_work(std::string(c.f) + ", " + c.g, run(make_float(0)), run(make_int(0)));
  }
}

// An f polynomial in y: each step's real roots counted on the numbers as
// typed, the one on the branch from y_k taken and the others named, and a
// refusal that says what holds at its step; against an independent
// reference (tests/backward_euler_reference.py).
TEST(BackwardEuler, PolynomialStepsOnTheTypedNumbers) {
  expect_answers("backward_euler_method", {
      // 2 + 1e-19 leaves one real root, -2 - 1e-20; 2 - 1e-19 three, two of
      // them 3.7e-10 apart; 2 - 1e-12 three, where Newton's root 0.99999942
      // has h |df/dy| < 1 but lies on no branch from y0.
      {R"j({"f": "y^3 - 2*y", "t0": 0, "y0": 2.0000000000000000001, "h": 1, "n": 1})j",
       R"j(SOLVED {"y_n":-2.0,"t_n":1.0})j"},
      {R"j({"f": "y^3 - 2*y", "t0": 0, "y0": 1.9999999999999999999, "h": 1, "n": 1})j",
       "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 1, "
       "-2, 0.9999999998 and 1, but none on the branch of roots that starts at y_k as h grows from 0, the one the "
       "method takes: that branch turns back at h = 0.0490381 (y = 2.73205, where 1 - h df/dy = 0) before it reaches "
       "h = 1"},
      {R"j({"f": "y^3 - 2*y", "t0": 0, "y0": 1.999999999999, "h": 1, "n": 1})j",
       "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 1, "
       "-2, 0.999999 and 1, but none on the branch of roots that starts at y_k as h grows from 0, the one the method "
       "takes: that branch turns back at h = 0.0490381 (y = 2.73205, where 1 - h df/dy = 0) before it reaches h = 1"},
      // Step 1 takes 0.0487 of three roots and names the others; step 2 the
      // one root 1.33846; at step 3 the branch turns back, though the root
      // 0.335996 has h |df/dy| = 0.278.
      {R"j({"f": "1.541*y^5 - 1.028*y^2 - 2.028", "t0": 0.6232, "y0": 1.001, "h": 0.469, "n": 1})j",
       R"j(SOLVED {"y_n":0.0487236212999,"t_n":1.0922,"roots_step":1,"other_roots":[-0.951918356037,1.20846210672]})j"},
      {R"j({"f": "1.541*y^5 - 1.028*y^2 - 2.028", "t0": 0.6232, "y0": 1.001, "h": 0.469, "n": 2})j",
       R"j(SOLVED {"y_n":1.33846200648,"t_n":1.5612,"roots_step":1,"other_roots":[-0.951918356037,1.20846210672]})j"},
      {R"j({"f": "1.541*y^5 - 1.028*y^2 - 2.028", "t0": 0.6232, "y0": 1.001, "h": 0.469, "n": 3})j",
       "INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has 3 real roots at step 3, "
       "-1.0462, 0.335996 and 1.1369, but none on the branch of roots that starts at y_k as h grows from 0, the one the "
       "method takes: that branch turns back at h = 0.0228401 (y = 1.57168, where 1 - h df/dy = 0) before it reaches "
       "h = 0.469"},
      // Two roots 9e-7 apart: the branch from y0 reaches the lower.
      {R"j({"f": "y^2", "t0": 0, "y0": 0.4999999999999, "h": 0.5, "n": 1})j",
       R"j(SOLVED {"y_n":0.999999552786,"t_n":0.5,"roots_step":1,"other_roots":[1.00000044721]})j"},
      {R"j({"f": "y*(1 - y)", "t0": 0, "y0": 0.5, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_n":0.728683374933,"t_n":1.0,"roots_step":1,"other_roots":[-9.52493781056]})j"},
      // y^2 with h = 1/4 from 3/4 steps to 1 and then to the double root 2
      // of Y - 1 - Y^2/4; typed a unit of the 17th digit above 3/4 the second
      // step has no real root, below it two, 1.8e-8 below 2 and near 2.
      {R"j({"f": "y^2", "t0": 0, "y0": 0.75, "h": 0.25, "n": 2})j",
       R"j(SOLVED {"y_n":2.0,"t_n":0.5,"roots_step":1,"other_roots":[3.0]})j"},
      {R"j({"f": "y^2", "t0": 0, "y0": 0.75000000000000001, "h": 0.25, "n": 2})j",
       "INVALID_INPUT the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real "
       "root)"},
      {R"j({"f": "y^2", "t0": 0, "y0": 0.74999999999999999, "h": 0.25, "n": 2})j",
       R"j(SOLVED {"y_n":1.99999999106,"t_n":0.5,"roots_step":1,"other_roots":[3.0]})j"},
      // Newton's iterates overflow where the roots decide: from the largest
      // double the step has no real root; from 1e50 its one root, and 100
      // steps reach the equilibrium 1e15 (1.0915404272886e15 at t = 1).
      {R"j({"f": "(0.07762)*y^2", "t0": 0, "y0": 1.7976931348623157e+308, "h": 0.000174735, "n": 221})j",
       "INVALID_INPUT the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real "
       "root)"},
      {R"j({"f": "y - y^3/1e30", "t0": 0, "y0": 1e50, "h": 0.3, "n": 100})j", R"j(SOLVED {"y_n":1000000000000000.0,"t_n":30.0})j"},
      {R"j({"f": "y - y^3/1e30", "t0": 0, "y0": 1e50, "h": 0.01, "n": 100})j",
       R"j(SOLVED {"y_n":1091540427290000.0,"t_n":1.0})j"},
      // t at each step's end: Y - 0.25 (t Y^2 - Y) = y_3 has no real root at
      // t = 1.
      {R"j({"f": "t*y^2 - y", "t0": 0, "y0": 2, "h": 0.25, "n": 4})j",
       "INVALID_INPUT the implicit step has no real solution (y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) has no real "
       "root)"},
  });
}

TEST(BackwardEuler, StepsInDoublesMatchTheRuntimesOperations) {
  struct Case {
    const char* f;
    double y0, h;
    int64_t n;
  };
  const Case cases[] = {
      {"-2*y + t", 1, 0.1, 100},
      {"y*y", 1, 0.1, 5},
      {"-y*y*y", 1, 0.1, 50},
      {"y", 1, 1, 1},           // a zero Newton slope
      {"y", 1, 2, 1},           // a step too large for a unique solution
      {"-1000*y", 1, 0.0005, 4},
      {"y*y", 1, 0.2, 30},      // grows until a step is refused
      {"y*y*y - 2*y", 1.999, 1, 1},  // the first step refused by its roots
      {"y - y*y*y/1e30", 1e50, 0.3, 3},  // Newton's iterates overflow at the first
      {"log(y)", 0.5, 0.1, 5},  // ValueError in Newton's method
      {"1/(t - 0.2)", 1, 0.1, 3},
  };
  for (const Case& c : cases) {
    auto run = [&](PyValue t0) {
      return [=] { return backward_euler_method(make_str(c.f), t0, make_float(c.y0), make_float(c.h), make_int(c.n)); };
    };
    worktest::expect_same_work(c.f, run(make_float(0)), run(make_int(0)));
  }
}

TEST(EulerErrorExponential, ClosedFormsAndGuards) {
  expect_answers("euler_error_exponential", {
      {R"j({"k": 1, "y0": 1, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":2.5937424601,"y_exact":2.71828182846,"error":0.124539368359,"relative_error":0.0458154732358})j"},
      {R"j({"k": 2, "y0": 1, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":6.1917364224,"y_exact":7.38905609893,"error":1.19731967653,"relative_error":0.162039597548})j"},
      {R"j({"k": 1, "y0": 2, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":5.1874849202,"y_exact":5.43656365692,"error":0.249078736718,"relative_error":0.0458154732358})j"},
      {R"j({"k": 1, "y0": 1, "h": 0.24, "n": 10})j",
       R"j(SOLVED {"y_euler":8.59442550649,"y_exact":11.0231763806,"error":2.42875087415,"relative_error":0.220331308353})j"},
      {R"j({"k": 1, "y0": 1, "h": 1, "n": 1})j",
       R"j(SOLVED {"y_euler":2.0,"y_exact":2.71828182846,"error":0.718281828459,"relative_error":0.264241117657})j"},
      {R"j({"k": 1, "y0": 0, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":0.0,"y_exact":0.0,"error":0.0,"relative_error":0.0})j"},
      {R"j({"k": 0, "y0": 1, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":1.0,"y_exact":1.0,"error":0.0,"relative_error":0.0})j"},
      {R"j({"k": 0, "y0": 50000, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":50000.0,"y_exact":50000.0,"error":0.0,"relative_error":0.0})j"},
      // The error comes from the ratio of the two values, not from their
      // difference: these two were refused as lost to cancellation.
      {R"j({"k": 0, "y0": 100000, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":100000.0,"y_exact":100000.0,"error":0.0,"relative_error":0.0})j"},
      {R"j({"k": 0.01, "y0": 1000000, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":1010045.12021,"y_exact":1010050.16708,"error":5.04687391585,"relative_error":4.99665668134e-6})j"},
      // Euler close to exact: the difference of the rounded values gave
      // 1.37897550047e-12 and 0.0 for these relative errors.
      {R"j({"k": -0.0270397, "y0": -4275.91, "h": 6.46381e-07, "n": 10000})j",
       R"j(SOLVED {"y_euler":-4275.16272396,"y_exact":-4275.16272397,"error":-6.52985535491e-9,"relative_error":1.52739340618e-12})j"},
      {R"j({"k": -0.0021724, "y0": 3.77544, "h": 2.62965e-06, "n": 1000})j",
       R"j(SOLVED {"y_euler":3.77541843229,"y_exact":3.77541843229,"error":6.16042370914e-14,"relative_error":1.63171945564e-14})j"},
      // An Euler factor of exactly 0, and of -1.
      {R"j({"k": -10, "y0": 1, "h": 0.1, "n": 5})j",
       R"j(SOLVED {"y_euler":0.0,"y_exact":0.00673794699909,"error":0.00673794699909,"relative_error":1.0})j"},
      {R"j({"k": -20, "y0": 1, "h": 0.1, "n": 10})j",
       R"j(SOLVED {"y_euler":1.0,"y_exact":2.06115362244e-9,"error":-0.999999997939,"relative_error":-485165194.41})j"},
      // e^-1000 is below the doubles; the relative error 1 - 9^100 e^1000
      // is beyond them.
      {R"j({"k": -100, "y0": 1, "h": 0.1, "n": 100})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"k": 1, "y0": 1, "h": 0.01, "n": 10000})j",
       R"j(SOLVED {"y_euler":1.63582871119e+43,"y_exact":2.68811714182e+43,"error":1.05228843063e+43,"relative_error":0.391459291062})j"},
      {R"j({"k": 1000, "y0": 1, "h": 1, "n": 1})j", "INVALID_INPUT the result overflows (exponent too large)"},
      {R"j({"k": 1, "y0": 1, "h": -0.1, "n": 10})j", "INVALID_INPUT needs h > 0 and 1 <= n <= 10000"},
      // 1.1^10000 and (1 - 1e299)^10 leave the double range: input errors,
      // where the runtime's Overflow of the power was an internal error.
      {R"j({"k": 1, "y0": 1, "h": 0.1, "n": 10000})j", "INVALID_INPUT the result overflows (exponent too large)"},
      {R"j({"k": -1e300, "y0": 1, "h": 0.1, "n": 10})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"k": 1e300, "y0": 1, "h": 0.1, "n": 10})j", "INVALID_INPUT the result overflows (exponent too large)"},
  });
  EXPECT_EQ(show(euler_error_exponential(make_float(1), make_float(1), make_float(0.1), make_int(10001))),
            R"(Value("needs h > 0 and 1 <= n <= 10000"))");
  EXPECT_EQ(show(euler_error_exponential(make_float(1), make_float(std::numeric_limits<double>::infinity()),
                                         make_float(-1), make_int(0))),
            R"(Value("every input must be a finite number"))");
}

// A tracked sine or cosine is the double the run's own sin or cos gives, at
// every size of argument (the tracked evaluation takes both from one
// reduction), and its derivative is the other's.
TEST(TrackedRounding, SineAndCosineAreTheRunsDoubles) {
  const std::string names[] = {"x"};
  const std::optional<TrackedProgram> sine = tracked_program(sym_apply(SymFunc::Sin, sym_symbol("x")), names);
  const std::optional<TrackedProgram> cosine = tracked_program(sym_apply(SymFunc::Cos, sym_symbol("x")), names);
  ASSERT_TRUE(sine && cosine);
  const double xs[] = {0.0,     -0.0,     0x1p-1074, 1e-300,  1e-8,   0.5,      0.7853981633974483, 2.0,
                       3.141592653589793,  -4.71238898038469, 1e5,  1.0546e8, 105414350.0, 3.0339856377900e13,
                       -6.2e17, 1e22,     0x1p1000,  -1.7976931348623157e308};
  for (const double x : xs) {
    for (const bool moving : {false, true}) {
      Tracked<1> arg = tracked_number<1>(x);
      if (moving) arg = tracked_state<1>(x, 0);
      const Tracked<1> args[] = {arg};
      Tracked<1> s, c;
      TrackedMemo s_memo(*sine), c_memo(*cosine);
      TrackedNotes notes;
      ASSERT_TRUE(tracked_value<1>(*sine, args, {0.0}, s_memo, notes, s)) << x;
      ASSERT_TRUE(tracked_value<1>(*cosine, args, {0.0}, c_memo, notes, c)) << x;
      EXPECT_EQ(std::bit_cast<uint64_t>(s.v), std::bit_cast<uint64_t>(std::sin(x))) << x;
      EXPECT_EQ(std::bit_cast<uint64_t>(c.v), std::bit_cast<uint64_t>(std::cos(x))) << x;
      EXPECT_EQ(s.g[0], moving ? std::cos(x) : 0.0) << x;
      EXPECT_EQ(c.g[0], moving ? -std::sin(x) : 0.0) << x;
    }
  }
}

// A whole k typed as a float and as an int is the same typed number: the
// float's answer, whose hk and 1 + hk are worked out in double-double from
// the typed offsets, must be the int's, which takes the exact fractions. The
// float product h k rounds differently from the typed one in most of these
// (0.1 * 3 is 0.30000000000000004, as typed 0.3), and some put 1 + hk next
// to 0, where the rounding is in doubt and the exact fractions decide.
TEST(EulerErrorExponential, FloatInputsAsTypedMatchTheExactFractions) {
  struct Case {
    double h;
    int64_t k;
    int64_t n;
  };
  const Case cases[] = {
      {0.1, 3, 10000},     {0.1, -7, 5000},   {0.7, -1, 1},        {0.3, -3, 7},      {0.01, -99, 10000},
      {0.1, -9, 10000},    {1e-5, 99999, 3},  {0.123456789, 8, 9}, {1e-300, 7, 10},   {3.3e-8, -30303030, 2},
      {2.5e-16, -1, 10000}, {0.2, 1, 10000},  {0.333, -3, 100},    {1.1, 1000, 1},    {7.7e-3, -129, 40},
  };
  for (const Case& c : cases) {
    for (const double y0 : {1.0, -4275.91}) {
      SCOPED_TRACE(testing::Message() << "h " << c.h << " k " << c.k << " n " << c.n << " y0 " << y0);
      const std::string as_float = show(euler_error_exponential(make_float(static_cast<double>(c.k)), make_float(y0),
                                                                make_float(c.h), make_int(c.n)));
      const std::string as_int =
          show(euler_error_exponential(make_int(c.k), make_float(y0), make_float(c.h), make_int(c.n)));
      EXPECT_EQ(as_float, as_int);
    }
  }
}

TEST(AmplificationFactor, StabilityFunctions) {
  expect_answers("amplification_factor", {
      // The terms 1, -2, 2, -4/3, 2/3 added in order: 0.33333333333333337.
      {R"j({"method": "rk4", "lam": -10, "h": 0.2})j", R"j(SOLVED {"R":0.333333333333,"abs_R":0.333333333333,"stable":true,"z":-2.0})j"},
      {R"j({"method": "rk4", "lam": -11, "h": 0.2})j", R"j(SOLVED {"R":0.4214,"abs_R":0.4214,"stable":true,"z":-2.2})j"},
      // z^4 beyond the double range: an input error (the runtime's Overflow
      // of the power was an internal error).
      {R"j({"method": "rk4", "lam": 1e300, "h": 0.2})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"method": "rk4", "lam": -10, "h": 1e300})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"method": "backward euler", "lam": -50, "h": 0.1})j",
       R"j(SOLVED {"R":0.166666666667,"abs_R":0.166666666667,"stable":true,"z":-5.0})j"},
      {R"j({"method": "backward euler", "lam": -51, "h": 0.1})j",
       R"j(SOLVED {"R":0.16393442623,"abs_R":0.16393442623,"stable":true,"z":-5.1})j"},
      {R"j({"method": "euler", "lam": -10, "h": 0.2})j", R"j(SOLVED {"R":-1.0,"abs_R":1.0,"stable":true,"z":-2.0})j"},
      {R"j({"method": "euler", "lam": -10, "h": 0.25})j", R"j(SOLVED {"R":-1.5,"abs_R":1.5,"stable":false,"z":-2.5})j"},
      {R"j({"method": "euler", "lam": -10, "h": 0.1})j", R"j(SOLVED {"R":0.0,"abs_R":0.0,"stable":true,"z":-1.0})j"},
      {R"j({"method": "heun", "lam": -10, "h": 0.2})j", R"j(SOLVED {"R":1.0,"abs_R":1.0,"stable":true,"z":-2.0})j"},
      {R"j({"method": "midpoint", "lam": -10, "h": 0.3})j", R"j(SOLVED {"R":2.5,"abs_R":2.5,"stable":false,"z":-3.0})j"},
      {R"j({"method": "rk4", "lam": -10, "h": 0.3})j", R"j(SOLVED {"R":1.375,"abs_R":1.375,"stable":false,"z":-3.0})j"},
      {R"j({"method": "trapezoidal", "lam": -10, "h": 0.1})j",
       R"j(SOLVED {"R":0.333333333333,"abs_R":0.333333333333,"stable":true,"z":-1.0})j"},
      {R"j({"method": "trapezoidal", "lam": 10, "h": 0.1})j", R"j(SOLVED {"R":3.0,"abs_R":3.0,"stable":false,"z":1.0})j"},
      {R"j({"method": "trapezoidal", "lam": -1000000, "h": 1})j",
       R"j(SOLVED {"R":-0.999996000008,"abs_R":0.999996000008,"stable":true,"z":-1000000.0})j"},
      {R"j({"method": "Trapezoidal ", "lam": 0, "h": 1})j", R"j(SOLVED {"R":1.0,"abs_R":1.0,"stable":true,"z":0.0})j"},
      {R"j({"method": "rk4", "lam": 0, "h": 1})j", R"j(SOLVED {"R":1.0,"abs_R":1.0,"stable":true,"z":0.0})j"},
      {R"j({"method": "euler", "lam": -1e80, "h": 1})j", R"j(SOLVED {"R":-1e+80,"abs_R":1e+80,"stable":false,"z":-1e+80})j"},
      {R"j({"method": "backward euler", "lam": 10, "h": 0.1})j", "INVALID_INPUT h*lambda = 1 makes the implicit step singular"},
      {R"j({"method": "trapezoidal", "lam": 20, "h": 0.1})j", "INVALID_INPUT h*lambda = 2 makes the trapezoidal step singular"},
      {R"j({"method": "euler", "lam": 20, "h": 0.1})j", R"j(SOLVED {"R":3.0,"abs_R":3.0,"stable":false,"z":2.0})j"},
      {R"j({"method": "rk4", "lam": -10, "h": 0})j", "INVALID_INPUT the step h must be positive"},
      {R"j({"method": "rk4", "lam": -10, "h": -0.1})j", "INVALID_INPUT the step h must be positive"},
  });
  // R beyond the double range: its exact value has no float.
  EXPECT_EQ(show(amplification_factor(make_str("rk4"), make_float(-1e80), make_float(1))),
            R"j(Value("the result is not finite (it overflows)"))j");
}

// R, |R| and the stability of every method against R(z) worked out in
// exact fractions from z = h lambda of the inputs as typed and rounded once:
// next to the zeros and poles of R, next to ties of its rounding, at |R| = 1,
// for ints, and for subnormal and huge inputs, including those whose R the
// doubles do not hold.
TEST(AmplificationFactor, RoundsTheExactStabilityFunctionOnce) {
  const char* const methods[] = {"euler", "heun", "midpoint", "rk4", "backward euler", "trapezoidal"};
  auto typed = [](const PyValue& x) {
    return x.is(PyKind::Int) ? Rational(x.as_int()) : *rational_from_float_repr(x.as_float());
  };
  auto check = [&](const char* method, const PyValue& lam, const PyValue& h) {
    const std::string m = method;
    SCOPED_TRACE(m + " lam " + py_repr(lam) + " h " + py_repr(h));
    const Rational z = typed(lam) * typed(h);
    const PyResult r = amplification_factor(make_str(method), lam, h);
    if ((m == "backward euler" && z == Rational(1)) || (m == "trapezoidal" && z == Rational(2))) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, m == "trapezoidal" ? "h*lambda = 2 makes the trapezoidal step singular"
                                                      : "h*lambda = 1 makes the implicit step singular");
      return;
    }
    Rational R;
    if (m == "euler") {
      R = Rational(1) + z;
    } else if (m == "heun" || m == "midpoint") {
      R = Rational(1) + z + z * z / Rational(2);
    } else if (m == "rk4") {
      const Rational z2 = z * z;
      R = Rational(1) + z + z2 / Rational(2) + z2 * z / Rational(6) + z2 * z2 / Rational(24);
    } else if (m == "backward euler") {
      R = Rational(1) / (Rational(1) - z);
    } else {
      R = (Rational(1) + z / Rational(2)) / (Rational(1) - z / Rational(2));
    }
    const double expected = R.to_double();
    // lam * h as the runtime multiplies: two ints exactly, else in doubles.
    const double product = lam.is(PyKind::Int) && h.is(PyKind::Int)
                               ? z.to_double()
                               : (lam.is(PyKind::Int) ? static_cast<double>(lam.as_int()) : lam.as_float()) *
                                     (h.is(PyKind::Int) ? static_cast<double>(h.as_int()) : h.as_float());
    if (!std::isfinite(expected) || !std::isfinite(product)) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message, "the result is not finite (it overflows)");
      return;
    }
    ASSERT_TRUE(r.ok()) << r.error().debug_text();
    // Each shown to 12 digits, and R and |R| next to 1 or -1 to as many
    // digits of the exact R as tell them from it, on its side.
    const PyValue shown = *told_apart_output(finite_result(make_float(expected)), {Rational(1), Rational(-1)}, [&] {
      return std::optional<std::string>(rational_digits(R));
    });
    EXPECT_EQ(py_repr(*get_item(*r, make_str("R"))), py_repr(shown));
    EXPECT_EQ(py_repr(*get_item(*r, make_str("abs_R"))), py_repr(make_float(std::fabs(shown.as_float()))));
    EXPECT_EQ(get_item(*r, make_str("stable"))->as_bool(), R.abs() <= Rational(1));
    EXPECT_EQ(py_repr(*get_item(*r, make_str("z"))), py_repr(*finite_result(make_float(product))));
  };
  // h lambda at or next to a zero, a pole or |R| = 1 of some method, typed
  // as ints and as floats; 1 + z next to a tie of its rounding; ends of the
  // double range.
  const std::pair<double, double> floats[] = {
      {-10, 0.1},       {-10, 0.2},        {10, 0.1},          {20, 0.1},         {-20, 0.1},
      {-9.999999999999998, 0.1},           {10.000000000000002, 0.1},             {-2.7852935634052822, 1},
      {1.1102230246251565e-16, 1},         {-5.551115123125783e-17, 1},           {3.3306690738754696e-16, 1},
      {2.220446049250313e-16, 0.5},        {1e-300, 1e-300},   {5e-324, 1},       {-5e-324, 0.5},
      {1.7976931348623157e308, 1},         {-1e80, 1},         {-1e77, 1e3},      {1e300, 1e300},
      {-1e308, 1e-308}, {2.2250738585072014e-308, 1},          {9007199254740993.0, 1}, {1e23, 1e-23},
      {0.0, 1e-5},      {-0.0, 3.5},       {-1e16, 1e-16},     {-2e16, 1e-16},    {4e16, 0.5e-16},
  };
  for (const char* method : methods) {
    for (const auto& [lam, h] : floats) {
      check(method, make_float(lam), make_float(h));
      if (std::trunc(lam) == lam && std::fabs(lam) < 1e18) check(method, make_int(static_cast<int64_t>(lam)), make_float(h));
    }
    for (const auto& [lam, h] : std::initializer_list<std::pair<int64_t, int64_t>>{
             {-1, 1}, {-2, 1}, {1, 1}, {2, 1}, {0, 7}, {INT64_MIN, 1}, {INT64_MAX, INT64_MAX}, {-3, 1}, {-1000000, 1}})
      check(method, make_int(lam), make_int(h));
  }
  // Random inputs: decimals of up to 17 digits, random doubles of any size,
  // and h lambda a few units from a critical point.
  std::mt19937_64 rng(102);
  auto decimal = [&] {
    const int digits = 1 + static_cast<int>(rng() % 17);
    const uint64_t m = 1 + rng() % static_cast<uint64_t>(std::pow(10.0, digits) - 1);
    const int e = static_cast<int>(rng() % 20) - 14;
    return (rng() % 2 ? -1.0 : 1.0) * std::stod(std::to_string(m) + "e" + std::to_string(e));
  };
  auto any_double = [&] {
    double x;
    do x = std::bit_cast<double>(rng()); while (!std::isfinite(x));
    return x;
  };
  const double critical[] = {-1, -2, 1, 2, -2.7852935634052822, 0};
  for (int i = 0; i < 3000; ++i) {
    const char* method = methods[rng() % 6];
    const int kind = static_cast<int>(rng() % 3);
    double lam, h = std::fabs(kind == 1 ? any_double() : decimal());
    if (h == 0) h = 0.5;
    if (kind == 0) {
      lam = decimal();
    } else if (kind == 1) {
      lam = any_double();
    } else {
      lam = critical[rng() % 6] / h;
      for (int k = static_cast<int>(rng() % 4); k > 0; --k) lam = std::nextafter(lam, rng() % 2 ? HUGE_VAL : -HUGE_VAL);
    }
    check(method, make_float(lam), make_float(h));
  }
}

TEST(AmplificationFactor, OneTablePerThread) {
  const PyValue first = taylor_table();
  EXPECT_EQ(first.box_ptr(), taylor_table().box_ptr());
  EXPECT_EQ(py_repr(first),
            "{'euler': [1, 1], 'heun': [1, 1, 0.5], 'midpoint': [1, 1, 0.5], "
            "'rk4': [1, 1, 0.5, 0.16666666666666666, 0.041666666666666664]}");
  const void* other = nullptr;
  std::thread([&] { other = taylor_table().box_ptr(); }).join();
  EXPECT_NE(other, first.box_ptr());
}

TEST(ExplicitStepLimit, BisectionOfTheStabilityBoundary) {
  expect_answers("explicit_step_limit", {
      {R"j({"method": "rk4", "lam": -20})j", R"j(SOLVED {"h_max":0.13926467817,"z_boundary":-2.78529356341})j"},
      // lo ends at 1.9999999999999998: the boundary 2 is never a midpoint.
      {R"j({"method": "euler", "lam": -20})j", R"j(SOLVED {"h_max":0.1,"z_boundary":-2.0})j"},
      {R"j({"method": "heun", "lam": -20})j", R"j(SOLVED {"h_max":0.1,"z_boundary":-2.0})j"},
      {R"j({"method": "midpoint", "lam": -1})j", R"j(SOLVED {"h_max":2.0,"z_boundary":-2.0})j"},
      {R"j({"method": "rk4", "lam": -1})j", R"j(SOLVED {"h_max":2.78529356341,"z_boundary":-2.78529356341})j"},
      {R"j({"method": "euler", "lam": -3})j", R"j(SOLVED {"h_max":0.666666666667,"z_boundary":-2.0})j"},
      {R"j({"method": "rk4", "lam": -3})j", R"j(SOLVED {"h_max":0.928431187802,"z_boundary":-2.78529356341})j"},
      {R"j({"method": "euler", "lam": -1e-300})j", R"j(SOLVED {"h_max":2e+300,"z_boundary":-2.0})j"},
      {R"j({"method": "rk4", "lam": -1e-300})j", R"j(SOLVED {"h_max":2.78529356341e+300,"z_boundary":-2.78529356341})j"},
      {R"j({"method": "rk4", "lam": -1e300})j", R"j(SOLVED {"h_max":2.78529356341e-300,"z_boundary":-2.78529356341})j"},
      {R"j({"method": "euler", "lam": -1e-310})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"method": "euler", "lam": 3})j", "INVALID_INPUT needs lambda < 0 (a decaying mode)"},
      {R"j({"method": "euler", "lam": 0})j", "INVALID_INPUT needs lambda < 0 (a decaying mode)"},
      {R"j({"method": "euler", "lam": -0.0})j", "INVALID_INPUT needs lambda < 0 (a decaying mode)"},
  });
  EXPECT_EQ(show(explicit_step_limit(make_str("trapezoidal"), make_float(-1))), R"(Key("'trapezoidal'"))");
}

// The bisection in doubles counts the work steps of the runtime's
// operations: 2 for lambda's tests and h_max, and per iteration 2 for the
// midpoint, 2 for each term of the gap and 1 for its difference, 1 for its
// sign and 3 for the width test; a work limit falls where those operations
// would meet it (past the limit an iteration's remaining products still
// count, each refused).
TEST(ExplicitStepLimit, BisectionCountsTheRuntimesWorkSteps) {
  struct Case {
    const char* method;
    uint64_t allowed;  // 0 for no limit
    const char* result;
    uint64_t steps;
  };
  constexpr const char* kLimit = R"(Unsupported("work limit"))";
  const Case cases[] = {
      {"euler", 0, "{'h_max': 0.1, 'z_boundary': -2.0}", 2 + 52 * 11},
      {"heun", 0, "{'h_max': 0.1, 'z_boundary': -2.0}", 2 + 52 * 13},
      {"midpoint", 0, "{'h_max': 0.1, 'z_boundary': -2.0}", 2 + 52 * 13},
      {"rk4", 0, "{'h_max': 0.13926467817, 'z_boundary': -2.78529356341}", 2 + 52 * 17},
      {"euler", 500, kLimit, 501},
      {"heun", 5, kLimit, 7},
      {"heun", 17, kLimit, 20},
      {"rk4", 5, kLimit, 9},
      {"rk4", 700, kLimit, 705},
      {"rk4", 885, kLimit, 886},
      {"rk4", 886, "{'h_max': 0.13926467817, 'z_boundary': -2.78529356341}", 886},
  };
  for (const Case& c : cases) {
    auto run = [&] { return explicit_step_limit(make_str(c.method), make_float(-20)); };
    const worktest::Metered m = c.allowed > 0 ? worktest::metered(run, c.allowed) : worktest::metered(run);
    EXPECT_EQ(m.result, c.result) << c.method << " " << c.allowed;
    EXPECT_EQ(m.steps, c.steps) << c.method << " " << c.allowed;
  }
}

TEST(HeatFtcsSteps, ExplicitSteps) {
  constexpr const char* kBlewUp = "INVALID_INPUT the scheme blew up (unstable for r > 1/2)";
  expect_answers("heat_ftcs_steps", {
      {R"j({"u": "0, 50, 100, 50, 0", "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,50.0,75.0,50.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [1, 50, 100, 50, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[1.0,50.25,75.0,50.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 51, 100, 50, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,50.5,75.25,50.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 50, 101, 50, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,50.25,75.5,50.25,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 50, 100, 51, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,50.0,75.25,50.5,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 50, 100, 50, 1], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,50.0,75.0,50.25,1.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 0.443, "n": 1})j", R"j(SOLVED {"u":[0.0,50.0,55.7,50.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 0.5, "n": 2})j", R"j(SOLVED {"u":[0.0,25.0,50.0,25.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 100, 0], "r": 0.5, "n": 1})j", R"j(SOLVED {"u":[0.0,0.0,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 100, 0], "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,-100.0,0.0],"stable_ratio":false})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 1, "n": 258})j",
       R"j(SOLVED {"u":[0.0,-5.90596869331e+99,8.35230102503e+99,-5.90596869331e+99,0.0],"stable_ratio":false})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 1, "n": 259})j", kBlewUp},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 2, "n": 129})j",
       R"j(SOLVED {"u":[0.0,5.90596869331e+99,-8.35230102503e+99,5.90596869331e+99,0.0],"stable_ratio":false})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 2, "n": 130})j", kBlewUp},
      // A grid that starts beyond 1e100 blows up only past the largest value
      // it starts with: for r <= 1/2 never, as every new value is a mean of
      // old ones; for r > 1/2 where a value grows past it.
      {R"j({"u": [1e101, 0, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[1e+101,2.5e+100,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 1e300, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,5e+299,0.0],"stable_ratio":true})j"},
      {R"j({"u": [0, 1e300, 0], "r": 1, "n": 5})j", R"j(SOLVED {"u":[0.0,-1e+300,0.0],"stable_ratio":false})j"},
      {R"j({"u": [0, 1e200, 2e200, 1e200, 0], "r": 0.75, "n": 10})j", kBlewUp},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 0, "n": 1})j", "INVALID_INPUT needs r > 0 and 1 <= n <= 1000"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": -1, "n": 1})j", "INVALID_INPUT needs r > 0 and 1 <= n <= 1000"},
  });
  const PyValue two = make_list({make_float(0), make_float(50)});
  EXPECT_EQ(show(heat_ftcs_steps(two, make_float(0.25), make_int(1))), R"(Value("give at least 3 grid values"))");
  const PyValue three = make_list({make_float(0), make_float(50), make_float(0)});
  EXPECT_EQ(show(heat_ftcs_steps(three, make_float(0.25), make_int(1001))),
            R"(Value("needs r > 0 and 1 <= n <= 1000"))");
}

TEST(CrankNicolsonSteps, TridiagonalSteps) {
  expect_answers("crank_nicolson_steps", {
      {R"j({"u": "0, 50, 100, 50, 0", "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,35.7142857143,42.8571428571,35.7142857143,0.0]})j"},
      {R"j({"u": [1, 50, 100, 50, 0], "r": 1, "n": 1})j", R"j(SOLVED {"u":[1.0,36.25,43.0,35.75,0.0]})j"},
      {R"j({"u": [0, 51, 100, 50, 0], "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,35.7857142857,43.1428571429,35.7857142857,0.0]})j"},
      {R"j({"u": [0, 50, 100, 51, 0], "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,35.7857142857,43.1428571429,35.7857142857,0.0]})j"},
      {R"j({"u": [0, 50, 101, 50, 0], "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,36.0,43.0,36.0,0.0]})j"},
      {R"j({"u": [0, 50, 100, 50, 1], "r": 1, "n": 1})j", R"j(SOLVED {"u":[0.0,35.75,43.0,36.25,1.0]})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 2, "n": 1})j", R"j(SOLVED {"u":[0.0,21.4285714286,14.2857142857,21.4285714286,0.0]})j"},
      {R"j({"u": [0, 100, 0], "r": 0.25, "n": 1})j", R"j(SOLVED {"u":[0.0,60.0,0.0]})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 1e6, "n": 1})j",
       R"j(SOLVED {"u":[0.0,-49.9996000014,-99.999400002,-49.9996000014,0.0]})j"},
      {R"j({"u": [10, 0, 0, 0, 0, 0, 20], "r": 1, "n": 1000})j",
       R"j(SOLVED {"u":[10.0,11.6666666667,13.3333333333,15.0,16.6666666667,18.3333333333,20.0]})j"},
      {R"j({"u": [0, 50, 100, 50, 0], "r": 0, "n": 1})j", "INVALID_INPUT needs r > 0 and 1 <= n <= 1000"},
  });
  const PyValue two = make_list({make_float(0), make_float(50)});
  EXPECT_EQ(show(crank_nicolson_steps(two, make_float(1), make_int(1))), R"(Value("give at least 3 grid values"))");
}

// With a float ratio the steps go in doubles; with an int one every step
// stays on the runtime's operations, to the same values.
TEST(HeatSchemes, StepsInDoublesMatchTheRuntimesOperations) {
  auto grid = [](std::initializer_list<double> values) {
    std::vector<PyValue> items;
    for (double v : values) items.push_back(make_float(v));
    return make_list(std::move(items));
  };
  struct Case {
    PyValue u;
    int r;
    int64_t n;
  };
  const Case cases[] = {
      {grid({0, 50, 100, 50, 0}), 1, 258},
      {grid({0, 50, 100, 50, 0}), 1, 259},  // blows up at the last step
      {grid({0, 50, 100, 50, 0}), 2, 130},
      {grid({1e101, 0, 0}), 1, 1},
      {grid({10, 0, 0, 0, 0, 0, 20}), 1, 200},
      {grid({0, 100, 0}), 3, 7},
  };
  for (const Case& c : cases) {
    for (auto scheme : {heat_ftcs_steps, crank_nicolson_steps}) {
      auto run = [&, scheme](PyValue r) { return [=] { return scheme(c.u, r, make_int(c.n)); }; };
      worktest::expect_same_work(py_repr(c.u) + " r = " + std::to_string(c.r), run(make_float(c.r)),
                                 run(make_int(c.r)));
    }
  }
}

// A grid is shown with every value rounded to 12 significant digits as
// finite_result rounds it, whether the value's digits are settled in doubles
// or, next to a half-way point or beyond the usual sizes, through the text.
// A flat grid keeps its values, so its answer shows each one rounded.
TEST(HeatSchemes, ShownGridRoundsAsFiniteResult) {
  const double values[] = {0.3,           2.0 / 3,        -3.14159265358979, 1.0000000000005, 0.1234567890125,
                           9.9999999999995, -99999999999.95, 123456789012.5,   999999999999.5,  1e-11,
                           1e12,          1e11,           4.5e-9,            -7.77e21,         3e33,
                           9.99e99,       2.5e-308,       1e-320,            1.5,              -0.0};
  for (double c : values) {
    for (double x : {std::nextafter(c, -INFINITY), c, std::nextafter(c, INFINITY)}) {
      const PyValue u = make_list({make_float(x), make_float(x), make_float(x)});
      const PyResult answer = heat_ftcs_steps(u, make_float(0.25), make_int(1));
      ASSERT_TRUE(answer.ok()) << x;
      const PyResult grid = get_item(*answer, make_str("u"));
      ASSERT_TRUE(grid.ok()) << x;
      for (int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(show(get_item(*grid, make_int(i))), show(finite_result(make_float(x)))) << std::hexfloat << x;
    }
  }
}

// While figures run the model a run of a heat scheme starts from the latest
// grid an earlier run from the same grid and ratio passed through: every
// answer, at every step count and under every work limit, is the one a
// fresh run gives, after as many work steps.
TEST(HeatSchemes, RunsFromKeptGridsMatchFreshRuns) {
  std::vector<PyValue> values;
  for (int i = 0; i < 30; ++i) values.push_back(make_float(((i * 37) % 101) - 50.25));
  const PyValue u = make_list(values);
  values[7] = make_float(0.5);
  const PyValue other_u = make_list(values);
  struct Run {
    PyValue u;
    double r;
    int64_t n;
  };
  const Run runs[] = {{u, 0.45, 1000}, {u, 0.45, 999}, {u, 0.45, 17}, {u, 0.45, 16}, {u, 0.45, 500},
                      {other_u, 0.45, 998}, {u, 0.45, 997}, {u, 0.45, 33}, {u, 0.44, 996}, {u, 0.45, 1},
                      {u, 1.0, 40}, {u, 1.0, 120}, {u, 1.0, 119}, {u, 1.0, 64}, {u, 1.0, 995}};
  const std::optional<uint64_t> limits[] = {std::nullopt, 0, 1000, 12345, 60000};
  for (auto scheme : {heat_ftcs_steps, crank_nicolson_steps}) {
    std::vector<worktest::Metered> fresh;
    for (const Run& run : runs)
      for (const std::optional<uint64_t>& limit : limits)
        fresh.push_back(worktest::metered([&] { return scheme(run.u, make_float(run.r), make_int(run.n)); }, limit));
    const AnswersKeptScope figures;
    size_t k = 0;
    for (const Run& run : runs)
      for (const std::optional<uint64_t>& limit : limits) {
        const worktest::Metered kept =
            worktest::metered([&] { return scheme(run.u, make_float(run.r), make_int(run.n)); }, limit);
        EXPECT_EQ(kept, fresh[k++]) << "r = " << run.r << ", n = " << run.n << ", limit " << limit.value_or(0);
      }
  }
}

TEST(SchemeConditions, MeshRatioAndCourantNumber) {
  expect_answers("explicit_heat_stability", {
      {R"j({"alpha": 1, "dt": 0.001, "dx": 0.05})j", R"j(SOLVED {"r":0.4,"stable":true,"dt_max":0.00125})j"},
      {R"j({"alpha": 1, "dt": 0.002, "dx": 0.05})j", R"j(SOLVED {"r":0.8,"stable":false,"dt_max":0.00125})j"},
      {R"j({"alpha": 2, "dt": 0.001, "dx": 0.05})j", R"j(SOLVED {"r":0.8,"stable":false,"dt_max":0.000625})j"},
      {R"j({"alpha": 1, "dt": 0.1014, "dx": 0.05})j", R"j(SOLVED {"r":40.56,"stable":false,"dt_max":0.00125})j"},
      {R"j({"alpha": 1, "dt": 0.001, "dx": 0.169})j", R"j(SOLVED {"r":0.0350127796646,"stable":true,"dt_max":0.0142805})j"},
      {R"j({"alpha": 0.5, "dt": 1, "dx": 1})j", R"j(SOLVED {"r":0.5,"stable":true,"dt_max":1.0})j"},
      {R"j({"alpha": 0, "dt": 0.001, "dx": 0.05})j", "INVALID_INPUT needs alpha, dt, dx > 0"},
      // dx^2 below the doubles puts r beyond them (a division by zero, an
      // internal error); dx^2 beyond them overflows (the runtime's Overflow).
      {R"j({"alpha": 1, "dt": 0.001, "dx": 1e-300})j", "INVALID_INPUT the result is not finite (it overflows)"},
      {R"j({"alpha": 1, "dt": 0.001, "dx": 1e300})j", "INVALID_INPUT the result is not finite (it overflows)"},
  });
  constexpr const char* kCfl = "INVALID_INPUT needs c != 0, dt > 0 and dx > 0";
  expect_answers("cfl_condition", {
      {R"j({"c": 2, "dt": 0.01, "dx": 0.05})j", R"j(SOLVED {"courant":0.4,"stable":true,"dt_max":0.025})j"},
      {R"j({"c": -2, "dt": 0.01, "dx": 0.05})j", R"j(SOLVED {"courant":0.4,"stable":true,"dt_max":0.025})j"},
      {R"j({"c": 3, "dt": 0.01, "dx": 0.05})j", R"j(SOLVED {"courant":0.6,"stable":true,"dt_max":0.0166666666667})j"},
      {R"j({"c": 2, "dt": 0.114, "dx": 0.05})j", R"j(SOLVED {"courant":4.56,"stable":false,"dt_max":0.025})j"},
      {R"j({"c": 2, "dt": 0.025, "dx": 0.05})j", R"j(SOLVED {"courant":1.0,"stable":true,"dt_max":0.025})j"},
      // At the limit as typed, whose doubles make 1.0000000000000002.
      {R"j({"c": 3, "dt": 0.1, "dx": 0.3})j", R"j(SOLVED {"courant":1.0,"stable":true,"dt_max":0.1})j"},
      {R"j({"c": 0, "dt": 0.1, "dx": 0.3})j", kCfl},
      {R"j({"c": -0.0, "dt": 0.1, "dx": 0.3})j", kCfl},
      {R"j({"c": 2, "dt": 0, "dx": 0.3})j", kCfl},
      {R"j({"c": 2, "dt": 0.1, "dx": -0.05})j", kCfl},
  });
}

// The stability limits typed as decimals: |c| dt = dx and 2 alpha dt = dx^2
// exactly, whose doubles put the Courant number or the mesh ratio a unit
// past the limit in half of the rows (c = 3, dt = 0.1, dx = 0.3 made
// 1.0000000000000002, not stable). On the limit the answer shows the
// limit's own number, and a unit of a typed digit either side lies on that
// side.
TEST(SchemeConditions, LimitsTypedAsDecimals) {
  using boundarytest::Boundary;
  using boundarytest::Exact;
  boundarytest::expect_sides(
      "cfl_condition",
      {
          {{{"c", "3"}, {"dt", "0.1"}, {"dx", "0.3"}}, "dx"},
          {{{"c", "6"}, {"dt", "0.05"}, {"dx", "0.3"}}, "dt"},
          {{{"c", "2"}, {"dt", "0.025"}, {"dx", "0.05"}}, "dt"},
          {{{"c", "0.7"}, {"dt", "0.3"}, {"dx", "0.21"}}, "dx"},
          {{{"c", "-1.5"}, {"dt", "0.02"}, {"dx", "0.03"}}, "c"},
          {{{"c", "340"}, {"dt", "0.0025"}, {"dx", "0.85"}}, "c"},
      },
      [](const Exact& v) { return (v.at("c").abs() * v.at("dt") - v.at("dx")).sign(); },
      [](int side) -> std::vector<std::string> {
        if (side == 0) return {R"("courant":1.0,"stable":true)"};
        return {side < 0 ? R"("stable":true)" : R"("stable":false)"};
      });
  boundarytest::expect_sides(
      "explicit_heat_stability",
      {
          {{{"alpha", "0.1"}, {"dt", "0.45"}, {"dx", "0.3"}}, "dt"},
          {{{"alpha", "0.2"}, {"dt", "0.225"}, {"dx", "0.3"}}, "alpha"},
          {{{"alpha", "0.1"}, {"dt", "0.1125"}, {"dx", "0.15"}}, "dx"},
          {{{"alpha", "1"}, {"dt", "0.005"}, {"dx", "0.1"}}, "dt"},
          {{{"alpha", "2.5"}, {"dt", "0.002"}, {"dx", "0.1"}}, "alpha"},
      },
      [](const Exact& v) { return (Rational(2) * v.at("alpha") * v.at("dt") - v.at("dx") * v.at("dx")).sign(); },
      [](int side) -> std::vector<std::string> {
        if (side == 0) return {R"("r":0.5,"stable":true)"};
        return {side < 0 ? R"("stable":true)" : R"("stable":false)"};
      });
}

// Limits typed with more digits than a double holds, whose neighbours a unit
// in the last typed digit read as the limit's own double (0.80000000000000001
// is the double 0.8): each is decided on its digits. Euler's step at z = h
// lambda = -2, the backward Euler step at z = 2, and the backward Euler
// method's uniqueness h |df/dy| < 1 at h = 2.5 for f = -0.4 y.
TEST(OneStepMethods, LimitsTypedBeyondTheirDoubles) {
  using boundarytest::Exact;
  const auto z = [](const Exact& v) { return v.at("lam") * v.at("h"); };
  boundarytest::expect_sides(
      "amplification_factor", {{{{"method", "euler"}, {"lam", "-2.5"}, {"h", "0.80000000000000000"}}, "h"}},
      [&](const Exact& v) { return (Rational(-2) - z(v)).sign(); },
      [](int side) -> std::vector<std::string> {
        // R = -1 -+ 2.5e-17 off the limit, written with the digits that tell
        // it from -1 beyond the doubles (both read as -1.0).
        const char* R = side == 0  ? R"("R":-1.0,"abs_R":1.0)"
                        : side > 0 ? R"("R":-1.00000000000000002,"abs_R":1.00000000000000002)"
                                   : R"("R":-0.99999999999999998,"abs_R":0.99999999999999998)";
        return {R, side > 0 ? R"("stable":false)" : R"("stable":true)"};
      });
  boundarytest::expect_sides(
      "amplification_factor", {{{{"method", "backward euler"}, {"lam", "2.5"}, {"h", "0.80000000000000000"}}, "h"}},
      [&](const Exact& v) { return (z(v) - Rational(2)).sign(); },
      [](int side) -> std::vector<std::string> {
        const char* R = side == 0  ? R"("R":-1.0,"abs_R":1.0)"
                        : side < 0 ? R"("R":-1.00000000000000003,"abs_R":1.00000000000000003)"
                                   : R"("R":-0.99999999999999998,"abs_R":0.99999999999999998)";
        return {R, side < 0 ? R"("stable":false)" : R"("stable":true)"};
      });
  // An f linear in y: the implicit step y / (1 - 0.4 h) has no solution at
  // h = 2.5 alone, where its equation reads 0 = 1, and the doubles of h a
  // unit of the 17th digit either side read as 2.5 too; (1 - 0.4 h)^2 =
  // 1.6e-33 on both sides.
  boundarytest::expect_sides(
      "backward_euler_method",
      {{{{"f", "0.4*y"}, {"t0", "0"}, {"y0", "1"}, {"h", "2.5000000000000000"}, {"n", "2"}}, "h"}},
      [](const Exact& v) { return (v.at("h") * Rational(4) / Rational(10) - Rational(1)).sign(); },
      [](int side) -> std::vector<std::string> {
        if (side == 0)
          return {"INVALID_INPUT the implicit step's equation y_(k+1) = y_k + h f(t_(k+1), y_(k+1)) reads 0 = 1 at "
                  "this step: no value solves it"};
        return {R"(SOLVED {"y_n":6.25e+32,"t_n":5.0})"};
      });
  // Any other f: y' = -y^2/2 from y0 = 3 with h = 0.5 steps to 2, where h
  // |df/dy| = h y is 1; y0 a unit of its 17th digit either side is the
  // double 3 too. The step's equation Y + Y^2/4 = y0 has the two roots 2
  // and -6, and on every side the branch from y0 reaches 2 (1 - h df/dy = 1
  // + Y/2 stays above 0 from y0 down to it).
  boundarytest::expect_sides(
      "backward_euler_method",
      {{{{"f", "-0.5*y*y"}, {"t0", "0"}, {"y0", "3.0000000000000000"}, {"h", "0.5"}, {"n", "1"}}, "y0"}},
      [](const Exact& v) { return (v.at("y0") - Rational(3)).sign(); },
      [](int) -> std::vector<std::string> { return {R"(SOLVED {"y_n":2.0,"t_n":0.5,"roots_step":1,"other_roots":[-6.0]})"}; });
  // h = 3.3333333333333333 makes 0.3 h just below 1, while its double's
  // product with 0.3 is 1.0; a unit above it is 1.00000000000000002. Each
  // step divides by 1 - 0.3 h: 1e-17 and -2e-17, or 2 and 2.00000000000000002
  // for -0.3 y.
  expect_answers("backward_euler_method", {
      {R"j({"f": "0.3*y", "t0": 0, "y0": 1, "h": 3.3333333333333333, "n": 2})j",
       R"j(SOLVED {"y_n":1e+34,"t_n":6.66666666667})j"},
      {R"j({"f": "0.3*y", "t0": 0, "y0": 1, "h": 3.3333333333333334, "n": 2})j",
       R"j(SOLVED {"y_n":2.5e+33,"t_n":6.66666666667})j"},
      {R"j({"f": "-0.3*y", "t0": 0, "y0": 1, "h": 3.3333333333333333, "n": 2})j",
       R"j(SOLVED {"y_n":0.25,"t_n":6.66666666667})j"},
      {R"j({"f": "-0.3*y", "t0": 0, "y0": 1, "h": 3.3333333333333334, "n": 2})j",
       R"j(SOLVED {"y_n":0.25,"t_n":6.66666666667})j"},
  });
}

}  // namespace numerical_test
}  // namespace vq
