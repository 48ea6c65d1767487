// The formula reader: the analysis of a question by the model's terms and
// labels, and the reading of relations, through the reader's entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ask/ask.h"
#include "ask/readers.h"

namespace vq {
namespace ask_formula_reader_test {

// Checks how a question becomes asked words, a label, stated values and situations, and then a
// relation that is answered or refused. Tests of the analysis go through analyse and flatten its
// word lists with join, while tests of whole answers go through ask and compare the written JSON.
// They share one engine, built on first use from data/ask_formula_model.json and const from then
// on, so a test that needs another model copies the pack.
const Engine& formula_engine() {
  static const Engine e = [] {
    std::ifstream in(std::filesystem::path(VQ_TEST_DIR) / "data" / "ask_formula_model.json");
    std::stringstream text;
    text << in.rdbuf();
    PackResult p = load_pack(text.str());
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
    // An ASSERT_ macro cannot be used in a lambda that returns a value, so a failed load goes on
    // to here and must still yield an Engine, with an empty Pack.
    return Engine{p.ok() ? std::move(p).value() : Pack{}, nullptr, nullptr};
  }();
  return e;
}

// Comparing written text rather than values makes the order of members and the spelling of numbers
// part of what is checked.
std::string written(const JsonValue& v) { return json_write(v).text; }

// Stops after the analysis: no capability is chosen and nothing is solved, so a failure here
// points at the wording rules alone.
FormulaQuestion analyse(const std::string& question) {
  return analyse_formula_question(formula_engine().pack, tokenize_question(question));
}

// An empty list gives "", which the case tables use for "nothing found". The bar is added only
// once there is text before it, so the words a and b give "a|b".
std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : "|") + w;
  return out;
}

TEST(AskFormulaReader, RefusedWordings) {
  // Near pairs mark the limits of each rule: "per cent error" is refused but "percent error" is
  // not, and "minus" is but "minuses" is not. "negatively" is reported under its base form
  // 'negative'. Two lists give the same note twice, so notes are not merged. A rise of 5 K is
  // refused, a bare 5 is not.
  const std::pair<const char*, const char*> cases[] = {
      {"Give the per cent error of the gauge", "the wording 'per cent error' is not read by this reader"},
      {"Give the percent error of the gauge", ""},
      {"It moves negatively", "the wording 'negative' is not read by this reader"},
      {"It moves negative", "the wording 'negative' is not read by this reader"},
      {"Subtract the minuses", ""},
      {"Subtract the minus", "the wording 'minus' is not read by this reader"},
      {"Find [1, 2] kg and [3]", "a list of values|a list of values"},
      {"Heat it by a rise of 5 K", "the wording sets which state a stated quantity belongs to"},
      {"Heat it by 5", ""},
  };
  for (const auto& [question, notes] : cases) EXPECT_EQ(join(analyse(question).notes), notes) << question;

  // Without terms nothing is refused or stated.
  Pack bare = formula_engine().pack;
  // The terms are cleared in a copy, since the shared engine is const. The question below holds a
  // refused wording, a situation and a rise, each of which leaves a note or a tag when the terms
  // are there.
  bare.terms = JsonValue();
  FormulaQuestion q = analyse_formula_question(bare, tokenize_question("Give the per cent error in oil, a rise of 5 K"));
  EXPECT_TRUE(q.notes.empty());
  EXPECT_TRUE(q.stated_tags.empty());
}

TEST(AskFormulaReader, StatedValuesAndSituations) {
  FormulaQuestion q = analyse("Heat 5 kg in oil by 2^3 K, then 7.");
  // The 3 after "^" is an exponent, and "^" cannot begin the unit of the 2.
  ASSERT_EQ(q.stated_values.size(), 3u);
  // The text keeps number and unit together.
  EXPECT_EQ(q.stated_values[0].text, "5 kg");
  EXPECT_EQ(q.stated_values[0].dimension[BaseDim::Mass], (Exponent{1, 1}));
  // The K after the exponent is not carried back to the 2, which therefore stays without a
  // dimension.
  EXPECT_EQ(q.stated_values[1].text, "2");
  EXPECT_EQ(q.stated_values[1].dimension, Dimension{});
  EXPECT_EQ(q.stated_values[2].text, "7");
  EXPECT_EQ(q.stated_tags, (std::unordered_set<std::string>{"oil"}));
  // The tag is the model's name for the situation, not a word of the question: "heated" comes from
  // "a rise of".
  EXPECT_EQ(analyse("a rise of 5 K").stated_tags, (std::unordered_set<std::string>{"heated"}));
}

// The asked words keep the order of the question, while the loose ones, those the label does not
// explain, come out in byte order.
TEST(AskFormulaReader, AskedQuantityAndLabel) {
  struct Case {
    const char* question;
    const char* asked;
    const char* label;  // "kind/role", or "" when none
    const char* loose;
  };
  // The longest label wins: "escape speed" gives speed/escape although "speed" alone is a label
  // too. In "terminal distance height" the label covers only "distance", so "height" and
  // "terminal" are left loose. Without a label every asked word is loose.
  const Case cases[] = {
      {"Find the escape speed of the probe.", "escape|speed", "speed/escape", ""},
      {"Find the speed of the probe.", "speed", "speed/plain", ""},
      {"How long does the fall take?", "how|long", "time/plain", ""},
      {"Find the terminal distance height.", "terminal|distance|height", "length/plain", "height|terminal"},
      {"Find the initial-velocity magnitude.", "initial|velocity|magnitude", "", "initial|magnitude|velocity"},
      {"Is the car fast?", "", "", ""},
      // Two labels of the longest length with other kinds cancel each other.
      {"Find the distance speed.", "distance|speed", "", "distance|speed"},
  };
  for (const Case& c : cases) {
    FormulaQuestion q = analyse(c.question);
    EXPECT_EQ(join(q.asked_list), c.asked) << c.question;
    // A missing label becomes "", so one comparison catches both a wrong label and an unexpected
    // one.
    EXPECT_EQ(q.label_match ? q.label_match->kind + "/" + q.label_match->role : "", c.label) << c.question;
    EXPECT_EQ(join(q.loose_words), c.loose) << c.question;
  }
}

