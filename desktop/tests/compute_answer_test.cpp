// The compute request and its answer: forms from the model document, the
// request text, the answer's rows, heading, assumptions and explanation, the
// outcome headings and the stated-value split.
#include "compute/answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ask/ask.h"
#include "compute/reading.h"
#include "data/model_store.h"
#include "subject.h"

namespace vq {
namespace compute_answer_test {

// The same key is spelled out again inside the expected request text of the oscillator test, so
// the two have to change together. Lookup tells upper from lower case: with a capital D it finds
// nothing.
constexpr const char* kOscillator = "damped_oscillator_parameters";

// Fetches the stored form for the tests that start from the worked example. The check is EXPECT
// rather than ASSERT because gtest's fatal assertions return without a value and so cannot stand
// in a function that returns one. A failed lookup is recorded and an empty form handed back, which
// lets the caller run on to its own checks instead of reading an empty optional.
CapabilityForm oscillator_form() {
  std::optional<CapabilityForm> form = find_capability_data(kOscillator);
  EXPECT_TRUE(form.has_value());
  return form.value_or(CapabilityForm{});
}

// Builds one form input by hand, so a test can set just the fields that building the request
// depends on. The defaults describe a plain number: a base unit of "1" means that a unit text is
// ignored, so a test about units has to pass a real base unit as well. Meaning, example values and
// the required flag keep whatever CapabilityInput gives them.
CapabilityInput input(std::string name, std::string value, std::string unit = "", std::string base_unit = "1",
                      std::string type = "number") {
  CapabilityInput in;
  in.name = std::move(name);
  in.value = std::move(value);
  in.unit = std::move(unit);
  in.base_unit = std::move(base_unit);
  in.type = std::move(type);
  return in;
}

// Turns a JSON value into text for comparison. Comparing text rather than values is deliberate in
// effect: 1000.0 and 1000, or -0 and 0, are equal as numbers but differ here, and so does the
// order of an object's members.
std::string compact(const JsonValue& v) { return json_write(v).text; }

// A form comes out of the lookup already filled in: each of the three inputs has its example's
// value both as the current value and as the example value. The explanation tests build on this,
// since they replace a few values and let the rest stand.
TEST(CapabilityForm, OscillatorFromTheWorkedExample) {
  CapabilityForm form = oscillator_form();
  EXPECT_EQ(form.id, kOscillator);
  EXPECT_EQ(form.model, "differential_equations");
  EXPECT_FALSE(form.relation);
  // No target is set, and the request built from this form therefore carries "target":null, as the
  // next test shows.
  EXPECT_FALSE(form.target);
  EXPECT_FALSE(form.default_target);
  // Fatal, because the loop below indexes three inputs and would read past the end of a shorter
  // list.
  ASSERT_EQ(form.inputs.size(), 3u);
  const char* names[] = {"m", "c", "k"};
  const char* values[] = {"2", "1", "8"};
  for (size_t i = 0; i < 3; ++i) {
    const CapabilityInput& in = form.inputs[i];
    EXPECT_EQ(in.name, names[i]);
    EXPECT_EQ(in.value, values[i]);
    EXPECT_EQ(in.example_value, values[i]);
    EXPECT_EQ(in.unit, "1");
    EXPECT_EQ(in.example_unit, "1");
    EXPECT_EQ(in.base_unit, "1");
    EXPECT_EQ(in.type, "number");
    EXPECT_TRUE(in.required);
  }
  EXPECT_EQ(form.inputs[0].meaning, "mass (> 0)");
  // An unknown key gives an empty result rather than an empty form, which is what lets callers
  // tell a wrong key from a capability without inputs.
  EXPECT_FALSE(find_capability_data("no_such_capability"));
  EXPECT_FALSE(find_capability_data("Damped_oscillator_parameters"));
}

// Follows the worked example through the whole path: form to request text, request to the model,
// outcome to rows, heading and explanation. With m = 2, c = 1 and k = 8 the frequency is sqrt(8/2)
// = 2, the damping ratio 1/(2 sqrt(16)) = 0.125, the damped frequency 2 sqrt(1 - 0.015625) =
// 1.98431 and its period 2π/1.98431 = 3.16643.
TEST(ComputeRequest, OscillatorIsAnsweredRowByRow) {
  ComputedAnswer computed = compute_request(model_table()[0], oscillator_form());
  // The inputs are sent as strings, in the form's order, so the digits typed reach the engine
  // unrounded. Their unit "1" is not appended, because their base unit is "1" too.
  EXPECT_EQ(computed.request,
            R"({"key":"damped_oscillator_parameters","inputs":{"m":"2","c":"1","k":"8"},"target":null})");
  const Answer& a = computed.answer;
  EXPECT_EQ(a.outcome, "SOLVED");
  EXPECT_TRUE(a.solved);
  EXPECT_EQ(a.message, "");
  // The heading joins the capability's name and its equation with a colon; further down, an
  // outcome whose name and equation are the same text gets it once.
  EXPECT_EQ(a.heading,
            "Mass-spring-damper: natural frequency, damping ratio, damped frequency: w0 = sqrt(k/m), zeta = "
            "c/(2 sqrt(mk)), w_d = w0 sqrt(1 - zeta^2)");
  // The parentheses around the vector are needed: the preprocessor does not treat braces as
  // grouping, so the commas inside them would otherwise split it into several macro arguments.
  EXPECT_EQ(a.assumptions, (std::vector<std::string>{"m > 0", "c >= 0", "k > 0"}));
  // One expected row, with both of its texts. The value is the short form meant for reading, the
  // exact text keeps the engine's own digits: 1.9843134833 is shown as 1.98431, and 2.0 as 2. A
  // word such as "underdamped" is the same in both.
  struct Row {
    const char* name;
    const char* value;
    const char* exact;
  };
  // The rows keep the engine's order of values, not the main value's place.
  const Row rows[] = {{"omega0", "2", "2.0"},
                      {"zeta", "0.125", "0.125"},
                      {"damping", "underdamped", "underdamped"},
                      {"omega_d", "1.98431", "1.9843134833"},
                      {"period_d", "3.16643", "3.1664277646"}};
  // The count is fatal so that the loop cannot index beyond the rows the answer really has.
  ASSERT_EQ(a.rows.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(a.rows[i].name, rows[i].name);
    EXPECT_EQ(a.rows[i].value_text, rows[i].value) << rows[i].name;
    EXPECT_EQ(a.rows[i].exact_text, rows[i].exact) << rows[i].name;
    EXPECT_EQ(a.rows[i].unit, "") << rows[i].name;
  }
  // The label does not come with the value; it is looked up by the output's name in the form. A
  // value whose name the form does not know gets an empty label, as the row "n" in the ReadAnswer
  // test does.
  EXPECT_EQ(a.rows[0].label, "natural frequency sqrt(k/m)");
  ASSERT_TRUE(a.explanation);
  // The 34 is the length of the expected text in bytes and has to follow a change to it. The piece
  // stops inside a word on purpose of length alone; it shows that the three input values were
  // filled into the template.
  EXPECT_EQ(a.explanation->substr(0, 34), "With m = 2, c = 1 and k = 8, the n");
  // The time taken differs from run to run, so just its sign can be checked: it was measured and
  // not left at zero.
  EXPECT_GT(a.elapsed, 0.0);
}

// Four inputs take four different ways. " 2 " is trimmed to "2"; "   " counts as not given; x is
// dropped in spite of its value 5, because it is the target to solve for; and 3 with kg is sent as
// "3 kg". The explanation's inputs leave out the same two, so that it cannot quote a value that
// the engine was not given.
TEST(ComputeRequest, BlankInputsAndTheTargetAreNotSent) {
  CapabilityForm form;
  form.id = "cap";
  form.inputs = {input("a", " 2 "), input("b", "   "), input("x", "5"), input("c", "3", "kg", "kg")};
  form.target = "x";
  ComputeRequest r = build_compute_request(form);
  EXPECT_EQ(r.text, R"({"key":"cap","inputs":{"a":"2","c":"3 kg"},"target":"x"})");
  // The request joins value and unit in one string, while the explanation keeps them apart and
  // holds the value as a number, ready to be written in a sentence.
  EXPECT_EQ(compact(r.explained_inputs), R"({"a":{"value":2,"unit":""},"c":{"value":3,"unit":"kg"}})");
}

// A unit goes out when two things hold: the input's base unit is neither "1" nor empty, and the
// unit text is not blank once trimmed. Nothing is converted at this stage: 5 with " cm " for a
// base unit of m leaves as "5 cm". The explanation must decide the same way as the request, or it
// would name a unit that played no part in the result.
TEST(ComputeRequest, UnitsAreSentOnlyWithInputsThatTakeThem) {
  struct Case {
    const char* unit;
    const char* base_unit;
    const char* sent;
    const char* explained_unit;
  };
  const Case cases[] = {
      {"kg", "1", "5", ""},        // a plain number ignores a unit text
      {"", "m", "5", ""},          // no unit given
      {"  ", "m", "5", ""},        // blank unit
      {" cm ", "m", "5 cm", "cm"},  // trimmed
      {"m", "", "5", ""},          // a kind the document does not declare
  };
  for (const Case& c : cases) {
    CapabilityForm form;
    form.id = "cap";
    form.inputs = {input("x", "5", c.unit, c.base_unit)};
    ComputeRequest r = build_compute_request(form);
    // The whole request is compared, not just the value, so a unit that turned up elsewhere in the
    // text would fail as well.
    EXPECT_EQ(r.text, std::string(R"({"key":"cap","inputs":{"x":")") + c.sent + R"("},"target":null})")
        << c.unit << "/" << c.base_unit;
    EXPECT_EQ(r.explained_inputs.find("x")->find("unit")->as_string(), c.explained_unit);
  }
}

// Text that can be read as a number becomes a JSON number in the explanation, and text that cannot
// stays a string. "1e3" turns into 1000.0, "1e" and "1.2.3" are not numbers, and "1e400" is beyond
// the range of a double, so it too is kept as a string. TRUE is a truth value for a boolean input
// but plain text for a number input, while "12" becomes a number even where the type is text.
TEST(ComputeRequest, TypedValuesOfTheExplanation) {
  struct Case {
    const char* type;
    const char* typed;
    const char* shown;  // compact JSON of the explanation's value
  };
  // Tidying a typed number is limited to what JSON demands. In "+.50000000000000000001e1" the plus
  // sign goes and a zero is put before the point, giving 0.50000000000000000001e1 with its digits
  // and exponent untouched, since a double would round it to 5. In "-2.50" nothing is lost by
  // writing -2.5. For vectors, commas, semicolons and spaces all part the entries, and an empty
  // entry, as in "1,,2", is skipped; "[]" has no entries and stays text.
  const Case cases[] = {
      {"number", "007", "7"},       {"number", "-000", "-0"},     {"number", "+12", "12"},
      {"number", "1e3", "1000.0"},  {"number", ".5", "0.5"},      {"number", "-2.50", "-2.5"},
      {"number", "1e", "\"1e\""},   {"number", "1.2.3", "\"1.2.3\""}, {"number", "1e400", "\"1e400\""},
      {"number", "TRUE", "\"TRUE\""}, {"boolean", "TRUE", "true"}, {"boolean", "false", "false"},
      {"boolean", "yes", "\"yes\""}, {"text", "12", "12"},          {"number", "x+1", "\"x+1\""},
      {"integer", "99999999999999999999", "99999999999999999999"},
      // A number that says more than its double is kept as typed.
      {"number", "1.999999", "1.999999"},  {"number", "2.0000000000000000001", "2.0000000000000000001"},
      {"number", "0.30000000000000001", "0.30000000000000001"}, {"number", "+.50000000000000000001e1", "0.50000000000000000001e1"},
      {"number", "-007.00000000000000000001", "-7.00000000000000000001"},
      // A vector with or without its brackets is the list of its entries.
      {"vector", "1, 0", "[1,0]"},  {"vector", "[1, 0]", "[1,0]"}, {"vector", "[0.5,-2, x]", "[0.5,-2,\"x\"]"},
      {"vector", "7", "[7]"},       {"vector", "1 0", "[1,0]"},   {"vector", "[1; 0]", "[1,0]"},
      {"vector", "1,,2", "[1,2]"},  {"vector", "[]", "\"[]\""},
  };
  // The cases share one input name and have no unit, so the typed text and the input type are the
  // two things that vary.
  for (const Case& c : cases) {
    CapabilityForm form;
    form.inputs = {input("v", c.typed, "", "1", c.type)};
    ComputeRequest r = build_compute_request(form);
    EXPECT_EQ(compact(*r.explained_inputs.find("v")->find("value")), c.shown) << c.type << " " << c.typed;
  }
}

// What an explanation says is true for the inputs it is filled with: each
// statement on both sides of its case, the words that must appear and those
// that must not. Inputs left out keep the worked example's values.
TEST(ComputeRequest, ExplanationsAreTrueForTheirInputs) {
  // One run of a capability with the words its explanation must and must not contain. Rows for the
  // same key usually sit on different sides of a condition, so a template that ignored its
  // condition would pass one of them and fail another.
  struct Row {
    const char* key;
    // Name and typed text of the inputs to replace. They are strings because several rows depend
    // on digits that a double cannot hold: 2.0000000000000000001 would become 2 and land exactly
    // on the threshold it is meant to miss.
    std::vector<std::pair<const char*, const char*>> inputs;
    // Fragments to be found anywhere in the explanation, independently of each other and of their
    // order. Numbers in them can be checked by hand: Gompertz growth from 2000 with K = 1000, r =
    // -0.1 and t = 3 gives 1000 exp(ln 2 · e^0.3) = 2548.87.
    std::vector<const char*> says;
    // Fragments that must be absent. Their last character often matters: "b = 2 " with its space
    // catches a bare 2 but not 2.000001, and "463.74545454." with its full stop catches the
    // wrongly cut number but not 463.745454545. Trimming such an entry would make it match correct
    // text.
    std::vector<const char*> never;
  };
  // Two rows worked through. For the coefficients 1, 1, 2, 8 the first column of the Routh array
  // is 1, 1, (1·2 - 1·8)/1 = -6, 8; the sign changes from 1 to -6 and from -6 to 8, hence "2
  // times". For harvesting with r = 0.3 and K = 7.00009996, r K/4 is 0.525007497. Beside H =
  // 0.5250073 it has to be written 0.5250075, because six digits, 0.525007, would put the limit
  // below a harvest that is still sustainable.
  const std::vector<Row> rows = {
      // Cooled or warmed; a value the window cannot compare says neither.
      {"newton_cooling_constant", {{"T0", "90"}, {"Ta", "20"}, {"T1", "60"}}, {"A body that cooled from 90 to 60"}, {"warmed"}},
      {"newton_cooling_constant", {{"T0", "5"}, {"Ta", "25"}, {"T1", "15"}}, {"A body that warmed from 5 to 15"}, {"cooled"}},
      {"newton_cooling_constant", {{"T0", "10/2"}, {"Ta", "25"}, {"T1", "15"}}, {"A body that went from 10/2 to 15"}, {"cooled", "warmed"}},
      // Towards K, away from it, or staying.
      {"gompertz_growth", {{"y0", "10"}, {"r", "0.3"}, {"K", "1000"}}, {"decays exponentially", "towards K = 1000"}, {"away"}},
      {"gompertz_growth", {{"y0", "2000"}, {"r", "-0.1"}, {"K", "1000"}, {"t", "3"}},
       {"moves away from K = 1000", "above K, it grows without bound", "is 2548.87"}, {"decays", "towards K"}},
      {"gompertz_growth", {{"y0", "10"}, {"r", "-0.1"}, {"K", "1000"}, {"t", "3"}},
       {"below K, it falls towards 0", "is 1.99656"}, {"decays", "towards K"}},
      {"gompertz_growth", {{"y0", "10"}, {"r", "0"}, {"K", "1000"}}, {"leaves y where it starts", "is 10"}, {"towards K", "away"}},
      {"gompertz_growth", {{"y0", "1000"}, {"r", "0.3"}, {"K", "1000"}}, {"stands still at y = K"}, {"towards K", "away"}},
      // A value and its limit that twelve digits write alike are both
      // written with the digits that tell them apart (y = -273.88535031777,
      // b/a = -273.88535031847); numbers are rounded from their exact
      // values (m g/c = 463.745454545454..., written 463.745454545 by twelve
      // digits, is 463.74545455 to eleven, never 463.74545454); at t = 0 a
      // value is its start as typed.
      {"linear_first_order", {{"a", "0.157"}, {"b", "-43"}, {"y0", "1"}, {"t", "170"}},
       {"the solution is -273.8853503178 at t = 170; the equilibrium b/a is -273.8853503185."}, {"-273.885350319"}},
      {"linear_drag_velocity", {{"m", "52"}, {"c", "1.1"}, {"g", "9.81"}, {"v0", "0"}, {"t", "1109"}},
       {"m g/c = 463.745454545.", "it is 463.745454515 at t = 1109."}, {"463.74545454.", "463.74545451 "}},
      {"linear_drag_velocity", {{"v0", "-100.000000000000093146"}, {"t", "0"}},
       {"Starting at v0 = -100.000000000000093146, it is -100.000000000000093146 at t = 0."}, {"it is -100 at"}},
      // A formula that holds: tanh below the terminal velocity, coth above it.
      {"quadratic_drag_velocity", {{"v0", "0"}}, {"v = v_t tanh(g t/v_t + artanh(v0/v_t))", "below v_t"}, {"coth"}},
      {"quadratic_drag_velocity", {{"v0", "80"}},
       {"v = v_t coth(g t/v_t + arcoth(v0/v_t))", "above v_t", "is 59.5652"}, {"tanh"}},
      // A peak, or none.
      {"sir_epidemic", {}, {"peak when S = 1/R0, at I = 0.303813"}, {"fall from the start"}},
      {"sir_epidemic", {{"beta", "0.2"}, {"gamma", "0.2"}},
       {"R0 = β/γ = 1 is the average number of new infections that one infection causes"}, {"new ones"}},
      {"sir_epidemic", {{"beta", "0.1"}, {"gamma", "0.2"}},
       {"R0 S0 <= 1", "infections fall from the start", "I = 0.01"}, {"peak"}},
      // A stability word at the Hopf point: the linearization cannot decide.
      {"brusselator_hopf", {{"a", "1"}, {"b", "2"}},
       {"the Hopf point", "the linearization is a center", "does not decide the stability", "linearization inconclusive"},
       {"stable (not asymptotically)", "the equilibrium is a center"}},
      {"brusselator_hopf", {{"a", "1"}, {"b", "3"}}, {"the equilibrium is an unstable spiral and it is unstable"},
       {"a unstable", "inconclusive"}},
      {"competing_species_equilibrium", {{"a1", "2"}, {"b11", "1"}, {"b12", "1"}, {"a2", "-4"}, {"b21", "-3"}, {"b22", "-1"}},
       {"the linearization is a center", "linearization inconclusive"}, {"stable (not asymptotically)", "it is"}},
      {"competing_species_equilibrium", {}, {"this equilibrium a stable node; its stability: asymptotically stable"}, {"center"}},
      {"nonlinear_equilibrium_type", {{"f", "y"}, {"g", "-x"}, {"x0", "0"}, {"y0", "0"}},
       {"makes the linearization a center", "linearization inconclusive"}, {"behaves like its linearization"}},
      {"nonlinear_equilibrium_type", {{"f", "y"}, {"g", "x"}, {"x0", "0"}, {"y0", "0"}},
       {"makes the equilibrium a saddle; its stability: unstable"}, {"inconclusive"}},
      {"phase_portrait_2x2", {{"A", "[[1, -2], [2, 1]]"}}, {"as an unstable spiral; it is unstable"}, {"a unstable"}},
      // One double equilibrium, or an upper and a lower one.
      {"logistic_harvesting", {{"H", "125"}}, {"merge into one double equilibrium 500, which is semi-stable"},
       {"upper", "lower"}},
      {"logistic_harvesting", {{"H", "100"}}, {"the upper equilibrium 723.607 is stable and the lower one 276.393"}, {"merge"}},
      // An angular frequency; numbers and nouns agree.
      {"wave_equation_string_series", {}, {"at the angular frequency nπc/L", "Summing 20 modes"}, {"the frequency"}},
      {"wave_equation_string_series", {{"N", "1"}}, {"The first mode alone"}, {"1 modes", "1 terms"}},
      {"heat_equation_series", {{"N", "1"}}, {"The first term alone"}, {"1 terms"}},
      {"laplace_equation_rectangle", {{"N", "1"}}, {"the first term alone gives"}, {"1 terms"}},
      {"euler_method", {{"n", "1"}}, {"one step of h = 0.1 reaches t = 0.1"}, {"1 steps"}},
      {"euler_method", {}, {"2 steps of h = 0.1 reach t = 0.2"}, {"one step"}},
      {"runge_kutta_4_system", {{"n", "1"}}, {"one step of h = 0.1 reaches"}, {"1 steps"}},
      {"euler_error_exponential", {{"n", "1"}}, {"After one step of h"}, {"1 steps"}},
      {"heat_ftcs_steps", {{"n", "1"}}, {"one step gives"}, {"1 steps"}},
      {"crank_nicolson_steps", {{"n", "2"}}, {"2 steps from [0, 50, 100, 50, 0] give"}, {"one step"}},
      {"autonomous_equilibria", {{"f", "y^2 + 1"}}, {"has none"}, {"0 equilibria", "[]"}},
      {"autonomous_equilibria", {{"f", "y"}}, {"there is one, 0;", "and it is unstable."}, {"1 equilibria", "["}},
      {"autonomous_equilibria", {{"f", "y^2"}}, {"there is one, 0;", "and it is semi-stable."}, {"["}},
      {"autonomous_equilibria", {}, {"they are [0, 1]", "in that order they are unstable and stable."}, {"there is one"}},
      {"lorenz_equilibria", {{"rho", "0.5"}}, {"the origin is the only equilibrium"}, {"1 equilibria"}},
      {"lorenz_equilibria", {}, {"there are 3 equilibria"}, {"only equilibrium"}},
      {"logistic_map_fixed_points", {{"r", "0.5"}}, {"only x = 0 is one", "and it is stable."}, {"1 fixed points", "["}},
      {"logistic_map_fixed_points", {}, {"are, in that order, unstable and stable."}, {"[unstable"}},
      // A list of one value is that value; no verdict is a bare yes or no.
      {"partial_fraction_residues", {{"F", "1/(s+1)"}}, {"the one pole is -1 and its residue 1"}, {"1 pairs", "these 1", "["}},
      {"partial_fraction_residues", {{"F", "1/(s-2)"}}, {"the one pole is 2 and its residue 1"}, {"["}},
      {"routh_hurwitz", {}, {"It never changes sign", "the polynomial is stable."}, {"There are 0", "stable: yes"}},
      {"routh_hurwitz", {{"coeffs", "1, -2"}}, {"It changes sign once", "is not stable"}, {"1 times"}},
      {"routh_hurwitz", {{"coeffs", "1, 1, 2, 8"}},
       {"It changes sign 2 times, so 2 roots have a positive real part: the polynomial is not stable."}, {"once", ": no"}},
      // A negative leading coefficient: the array of the negated
      // coefficients, which have the same roots.
      {"routh_hurwitz", {{"coeffs", "-4.89, -1.98, -3"}},
       {"The leading coefficient of [-4.89, -1.98, -3] is negative, so the Routh array is built from the coefficients "
        "negated, a polynomial with the same roots: its first column is [4.89, 1.98, 3];",
        "the polynomial is stable."},
       {"built from the coefficients [-4.89"}},
      {"routh_hurwitz", {{"coeffs", "-1, 2, -3"}},
       {"built from the coefficients negated", "its first column is [1, -2, 3];", "It changes sign 2 times"}, {}},
      {"routh_hurwitz", {{"coeffs", "-1, -2"}}, {"built from the coefficients negated", "the polynomial is stable."}, {}},
      {"routh_hurwitz", {{"coeffs", "-1, 2"}}, {"built from the coefficients negated", "It changes sign once"}, {}},
      // One repeated root is not "the roots".
      {"characteristic_roots", {{"a", "1"}, {"b", "2"}, {"c", "1"}},
       {"so the characteristic equation has one repeated real root: r1 = -1 and r2 = -1."}, {"roots are"}},
      {"characteristic_roots", {}, {"so the characteristic equation has two distinct real roots:"}, {"roots are"}},
      {"linear_system_stability", {}, {"counts no eigenvalue with positive real part"}, {"counts 0"}},
      {"linear_system_stability", {{"A", "[[2, 0], [0, -1]]"}}, {"counts 1 eigenvalue with positive real part"},
       {"eigenvalues with"}},
      {"linear_system_stability", {{"A", "[[1, 0], [0, 2]]"}},
       {"counts 2 eigenvalues with positive real part, so the system is not asymptotically stable."}, {": no"}},
      {"amplification_factor", {}, {"|R| = 0.333333 at most 1, so the step is stable"}, {": yes", "unstable"}},
      {"amplification_factor", {{"h", "1"}}, {"|R| = 291 above 1, so the step is unstable"}, {": no", " stable:"}},
      {"explicit_heat_stability", {}, {"r = 0.4, which is at most 1/2, so the scheme is stable"}, {"(stable:", "unstable"}},
      {"explicit_heat_stability", {{"dt", "0.01"}}, {"r = 4, which is above 1/2, so the scheme is unstable"}, {"(stable:"}},
      {"cfl_condition", {}, {"C = 0.4, which is at most 1, so the scheme is stable"}, {"(stable:", "unstable"}},
      {"cfl_condition", {{"dt", "1"}}, {"C = 40, which is above 1, so the scheme is unstable"}, {"(stable:"}},
      {"heat_ftcs_steps", {{"r", "0.6"}}, {"one step gives [0, 50, 40, 50, 0]", "r = 0.6 is above it"}, {": no"}},
      {"heat_ftcs_steps", {{"n", "2"}}, {"2 steps give", "which r = 0.25 is."}, {": yes"}},
      {"forced_oscillator_ivp", {}, {"at undamped resonance, as here"}, {"(here:"}},
      {"forced_oscillator_ivp", {{"b", "0.5"}}, {"this forcing is not at resonance"}, {"(here:", "as here"}},
      // A peak, or none at a positive frequency: c^2 = 2mk at c = 2.82842712...
      {"practical_resonance", {{"c", "3"}},
       {"c^2 >= 2mk", "there is no peak at a positive frequency", "largest at ω = 0", "gives |F0|/k = 0.5"},
       {"it lies at", "(no)", "peaks at"}},
      {"practical_resonance", {{"c", "2.8284272"}}, {"c = 2.8284272", "no peak at a positive frequency"}, {"peaks at"}},
      {"practical_resonance", {{"c", "2.8284271"}}, {"c = 2.8284271", "c^2 < 2mk, so the amplitude peaks", "= 0.000264562"},
       {"no peak"}},
      {"practical_resonance", {}, {"peaks at a positive frequency", "= 1.9799,"}, {"(yes)", "no peak"}},
      // Inputs echoed with the digits that tell them from the threshold
      // their verdict turns on, and outputs that 6 digits would round onto it.
      {"damped_oscillator_parameters", {{"m", "1"}, {"c", "1.999999"}, {"k", "1"}},
       {"c = 1.999999", "ζ = c/(2 sqrt(mk)) = 0.9999995, so the oscillator is underdamped"}, {"c = 2 ", "sqrt(mk)) = 1,"}},
      {"damped_oscillator_parameters", {{"m", "1"}, {"c", "2"}, {"k", "1"}}, {"ζ = 1: the oscillator is critically damped"},
       {}},
      // ζ = 1.0000005 exactly: seven digits would round its tie.
      {"damped_oscillator_parameters", {{"m", "1"}, {"c", "2.000001"}, {"k", "1"}},
       {"ζ = 1.0000005: the oscillator is overdamped"}, {"1.000001:"}},
      {"brusselator_hopf", {{"a", "1"}, {"b", "2.000001"}}, {"for a = 1 and b = 2.000001 the equilibrium is an unstable spiral"},
       {"b = 2 "}},
      {"brusselator_hopf", {{"a", "1"}, {"b", "1.999999"}}, {"for a = 1 and b = 1.999999 the equilibrium is a stable spiral"},
       {"b = 2 "}},
      {"brusselator_hopf", {{"a", "1"}, {"b", "2.0000000000000000001"}},
       {"b = 2.0000000000000000001 the equilibrium is an unstable spiral"}, {"center"}},
      {"gompertz_growth", {{"y0", "1000.001"}, {"r", "-0.1"}, {"K", "1000"}, {"t", "3"}},
       {"from y0 = 1000.001, above K", "is 1000.0013."}, {"y0 = 1000,", "below"}},
      {"gompertz_growth", {{"y0", "999.999"}, {"r", "-0.1"}, {"K", "1000"}, {"t", "3"}}, {"from y0 = 999.999, below K"},
       {"above"}},
      {"logistic_harvesting", {{"H", "124.99999"}},
       {"a harvest H = 124.99999, the upper equilibrium 500.141 is stable and the lower one 499.859"}, {"H = 125,"}},
      // Growth or none decided on the inputs as typed: R0 S0 = 1.00000025,
      // whose peak lies below the twelve digits kept of I.
      {"sir_epidemic", {{"beta", "0.4000001"}, {"gamma", "0.2"}, {"S0", "0.5"}}, {"infections grow while S > 1/R0"},
       {"R0 S0 <= 1", "fall from the start"}},
      {"sir_epidemic", {{"beta", "0.4"}, {"gamma", "0.2"}, {"S0", "0.5"}}, {"R0 S0 <= 1", "fall from the start"},
       {"grow while"}},
      {"sir_epidemic", {{"beta", "0.3999999"}, {"gamma", "0.2"}, {"S0", "0.5"}}, {"R0 S0 <= 1"}, {"grow while"}},
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "1"}, {"v0", "0.99999999999999999999"}},
       {"tanh", "starting at v0 = 0.99999999999999999999, below v_t"}, {"coth("}},
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "1"}, {"v0", "1.00000000000000000001"}},
       {"coth", "above v_t"}, {"tanh("}},
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "1"}, {"v0", "1"}}, {"and v = v_t for v0 = v_t"},
       {"below v_t", "above v_t"}},
      // A Jacobian -I is a star however it is reached; degenerate types have
      // their noun.
      {"nonlinear_equilibrium_type", {{"f", "sin(x)"}, {"g", "-y"}, {"x0", "3.141592653589793"}, {"y0", "0"}},
       {"at (3.141592653589793, 0)", "J = [[-1, 0], [0, -1]]", "a stable star (proper node)"}, {"degenerate"}},
      {"nonlinear_equilibrium_type", {{"f", "y"}, {"g", "x**2"}, {"x0", "0"}, {"y0", "0"}},
       {"the linearization degenerate, a shear: both eigenvalues are 0"}, {"a degenerate ("}},
      {"nonlinear_equilibrium_type", {{"f", "x**2"}, {"g", "y"}, {"x0", "0"}, {"y0", "0"}},
       {"degenerate, with a line of equilibria through the point"}, {"a degenerate ("}},
      {"phase_portrait_2x2", {{"A", "[[1, 0], [0, 0]]"}}, {"degenerate: one eigenvalue is 0", "line of equilibria"},
       {"a degenerate ("}},
      {"phase_portrait_2x2", {{"A", "[[0, 1], [0, 0]]"}}, {"degenerate: both eigenvalues are 0 while A is not, a shear"},
       {"a degenerate ("}},
      {"linear_system_solution", {}, {"x(0) = [1, 0]"}, {"(["}},
      {"linear_system_solution", {{"x0", "[1, 0]"}, {"t", "0"}}, {"x(0) = [1, 0], the state at t = 0 is [1, 0]"}, {"(["}},
      // No blow-up forward in time where k y0 <= 0.
      {"quadratic_ode_blowup", {}, {"the denominator vanishes at t = 2"}, {"does not blow up"}},
      {"quadratic_ode_blowup", {{"k", "-1"}}, {"does not blow up going forward", "y = 0.333333"}, {"vanishes"}},
      // Two numbers a sentence compares are written with the digits that
      // tell them apart, and alike where they are equal: a time before the
      // blow-up at 1/7, 10/3 and 100/3, and its neighbours.
      {"quadratic_ode_blowup", {{"k", "7"}, {"y0", "1"}, {"t", "0.142857"}},
       {"vanishes at t = 0.1428571,", "before that, at t = 0.142857, y = 1e+06"}, {"vanishes at t = 0.142857,"}},
      {"quadratic_ode_blowup", {{"k", "7"}, {"y0", "1"}, {"t", "0.1428571"}},
       {"vanishes at t = 0.14285714,", "at t = 0.1428571, y"}, {}},
      {"quadratic_ode_blowup", {{"k", "7"}, {"y0", "1"}, {"t", "0.142857142857"}},
       {"vanishes at t = 0.1428571428571,", "at t = 0.142857142857, y"}, {}},
      {"quadratic_ode_blowup", {{"k", "7"}, {"y0", "1"}, {"t", "0.14285"}}, {"vanishes at t = 0.142857,"}, {}},
      {"quadratic_ode_blowup", {{"k", "0.1"}, {"y0", "0.3"}, {"t", "33.33333"}}, {"vanishes at t = 33.333333,"}, {}},
      {"quadratic_ode_blowup", {{"k", "3"}, {"y0", "0.1"}, {"t", "3.33333333"}}, {"vanishes at t = 3.333333333,"}, {}},
      // A start above or below the terminal velocity.
      {"quadratic_drag_velocity", {{"v0", "56.02857"}}, {"sqrt(m g/c) = 56.02856.", "v0 = 56.02857, above v_t"},
       {"56.0286"}},
      {"quadratic_drag_velocity", {{"v0", "56.02856"}}, {"sqrt(m g/c) = 56.028564.", "v0 = 56.02856, below v_t"}, {}},
      // v_t beside v0, and beside v, which twelve digits would write across
      // it: v = 1.414213562373093 below v_t = 1.414213562373095.
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "2"}, {"v0", "1.41421356"}},
       {"sqrt(m g/c) = 1.414213562373.", "v0 = 1.41421356, below v_t", "t = 5 is 1.41421356237."}, {"1.41421."}},
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "2"}, {"v0", "1.41421356"}, {"t", "0.000001"}},
       {"sqrt(m g/c) = 1.414213562.", "v0 = 1.41421356, below v_t"}, {}},
      {"quadratic_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "2"}, {"v0", "1.41421357"}},
       {"sqrt(m g/c) = 1.41421356237.", "v0 = 1.41421357, above v_t", "t = 5 is 1.414213562373."}, {}},
      // A value written beside the limit it approaches, or the start it
      // leaves, keeps the digits that tell them apart, beyond the doubles
      // where those cannot (A0 = 19.9999999999999999999).
      {"mixing_tank", {{"A0", "19.99999999999"}},
       {"relaxes from A0 = 19.99999999999 towards c_in V = 20: at t = 10 it is 19.999999999994,"}, {"it is 20,"}},
      {"mixing_tank", {{"A0", "19.9999999999999999999"}}, {"towards c_in V = 20: at t = 10 it is 19.99999999999999999994,"},
       {"it is 20,"}},
      {"linear_first_order", {{"a", "2"}, {"b", "6"}, {"y0", "2.99999999999"}, {"t", "1"}},
       {"the solution is 2.999999999999 at t = 1; the equilibrium b/a is 3."}, {}},
      // v = 0.9999999999995021..., which twelve digits would round up onto
      // 1, not down from its double.
      {"linear_drag_velocity", {{"m", "1"}, {"c", "1"}, {"g", "1"}, {"v0", "0.99999999999"}},
       {"terminal velocity m g/c = 1.", "Starting at v0 = 0.99999999999, it is 0.9999999999995 at t = 3."},
       {"0.999999999999 at"}},
      {"linear_drag_velocity", {{"m", "5"}, {"c", "2"}, {"g", "9.8"}, {"v0", "0"}, {"t", "120"}},
       {"m g/c = 24.5.", "it is 24.49999999999999999997 at t = 120."}, {"it is 24.5 "}},
      {"newton_cooling_temperature", {{"T0", "90"}, {"Ta", "20"}, {"k", "0.1"}, {"t", "300"}},
       {"the temperature at t = 300 is 20.00000000001."}, {}},
      {"newton_cooling_temperature", {{"T0", "20.000000000000000001"}, {"Ta", "20"}, {"k", "0.1"}, {"t", "5"}},
       {"starting from 20.000000000000000001, the temperature at t = 5 is 20.0000000000000000006."}, {}},
      {"gompertz_growth", {{"y0", "500"}, {"r", "1"}, {"K", "1000"}, {"t", "40"}},
       {"towards K = 1000 with r = 1, the value at t = 40 is 999.999999999999997."}, {}},
      {"cfl_condition", {{"c", "1.5"}, {"dx", "0.05"}, {"dt", "0.033333333333323333333"}},
       {"C = 0.9999999999997, which is at most 1", "the largest stable time step is dx/|c| = 0.03333333333333."}, {}},
      {"logistic_value", {{"P0", "999.999999999"}, {"r", "0.5"}, {"K", "1000"}, {"t", "8"}},
       {"carrying capacity K = 1000, the population at t = 8 is 999.99999999998."}, {"is 1000."}},
      {"logistic_value", {{"P0", "10"}, {"r", "0.5"}, {"K", "1000"}, {"t", "80"}},
       {"the population at t = 80 is 999.9999999999996."}, {"is 1000."}},
      {"ode_step_response", {{"a", "1"}, {"b", "2"}, {"c", "5"}, {"t", "35"}},
       {"a constant part 1/c = 0.2 plus", "the response at t = 35 is 0.1999999999999999."}, {"is 0.2."}},
      {"ode_step_response", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"t", "35"}},
       {"a constant part 1/c = 0.3333333333333 plus", "the response at t = 35 is 0.333333333333."}, {}},
      {"undetermined_coefficients_polynomial",
       {{"a", "1"}, {"b", "2"}, {"c", "5"}, {"p", "2"}, {"y0", "0"}, {"v0", "0"}, {"t", "35"}},
       {"its coefficients 0.4.", "gives y = 0.3999999999999997 at t = 35."}, {"y = 0.4 "}},
      // A trace, a determinant and eigenvalues told from the boundary
      // between nodes and spirals, and from each other, at the 20th digit.
      {"phase_portrait_2x2", {{"A", "[[-1, 1e-20], [1e-20, -1.00000000000000000001]]"}},
       {"the trace T = -2.00000000000000000001 and the determinant D = 1: they are -1 and -0.99999999999999999999.",
        "as a stable node"},
       {"are -1 and -1."}},
      {"nonlinear_equilibrium_type", {{"f", "y"}, {"g", "-x + (-2.00000000000000000001)*y"}, {"x0", "0"}, {"y0", "0"}},
       {"J = [[0, 1], [-1, -2.00000000000000000001]] has trace -2.00000000000000000001 and determinant 1, which makes "
        "the equilibrium a stable node"},
       {"trace -2 "}},
      // Numbers worked out from inputs typed beyond their doubles, beside
      // the thresholds their verdicts turn on.
      {"damped_oscillator_parameters", {{"m", "2"}, {"c", "8.0000000000000000001"}, {"k", "8"}},
       {"ζ = 1.00000000000000000001: the oscillator is overdamped"}, {"ζ = 1:"}},
      {"damped_oscillator_parameters", {{"m", "2"}, {"c", "7.9999999999999999999"}, {"k", "8"}},
       {"ζ = c/(2 sqrt(mk)) = 0.99999999999999999999, so the oscillator is underdamped"}, {}},
      {"amplification_factor", {{"method", "euler"}, {"lam", "-10"}, {"h", "0.20000000000000000001"}},
       {"R = -1.0000000000000000001, with |R| = 1.0000000000000000001 above 1"}, {}},
      {"cfl_condition", {{"c", "3"}, {"dt", "0.10000000000000000001"}, {"dx", "0.3"}},
       {"C = 1.0000000000000000001, which is above 1"}, {}},
      {"explicit_heat_stability", {{"alpha", "1"}, {"dt", "0.0050000000000000000001"}, {"dx", "0.1"}},
       {"r = 0.50000000000000000001, which is above 1/2"}, {}},
      {"logistic_map_fixed_points", {{"r", "3.0000000000000000001"}},
       {"have multipliers [3, -1.0000000000000000001] and are, in that order, unstable and unstable"}, {}},
      {"quadratic_ode_blowup", {{"k", "7"}, {"y0", "1"}, {"t", "0.14285714285714285714"}},
       {"vanishes at t = 0.142857142857143,", "at t = 0.14285714285714285714, y"}, {}},
      // A harvest below the largest sustained, and at it.
      {"logistic_harvesting", {{"r", "0.3"}, {"K", "7.00009996"}, {"H", "0.5250073"}},
       {"a harvest H = 0.5250073,", "Harvests above r K/4 = 0.5250075 leave"}, {"0.525007 leave"}},
      {"logistic_harvesting", {{"r", "0.3"}, {"K", "7.00009996"}, {"H", "0.5250074"}},
       {"Harvests above r K/4 = 0.5250075 leave"}, {}},
      {"logistic_harvesting", {{"r", "0.3"}, {"K", "7.00009996"}, {"H", "0.525007497"}},
       {"the harvest H = 0.525007497, the largest r K/4 = 0.525007497 that leaves"}, {}},
      // A value 1e-12 from its threshold keeps the digits that say which
      // side it lies on; on the threshold it is the threshold.
      {"damped_oscillator_parameters", {{"m", "1"}, {"c", "2.000000000002"}, {"k", "1"}},
       {"ζ = 1.000000000001: the oscillator is overdamped"}, {}},
      {"damped_oscillator_parameters", {{"m", "1"}, {"c", "1.999999999998"}, {"k", "1"}},
       {"ζ = c/(2 sqrt(mk)) = 0.999999999999, so the oscillator is underdamped"}, {}},
      {"amplification_factor", {{"method", "euler"}, {"lam", "-10"}, {"h", "0.2000000000002"}},
       {"R = -1.000000000002, with |R| = 1.000000000002 above 1"}, {}},
      {"amplification_factor", {{"method", "euler"}, {"lam", "-10"}, {"h", "0.1999999999998"}},
       {"R = -0.999999999998, with |R| = 0.999999999998 at most 1"}, {}},
      {"amplification_factor", {{"method", "euler"}, {"lam", "-10"}, {"h", "0.2"}}, {"R = -1, with |R| = 1 at most 1"},
       {}},
      {"logistic_map_fixed_points", {{"r", "3.000000000003"}},
       {"have multipliers [3, -1.000000000003] and are, in that order, unstable and unstable"}, {}},
      {"logistic_map_fixed_points", {{"r", "2.999999999997"}},
       {"have multipliers [3, -0.999999999997] and are, in that order, unstable and stable"}, {}},
      {"logistic_map_fixed_points", {{"r", "3"}}, {"have multipliers [3, -1] and are, in that order, unstable and neutral"},
       {}},
      {"logistic_map_two_cycle", {{"r", "3.449489742783178"}}, {"= -0.9999999999999995, so the cycle is stable"}, {}},
      {"logistic_map_two_cycle", {{"r", "3.4494897427831783"}}, {"= -1.000000000000001, so the cycle is unstable"}, {}},
      {"gompertz_growth", {{"y0", "1000.000000001"}, {"r", "-0.3"}, {"K", "1000"}, {"t", "3"}},
       {"above K, it grows without bound, and the value at t = 3 is 1000.000000002."}, {}},
      {"gompertz_growth", {{"y0", "999.999999999"}, {"r", "-0.3"}, {"K", "1000"}, {"t", "3"}},
       {"below K, it falls towards 0, and the value at t = 3 is 999.999999998."}, {}},
      {"brusselator_hopf", {{"a", "1.0000001"}, {"b", "2.0000002"}},
       {"b = 1 + a^2 = 2.00000020000001; for a = 1.0000001 and b = 2.0000002 the equilibrium is a stable spiral"}, {}},
      {"brusselator_hopf", {{"a", "1.0000001"}, {"b", "2.0000003"}},
       {"b = 1 + a^2 = 2.0000002; for a = 1.0000001 and b = 2.0000003 the equilibrium is an unstable spiral"}, {}},
      {"brusselator_hopf", {{"a", "1.0000001"}, {"b", "2.00000020000001"}}, {"the Hopf point", "a center"}, {}},
      {"explicit_heat_stability", {{"alpha", "239.8"}, {"dt", "1.5094829559596648e-10"}, {"dx", "0.0002690628227158585"}},
       {"r = 0.5000000000000002, which is above 1/2"}, {}},
      {"cfl_condition", {{"c", "3"}, {"dt", "0.1000000000001"}, {"dx", "0.3"}},
       {"C = 1.000000000001, which is above 1", "largest stable time step is dx/|c| = 0.1."}, {}},
      {"cfl_condition", {{"c", "3"}, {"dt", "0.0999999999999"}, {"dx", "0.3"}},
       {"C = 0.999999999999, which is at most 1"}, {}},
      // The relative error as a percentage, and each method by its name.
      {"euler_error_exponential", {}, {"the error is 0.124539, or 4.58155% of the exact value."}, {"0.0458155 of"}},
      {"euler_error_exponential", {{"y0", "1"}, {"k", "-10"}, {"h", "0.1"}, {"n", "5"}},
       {"the error is 0.00673795, or 100% of the exact value."}, {" 1 of the", "1%"}},
      {"amplification_factor", {{"method", "euler"}}, {"one step of Euler's method multiplies"}, {"of euler"}},
      {"amplification_factor", {{"method", "heun"}}, {"one step of Heun's method multiplies"}, {"of heun"}},
      {"amplification_factor", {{"method", "midpoint"}, {"h", "1"}},
       {"one step of the midpoint method multiplies", "so the step is unstable"}, {"of midpoint"}},
      {"amplification_factor", {{"method", "rk4"}}, {"one step of the classical Runge-Kutta method (RK4) multiplies"},
       {"of rk4"}},
      {"amplification_factor", {{"method", "backward euler"}}, {"one step of the backward Euler method multiplies"},
       {"of backward euler"}},
      {"amplification_factor", {{"method", "trapezoidal"}}, {"one step of the trapezoidal rule multiplies"},
       {"of trapezoidal"}},
      {"explicit_step_limit", {{"method", "euler"}}, {"the stability region of Euler's method ends at h λ = -2"},
       {"of euler"}},
      {"explicit_step_limit", {{"method", "heun"}}, {"the stability region of Heun's method ends"}, {"of heun"}},
      // A step its one real root decides says so beside Newton's method; of
      // several roots the step takes the one on the branch from y_k, says
      // so, and names the others, told apart from the root it takes.
      {"backward_euler_method", {{"f", "y^3"}, {"y0", "1"}, {"h", "0.5"}, {"n", "1"}},
       {"or, for an f polynomial in y, by the real roots of its polynomial equation: its one real root, or, where it "
        "has several, the one on the branch that starts at y_k as h grows from 0.",
        "y ≈ -1.76929."},
       {"other than"}},
      {"backward_euler_method", {{"f", "y^2"}, {"y0", "0.4999999999999"}, {"h", "0.5"}, {"n", "1"}},
       {"with y ≈ 0.9999996, the root on that branch; the real roots of its equation other than this one: 1."},
       {}},
      {"backward_euler_method",
       {{"f", "1.541*y^5 - 1.028*y^2 - 2.028"}, {"t0", "0.6232"}, {"y0", "1.001"}, {"h", "0.469"}, {"n", "2"}},
       {"2 steps of h = 0.469 reach t = 1.5612 with y ≈ 1.33846. The equation of step 1 has several real roots; those "
        "other than the one on the branch: [-0.951918, 1.20846]."},
       {}},
      // The orbit settles on a whole noun: the 2-cycle, the fixed point 0,
      // or the fixed point 1 - 1/r.
      {"logistic_map_lyapunov", {{"r", "3.2"}}, {"the orbit settles on the 2-cycle;"}, {"on 2-cycle"}},
      {"logistic_map_lyapunov", {{"r", "2.9999"}}, {"the orbit settles on the fixed point x = 1 - 1/r;"},
       {"on fixed point"}},
      {"logistic_map_lyapunov", {{"r", "0.5"}}, {"the orbit settles on the fixed point 0;"}, {}},
  };
  // Failures here have two weights. A wrong key, a wrong input name, a refused request or an
  // absent explanation is fatal and ends the test, leaving the later rows unchecked. A wording
  // that does not match is recorded and the loop goes on, so one run can list several of them.
  for (const Row& row : rows) {
    // Looked up afresh for each row: the values replaced below belong to this copy of the form and
    // must not carry over into the next row for the same key.
    std::optional<CapabilityForm> form = find_capability_data(row.key);
    ASSERT_TRUE(form) << row.key;
    for (const auto& entry : row.inputs) {
      const char* name = entry.first;
      auto it = std::find_if(form->inputs.begin(), form->inputs.end(), [&](const auto& in) { return in.name == name; });
      // Guards the assignment that follows, which would write through the end iterator if a row
      // named an input the capability does not have. It also keeps a misspelt name from quietly
      // testing the worked example instead.
      ASSERT_NE(it, form->inputs.end()) << row.key << " " << name;
      // Just the value is replaced. The unit and the input's type stay as the worked example has
      // them, so a row's text has to suit that type.
      it->value = entry.second;
    }
    // The answer is taken by value out of the temporary result, so it remains usable after that
    // result is gone.
    const Answer a = compute_request(model_table()[0], *form).answer;
    // Checked before the explanation, with the engine's message in the output, so that refused
    // inputs are reported as such and not as a missing text.
    ASSERT_TRUE(a.solved) << row.key << ": " << a.message;
    ASSERT_TRUE(a.explanation) << row.key;
    // A plain search byte by byte: letters such as ζ, λ and the sign ≈ have to be the very
    // characters the templates use. The full explanation is printed on failure, since the fragment
    // alone does not show what was said instead.
    for (const char* words : row.says) EXPECT_NE(a.explanation->find(words), std::string::npos) << words << "\n  " << *a.explanation;
    // Absence proves little by itself, as a text on another subject would pass too; it counts
    // together with the words required above.
    for (const char* words : row.never) EXPECT_EQ(a.explanation->find(words), std::string::npos) << words << "\n  " << *a.explanation;
  }
}

