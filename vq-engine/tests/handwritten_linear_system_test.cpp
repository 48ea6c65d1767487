#include "handwritten/handwritten.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "numeric/mpprec.h"
#include "py/kept.h"
#include "py/text.h"
#include "test_values.h"

namespace vq {
namespace handwritten_linear_system_test {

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
      // A component tiny beside the others is worked out again from the
      // numbers as typed: cos t of the decimal 1.5707963267948966, which
      // lies 1.92313e-17 below pi/2 (its double 6.12e-17).
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), f(half_pi), "{'x': [1.92313216916e-17, -1.0], 'x1': 1.92313216916e-17}"},
      {matrix({{0, 1}, {-2, -3}}), vec({1, 0}), f(1e-17), "{'x': [1.0, -2e-17], 'x1': 1.0}"},
      {matrix({{0, 0, 0}, {0, 0, 0}, {1, -1, 0}}), vec({1, 1, 0}), i(2), "{'x': [1.0, 1.0, 0.0], 'x1': 1.0}"},
      // An exact zero is no cancellation: at t = 0 the answer is x0, and an
      // entry of e^(At) that stays exactly zero keeps its component zero.
      {matrix({{0, 1}, {-1, 0}}), vec({1, 0}), i(0), "{'x': [1.0, 0.0], 'x1': 1.0}"},
      {matrix({{0, 1}, {-2, -3}}), vec({1, 0}), f(0.0), "{'x': [1.0, 0.0], 'x1': 1.0}"},
      {matrix({{0, 0}, {0, 0}}), vec({1, 0}), i(1), "{'x': [1.0, 0.0], 'x1': 1.0}"},
      {matrix({{-1, 0}, {0, -2}}), vec({1, 0}), i(1), "{'x': [0.367879441171, 0.0], 'x1': 0.367879441171}"},
      {matrix({{-1, 0}, {0, -2}}), vec({0, 0.5}), i(1), "{'x': [0.0, 0.0676676416183], 'x1': 0.0}"},
      // Terms that are not zero but sum to nearly nothing: sin t of the
      // decimal 3.141592653589793.
      {matrix({{0, 1}, {-1, 0}}), vec({0, 1}), f(3.141592653589793), "{'x': [2.38462643383e-16, -1.0], 'x1': 2.38462643383e-16}"},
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

// While figures run the model the exponential of a matrix and a time is
// found once for many starting vectors: every answer, run after the others
// in one scope, is the answer found afresh outside it, however little its
// matrix or time differs from the one before.
TEST(LinearSystemSolution, FiguresShareExponentialsWithoutChangingAnAnswer) {
  const PyValue A = matrix({{-514393.8613026998, -102.9, 5.0}, {-0.0588, -0.00048, 970.1}, {-970.9, -0.7, 2.0}});
  const PyValue A_entry = matrix({{-514393.8613026998, -102.9, 5.0}, {-0.0588, -0.00048, 970.1}, {-970.9, -0.7, 2.5}});
  const PyValue A_zeros = matrix({{-1, 0.0}, {2, -3}});
  const PyValue A_signed_zeros = matrix({{-1, -0.0}, {2, -3}});
  const struct {
    PyValue A, x0, t;
  } runs[] = {
      {A, vec({-2190.75, 0.2, -4}), f(4e-3)},
      {A, vec({-2190.75, 0.2, -4}), f(4e-3)},
      {A, vec({-1314.45, 0.2, -4}), f(4e-3)},
      {A, vec({-2190.75, 0.28, -4}), f(4e-3)},
      {A, vec({-2190.75, 0.2, -4}), f(std::nextafter(4e-3, 1.0))},
      {A_entry, vec({-2190.75, 0.2, -4}), f(4e-3)},
      {A, vec({-2190.75, 0.2, -4}), f(2.4e-3)},
      {A, vec({-2190.75, 0.2, -5.6}), f(4e-3)},
      {A_zeros, vec({1, 2}), f(0.5)},
      {A_signed_zeros, vec({1, 2}), f(0.5)},
      {A_zeros, vec({1, 2}), f(-0.5)},
      {A_zeros, vec({3, 2}), f(0.5)},
      {A_zeros, vec({1, 2}), i(0)},
      {A_zeros, vec({1, 2}), f(-0.0)},
  };
  std::vector<std::string> fresh;
  for (const auto& r : runs) fresh.push_back(show(call_handwritten(kKey, {r.A, r.x0, r.t})));
  const AnswersKeptScope figures;
  for (size_t k = 0; k < std::size(runs); ++k)
    EXPECT_EQ(show(call_handwritten(kKey, {runs[k].A, runs[k].x0, runs[k].t})), fresh[k]) << k;
  EXPECT_NE(fresh[0], fresh[2]);
  EXPECT_NE(fresh[0], fresh[5]);
  EXPECT_NE(fresh[8], fresh[10]);
}

}  // namespace handwritten_linear_system_test
}  // namespace vq
