#include "handwritten/handwritten.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "py/text.h"
#include "test_values.h"

namespace vq {
namespace {

using testval::f;
using testval::i;
using testval::list;
using testval::s;
using testval::plain::show;

PyValue matrix(std::vector<std::vector<double>> rows) {
  std::vector<PyValue> out;
  for (const auto& row : rows) {
    std::vector<PyValue> items;
    for (double x : row) items.push_back(f(x));
    out.push_back(list(std::move(items)));
  }
  return list(std::move(out));
}

constexpr const char* kKey = "differential_equations:linear_system_solution";

PyValue vec(std::vector<double> xs) { return matrix({std::move(xs)}).list().items[0]; }

TEST(LinearSystemSolution, ExponentialTimesInitialVector) {
  const double half_pi = 1.5707963267948966;
  const struct {
    PyValue A, x0, t;
    const char* expected;
  } cases[] = {
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), i(1), "{'x': [0.540302305868, -0.841470984808], 'x1': 0.540302305868}"},
      {matrix({{-1}}), vec({1}), i(2), "{'x': [0.135335283237], 'x1': 0.135335283237}"},
      {matrix({{0, 1}, {-2, -3}}), vec({1, 0}), i(1), "{'x': [0.600423599106, -0.46508831587], 'x1': 0.600423599106}"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), f(-1), "{'x': [0.540302305868, 0.841470984808], 'x1': 0.540302305868}"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 2}), i(0), "{'x': [1.0, 2.0], 'x1': 1.0}"},
      {matrix({{0, 0}, {0, 0}}), vec({0, 0}), i(1), "{'x': [0.0, 0.0], 'x1': 0.0}"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), f(100), "{'x': [0.862318872288, 0.50636564111], 'x1': 0.862318872288}"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), f(half_pi), "Value(\"a component is lost to cancellation (it is near zero)\")"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), i(0), "Value(\"a component is lost to cancellation (it is near zero)\")"},
      {matrix({{1, 2}, {3}}), vec({1, 0}), i(1), "Value(\"A must be square, of size 1 to 6\")"},
      {list({}), vec({}), i(1), "Value(\"A must be square, of size 1 to 6\")"},
      {matrix(std::vector<std::vector<double>>(7, std::vector<double>(7, 1.0))), vec({1, 1, 1, 1, 1, 1, 1}), i(1),
       "Value(\"A must be square, of size 1 to 6\")"},
      {matrix({{0, 1}, {-1, 0}}), vec({1}), i(1), "Value(\"x0 needs one entry per row of A\")"},
      {matrix({{0, 1}, {-1, 0}}), make_none(), i(1), "Type(\"object is not iterable\")"},
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), make_none(), "Value(\"every input must be a finite number\")"},
      {matrix({{1e308, 1e308}, {0, 1}}), vec({1, 0}), i(1), "Value(\"the result is not finite (it overflows)\")"},
      // Finite but beyond half the double range: the count of squarings could
      // not be carried out, so this is refused before the series.
      {matrix({{DBL_MAX / 1.5}}), vec({1}), i(1), "Value(\"the result is not finite (it overflows)\")"},
      {matrix({{800}}), vec({1}), i(1), "Value(\"the result is not finite (it overflows)\")"},
  };
  for (const auto& c : cases) {
    const uint64_t before = current_mp_prec();
    EXPECT_EQ(show(call_handwritten(kKey, {c.A, c.x0, c.t})), c.expected) << py_repr(c.A) << " " << py_repr(c.t);
    EXPECT_EQ(current_mp_prec(), before);
  }
}

// A thread keeps the exponentials it summed: a second run at the same A and t
// (another x0) takes it, charged the same work steps, with the same digits as
// a run that sums the series afresh once it has been pushed out; and a work
// limit stops a run at the same step either way.
TEST(LinearSystemSolution, KeptExponentialsAnswerAndChargeAsSummedOnes) {
  const PyValue A = matrix({{0.25, 1}, {-2, -0.5}});
  const PyValue t = f(0.75);
  struct Run {
    std::string text;
    uint64_t steps = 0;
    bool limited = false;
  };
  auto run = [&](const PyValue& x0, uint64_t limit) {
    set_work_limit(limit == kNoWorkLimit ? kNoWorkLimit : work_steps_taken() + limit);
    (void)take_work_limit_reached();
    const uint64_t before = work_steps_taken();
    Run r{show(call_handwritten(kKey, {A, x0, t}))};
    r.steps = work_steps_taken() - before;
    set_work_limit(kNoWorkLimit);
    r.limited = take_work_limit_reached();
    return r;
  };
  auto push_out = [] {
    for (int k = 1; k <= 30; ++k) (void)call_handwritten(kKey, {matrix({{-1}}), vec({1}), f(k / 64.0)});
  };

  push_out();
  const Run summed = run(vec({1, 0}), kNoWorkLimit);
  EXPECT_EQ(summed.text, "{'x': [0.688159003187, -1.13983475609], 'x1': 0.688159003187}");
  EXPECT_GT(summed.steps, 300u);
  const Run kept = run(vec({0, 1}), kNoWorkLimit);
  EXPECT_EQ(kept.steps, summed.steps);
  push_out();
  const Run afresh = run(vec({0, 1}), kNoWorkLimit);
  EXPECT_EQ(kept.text, afresh.text);
  EXPECT_EQ(kept.steps, afresh.steps);

  for (uint64_t limit : {uint64_t{3}, summed.steps / 2, summed.steps - 5, summed.steps - 1}) {
    (void)run(vec({1, 0}), kNoWorkLimit);  // kept again
    const Run with_kept = run(vec({0, 1}), limit);
    push_out();
    const Run without = run(vec({0, 1}), limit);
    EXPECT_EQ(with_kept.text, "Unsupported(\"work limit\")") << limit;
    EXPECT_TRUE(with_kept.limited) << limit;
    EXPECT_EQ(with_kept.text, without.text) << limit;
    EXPECT_EQ(with_kept.steps, without.steps) << limit;
  }
}

// t is read from a call of exactly three arguments; the others read it as None.
TEST(LinearSystemSolution, ArgumentsAsTheDispatcherPassesThem) {
  const PyValue A = matrix({{-1}});
  const PyValue x0 = vec({1});
  EXPECT_EQ(show(call_handwritten(kKey, {A, x0, i(2), i(5)})), "Value(\"every input must be a finite number\")");
  EXPECT_EQ(show(call_handwritten(kKey, {A, x0})), "Value(\"every input must be a finite number\")");
  const std::vector<HelperArg> no_x0 = {A, std::nullopt, i(2)};
  EXPECT_EQ(show(call_handwritten(kKey, HelperArgs(no_x0))), "Type(\"object is not iterable\")");
  EXPECT_EQ(show(call_handwritten(kKey, {A, list({s("1")}), i(2)})), "Type(\"a number is required\")");
}

}  // namespace
}  // namespace vq
