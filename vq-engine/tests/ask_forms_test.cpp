// Documented questions: the trim, the word-for-word match with its slots, and
// the reading of a model document's form entries with their checks.
#include "ask/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask/values.h"
#include "engine/engine.h"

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
  static const char* kinds[] = {"Plain",    "Percent",  "Quantity",    "Converted", "Element",
                                "List",     "ListText", "TextNumbers", "Span",      "Coefficient"};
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

// The checks show the places: -2 of the written equation is a number of f,
// the 1 and the 0.1 are y0 and h, and y(1) for y(0) moves the starting point,
// which leaves t0 and y0 unstated. n, which no check speaks of, is where the
// question names it ("n = 2").
TEST(AskForms, ChecksConfirmAndRefuteSlots) {
  DocumentedForm form = form_of(kBackwardEuler);
  EXPECT_EQ(form.outcome, "SOLVED");
  EXPECT_EQ(form.key, "backward_euler");
  EXPECT_EQ(describe(form), (std::vector<std::string>{"f=Slot:TextNumbers@10", "h=Slot:Plain@25", "n=Slot:Plain@29",
                                                      "t0=Fixed:0.0", "y0=Slot:Plain@21"}));
  ASSERT_EQ(form.moved_points.size(), 1u);
  EXPECT_EQ(form.moved_points[0].first, 18u);
  EXPECT_EQ(form.moved_points[0].second, (std::vector<std::string>{"t0", "y0"}));
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = 0.05, n = 2?"),
            "f=\"-2*y + t\" h=0.05 n=2.0 t0=0.0 y0=5.0");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -0.5*y + t, y(0) = 5, h = 0.05, n = 2?"),
            "f=\"-0.5*y + t\" h=0.05 n=2.0 t0=0.0 y0=5.0");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = 0.05, n = 3."),
            "f=\"-2*y + t\" h=0.05 n=3.0 t0=0.0 y0=5.0");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(0) = 5, h = x, n = 2."), "no match");
  EXPECT_EQ(read(form, "Use the backward Euler method for dy/dt = -2*y + t, y(2) = 5, h = 0.05, n = 2."), "no match");
}

