// The question reader on the document this program carries, for whatever
// capabilities and documented questions it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>

#include "ask/ask.h"
#include "ask/forms.h"
#include "ask/index.h"
#include "ask/search.h"
#include "ask/values.h"
#include "subject.h"

namespace vq {
namespace {

std::string written(const JsonValue& v) { return json_write(v).text; }

std::optional<GivenInputs> read_with(const DocumentedForm& form, const std::string& question) {
  QuestionTokens tokens = tokenize_question(question);
  auto [first, end] = trim_question_tokens(tokens);
  return match_documented_template(form, std::span<const QuestionToken>(tokens.data() + first, end - first));
}

// Every read value agrees with the value the document states, and no input is
// left out or added.
void expect_values_agree(const GivenInputs& read, const JsonValue& stated, const std::string& question) {
  ASSERT_EQ(read.size(), stated.members().size()) << question;
  for (size_t i = 0; i < read.size(); ++i) {
    const JsonValue* value = stated.find(read[i].first);
    ASSERT_NE(value, nullptr) << question << ": " << read[i].first;
    JsonValue json = input_value_to_json(read[i].second);
    EXPECT_TRUE(json_values_agree(json, *value, false))
        << question << ": " << read[i].first << " read " << written(json) << ", stated " << written(*value);
  }
}

TEST(QuestionReader, EveryDocumentedQuestionReadsAsDocumented) {
  const Engine& engine = model_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  ASSERT_EQ(index->forms.size(), engine.pack.forms.size()) << "a documented question does not read";
  for (size_t i = 0; i < index->forms.size(); ++i) {
    const DocumentedForm& form = index->forms[i];
    const JsonValue& entry = engine.pack.forms[i];
    const std::string& question = entry.find("q")->as_string();
    std::optional<GivenInputs> own = read_with(form, question);
    ASSERT_TRUE(own.has_value()) << question;
    if (form.outcome != "SOLVED") {
      EXPECT_TRUE(own->empty()) << question;
      continue;
    }
    EXPECT_NE(find_capability(engine.pack.procedures, form.key), nullptr) << question;
    expect_values_agree(*own, *entry.find("inputs"), question);
    // A check that follows the documented question reads the values it states.
    if (const JsonValue* checks = entry.find("checks")) {
      for (const JsonValue& check : checks->items()) {
        const JsonValue* variant = check.find("q");
        const JsonValue* inputs = check.find("inputs");
        if (variant == nullptr || inputs == nullptr) continue;
        if (std::optional<GivenInputs> read = read_with(form, variant->as_string()))
          expect_values_agree(*read, *inputs, variant->as_string());
      }
    }
  }
}

// The inputs that a documented question reads from its text rather than
// taking as stated, when it is read with the given checks (none: the
// "checks" member left out).
std::set<std::string> slot_names(const Pack& pack, const JsonValue& entry, std::optional<JsonArray> checks) {
  JsonObject members;
  for (const JsonMember& m : entry.members())
    if (m.name != "checks") members.push_back(m);
  if (checks) members.push_back({"checks", JsonValue(std::move(*checks))});
  std::set<std::string> names;
  if (std::optional<DocumentedForm> form = read_documented_form(pack, JsonValue(std::move(members))))
    for (const auto& [name, input] : form->inputs)
      if (std::holds_alternative<FormSlot>(input)) names.insert(name);
  return names;
}

// A variant that confirms a value the question reads must not be undone by
// another variant of the same question (a fraction where the question writes
// a whole number refuses the place), or typed questions that differ only in
// that value are no longer read from the documented one.
TEST(QuestionReader, NoVariantUndoesAnotherVariantsPlace) {
  const Engine& engine = model_engine();
  for (const JsonValue& entry : engine.pack.forms) {
    const JsonValue* checks = entry.find("checks");
    if (checks == nullptr) continue;
    const std::set<std::string> kept = slot_names(engine.pack, entry, checks->items());
    for (const JsonValue& check : checks->items()) {
      for (const std::string& name : slot_names(engine.pack, entry, JsonArray{check}))
        EXPECT_TRUE(kept.contains(name)) << entry.find("q")->as_string() << ": " << name << " confirmed by \""
                                         << check.find("q")->as_string() << "\" but refused by another variant";
    }
  }
}

TEST(QuestionReader, VariantsOfAWholeNumberAreReadFromTheDocumentedQuestion) {
  const Engine& engine = model_engine();
  struct Case {
    const char* question;
    const char* key;
    const char* inputs;
  } cases[] = {
      {"Solve y' + a y = b with a = 3, b = 6, y(0) = 1; find y(1).", "linear_first_order",
       R"({"a":3,"b":6,"y0":1,"t":1})"},
      {"Solve the separable equation y' = a t^n y with a = 5, n = 1, y(0) = 3; find y(1).", "separable_power",
       R"({"a":5,"n":1,"y0":3,"t":1})"},
      {"When does y' = k y^2 blow up for k = 2, y0 = -3, t = 0.25?", "quadratic_ode_blowup",
       R"({"k":2,"y0":-3,"t":0.25})"},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    EXPECT_EQ(record.find("capability")->as_string(), c.key) << c.question << "\n" << written(record);
    EXPECT_EQ(record.find("reading")->as_string(), "form") << c.question;
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
  }
}

TEST(QuestionReader, EachCapabilitysFirstDocumentedQuestionIsAnswered) {
  const Engine& engine = model_engine();
  size_t asked = 0;
  for (const ProcedureSpec& p : engine.pack.procedures) {
    const JsonValue* first = nullptr;
    for (const JsonValue& form : engine.pack.forms) {
      const JsonValue* key = form.find("key");
      const JsonValue* outcome = form.find("outcome");
      if (key != nullptr && key->as_string() == p.key && outcome != nullptr && outcome->as_string() == "SOLVED") {
        first = &form;
        break;
      }
    }
    if (first == nullptr) continue;
    ++asked;
    const std::string& question = first->find("q")->as_string();
    JsonValue record = ask_question(engine, question);
    const JsonValue* capability = record.find("capability");
    ASSERT_NE(capability, nullptr) << question << "\n" << written(record);
    EXPECT_EQ(capability->as_string(), p.key) << question << "\n" << written(record);
    EXPECT_EQ(record.find("reading")->as_string(), "form") << question;
    EXPECT_EQ(record.find("outcome")->as_string(), "SOLVED") << question << "\n" << written(record);
    EXPECT_EQ(record.find("message")->as_string(), p.name + ".") << question;
  }
  EXPECT_GT(asked, 0u);
}

TEST(QuestionReader, EveryCapabilityIsFoundFirstByItsKey) {
  const Engine& engine = model_engine();
  for (const ProcedureSpec& p : engine.pack.procedures) {
    std::string query = p.key;
    std::replace(query.begin(), query.end(), '_', ' ');
    JsonParseResult items = json_parse(query_capabilities(engine, query, 3));
    ASSERT_TRUE(items.ok()) << query;
    ASSERT_FALSE(items.value.items().empty()) << query;
    EXPECT_EQ(items.value.items()[0].find("key")->as_string(), p.key) << query;
  }
  JsonParseResult routh = json_parse(query_capabilities(engine, "routh hurwitz", 1));
  ASSERT_TRUE(routh.ok());
  ASSERT_EQ(routh.value.items().size(), 1u);
  EXPECT_EQ(routh.value.items()[0].find("key")->as_string(), "routh_hurwitz");
  // The warm-up search of the window.
  JsonParseResult energy = json_parse(query_capabilities(engine, "energy", 1));
  ASSERT_TRUE(energy.ok());
  EXPECT_LE(energy.value.items().size(), 1u);
}

// A documented answer is one the engine gives: the values its question reads
// as solve to SOLVED.
TEST(QuestionReader, EveryDocumentedAnswerSolves) {
  const Engine& engine = model_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  ASSERT_EQ(index->forms.size(), engine.pack.forms.size());
  for (size_t i = 0; i < index->forms.size(); ++i) {
    const DocumentedForm& form = index->forms[i];
    if (form.outcome != "SOLVED") continue;
    const std::string& question = engine.pack.forms[i].find("q")->as_string();
    std::optional<GivenInputs> read = read_with(form, question);
    ASSERT_TRUE(read.has_value()) << question;
    Outcome answer = solve(engine, form.key, *read, form.target);
    EXPECT_EQ(answer.outcome, "SOLVED") << question << ": " << answer.message;
  }
}

// A refused documented question that also follows an answered one reads
// values that the engine refuses with the same outcome; another outcome would
// make the reader's answer ambiguous.
TEST(QuestionReader, RefusedQuestionsAreRefusedByTheAnswersTheyFollow) {
  const Engine& engine = model_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  ASSERT_EQ(index->forms.size(), engine.pack.forms.size());
  size_t followed = 0;
  for (size_t i = 0; i < index->forms.size(); ++i) {
    if (index->forms[i].outcome == "SOLVED") continue;
    const std::string& question = engine.pack.forms[i].find("q")->as_string();
    EXPECT_TRUE(index->forms[i].outcome == "NEEDS_INPUT" || index->forms[i].outcome == "INVALID_INPUT") << question;
    for (const DocumentedForm& answered : index->forms) {
      if (answered.outcome != "SOLVED") continue;
      std::optional<GivenInputs> read = read_with(answered, question);
      if (!read) continue;
      ++followed;
      Outcome answer = solve(engine, answered.key, *read, answered.target);
      EXPECT_EQ(answer.outcome, index->forms[i].outcome) << question << ": " << answer.message;
    }
  }
  EXPECT_GT(followed, 0u);
}

// Every question of a capability's list is documented with its outcome,
// except those that the capability keeps as example texts only.
TEST(QuestionReader, ListedQuestionsHaveTheirForms) {
  const Engine& engine = model_engine();
  const std::set<std::string> texts_only = {
      "Characteristic equation of a y'' + b y' + c y = 0 with a = 0, b = 2, c = 5.",
      "Solve y'' + 3y' = 4t^2 + 1 with y(0) = 0, y'(0) = 0; find y(1).",
      "Solve y'' + 3y' + 2y = 4e^(3t) with y(0) = 0; find y(1).",
      "Solve y'' + 2y' + 5y = 3cos(2t) with y(0) = 0; find y(1).",
      "Is the linear system x' = A x stable for A = [[0, 1], [-1, 0]]?",
      "Phase portrait of x' = A x for A = [[1, 2, 3], [3, 0]].",
      "Find the partial fractions of 1/(s + 1)^2.",
  };
  std::set<std::string> documented;
  for (const JsonValue& form : engine.pack.forms) documented.insert(form.find("q")->as_string());
  size_t listed = 0;
  for (const ProcedureSpec& p : engine.pack.procedures) {
    for (const std::string& question : p.questions) {
      ++listed;
      EXPECT_NE(documented.contains(question), texts_only.contains(question)) << p.key << ": " << question;
    }
  }
  EXPECT_EQ(listed, 172u);
}

}  // namespace
}  // namespace vq