// Answers read from outcome texts, as the engine would write them.
TEST(ReadAnswer, RowsHeadingsAndTemplates) {
  CapabilityForm form = oscillator_form();
  // These inputs, m = 2, c = 1 and k = 8, fill the input placeholders in every reading below. The
  // outcome texts are written by hand and need not agree with them, because reading an answer does
  // not compute anything.
  JsonValue inputs = build_compute_request(form).explained_inputs;
  // Wraps the call for the form without a target. It refers to the form and the inputs rather than
  // copying them, so both have to stay in place while it is used.
  auto read = [&](std::string_view text) { return read_answer("differential_equations", form, text, inputs); };

  // One outcome with a value of each unusual kind: null, a list, a truth value, negative zero, a
  // large integer, an object with real and imaginary parts, and a list with a null in it. The
  // names zeta, omega0 and damping belong to the form, the others do not.
  Answer odd = read(R"({"outcome":"SOLVED","message":"","value":null,"unit":null,
    "values":[["zeta",null,"1"],["omega0",[1,2.5],"rad/s"],["damping",true,""],["n",-0,""],["big",123456789,"m"],
              ["z",{"re":1.0,"im":-2.0},""],["w",[1,null],""]],
    "name":"Same","equation":"Same"})");
  EXPECT_EQ(odd.heading, "Same");
  // Fatal because the checks below reach up to the seventh row by index.
  ASSERT_EQ(odd.rows.size(), 7u);
  // A null is worded "none" for the reader, while the exact text stays JSON.
  EXPECT_EQ(odd.rows[0].value_text, "none");
  EXPECT_EQ(odd.rows[0].exact_text, "null");
  // The engine's unit "1" stands for a number without dimension and is shown as no unit at all.
  EXPECT_EQ(odd.rows[0].unit, "");
  EXPECT_EQ(odd.rows[0].label, "damping ratio c/(2 sqrt(mk))");
  // A list is written with a space after each comma for reading and without it in the exact text.
  EXPECT_EQ(odd.rows[1].value_text, "[1, 2.5]");
  EXPECT_EQ(odd.rows[1].exact_text, "[1,2.5]");
  EXPECT_EQ(odd.rows[1].unit, "rad/s");
  EXPECT_EQ(odd.rows[2].value_text, "true");
  EXPECT_EQ(odd.rows[2].exact_text, "true");
  // The sign of a negative zero is dropped from the shown value but kept in the exact one.
  EXPECT_EQ(odd.rows[3].value_text, "0");
  EXPECT_EQ(odd.rows[3].exact_text, "-0");
  EXPECT_EQ(odd.rows[3].label, "");
  // The short form does not cost an integer its digits: 123456789 is written in full, not rounded
  // to six figures the way 1.9843134833 is.
  EXPECT_EQ(odd.rows[4].value_text, "123456789");
  // The sign of the imaginary part becomes the operator, which gives "1 - 2i" and not "1 + -2i".
  EXPECT_EQ(odd.rows[5].value_text, "1 - 2i");
  EXPECT_EQ(odd.rows[6].value_text, "[1,null]");  // an item without text: the JSON text
  EXPECT_FALSE(odd.explanation);  // placeholders name outputs this answer lacks

  // An outcome without a list of values still yields a row, made from its single value and unit.
  // The row takes its name from the outcome's target, and with no equation present the heading is
  // the name alone.
  Answer lone = read(R"({"outcome":"SOLVED","message":"","value":4.5,"unit":"m","target":"x","name":"N"})");
  ASSERT_EQ(lone.rows.size(), 1u);
  EXPECT_EQ(lone.rows[0].name, "x");
  EXPECT_EQ(lone.rows[0].value_text, "4.5");
  EXPECT_EQ(lone.rows[0].unit, "m");
  EXPECT_EQ(lone.heading, "N");

  // Here the outcome names no target, so the name comes from the form's. As k is one of the form's
  // inputs, the label is that input's meaning.
  CapabilityForm with_target = form;
  with_target.target = "k";
  Answer named = read_answer("differential_equations", with_target, R"({"outcome":"SOLVED","value":1})", inputs);
  ASSERT_EQ(named.rows.size(), 1u);
  EXPECT_EQ(named.rows[0].name, "k");
  EXPECT_EQ(named.rows[0].label, "spring constant (> 0)");
  // With no target in the outcome or in the form, the row falls back to the name "value".
  EXPECT_EQ(read(R"({"outcome":"SOLVED","value":1})").rows[0].name, "value");
  // A null value beside an empty list means that there is nothing to show, so no row is made; a
  // null inside the list, like zeta above, does get one.
  EXPECT_TRUE(read(R"({"outcome":"SOLVED","value":null,"values":[]})").rows.empty());

  // Without omega_d and period_d only the short template fills; a later
  // value of a name replaces the earlier one.
  Answer short_one = read(R"({"outcome":"SOLVED","values":[["zeta",0.5,""],["damping","x",""],["zeta",0.125,""]]})");
  // The optional itself is compared with the text, so a missing explanation fails the check
  // without being read. The word in the sentence is the value of "damping", here "x", put in as it
  // stands.
  EXPECT_EQ(short_one.explanation, "The damping ratio is ζ = 0.125: the oscillator is x.");

  // The outcome carries a value and a name on purpose: for an outcome that is not solved they are
  // left out, so leftover numbers cannot pass for a result. The message is what remains to be
  // shown.
  Answer refused = read(R"({"outcome":"NEEDS_INPUT","message":"Give k.","values":[["zeta",1,""]],"name":"N"})");
  EXPECT_FALSE(refused.solved);
  EXPECT_EQ(refused.message, "Give k.");
  EXPECT_TRUE(refused.rows.empty());
  EXPECT_EQ(refused.heading, "");

  // Five ways in which a text is not an outcome: empty, not JSON, JSON but not an object, an
  // object without an outcome, and an outcome that is not a string. Reading turns them all into
  // INTERNAL_ERROR, so callers get an answer to show in these cases too.
  for (const char* broken : {"", "not json", "[1]", R"({"message":"m"})", R"({"outcome":7})"}) {
    Answer a = read(broken);
    EXPECT_EQ(a.outcome, "INTERNAL_ERROR") << broken;
    EXPECT_FALSE(a.solved);
  }
}

