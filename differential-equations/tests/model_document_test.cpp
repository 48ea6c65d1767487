/*
 * Checks the model document embedded in the program against a table of expected capabilities and a
 * set of fixed totals. The raw JSON is parsed once to compare its top-level member names;
 * otherwise the tests go through load_pack and inspect the resulting pack. Each test loads its own
 * pack, so none depends on another having run, and stops at once if loading fails. The checks
 * narrow from the document's frame, to each procedure's shape, to whole-model sums, and finally to
 * whether the example questions fit the capabilities they name.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "base/json.h"
#include "subject.h"
#include "engine/pack.h"

namespace vq {
namespace model_document_test {

// What the carried document holds at this stage: the capabilities written so
// far. Each new capability adds its row here.
struct Capability {
  const char* key;
  size_t inputs;
  size_t outputs;
  // The two form counts are compared only as sums over the whole table, so a failure there does
  // not say which row is off. The input and output counts are checked row by row as well.
  size_t solved_forms;
  // Forms whose outcome is NEEDS_INPUT or INVALID_INPUT, counted together.
  size_t other_forms;
};
// Row order matters: row i is compared with the pack's procedure i, so a new row must stand where
// its procedure stands in the document. The 77 rows add up to 108 solved and 77 other forms, which
// agrees with the 185 forms of the whole model (77 being 25 that need an input plus 52 refused).
const Capability kCapabilities[] = {
    {"second_order_homogeneous_ivp", 6, 2, 3, 1},
    {"cauchy_euler_ivp", 6, 3, 1, 1},
    {"characteristic_roots", 3, 6, 3, 0},
    {"damped_oscillator_parameters", 3, 5, 1, 1},
    {"undetermined_coefficients_polynomial", 7, 2, 2, 0},
    {"undetermined_coefficients_exponential", 8, 3, 2, 0},
    {"forced_oscillator_ivp", 8, 2, 2, 0},
    {"undamped_resonance", 4, 3, 1, 1},
    {"steady_state_amplitude", 5, 3, 1, 1},
    {"simple_harmonic_motion", 5, 4, 1, 1},
    {"practical_resonance", 4, 3, 1, 1},
    {"boundary_value_problem", 8, 2, 1, 1},
    {"linear_first_order", 4, 2, 3, 1},
    {"linear_first_order_exponential_forcing", 5, 2, 1, 1},
    {"mixing_tank", 5, 3, 2, 1},
    {"newton_cooling_time", 4, 1, 2, 1},
    {"newton_cooling_temperature", 4, 1, 2, 1},
    {"newton_cooling_constant", 4, 1, 1, 1},
    {"radiometric_age", 2, 1, 2, 1},
    {"logistic_value", 4, 1, 2, 1},
    {"logistic_inflection", 3, 3, 2, 1},
    {"logistic_harvesting", 3, 5, 1, 1},
    {"separable_power", 4, 1, 1, 1},
    {"quadratic_ode_blowup", 3, 2, 2, 1},
    {"quadratic_drag_velocity", 5, 2, 1, 1},
    {"torricelli_draining", 3, 2, 1, 1},
    {"slope_field", 3, 2, 2, 1},
    {"exponential_growth_value", 3, 1, 2, 1},
    {"exponential_time_to_reach", 3, 1, 2, 1},
    {"half_life_decay", 3, 2, 2, 1},
    {"doubling_time", 1, 2, 2, 1},
    {"exponential_from_two_points", 4, 2, 2, 1},
    {"gompertz_growth", 4, 1, 1, 1},
    {"linear_drag_velocity", 5, 2, 1, 1},
    {"bernoulli_equation", 5, 1, 1, 1},
    {"autonomous_equilibria", 1, 3, 1, 1},
    {"nonlinear_equilibrium_type", 4, 5, 1, 2},
    {"competing_species_equilibrium", 6, 4, 1, 2},
    {"brusselator_hopf", 2, 5, 1, 1},
    {"lotka_volterra_equilibrium", 4, 4, 1, 1},
    {"logistic_map_fixed_points", 1, 4, 1, 1},
    {"logistic_map_two_cycle", 1, 4, 1, 1},
    {"logistic_map_lyapunov", 3, 2, 1, 2},
    {"lorenz_equilibria", 3, 4, 1, 1},
    {"lorenz_hopf_threshold", 2, 1, 1, 1},
    {"sir_epidemic", 4, 4, 1, 2},
    {"euler_method", 5, 2, 1, 1},
    {"improved_euler_method", 5, 2, 1, 1},
    {"midpoint_method", 5, 2, 1, 1},
    {"runge_kutta_4", 5, 2, 1, 1},
    {"runge_kutta_4_system", 7, 3, 1, 1},
    {"euler_error_exponential", 4, 4, 1, 1},
    {"backward_euler_method", 5, 4, 1, 1},
    {"amplification_factor", 3, 4, 2, 1},
    {"explicit_step_limit", 2, 2, 1, 1},
    {"heat_ftcs_steps", 3, 2, 1, 2},
    {"crank_nicolson_steps", 3, 1, 1, 2},
    {"explicit_heat_stability", 3, 3, 2, 1},
    {"cfl_condition", 3, 3, 2, 1},
    {"fourier_sine_coefficient", 3, 1, 1, 1},
    {"heat_equation_series", 6, 2, 1, 1},
    {"wave_equation_string_series", 7, 1, 1, 1},
    {"laplace_equation_rectangle", 6, 1, 1, 1},
    {"dalembert_solution", 5, 1, 1, 1},
    {"robin_eigenvalues", 3, 2, 1, 1},
    {"sturm_liouville_eigenvalues", 3, 3, 1, 1},
    {"routh_hurwitz", 1, 3, 2, 1},
    {"linear_system_stability", 1, 3, 1, 0},
    {"phase_portrait_2x2", 1, 6, 3, 0},
    {"ode_step_response", 4, 2, 1, 1},
    {"ode_impulse_response", 4, 1, 1, 1},
    {"laplace_transform", 2, 2, 2, 2},
    {"laplace_time_shift", 3, 2, 1, 1},
    {"inverse_laplace_transform", 2, 2, 3, 1},
    {"linear_system_solution", 3, 2, 1, 1},
    {"partial_fraction_residues", 1, 3, 1, 0},
    {"convolution_integral", 3, 1, 1, 1},
};

TEST(ModelDocument, FixedMembers) {
  JsonParseResult doc = json_parse(embedded_model_document());
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::string names;
  // Joining the names into one string checks their order as well as their presence. Each name is
  // followed by a space, hence the trailing space in the expected text.
  for (const JsonMember& m : doc.value.members()) names += m.name + " ";
  EXPECT_EQ(names, "model version distribution kinds relations procedures labels skipped terms forms ");
  EXPECT_TRUE(doc.value.find("skipped")->is_array());
  EXPECT_TRUE(doc.value.find("skipped")->items().empty());

  // The same text now goes through the loader, so the checks from here on cover what the engine
  // receives rather than the raw JSON.
  PackResult pack = load_pack(embedded_model_document());
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_EQ(pack->model, "differential_equations");
  EXPECT_EQ(pack->version, "1.5.0");
  EXPECT_EQ(pack->distribution, "differential-equations-velqor");
  EXPECT_TRUE(pack->relations.empty());
  EXPECT_TRUE(pack->labels.empty());
  ASSERT_EQ(pack->kinds.size(), 1u);
  // at() throws when the key is absent, so this also requires the single kind to be called
  // "number".
  const KindSpec& number = pack->kinds.at("number");
  EXPECT_EQ(number.unit, "1");
  EXPECT_FALSE(number.difference);
  EXPECT_EQ(number.dim, Dimension{});

  std::string sections;
  for (const JsonMember& m : pack->terms.members()) {
    sections += m.name + " ";
    // A section may be an array or an object; either way it must be empty, and the accessor is
    // picked to match.
    EXPECT_TRUE(m.value.is_array() ? m.value.items().empty() : m.value.members().empty()) << m.name;
  }
  EXPECT_EQ(sections, "context implied kind_tags refine role_default_tags sign unsupported ");
}

TEST(ModelDocument, CountsOfThisStage) {
  PackResult pack = load_pack(embedded_model_document());
  ASSERT_TRUE(pack.ok()) << pack.error();
  size_t inputs = 0, outputs = 0, solved = 0, other = 0;
  for (const Capability& c : kCapabilities) {
    inputs += c.inputs;
    outputs += c.outputs;
    solved += c.solved_forms;
    other += c.other_forms;
  }
  // This must stop the test on a mismatch, because the loop below indexes the table by procedure
  // position and a longer pack would run past its end.
  ASSERT_EQ(pack->procedures.size(), std::size(kCapabilities));
  size_t seen_inputs = 0, seen_outputs = 0;
  for (size_t i = 0; i < pack->procedures.size(); ++i) {
    const ProcedureSpec& p = pack->procedures[i];
    SCOPED_TRACE(p.key);
    EXPECT_EQ(p.key, kCapabilities[i].key);
    EXPECT_EQ(p.inputs.size(), kCapabilities[i].inputs);
    EXPECT_EQ(p.outputs.size(), kCapabilities[i].outputs);
    // Procedures here are native: the document gives no conditions or equations for them and, as
    // checked below, no expression for an output.
    EXPECT_TRUE(p.native);
    EXPECT_TRUE(p.conditions.empty());
    EXPECT_TRUE(p.equations.empty());
    EXPECT_FALSE(p.name.empty());
    EXPECT_FALSE(p.structured_example.empty());
    for (const InputSpec& in : p.inputs) EXPECT_EQ(in.kind, "number") << in.symbol;
    for (const ProcedureOutput& out : p.outputs) EXPECT_FALSE(out.expr.has_value()) << out.symbol;
    // The primary symbol must be one of the procedure's own outputs; the loop ORs the matches
    // together, so one is enough.
    bool primary_declared = false;
    for (const ProcedureOutput& out : p.outputs) primary_declared |= out.symbol == p.primary;
    EXPECT_TRUE(primary_declared) << p.primary;
    seen_inputs += p.inputs.size();
    seen_outputs += p.outputs.size();
  }
  EXPECT_EQ(seen_inputs, inputs);
  EXPECT_EQ(seen_outputs, outputs);

  size_t seen_solved = 0, seen_other = 0;
  for (const JsonValue& form : pack->forms) {
    // The lookup is dereferenced directly, so every form has to carry an outcome member.
    const std::string& outcome = form.find("outcome")->as_string();
    if (outcome == "SOLVED") {
      ++seen_solved;
    } else {
      EXPECT_TRUE(outcome == "NEEDS_INPUT" || outcome == "INVALID_INPUT") << outcome;
      ++seen_other;
    }
  }
  EXPECT_EQ(seen_solved, solved);
  EXPECT_EQ(seen_other, other);
}

// The whole model once every family is in: 77 procedures with their 293
// inputs and 191 outputs by type and kind.
TEST(ModelDocument, TotalsOfTheWholeModel) {
  PackResult pack = load_pack(embedded_model_document());
  ASSERT_TRUE(pack.ok()) << pack.error();
  // Only a shorter document is skipped. One with more than 77 procedures goes on and fails the
  // next check, so the totals below must be updated along with it.
  if (pack->procedures.size() < 77) GTEST_SKIP() << "not every family is in the document yet";
  EXPECT_EQ(pack->procedures.size(), 77u);
  std::map<std::string, size_t> input_types, output_kinds;
  size_t inputs = 0, outputs = 0;
  // Gathers the inputs not marked required as "procedure.symbol " entries, so a failure names the
  // input whose flag changed.
  std::string optional_inputs;
  for (const ProcedureSpec& p : pack->procedures) {
    for (const InputSpec& in : p.inputs) {
      ++inputs;
      ++input_types[in.type];
      if (!in.required) optional_inputs += p.key + "." + in.symbol + " ";
    }
    for (const ProcedureOutput& out : p.outputs) {
      ++outputs;
      ++output_kinds[out.kind];
    }
  }
  EXPECT_EQ(inputs, 293u);
  EXPECT_EQ(outputs, 191u);
  // Comparing whole maps catches an input moved from one type to another even when the total stays
  // 293 (242 + 24 + 16 + 5 + 3 + 3).
  EXPECT_EQ(input_types, (std::map<std::string, size_t>{
                             {"number", 242}, {"text", 24}, {"integer", 16}, {"vector", 5}, {"choice", 3}, {"matrix", 3}}));
  EXPECT_EQ(output_kinds, (std::map<std::string, size_t>{
                              {"number", 146}, {"text", 20}, {"vector", 15}, {"boolean", 9}, {"matrix", 1}}));
  EXPECT_EQ(optional_inputs, "wave_equation_string_series.g ");
}

// The documented question forms of the whole model: 185, of which 108 are
// solved, 25 need an input and 52 are refused.
TEST(ModelDocument, FormTotalsOfTheWholeModel) {
  PackResult pack = load_pack(embedded_model_document());
  ASSERT_TRUE(pack.ok()) << pack.error();
  std::map<std::string, size_t> outcomes;
  for (const JsonValue& form : pack->forms) ++outcomes[form.find("outcome")->as_string()];
  EXPECT_EQ(pack->forms.size(), 185u);
  // An outcome outside these three would add a map entry and fail here, even if the total were
  // still 185.
  EXPECT_EQ(outcomes, (std::map<std::string, size_t>{{"SOLVED", 108}, {"NEEDS_INPUT", 25}, {"INVALID_INPUT", 52}}));
}

// A solved form and each of its checks name only inputs of the capability; a
// check rewrites the question (it may leave out an input it no longer states).
TEST(ModelDocument, SolvedFormsAgreeWithTheirCapabilities) {
  PackResult pack = load_pack(embedded_model_document());
  ASSERT_TRUE(pack.ok()) << pack.error();
  for (const JsonValue& form : pack->forms) {
    const std::string& q = form.find("q")->as_string();
    // Set before the outcome is tested, so any failure below reports the question it belongs to.
    SCOPED_TRACE(q);
    if (form.find("outcome")->as_string() != "SOLVED") continue;
    // Looked up only for solved forms. An unknown key ends the whole test, since the declared
    // inputs are read through this pointer.
    const ProcedureSpec* p = find_capability(pack->procedures, form.find("key")->as_string());
    ASSERT_NE(p, nullptr);
    std::set<std::string> declared;
    for (const InputSpec& in : p->inputs) declared.insert(in.symbol);
    // Tests one direction only: each stated input must be declared, but a declared input the form
    // leaves out is not reported.
    for (const JsonMember& m : form.find("inputs")->members()) EXPECT_TRUE(declared.contains(m.name)) << m.name;
    const JsonValue* checks = form.find("checks");
    // A solved form must have a checks member, though an empty list passes.
    ASSERT_NE(checks, nullptr);
    for (const JsonValue& check : checks->items()) {
      const std::string& variant = check.find("q")->as_string();
      // A check that repeated the original wording would show nothing about rephrased questions.
      EXPECT_NE(variant, q);
      // Each check lists its own inputs, which are held against the capability's declared symbols
      // and not against the inputs of the form it rewrites.
      for (const JsonMember& m : check.find("inputs")->members())
        EXPECT_TRUE(declared.contains(m.name)) << variant << ": " << m.name;
    }
  }
}

}  // namespace model_document_test
}  // namespace vq
