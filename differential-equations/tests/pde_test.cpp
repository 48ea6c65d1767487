#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "procedures/pde/pde.h"
#include "py/builtins.h"
#include "py/text.h"
#include "subject.h"

namespace vq {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

GivenInputs given(std::initializer_list<std::pair<const char*, InputValue>> items) {
  GivenInputs in;
  for (const auto& [name, value] : items) in.emplace_back(name, value);
  return in;
}

// The values of an answer as one JSON object: output name -> value.
std::string values_text(const Outcome& o) {
  JsonObject members;
  for (const AnswerValue& v : o.values) members.push_back({v.name, v.value});
  return json_write(JsonValue(std::move(members))).text;
}

std::string shown(const PyResult& r) { return r.ok() ? py_repr(r.value()) : r.error().debug_text(); }

GivenInputs robin(double L, double h, int64_t n) { return given({{"L", L}, {"h", h}, {"n", n}}); }
GivenInputs sturm(const char* bc, double L, int64_t n) {
  return given({{"bc", std::string(bc)}, {"L", L}, {"n", n}});
}

struct Case {
  const char* key;
  GivenInputs in;
  std::string values;  // SOLVED: the values as JSON; otherwise the message after the name
  const char* label;
  const char* outcome = "SOLVED";
};

void run_cases(std::initializer_list<Case> cases) {
  const Engine& engine = model_engine();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.label);
    Outcome o = solve(engine, c.key, c.in, std::nullopt);
    ASSERT_EQ(o.outcome, c.outcome) << o.message;
    if (o.outcome == "SOLVED") {
      EXPECT_EQ(values_text(o), c.values);
    } else if (o.outcome == "INVALID_INPUT") {
      const ProcedureSpec* p = find_capability(engine.pack.procedures, c.key);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(o.message, p->name + ": " + c.values + ".");
    } else {
      EXPECT_EQ(o.message, c.values);
    }
  }
}

PyValue floats(std::initializer_list<double> xs) {
  std::vector<PyValue> items;
  for (double x : xs) items.push_back(make_float(x));
  return make_list(std::move(items));
}