std::string ask(const std::string& question) { return written(ask_question(formula_engine(), question)); }

TEST(AskFormulaReader, RelationsAnswerQuestions) {
  // The answer part is produced by calling solve directly with the same inputs. The test thus pins
  // what the reader passes on, without repeating the solver's own output.
  EXPECT_EQ(ask("A car moves at 20 m/s for 10 s. How far does it go?"),
            R"j({"capability":"uniform_motion","name":"Uniform motion","kind":"formula","inputs":{"v":"20 m/s","t":"10 s"},)j"
            R"j("target":"d","request":{"key":"uniform_motion","inputs":{"v":"20 m/s","t":"10 s"},"target":"d"},)j"
            R"j("reading":"reader","outcome":"SOLVED","message":"Uniform motion.","answer":)j" +
                written(outcome_to_json(solve(formula_engine(), "uniform_motion",
                                              {{"v", std::string("20 m/s")}, {"t", std::string("10 s")}}, "d"))) +
                "}");
  // An implied value fills the surface pressure; the density has its default.
  std::string pressure = ask("Find the pressure at a depth of 10 m at sea level.");
  // The brace right after h shows that a default, here rho, is not listed among the inputs
  // although the relation is solved.
  EXPECT_NE(pressure.find(R"j("inputs":{"p0":"101325.0 Pa","h":"10 m"},"target":"p")j"), std::string::npos) << pressure;
  EXPECT_NE(pressure.find(R"j("outcome":"SOLVED")j"), std::string::npos) << pressure;
  // A default that does not hold in the stated situation is needed.
  std::string oil = ask("Find the pressure at a depth of 10 m in oil at sea level.");
  // Only the words "in oil" differ from the question above, so the stated situation alone turns a
  // solved reading into one that needs rho.
  EXPECT_NE(oil.find(R"j("outcome":"NEEDS_INPUT","needs":["rho"])j"), std::string::npos) << oil;
}

TEST(AskFormulaReader, RelationsThatDoNotRead) {
  // Situations the relation requires and the question does not state.
  std::string heat = ask("How much heat warms 2 kg by a rise of 10 K?");
  EXPECT_NE(heat.find(R"j("capability":"heating")j"), std::string::npos) << heat;
  // The notes are joined by "; " in a fixed order: the missing situations first, then the wording
  // note.
  EXPECT_NE(heat.find("the situation 'no phase change' is not stated; the situation 'closed vessel' is not stated; "
                      "the wording sets which state a stated quantity belongs to"),
            std::string::npos)
      << heat;
  // An excluded situation, a value of a dimension no symbol has, or no label: no reading.
  for (const char* question : {"An accelerating car moves at 20 m/s for 10 s. How far does it go?",
                               "A car moves at 20 m/s for 10 kg. How far does it go?"}) {
    // The first question differs from the solved one by "accelerating", the second by 10 kg in
    // place of 10 s. The 26 characters compared are exactly the opening of the record up to the
    // comma after the outcome.
    std::string record = ask(question);
    EXPECT_EQ(record.substr(0, 26), R"j({"outcome":"OUT_OF_SCOPE",)j") << record;
  }
  // Even with no capability and no target the record keeps all its members, and it still offers
  // alternatives.
  EXPECT_EQ(ask("Find the colour of the car."),
            R"j({"outcome":"OUT_OF_SCOPE","capability":null,"inputs":{},"target":null,"message":"No capability of this model )j"
            R"j(reads this question (the asked quantity is not named). Search the capabilities, or use a documented example.",)j"
            R"j("alternatives":[{"capability":"uniform_motion","name":"Uniform motion"}]})j");
  // An asked word the label does not explain, and the wording notes of the
  // formula reader in the procedure readings too.
  std::string loose = ask("Find the terminal distance for a car at 20 m/s for 10 s.");
  EXPECT_NE(loose.find("the asked 'terminal' is not part of distance travelled"), std::string::npos) << loose;
  std::string worded = ask("Find the average speed of a trip of 20 m in 10 s, negatively.");
  EXPECT_NE(worded.find("the wording 'negative' is not read by this reader"), std::string::npos) << worded;
}

TEST(AskFormulaReader, CandidatesThatAreProcedures) {
  const Engine& e = formula_engine();
  std::shared_ptr<const QuestionIndex> index = question_index(e);
  // The last capability is expected to be a procedure; the ASSERT stops the test if the model's
  // order changes, since a relation here would check something else.
  size_t procedure = index->capabilities.size() - 1;
  ASSERT_EQ(index->capabilities[procedure].kind, "procedure");
  FormulaReadings r = read_question_for_formulas(e.pack, *index, tokenize_question("Find the speed, negatively."),
                                                 {{procedure, 3.0f}});
  // A procedure gives no formula reading, yet the wording notes still come back, so the procedure
  // readings can use them.
  EXPECT_TRUE(r.readings.empty());
  EXPECT_EQ(join(r.notes), "the wording 'negative' is not read by this reader");
  // With no candidates at all, the notes still say why nothing was read.
  r = read_question_for_formulas(e.pack, *index, tokenize_question("Find the colour."), {});
  EXPECT_EQ(join(r.notes), "the asked quantity is not named");
}

}  // namespace ask_formula_reader_test
}  // namespace vq