// Where the checks say so, a number is a place whatever its value: written
// twice, the same as another input's, or next to a sign or a coefficient
// the documented question leaves out.
TEST(AskForms, PlacesAreWhatTheChecksChange) {
  struct Case {
    const char* entry;
    std::vector<std::string> inputs;
    std::vector<std::pair<const char*, const char*>> questions;  // question, values read
  };
  const Case cases[] = {
      // One value three times: three places, and a question may repeat any
      // value it likes.
      {R"j({"q": "Solve with a = 1, b = 1; find y(1).", "outcome": "SOLVED", "key": "k",
          "inputs": {"a": 1, "b": 1, "t": 1},
          "checks": [{"q": "Solve with a = 2, b = 1; find y(1).", "inputs": {"a": 2, "b": 1, "t": 1}},
                     {"q": "Solve with a = 1, b = 3; find y(1).", "inputs": {"a": 1, "b": 3, "t": 1}},
                     {"q": "Solve with a = 1, b = 1; find y(4).", "inputs": {"a": 1, "b": 1, "t": 4}}]})j",
       {"a=Slot:Plain@4", "b=Slot:Plain@8", "t=Slot:Plain@13"},
       {{"Solve with a = 4, b = 4; find y(4).", "a=4 b=4 t=4"},
        {"Solve with a = 2, b = 3; find y(1).", "a=2 b=3 t=1"},
        {"Solve with a = 2.5, b = 3; find y(1).", "no match"}}},
      // The sign before a coefficient is part of its place; a sign typed with
      // the number ("-2y") reads the same.
      {R"j({"q": "Solve y' + 3 y = 5.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 3.0, "b": 5.0},
          "checks": [{"q": "Solve y' + 0.5 y = 5.", "inputs": {"a": 0.5, "b": 5.0}},
                     {"q": "Solve y' + 3 y = 6.", "inputs": {"a": 3.0, "b": 6.0}}]})j",
       {"a=Slot:Plain@4", "b=Slot:Plain@7"},
       {{"Solve y' - 2y = 6.", "a=-2.0 b=6.0"},
        {"Solve y' -2y = 6.", "a=-2.0 b=6.0"},
        {"Solve y' +2y = 6.", "a=2.0 b=6.0"},
        {"Solve y' * 2y = 6.", "no match"}}},
      {R"j({"q": "Solve t^2 y'' - 6y = 0.", "outcome": "SOLVED", "key": "k", "inputs": {"c": -6},
          "checks": [{"q": "Solve t^2 y'' - 4y = 0.", "inputs": {"c": -4}}]})j",
       {"c=Slot:Plain@8"},
       {{"Solve t^2 y'' + 4y = 0.", "c=4"}, {"Solve t^2 y'' - 4y = 0.", "c=-4"}}},
      // A coefficient the documented question leaves out.
      {R"j({"q": "Solve y'' + 3y' = 0.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 1, "b": 3},
          "checks": [{"q": "Solve 2y'' + 3y' = 0.", "inputs": {"a": 2, "b": 3}}]})j",
       {"a=Slot:Coefficient@1", "b=Fixed:3"},
       {{"Solve 5y'' + 3y' = 0.", "a=5 b=3"}, {"Solve y'' + 3y' = 0.", "a=1 b=3"},
        {"Solve 5 y'' + 3y' = 0.", "a=5 b=3"}, {"Solve 5y'' + 4y' = 0.", "no match"}}},
      // The numbers of an expression, and of a list written as text, each
      // where the question writes it.
      {R"j({"q": "Expand x*(1 - x) + 4t^2 + 1.", "outcome": "SOLVED", "key": "k",
          "inputs": {"f": "x*(1 - x)", "p": "1.0, 0.0, 4.0"},
          "checks": [{"q": "Expand x*(2 - x) + 4t^2 + 1.", "inputs": {"f": "x*(2 - x)", "p": "1.0, 0.0, 4.0"}},
                     {"q": "Expand x*(1 - x) + 6t^2 + 1.", "inputs": {"f": "x*(1 - x)", "p": "1.0, 0.0, 6.0"}},
                     {"q": "Expand x*(1 - x) + 4t^2 + 2.", "inputs": {"f": "x*(1 - x)", "p": "2.0, 0.0, 4.0"}}]})j",
       {"f=Slot:TextNumbers@4", "p=Slot:TextNumbers@14"},
       {{"Expand x*(1 - x) + 4t^2 + 1.", "f=\"x*(1 - x)\" p=\"1.0, 0.0, 4.0\""},
        {"Expand x*(3.5 - x) + 7t^2 - 2.", "f=\"x*(3.5 - x)\" p=\"-2, 0.0, 7\""}}},
      {R"j({"q": "Invert (s + 3)/(s^2 + 2).", "outcome": "SOLVED", "key": "k", "inputs": {"F": "(s + 3)/(s^2 + 2)"},
          "checks": [{"q": "Invert (s + 4)/(s^2 + 2).", "inputs": {"F": "(s + 4)/(s^2 + 2)"}}]})j",
       {"F=Slot:TextNumbers@4"},
       {{"Invert (s - 1)/(s^2 + 2).", "F=\"(s - 1)/(s^2 + 2)\""}, {"Invert (s -1)/(s^2 + 2).", "F=\"(s -1)/(s^2 + 2)\""},
        {"Invert (s - 1)/(s^2 + 5).", "no match"}}},
      // An expression the checks rewrite whole is a place of any length, up to
      // the words around it.
      {R"j({"q": "Find the equilibria of y' = y*(1 - y) and their stability.", "outcome": "SOLVED", "key": "k",
          "inputs": {"f": "y*(1 - y)"},
          "checks": [{"q": "Find the equilibria of y' = y^3 - y and their stability.", "inputs": {"f": "y^3 - y"}}]})j",
       {"f=Slot:Span@5"},
       {{"Find the equilibria of y' = (y - 1)^2*(y - 2) and their stability.", "f=\"(y - 1)^2*(y - 2)\""},
        {"Find the equilibria of y' = y*(1 - y) and their stability.", "f=\"y*(1 - y)\""},
        {"Find the equilibria of y' = y and y and their stability.", "no match"},
        {"Find the equilibria of y' = and their stability.", "no match"}}},
      {R"j({"q": "Laplace transform of sin(2t) at s = 1.", "outcome": "SOLVED", "key": "k", "inputs": {"f": "sin(2t)", "s": 1},
          "checks": [{"q": "Laplace transform of cos(2t) at s = 1.", "inputs": {"f": "cos(2t)", "s": 1}}]})j",
       {"f=Slot:Span@3", "s=Slot:Plain@11"},
       {{"Laplace transform of t^2 e^(3t) at s = 4.", "f=\"t^2 e^(3t)\" s=4"}}},
      // A number whose change changes no input may be any number.
      {R"j({"q": "Roots of y'' + 2y' + 5y = 0.", "outcome": "SOLVED", "key": "k", "inputs": {"b": 2, "c": 5},
          "checks": [{"q": "Roots of y'' + 2y' + 5y = 1.", "inputs": {"b": 2, "c": 5}}]})j",
       {"b=Fixed:2", "c=Fixed:5"},
       {{"Roots of y'' + 2y' + 5y = 7.", "b=2 c=5"}, {"Roots of y'' + 2y' + 5y = x.", "no match"}}},
      // A check that changes two inputs with one number, or one that reads
      // another value than it states, shows no place there.
      {R"j({"q": "Solve with a = 2, b = 3.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2, "b": 3, "c": 2},
          "checks": [{"q": "Solve with a = 4, b = 3.", "inputs": {"a": 4, "b": 3, "c": 4}},
                     {"q": "Solve with a = 2, b = 5.", "inputs": {"a": 2, "b": 6, "c": 2}}]})j",
       {"a=Fixed:2", "b=Fixed:3", "c=Fixed:2"},
       {{"Solve with a = 4, b = 3.", "no match"}}},
      // An input no check speaks of is read where the question names it; a
      // name written twice names neither number.
      {R"j({"q": "Check the CFL condition with c = 2, dt = 0.01, dx = 0.05.", "outcome": "SOLVED", "key": "k",
          "inputs": {"c": 2, "dt": 0.01, "dx": 0.05},
          "checks": [{"q": "Check the CFL condition with c = 3, dt = 0.01, dx = 0.05.", "inputs": {"c": 3, "dt": 0.01, "dx": 0.05}}]})j",
       {"c=Slot:Plain@7", "dt=Slot:Plain@11", "dx=Slot:Plain@15"},
       {{"Check the CFL condition with c = 2, dt = 0.01, dx = 0.02.", "c=2 dt=0.01 dx=0.02"}}},
      {R"j({"q": "Solve with a = 2, b = 3, a = 2.", "outcome": "SOLVED", "key": "k", "inputs": {"a": 2, "b": 3},
          "checks": [{"q": "Solve with a = 2, b = 4, a = 2.", "inputs": {"a": 2, "b": 4}}]})j",
       {"a=Fixed:2", "b=Slot:Plain@8"},
       {{"Solve with a = 2, b = 5, a = 2.", "a=2 b=5"}}},
  };
  for (const Case& c : cases) {
    DocumentedForm form = form_of(c.entry);
    EXPECT_EQ(describe(form), c.inputs) << c.entry;
    for (const auto& [question, values] : c.questions) EXPECT_EQ(read(form, question), values) << question;
  }
}