// The closed-form coefficients to the last bit: the moments are built in a
// fixed order, so these are exact expectations, not tolerances.
TEST(PdeProfiles, SineCoefficientsInClosedForm) {
  struct Case {
    PyValue coeffs;
    double L;
    int64_t n;
    const char* expected;
    const char* label;
  } cases[] = {
      {floats({0.0, 1.0, -1.0}), 1.0, 1, "0.25801227546559596", "x(1 - x): 8/pi^3"},
      {floats({0.0, 1.0, -1.0}), 1.0, 2, "0.0", "even n: the terms cancel exactly"},
      {floats({1.0}), 1.0, 1, "1.2732395447351628", "f = 1: 4/pi"},
      {floats({1.0}), 1.0, 2, "0.0", "f = 1, even n"},
      {floats({0.0, 1.0, -1.0}), 2.0, 1, "-0.2411904428727789", "x(1 - x) on [0, 2]"},
      {floats({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0}), 1.0, 10000, "-6.366197530166609e-05", "x^6, large n"},
      {floats({0.0}), 1.0, 3, "0.0", "the zero profile"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(fourier_sine_coefficients(c.coeffs, make_float(c.L), make_int(c.n))), c.expected) << c.label;
}

TEST(PdeEigenvalues, AnswersThroughSolve) {
  const char* robin_domain = "needs L > 0, h > 0 and n >= 1";
  const char* sturm_domain = "needs L > 0 and n >= 1";
  run_cases({
      {"robin_eigenvalues", robin(1, 1, 1), R"({"lambda_n":4.11585836569,"sqrt_lambda":2.02875783811})",
       "structured example"},
      {"robin_eigenvalues", robin(2, 1, 1), R"({"lambda_n":1.30979982505,"sqrt_lambda":1.14446486405})", "L = 2"},
      {"robin_eigenvalues", robin(1, 2, 1), R"({"lambda_n":5.2391993002,"sqrt_lambda":2.2889297281})", "h = 2"},
      {"robin_eigenvalues", robin(1, 1, 2), R"({"lambda_n":24.1393420304,"sqrt_lambda":4.91318043943})",
       "second root, in (1.5 pi, 2 pi)"},
      {"robin_eigenvalues", robin(1, 1e-9, 1), R"({"lambda_n":2.46740110227,"sqrt_lambda":1.57079632743})",
       "small h: near the lower end"},
      {"robin_eigenvalues", robin(1, 1e9, 1), R"({"lambda_n":9.86960438135,"sqrt_lambda":3.14159265045})",
       "large h: near the upper end"},
      {"robin_eigenvalues", robin(1, -1, 1), robin_domain, "h < 0", "INVALID_INPUT"},
      {"robin_eigenvalues", robin(1, 0, 1), robin_domain, "h = 0", "INVALID_INPUT"},
      {"robin_eigenvalues", robin(0, 1, 1), robin_domain, "L = 0", "INVALID_INPUT"},
      {"robin_eigenvalues", robin(kInf, 1, 1), "every input must be a finite number", "L infinite",
       "INVALID_INPUT"},
      {"robin_eigenvalues", robin(1e-160, 1, 1), "the result is not finite (it overflows)", "mu^2 overflows",
       "INVALID_INPUT"},

      {"sturm_liouville_eigenvalues", sturm("dirichlet-dirichlet", 1, 2),
       R"x({"lambda_n":39.4784176044,"sqrt_lambda":6.28318530718,"eigenfunction":"sin(6.28318530718 x)"})x",
       "structured example"},
      {"sturm_liouville_eigenvalues", sturm("dirichlet-dirichlet", 2, 2),
       R"x({"lambda_n":9.86960440109,"sqrt_lambda":3.14159265359,"eigenfunction":"sin(3.14159265359 x)"})x", "L = 2"},
      {"sturm_liouville_eigenvalues", sturm("dirichlet-neumann", 1, 1),
       R"x({"lambda_n":2.46740110027,"sqrt_lambda":1.57079632679,"eigenfunction":"sin(1.57079632679 x)"})x",
       "half a mode, sine"},
      {"sturm_liouville_eigenvalues", sturm("neumann-dirichlet", 1, 1),
       R"x({"lambda_n":2.46740110027,"sqrt_lambda":1.57079632679,"eigenfunction":"cos(1.57079632679 x)"})x",
       "half a mode, cosine"},
      {"sturm_liouville_eigenvalues", sturm("neumann-neumann", 1, 1),
       R"x({"lambda_n":9.86960440109,"sqrt_lambda":3.14159265359,"eigenfunction":"cos(3.14159265359 x)"})x",
       "the zero mode is not counted"},
      {"sturm_liouville_eigenvalues", sturm("dirichlet-dirichlet", 1e12, 1),
       R"x({"lambda_n":9.86960440109e-24,"sqrt_lambda":3.14159265359e-12,"eigenfunction":"sin(3.14159265359e-12 x)"})x",
       "exponent form in the text"},
      {"sturm_liouville_eigenvalues", sturm("dirichlet-dirichlet", -1, 2), sturm_domain, "L < 0", "INVALID_INPUT"},
      {"sturm_liouville_eigenvalues", sturm("dirichlet-dirichlet", 0, 2), sturm_domain, "L = 0", "INVALID_INPUT"},
  });
}

// What the input declarations keep from the procedures, called directly.
TEST(PdeEigenvalues, DirectCallsBeyondTheDeclarations) {
  EXPECT_EQ(shown(robin_eigenvalues(make_float(1), make_float(1), make_int(0))),
            R"(Value("needs L > 0, h > 0 and n >= 1"))");
  EXPECT_EQ(shown(sturm_liouville_eigenvalues(make_str("neumann-neumann"), make_float(1), make_int(0))),
            R"(Value("needs L > 0 and n >= 1"))");
  EXPECT_EQ(shown(sturm_liouville_eigenvalues(make_str("robin"), make_float(1), make_int(1))), R"(Key("'robin'"))");
  // Near 999.5 pi the condition is dominated by mu, so the root sits just
  // above the lower end of its bracket.
  const PyResult far = robin_eigenvalues(make_float(1), make_float(1), make_int(1000));
  ASSERT_TRUE(far.ok());
  const double mu = get_item(far.value(), make_str("sqrt_lambda")).value().as_float();
  EXPECT_GT(mu, 999.5 * 3.141592653589793);
  EXPECT_LT(mu, 999.5 * 3.141592653589793 + 1e-3);
}

}  // namespace
}  // namespace vq