// A result that is a time or a rate is in the unit of time the question's
// values were brought to, in the window's answer as in the reader's record
// for the same question; a form that no question filled says no unit.
TEST(ReadAnswer, ResultsInTheQuestionsUnitOfTime) {
  // A question in words, the capability it should be read as, the output to look at and the unit
  // expected for it. An empty unit means that the result is there but has none, which differs from
  // the "(none)" used below for a result that is absent.
  struct Case {
    const char* question;
    const char* key;
    const char* result;
    const char* unit;
  };
  // In the decay question the times are 3 days and 2 days 6 hours. They share no larger whole unit
  // than the hour, 72 and 54 of them, so the rate is per hour although the half-life was given in
  // days. The falling body's v is neither a time nor a rate and therefore gets no unit, even
  // though the question states a time in minutes.
  const Case cases[] = {
      {"Newton's law of cooling: find the cooling constant if T0 = 90, Ta = 20 and T1 = 60 at t1 = 30 minutes.",
       "newton_cooling_constant", "k", "per minute"},
      {"Radiocarbon dating: half-life T = 5730 yrs and fraction remaining p = 0.25. What is the age?", "radiometric_age",
       "t", "years"},
      {"Half-life decay: N0 = 80, T = 3 days, t = 2 days 6 hours.", "half_life_decay", "k", "per hour"},
      {"A falling body with linear drag: m = 5, c = 2, g = 9.8, v0 = 0; find v after 2 minutes.",
       "linear_drag_velocity", "v", ""},
  };
  // Finds a row by its name and returns its unit as a copy, which matters in the last call below,
  // where the rows belong to a temporary answer. "(none)" is no unit that a case expects, so a
  // missing row cannot be mistaken for a row without a unit.
  auto unit_of = [](const std::vector<AnswerRow>& rows, const std::string& name) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const AnswerRow& r) { return r.name == name; });
    return row == rows.end() ? std::string("(none)") : row->unit;
  };
  for (const Case& c : cases) {
    ReadOutcome read = read_question(c.question);
    // The pointer leads into the outcome above, which has to live as long as the reading is used;
    // it is null if the question was not read as a single computation.
    const auto* reading = std::get_if<Reading>(&read);
    ASSERT_NE(reading, nullptr) << c.question;
    ASSERT_EQ(reading->capability.key, c.key) << c.question;
    ASSERT_TRUE(reading->has_answer) << c.question;

    // First path: the question goes through the reader in one step, and the unit is taken from its
    // record. There a value is a list of name, value and unit, which is why the loop compares item
    // 0 and takes item 2.
    JsonValue record = ask_question(model_engine(), c.question);
    std::string reader_unit = "(none)";
    for (const JsonValue& v : record.find("answer")->find("values")->items())
      if (v.items()[0].as_string() == c.result) reader_unit = v.items()[2].as_string();
    EXPECT_EQ(reader_unit, c.unit) << c.question;

    // Second path: the form is filled the way the window fills it, from the same reading. Both
    // paths are held to the same expected unit, so they cannot drift apart unnoticed.
    std::optional<CapabilityForm> form = find_capability_data(c.key);
    ASSERT_TRUE(form) << c.key;
    // Stated values are matched to the form's inputs by name. An input that the question does not
    // state keeps the worked example's value, which is enough here because the unit is what the
    // test looks at.
    for (CapabilityInput& in : form->inputs)
      for (const StatedInput& stated : reading->stated)
        if (stated.name == in.name) in.value = stated.value;
    // The unit of time travels on the form, apart from the units of the inputs, since it belongs
    // to the reading as a whole. It has to be set before the request is computed.
    form->time_unit = reading->time_unit;
    const Answer answer = compute_request(model_table()[0], *form).answer;
    ASSERT_TRUE(answer.solved) << c.question << ": " << answer.message;
    EXPECT_EQ(unit_of(answer.rows, c.result), c.unit) << c.question;

    // The same form with the same values, without its unit of time. That the unit is gone from the
    // result shows that it came from this field and not from the inputs or the engine's outcome.
    form->time_unit.clear();
    EXPECT_EQ(unit_of(compute_request(model_table()[0], *form).answer.rows, c.result), "") << c.question;
  }
}

