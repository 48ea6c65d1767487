// The compute request and its answer: forms from the model document, the
// request text, the answer's rows, heading, assumptions and explanation, the
// outcome headings and the stated-value split.
#include "compute/answer.h"

#include <gtest/gtest.h>

#include "data/model_store.h"
#include "subject.h"

namespace vq {
namespace compute_answer_test {

constexpr const char* kOscillator = "damped_oscillator_parameters";

CapabilityForm oscillator_form() {
  std::optional<CapabilityForm> form = find_capability_data(kOscillator);
  EXPECT_TRUE(form.has_value());
  return form.value_or(CapabilityForm{});
}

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

std::string compact(const JsonValue& v) { return json_write(v).text; }

TEST(CapabilityForm, OscillatorFromTheWorkedExample) {
  CapabilityForm form = oscillator_form();
  EXPECT_EQ(form.id, kOscillator);
  EXPECT_EQ(form.model, "differential_equations");
  EXPECT_FALSE(form.relation);
  EXPECT_FALSE(form.target);
  EXPECT_FALSE(form.default_target);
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
  EXPECT_FALSE(find_capability_data("no_such_capability"));
  EXPECT_FALSE(find_capability_data("Damped_oscillator_parameters"));
}

TEST(ComputeRequest, OscillatorIsAnsweredRowByRow) {
  ComputedAnswer computed = compute_request(model_table()[0], oscillator_form());
  EXPECT_EQ(computed.request,
            R"({"key":"damped_oscillator_parameters","inputs":{"m":"2","c":"1","k":"8"},"target":null})");
  const Answer& a = computed.answer;
  EXPECT_EQ(a.outcome, "SOLVED");
  EXPECT_TRUE(a.solved);
  EXPECT_EQ(a.message, "");
  EXPECT_EQ(a.heading,
            "Mass-spring-damper: natural frequency, damping ratio, damped frequency: w0 = sqrt(k/m), zeta = "
            "c/(2 sqrt(mk)), w_d = w0 sqrt(1 - zeta^2)");
  EXPECT_EQ(a.assumptions, (std::vector<std::string>{"m > 0", "c >= 0", "k > 0"}));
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
  ASSERT_EQ(a.rows.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(a.rows[i].name, rows[i].name);
    EXPECT_EQ(a.rows[i].value_text, rows[i].value) << rows[i].name;
    EXPECT_EQ(a.rows[i].exact_text, rows[i].exact) << rows[i].name;
    EXPECT_EQ(a.rows[i].unit, "") << rows[i].name;
  }
  EXPECT_EQ(a.rows[0].label, "natural frequency sqrt(k/m)");
  ASSERT_TRUE(a.explanation);
  EXPECT_EQ(a.explanation->substr(0, 34), "With m = 2, c = 1 and k = 8, the n");
  EXPECT_GT(a.elapsed, 0.0);
}

TEST(ComputeRequest, BlankInputsAndTheTargetAreNotSent) {
  CapabilityForm form;
  form.id = "cap";
  form.inputs = {input("a", " 2 "), input("b", "   "), input("x", "5"), input("c", "3", "kg", "kg")};
  form.target = "x";
  ComputeRequest r = build_compute_request(form);
  EXPECT_EQ(r.text, R"({"key":"cap","inputs":{"a":"2","c":"3 kg"},"target":"x"})");
  EXPECT_EQ(compact(r.explained_inputs), R"({"a":{"value":2,"unit":""},"c":{"value":3,"unit":"kg"}})");
}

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
    EXPECT_EQ(r.text, std::string(R"({"key":"cap","inputs":{"x":")") + c.sent + R"("},"target":null})")
        << c.unit << "/" << c.base_unit;
    EXPECT_EQ(r.explained_inputs.find("x")->find("unit")->as_string(), c.explained_unit);
  }
}

TEST(ComputeRequest, TypedValuesOfTheExplanation) {
  struct Case {
    const char* type;
    const char* typed;
    const char* shown;  // compact JSON of the explanation's value
  };
  const Case cases[] = {
      {"number", "007", "7"},       {"number", "-000", "-0"},     {"number", "+12", "12"},
      {"number", "1e3", "1000.0"},  {"number", ".5", "0.5"},      {"number", "-2.50", "-2.5"},
      {"number", "1e", "\"1e\""},   {"number", "1.2.3", "\"1.2.3\""}, {"number", "1e400", "\"1e400\""},
      {"number", "TRUE", "\"TRUE\""}, {"boolean", "TRUE", "true"}, {"boolean", "false", "false"},
      {"boolean", "yes", "\"yes\""}, {"text", "12", "12"},          {"number", "x+1", "\"x+1\""},
      {"integer", "99999999999999999999", "99999999999999999999"},
  };
  for (const Case& c : cases) {
    CapabilityForm form;
    form.inputs = {input("v", c.typed, "", "1", c.type)};
    ComputeRequest r = build_compute_request(form);
    EXPECT_EQ(compact(*r.explained_inputs.find("v")->find("value")), c.shown) << c.type << " " << c.typed;
  }
}

// Answers read from outcome texts, as the engine would write them.
TEST(ReadAnswer, RowsHeadingsAndTemplates) {
  CapabilityForm form = oscillator_form();
  JsonValue inputs = build_compute_request(form).explained_inputs;
  auto read = [&](std::string_view text) { return read_answer("differential_equations", form, text, inputs); };

  Answer odd = read(R"({"outcome":"SOLVED","message":"","value":null,"unit":null,
    "values":[["zeta",null,"1"],["omega0",[1,2.5],"rad/s"],["damping",true,""],["n",-0,""],["big",123456789,"m"],
              ["z",{"re":1.0,"im":-2.0},""],["w",[1,null],""]],
    "name":"Same","equation":"Same"})");
  EXPECT_EQ(odd.heading, "Same");
  ASSERT_EQ(odd.rows.size(), 7u);
  EXPECT_EQ(odd.rows[0].value_text, "none");
  EXPECT_EQ(odd.rows[0].exact_text, "null");
  EXPECT_EQ(odd.rows[0].unit, "");
  EXPECT_EQ(odd.rows[0].label, "damping ratio c/(2 sqrt(mk))");
  EXPECT_EQ(odd.rows[1].value_text, "[1, 2.5]");
  EXPECT_EQ(odd.rows[1].exact_text, "[1,2.5]");
  EXPECT_EQ(odd.rows[1].unit, "rad/s");
  EXPECT_EQ(odd.rows[2].value_text, "true");
  EXPECT_EQ(odd.rows[2].exact_text, "true");
  EXPECT_EQ(odd.rows[3].value_text, "0");
  EXPECT_EQ(odd.rows[3].exact_text, "-0");
  EXPECT_EQ(odd.rows[3].label, "");
  EXPECT_EQ(odd.rows[4].value_text, "123456789");
  EXPECT_EQ(odd.rows[5].value_text, "1 - 2i");
  EXPECT_EQ(odd.rows[6].value_text, "[1,null]");  // an item without text: the JSON text
  EXPECT_FALSE(odd.explanation);  // placeholders name outputs this answer lacks

