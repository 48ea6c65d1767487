// Documented questions: the trim, the word-for-word match with its slots, and
// the reading of a model document's form entries with their checks.
#include "ask/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask/values.h"

namespace vq {
namespace ask_forms_test {

JsonValue parse(const std::string& text) {
  JsonParseResult p = json_parse(text);
  EXPECT_TRUE(p.ok()) << text << ": " << p.error();
  return p.value;
}

std::string written(const JsonValue& v) { return json_write(v).text; }

// "name=Fixed:json" or "name=Slot:kind@position" for each input of the form.
std::vector<std::string> describe(const DocumentedForm& form) {
  static const char* kinds[] = {"Plain", "Percent", "Quantity", "Converted", "Element", "List", "ListText"};
  std::vector<std::string> out;
  for (const auto& [name, input] : form.inputs) {
    if (const JsonValue* fixed = std::get_if<JsonValue>(&input)) {
      out.push_back(name + "=Fixed:" + written(*fixed));
    } else {
      const FormSlot& slot = std::get<FormSlot>(input);
      out.push_back(name + "=Slot:" + kinds[slot.kind.index()] + "@" + std::to_string(slot.position));
    }
  }
  return out;
}

// The values a question reads into the form, as JSON "name=value" texts;
// "no match" when it does not match.
std::string read(const DocumentedForm& form, const std::string& question) {
  QuestionTokens tokens = tokenize_question(question);
  auto [first, end] = trim_question_tokens(tokens);
  std::optional<GivenInputs> values =
      match_documented_template(form, std::span<const QuestionToken>(tokens.data() + first, end - first));
  if (!values) return "no match";
  std::string out;
  for (const auto& [name, value] : *values) out += (out.empty() ? "" : " ") + name + "=" + written(input_value_to_json(value));
  return out;
}

DocumentedForm form_of(const std::string& entry) {
  std::optional<DocumentedForm> form = read_documented_form(Pack{}, parse(entry));
  EXPECT_TRUE(form.has_value()) << entry;
  return form ? *form : DocumentedForm{};
}

TEST(AskForms, TrimQuestionTokens) {
  struct Case {
    const char* text;
    size_t first, end;
  };
  const Case cases[] = {
      {"Please find the damping ratio.", 3, 5},
      {"Could you tell me what is the period?!", 7, 8},
      {"please", 0, 1},
      {"find the", 1, 2},
      {"What's x", 1, 2},
      {"Solve it . now?", 0, 4},
      {"", 0, 0},
      {"?", 0, 0},
  };
  for (const Case& c : cases) {
    auto [first, end] = trim_question_tokens(tokenize_question(c.text));
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
}

TEST(AskForms, LooksLikeSymbol) {
  const std::pair<const char*, bool> cases[] = {{"y", true},      {"dt", true},     {"mA", true},  {"Solve", false},
                                                {"SOLVE", false}, {"the", false},   {"A", false},  {"3", false},
                                                {"Brusselator", false}, {"x\u00b2", true},
                                                // Capitals throughout: a word from three letters on.
                                                {"BRUSSELATOR", false}, {"ODE2", false}, {"\u0394TX", false},
                                                {"RK4", true}, {"T1", true}, {"T1A", true}, {"ABc", true},
                                                {"omega0", false}, {"x_c", false}, {"dT", true}};
  for (const auto& [text, symbol] : cases) EXPECT_EQ(looks_like_symbol(tokenize_question(text)[0]), symbol) << text;
}

const char* kBackwardEuler = R"j({
  "q": "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 1, h = 0.1, n = 2.",
  "outcome": "SOLVED", "key": "backward_euler",
  "inputs": {"f": "-2*y + t", "h": 0.1, "n": 2.0, "t0": 0.0, "y0": 1.0},
  "checks": [
    {"q": "Use the backward Euler method for dy/dt = -3*y + t, y(0) = 1, h = 0.1, n = 2.",
     "inputs": {"f": "-3*y + t", "h": 0.1, "n": 2.0, "t0": 0.0, "y0": 1.0}},
    {"q": "Use the backward Euler method for dy/dt = -2*y + t, y(1) = 1, h = 0.1, n = 2.",
     "inputs": {"f": "-2*y + t", "h": 0.1, "n": 2.0}},
    {"q": "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 2, h = 0.1, n = 2.",
     "inputs": {"f": "-2*y + t", "h": 0.1, "n": 2.0, "t0": 0.0, "y0": 2.0}},
    {"q": "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 1, h = 0.24, n = 2.",
     "inputs": {"f": "-2*y + t", "h": 0.24, "n": 2.0, "t0": 0.0, "y0": 1.0}}
  ]})j";

TEST(AskForms, ChecksConfirmAndRefuteSlots) {
  DocumentedForm form = form_of(kBackwardEuler);
  EXPECT_EQ(form.outcome, "SOLVED");
  EXPECT_EQ(form.key, "backward_euler");
  EXPECT_EQ(describe(form), (std::vector<std::string>{"f=Fixed:\"-2*y + t\"", "h=Slot:Plain@25", "n=Fixed:2.0",
                                                      "t0=Fixed:0.0", "y0=Slot:Plain@21"}));
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = 0.05, n = 2?"),
            "f=\"-2*y + t\" h=0.05 n=2.0 t0=0.0 y0=5.0");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = 0.05, n = 3."), "no match");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = x, n = 2."), "no match");
}