// The terms of a written equation whose coefficients are places may be
// written as students write them: a leading coefficient where the checks show
// one, a coefficient 1 left out (+ y, - y'), a term left out (its coefficient
// 0). A sign still belongs to its term, and the words of the term must stand.
TEST(AskForms, SecondOrderEquationsWithCoefficientsLeftOut) {
  const DocumentedForm form = form_of(R"j({"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 1.", "outcome": "SOLVED",
      "key": "k", "inputs": {"a": 1, "b": 3, "c": 2, "y0": 1},
      "checks": [{"q": "Solve 2y'' + 3y' + 2y = 0 with y(0) = 1.", "inputs": {"a": 2, "b": 3, "c": 2, "y0": 1}},
                 {"q": "Solve y'' + 4y' + 2y = 0 with y(0) = 1.", "inputs": {"a": 1, "b": 4, "c": 2, "y0": 1}},
                 {"q": "Solve y'' + 3y' + 5y = 0 with y(0) = 1.", "inputs": {"a": 1, "b": 3, "c": 5, "y0": 1}},
                 {"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 4.", "inputs": {"a": 1, "b": 3, "c": 2, "y0": 4}}]})j");
  EXPECT_EQ(describe(form),
            (std::vector<std::string>{"a=Slot:Coefficient@1", "b=Slot:Plain@5", "c=Slot:Plain@9", "y0=Slot:Plain@19"}));
  const std::pair<const char*, const char*> cases[] = {
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 1.", "a=1 b=3 c=2 y0=1"},
      {"Solve 2y'' + 8y = 0 with y(0) = 1.", "a=2 b=0 c=8 y0=1"},
      {"Solve y'' + 4y = 0 with y(0) = 1.", "a=1 b=0 c=4 y0=1"},
      {"Solve y'' - 2y' + y = 0 with y(0) = 1.", "a=1 b=-2 c=1 y0=1"},
      {"Solve y'' - y' - y = 0 with y(0) = 1.", "a=1 b=-1 c=-1 y0=1"},
      {"Solve 3y'' - y = 0 with y(0) = 1.", "a=3 b=0 c=-1 y0=1"},
      {"Solve y'' + 5y' = 0 with y(0) = 1.", "a=1 b=5 c=0 y0=1"},
      {"Solve y'' = 0 with y(0) = 1.", "a=1 b=0 c=0 y0=1"},
      {"Solve y'' +2y' +y = 0 with y(0) = 1.", "a=1 b=2 c=1 y0=1"},
      // A term is left out whole or written: its number alone is no term.
      {"Solve y'' + 3 + 2y = 0 with y(0) = 1.", "no match"},
      {"Solve y'' + 3y' 2y = 0 with y(0) = 1.", "no match"},
      {"Solve y'' + y'' + 2y = 0 with y(0) = 1.", "no match"},
      {"Solve y'' + 3x' + 2y = 0 with y(0) = 1.", "no match"},
  };
  for (const auto& [question, values] : cases) EXPECT_EQ(read(form, question), values) << question;
}