  Answer lone = read(R"({"outcome":"SOLVED","message":"","value":4.5,"unit":"m","target":"x","name":"N"})");
  ASSERT_EQ(lone.rows.size(), 1u);
  EXPECT_EQ(lone.rows[0].name, "x");
  EXPECT_EQ(lone.rows[0].value_text, "4.5");
  EXPECT_EQ(lone.rows[0].unit, "m");
  EXPECT_EQ(lone.heading, "N");

  CapabilityForm with_target = form;
  with_target.target = "k";
  Answer named = read_answer("differential_equations", with_target, R"({"outcome":"SOLVED","value":1})", inputs);
  ASSERT_EQ(named.rows.size(), 1u);
  EXPECT_EQ(named.rows[0].name, "k");
  EXPECT_EQ(named.rows[0].label, "spring constant (> 0)");
  EXPECT_EQ(read(R"({"outcome":"SOLVED","value":1})").rows[0].name, "value");
  EXPECT_TRUE(read(R"({"outcome":"SOLVED","value":null,"values":[]})").rows.empty());

  // Without omega_d and period_d only the short template fills; a later
  // value of a name replaces the earlier one.
  Answer short_one = read(R"({"outcome":"SOLVED","values":[["zeta",0.5,""],["damping","x",""],["zeta",0.125,""]]})");
  EXPECT_EQ(short_one.explanation, "The damping ratio is ζ = 0.125: the oscillator is x.");

  Answer refused = read(R"({"outcome":"NEEDS_INPUT","message":"Give k.","values":[["zeta",1,""]],"name":"N"})");
  EXPECT_FALSE(refused.solved);
  EXPECT_EQ(refused.message, "Give k.");
  EXPECT_TRUE(refused.rows.empty());
  EXPECT_EQ(refused.heading, "");

  for (const char* broken : {"", "not json", "[1]", R"({"message":"m"})", R"({"outcome":7})"}) {
    Answer a = read(broken);
    EXPECT_EQ(a.outcome, "INTERNAL_ERROR") << broken;
    EXPECT_FALSE(a.solved);
  }
}

TEST(RequestEntry, RefusesTextThatIsNotJson) {
  const Engine& engine = model_engine();
  EXPECT_EQ(answer_request_text(engine, "{\"key\": "),
            R"({"outcome":"UNRECOGNIZED_FORMAT","message":"not a JSON request: unexpected end of input at line 1 column 9"})");
  // The array form of inputs and values of any JSON kind are accepted.
  std::string answer =
      answer_request_text(engine, R"({"key":"damped_oscillator_parameters","inputs":[["m",2],["c","1"],["k",8.0]]})");
  EXPECT_EQ(answer.substr(0, 36), R"({"outcome":"SOLVED","message":"","va)");
  EXPECT_EQ(answer_request_text(engine, R"({"key":"nothing"})"),
            R"({"outcome":"INVALID_INPUT","message":"unknown capability 'nothing'","value":null,"unit":null})");
}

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

TEST(JsonValueTextCopy, SplitsANumberFromItsUnit) {
  struct Case {
    const char* json;
    const char* value;
    const char* unit;
  };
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
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(json_value_text_copy(v.value), (ValueAndUnit{c.value, c.unit})) << c.json;
  }
}

}  // namespace compute_answer_test
}  // namespace vq
