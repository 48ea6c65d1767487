// Kept answers: a procedure run again at exactly the same inputs takes the
// answer it gave, with the same work steps; any difference an input can show
// runs it afresh, and a work limit stops a kept run where a fresh one stops.
#include "procedures/kept_answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "procedures/linear/linear.h"
#include "procedures/numerical/numerical.h"
#include "procedures/toolkit.h"
#include "py/kept.h"
#include "py/text.h"

namespace vq {
namespace kept_answer_test {

std::string show(const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().debug_text(); }

// A computation of the procedure "sum": {"total": a + b + ... (each sum one
// work step), "parts": [the inputs]}, counting its own runs.
struct Summing {
  int runs = 0;
  PyResult operator()(std::span<const PyValue> inputs) {
    ++runs;
    Val total = 0;
    std::vector<PyValue> parts;
    for (const PyValue& v : inputs) {
      total = total + Val(v);
      parts.push_back(v);
    }
    return result_dict({{"total", total}, {"parts", Val(make_list(std::move(parts)))}});
  }
};

struct Metered {
  std::string answer;
  uint64_t steps = 0;
};

// Answers are kept only while figures run the model; these tests stand where
// figures do.
class KeptAnswer : public ::testing::Test {
  AnswersKeptScope figures_;
};

// The answer of one run of a procedure, with the work steps it took.
Metered metered(const std::function<PyResult()>& procedure) {
  const uint64_t before = work_steps_taken();
  std::string answer = show(procedure());
  return {std::move(answer), work_steps_taken() - before};
}

Metered run(Summing& summing, std::string_view key, std::span<const PyValue> inputs) {
  return metered([&] { return kept_answer(key, inputs, [&] { return summing(inputs); }); });
}

TEST_F(KeptAnswer, SameInputsTakeTheAnswerWithItsSteps) {
  Summing summing;
  const std::vector<PyValue> inputs = {make_float(0.5), make_int(2)};
  const Metered first = run(summing, "sum", inputs);
  EXPECT_EQ(first.answer, "{'total': 2.5, 'parts': [0.5, 2]}");
  EXPECT_EQ(first.steps, 2u);
  const Metered second = run(summing, "sum", std::vector<PyValue>{make_float(0.5), make_int(2)});
  EXPECT_EQ(second.answer, first.answer);
  EXPECT_EQ(second.steps, first.steps);
  EXPECT_EQ(summing.runs, 1);
}

// Every input a procedure tells apart is told apart by the key: each case,
// run right after the same base inputs, runs afresh, and then is kept too.
TEST_F(KeptAnswer, AnyVisibleDifferenceRunsAfresh) {
  const std::vector<PyValue> base = {make_float(0.0), make_str("t + y"), make_list({make_float(1.0)})};
  struct Case {
    const char* label;
    std::string_view key;
    std::vector<PyValue> inputs;
  };
  const Case cases[] = {
      {"another procedure", "other", base},
      {"negative zero", "sum", {make_float(-0.0), base[1], base[2]}},
      {"an int for a float", "sum", {make_int(0), base[1], base[2]}},
      {"a bool for an int", "sum", {make_bool(false), base[1], base[2]}},
      {"another text", "sum", {base[0], make_str("t + y "), base[2]}},
      {"another list entry", "sum", {base[0], base[1], make_list({make_float(1.5)})}},
      {"a longer list", "sum", {base[0], base[1], make_list({make_float(1.0), make_float(1.0)})}},
      {"a tuple for a list", "sum", {base[0], base[1], make_tuple({make_float(1.0)})}},
      {"one input more", "sum", {base[0], base[1], base[2], make_none()}},
  };
  for (const Case& c : cases) {
    int runs = 0;
    auto answer = [&](std::string_view key, std::span<const PyValue> inputs) {
      (void)kept_answer(key, inputs, [&]() -> PyResult {
        ++runs;
        return result_dict({{"x", Val(1.0)}});
      });
    };
    answer("sum", base);
    const int base_runs = runs;
    answer(c.key, c.inputs);
    EXPECT_EQ(runs, base_runs + 1) << c.label;
    answer(c.key, c.inputs);
    EXPECT_EQ(runs, base_runs + 1) << c.label << ", run again";
  }
}

TEST_F(KeptAnswer, NothingIsKeptOfWhatCannotBeToldApartOrShared) {
  const PyValue fraction = make_fraction(Rational(1, 3));
  const PyValue nested = make_list({make_list({make_float(1.0)})});
  struct Case {
    const char* label;
    PyValue input;
    PyResult answer;
  };
  const Case cases[] = {
      {"a Fraction input", fraction, result_dict({{"x", Val(1.0)}})},
      {"a list holding a Fraction", make_list({make_float(1.0), fraction}), result_dict({{"x", Val(1.0)}})},
      {"a list of lists in the answer", make_float(7.0), result_dict({{"x", Val(nested)}})},
      {"an answer that is not a dict", make_float(8.0), make_float(1.0)},
      {"an error", make_float(9.0), py_value_error("the step h must be positive")},
  };
  for (const Case& c : cases) {
    int runs = 0;
    for (int k = 0; k < 2; ++k) {
      const PyResult r = kept_answer("sum", std::span(&c.input, 1), [&] {
        ++runs;
        return c.answer;
      });
      EXPECT_EQ(show(r), show(c.answer)) << c.label;
    }
    EXPECT_EQ(runs, 2) << c.label;
  }
}

// The receiver of an answer may change its dict and lists: a later run's
// answer is the kept one all the same.
TEST_F(KeptAnswer, EveryRunGetsADictAndListsOfItsOwn) {
  Summing summing;
  const PyValue inputs[] = {make_float(1.5), make_float(2.5)};
  auto answer = [&] { return kept_answer("own", inputs, [&] { return summing(inputs); }); };
  PyResult first = answer();
  ASSERT_TRUE(first.ok());
  const std::string expected = show(first);
  first.value().dict().items.front().second = make_float(-1.0);
  PyResult second = answer();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(show(second), expected);
  second.value().dict().items.back().second.list().items.push_back(make_float(99.0));
  EXPECT_EQ(show(answer()), expected);
  EXPECT_EQ(summing.runs, 1);
}

// Under a work limit a kept answer counts its steps only when all of them
// fit; otherwise the procedure runs and meets the limit at its own step, and
// an answer cut short is not kept.
TEST_F(KeptAnswer, AWorkLimitStopsAKeptRunWhereItStopsAFreshOne) {
  Summing summing;
  const PyValue inputs[] = {make_float(1.0), make_float(2.0), make_float(3.0)};
  const Metered whole = run(summing, "limit", inputs);
  ASSERT_EQ(whole.steps, 3u);
  for (uint64_t allowed : {0u, 1u, 2u}) {
    set_work_limit(work_steps_taken() + allowed);
    (void)take_work_limit_reached();
    const Metered limited = run(summing, "limit", inputs);
    set_work_limit(kNoWorkLimit);
    EXPECT_TRUE(take_work_limit_reached()) << allowed;
    EXPECT_EQ(limited.answer, R"(Unsupported("work limit"))") << allowed;
    EXPECT_EQ(limited.steps, allowed + 1) << allowed;
  }
  set_work_limit(work_steps_taken() + 3);
  const Metered exact = run(summing, "limit", inputs);
  set_work_limit(kNoWorkLimit);
  EXPECT_FALSE(take_work_limit_reached());
  EXPECT_EQ(exact.answer, whole.answer);
  EXPECT_EQ(exact.steps, 3u);
  EXPECT_EQ(summing.runs, 4) << "the three limited runs ran afresh, the last took the kept answer";
}

// The check of a one-step method's answer runs the method again at the same
// inputs; it takes the kept answer, after the same steps as the first run.
TEST_F(KeptAnswer, AOneStepMethodRunTwiceCountsItsStepsTwice) {
  const PyValue f = make_str("t*y - 1"), t0 = make_float(0.0), y0 = make_float(0.5), h = make_float(0.01);
  const PyValue n = make_int(300);
  auto method = [&] { return runge_kutta_4(f, t0, y0, h, n); };
  const Metered first = metered(method);
  const Metered second = metered(method);
  EXPECT_EQ(second.steps, first.steps);
  EXPECT_EQ(second.answer, first.answer);
  EXPECT_GT(first.steps, 300u * 26u);
}

// The answer of an inverse transform lists its complex poles, which no
// receiver can change: the check's run takes it, after the same steps.
TEST_F(KeptAnswer, ComplexPolesAreKept) {
  int runs = 0;
  const PyValue inputs[] = {make_str("1/(s^2 + 2*s + 5)"), make_float(0.5)};
  auto answer = [&] {
    return kept_answer("poles", inputs, [&]() -> PyResult {
      ++runs;
      return result_dict({{"f", Val(0.5)}, {"poles", Val(make_list({make_complex(-1.0, -2.0), make_complex(-1.0, 2.0)}))}});
    });
  };
  EXPECT_EQ(show(answer()), "{'f': 0.5, 'poles': [(-1-2j), (-1+2j)]}");
  EXPECT_EQ(show(answer()), "{'f': 0.5, 'poles': [(-1-2j), (-1+2j)]}");
  EXPECT_EQ(runs, 1);

  const PyValue F = make_str("(s + 3)/((s^2 + 2*s + 5)*(s - 1))"), t = make_float(0.75);
  auto transform = [&] { return inverse_laplace_transform(F, t); };
  const Metered first = metered(transform);
  const Metered second = metered(transform);
  EXPECT_EQ(second.steps, first.steps);
  EXPECT_EQ(second.answer, first.answer);
  EXPECT_NE(first.answer.find("j)"), std::string::npos) << first.answer;
}

// An answer given to the user is checked by a second run of its own: outside
// figures' runs nothing is kept or taken, even at the same inputs.
TEST(KeptAnswerOutsideFigures, EveryRunComputes) {
  EXPECT_FALSE(answers_may_be_kept());
  Summing summing;
  const std::vector<PyValue> inputs = {make_float(0.5), make_int(2)};
  const Metered first = run(summing, "outside", inputs);
  const Metered second = run(summing, "outside", inputs);
  EXPECT_EQ(second.answer, first.answer);
  EXPECT_EQ(second.steps, first.steps);
  EXPECT_EQ(summing.runs, 2);
  {
    const AnswersKeptScope figures;
    EXPECT_TRUE(answers_may_be_kept());
    (void)run(summing, "outside", inputs);
    (void)run(summing, "outside", inputs);
    EXPECT_EQ(summing.runs, 3) << "within figures' runs the second takes the first's answer";
  }
  EXPECT_FALSE(answers_may_be_kept());
  (void)run(summing, "outside", inputs);
  EXPECT_EQ(summing.runs, 4);
}

}  // namespace kept_answer_test
}  // namespace vq