// The entry that takes a request as text must give back an outcome for whatever it is sent. The
// broken request has 8 characters, the last of them a space, so the end of the input is reported
// at column 9.
TEST(RequestEntry, RefusesTextThatIsNotJson) {
  const Engine& engine = model_engine();
  EXPECT_EQ(answer_request_text(engine, "{\"key\": "),
            R"({"outcome":"UNRECOGNIZED_FORMAT","message":"not a JSON request: unexpected end of input at line 1 column 9"})");
  // The array form of inputs and values of any JSON kind are accepted.
  std::string answer =
      answer_request_text(engine, R"({"key":"damped_oscillator_parameters","inputs":[["m",2],["c","1"],["k",8.0]]})");
  // The 36 is the length of the expected beginning and has to change with it. That beginning
  // covers the outcome and the empty message and stops before the numbers. The request mixes the
  // number 2, the string "1" and the number 8.0 as values.
  EXPECT_EQ(answer.substr(0, 36), R"({"outcome":"SOLVED","message":"","va)");
  // This text was valid JSON, so the outcome is a different one from the broken request's:
  // INVALID_INPUT, with null for value and unit. The request has no inputs either, but the message
  // is about the key.
  EXPECT_EQ(answer_request_text(engine, R"({"key":"nothing"})"),
            R"({"outcome":"INVALID_INPUT","message":"unknown capability 'nothing'","value":null,"unit":null})");
}