TEST(AskForms, SlotsNeedOneUnambiguousPlace) {
  struct Case {
    const char* entry;
    std::vector<std::string> inputs;
  };
  const Case cases[] = {
      // Written twice: neither place says which input it is.
      {R"j({"q": "Solve with a = 2 and b = 2 and c = 3.", "outcome": "SOLVED", "key": "k",
          "inputs": {"a": 2, "b": 2, "c": 3}})j",
       {"a=Fixed:2", "b=Fixed:2", "c=Slot:Plain@12"}},
      {R"j({"q": "Solve with a = 2 and 2 more.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2}})j",
       {"a=Fixed:2"}},
      // Two inputs of one value written once: no slot for either.
      {R"j({"q": "Solve with a = 2.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2, "b": 2.0}})j",
       {"a=Fixed:2", "b=Fixed:2.0"}},
      // An exponent is no value.
      {R"j({"q": "Integrate x^2 with a = 3.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 3, "p": 2}})j",
       {"a=Slot:Plain@7", "p=Fixed:2"}},
      // A check that differs in two places confirms nothing; one that differs in
      // one place confirms only the slot there.
      {R"j({"q": "Solve with a = 2, b = 3.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2, "b": 3},
          "checks": [{"q": "Solve with a = 4, b = 5.", "inputs": {"a": 4, "b": 5}},
                     {"q": "Solve with a = 4, b = 3.", "inputs": {"a": 4, "b": 3}}]})j",
       {"a=Slot:Plain@4", "b=Fixed:3"}},
      // A check that reads another value than it states refutes, and a slot
      // refuted once stays refuted.
      {R"j({"q": "Solve with a = 2, b = 3.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2, "b": 3},
          "checks": [{"q": "Solve with a = 4, b = 3.", "inputs": {"a": 4, "b": 3}},
                     {"q": "Solve with a = 5, b = 3.", "inputs": {"a": 6, "b": 3}},
                     {"q": "Solve with a = 2, b = 7.", "inputs": {"a": 2, "b": 7}}]})j",
       {"a=Fixed:2", "b=Slot:Plain@8"}},
      // An empty check list keeps no slot; a missing one keeps them all.
      {R"j({"q": "Solve with a = 2.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2}, "checks": []})j",
       {"a=Fixed:2"}},
      {R"j({"q": "Rate 5 % and 7 %.", "outcome": "SOLVED", "key": "k", "inputs": {"r": 0.05, "s": 7}})j",
       {"r=Slot:Percent@1", "s=Slot:Plain@4"}},
      {R"j({"q": "Drop from 2 km.", "outcome": "SOLVED", "key": "k", "inputs": {"h": 2000}})j",
       {"h=Slot:Converted@2"}},
      {R"j({"q": "Drop from 2 km.", "outcome": "SOLVED", "key": "k", "inputs": {"h": "2 km"}})j",
       {"h=Slot:Quantity@2"}},
      {R"j({"q": "Matrix A = [[1, 2], [3, 4]] and v = [5, 6].", "outcome": "SOLVED", "key": "k",
          "inputs": {"A": [[1, 2], [3, 4]], "v": "5, 6", "w": 9}})j",
       {"A=Slot:List@3", "v=Slot:ListText@7", "w=Fixed:9"}},
      {R"j({"q": "Points [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"a": 7, "b": 3.0}})j",
       {"a=Slot:Element@1", "b=Slot:Element@1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(form_of(c.entry)), c.inputs) << c.entry;
}

