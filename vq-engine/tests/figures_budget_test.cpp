#include "figures/budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "figure_test_engine.h"

namespace vq {
namespace figures_budget_test {

using namespace figtest;

const char* kProcedures = R"json(
  {"key": "cost", "name": "Cost", "primary": "y", "native": true,
   "inputs": [{"symbol": "steps", "kind": "number", "type": "integer", "meaning": "work"},
              {"symbol": "fail", "kind": "number", "type": "integer", "meaning": "refuse", "required": false}],
   "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]})json";

class SampleBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    // Spends `steps` work steps, then answers (or refuses when fail is 1).
    procedures()["cost"] = [](const CoercedInputs& in) -> NativeResult {
      if (!spend_steps(static_cast<uint64_t>(num(in, "steps")))) return NativeFailure{};
      if (num(in, "fail") == 1) return NativeInputError{"refused"};
      return answer({{"y", integer(1)}});
    };
    engine = make_engine(model_with(kProcedures));
  }
  SampleBudget budget(std::optional<uint64_t> runs, std::optional<double> ms = std::nullopt, bool clock = false) {
    return make_sample_budget(engine, "cost", std::nullopt, runs, ms, clock);
  }
  static GivenInputs costing(int64_t steps, int64_t fail = 0) { return {{"steps", in_int(steps)}, {"fail", in_int(fail)}}; }