// Codes are matched exactly: "solved" in small letters and the empty code fall through to "Not
// computed". NEEDS_INPUT and INTERNAL_ERROR share that heading, so it cannot be used to tell what
// happened; the code and the message have to be kept for that.
TEST(OutcomeLabel, HeadingOfEachCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"SOLVED", "Answer"},
      {"AMBIGUOUS", "More than one reading"},
      {"NO_SOLUTION", "No admissible answer"},
      {"OUT_OF_SCOPE", "Outside this model"},
      {"MISSING_INPUT", "A value is missing"},
      {"INVALID_INPUT", "An input cannot be used"},
      {"UNRECOGNIZED_FORMAT", "Not understood"},
      {"NEEDS_INPUT", "Not computed"},
      {"INTERNAL_ERROR", "Not computed"},
      {"solved", "Not computed"},
      {"", "Not computed"},
  };
  for (auto [code, label] : cases) EXPECT_EQ(outcome_label(code), label) << code;
}

// Every way a caption speaks of the user's inputs, said of the worked
// example's instead; words that only hold the letters stay.
TEST(WorkedExampleCaption, SaysWhoseInputsTheyAre) {
  // The replacement follows the case of the first letter, "Your" giving "The worked example's" and
  // "your" giving "the worked example's", and it is made at each place in a caption: the third one
  // has two. A letter, digit or underscore touching the word shields it, so yours, ayour, your_x
  // and your2 stay. The phrase "you entered it" is rewritten as a whole, which is why "you
  // entering" is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"Drawn. Your inputs: V = 100, r = 5.", "Drawn. The worked example's inputs: V = 100, r = 5."},
      {"Marked: your V = 100 gives A = 7.869.", "Marked: the worked example's V = 100 gives A = 7.869."},
      {"every other input as you entered it (highlighted: your choice).",
       "every other input as the worked example gives it (highlighted: the worked example's choice)."},
      {"Your inputs give r1 = -1.", "The worked example's inputs give r1 = -1."},
      {"yours, ayour, your_x, f = your2 and you entering stay", "yours, ayour, your_x, f = your2 and you entering stay"},
      {"", ""},
  };
  for (auto [caption, said] : cases) EXPECT_EQ(worked_example_caption(caption), said) << caption;
}