TEST(AskForms, EntriesThatDoNotRead) {
  const char* rejected[] = {
      R"j({"outcome": "SOLVED", "key": "k", "inputs": {}})j",
      R"j({"q": 3})j",
      R"j({"q": "x", "outcome": "SOLVED", "inputs": {}})j",
      R"j({"q": "x", "outcome": "SOLVED", "key": "", "inputs": {}})j",
      R"j({"q": "x", "outcome": "SOLVED", "key": "k"})j",
      R"j({"q": "x", "outcome": "SOLVED", "key": "k", "inputs": [1]})j",
  };
  for (const char* entry : rejected) EXPECT_FALSE(read_documented_form(Pack{}, parse(entry)).has_value()) << entry;

  DocumentedForm plain = form_of(R"j({"q": "Find the damping of it", "key": "k", "inputs": {"a": 1}})j");
  EXPECT_EQ(plain.outcome, "");
  EXPECT_EQ(plain.key, "");
  EXPECT_TRUE(plain.inputs.empty());
  EXPECT_EQ(plain.tokens.size(), 3u);
}

TEST(AskForms, MatchRules) {
  DocumentedForm form = form_of(R"j({"q": "Solve the Brusselator with a = 2, dt = 0.20, f = y*(1 - y), 1E3 steps.",
      "outcome": "SOLVED", "key": "brusselator", "inputs": {"a": 2, "f": "y*(1 - y)", "n": 1000}})j");
  EXPECT_EQ(describe(form), (std::vector<std::string>{"a=Slot:Plain@6", "f=Fixed:\"y*(1 - y)\"", "n=Slot:Plain@22"}));
  struct Case {
    const char* question;
    const char* values;
  };
  const Case cases[] = {
      {"Please find the Solve the Brusselator with a = 3, dt = 0.20, f = y*(1 - y), 1e3 steps!",
       "a=3 f=\"y*(1 - y)\" n=1000"},
      {"solve THE brusselator WITH a=3,dt=0.20,f=y*(1-y), 2000 steps", "a=3 f=\"y*(1 - y)\" n=2000"},
      {"SOLVE the Brusselator with a = 3, dt = 0.20, f = y*(1 - y), 1E3 steps.", "a=3 f=\"y*(1 - y)\" n=1000"},
      {"SOLVE THE BRUSSELATOR WITH a = 3, dt = 0.20, f = y*(1 - y), 1E3 STEPS.", "a=3 f=\"y*(1 - y)\" n=1000"},
      {"Solve the Brusselator with a = 3, DT = 0.20, f = y*(1 - y), 1E3 STEPS.", "no match"},
      {"Solve the Brusselator with a = 3, dt = 0.2, f = y*(1 - y), 1E3 steps.", "no match"},
      {"Solve the Brusselator with a = 3, DT = 0.20, f = y*(1 - y), 1E3 steps.", "no match"},
      {"Solve the Brusselator with A = 3, dt = 0.20, f = y*(1 - y), 1E3 steps.", "a=3 f=\"y*(1 - y)\" n=1000"},
      {"Solve the Brusselator with a = 2.5, dt = 0.20, f = y*(1 - y), 1E3 steps.", "no match"},
      {"Solve the Brusselator with a = 3, dt = 0.20, f = y*(1 - y), 1E3 steps now.", "no match"},
      {"Solve the Brusselator with a = 3 , dt = 0.20, f = y*(1 - y), 1E3 steps", "a=3 f=\"y*(1 - y)\" n=1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(form, c.question), c.values) << c.question;

  DocumentedForm refused = form_of(R"j({"q": "Find the damping of a = 2.", "outcome": "NEEDS_INPUT"})j");
  EXPECT_EQ(read(refused, "please find the damping of A = 2"), "");
  EXPECT_EQ(read(refused, "Find the damping of a = 3."), "no match");
}

TEST(AskForms, SlotKindsReadTheirValues) {
  struct Case {
    const char* entry;
    const char* question;
    const char* values;
  };
  const Case cases[] = {
      {R"j({"q": "Rate 5 %.", "outcome": "SOLVED", "key": "k", "inputs": {"r": 0.05}})j", "Rate 12 %.", "r=0.12"},
      {R"j({"q": "Rate 5.", "outcome": "SOLVED", "key": "k", "inputs": {"r": 5.0}})j", "Rate 3.", "r=3.0"},
      {R"j({"q": "Rate 5.", "outcome": "SOLVED", "key": "k", "inputs": {"r": 5}})j", "Rate 3.", "r=3"},
      {R"j({"q": "Rate 5.", "outcome": "SOLVED", "key": "k", "inputs": {"r": 5}})j", "Rate 3.5", "no match"},
      {R"j({"q": "Drop from 2 km.", "outcome": "SOLVED", "key": "k", "inputs": {"h": 2000}})j", "Drop from 3 km.",
       "h=3000.0"},
      // Unit tokens after a converted value are compared exactly.
      {R"j({"q": "Drop from 2 km.", "outcome": "SOLVED", "key": "k", "inputs": {"h": 2000}})j", "Drop from 3 KM.",
       "no match"},
      {R"j({"q": "Drop from 2 km.", "outcome": "SOLVED", "key": "k", "inputs": {"h": "2 km"}})j", "Drop from 3.5 km.",
       "h=\"3.5 km\""},
      {R"j({"q": "Points [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"a": 7}})j", "Points [1, 8, 3].",
       "a=8"},
      {R"j({"q": "Points [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"a": 7}})j", "Points [2, 8, 3].",
       "no match"},
      {R"j({"q": "Points [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"a": 7}})j", "Points [1, 8].",
       "no match"},
      {R"j({"q": "Vector [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"v": [1, 7, 3]}})j",
       "Vector [4, 5].", "v=[4,5]"},
      {R"j({"q": "Vector [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"v": [1, 7, 3]}})j",
       "Vector [[4, 5]].", "no match"},
      {R"j({"q": "Vector [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"v": "[1, 7, 3]"}})j",
       "Vector [4,5].", "v=\"[4,5]\""},
      {R"j({"q": "Vector [1, 7, 3].", "outcome": "SOLVED", "key": "k", "inputs": {"v": "1, 7, 3"}})j",
       "Vector [4, 5].", "v=\"4, 5\""},
  };
  for (const Case& c : cases) EXPECT_EQ(read(form_of(c.entry), c.question), c.values) << c.entry << " / " << c.question;
}

TEST(AskForms, ConvertedUnitTokensAreMarked) {
  DocumentedForm converted = form_of(R"j({"q": "Fall 2 m/s^2 long", "outcome": "SOLVED", "key": "k", "inputs": {"g": 2}})j");
  EXPECT_EQ(converted.unit_mask, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
  converted = form_of(R"j({"q": "Drop from 2 km/h now", "outcome": "SOLVED", "key": "k", "inputs": {"v": 0.5555555555555556}})j");
  EXPECT_EQ(converted.unit_mask, (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 0}));
}

}  // namespace ask_forms_test
}  // namespace vq