// A name of an initial value, T0, may be written as the value at 0: T(0),
// where the capability says the input is an initial value.
TEST(AskForms, AnInitialValueWrittenAtZero) {
  PackResult pack = load_pack(R"j({"model": "m", "relations": [], "forms": [],
      "kinds": {"number": {"dim": ["0"], "unit": "1"}},
      "procedures": [{"key": "cool", "name": "Cooling", "method": "m", "primary": "T", "native": true,
        "inputs": [{"symbol": "T0", "kind": "number", "meaning": "initial temperature"},
                   {"symbol": "x0", "kind": "number", "meaning": "equilibrium x"},
                   {"symbol": "t", "kind": "number", "meaning": "time"}],
        "outputs": [{"symbol": "T", "kind": "number", "meaning": "temperature", "expr": null}]}]})j");
  ASSERT_TRUE(pack.ok()) << pack.error();
  std::optional<DocumentedForm> form = read_documented_form(pack.value(), parse(R"j({
      "q": "Cooling with T0 = 90, x0 = 1; find T(5).", "outcome": "SOLVED", "key": "cool",
      "inputs": {"T0": 90, "x0": 1, "t": 5},
      "checks": [{"q": "Cooling with T0 = 80, x0 = 1; find T(5).", "inputs": {"T0": 80, "x0": 1, "t": 5}},
                 {"q": "Cooling with T0 = 90, x0 = 2; find T(5).", "inputs": {"T0": 90, "x0": 2, "t": 5}},
                 {"q": "Cooling with T0 = 90, x0 = 1; find T(7).", "inputs": {"T0": 90, "x0": 1, "t": 7}}]})j"));
  ASSERT_TRUE(form.has_value());
  const std::pair<const char*, const char*> cases[] = {
      {"Cooling with T0 = 70, x0 = 1; find T(5).", "T0=70 x0=1 t=5"},
      {"Cooling with T(0) = 70, x0 = 1; find T(5).", "T0=70 x0=1 t=5"},
      {"Cooling with T(1) = 70, x0 = 1; find T(5).", "no match"},
      {"Cooling with t(0) = 70, x0 = 1; find T(5).", "no match"},
      // x0 is no initial value: x(0) does not name it.
      {"Cooling with T0 = 70, x(0) = 1; find T(5).", "no match"},
  };
  for (const auto& [question, values] : cases) EXPECT_EQ(read(*form, question), values) << question;
}

