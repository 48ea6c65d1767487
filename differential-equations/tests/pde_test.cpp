#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "procedures/pde/pde.h"
#include "numeric/mpprec.h"
#include "py/builtins.h"
#include "py/text.h"
#include "subject.h"
#include "work_meter.h"

namespace vq {
namespace pde_test {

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

GivenInputs fourier(const char* f, double L, int64_t n) {
  return given({{"f", std::string(f)}, {"L", L}, {"n", n}});
}
GivenInputs heat(const char* f, double L, double alpha, int64_t N, double x, double t) {
  return given({{"f", std::string(f)}, {"L", L}, {"alpha", alpha}, {"N", N}, {"x", x}, {"t", t}});
}
GivenInputs wave(const char* f, double L, double c, int64_t N, double x, double t, const char* g = nullptr) {
  GivenInputs in = given({{"f", std::string(f)}, {"L", L}, {"c", c}, {"N", N}, {"x", x}, {"t", t}});
  if (g != nullptr) in.emplace_back("g", std::string(g));
  return in;
}
GivenInputs laplace(const char* f, double a, double b, int64_t N, double x, double y) {
  return given({{"f", std::string(f)}, {"a", a}, {"b", b}, {"N", N}, {"x", x}, {"y", y}});
}
GivenInputs dalembert(const char* f, const char* g, double c, double x, double t) {
  return given({{"f", std::string(f)}, {"g", std::string(g)}, {"c", c}, {"x", x}, {"t", t}});
}
GivenInputs robin(double L, double h, int64_t n) { return given({{"L", L}, {"h", h}, {"n", n}}); }
GivenInputs sturm(const char* bc, double L, int64_t n) {
  return given({{"bc", std::string(bc)}, {"L", L}, {"n", n}});
}

constexpr const char* kNotFinite = "the result is not finite (it overflows)";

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

// What the reader of profiles accepts, in the order of its refusals.
TEST(PdeProfiles, PolynomialCoefficients) {
  const PyValue cap = make_int(6);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"x*(1 - x)", "[0.0, 1.0, -1.0]"},
      {"3", "[3.0]"},
      {"0", "[0.0]"},
      {"(x + 1)**6", "[1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0]"},
      {"x/3", "[0.0, 0.3333333333333333]"},
      {"x*(1 - x", R"(Value("cannot read the expression 'x*(1 - x': cannot parse: x*(1 - x"))"},
      {"sin(x)", R"(Value("this capability needs f(x) to be a polynomial in x"))"},
      {"1/x", R"(Value("this capability needs f(x) to be a polynomial in x"))"},
      {"pi*x", R"(Value("the polynomial needs rational coefficients"))"},
      {"pi*x**7", R"(Value("the polynomial needs rational coefficients"))"},
      {"x**7", R"(Value("polynomials up to degree 6 are supported"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(polynomial_coefficients(make_str(c.text), cap)), c.expected) << c.text;
  EXPECT_EQ(shown(polynomial_coefficients(make_str("x**3"), make_int(2))),
            R"(Value("polynomials up to degree 2 are supported"))");
  EXPECT_EQ(shown(polynomial_coefficients(make_int(3), cap)), R"(Value("the expression is missing"))");
}

// A profile read again comes from what the thread kept: each call gets a
// list of its own (changing one changes no later answer), the work steps are
// counted as for a fresh reading, and a work limit stops the reading at the
// same step whether it was kept or not.
TEST(PdeProfiles, ProfilesReadAgainAnswerAsReadAfresh) {
  const PyValue cap = make_int(6);
  const PyValue text = make_str("(x + 2)**3 - x/7");
  auto steps_of = [&](PyResult* out) {
    const uint64_t before = work_steps_taken();
    *out = polynomial_coefficients(text, cap);
    return work_steps_taken() - before;
  };
  PyResult first = make_none(), second = make_none();
  const uint64_t read_steps = steps_of(&first);
  ASSERT_TRUE(first.ok());
  const std::string expected = shown(first);
  EXPECT_EQ(expected, "[8.0, 11.857142857142858, 6.0, 1.0]");
  first.value().list().items.push_back(make_float(99.0));
  EXPECT_EQ(steps_of(&second), read_steps);
  EXPECT_EQ(shown(second), expected);

  ASSERT_GT(read_steps, 0u);  // expanding the profile counts steps
  for (bool kept : {true, false}) {
    if (!kept)  // push the profile out of what the thread keeps
      for (int k = 0; k < 12; ++k) (void)polynomial_coefficients(make_str("x + " + std::to_string(k)), cap);
    set_work_limit(work_steps_taken() + read_steps - 1);
    (void)take_work_limit_reached();
    PyResult limited = make_none();
    (void)steps_of(&limited);
    set_work_limit(kNoWorkLimit);
    EXPECT_TRUE(take_work_limit_reached()) << kept;
    EXPECT_EQ(shown(limited), R"(Unsupported("work limit"))") << kept;
  }
  // A reading that met the limit was not kept: the next one is whole.
  EXPECT_EQ(shown(polynomial_coefficients(text, cap)), expected);
}

// A series of float inputs goes in doubles, its coefficients computed in
// doubles or taken from what its thread kept, and a run at the same inputs
// takes the whole answer: each counts the work steps of the general form (an
// int position, on a fresh thread that keeps nothing), and a work limit stops
// each at the same step with the same result. The string's later terms take
// the exact turns of their phase; the plate's later terms the exponentials.
TEST(PdeSeries, SeriesInDoublesCountAsTheGeneralForm) {
  const PyValue f = make_str("x**6 - 3*x**5 + x/7 - 2"), g = make_str("x**2 - x/3");
  struct Case {
    const char* label;
    std::function<PyResult(const PyValue&)> at;  // the series at one position
  };
  const Case cases[] = {
      {"heat",
       [&](const PyValue& x) {
         return heat_equation_series(f, make_float(2.5), make_float(0.3), make_int(40), x, make_float(0.2));
       }},
      {"wave",
       [&](const PyValue& x) {
         return wave_equation_string_series(f, make_float(2.5), make_float(3.0), make_int(40), x, make_float(9.0), g);
       }},
      {"laplace",
       [&](const PyValue& x) {
         return laplace_equation_rectangle(f, make_float(2.5), make_float(1.5), make_int(40), x, make_float(0.5));
       }},
  };
  for (const Case& c : cases) {
    auto general = [&] { return c.at(make_int(1)); };
    auto in_doubles = [&] { return c.at(make_float(1.0)); };
    auto fresh = [&](const std::function<PyResult()>& run, std::optional<uint64_t> allowed) {
      worktest::Metered m;
      std::thread([&] { m = worktest::metered(run, allowed); }).join();
      return m;
    };
    const worktest::Metered whole = fresh(general, std::nullopt);
    ASSERT_GT(whole.steps, 400u) << c.label;
    ASSERT_EQ(whole.result.find("{'u': "), 0u) << c.label << ": " << whole.result;
    (void)c.at(make_float(0.5));  // the coefficients kept, not the answer at 1
    std::vector<uint64_t> limits = {0, 1, 2, 3, 50, whole.steps - 1};
    for (uint64_t k = 1; k < 8; ++k) limits.push_back(whole.steps * k / 8);
    for (uint64_t allowed : limits) {
      const worktest::Metered expected = fresh(general, allowed);
      EXPECT_EQ(fresh(in_doubles, allowed), expected) << c.label << " with " << allowed << " steps allowed";
      EXPECT_EQ(worktest::metered(in_doubles, allowed), expected)
          << c.label << ", kept coefficients, with " << allowed << " steps allowed";
    }
    EXPECT_EQ(fresh(in_doubles, std::nullopt), whole) << c.label;
    EXPECT_EQ(worktest::metered(in_doubles), whole) << c.label << ", kept coefficients";
    EXPECT_EQ(worktest::metered(in_doubles), whole) << c.label << ", the answer kept";
  }
}

// A coefficient in doubles is the general form's value after its steps, for
// profiles of every degree, lengths from tiny to huge and indices up to 500;
// where it has none (pow's overflow, an infinite moment, the guard's refusal)
// the general form fails or gives no finite value. The coefficients a thread
// keeps are charged again the same steps; a limit nearer than those steps
// computes them afresh.
TEST(PdeProfiles, SineCoefficientsInDoublesAndKeptAnswerAsTheGeneralForm) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coefficient(-5.0, 5.0);
  const double lengths[] = {1.0, 1.75, 0.01, 3e-40, 250.0, 1e40, 1e60};
  int in_doubles = 0, general_only = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<double> a(1 + trial % 7);
    for (double& v : a)
      v = trial % 5 == 0 ? std::ldexp(coefficient(rng), static_cast<int>(rng() % 120)) : coefficient(rng);
    if (trial % 11 == 0) a.back() = 0.0;
    std::vector<PyValue> items;
    for (double v : a) items.push_back(make_float(v));
    const PyValue coeffs = make_list(std::move(items));
    const PyValue L = make_float(lengths[trial % std::size(lengths)]);
    const int64_t n = 1 + static_cast<int64_t>(rng() % 500);
    const worktest::Metered general =
        worktest::metered([&] { return fourier_sine_coefficients(coeffs, L, make_int(n)); });
    std::optional<SineCoefficients::KeptFloat> b;
    std::thread([&] { b = kept_sine_coefficients(coeffs, L).kept_float(n); }).join();
    if (b) {
      EXPECT_EQ((worktest::Metered{py_repr(make_float(b->value)), b->steps, false}), general)
          << py_repr(coeffs) << " " << n;
      ++in_doubles;
    } else {
      // An error's text, or a float's that is not finite.
      char* end = nullptr;
      const double value = std::strtod(general.result.c_str(), &end);
      EXPECT_TRUE(*end != '\0' || !std::isfinite(value)) << py_repr(coeffs) << " " << n << ": " << general.result;
      ++general_only;
    }
  }
  EXPECT_GT(in_doubles, 200);
  EXPECT_GT(general_only, 10);

