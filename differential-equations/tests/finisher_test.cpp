/*
 * Tests finish_procedure, which turns a procedure's first result into an answer with a residual,
 * an input error or a failure. The tests pass that first result in directly and put what the
 * recomputation is to return in g_check; the callbacks of the rows hand it back, so both sides of
 * the comparison are under the test's control. Three rows select three ways of checking: a second
 * run, a check dict and a direct residual. g_check is shared state and has to be set before the
 * finisher calls back. Debug lines on stderr are captured to pin the reason behind a residual.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "procedures.h"
#include "py/text.h"

namespace vq {
namespace finisher_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
// In the tables NaN as an expected value means that the residual itself must be NaN. It equals
// nothing, itself included, so those rows go through std::isnan.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The second computation of the test rows answers what the test put here.
std::optional<PyResult> g_check;
// What the second run of the test rows was given.
std::vector<std::string> g_seen_inputs;

// Stands in for both the second run and the check dict. The log is cleared on entry, so it holds
// the arguments of the latest call, not of all calls. g_check must hold a value here, since
// dereferencing an empty optional is undefined.
PyResult scripted(std::span<PyValue> args) {
  g_seen_inputs.clear();
  for (const PyValue& a : args) g_seen_inputs.push_back(py_repr(a));
  return *g_check;
}

PyResult scripted_direct(const PyValue& /*inputs*/, const PyValue& /*outputs*/) { return *g_check; }

// The first result never comes from run: the tests hand it over themselves, so a call to scripted
// through this row is the recomputation. Input g has a default, which lets a test see how an input
// absent from kInputs is filled in.
const ProcedureRow kSecondRun{
    .key = "test_second_run", .inputs = {"a", ProcedureInput("g", "0")}, .run = scripted};
const ProcedureRow kCheckDict{.key = "test_check_dict",
                              .inputs = {"a"},
                              .run = scripted,
                              .check = CheckVariant::CheckDict,
                              .check_dict = scripted};
const ProcedureRow kDirect{
    .key = "test_direct", .inputs = {"a"}, .run = scripted, .check = CheckVariant::DirectResidual,
    .direct_check = scripted_direct};

const CoercedInputs kInputs{{"a", 1.0}};

// Keeps the pairs in the order given, which the output order test relies on. The vector is taken
// by value, so moving the values out empties only this function's copy.
PyValue dict_of(std::vector<std::pair<const char*, PyValue>> items) {
  std::vector<std::pair<PyValue, PyValue>> pairs;
  for (auto& [k, v] : items) pairs.emplace_back(make_str(k), std::move(v));
  return make_dict(std::move(pairs));
}

PyValue floats(std::vector<double> xs) { return float_list_value(xs); }

// Runs the finisher with VQ_DEBUG set and returns what it wrote to stderr.
std::string finish_with_debug(const ProcedureRow& row, PyResult first, NativeResult* result) {
  // The variable has to be set before the call and removed afterwards, because it belongs to the
  // whole process and would make later tests write to stderr too. The capture must be closed by
  // GetCapturedStderr before another one can start.
  setenv("VQ_DEBUG", "", 1);
  testing::internal::CaptureStderr();
  *result = finish_procedure(row, std::move(first), kInputs);
  std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VQ_DEBUG");
  return err;
}

// ASSERT macros need a void function, so a wrong alternative is recorded with EXPECT and NaN is
// returned instead of reading the variant. A row that expects NaN still fails then, through the
// recorded EXPECT.
double residual(const NativeResult& r) {
  EXPECT_TRUE(std::holds_alternative<NativeAnswered>(r));
  return std::holds_alternative<NativeAnswered>(r) ? std::get<NativeAnswered>(r).residual : kNan;
}

// The sorting rests on the first result alone: a value error and an overflow become input errors,
// while a key error, a division by zero and a value that is not a dict become failures. g_check
// holds an empty dict, which matches the empty first result at the end and gives residual 0.
TEST(Finisher, SortsTheFirstResult) {
  g_check = dict_of({});
  NativeResult r = finish_procedure(kSecondRun, py_value_error("a must not be 0"), kInputs);
  ASSERT_TRUE(std::holds_alternative<NativeInputError>(r));
  EXPECT_EQ(std::get<NativeInputError>(r).message, "a must not be 0");

  // The debug text escapes the message: each quote gains a backslash, the backslash is doubled and
  // the line break becomes a backslash and an n, so the report stays on one line.
  std::string err = finish_with_debug(kSecondRun, py_key_error("say \"hi\"\\\n"), &r);
  EXPECT_TRUE(std::holds_alternative<NativeFailure>(r));
  EXPECT_EQ(err, "internal error: Key(\"say \\\"hi\\\"\\\\\\n\")\n");

  err = finish_with_debug(kSecondRun, py_zero_division(), &r);
  EXPECT_TRUE(std::holds_alternative<NativeFailure>(r));
  EXPECT_EQ(err, "internal error: ZeroDivision\n");

  // A float beyond the double range is the inputs' doing: the input error of
  // a result that overflows, where it was a failure.
  err = finish_with_debug(kSecondRun, py_overflow(), &r);
  ASSERT_TRUE(std::holds_alternative<NativeInputError>(r));
  EXPECT_EQ(std::get<NativeInputError>(r).message, "the result is not finite (it overflows)");
  EXPECT_EQ(err, "");

  err = finish_with_debug(kSecondRun, make_float(1.0), &r);
  EXPECT_TRUE(std::holds_alternative<NativeFailure>(r)) << "a result that is not a dict";
  EXPECT_EQ(err, "");

  r = finish_procedure(kSecondRun, dict_of({}), kInputs);
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  EXPECT_TRUE(std::get<NativeAnswered>(r).outputs.empty());
  EXPECT_EQ(std::get<NativeAnswered>(r).residual, 0.0);
}