// A question that moves a condition the documented question states at a
// point (y(1) for y(0)) reads every other place and leaves the inputs of that
// condition unread, saying which point it names.
TEST(AskForms, MovedConditions) {
  DocumentedForm form = form_of(R"j({"q": "Solve y'' + 2y = 0 with y(0) = 0, y'(0) = 0; find y(1).",
      "outcome": "SOLVED", "key": "k", "inputs": {"c": 2, "y0": 0, "v0": 0, "t": 1},
      "checks": [{"q": "Solve y'' + 3y = 0 with y(0) = 0, y'(0) = 0; find y(1).", "inputs": {"c": 3, "y0": 0, "v0": 0, "t": 1}},
                 {"q": "Solve y'' + 2y = 0 with y(0) = 1, y'(0) = 0; find y(1).", "inputs": {"c": 2, "y0": 1, "v0": 0, "t": 1}},
                 {"q": "Solve y'' + 2y = 0 with y(0) = 0, y'(0) = 0; find y(2).", "inputs": {"c": 2, "y0": 0, "v0": 0, "t": 2}},
                 {"q": "Solve y'' + 2y = 0 with y(1) = 0, y'(0) = 0; find y(1).", "inputs": {"c": 2, "v0": 0, "t": 1}},
                 {"q": "Solve y'' + 2y = 0 with y(0) = 0, y'(1) = 0; find y(1).", "inputs": {"c": 2, "y0": 0, "t": 1}}]})j");
  auto moved = [&](const std::string& question) {
    QuestionTokens tokens = tokenize_question(question);
    auto [first, end] = trim_question_tokens(tokens);
    std::optional<MovedConditionMatch> m =
        match_moved_condition(form, std::span<const QuestionToken>(tokens.data() + first, end - first));
    if (!m) return std::string("none");
    std::string out;
    for (const auto& [name, value] : m->inputs) out += name + "=" + written(input_value_to_json(value)) + " ";
    for (const std::string& name : m->unread) out += "unread " + name + " ";
    for (const std::string& doubt : m->doubts) out += "(" + doubt + ") ";
    return out;
  };
  EXPECT_EQ(moved("Solve y'' + 5y = 0 with y(2) = 0, y'(0) = 0; find y(3)."),
            "c=5 v0=0 t=3 unread y0 (y(2) names the point 2, which no input of this capability holds) ");
  EXPECT_EQ(moved("Solve y'' + 5y = 0 with y(2) = 0, y'(2) = 0; find y(3)."),
            "c=5 t=3 unread y0 unread v0 (y(2) names the point 2, which no input of this capability holds) "
            "(y'(2) names the point 2, which no input of this capability holds) ");
  // One that moves nothing is read as documented; one that differs elsewhere is not read.
  EXPECT_EQ(moved("Solve y'' + 5y = 0 with y(0) = 0, y'(0) = 0; find y(3)."), "none");
  EXPECT_EQ(read(form, "Solve y'' + 5y = 0 with y(0) = 1, y'(0) = 0; find y(3)."), "c=5 y0=1 v0=0 t=3");
  EXPECT_EQ(moved("Solve y'' + 5y = 0 with y(2) = 0, y'(0) = 0; find z(3)."), "none");
}