  // Coefficients whose terms cancel, exactly (the even n of a profile
  // symmetric about L/2) or all but for a small rest (its odd n): worked out
  // from the exact moments, after the general form's steps and to its value.
  for (const auto& [profile_in, length] : {std::pair{floats({0.0, 1.0, -1.0}), 1.0},
                                           std::pair{floats({0.0, 0.0, 1.0, -2.0, 1.0}), 1.0},
                                           std::pair{floats({0.0, 3.0, -3.0}), 0.5}}) {
    const PyValue& profile = profile_in;
    for (int64_t n : {2, 5, 6, 7, 101, 500}) {
      const PyValue L = make_float(length);
      const worktest::Metered general =
          worktest::metered([&] { return fourier_sine_coefficients(profile, L, make_int(n)); });
      std::optional<SineCoefficients::KeptFloat> b;
      std::thread([&] { b = kept_sine_coefficients(profile, L).kept_float(n); }).join();
      ASSERT_TRUE(b) << py_repr(profile) << " " << n;
      EXPECT_EQ((worktest::Metered{py_repr(make_float(b->value)), b->steps, false}), general)
          << py_repr(profile) << " " << n;
    }
  }

  const PyValue coeffs = floats({1.0, 0.0, -3.0, 0.5}), L = make_float(1.75);
  for (int64_t n : {1, 2, 7, 500}) {
    const worktest::Metered afresh = worktest::metered([&] { return fourier_sine_coefficients(coeffs, L, make_int(n)); });
    const SineCoefficients first = kept_sine_coefficients(coeffs, L);
    EXPECT_EQ(worktest::metered([&] { return first(make_int(n)); }), afresh) << n;
    const SineCoefficients again = kept_sine_coefficients(floats({1.0, 0.0, -3.0, 0.5}), make_float(1.75));
    EXPECT_EQ(worktest::metered([&] { return again(make_int(n)); }), afresh) << n << ", kept";
    EXPECT_EQ(worktest::metered([&] { return again(make_int(n)); }, afresh.steps - 1),
              worktest::metered([&] { return fourier_sine_coefficients(coeffs, L, make_int(n)); }, afresh.steps - 1))
        << n << ", under a limit";
  }
  // Another length is another profile.
  const SineCoefficients other = kept_sine_coefficients(coeffs, make_float(1.5));
  EXPECT_EQ(shown(other(make_int(1))), shown(fourier_sine_coefficients(coeffs, make_float(1.5), make_int(1))));
}

TEST(PdeSeries, AnswersThroughSolve) {
  const char* heat_domain = "needs L > 0, alpha > 0, t >= 0, 0 <= x <= L and 1 <= N <= 500";
  const char* wave_domain = "needs L > 0, c > 0, 0 <= x <= L and 1 <= N <= 500";
  const char* not_polynomial = "this capability needs f(x) to be a polynomial in x";
  const char* degree = "polynomials up to degree 6 are supported";
  run_cases({
      {"fourier_sine_coefficient", fourier("x*(1 - x)", 1, 1), R"({"b_n":0.258012275466})", "structured example"},
      {"fourier_sine_coefficient", fourier("x*(2 - x)", 1, 1), R"({"b_n":0.894632047833})", "f changed"},
      {"fourier_sine_coefficient", fourier("x*(1 - x)", 2, 1), R"({"b_n":-0.241190442873})", "L changed"},
      {"fourier_sine_coefficient", fourier("x*(1 - x)", 1, 4), R"({"b_n":0.0})", "even n"},
      // b_n grows as L^2: beyond the doubles (the runtime's Overflow, an
      // internal error).
      {"fourier_sine_coefficient", fourier("x*(1 - x)", 1e300, 1), kNotFinite, "L = 1e300", "INVALID_INPUT"},
      {"heat_equation_series", heat("x*(1 - x)", 1e300, 1, 10, 0.5, 0.1), kNotFinite, "L = 1e300", "INVALID_INPUT"},
      {"fourier_sine_coefficient", fourier("1", 1, 1), R"({"b_n":1.27323954474})", "constant: 4/pi"},
      {"fourier_sine_coefficient", fourier("sin(x)", 1, 1), not_polynomial, "documented refusal", "INVALID_INPUT"},
      {"fourier_sine_coefficient", fourier("x*(", 0, 1), "needs L > 0 and n >= 1", "L is judged before the text",
       "INVALID_INPUT"},

      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.5, 0.1),
       R"({"u":0.0961618714343,"b_1":0.258012275466})", "structured example"},
      {"heat_equation_series", heat("x*(2 - x)", 1, 1, 10, 0.5, 0.1),
       R"({"u":0.333405601624,"b_1":0.894632047833})", "f changed"},
      {"heat_equation_series", heat("x*(1 - x)", 2, 1, 10, 0.5, 0.1),
       R"({"u":0.0747141441698,"b_1":-0.241190442873})", "L changed"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 2, 10, 0.5, 0.1),
       R"({"u":0.0358407773656,"b_1":0.258012275466})", "alpha changed"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 11, 0.5, 0.1),
       R"({"u":0.0961618714343,"b_1":0.258012275466})", "an eleventh term below the rounding"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.79, 0.1),
       R"({"u":0.0589403191848,"b_1":0.258012275466})", "x changed"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 500, 0.5, 0),
       R"({"u":0.249999998968,"b_1":0.258012275466})", "t = 0 reproduces f"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 1, 0.5, 0),
       R"({"u":0.258012275466,"b_1":0.258012275466})", "one term"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0, 0.1), R"({"u":0.0,"b_1":0.258012275466})", "x = 0"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.5, 100), R"({"u":0.0,"b_1":0.258012275466})",
       "every decay factor underflows"},
      {"heat_equation_series", heat("0", 1, 1, 10, 0.5, 0.1), R"({"u":0.0,"b_1":0.0})", "zero profile"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 2, 0.1), heat_domain, "x beyond L", "INVALID_INPUT"},
      {"heat_equation_series", heat("x*(1 - x)", 0, 1, 10, 0, 0.1), heat_domain, "L = 0", "INVALID_INPUT"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 0, 10, 0.5, 0.1), heat_domain, "alpha = 0", "INVALID_INPUT"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, 0.5, -0.1), heat_domain, "t < 0", "INVALID_INPUT"},
      {"heat_equation_series", heat("x*(1 - x)", 1, 1, 10, -0.1, 0.1), heat_domain, "x < 0", "INVALID_INPUT"},
      {"heat_equation_series", heat("x**7", 1, 1, 10, 0.5, 0.1), degree, "degree 7", "INVALID_INPUT"},
      {"heat_equation_series", heat("x**7", 1, 1, 10, 2, 0.1), heat_domain, "the range is judged first",
       "INVALID_INPUT"},

      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 0.3), R"({"u":-0.0499928996262})",
       "structured example, g absent"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 0.3, "0"), R"({"u":-0.0499928996262})",
       "g given as 0"},
      {"wave_equation_string_series", wave("x*(2 - x)", 1, 2, 20, 0.25, 0.3), R"({"u":0.227604977952})",
       "f changed"},
      {"wave_equation_string_series", wave("x*(1 - x)", 2, 2, 20, 0.25, 0.3), R"({"u":-0.0192549963928})",
       "L changed"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 3, 20, 0.25, 0.3), R"({"u":-0.177524807615})",
       "c changed"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 21, 0.25, 0.3), R"({"u":-0.0499868119738})",
       "N changed"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.443, 0.3), R"({"u":-0.0867839065387})",
       "x changed"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 0.3, "1"), R"({"u":0.0750628840741})",
       "with a velocity"},
      {"wave_equation_string_series", wave("0", 1, 2, 20, 0.25, 0.3, "1"), R"({"u":0.1250557837})",
       "velocity alone"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 0), R"({"u":0.187521880143})", "t = 0"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0, 0.3), R"({"u":0.0})", "x = 0"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, -0.3), R"({"u":-0.0499928996262})",
       "negative t"},
      // A phase k c t beyond 1024 comes from n c t/(2L) turns formed exactly:
      // t = 1e30 is a whole number of periods, where the float phase gave
      // -0.0888499148879, and t = 1e308 overflowed it ("math domain error").
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 1e30), R"({"u":0.187521880143})",
       "t = 1e30, whole periods"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 1e308), R"({"u":0.187521880143})",
       "t = 1e308"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 1000.3), R"({"u":-0.0499928996262})",
       "t = 1000.3, as t = 0.3"},
      // Coefficients beyond the doubles (the runtime's Overflow, an internal
      // error).
      {"wave_equation_string_series", wave("x*(1 - x)", 1e300, 2, 20, 0.25, 0.3), kNotFinite, "L = 1e300",
       "INVALID_INPUT"},
      {"wave_equation_string_series", wave("x*(1 - x)", 0, 2, 20, 0, 0.3), wave_domain, "L = 0", "INVALID_INPUT"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 0, 20, 0.25, 0.3), wave_domain, "c = 0",
       "INVALID_INPUT"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 1.5, 0.3), wave_domain, "x beyond L",
       "INVALID_INPUT"},
      {"wave_equation_string_series", wave("x*(1 - x)", 1, 2, 20, 0.25, 0.3, "exp(x)"), not_polynomial,
       "g no polynomial, named f(x) all the same", "INVALID_INPUT"},
      {"wave_equation_string_series", wave("x**7", 1, 2, 20, 0.25, 0.3, "exp(x)"), degree, "f is read before g",
       "INVALID_INPUT"},

      {"laplace_equation_rectangle", laplace("100", 1, 1, 50, 0.5, 0.5), R"({"u":25.0})", "structured example"},
      {"laplace_equation_rectangle", laplace("101", 1, 1, 50, 0.5, 0.5), R"({"u":25.25})", "f changed"},
      {"laplace_equation_rectangle", laplace("100", 2, 1, 50, 0.5, 0.5), R"({"u":36.4056663774})", "a changed"},
      {"laplace_equation_rectangle", laplace("100", 1, 2, 50, 0.5, 0.5), R"({"u":1.09433362261})", "b changed"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 51, 0.5, 0.5), R"({"u":25.0})", "N changed"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 50, 0.79, 0.5), R"({"u":15.8984821408})", "x changed"},
      {"laplace_equation_rectangle", laplace("x", 1, 1, 50, 0.5, 0.5), R"({"u":0.125})", "f = x"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 50, 0.5, 0), R"({"u":0.0})", "bottom edge"},
      {"laplace_equation_rectangle", laplace("0", 1, 1, 50, 0.5, 0.5), R"({"u":0.0})", "zero profile"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 50, 0.5, 1), R"({"u":101.272731263})",
       "top edge: the sine series of f"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 500, 0.5, 0.5), R"({"u":25.0})",
       "high modes in the exponential form"},
      {"laplace_equation_rectangle", laplace("100", 1, 1, 50, 0.5, 2),
       "needs a, b > 0, (x, y) in the rectangle and 1 <= N <= 500", "documented refusal", "INVALID_INPUT"},
      {"laplace_equation_rectangle", laplace("100", 0, 1, 50, 0, 0.5),
       "needs a, b > 0, (x, y) in the rectangle and 1 <= N <= 500", "a = 0", "INVALID_INPUT"},

      {"dalembert_solution", dalembert("sin(x)", "0", 2, 1, 0.5), R"({"u":0.454648713413})", "structured example"},
      {"dalembert_solution", dalembert("sin(x)", "1", 2, 1, 0.5), R"({"u":0.954648713413})", "g = 1"},
      {"dalembert_solution", dalembert("sin(x)", "0", 3, 1, 0.5), R"({"u":0.0595233027499})", "c = 3"},
      {"dalembert_solution", dalembert("sin(x)", "0", 2, 2, 0.5), R"({"u":0.491295496434})", "x = 2"},
      {"dalembert_solution", dalembert("sin(x)", "0", 2, 1, 0), R"({"u":0.841470984808})", "t = 0: f(x)"},
      {"dalembert_solution", dalembert("sin(x)", "1", 2, 1, -0.5), R"({"u":-0.0453512865872})",
       "t < 0: the signed integral"},
      {"dalembert_solution", dalembert("sin(x)", "0", -2, 1, 0.5), "the wave speed c must be positive",
       "documented refusal", "INVALID_INPUT"},
      {"dalembert_solution", dalembert("sin(y)", "0", 2, 1, 0.5),
       "cannot read the expression 'sin(y)': unknown name: y", "f in another variable", "INVALID_INPUT"},
      {"dalembert_solution", dalembert("1/x", "0", 2, 1, 0.5),
       "the expression is not defined there (ZeroDivisionError)", "f undefined at a foot", "INVALID_INPUT"},
      {"dalembert_solution", dalembert("sin(x)", "1/(x - 1)", 2, 1, 0.5), "the velocity integral did not converge",
       "a pole between the feet", "INVALID_INPUT"},
      // Next to a half unit of the twelfth digit (-0.67551766010256768, by
      // 40-digit quadrature), closer than the doubles' bound of their
      // rounding: worked out wide. Next to 1, shown as 1.0 from either side.
      // f = g = 0: terms that are all exactly 0.
      {"dalembert_solution", dalembert("cos(x)", "cos(2*x)", 3, -0.75, 3), R"({"u":-0.675517660103})",
       "0.07 units of the twelfth digit above its half"},
      {"dalembert_solution", dalembert("cos(x)", "0", 1, 0, 1e-7), R"({"u":1.0})", "cos 1e-7 = 1 - 5e-15"},
      {"dalembert_solution", dalembert("0", "0", 1.5, 0.5, 0.25), R"({"u":0.0})", "f = g = 0"},
      // Feet 1e308 apart, g = 0: sin(1) cos(5e307), f at the exact feet;
      // feet beyond the doubles (f at an infinity, "the expression is not
      // defined there (ValueError)").
      {"dalembert_solution", dalembert("sin(x)", "0", 1e308, 1, 0.5), R"({"u":-0.368628478259})", "c = 1e308"},
      {"dalembert_solution", dalembert("sin(x)", "0", 2, 1, 1e308), kNotFinite, "t = 1e308", "INVALID_INPUT"},
  });
}