// A string is split when it starts with a complete number followed by white space; what comes
// after is the unit. In "+4.5E-3  N m" the number ends at the two spaces, which are dropped, while
// the space inside "N m" stays. "2.5m/s" has no space after the number and remains in one piece,
// with no unit.
TEST(JsonValueTextCopy, SplitsANumberFromItsUnit) {
  struct Case {
    const char* json;
    const char* value;
    const char* unit;
  };
  // Values that are not strings have no unit. A number keeps its spelling, 2.50 with its last
  // zero; null gives empty text; a flat list is joined with commas, its null and true written as
  // words; a nested list or an object is given back as JSON text.
  const Case cases[] = {
      {R"("2.5 m/s")", "2.5", "m/s"},
      {R"(" -3 kg ")", "-3", "kg"},
      {R"("1e5 Pa")", "1e5", "Pa"},
      {R"("2.5m/s")", "2.5m/s", ""},
      {R"("abc")", "abc", ""},
      {R"("+4.5E-3  N m")", "+4.5E-3", "N m"},
      {R"("3e kg")", "3e kg", ""},        // "e" without exponent digits ends the number
      {R"("3\u00a0kg")", "3", "kg"},      // any Unicode white space
      {R"(". kg")", ". kg", ""},          // no digit
      {R"("12")", "12", ""},
      {R"("")", "", ""},
      {"null", "", ""},
      {"true", "true", ""},
      {"2.50", "2.50", ""},
      {R"([1, "a", null, true])", "1, a, null, true", ""},
      {"[]", "", ""},
      {"[[1]]", "[[1]]", ""},
      {R"({"a":1})", R"({"a":1})", ""},
  };
  for (const Case& c : cases) {
    JsonParseResult v = json_parse(c.json);
    // Fatal, so that a mistake in a case's JSON is reported as such and not as a wrong split.
    ASSERT_TRUE(v.ok()) << c.json;
    // Value and unit are compared together as one pair, so a text that moved from one to the other
    // fails even if nothing was lost. The parentheses keep the comma inside the braces from
    // dividing the macro's arguments.
    EXPECT_EQ(json_value_text_copy(v.value), (ValueAndUnit{c.value, c.unit})) << c.json;
  }
}

}  // namespace compute_answer_test
}  // namespace vq