// A stated whole number reads a fraction typed in its place, as a float,
// unless its input counts in whole numbers.
TEST(AskForms, WholePlacesReadFractionsOfInputsThatTakeThem) {
  Pack pack;
  ProcedureSpec p;
  p.key = "k";
  for (const auto& [symbol, type] : {std::pair{"k", "number"}, std::pair{"n", "integer"}}) {
    InputSpec in;
    in.symbol = symbol;
    in.kind = "number";
    in.type = type;
    p.inputs.push_back(in);
  }
  pack.procedures.push_back(p);
  std::optional<DocumentedForm> form = read_documented_form(pack, parse(R"j({"q": "Grow with k = 1, n = 10.",
      "outcome": "SOLVED", "key": "k", "inputs": {"k": 1, "n": 10},
      "checks": [{"q": "Grow with k = 0.5, n = 10.", "inputs": {"k": 0.5, "n": 10}},
                 {"q": "Grow with k = 1, n = 20.", "inputs": {"k": 1, "n": 20}}]})j"));
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(read(*form, "Grow with k = 2, n = 5."), "k=2 n=5");
  EXPECT_EQ(read(*form, "Grow with k = 0.25, n = 5."), "k=0.25 n=5");
  EXPECT_EQ(read(*form, "Grow with k = 2, n = 5.5."), "no match");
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

// The marks that end a clause inside a question, ";", "." and ",", are alike:
// a documented question typed with a full stop or a comma in place of its
// semicolon is that question. Any other mark there, or none, is not.
TEST(AskForms, ClauseMarksAreAlike) {
  const DocumentedForm form = form_of(R"j({"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 1, y'(0) = 0; find y(1).",
      "outcome": "SOLVED", "key": "k", "inputs": {"y0": 1, "v0": 0, "t": 1},
      "checks": [{"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 4, y'(0) = 0; find y(1).", "inputs": {"y0": 4, "v0": 0, "t": 1}},
                 {"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 1, y'(0) = 5; find y(1).", "inputs": {"y0": 1, "v0": 5, "t": 1}},
                 {"q": "Solve y'' + 3y' + 2y = 0 with y(0) = 1, y'(0) = 0; find y(6).", "inputs": {"y0": 1, "v0": 0, "t": 6}}]})j");
  const std::pair<const char*, const char*> cases[] = {
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0; find y(3).", "y0=2 v0=0 t=3"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0. Find y(3).", "y0=2 v0=0 t=3"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0, find y(3).", "y0=2 v0=0 t=3"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2; y'(0) = 0; find y(3).", "y0=2 v0=0 t=3"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2. y'(0) = 0. find y(3)?", "y0=2 v0=0 t=3"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0 find y(3).", "no match"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0: find y(3).", "no match"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0 - find y(3).", "no match"},
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 2, y'(0) = 0;; find y(3).", "no match"},
  };
  for (const auto& [question, values] : cases) EXPECT_EQ(read(form, question), values) << question;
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