// A failing integrand ends the quadrature at 20 digits; the thread's
// precision is back at 53 bits afterwards.
TEST(PdeSeries, DalembertRestoresThePrecision) {
  ASSERT_EQ(current_mp_prec(), 53u);
  const PyResult r = dalembert_solution(make_str("sin(x)"), make_str("log(x)"), make_float(1), make_float(0),
                                        make_float(1));
  EXPECT_EQ(shown(r), R"x(Value("the expression is not defined there (ValueError)"))x");
  EXPECT_EQ(current_mp_prec(), 53u);
  ASSERT_TRUE(dalembert_solution(make_str("sin(x)"), make_str("1"), make_float(2), make_float(1), make_float(0.5)).ok());
  EXPECT_EQ(current_mp_prec(), 53u);
}

TEST(PdeEigenvalues, AnswersThroughSolve) {
  const char* robin_domain = "needs L > 0, h > 0 and n >= 1";
  const char* sturm_domain = "needs L > 0 and n >= 1";
  run_cases({
      {"robin_eigenvalues", robin(1, 1, 1), R"({"lambda_n":4.11585836569,"sqrt_lambda":2.02875783811})",
       "structured example"},
      {"robin_eigenvalues", robin(2, 1, 1), R"({"lambda_n":1.30979982505,"sqrt_lambda":1.14446486405})", "L = 2"},
      // A bracket beyond the doubles (this was "math domain error").
      {"robin_eigenvalues", robin(5e-324, 1, 1), kNotFinite, "L = 5e-324", "INVALID_INPUT"},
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

}  // namespace pde_test
}  // namespace vq
