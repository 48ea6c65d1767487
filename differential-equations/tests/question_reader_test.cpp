// The question reader on the document this program carries, for whatever
// capabilities and documented questions it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <span>
#include <string>

#include "ask/ask.h"
#include "ask/forms.h"
#include "ask/index.h"
#include "ask/readers.h"
#include "ask/search.h"
#include "ask/values.h"
#include "subject.h"

namespace vq {
namespace question_reader_test {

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

// The first answer value of a record as JSON, and its unit; both empty when
// the question is not answered. Checks the record's capability, outcome and
// inputs on the way.
struct FirstAnswer {
  std::string value;
  std::string unit;
};
FirstAnswer first_answer(const JsonValue& record, const std::string& question, const std::string& key,
                         const std::string& outcome, const std::string& inputs) {
  const JsonValue* capability = record.find("capability");
  EXPECT_NE(capability, nullptr) << question;
  if (capability == nullptr) return {};
  EXPECT_EQ(written(*capability), "\"" + key + "\"") << question;
  EXPECT_EQ(record.find("outcome")->as_string(), outcome) << question << "\n" << written(record);
  EXPECT_EQ(written(*record.find("inputs")), inputs) << question;
  const JsonValue* answer = record.find("answer");
  if (answer == nullptr || outcome != "SOLVED") return {};
  const JsonValue& first = answer->find("values")->items().front();
  return {written(first.items()[1]), first.items()[2].as_string()};
}

// A question, the record it must give (capability, outcome, inputs, how the
// values were read), and its first answer value as JSON with its unit,
// empty when unanswered.
struct QualifiedCase {
  const char* question;
  const char* key;
  const char* outcome;
  const char* inputs;
  const char* read_as;
  const char* value;
  const char* unit;
};

void expect_qualified_answers(const Engine& engine, std::span<const QualifiedCase> cases) {
  for (const QualifiedCase& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    const FirstAnswer answer = first_answer(record, c.question, c.key, c.outcome, c.inputs);
    const JsonValue* read_as = record.find("read_as");
    EXPECT_EQ(read_as != nullptr ? written(*read_as) : "", c.read_as) << c.question;
    EXPECT_EQ(answer.value, c.value) << c.question;
    EXPECT_EQ(answer.unit, c.unit) << c.question;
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

// Every check of every documented question, asked as a user would type it,
// reads as the check says: its capability, answered, with the values it
// states. A check that moves a condition to another point (y(1) = 0 for
// y(0) = 0) states no value for the input that condition held: the question is
// read on the same capability and leaves that input unread.
TEST(QuestionReader, EveryCheckReadsAsItSays) {
  const Engine& engine = model_engine();
  size_t checked = 0;
  for (const JsonValue& entry : engine.pack.forms) {
    const JsonValue* checks = entry.find("checks");
    if (entry.find("outcome")->as_string() != "SOLVED" || checks == nullptr) continue;
    const std::string& key = entry.find("key")->as_string();
    const JsonValue& stated = *entry.find("inputs");
    for (const JsonValue& check : checks->items()) {
      const std::string& question = check.find("q")->as_string();
      const JsonValue& inputs = *check.find("inputs");
      ++checked;
      JsonValue record = ask_question(engine, question);
      const JsonValue* capability = record.find("capability");
      ASSERT_TRUE(capability != nullptr && capability->is_string()) << question << "\n" << written(record);
      EXPECT_EQ(capability->as_string(), key) << question << "\n" << written(record);
      const JsonValue& read = *record.find("inputs");
      std::vector<std::string> left;
      for (const JsonMember& m : stated.members())
        if (inputs.find(m.name) == nullptr) left.push_back(m.name);
      if (!left.empty()) {
        EXPECT_EQ(record.find("outcome")->as_string(), "NEEDS_INPUT") << question;
        for (const std::string& name : left) EXPECT_EQ(read.find(name), nullptr) << question << ": " << name;
        continue;
      }
      EXPECT_EQ(record.find("outcome")->as_string(), "SOLVED") << question << "\n" << written(record);
      for (const JsonMember& m : inputs.members()) {
        const JsonValue* value = read.find(m.name);
        ASSERT_NE(value, nullptr) << question << ": " << m.name;
        EXPECT_TRUE(json_values_agree(*value, m.value, false))
            << question << ": " << m.name << " read " << written(*value) << ", stated " << written(m.value);
      }
    }
  }
  EXPECT_EQ(checked, 395u);
}

// A documented question with every one of its places changed at once reads
// the new values, whether they are whole numbers, decimals or one value
// written at every place ("y(0) = 4, y'(0) = 4, find y(4)"). The changed
// question is the documented one's tokens written out again with new numbers
// in its places (and a coefficient where it leaves one out).
TEST(QuestionReader, DocumentedQuestionsWithAllTheirPlacesChanged) {
  const Engine& engine = model_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  ASSERT_EQ(index->forms.size(), engine.pack.forms.size());
  enum class Shape { Whole, Decimal, Repeated };
  size_t asked = 0;
  for (size_t i = 0; i < index->forms.size(); ++i) {
    const DocumentedForm& form = index->forms[i];
    if (form.outcome != "SOLVED") continue;
    const ProcedureSpec* procedure = find_capability(engine.pack.procedures, form.key);
    ASSERT_NE(procedure, nullptr) << form.key;
    auto counted = [&](const std::string& name) {
      return std::any_of(procedure->inputs.begin(), procedure->inputs.end(),
                         [&](const InputSpec& in) { return in.symbol == name && in.type == "integer"; });
    };
    for (Shape shape : {Shape::Whole, Shape::Decimal, Shape::Repeated}) {
      std::map<size_t, std::string> numbers;       // documented position -> the number written there
      std::map<size_t, std::string> coefficients;  // documented position -> a coefficient written before it
      std::vector<std::pair<std::string, JsonValue>> expected;
      size_t next = 0;
      // The k-th new magnitude of the shape; whole for an input counted in whole numbers.
      auto magnitude = [&](bool whole) {
        const size_t k = next++;
        if (shape == Shape::Repeated) return std::string(whole ? "4" : "0.4");
        if (shape == Shape::Whole || whole) return std::to_string(2 + k);
        return std::to_string(k + 1) + ".25";
      };
      // The documented number at p written anew, with its sign.
      auto renumber = [&](size_t p, bool whole) {
        const std::string& old = form.tokens[p].text;
        const std::string text = (old[0] == '-' ? "-" : "") + magnitude(whole);
        numbers[p] = text;
        return text;
      };
          for (const auto& [name, input] : form.inputs) {
        const FormSlot* slot = std::get_if<FormSlot>(&input);
        if (slot == nullptr) continue;
        const bool whole = counted(name);
        if (std::holds_alternative<SlotPlain>(slot->kind)) {
          double x = std::stod(renumber(slot->position, whole));
          if (slot->signed_place && form.tokens[slot->position - 1].text == "-") x = -x;
          expected.emplace_back(name, json_number_from_double(x));
        } else if (std::holds_alternative<SlotCoefficient>(slot->kind)) {
          const std::string text = magnitude(whole);
          coefficients[slot->position] = text;
          expected.emplace_back(name, json_number_from_double(std::stod(text)));
        } else if (const SlotTextNumbers* text = std::get_if<SlotTextNumbers>(&slot->kind)) {
          std::string value = text->text;
          std::vector<TextNumber> numbers_of_text = text->numbers;
          std::reverse(numbers_of_text.begin(), numbers_of_text.end());
          for (const TextNumber& n : numbers_of_text) {
            std::string typed = renumber(n.position, false);
            if (n.signed_place && !n.sign_in_text && form.tokens[n.position - 1].text == "-") typed = "-" + typed;
            value.replace(n.begin, n.end - n.begin, typed);
          }
          expected.emplace_back(name, JsonValue(value));
        } else if (std::holds_alternative<SlotList>(slot->kind) || std::holds_alternative<SlotListText>(slot->kind)) {
          // Every number of the list written anew, with its sign.
          const std::string& old = form.tokens[slot->position].text;
          std::string list;
          for (size_t k = 0; k < old.size();) {
            if (std::isdigit(static_cast<unsigned char>(old[k])) == 0) {
              list += old[k++];
              continue;
            }
            while (k < old.size() && (std::isdigit(static_cast<unsigned char>(old[k])) != 0 || old[k] == '.')) ++k;
            list += magnitude(false);
          }
          numbers[slot->position] = list;
          expected.emplace_back(name, JsonValue(list));
        }
        // A whole expression keeps its documented text here.
      }
      if (numbers.empty() && coefficients.empty()) continue;
      std::string question;
      for (size_t p = 0; p < form.tokens.size(); ++p) {
        if (p > 0 && form.tokens[p].after_space) question += ' ';
        if (auto c = coefficients.find(p); c != coefficients.end()) question += c->second;
        auto n = numbers.find(p);
        question += n != numbers.end() ? n->second : form.tokens[p].text;
      }
      ++asked;
      JsonValue record = ask_question(engine, question);
      const JsonValue* capability = record.find("capability");
      ASSERT_TRUE(capability != nullptr && capability->is_string()) << question << "\n" << written(record);
      EXPECT_EQ(capability->as_string(), form.key) << question << "\n" << written(record);
      EXPECT_EQ(record.find("reading")->as_string(), "form") << question << "\n" << written(record);
      const JsonValue& read = *record.find("inputs");
      for (const auto& [name, value] : expected) {
        const JsonValue* got = read.find(name);
        ASSERT_NE(got, nullptr) << question << ": " << name;
        EXPECT_TRUE(json_values_agree(*got, value, false))
            << question << ": " << name << " read " << written(*got) << ", expected " << written(value);
      }
    }
  }
  EXPECT_GT(asked, 250u);
}

// Documented questions as students retype them: other numbers in every
// place, one value repeated, a minus sign where the documented question adds,
// a coefficient it leaves out, another expression. A number that names an
// isotope or ends a range is no input's value: nothing is read from it.
TEST(QuestionReader, DocumentedQuestionsAsStudentsRetypeThem) {
  const Engine& engine = model_engine();
  struct Case {
    const char* question;
    const char* key;
    const char* reading;
    const char* outcome;
    const char* inputs;
  };
  const Case cases[] = {
      {"Solve y'' + 3y' + 2y = 0 with y(0) = 4, y'(0) = 4; find y(4).", "second_order_homogeneous_ivp", "form", "SOLVED",
       R"j({"a":1,"b":3,"c":2,"y0":4,"v0":4,"t":4})j"},
      {"Solve y'' + 5y' + 6y = 0 with y(0) = 1, y'(0) = -1; find y(0.5).", "second_order_homogeneous_ivp", "form",
       "SOLVED", R"j({"a":1,"b":5,"c":6,"y0":1,"v0":-1,"t":0.5})j"},
      {"Solve y'' - 3y' + 2y = 0 with y(0) = 1, y'(0) = 0; find y(1).", "second_order_homogeneous_ivp", "form", "SOLVED",
       R"j({"a":1,"b":-3,"c":2,"y0":1,"v0":0,"t":1})j"},
      {"Solve 2y'' + 3y' + 2y = 0 with y(0) = 1, y'(0) = 0; find y(1).", "second_order_homogeneous_ivp", "form", "SOLVED",
       R"j({"a":2,"b":3,"c":2,"y0":1,"v0":0,"t":1})j"},
      {"Solve y' - 2y = 6 with y(0) = 1; find y(1).", "linear_first_order", "form", "SOLVED",
       R"j({"a":-2.0,"b":6.0,"y0":1.0,"t":1.0})j"},
      {"Solve y' -2y = 6 with y(0) = 1; find y(1).", "linear_first_order", "form", "SOLVED",
       R"j({"a":-2.0,"b":6.0,"y0":1.0,"t":1.0})j"},
      {"Solve y' + a y = b with a = 2, b = 6, y(0) = 2; find y(1).", "linear_first_order", "form", "SOLVED",
       R"j({"a":2,"b":6,"y0":2,"t":1})j"},
      {"Solve the Cauchy-Euler equation 3t^2 y'' + 2t y' + 4y = 0 with y(1) = 1, y'(1) = 1; find y(1.5).",
       "cauchy_euler_ivp", "form", "SOLVED", R"j({"a":3,"b":2,"c":4,"y1":1,"v1":1,"t":1.5})j"},
      {"Solve y'' + 3y' + 2y = 2t^2 - 3 with y(0) = 0, y'(0) = 0; find y(1).", "undetermined_coefficients_polynomial",
       "form", "SOLVED", R"j({"a":1,"b":3,"c":2,"p":"-3, 0.0, 2","y0":0,"v0":0,"t":1})j"},
      {"Solve y'' + 4y' + 3y = 4e^(-2t) with y(0) = 1, y'(0) = 0; find y(0.5).", "undetermined_coefficients_exponential",
       "form", "SOLVED", R"j({"a":1,"b":4,"c":3,"F":4,"s":-2,"y0":1,"v0":0,"t":0.5})j"},
      {"Solve y' = k y^2 with k = 0.5, y(0) = 0.5; find y(0.5).", "quadratic_ode_blowup", "form", "SOLVED",
       R"j({"k":0.5,"y0":0.5,"t":0.5})j"},
      {"Check the CFL condition for advection with c = 2, dt = 0.01, dx = 0.02.", "cfl_condition", "form", "SOLVED",
       R"j({"c":2,"dt":0.01,"dx":0.02})j"},
      {"Find the equilibria of y' = y^3 - 9*y and their stability.", "autonomous_equilibria", "form", "SOLVED",
       R"j({"f":"y^3 - 9*y"})j"},
      {"Find the inverse Laplace transform of (s - 2)/(s^2 + 5s + 6) at t = 1.", "inverse_laplace_transform", "form",
       "SOLVED", R"j({"F":"(s - 2)/(s^2 + 5s + 6)","t":1})j"},
      {"Find the Fourier sine coefficient of f(x) = x*(2.5 - x) with L = 2.5, n = 3.", "fourier_sine_coefficient", "form",
       "SOLVED", R"j({"f":"x*(2.5 - x)","L":2.5,"n":3.0})j"},
      {"Take Crank-Nicolson steps of the heat equation with u = [0, 1, 0], r = 0.5, n = 3.", "crank_nicolson_steps",
       "form", "SOLVED", R"j({"u":[0,1,0],"r":0.5,"n":3})j"},
      // The right-hand side does not change the characteristic roots.
      {"Characteristic equation of a y'' + b y' + c y = 7 with a = 1, b = 2, c = 5.", "characteristic_roots", "form",
       "SOLVED", R"j({"a":1,"b":2,"c":5})j"},
      // A condition at another point leaves its input to the user.
      {"Solve y'' + 2y' + 5y = 3cos(2t) with y(1) = 0, y'(0) = 0; find y(1).", "forced_oscillator_ivp", "form",
       "NEEDS_INPUT", R"j({"a":1,"b":2,"c":5,"F0":3,"w":2,"v0":0,"t":1})j"},
      {"A bone has 12% of its original carbon-14. The half-life of C-14 is 5730 years. Estimate its age.",
       "radiometric_age", "reader", "NEEDS_INPUT", R"j({"T":5730.0})j"},
      {"RK4 for y' = t + y from 0 to 1 with h = 0.1", "runge_kutta_4_system", "reader", "NEEDS_INPUT", R"j({"h":0.1})j"},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    ASSERT_NE(record.find("capability"), nullptr) << c.question << "\n" << written(record);
    EXPECT_EQ(written(*record.find("capability")), std::string("\"") + c.key + "\"") << c.question << "\n" << written(record);
    EXPECT_EQ(record.find("reading")->as_string(), c.reading) << c.question;
    EXPECT_EQ(record.find("outcome")->as_string(), c.outcome) << c.question << "\n" << written(record);
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
  }
}

// A documented question typed with a full stop (and a capital after it) or a
// comma in place of each of its semicolons, or with the derivative at a point
// written as a fraction (dy/dt(0) for y'(0)), is that question: the same
// capability, inputs and outcome.
TEST(QuestionReader, DocumentedQuestionsWithOtherClauseMarksOrDerivatives) {
  const Engine& engine = model_engine();
  auto replaced = [](std::string q, const std::string& from, const std::string& to, bool capital) {
    for (size_t at = q.find(from); at != std::string::npos; at = q.find(from, at + to.size())) {
      q.replace(at, from.size(), to);
      if (capital && at + to.size() < q.size())
        q[at + to.size()] = static_cast<char>(std::toupper(static_cast<unsigned char>(q[at + to.size()])));
    }
    return q;
  };
  // y'(0) as dy/dt(0), x'(1) as dx/dt(1): a letter alone with one prime.
  auto as_fractions = [](const std::string& q) {
    std::string out;
    for (size_t i = 0; i < q.size(); ++i) {
      const bool alone = i == 0 || !(std::isalnum(static_cast<unsigned char>(q[i - 1])) || q[i - 1] == '\'');
      if (alone && std::isalpha(static_cast<unsigned char>(q[i])) && i + 2 < q.size() && q[i + 1] == '\'' &&
          q[i + 2] == '(') {
        out += std::string("d") + q[i] + "/dt";
        ++i;
        continue;
      }
      out += q[i];
    }
    return out;
  };
  auto same_reading = [&](const std::string& question, const std::string& variant) {
    const JsonValue a = ask_question(engine, question);
    const JsonValue b = ask_question(engine, variant);
    for (const char* member : {"capability", "reading", "outcome", "inputs"}) {
      const JsonValue* x = a.find(member);
      const JsonValue* y = b.find(member);
      ASSERT_NE(y, nullptr) << variant << "\n" << written(b);
      EXPECT_EQ(written(*y), written(*x)) << variant << "\nas documented: " << question;
    }
  };
  size_t semicolons = 0;
  size_t derivatives = 0;
  for (const JsonValue& entry : engine.pack.forms) {
    const std::string& question = entry.find("q")->as_string();
    if (question.find("; ") != std::string::npos) {
      ++semicolons;
      same_reading(question, replaced(question, "; ", ". ", true));
      same_reading(question, replaced(question, "; ", ", ", false));
    }
    const std::string fractions = as_fractions(question);
    if (fractions != question) {
      ++derivatives;
      same_reading(question, fractions);
    }
  }
  EXPECT_GT(semicolons, 0u);
  EXPECT_GT(derivatives, 0u);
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
      // The equation written with its numbers in place of a and b, decimals too.
      {"Solve y' + 2 y = 6 with y(0) = 1; find y(1).", "linear_first_order", R"({"a":2.0,"b":6.0,"y0":1.0,"t":1.0})"},
      {"solve y' + 0.1 y = 0.2 with y(0) = 0.01; find y(0.5)", "linear_first_order",
       R"({"a":0.1,"b":0.2,"y0":0.01,"t":0.5})"},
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

// Questions typed the way people write them keep every value they state on
// the input it names: a given's name after a number is no unit, T and t (T1
// and t1) are different inputs, a fraction is one value (kept as written
// where its double is not its value), the asked phrase ends before the
// givens' names, and words in capitals are still words. A reading whose only
// doubt is which result is asked is answered.
TEST(QuestionReader, TypedQuestionsKeepTheirStatedValues) {
  const Engine& engine = model_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(engine);
  struct Case {
    const char* question;
    const char* key;
    const char* inputs;
    const char* outcome;
    const char* doubts;  // of the reading against `key`, one a line; nullptr for a documented question's answer
  };
  const Case cases[] = {
      {"Undetermined coefficients with exponential forcing: a=1 b=3 c=2 F=2 s=-1 y0=0 v0=0 t=1.",
       "undetermined_coefficients_exponential", R"({"a":1.0,"b":3.0,"c":2.0,"F":2.0,"s":-1.0,"y0":0.0,"v0":0.0,"t":1.0})",
       "SOLVED", ""},
      {"Second-order homogeneous equation with a=1 b=2 c=1 y0=3 v0=0 t=2", "second_order_homogeneous_ivp",
       R"({"a":1.0,"b":2.0,"c":1.0,"y0":3.0,"v0":0.0,"t":2.0})", "NEEDS_INPUT",
       "the question does not name a result this capability gives\n"
       "the asked 'equation' is not a word of this capability"},
      {"Logistic growth with P0=10 r=0.1 K=500 t=30: find the population.", "logistic_value",
       R"({"P0":10.0,"r":0.1,"K":500.0,"t":30.0})", "SOLVED", ""},
      {"Eigenvalue with a Robin end condition: L=1 h=2 n=1.", "robin_eigenvalues", R"({"L":1.0,"h":2.0,"n":1.0})",
       "SOLVED", ""},
      {"A sample of N0 = 200 grams decays with a half-life of 12 days. How much is left at t = 30?", "half_life_decay",
       R"({"N0":200.0,"T":12.0,"t":30.0})", "NEEDS_INPUT",
       "the question does not name a result this capability gives\n"
       "the question asks about 'left', which this capability does not mention\n"
       "the asked 'left' is not a word of this capability"},
      {"Newton's law of cooling: find the cooling constant if T0=90 Ta=30 T1=50 t1=10", "newton_cooling_constant",
       R"({"T0":90.0,"Ta":30.0,"T1":50.0,"t1":10.0})", "SOLVED", ""},
      {"Radiocarbon dating with half-life T = 5730 and fraction remaining p = 1/8: what is the age?", "radiometric_age",
       R"({"T":5730.0,"p":0.125})", "SOLVED", ""},
      {"Lorenz system with sigma = 10, rho = 28, beta = 8/3: find the equilibria and the stability of the origin.",
       "lorenz_equilibria", R"({"sigma":10.0,"rho":28.0,"beta":"8/3"})", "SOLVED", ""},
      {"Hopf threshold of the Lorenz system with sigma = 10, beta = 8/3.", "lorenz_hopf_threshold",
       R"({"sigma":10.0,"beta":"8/3"})", "SOLVED", ""},
      {"Euler's method error for exponential growth with k = 2, y0 = 1, h = 1/8, n = 10.", "euler_error_exponential",
       R"({"k":2.0,"y0":1.0,"h":0.125,"n":10.0})", "SOLVED",
       "the result is the 'global' one, which the question does not say"},
      {"FTCS steps for the heat equation with u = [0, 50, 100, 50, 0], r = 1/4, n = 1.", "heat_ftcs_steps",
       R"({"u":[0,50,100,50,0],"r":0.25,"n":1.0})", "SOLVED",
       "the result is the 'grid' one, which the question does not say"},
      {"damping ratio m=1 c=0.5 k=16", "damped_oscillator_parameters", R"({"m":1.0,"c":0.5,"k":16.0})", "SOLVED", ""},
      {"doubling time k=0.07", "doubling_time", R"({"k":0.07})", "SOLVED", ""},
      {"BRUSSELATOR with a = 1, b = 3: find the equilibrium, its type and the Hopf value of b.", "brusselator_hopf",
       R"({"a":1,"b":3})", "SOLVED", nullptr},
      {"EXPONENTIAL GROWTH with y0 = 100, k = 0.03, t = 10. Find y.", "exponential_growth_value",
       R"({"y0":100,"k":0.03,"t":10})", "SOLVED", nullptr},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    ASSERT_NE(record.find("capability"), nullptr) << c.question;
    EXPECT_EQ(written(*record.find("capability")), std::string("\"") + c.key + "\"") << c.question << "\n" << written(record);
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
    EXPECT_EQ(record.find("outcome")->as_string(), c.outcome) << c.question << "\n" << written(record);
    EXPECT_EQ(record.find("reading")->as_string(), c.doubts == nullptr ? "form" : "reader") << c.question;
    if (c.doubts == nullptr) continue;
    const ProcedureSpec* procedure = find_capability(engine.pack.procedures, c.key);
    ASSERT_NE(procedure, nullptr) << c.key;
    QuestionReading reading =
        read_question_for_capability(engine.pack, *index, *procedure, tokenize_question(c.question));
    EXPECT_EQ(reading.unread, 0u) << c.question;
    EXPECT_TRUE(reading.needs.empty()) << c.question;
    std::string doubts;
    for (const std::string& d : reading.doubts) doubts += (doubts.empty() ? "" : "\n") + d;
    EXPECT_EQ(doubts, c.doubts) << c.question;
  }
}

// Values read into the inputs they belong to: a value written at a point, a
// rate stated beside the asked quantity, and an input written by its symbol.
// A reading that is not clean says why, in the message's parentheses.
TEST(QuestionReader, ValuesGoToTheirOwnInputs) {
  const Engine& engine = model_engine();
  struct Case {
    const char* question;
    const char* key;
    const char* inputs;
    const char* why;  // nullptr: SOLVED
  };
  const Case cases[] = {
      // y(t0) = v states v, at t0: the number in the parentheses is the point.
      {"Use Euler's method for dy/dt = 2*y, y(0) = 1, h = 0.1, n = 10.", "euler_method",
       R"({"t0":0.0,"y0":1.0,"h":0.1,"n":10.0})",
       "it needs: f; 1 stated value(s) could not be placed; "
       "the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use RK4 for dy/dt = y, y(0) = 1, h = 0.1, n = 10.", "runge_kutta_4",
       R"({"t0":0.0,"y0":1.0,"h":0.1,"n":10.0})",
       "it needs: f; the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use Euler's method for dy/dt = 2*y, y(1) = 2, h = 0.1, n = 10.", "euler_method",
       R"({"t0":1.0,"y0":2.0,"h":0.1,"n":10.0})",
       "it needs: f; 1 stated value(s) could not be placed; "
       "the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use the improved Euler method for dy/dt = t - y, y(0.5) = 3, h = 0.05, n = 4.", "improved_euler_method",
       R"({"t0":0.5,"y0":3.0,"h":0.05,"n":4.0})",
       "it needs: f; the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use the midpoint method for dy/dt = y, y(-1) = 2, h = 0.1, n = 5.", "midpoint_method",
       R"({"t0":-1.0,"y0":2.0,"h":0.1,"n":5.0})",
       "it needs: f; the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use RK4 for dy/dt = y with y(2) = 1.5, h = 0.2 and n = 5.", "runge_kutta_4",
       R"({"t0":2.0,"y0":1.5,"h":0.2,"n":5.0})",
       "it needs: f; the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"Use Euler's method for dy/dt = y, t0 = 0, y(1) = 1, h = 0.1, n = 10.", "euler_method",
       R"({"t0":1.0,"y0":1.0,"h":0.1,"n":10.0})",
       "it needs: f; t0 is given twice; the question asks about '/', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      // A capability that starts at a fixed point takes y(t0) = v only there.
      {"Cauchy-Euler equation t^2 y'' + t y' - y = 0 with y(1) = 2, y'(1) = 0; find y at t = 2.", "cauchy_euler_ivp",
       R"({"y1":2.0,"v1":0.0,"t":2.0})",
       "it needs: a, b, c; 1 stated value(s) could not be placed; the asked quantity is written as the symbol 'y'"},
      // "find y" asks for the result y: answered.
      {"Exponential growth with k = 0.3 and y(0) = 50; find y at t = 4.", "exponential_growth_value",
       R"({"y0":50.0,"k":0.3,"t":4.0})", nullptr},
      {"Exponential growth with k = 0.3 and y(2) = 50; find y at t = 4.", "exponential_growth_value",
       R"({"k":0.3,"t":4.0})",
       "it needs: y0; 1 stated value(s) could not be placed; the asked quantity is written as the symbol 'y'"},
      {"Second-order homogeneous equation a=1 b=2 c=5 with y(0) = 2, y'(0) = -1, t = 1", "second_order_homogeneous_ivp",
       R"({"a":1.0,"b":2.0,"c":5.0,"y0":2.0,"v0":-1.0,"t":1.0})",
       "the question does not name a result this capability gives; "
       "the asked 'equation' is not a word of this capability"},
      {"Second-order homogeneous equation a=1 b=2 c=5 with y(1) = 2, y'(1) = -1, t = 1", "second_order_homogeneous_ivp",
       R"({"a":1.0,"b":2.0,"c":5.0,"t":1.0})",
       "it needs: y0, v0; 2 stated value(s) could not be placed; "
       "the question does not name a result this capability gives; "
       "the asked 'equation' is not a word of this capability"},
      // The asked quantity's words describe no number the question states.
      {"what is the half-life if the decay constant is 0.05 per year?", "half_life_decay",
       R"({})",
       "it needs: N0, T, t; 1 stated value(s) could not be placed; "
       "the question does not name a result this capability gives"},
      {"what is the half-life when the decay rate is 0.02 per day?", "half_life_decay",
       R"({})",
       "it needs: N0, T, t; 1 stated value(s) could not be placed; "
       "the question does not name a result this capability gives; "
       "the question asks about 'rate', which this capability does not mention"},
      {"what is the half-life if 80 grams decay at 0.05 per year?", "half_life_decay",
       R"({})",
       "it needs: N0, T, t; 2 stated value(s) could not be placed; 80 grams could not be placed; "
       "the question does not name a result this capability gives"},
      {"what is the amount left after 10 years if the decay constant is 0.05 per year?", "half_life_decay",
       R"({"t":10.0})",
       "it needs: N0, T; 1 stated value(s) could not be placed; "
       "the question does not name a result this capability gives; "
       "the question asks about 'left', which this capability does not mention; "
       "the question does not say 'half', which tells this capability from Exponential growth or decay: value at a time; "
       "the asked 'amount' is not a word of this capability"},
      // An input's own symbol is a word of its capability. A question that opens
      // with a capability's name asks for its main result; one that names no
      // result of its capability, and states all it needs, is answered with
      // all its results.
      {"Euler's method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10", "euler_method",
       R"({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0})",
       nullptr},
      {"Classical Runge-Kutta method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10", "runge_kutta_4",
       R"({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0})",
       nullptr},
      {"Improved Euler method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10", "improved_euler_method",
       R"({"f":"y","t0":0.0,"y0":1.0,"h":0.1,"n":10.0})", nullptr},
      {"Backward Euler: f = -y, t0 = 1, y0 = 2, h = 0.1, n = 5", "backward_euler_method",
       R"({"t0":1.0,"y0":2.0,"h":0.1,"n":5.0})",
       "it needs: f; the question does not name a result this capability gives"},
      // A value goes to an input only where the question says so: the point
      // of y(0) and the coefficient of a written equation are no initial
      // value, "beta 0.3 gamma 0.1" names each value, and a quantity asked
      // by a name that the stated values do not give is not answered by them.
      {"RK4 for y' = t + y, y(0) = 1, from t = 0 to 1 with h = 0.1", "runge_kutta_4_system", R"({"h":0.1})",
       "it needs: f, g, t0, x0, y0, n; 4 stated value(s) could not be placed; "
       "y(0) names the point 0, which no input of this capability holds; "
       "the question asks about '+', which this capability does not mention; the asked quantity is the input f"},
      {"is euler's method stable for y' = -20y with h = 0.15", "euler_method", R"({"h":0.15})",
       "it needs: f, t0, y0, n; 1 stated value(s) could not be placed; "
       "the question asks about 'stable', which this capability does not mention; "
       "the question does not say which quantity it asks for"},
      {"SIR model beta 0.3 gamma 0.1, what is R0", "sir_epidemic", R"({"beta":0.3,"gamma":0.1})",
       "it needs: S0, I0; the result is the 'basic' one, which the question does not say; "
       "the asked quantity is written as the symbol 'r0'"},
      {"sir model beta 0.5 gamma 0.25 s0 0.99 i0 0.01", "sir_epidemic",
       R"({"beta":0.5,"gamma":0.25,"S0":0.99,"I0":0.01})", nullptr},
      {"what is the half life if k = 0.3", "doubling_time", R"({})",
       "it needs: k; 1 stated value(s) could not be placed; the question does not name a result this capability gives; "
       "the question asks for the half-life, but with k = 0.3 the answer is a doubling time"},
      {"what is the doubling time if k = -0.3", "doubling_time", R"({})",
       "it needs: k; 1 stated value(s) could not be placed; the question does not name a result this capability gives; "
       "the question asks for the doubling time, but with k = -0.3 the answer is a half-life"},
      {"what is the half-life if k = -0.3", "doubling_time", R"({"k":-0.3})", nullptr},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    ASSERT_NE(record.find("capability"), nullptr) << c.question << "\n" << written(record);
    EXPECT_EQ(record.find("capability")->as_string(), c.key) << c.question;
    EXPECT_EQ(record.find("reading")->as_string(), "reader") << c.question;
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
    const std::string& name = record.find("name")->as_string();
    if (c.why == nullptr) {
      EXPECT_EQ(record.find("outcome")->as_string(), "SOLVED") << c.question << "\n" << written(record);
      EXPECT_EQ(record.find("message")->as_string(), name + ".") << c.question;
    } else {
      EXPECT_EQ(record.find("outcome")->as_string(), "NEEDS_INPUT") << c.question;
      EXPECT_EQ(record.find("message")->as_string(), "This looks like " + name +
                                                         ", but the question could not be read completely (" + c.why +
                                                         "). Check the inputs and solve it from the form.")
          << c.question;
    }
  }
  // The answers of the questions read in full: y' = y over 10 steps of 0.1.
  const std::pair<const char*, const char*> answers[] = {
      {"Euler's method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10", "2.5937424601"},
      {"Classical Runge-Kutta method: f = y, t0 = 0, y0 = 1, h = 0.1, n = 10", "2.71827974414"},
  };
  for (const auto& [question, value] : answers) {
    JsonValue record = ask_question(engine, question);
    const JsonValue* answer = record.find("answer");
    ASSERT_NE(answer, nullptr) << question << "\n" << written(record);
    EXPECT_EQ(answer->find("value")->number_text(), value) << question;
  }
}

// A percent, or a number of more digits than a double holds, reaches the
// capability as the number it names, and the exact sign test of S0 + I0 <= 1
// reads it so: percents that sum to exactly 100% are answered, and a unit in
// the last typed digit either side falls on its own side of the boundary.
TEST(QuestionReader, PercentsAndLongDecimalsAreTheNumbersTheyName) {
  const Engine& engine = model_engine();
  const std::string sir = "In an SIR model with transmission rate 0.5 and recovery rate 0.2, starting with ";
  const std::string asked = " infected, what is the peak infected fraction?";
  const std::string epidemic = "SIR epidemic with beta = 0.3, gamma = 0.1, ";
  const std::string results = ": find R0, the peak and the final size.";
  struct Case {
    std::string question;
    const char* inputs;
    const char* outcome;
  };
  const Case cases[] = {
      {sir + "99.9% susceptible and 0.1%" + asked, R"({"beta":0.5,"gamma":0.2,"S0":0.999,"I0":0.001})", "SOLVED"},
      {sir + "99.8999999999999999999% susceptible and 0.1%" + asked,
       R"({"beta":0.5,"gamma":0.2,"S0":0.998999999999999999999,"I0":0.001})", "SOLVED"},
      {sir + "99.9000000000000000001% susceptible and 0.1%" + asked,
       R"({"beta":0.5,"gamma":0.2,"S0":0.999000000000000000001,"I0":0.001})", "INVALID_INPUT"},
      {epidemic + "S0 = 99.9%, I0 = 0.1%" + results, R"({"beta":0.3,"gamma":0.1,"S0":0.999,"I0":0.001})", "SOLVED"},
      // Read by the documented question, whose places take the digits too.
      {epidemic + "S0 = 0.999, I0 = 0.001" + results, R"({"beta":0.3,"gamma":0.1,"S0":0.999,"I0":0.001})", "SOLVED"},
      {epidemic + "S0 = 0.9989999999999999999, I0 = 0.001" + results,
       R"({"beta":0.3,"gamma":0.1,"S0":0.9989999999999999999,"I0":0.001})", "SOLVED"},
      {epidemic + "S0 = 0.9990000000000000001, I0 = 0.001" + results,
       R"({"beta":0.3,"gamma":0.1,"S0":0.9990000000000000001,"I0":0.001})", "INVALID_INPUT"},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
    EXPECT_EQ(record.find("outcome")->as_string(), c.outcome) << c.question << "\n" << written(record);
  }
  // The percents answer as the decimals they name.
  const JsonValue percent = ask_question(engine, cases[3].question);
  const JsonValue decimal = ask_question(engine, cases[4].question);
  ASSERT_TRUE(percent.find("answer") != nullptr && decimal.find("answer") != nullptr);
  EXPECT_EQ(written(*percent.find("answer")->find("values")), written(*decimal.find("answer")->find("values")));
}

// A question whose every value is read is answered: a procedure computes all
// its results, so a doubt of which result is asked leaves the answer, while
// a doubt of what the question means, or a result that this capability does
// not give, leaves it unanswered. The capability's key names it ("practical
// resonance"), a stated input is not the asked one, and the method a
// question names is a word of its capability.
TEST(QuestionReader, AQuestionWhoseValuesAreAllReadIsAnswered) {
  const Engine& engine = model_engine();
  struct Case {
    const char* question;
    const char* key;
    const char* inputs;
    const char* outcome;
  };
  const Case cases[] = {
      {"logistic growth r = 0.5, K = 1000, P0 = 100, population at t = 5", "logistic_value",
       R"({"P0":100.0,"r":0.5,"K":1000.0,"t":5.0})", "SOLVED"},
      {"Find the practical resonance frequency for m = 2, c = 0.5, k = 8, F0 = 1.", "practical_resonance",
       R"({"m":2,"c":0.5,"k":8,"F0":1})", "SOLVED"},
      {"Is the explicit scheme for the heat equation stable when alpha = 0.5, dt = 0.01 and dx = 0.1?",
       "explicit_heat_stability", R"({"alpha":0.5,"dt":0.01,"dx":0.1})", "SOLVED"},
      {"What is the amplification factor of the euler method when lam = -5 and h = 0.1?", "amplification_factor",
       R"({"method":"euler","lam":-5.0,"h":0.1})", "SOLVED"},
      {"SIR model beta = 0.4, gamma = 0.1, S0 = 0.98, I0 = 0.02, peak infected?", "sir_epidemic",
       R"({"beta":0.4,"gamma":0.1,"S0":0.98,"I0":0.02})", "SOLVED"},
      {"Find the practical resonance frequency for m = 2, c = 0.5, k = 8, F0 = 1, not the natural one.",
       "practical_resonance", R"({"m":2.0,"c":0.5,"k":8.0,"F0":1.0})", "NEEDS_INPUT"},
      {"What is the energy of the oscillator with m = 2, c = 0.5, k = 8, F0 = 1?", "practical_resonance",
       R"({"m":2.0,"c":0.5,"k":8.0,"F0":1.0})", "NEEDS_INPUT"},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    ASSERT_NE(record.find("capability"), nullptr) << c.question;
    EXPECT_EQ(written(*record.find("capability")), std::string("\"") + c.key + "\"") << c.question;
    EXPECT_EQ(written(*record.find("inputs")), c.inputs) << c.question;
    EXPECT_EQ(record.find("outcome")->as_string(), c.outcome) << c.question << "\n" << written(record);
    EXPECT_EQ(record.find("answer") != nullptr, std::string(c.outcome) == "SOLVED") << c.question;
  }
}

// A question's numbers go where the question puts them, as students write
// them: a symbol names the input of exactly that symbol (T is not t, C not
// c), a number is read whole or not at all (5,730 is 5730, 0,5 unread,
// 2.5x10^-3 is 0.0025), both ends of a range fill nothing, what has decayed
// is not what remains, another capability's equation fills no input here,
// T(0) is T0, a unicode prime a prime, and a second-order equation reads with
// its coefficients written or left out. `value` is the first answer value
// as JSON, empty when the question is not answered.
TEST(QuestionReader, NumbersGoWhereTheQuestionPutsThem) {
  const Engine& engine = model_engine();
  struct Case {
    const char* question;
    const char* key;
    const char* outcome;
    const char* inputs;
    const char* value;
  };
  const Case cases[] = {
      {"Newton's law of cooling: T0 = 90, Ta = 20, k = 0.1; find the time when T = 50.", "newton_cooling_time", "NEEDS_INPUT",
       R"j({"T0":90.0,"Ta":20.0,"k":0.1})j", ""},
      {"Newton cooling with T0 = 200, Ta = 25, k = 0.05: at what time is T = 100?", "newton_cooling_time", "NEEDS_INPUT",
       R"j({"T0":200.0,"Ta":25.0,"k":0.05})j", ""},
      {"Newton's law of cooling: how long until T1 = 50 if T0 = 90, Ta = 20, k = 0.1?", "newton_cooling_time", "SOLVED",
       R"j({"T0":90,"Ta":20,"k":0.1,"T1":50})j", R"j(8.47297860387)j"},
      {"How long does it take a population to triple if k = 0.04?", "logistic_value", "NEEDS_INPUT",
       R"j({})j", ""},
      {"For the wave equation, which dt gives Courant number C = 1?", "cfl_condition", "NEEDS_INPUT",
       R"j({})j", ""},
      {"Find the damping ratio of a mass-spring-damper with m = 2, C = 1, K = 8.", "damped_oscillator_parameters", "NEEDS_INPUT",
       R"j({"m":2.0})j", ""},
      {"sir model beta 0.5 gamma 0.25 s0 0.99 i0 0.01", "sir_epidemic", "SOLVED",
       R"j({"beta":0.5,"gamma":0.25,"S0":0.99,"I0":0.01})j", R"j(2.0)j"},
      {"Radiocarbon dating: half-life T = 5,730 and fraction remaining p = 0.25. What is the age?", "radiometric_age", "SOLVED",
       R"j({"T":5730,"p":0.25})j", R"j(11460.0)j"},
      {"Logistic growth with P0 = 10, r = 0.5, K = 1,000; find P(8).", "logistic_value", "SOLVED",
       R"j({"P0":10,"r":0.5,"K":1000,"t":8})j", R"j(355.460987137)j"},
      {"Half-life decay: N0 = 1,500, T = 3, t = 9. Find N.", "half_life_decay", "SOLVED",
       R"j({"N0":1500.0,"T":3.0,"t":9.0})j", R"j(187.5)j"},
      {"Logistic growth with P0 = 10, r = 0,5, K = 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
       R"j({"P0":10.0,"K":1000.0,"t":8.0})j", ""},
      {"Exponential growth with y0 = 100, k = 2.5×10^-3, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100,"k":0.0025,"t":10})j", R"j(102.531512052)j"},
      {"Exponential growth with y0 = 100, k = 2.5 x 10^-3, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100,"k":0.0025,"t":10})j", R"j(102.531512052)j"},
      {"Exponential growth with y0 = 100, k = 10^-3, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"t":10.0})j", ""},
      {"Find the convolution of f(t) = exp(-t) and g(t) = sin(t) between t = 1 and t = 3.", "convolution_integral", "NEEDS_INPUT",
       R"j({})j", ""},
      {"Exponential growth with y0 = 100, k = 0.03 between t = 0 and t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", ""},
      {"Half-life decay: N0 = 80, T = 3, t = 9. Find the amount that decayed.", "half_life_decay", "NEEDS_INPUT",
       R"j({"N0":80.0,"T":3.0,"t":9.0})j", ""},
      {"Radiocarbon dating: half-life T = 5730 and fraction decayed p = 0.75. What is the age?", "radiometric_age", "NEEDS_INPUT",
       R"j({"T":5730.0})j", ""},
      {"Radiocarbon dating: half-life T = 5730 and fraction lost p = 0.75. What is the age?", "radiometric_age", "NEEDS_INPUT",
       R"j({"T":5730.0})j", ""},
      {"Solve y' + a y = b with a = 2, b = 6, y(0) = 1; find y(1) approximately.", "brusselator_hopf", "NEEDS_INPUT",
       R"j({})j", ""},
      {"Newton's law of cooling: T(0) = 90, Ta = 20, k = 0.1; find T(5).", "newton_cooling_temperature", "SOLVED",
       R"j({"T0":90,"Ta":20,"k":0.1,"t":5})j", R"j(62.4571461799)j"},
      {"Newton's law of cooling: T0 = 90, Ta = 20, k = 0.1; find T(5) approximately.", "newton_cooling_temperature",
       "NEEDS_INPUT", R"j({"T0":90.0,"Ta":20.0,"k":0.1,"t":5.0})j", ""},
      {"Gompertz growth with y0 = 10, r = 0.3, K = 1000; find y(5) please.", "gompertz_growth", "SOLVED",
       R"j({"y0":10.0,"r":0.3,"K":1000.0,"t":5.0})j", R"j(357.881854966)j"},
      {"Is the linear system x′ = A x stable for A = [[0, 1], [-2, -3]]?", "linear_system_stability", "SOLVED",
       R"j({"A":"[[0, 1], [-2, -3]]"})j", R"j(true)j"},
      {"Solve 2y'' + 8y = 0 with y(0) = 0, y'(0) = 4; find y(1).", "second_order_homogeneous_ivp", "SOLVED",
       R"j({"a":2,"b":0,"c":8,"y0":0,"v0":4,"t":1})j", R"j(1.81859485365)j"},
      {"Find the characteristic roots of 2y'' + 3y' + 5y = 0.", "characteristic_roots", "SOLVED",
       R"j({"a":2,"b":3,"c":5})j", R"j({"re":-0.75,"im":1.39194109071})j"},
      {"Find the characteristic roots of y'' - 2y' + y = 0.", "characteristic_roots", "SOLVED",
       R"j({"a":1,"b":-2,"c":1})j", R"j(1.0)j"},
      {"Find the impulse response of 2y'' + 2y' + 5y = delta(t) at t = 1.", "ode_impulse_response", "SOLVED",
       R"j({"a":2,"b":2,"c":5,"t":1})j", R"j(0.201670430762)j"},
      {"Find the impulse response of y'' + 4y = delta(t) at t = 1.", "ode_impulse_response", "SOLVED",
       R"j({"a":1,"b":0,"c":4,"t":1})j", R"j(0.454648713413)j"},
      {"Solve y'' - 2y' + y = 0 with y(0) = 1, y'(0) = 0; find y(1).", "second_order_homogeneous_ivp", "SOLVED",
       R"j({"a":1,"b":-2,"c":1,"y0":1,"v0":0,"t":1})j", R"j(0.0)j"},
      {"A brine mixing tank has V = 100, r = 5, c_in = 0.2, A(0) = 0; find A(10).", "mixing_tank", "SOLVED",
       R"j({"V":100,"r":5,"c_in":0.2,"A0":0,"t":10})j", R"j(7.86938680575)j"},
  };
  for (const Case& c : cases) {
    JsonValue record = ask_question(engine, c.question);
    EXPECT_EQ(first_answer(record, c.question, c.key, c.outcome, c.inputs).value, c.value) << c.question;
  }
}

// A number is read with the words that qualify it, or not at all, on the
// carried model, as students write it: a multiplier word scales it, a power
// of ten or thousands grouped by spaces make one number, times and rates in
// units of time come to one unit and the record says how each was read
// ("read_as") and gives the answer's times in that unit, a doubling time is
// the rate ln 2 / D, a decay is read with the sign of a decay on the
// documented road too, and a range, a word this reader does not read or a
// mix of days and years leaves the question unanswered. `value` and `unit`
// are the first answer value as JSON and its unit, empty when unanswered.
TEST(QuestionReader, NumbersAreReadWithTheWordsThatQualifyThem) {
  const Engine& engine = model_engine();
  const QualifiedCase cases[] = {
      {"Logistic growth with P0 = 10, r = 0.5, K = 1 thousand; find P(8).", "logistic_value", "SOLVED",
       R"j({"P0":10,"r":0.5,"K":1000,"t":8})j", "", "355.460987137", ""},
      {"Exponential growth with y0 = 2 million, k = 0.02, t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":2000000.0,"k":0.02,"t":10.0})j", "", "2442805.51632", ""},
      {"Radiometric age: half-life T = 4.5 billion years, p = 0.8.", "radiometric_age", "SOLVED",
       R"j({"T":4500000000.0,"p":0.8})j", R"j({"T":"years"})j", "1448676426.99", "years"},
      {"Half-life decay with N0 = 64, T = 90 minutes, t = 3 hours; find N.", "half_life_decay", "SOLVED",
       R"j({"N0":64.0,"T":90.0,"t":180.0})j", R"j({"T":"minutes","t":"3 hours in minutes"})j", "16.0", ""},
      {"Half-life decay: N0 = 80, T = 3 days, t = 2 years.", "half_life_decay", "NEEDS_INPUT", R"j({"N0":80.0})j", "",
       "", ""},
      {"Exponential growth with y0 = 100, k = 0.5 per month, t = 3 years. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.5,"t":36.0})j", R"j({"k":"per month","t":"3 years in months"})j", "6565996913.73", ""},
      {"What is the doubling time when k = 0.25 per hour?", "doubling_time", "SOLVED", R"j({"k":0.25})j",
       R"j({"k":"per hour"})j", "2.77258872224", "hours"},
      {"Exponential growth with y0 = 100, doubles every 5 years; find y at t = 12.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.13862943611198905,"t":12.0})j", R"j({"k":"doubles every 5 years: ln 2 / 5"})j",
       "527.803164309", ""},
      {"Logistic growth with P0 = 10, K = 1000, doubles every 5 years; find P(8).", "logistic_value", "NEEDS_INPUT",
       R"j({"P0":10.0,"K":1000.0,"t":8.0})j", "", "", ""},
      {"Exponential decay: y0 = 80, k = 0.25; find y(4).", "exponential_growth_value", "SOLVED",
       R"j({"y0":80.0,"k":-0.25,"t":4.0})j", R"j({"k":"a decay"})j", "29.4303552937", ""},
      {"Exponential decay: y(0) = 50, k = 0.2; find y(4).", "exponential_growth_value", "SOLVED",
       R"j({"y0":50,"k":-0.2,"t":4})j", R"j({"k":"a decay"})j", "22.4664482059", ""},
      {"How long until exponential decay with y0 = 80, k = 0.3 reaches y1 = 10?", "exponential_time_to_reach", "SOLVED",
       R"j({"y0":80,"y1":10,"k":-0.3})j", R"j({"k":"a decay"})j", "6.9314718056", ""},
      {"Exponential growth with y0 = 3 \u00d7 10\u2074, k = 0.02, t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":30000.0,"k":0.02,"t":10.0})j", "", "36642.0827448", ""},
      {"Exponential growth with y0 = 5\u00b710\u207b\u00b2, k = 0.02, t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":0.05,"k":0.02,"t":10.0})j", "", "0.061070137908", ""},
      {"Exponential growth with y0 = 10 000, k = 0.02, t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":10000.0,"k":0.02,"t":10.0})j", "", "12214.0275816", ""},
      {"Logistic growth with P0 = 10, r = 0.5, K = 900\u20131100; find P(8).", "logistic_value", "NEEDS_INPUT",
       R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""},
      {"Exponential growth with y0 = 100, k = 5 percent, t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", "", "164.87212707", ""},
      {"Radiometric age: 25% of N0 = 80 g remains, half-life 5730 years.", "radiometric_age", "NEEDS_INPUT",
       R"j({"T":5730.0,"p":0.25})j", R"j({"T":"years"})j", "", ""},
      {"Exponential growth with y0 = 100, k = 0.03, t = 3 decades. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""},
  };
  expect_qualified_answers(engine, cases);
}

// A number is placed only when every word written with it is read, on the
// carried model as students write it: a time is in the unit its capability
// counts in (seconds for mechanics) or the question's, flows and times of
// several parts are read, thousands written "k", "bn" and "mo" or "d" are
// read, a decay's verb gives its rate a decay's sign, a count is a share of
// a stated total, and the half-life of carbon-14 is the half-life; a word the
// reader does not know, or counts without a total, leave the question
// unanswered. `value` and `unit` are the first answer value as JSON and its
// unit, empty when unanswered.
TEST(QuestionReader, EveryWordWrittenWithANumberIsRead) {
  const Engine& engine = model_engine();
  const QualifiedCase cases[] = {
      {"A falling body with linear drag: m = 5, c = 2, g = 9.8, v0 = 0; find v after 2 minutes.", "linear_drag_velocity",
       "SOLVED", R"j({"m":5.0,"c":2.0,"g":9.8,"v0":0.0,"t":120.0})j", R"j({"t":"2 minutes in seconds"})j",
       "24.49999999999999999997", ""},
      {"A falling body with quadratic drag: m = 5, c = 0.2, g = 9.8, v0 = 0; find v at t = 0.5 min.",
       "quadratic_drag_velocity", "SOLVED", R"j({"m":5.0,"c":0.2,"g":9.8,"v0":0.0,"t":30.0})j",
       R"j({"t":"0.5 min in seconds"})j", "15.6524758424985", ""},
      {"Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 = 0; find x after 0.01 minutes.",
       "simple_harmonic_motion", "SOLVED", R"j({"m":2.0,"k":50.0,"x0":0.2,"v0":0.0,"t":0.6})j",
       R"j({"t":"0.01 minutes in seconds"})j", "-0.19799849932", ""},
      {"Mixing tank: V = 100, r = 5 litres per minute, c_in = 0.2, A0 = 0; find A after 2 hours.", "mixing_tank",
       "SOLVED", R"j({"V":100.0,"r":5.0,"c_in":0.2,"A0":0.0,"t":120.0})j",
       R"j({"r":"litres per minute","t":"2 hours in minutes"})j", "19.9504249565", ""},
      {"Mixing tank: V = 100, r = 4 gal/min, c_in = 0.2, A0 = 0; find A after 2 hours.", "mixing_tank", "SOLVED",
       R"j({"V":100.0,"r":4.0,"c_in":0.2,"A0":0.0,"t":120.0})j", R"j({"r":"gal/min","t":"2 hours in minutes"})j",
       "19.835405059", ""},
      {"Exponential model: a quantity y0 = 500 dies off with k = 0.1 per year; find y at t = 6.",
       "exponential_growth_value", "SOLVED", R"j({"y0":500.0,"k":-0.1,"t":6.0})j", R"j({"k":"per year, a decay"})j",
       "274.405818047", ""},
      {"Exponential model: a car worth y0 = 20000 depreciates with k = 0.15 per year; find y at t = 5.",
       "exponential_growth_value", "SOLVED", R"j({"y0":20000.0,"k":-0.15,"t":5.0})j",
       R"j({"k":"per year, a decay"})j", "9447.33105482", ""},
      {"Exponential model: a quantity y0 = 500 vanishes with k = 0.1 per year; find y at t = 6.",
       "exponential_growth_value", "NEEDS_INPUT", R"j({"y0":500.0,"t":6.0})j", "", "", ""},
      {"Logistic growth with P0 = 10, r = 0.5, K = 10k; find P(6).", "logistic_value", "SOLVED",
       R"j({"P0":10.0,"r":0.5,"K":10000.0,"t":6.0})j", "", "197.093729579", ""},
      {"Exponential growth with y0 = 2 bn, k = 0.02, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":2000000000,"k":0.02,"t":10})j", "", "2442805516.32", ""},
      {"Exponential growth with y0 = 100, k = 0.03 per year, t = 18 mo. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.03,"t":1.5})j", R"j({"k":"per year","t":"18 mo in years"})j", "104.602785991", ""},
      {"Half-life decay: N0 = 80, T = 8 d, t = 2 weeks.", "half_life_decay", "SOLVED",
       R"j({"N0":80.0,"T":8.0,"t":14.0})j", R"j({"T":"d","t":"2 weeks in days"})j", "23.7841423001", ""},
      {"Newton's law of cooling: find the cooling constant if T0 = 90, Ta = 20 and T1 = 60 at t1 = 1 hr 30 min.",
       "newton_cooling_constant", "SOLVED", R"j({"T0":90.0,"Ta":20.0,"T1":60.0,"t1":90.0})j",
       R"j({"t1":"1 hr 30 min in minutes"})j", "0.00621795319928", "per minute"},
      {"Exponential growth with y0 = 100, k = 0.4 hr^-1, t = 3. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.4,"t":3.0})j", R"j({"k":"hr^-1"})j", "332.011692274", ""},
      {"The half-life of carbon-14 is 5730 years and a sample has 25% remaining. Find the age.", "radiometric_age",
       "SOLVED", R"j({"T":5730.0,"p":0.25})j", R"j({"T":"years"})j", "11460.0", "years"},
      {"SIR model with 9 990 susceptible and 10 infected, beta = 0.3, gamma = 0.1: find the peak.", "sir_epidemic",
       "NEEDS_INPUT", R"j({"beta":0.3,"gamma":0.1})j", "", "", ""},
      {"SIR model in a population of 10000 with 9990 susceptible and 10 infected, beta = 0.3, gamma = 0.1: find the peak.",
       "sir_epidemic", "SOLVED", R"j({"beta":0.3,"gamma":0.1,"S0":0.999,"I0":0.001})j",
       R"j({"S0":"9990 of 10000","I0":"10 of 10000"})j", "3.0", ""},
      {"Explicit heat stability with alpha = 0.5, dt = 20 microseconds, dx = 0.1.", "explicit_heat_stability",
       "NEEDS_INPUT", R"j({"alpha":0.5,"dx":0.1})j", "", "", ""},
      // The verb ends the words of the number before it.
      {"A population of 500 rabbits grows logistically with r = 0.4 per month and carrying capacity 2000; how many "
       "after 6 months?",
       "logistic_value", "SOLVED", R"j({"P0":500.0,"r":0.4,"K":2000.0,"t":6.0})j",
       R"j({"r":"per month","t":"months"})j", "1572.1368799", ""},
  };
  expect_qualified_answers(engine, cases);
}

// A number's words are read by what they are, as students type them: they
// end at a word of the capability ("b=2 hopf"), an asking word, a verb, an
// adjective or an adverb ("starting", "driven", "now", "largest"); a noun is
// read by what the lexicon says it names: what an amount counts is passed
// over ("10 deer", "500 head of cattle"), a unit the reader does not convert
// and a word it does not know leave the number unread, named; a volume or a
// mass fills a volume or an amount, in the unit of the question's flows; a
// bound before or after a number leaves it unread, an approximation is read
// and noted; milliseconds come to seconds; doubts name units and numbers as
// typed. `says` is a doubt of the message of an unanswered question.
// A question's reading, and a doubt its message must hold (none when empty).
struct SaidCase {
  QualifiedCase reading;
  const char* says;
};

void expect_readings_that_say(const Engine& engine, std::span<const SaidCase> cases) {
  for (const SaidCase& c : cases) {
    expect_qualified_answers(engine, std::span<const QualifiedCase>(&c.reading, 1));
    const std::string message = ask_question(engine, c.reading.question).find("message")->as_string();
    if (*c.says != '\0') {
      EXPECT_NE(message.find(c.says), std::string::npos) << c.reading.question << "\n" << message;
    }
  }
}

TEST(QuestionReader, TheWordsOfANumberAreReadByWhatTheyAre) {
  const SaidCase cases[] = {
      {{"brusselator a=1.5 b=2 hopf", "brusselator_hopf", "SOLVED",
       R"j({"a":1.5,"b":2.0})j", "", "1.5", ""}, ""},
      {{"lotka volterra a=2 b=1 c=1 d=0.5 prey equilibrium", "lotka_volterra_equilibrium", "SOLVED",
       R"j({"a":2.0,"b":1.0,"c":1.0,"d":0.5})j", "", "2.0", ""}, ""},
      {{"sir beta=0.4 gamma=0.1 S0=0.98 I0=0.02 R0", "sir_epidemic", "SOLVED",
       R"j({"beta":0.4,"gamma":0.1,"S0":0.98,"I0":0.02})j", "", "4.0", ""}, ""},
      {{"ftcs stability alpha=2 dt=0.01 dx=0.1 largest stable time step", "explicit_heat_stability", "SOLVED",
       R"j({"alpha":2.0,"dt":0.01,"dx":0.1})j", "", "2.0", ""}, ""},
      {{"2-cycle logistic map r=3.4 upper point", "logistic_map_two_cycle", "NEEDS_INPUT",
       R"j({"r":3.4})j", "", "", ""}, ""},
      {{"exponential model two measurements t1=0 y1=10 t2=3 y2=5 rate", "exponential_from_two_points", "SOLVED",
       R"j({"t1":0.0,"y1":10.0,"t2":3.0,"y2":5.0})j", "", "-0.231049060187", ""}, ""},
      {{"Estimate the Lyapunov exponent of the logistic map at r = 2.9 starting from x0 = 0.2 averaging over 2000 iterations.", "logistic_map_lyapunov", "SOLVED",
       R"j({"r":2.9,"x0":0.2,"n":2000})j", "", "-0.105360515658", ""}, ""},
      {{"A forced damped oscillator has m = 2, c = 1, k = 50 driven with amplitude F0 = 10; find the resonance frequency.", "practical_resonance", "SOLVED",
       R"j({"m":2.0,"c":1.0,"k":50.0,"F0":10.0})j", "", "4.98748433582", ""}, ""},
      {{"Find the damping ratio for m = 1, c = 2, k = 2 underdamped?", "damped_oscillator_parameters", "SOLVED",
       R"j({"m":1.0,"c":2.0,"k":2.0})j", "", "1.41421356237", ""}, ""},
      {{"Exponential growth with y0 = 100 exactly, k = 0.05, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", "", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = 100 now and k = 0.05; find y at t = 10.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", "", "164.87212707", ""}, ""},
      {{"Half-life decay: N0 = 80, T = 5, t = 10 later. Find N.", "half_life_decay", "SOLVED",
       R"j({"N0":80.0,"T":5.0,"t":10.0})j", "", "20.0", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 0.03 applies, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.03,"t":10.0})j", "", "134.985880758", ""}, ""},
      {{"A 0.25 mass hangs on a spring with k = 4; simple harmonic motion with x0 = 0.1, v0 = 0; find x at t = 1.", "simple_harmonic_motion", "SOLVED",
       R"j({"m":0.25,"k":4.0,"x0":0.1,"v0":0.0,"t":1.0})j", "", "-0.0653643620864", ""}, ""},
      {{"Logistic growth with P0 = 10 deer, r = 0.5, K = 1000 deer; find P(8).", "logistic_value", "SOLVED",
       R"j({"P0":10.0,"r":0.5,"K":1000.0,"t":8.0})j", "", "355.460987137", ""}, ""},
      {{"Logistic growth with P0 = 50 trees, r = 0.1, K = 2000 trees; find P(10).", "logistic_value", "SOLVED",
       R"j({"P0":50.0,"r":0.1,"K":2000.0,"t":10.0})j", "", "130.316096892", ""}, ""},
      {{"Logistic growth with P0 = 20 birds, r = 0.3, K = 500 birds; find P(5).", "logistic_value", "SOLVED",
       R"j({"P0":20.0,"r":0.3,"K":500.0,"t":5.0})j", "", "78.676672919", ""}, ""},
      {{"A population of 100 students grows logistically with r = 0.2 and K = 1000; find P(5).", "logistic_value", "SOLVED",
       R"j({"P0":100.0,"r":0.2,"K":1000.0,"t":5.0})j", "", "231.969316684", ""}, ""},
      {{"Logistic growth with P0 = 200 ants, r = 0.4, K = 5000; find P(3).", "logistic_value", "SOLVED",
       R"j({"P0":200.0,"r":0.4,"K":5000.0,"t":3.0})j", "", "607.632268216", ""}, ""},
      {{"Logistic growth: P0 = 500 head of cattle, r = 0.1, K = 2000; find P(5).", "logistic_value", "SOLVED",
       R"j({"P0":500.0,"r":0.1,"K":2000.0,"t":5.0})j", "", "709.322488785", ""}, ""},
      {{"Exponential growth with y0 = 30 balloons, k = 0.1, t = 4. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":30.0,"k":0.1,"t":4.0})j", "", "44.7547409292", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 0.02 deer, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"t":10.0})j", "", "", ""}, " 0.02 deer is a count, which k is not"},
      {{"Exponential growth with y0 = 100, k = 0.03, t = 3 furlongs. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""}, "'furlongs' after 3 is a unit this reader does not convert"},
      {{"Exponential growth with y0 = 100 hectares, k = 0.03, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"k":0.03,"t":10.0})j", "", "", ""}, "'hectares' after 100 is a unit this reader does not convert"},
      {{"Exponential growth with y0 = 2 cups, k = 0.03, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"k":0.03,"t":10.0})j", "", "", ""}, "'cups' after 2 is a unit this reader does not convert"},
      {{"Exponential growth with y0 = 100, k = 0.03, t = 5 moons. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""}, "'moons' after 5 is a unit this reader does not convert"},
      {{"Exponential growth with y0 = 100, k = 0.03, t = 2 aeons. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""}, "'aeons' after 2 is a unit this reader does not convert"},
      {{"Exponential growth with y0 = 100, k = 0.03, t = 10 mintues. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""}, "'mintues' after 10 is not read"},
      {{"Exponential growth with y0 = 100, k = 0.03, t = 10 yeras. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.03})j", "", "", ""}, "'yeras' after 10 is not read"},
      {{"Logistic growth with P0 = 10, r = 0.5 hopf, K = 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
       R"j({"P0":10.0,"K":1000.0,"t":8.0})j", "", "", ""}, "'hopf' after 0.5 is not read"},
      {{"Mixing tank: V = 100 gallons, r = 5 gal/min, c_in = 0.2, A0 = 0; find the amount of salt A after 10 minutes.", "mixing_tank", "SOLVED",
       R"j({"V":100.0,"r":5.0,"c_in":0.2,"A0":0.0,"t":10.0})j", R"j({"r":"gal/min","t":"minutes"})j", "7.86938680575", ""}, ""},
      {{"Mixing tank: V = 200 litres, r = 4 L/min, c_in = 0.5, A0 = 10; find A after 30 minutes.", "mixing_tank", "SOLVED",
       R"j({"V":200.0,"r":4.0,"c_in":0.5,"A0":10.0,"t":30.0})j", R"j({"r":"L/min","t":"minutes"})j", "50.6069527515", ""}, ""},
      {{"Mixing tank: V = 1 m3, r = 5 L/min, c_in = 0.2, A0 = 0; find A after 10 minutes.", "mixing_tank", "SOLVED",
       R"j({"V":1000.0,"r":5.0,"c_in":0.2,"A0":0.0,"t":10.0})j", R"j({"V":"1 m3 in L","r":"L/min","t":"minutes"})j", "9.75411509986", ""}, ""},
      {{"Mixing tank: V = 100 gallons, r = 5 L/min, c_in = 0.2, A0 = 0; find A after 10 minutes.", "mixing_tank", "SOLVED",
       R"j({"V":378.5411784,"r":5.0,"c_in":0.2,"A0":0.0,"t":10.0})j", R"j({"V":"100 gallons in L","r":"L/min","t":"minutes"})j", "9.36771235571", ""}, ""},
      {{"Mixing tank: V = 100 kg, r = 5 L/min, c_in = 0.2, A0 = 0; find A after 10 minutes.", "mixing_tank", "NEEDS_INPUT",
       R"j({"r":5.0,"c_in":0.2,"A0":0.0,"t":10.0})j", R"j({"r":"L/min","t":"minutes"})j", "", ""}, "V is a pure number, but a unit is written after it"},
      {{"Exponential decay with y0 = 100 grams, k = 0.1, t = 5. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":-0.1,"t":5.0})j", R"j({"k":"a decay"})j", "60.6530659713", ""}, ""},
      {{"Half-life decay: N0 = 80 grams, T = 5, t = 10. Find N.", "half_life_decay", "SOLVED",
       R"j({"N0":80.0,"T":5.0,"t":10.0})j", "", "20.0", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 2 thousand litres, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"t":10.0})j", "", "", ""}, " 2 thousand litres is a volume, which k is not"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = up to 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'up to' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = at least 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'at least' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = at most 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'at most' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after more than 10 years.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'more than' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after less than 10 years.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'less than' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = over 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'over' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05; find y for under 10 years.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'under' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = below 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'below' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = above 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'above' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t exceeding 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'exceeding' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = no more than 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'no more than' before 10 says a bound, not a value"},
      {{"Logistic growth with P0 = 10, r = 0.5, K = a minimum of 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
       R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""}, "'a minimum of' before 1000 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = a maximum of 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'a maximum of' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after just under 10 years.", "exponential_growth_value", "NEEDS_INPUT",
       R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'just under' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = about 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"t":"approximate (about 10)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = roughly 100, k = 0.05, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"y0":"approximate (roughly 100)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = approximately 100, k = 0.05, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"y0":"approximate (approximately 100)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after around 10 years.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"t":"years, approximate (around 10)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after nearly 10 years.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"t":"years, approximate (nearly 10)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 0.05; find y after almost 10 years.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"t":"years, approximate (almost 10)"})j", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = ~100, k = 0.05, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"y0":"approximate (~100)"})j", "164.87212707", ""}, ""},
      {{"Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 = 0; find x after 250 ms.", "simple_harmonic_motion", "SOLVED",
       R"j({"m":2.0,"k":50.0,"x0":0.2,"v0":0.0,"t":0.25})j", R"j({"t":"250 ms in seconds"})j", "0.0630644724791", ""}, ""},
      {{"Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 = 0, t = 9 ms; find x.", "simple_harmonic_motion", "SOLVED",
       R"j({"m":2.0,"k":50.0,"x0":0.2,"v0":0.0,"t":0.009})j", R"j({"t":"9 ms in seconds"})j", "0.19979753417", ""}, ""},
      {{"A falling body with linear drag: m = 5, c = 2, g = 9.8, v0 = 0; find v after 1500 milliseconds.", "linear_drag_velocity", "SOLVED",
       R"j({"m":5.0,"c":2.0,"g":9.8,"v0":0.0,"t":1.5})j", R"j({"t":"1500 milliseconds in seconds"})j", "11.0541149157", ""}, ""},
      {{"A falling body with linear drag: m = 5, c = 2, g = 9.8, v0 = 0; find v after 300000 μs.", "linear_drag_velocity", "SOLVED",
       R"j({"m":5.0,"c":2.0,"g":9.8,"v0":0.0,"t":0.3})j", R"j({"t":"300000 μs in seconds"})j", "2.77044930043", ""}, ""},
      {{"Newton's law of cooling: T0 = 200 °F, Ta = 70 °F, k = 0.1; find T(5).", "newton_cooling_temperature", "NEEDS_INPUT",
       R"j({"k":0.1,"t":5.0})j", "", "", ""}, "'°F' after 200 is a unit this reader does not convert"},
      {{"A falling body with linear drag: m = 5, c = 2 N s/m, g = 9.8, v0 = 0; find v at t = 3.", "linear_drag_velocity", "NEEDS_INPUT",
       R"j({"m":5.0,"g":9.8,"v0":0.0,"t":3.0})j", "", "", ""}, "'N s/m' after 2 is not read"},
      {{"Exponential growth with y0 = 100, k = 3% p.a., t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.03,"t":10.0})j", R"j({"k":"3% p.a."})j", "134.985880758", ""}, ""},
      {{"Exponential growth with y0 = 100, k = 3% pa, t = 10. Find y.", "exponential_growth_value", "SOLVED",
       R"j({"y0":100.0,"k":0.03,"t":10.0})j", R"j({"k":"3% pa"})j", "134.985880758", ""}, ""},
      {{"What is the doubling time when k = 0.03 per year?", "doubling_time", "SOLVED",
       R"j({"k":0.03})j", R"j({"k":"per year"})j", "23.1049060187", "years"}, ""},
  };
  expect_readings_that_say(model_engine(), cases);
}

// The word right after a number says what it counts or measures: a noun in
// the plural is read as that noun whatever else it may be, so a count fills
// only what counts ("r = 0.5 seals", "t = 3 laps" are counts, which r and t
// are not), a noun of another kind leaves the number unread, named ("6
// moves"), and a noun of what is counted fills what counts ("100
// individuals", "4000 head" after "500 head of cattle"). A participle, an
// adverb and a word whose noun is rare there keep reading as they did
// ("starting now", "100 now", "upper point"), and a verb whose noun is the
// rarer reading still may say what the quantity does ("plummets").
TEST(QuestionReader, ANounAfterANumberIsReadFirst) {
  const SaidCase cases[] = {
      {{"Logistic growth with P0 = 10, r = 0.5 seals, K = 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"P0":10.0,"K":1000.0,"t":8.0})j", "", "", ""}, "0.5 seals is a count, which r is not"},
      {{"Half-life decay: N0 = 64, T = 5, t = 20 plants.", "half_life_decay", "NEEDS_INPUT",
        R"j({"N0":64.0,"T":5.0})j", "", "", ""}, "20 plants is a count, which t is not"},
      {{"Exponential growth with y0 = 10, k = 0.05 per year, t = 3 laps. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":10.0,"k":0.05})j", R"j({"k":"per year"})j", "", ""}, "3 laps is a count, which t is not"},
      {{"Exponential growth with y0 = 10, k = 0.05, t = 6 moves. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":10.0,"k":0.05})j", "", "", ""}, "'moves' after 6 is not read"},
      {{"Exponential growth with y0 = 10, k = 0.05, t = 3 spins. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":10.0,"k":0.05})j", "", "", ""}, "'spins' after 3 is not read"},
      {{"Draining tank with h0 = 4 bears, k = 0.5, t = 2; find h.", "torricelli_draining", "NEEDS_INPUT",
        R"j({"k":0.5,"t":2.0})j", "", "", ""}, "4 bears is a count, which h0 is not"},
      {{"A falling body with linear drag: m = 5, c = 0.5 trains, g = 9.8, v0 = 0; find v at t = 3.", "linear_drag_velocity", "NEEDS_INPUT",
        R"j({"m":5.0,"g":9.8,"v0":0.0,"t":3.0})j", "", "", ""}, "0.5 trains is a count, which c is not"},
      {{"Logistic growth with P0 = 10 seals, r = 0.5, K = 1000 seals; find P(8).", "logistic_value", "SOLVED",
        R"j({"P0":10.0,"r":0.5,"K":1000.0,"t":8.0})j", "", "355.460987137", ""}, ""},
      {{"Exponential growth with y0 = 100 individuals, k = 0.05, t = 3. Find y.", "exponential_growth_value", "SOLVED",
        R"j({"y0":100.0,"k":0.05,"t":3.0})j", "", "116.183424273", ""}, ""},
      {{"Logistic growth with P0 = 10 individuals, r = 0.5, K = 1000 individuals; find P(8).", "logistic_value", "SOLVED",
        R"j({"P0":10.0,"r":0.5,"K":1000.0,"t":8.0})j", "", "355.460987137", ""}, ""},
      {{"Logistic growth: P0 = 500 head of cattle, r = 0.1, K = 4000 head; find P(5).", "logistic_value", "SOLVED",
        R"j({"P0":500.0,"r":0.1,"K":4000.0,"t":5.0})j", "", "762.527184815", ""}, ""},
      {{"Exponential model: the stock y0 = 80 plummets with k = 0.2 per month; find y at t = 3.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":80.0,"t":3.0})j", "", "", ""}, "the word 'plummets' may say what the quantity does"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = 10 starting now. Find y.", "exponential_growth_value", "SOLVED",
        R"j({"y0":100.0,"k":0.05,"t":10.0})j", "", "164.87212707", ""}, ""},
      {{"Exponential growth with y0 = 100 now and k = 0.05; find y at t = 10.", "exponential_growth_value", "SOLVED",
        R"j({"y0":100.0,"k":0.05,"t":10.0})j", "", "164.87212707", ""}, ""},
      {{"2-cycle logistic map r=3.4 upper point", "logistic_map_two_cycle", "NEEDS_INPUT",
        R"j({"r":3.4})j", "", "", ""}, ""},
  };
  expect_readings_that_say(model_engine(), cases);
}

// A relation written in place of "=" ("K ≤ 1000", "t < 10", "t = >10",
// "K ≠ 1000"), a word of a bound there ("y0 = well over 100", "m under 2",
// "v0 above 0") and a word that makes the name a part or a multiple ("half of
// K = 1000", "twice k") state no value: the number is left unread and the
// doubt names the symbol or the words as typed. A span after a result's name
// ("find y over 10 years") is no bound.
TEST(QuestionReader, RelationsAndBoundsInPlaceOfEqualsStateNoValue) {
  const SaidCase cases[] = {
      {{"Logistic growth with P0 = 10, r = 0.5, K \u2264 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""}, "'\u2264' before 1000 says a bound, not a value"},
      {{"Logistic growth with P0 = 10, r = 0.5, K <= 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""}, "'<=' before 1000 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t < 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'<' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t >= 9. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'>=' before 9 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = >10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'= >' before 10 says a bound, not a value"},
      {{"Exponential growth with y0 = 100, k = 0.05, t =< 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'=<' before 10 says a bound, not a value"},
      {{"Mixing tank: V > 100, r = 5, c_in = 0.2, A0 = 0; find A(30).", "mixing_tank", "NEEDS_INPUT",
        R"j({"r":5.0,"c_in":0.2,"A0":0.0,"t":30.0})j", "", "", ""}, "'>' before 100 says a bound, not a value"},
      {{"Logistic growth with P0 = 10, r = 0.5, K \u2260 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""}, "'\u2260' before 1000 says what the value is not"},
      {{"Exponential growth with y0 = well over 100, k = 0.05, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"k":0.05,"t":10.0})j", "", "", ""}, "'well over' before 100 says a bound, not a value"},
      {{"Damped oscillator with m under 2, c = 1, k = 8; find the damping ratio.", "damped_oscillator_parameters", "NEEDS_INPUT",
        R"j({"c":1.0,"k":8.0})j", "", "", ""}, "'under' before 2 says a bound, not a value"},
      {{"Simple harmonic motion with m = 2, k = 50, x0 = 0.2, v0 above 0; find x at t = 1.", "simple_harmonic_motion", "NEEDS_INPUT",
        R"j({"m":2.0,"k":50.0,"x0":0.2,"t":1.0})j", "", "", ""}, "'above' before 0 says a bound, not a value"},
      {{"Logistic growth with P0 = 10, r = 0.5 and half of K = 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"P0":10.0,"r":0.5,"t":8.0})j", "", "", ""}, "'half of' before K is not read"},
      {{"Exponential growth with y0 = 100, twice k = 0.03, t = 10. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"t":10.0})j", "", "", ""}, "'twice' before k is not read"},
      {{"Exponential growth with y0 = 100, k = 0.05; find y over 10 years.", "exponential_growth_value", "SOLVED",
        R"j({"y0":100.0,"k":0.05,"t":10.0})j", R"j({"t":"years"})j", "164.87212707", ""}, ""},
  };
  expect_readings_that_say(model_engine(), cases);
}

// Every doubt is true and names what it doubts whole, as typed: a word that
// says how a number holds ("exactly", "measured") is no word of what is
// asked; a mass, a length or a pressure in a unit the unit table has is said
// to be one however it is spelt (kg or kilograms, m or metres), one it has
// not is named as a unit this reader does not convert (lb, inches, lb/gal);
// letters written onto the digits and nouns that are no unit are not read;
// and a number left over is named with the noun read with it.
TEST(QuestionReader, DoubtsNameWhatTheyDoubtWhole) {
  const SaidCase cases[] = {
      {{"Half-life decay: N0 = 80 exactly, T = 3, t = 9.", "half_life_decay", "SOLVED",
        R"j({"N0":80.0,"T":3.0,"t":9.0})j", "", "10.0", ""}, ""},
      {{"Half-life decay: N0 = 80 measured, T = 3, t = 9. Find N.", "half_life_decay", "SOLVED",
        R"j({"N0":80.0,"T":3.0,"t":9.0})j", "", "10.0", ""}, ""},
      {{"Damped oscillator with m = 2 kilograms, c = 1, k = 8; find the damping ratio.", "damped_oscillator_parameters", "NEEDS_INPUT",
        R"j({"c":1.0,"k":8.0})j", "", "", ""}, "m is a pure number, but a unit is written after it"},
      {{"Damped oscillator with m = 250 grams, c = 1, k = 8; find the damping ratio.", "damped_oscillator_parameters", "NEEDS_INPUT",
        R"j({"c":1.0,"k":8.0})j", "", "", ""}, "m is a pure number, but a unit is written after it"},
      {{"Damped oscillator with m = 20 kg, c = 1, k = 8; find the damping ratio.", "damped_oscillator_parameters", "NEEDS_INPUT",
        R"j({"c":1.0,"k":8.0})j", "", "", ""}, "m is a pure number, but a unit is written after it"},
      {{"Damped oscillator with m = 10 lb, c = 1, k = 8; find the damping ratio.", "damped_oscillator_parameters", "NEEDS_INPUT",
        R"j({"c":1.0,"k":8.0})j", "", "", ""}, "'lb' after 10 is a unit this reader does not convert"},
      {{"Draining tank with h0 = 4 metres, k = 0.5, t = 2; find h.", "torricelli_draining", "NEEDS_INPUT",
        R"j({"k":0.5,"t":2.0})j", "", "", ""}, "h0 is a pure number, but a unit is written after it"},
      {{"Draining tank with h0 = 4 m, k = 0.5, t = 2; find h.", "torricelli_draining", "NEEDS_INPUT",
        R"j({"k":0.5,"t":2.0})j", "", "", ""}, "h0 is a pure number, but a unit is written after it"},
      {{"Draining tank with h0 = 760 mmHg, k = 0.5, t = 2; find h.", "torricelli_draining", "NEEDS_INPUT",
        R"j({"k":0.5,"t":2.0})j", "", "", ""}, "h0 is a pure number, but a unit is written after it"},
      {{"Draining tank with h0 = 4 inches, k = 0.5, t = 2; find h.", "torricelli_draining", "NEEDS_INPUT",
        R"j({"k":0.5,"t":2.0})j", "", "", ""}, "'inches' after 4 is a unit this reader does not convert"},
      {{"Mixing tank: V = 100, r = 5, c_in = 0.2 lb/gal, A0 = 0; find A(30).", "mixing_tank", "NEEDS_INPUT",
        R"j({"V":100.0,"r":5.0,"A0":0.0,"t":30.0})j", "", "", ""}, "'lb/gal' after 0.2 is a unit this reader does not convert"},
      {{"A 100 gallon tank contains 10 lb of salt; brine with 0.2 lb/gal enters at 5 L/min and leaves at 5 L/min. Find the salt after 10 min.", "mixing_tank", "NEEDS_INPUT",
        R"j({"t":10.0})j", R"j({"t":"min"})j", "", ""}, "100 gallon could not be placed; 10 lb could not be placed"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = 4th. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'th' after 4 is not read"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = 70 heartbeats. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'heartbeats' after 70 is not read"},
      {{"Exponential growth with y0 = 100, k = 0.05, t = 3 turns. Find y.", "exponential_growth_value", "NEEDS_INPUT",
        R"j({"y0":100.0,"k":0.05})j", "", "", ""}, "'turns' after 3 is not read"},
      {{"Logistic growth: 10 deer in a park, r = 0.5, K = 1000; find P(8).", "logistic_value", "NEEDS_INPUT",
        R"j({"r":0.5,"K":1000.0,"t":8.0})j", "", "", ""}, "10 deer could not be placed"},
  };
  expect_readings_that_say(model_engine(), cases);
}

// x'(0) states the initial velocity v0 where x(0) states x0.
TEST(QuestionReader, ADerivativeAtTheStartFillsTheInitialVelocity) {
  const SaidCase cases[] = {
      {{"Simple harmonic motion with m = 1, k = 4, x(0) = 1, x'(0) = 0; find x at t = 2.", "simple_harmonic_motion", "SOLVED",
        R"j({"m":1.0,"k":4.0,"x0":1.0,"v0":0.0,"t":2.0})j", "", "-0.653643620864", ""}, ""},
      {{"Simple harmonic motion with m = 2, k = 50, x(0) = 0.2, x'(0) = 1; find the position at t = 1.", "simple_harmonic_motion", "SOLVED",
        R"j({"m":2.0,"k":50.0,"x0":0.2,"v0":1.0,"t":1.0})j", "", "-0.13505241784", ""}, ""},
  };
  expect_readings_that_say(model_engine(), cases);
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

}  // namespace question_reader_test
}  // namespace vq
