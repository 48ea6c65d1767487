#include "procedures/toolkit.h"

#include <gtest/gtest.h>

#include <string>

#include "py/text.h"

namespace vq {
namespace {

std::string show(const Val& v) { return v.ok() ? py_repr(v.value()) : v.error().debug_text(); }

Val failing(const char* message) { return py_value_error(message); }

TEST(ProcedureToolkit, OperatorsAreTheRuntimesOperations) {
  const Val a = 7, b = 2, x = 0.5;
  const struct {
    Val got;
    const char* expected;
  } rows[] = {
      {a + b, "9"},
      {a - b * 3, "1"},
      {a / b, "3.5"},
      {a % b, "1"},
      {-a % b, "1"},
      {pow(b, 10), "1024"},
      {pow(b, -1), "0.5"},
      {x * a, "3.5"},
      {-x, "-0.5"},
      {a < b, "False"},
      {a > b, "True"},
      {b <= 2, "True"},
      {b >= 3, "False"},
      {a == 7.0, "True"},
      {a != 7, "False"},
      {math_fn("sqrt", 16), "4.0"},
      {abs_value(-a), "7"},
      {float_value(a), "7.0"},
      {a / 0, "ZeroDivision"},
      {pow(Val(10), 400) * 1.0, "Overflow"},
  };
  for (const auto& row : rows) EXPECT_EQ(show(row.got), row.expected);
}

TEST(ProcedureToolkit, TheLeftOperandsErrorIsReported) {
  const Val left = failing("left"), right = failing("right");
  EXPECT_EQ(show(left + right), show(left));
  EXPECT_EQ(show(Val(1) - right), show(right));
  EXPECT_EQ(show(left / 0), show(left));
  EXPECT_EQ(show(-left), show(left));
  EXPECT_EQ(show(pow(left, right)), show(left));
  EXPECT_EQ(show(math_fn("log", Val(0))), "Value(\"math domain error\")");
  EXPECT_FALSE(is_true(left < 1).ok());
}

TEST(ProcedureToolkit, AFormulaReadsAsWritten) {
  // q = (p - b*(k + 1)*r - a*(k + 2)*(k + 1)*s) / c with Python's int and float rules.
  const Val p = 10, b = 2, r = 0.5, a = 1, s = 3, c = 4;
  const int k = 1;
  EXPECT_EQ(show((p - b * (k + 1) * r - a * (k + 2) * (k + 1) * s) / c), "-2.5");
}

TEST(ProcedureToolkit, ResultDictKeepsOrderOrGivesTheFirstError) {
  PyResult d = result_dict({{"y", Val(1) + 1}, {"kind", make_str("stable")}});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(py_repr(*d), "{'y': 2, 'kind': 'stable'}");
  PyResult e = result_dict({{"y", failing("first")}, {"z", failing("second")}});
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().debug_text(), show(failing("first")));
}

TEST(ProcedureToolkit, GuardsAtTheEdgesOfFloatingPoint) {
  EXPECT_TRUE(require_finite_inputs({make_int(1), make_float(2.5)}).ok());
  PyResult bad = require_finite_inputs({make_int(1), make_float(1.0 / 0.0)});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().debug_text(), "Value(\"every input must be a finite number\")");
  EXPECT_EQ(show(finite_result(Val(2) / 3)), "0.666666666667");
  EXPECT_EQ(show(checked_exp(Val(1000))), "Value(\"the result overflows (exponent too large)\")");
  EXPECT_EQ(show(checked_exp(Val(-1000))), "0.0");
}

}  // namespace
}  // namespace vq