  Engine engine;
};

TEST_F(SampleBudgetTest, RunLimit) {
  struct Case {
    std::optional<uint64_t> budget;
    bool clock;
    uint64_t limit;
  } cases[] = {{std::nullopt, true, 400}, {std::nullopt, false, 120}, {0, true, 1}, {1000, false, 400}, {40, true, 40}};
  for (const Case& c : cases) EXPECT_EQ(budget(c.budget, std::nullopt, c.clock).limit, c.limit);
}

TEST_F(SampleBudgetTest, FirstSolveCalibrates) {
  SampleBudget cheap = budget(std::nullopt);
  ASSERT_TRUE(next_sample(cheap, costing(500)).has_value());
  EXPECT_EQ(cheap.base, 2000u);
  EXPECT_EQ(cheap.used, 2000u);
  EXPECT_EQ(cheap.runs, 1u);
  EXPECT_EQ(cheap.measured, 0u);

  SampleBudget dear = budget(std::nullopt);
  ASSERT_TRUE(next_sample(dear, costing(3000)).has_value());
  EXPECT_GE(*dear.base, 3000u);
  EXPECT_LT(*dear.base, 3100u);

  // A calibrating solve that does not answer still counts and calibrates.
  SampleBudget refused = budget(std::nullopt);
  EXPECT_FALSE(next_sample(refused, costing(10, 1)).has_value());
  EXPECT_EQ(refused.runs, 1u);
  EXPECT_EQ(refused.base, 2000u);
}

TEST_F(SampleBudgetTest, AllowancesAndGates) {
  SampleBudget b = budget(400);
  calibrate_sample_budget(b, 100);
  EXPECT_EQ(b.base, 2000u);
  EXPECT_EQ(b.runs, 0u);
  EXPECT_EQ(b.used, 0u);
  EXPECT_EQ(sample_step_allowance(b), 1200000u);

  SampleBudget two_ms = budget(10, 2.0);
  calibrate_sample_budget(two_ms, 2000);
  EXPECT_EQ(sample_step_allowance(two_ms), 225u * 2000);
  EXPECT_EQ(sample_run_gate(two_ms), 10u);
  SampleBudget half_ms = budget(10, 0.5);
  calibrate_sample_budget(half_ms, 2000);
  EXPECT_EQ(sample_step_allowance(half_ms), 400u * 2000);
  // With its own timing, an expensive solve may take 400 runs whatever the limit.
  SampleBudget dear = budget(10, 2.0);
  calibrate_sample_budget(dear, 25000);
  EXPECT_EQ(sample_run_gate(dear), 400u);
  SampleBudget dear_untimed = budget(10);
  calibrate_sample_budget(dear_untimed, 25000);
  EXPECT_EQ(sample_run_gate(dear_untimed), 10u);

  // The step allowance spent: refused at once, nothing left.
  SampleBudget spent = budget(400);
  calibrate_sample_budget(spent, 2000);
  spent.used = sample_step_allowance(spent);
  const size_t calls = hook_calls();
  EXPECT_FALSE(next_sample(spent, costing(1)).has_value());
  EXPECT_EQ(hook_calls(), calls);
  EXPECT_EQ(spent.runs, 0u);
  EXPECT_EQ(samples_left(spent), 0u);

  // The run limit.
  SampleBudget one = budget(1);
  EXPECT_TRUE(next_sample(one, costing(1)).has_value());
  EXPECT_FALSE(next_sample(one, costing(1)).has_value());
  EXPECT_EQ(one.runs, 1u);
}

TEST_F(SampleBudgetTest, StepCapTripsAndClearsOnTheNextCall) {
  SampleBudget b = budget(400);
  calibrate_sample_budget(b, 2000);
  // cap = max(3000, 1200000 / 8): the solve is stopped just past 150000 steps.
  EXPECT_FALSE(next_sample(b, costing(1000000)).has_value());
  EXPECT_TRUE(b.tripped);
  EXPECT_GT(b.used, 150000u);
  EXPECT_LT(b.used, 150100u);
  EXPECT_EQ(b.measured, 1u);
  EXPECT_EQ(b.runs, 1u);
  // The thread's limit is lifted again.
  EXPECT_TRUE(spend_steps(1000));
  EXPECT_TRUE(next_sample(b, costing(10)).has_value());
  EXPECT_FALSE(b.tripped);
  EXPECT_EQ(b.measured, 2u);

  // What remains of the allowance caps the last solve.
  SampleBudget tight = budget(400);
  calibrate_sample_budget(tight, 2000);
  tight.used = sample_step_allowance(tight) - 100;
  EXPECT_FALSE(next_sample(tight, costing(500)).has_value());
  EXPECT_TRUE(tight.tripped);
}

TEST_F(SampleBudgetTest, SamplesLeft) {
  SampleBudget b = budget(40);
  EXPECT_EQ(samples_left(b), 40u);  // uncalibrated: by runs only
  calibrate_sample_budget(b, 2000);
  // 120000 steps allowed at 2000 a solve.
  EXPECT_EQ(samples_left(b), 40u);
  b.used = 110000;
  EXPECT_EQ(samples_left(b), 5u);
  // The mean of measured solves replaces the calibrated cost.
  b.measured = 2;
  b.total = 1000;
  EXPECT_EQ(samples_left(b), 20u);
  b.runs = 38;
  EXPECT_EQ(samples_left(b), 2u);
}

// What `look` gives (it sets a budget's clock and reads it), from a run of
// it that took less than `slack`: a busy machine may hold the test at any
// moment, also between the two, and then it looks again.
template <typename Look>
auto promptly(std::chrono::microseconds slack, Look look) {
  for (int tries = 1;; ++tries) {
    const auto at = std::chrono::steady_clock::now();
    auto seen = look();
    if (std::chrono::steady_clock::now() - at < slack || tries == 10000) return seen;
  }
}

TEST_F(SampleBudgetTest, QuarterSecond) {
  SampleBudget timed = budget(400, std::nullopt, true);
  // Before any run the clock does not reduce the estimate.
  EXPECT_EQ(samples_left(timed), 400u);
  timed.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(300);
  const size_t calls = hook_calls();
  EXPECT_FALSE(next_sample(timed, costing(1)).has_value());
  EXPECT_EQ(hook_calls(), calls);
  EXPECT_EQ(timed.runs, 0u);
  EXPECT_EQ(samples_left(timed), 0u);
  EXPECT_TRUE(promptly(std::chrono::milliseconds(100), [&] {
    restart_sample_clock(timed);
    return next_sample(timed, costing(1)).has_value();
  }));

  // Half the window gone after 10 runs: about 10 more.
  SampleBudget half = budget(400, std::nullopt, true);
  half.runs = 10;
  const uint64_t left = promptly(std::chrono::milliseconds(1), [&] {
    half.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(125);
    return samples_left(half);
  });
  EXPECT_GE(left, 9u);
  EXPECT_LE(left, 10u);

  SampleBudget untimed = budget(400, std::nullopt, false);
  untimed.start = std::chrono::steady_clock::now() - std::chrono::seconds(10);
  EXPECT_TRUE(next_sample(untimed, costing(1)).has_value());
  EXPECT_EQ(samples_left(untimed), 399u);
}

// A window shorter than the quarter second, as the planner leaves its
// generic figures: closed once spent, and to a sample that would run past
// it at the pace of those before it.
TEST_F(SampleBudgetTest, AWindowOfItsOwn) {
  SampleBudget b = budget(400, std::nullopt, true);
  restart_sample_clock(b, 45000);
  EXPECT_EQ(b.window_micros, 45000);
  EXPECT_EQ(b.clock_runs, 0u);
  EXPECT_TRUE(sample_gates_open(b));
  struct Case {
    int64_t gone_ms;
    uint64_t clock_runs;
    bool open;
    const char* what;
  } cases[] = {
      {50, 0, false, "the window spent"},
      {30, 1, false, "one sample of 30 ms would end at 60"},
      {20, 3, true, "three of under 7 ms: the next ends before 27"},
      {20, 0, true, "no pace to go by yet"},
  };
  for (const Case& c : cases) {
    b.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(c.gone_ms);
    b.clock_runs = c.clock_runs;
    EXPECT_EQ(sample_gates_open(b), c.open) << c.what;
  }
  b.start = std::chrono::steady_clock::now() - std::chrono::milliseconds(50);
  EXPECT_EQ(samples_left(b), 0u);
  const size_t calls = hook_calls();
  EXPECT_FALSE(next_sample(b, costing(1)).has_value());
  EXPECT_EQ(hook_calls(), calls);
  // Restarting counts the runs of the new window alone.
  restart_sample_clock(b, 45000);
  EXPECT_TRUE(next_sample(b, costing(1)).has_value());
  EXPECT_EQ(b.clock_runs, 1u);
}

}  // namespace figures_budget_test
}  // namespace vq