TEST(Finisher, OutputsInDictOrderAsJson) {
  // Called twice so that the first result and the check are separately built but equal, which
  // makes the residual exactly 0.
  auto make = [] {
    return dict_of({{"y", make_float(-2.0)},
                    {"z", make_complex(-1.0, 2.0)},
                    {"kind", make_str("overdamped")},
                    {"ok", make_bool(true)},
                    {"n", make_int(7)},
                    {"u", floats({1.5, 0.0})}});
  };
  g_check = make();
  NativeResult r = finish_procedure(kSecondRun, make(), kInputs);
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  const NativeAnswered& a = std::get<NativeAnswered>(r);
  EXPECT_EQ(a.residual, 0.0);
  std::string text;
  for (const auto& [name, value] : a.outputs) text += name + "=" + json_write(value).text + " ";
  EXPECT_EQ(text, "y=-2.0 z={\"re\":-1.0,\"im\":2.0} kind=\"overdamped\" ok=true n=7 u=[1.5,0.0] ");
  // The second run reads its inputs from the rebuilt dict by symbol; the
  // optional input that was not given takes its default.
  EXPECT_EQ(g_seen_inputs, (std::vector<std::string>{"1.0", "'0'"}));
}

// One output against its check: the residual the finisher reports.
TEST(Finisher, ResidualOfOneOutput) {
  struct Case {
    PyValue first;
    PyValue check;
    double expected;  // NaN: NaN expected
    const char* label;
  };
  // The numeric rows fit |a - b| / max(|a|, |b|), with differences below 1e-15 taken as 0. So
  // 1e-10 against 0 gives 1e-10/1e-10 = 1, although the gap is tiny, and infinity against 1 gives
  // infinity/infinity = NaN. Values that cannot be matched up, such as lists of different length,
  // give 1.
  const Case cases[] = {
      {make_float(0.5), make_float(0.5), 0.0, "equal floats"},
      {make_int(2), make_float(2.0), 0.0, "int against float by value"},
      {make_float(1e-16), make_float(0.0), 0.0, "below 1e-15 counts as equal"},
      {make_float(1e-10), make_float(0.0), 1.0, "relative, no floor"},
      {make_float(1.0), make_float(1.0 + 1e-12), ((1.0 + 1e-12) - 1.0) / (1.0 + 1e-12), "relative difference"},
      {make_complex(3.0, 4.0), make_complex(3.0, 4.0), 0.0, "complex"},
      {make_str("a"), make_str("a"), 0.0, "same text"},
      {make_str("a"), make_str("b"), 1.0, "other text"},
      {make_bool(true), make_int(1), 0.0, "a bool equal by value"},
      {make_none(), make_none(), 0.0, "None and None"},
      {make_none(), make_float(1.0), 1.0, "None against a number"},
      {floats({1.0, 2.0}), floats({1.0, 2.0, 3.0}), 1.0, "a list one longer"},
      {floats({1.0, 2.0}), make_tuple({make_float(1.0), make_float(2.0)}), 0.0, "list against tuple"},
      {floats({1.0}), make_float(1.0), 1.0, "list against number"},
      {floats({}), floats({}), 0.0, "two empty lists"},
      {make_float(kNan), make_float(kNan), 1.0, "two NaN"},
      {make_float(kInf), make_float(kInf), 1.0, "two equal infinities"},
      {make_float(kInf), make_float(1.0), kNan, "infinity against a finite value"},
      {dict_of({}), dict_of({}), 1.0, "dict outputs always differ"},
  };
  for (const Case& c : cases) {
    g_check = dict_of({{"y", c.check}});
    NativeResult r = finish_procedure(kSecondRun, dict_of({{"y", c.first}}), kInputs);
    const double got = residual(r);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.label << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

// A difference that cannot be measured (NaN) refuses the result wherever it
// stands; a larger finite difference before or after it must not hide it.
TEST(Finisher, AnyNanDifferenceRefusesTheResult) {
  struct Case {
    PyValue first;
    PyValue check;
    const char* label;
  };
  // In the second row a gives |3 - 2|/3 = 1/3 and b gives NaN. Comparisons with NaN are false, so
  // a plain running maximum could keep 1/3 or NaN depending on the order; the rows therefore put
  // the NaN on either side of a finite difference.
  const Case cases[] = {
      {dict_of({{"a", make_float(2.0)}, {"b", make_float(kInf)}}),
       dict_of({{"a", make_float(2.0)}, {"b", make_float(5.0)}}), "second key infinite against finite"},
      {dict_of({{"a", make_float(3.0)}, {"b", make_float(kInf)}}),
       dict_of({{"a", make_float(2.0)}, {"b", make_float(5.0)}}), "after a finite difference"},
      {dict_of({{"b", make_float(kInf)}, {"a", make_float(3.0)}}),
       dict_of({{"b", make_float(5.0)}, {"a", make_float(2.0)}}), "before a finite difference"},
      {dict_of({{"u", floats({1.0, kInf})}}), dict_of({{"u", floats({1.0, 5.0})}}), "second list element"},
      {dict_of({{"u", floats({2.0, kInf})}}), dict_of({{"u", floats({1.0, 5.0})}}),
       "list element after a differing one"},
  };
  for (const Case& c : cases) {
    g_check = c.check;
    NativeResult r;
    std::string err = finish_with_debug(kSecondRun, c.first, &r);
    EXPECT_TRUE(std::isnan(residual(r))) << c.label;
    EXPECT_EQ(err, "check failed: residual NaN\n") << c.label;
  }
}

TEST(Finisher, ErrorsOfTheCheck) {
  NativeResult r;
  // A second run that refuses what the first accepted: residual 1, no check error.
  g_check = py_value_error("the result is not finite (it overflows)");
  std::string err = finish_with_debug(kSecondRun, dict_of({{"y", make_float(1.0)}}), &r);
  EXPECT_EQ(residual(r), 1.0);
  EXPECT_EQ(err, "check failed: residual 1\n");
  ASSERT_TRUE(std::holds_alternative<NativeAnswered>(r));
  EXPECT_EQ(std::get<NativeAnswered>(r).outputs.size(), 1u) << "the outputs go back even when the check failed";

  // A limit of the runtime while checking: NaN, with the error.
  g_check = py_unsupported("work limit");
  err = finish_with_debug(kSecondRun, dict_of({{"y", make_float(1.0)}}), &r);
  EXPECT_TRUE(std::isnan(residual(r)));
  EXPECT_EQ(err, "check error: Unsupported(\"work limit\")\ncheck failed: residual NaN\n");

  // A comparison that fails: NaN.
  g_check = make_float(1.0);
  err = finish_with_debug(kCheckDict, dict_of({{"y", make_float(1.0)}}), &r);
  EXPECT_TRUE(std::isnan(residual(r))) << "a check that is not a dict";
  // The prefix is twelve characters long; the wording after it is left open.
  EXPECT_EQ(err.substr(0, 12), "check error:");

  // Keys the first result lacks compare against None.
  g_check = dict_of({{"y", make_float(1.0)}, {"extra", make_float(2.0)}});
  // Here y agrees and contributes 0, while extra meets None and contributes 1, so the larger value
  // is the one reported.
  EXPECT_EQ(residual(finish_procedure(kCheckDict, dict_of({{"y", make_float(1.0)}}), kInputs)), 1.0);

  // Unset, the finisher writes nothing.
  unsetenv("VQ_DEBUG");
  g_check = py_value_error("no");
  testing::internal::CaptureStderr();
  r = finish_procedure(kSecondRun, dict_of({{"y", make_float(1.0)}}), kInputs);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// With this row the check's number is the residual itself and is not compared with the outputs:
// 3e-13 comes back as 3e-13, whatever r1 holds.
TEST(Finisher, DirectResidual) {
  struct Case {
    PyResult check;
    double expected;
    const char* label;
  };
  const Case cases[] = {
      {make_float(3e-13), 3e-13, "the check's own value"},
      {make_int(0), 0.0, "an int residual"},
      {make_str("x"), kNan, "not a number: NaN"},
      {py_key_error("'r1'"), 1.0, "an error of the check"},
  };
  for (const Case& c : cases) {
    g_check = c.check;
    const double got = residual(finish_procedure(kDirect, dict_of({{"r1", make_float(1.0)}}), kInputs));
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.label;
    } else {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

// Residuals are written in plain decimals without an exponent, so 2.5e-9 becomes 0.0000000025, and
// a whole number has no trailing .0, unlike the floats in the JSON answers.
TEST(Finisher, ResidualText) {
  struct Case {
    double x;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1"},        {0.0, "0"},           {kNan, "NaN"},
      {kInf, "inf"},     {2.5e-9, "0.0000000025"}, {123.5, "123.5"},
      {1e20, "100000000000000000000"}, {0.1, "0.1"}, {1.2345e-3, "0.0012345"},
  };
  for (const Case& c : cases) EXPECT_EQ(residual_text(c.x), c.text) << c.x;
}

}  // namespace finisher_test
}  // namespace vq
