// The outcome of a question: from the documented questions it matches, and
// the choice among the readings of the word search.
#include <gtest/gtest.h>

#include <string>

#include "ask/readers.h"
#include "ask_model.h"

namespace vq {
namespace ask_outcome_test {

using asktest::engine;
using asktest::written;

// The record for a question that matches documented questions of the test model.
std::string documented(const std::string& question) {
  // The shared pointer must live until the function returns: each match below keeps a pointer to a
  // form inside this index, and the outcome is worked out from those pointers.
  std::shared_ptr<const QuestionIndex> index = question_index(engine());
  QuestionTokens tokens = tokenize_question(question);
  // The pair is a half-open range of positions, so the trimmed question has end - first tokens.
  // The span only views them, which is why the token vector stays in scope until the record is
  // written.
  auto [first, end] = trim_question_tokens(tokens);
  std::span<const QuestionToken> core(tokens.data() + first, end - first);
  std::vector<TemplateMatch> matches;
  // The loop does not stop at the first form that fits, because a question may match several forms
  // and the outcome depends on all of them together.
  for (const DocumentedForm& form : index->forms)
    if (std::optional<GivenInputs> inputs = match_documented_template(form, core)) matches.push_back({&form, *inputs});
  // A plain text that is no JSON record, so a question without a match cannot be mistaken for a
  // refusal.
  if (matches.empty()) return "no match";
  return written(documented_question_outcome(engine(), matches, core, tokens));
}

TEST(AskOutcome, DocumentedQuestions) {
  // The value follows from the two inputs: 2 pi sqrt(3/8) = 3.8476, and f is its inverse, 0.2599.
  // The integers 3 and 8 stay integers in the inputs and the request, while "si" holds them as 3.0
  // and 8.0.
  EXPECT_EQ(documented("Please find the period of a mass of 3 on a spring of stiffness 8"),
            R"j({"capability":"spring_period","name":"Period of a mass on a spring","kind":"procedure",)j"
            R"j("inputs":{"m":3,"k":8},"target":"T","request":{"key":"spring_period","inputs":{"m":3,"k":8},"target":null},)j"
            R"j("reading":"form","outcome":"SOLVED","message":"Period of a mass on a spring.","answer":{"outcome":"SOLVED",)j"
            R"j("message":"","value":3.847649490485592,"unit":"","solved_for":"T","si":[["m",3.0],["k",8.0]],)j"
            R"j("values":[["T",3.847649490485592,""],["f",0.25989893374455875,""]],"target":"T",)j"
            R"j("phrase":"period of oscillation","name":"Period of a mass on a spring","equation":"T = 2 pi sqrt(m/k)"}})j");
  // The words match a documented form but state no mass or stiffness, so the record carries that
  // form's refusal, with no capability and no inputs.
  EXPECT_EQ(documented("Find the period of a mass on a spring?"),
            R"j({"outcome":"NEEDS_INPUT","capability":null,"inputs":{},"target":null,"message":"This documented question )j"
            R"j(is not answered by the package: see the capability's guide for what it computes.","reading":"form"})j");
  // Both the refused question and the capability's question match: solving
  // gives the documented refusal, so the capability's record stands.
  std::string refused = documented("Find the area of a rectangle with sides -2 m and 3 m.");
  // The expected text is exactly 60 characters long; a change to the key or the name needs a new
  // length here too.
  EXPECT_EQ(refused.substr(0, 60), R"j({"capability":"rectangle_area","name":"Area of a rectangle",)j");
  // The two members are searched as one string, so their order and adjacency in the record are
  // checked as well. The whole record is printed on failure.
  EXPECT_NE(refused.find(R"j("reading":"form","outcome":"INVALID_INPUT")j"), std::string::npos) << refused;
  // Neither the capital at the start nor the full stop at the end may change the record.
  EXPECT_EQ(documented("Find the area of a rectangle with sides 5 m and 6 m."),
            documented("find the area of a rectangle with sides 5 m and 6 m"));
  EXPECT_EQ(documented("Find the area of a circle."), "no match");
}

// Documented questions made for one test: the tokens of `question`, its
// outcome and key, and the slots given.
DocumentedForm form(const std::string& question, std::string outcome, std::string key) {
  // The tests pair such a form with its inputs by hand, so matching a template plays no part in
  // them; the form supplies its words, its outcome and its key.
  DocumentedForm f;
  QuestionTokens tokens = tokenize_question(question);
  auto [first, end] = trim_question_tokens(tokens);
  // The tokens are copied, since the local vector ends with this function while the form is used
  // afterwards. Trimming as for a real question lets a form and a question of the same text
  // compare equal.
  f.tokens.assign(tokens.begin() + static_cast<std::ptrdiff_t>(first), tokens.begin() + static_cast<std::ptrdiff_t>(end));
  // One entry for each token kept, so the mask has to be sized after the trimmed tokens are in
  // place.
  f.unit_mask.assign(f.tokens.size(), 0);
  f.outcome = std::move(outcome);
  f.key = std::move(key);
  // The layout is derived from the form itself, so it comes after the other fields are filled.
  f.layout = layout_of(f);
  return f;
}

// Gives the outcome for matches made by hand. The question is needed only for its tokens, which
// decide whether a form is documented word for word; the forms pointed to are locals of the
// calling test and outlive the call.
std::string outcome_of(const std::vector<TemplateMatch>& matches, const std::string& question) {
  QuestionTokens tokens = tokenize_question(question);
  auto [first, end] = trim_question_tokens(tokens);
  return written(documented_question_outcome(engine(), matches,
                                             std::span<const QuestionToken>(tokens.data() + first, end - first), tokens));
}

TEST(AskOutcome, DocumentedQuestionsThatDisagree) {
  // Both "period" and "invalid" are built from this very text, so these two are the exact matches
  // whenever q is asked. The other three forms differ from it in at least one token.
  const std::string q = "Find the period with m = 2, k = 8.";
  DocumentedForm period = form(q, "SOLVED", "spring_period");
  // Same capability as "period", but with 9 in place of 8, so it is never word for word the
  // question q.
  DocumentedForm other_text = form("Find the period with m = 2, k = 9.", "SOLVED", "spring_period");
  DocumentedForm energy = form("Find the energy with m = 2, k = 8.", "SOLVED", "spring_energy");
  // A refusal has an empty key: it belongs to no capability and cannot be listed as an
  // alternative.
  DocumentedForm invalid = form(q, "INVALID_INPUT", "");
  DocumentedForm needs = form("Find the period with m = 2, k = 8 now.", "NEEDS_INPUT", "");
  // The same numbers as integers and as doubles. The explicit int64_t selects the integer kind,
  // which is what makes the two readings differ.
  const GivenInputs whole = {{"m", int64_t{2}}, {"k", int64_t{8}}};
  const GivenInputs floats = {{"m", 2.0}, {"k", 8.0}};
  // The text stops right after the "alternatives" key, so each case adds its own list and the
  // closing "reading" member.
  const std::string ambiguous_message =
      R"j({"outcome":"AMBIGUOUS","capability":null,"inputs":{},"target":null,"message":"This question matches documented )j"
      R"j(questions of different capabilities, or reads its values differently: choose one.","alternatives":)j";

  // One capability, values read differently (2 against 2.0): ambiguous.
  EXPECT_EQ(outcome_of({{&other_text, whole}, {&period, floats}}, q),
            ambiguous_message + R"j([{"capability":"spring_period","name":"Period of a mass on a spring"}],"reading":"form"})j");
  // Two capabilities: the one documented word for word wins.
  std::string exact = outcome_of({{&energy, whole}, {&period, whole}}, q);
  // The energy form comes first in the list, so it is the wording and not the order of the matches
  // that decides.
  EXPECT_EQ(exact.substr(0, 30), R"j({"capability":"spring_period",)j") << exact;
  // Two capabilities, neither exact: ambiguous, keys in byte order, each once.
  EXPECT_EQ(outcome_of({{&period, whole}, {&energy, whole}, {&energy, whole}}, "Find the period with m = 2, k = 8 now."),
            ambiguous_message + R"j([{"capability":"spring_energy","name":"Energy stored in a stretched spring"},)j"
                                R"j({"capability":"spring_period","name":"Period of a mass on a spring"}],"reading":"form"})j");
  // A refusal and a capability whose solve succeeds: the refusal is
  // documented word for word, so it stands; when both are, neither does.
  EXPECT_EQ(outcome_of({{&period, whole}, {&invalid, {}}}, q),
            ambiguous_message + R"j([{"capability":"spring_period","name":"Period of a mass on a spring"}],"reading":"form"})j");
  // Unlike the case before, the capability's form says k = 9, so only the refusal has the words of
  // q.
  EXPECT_EQ(outcome_of({{&other_text, whole}, {&invalid, {}}}, q),
            R"j({"outcome":"INVALID_INPUT","capability":null,"inputs":{},"target":null,"message":"This documented question )j"
            R"j(is not answered by the package: see the capability's guide for what it computes.","reading":"form"})j");
  // Neither documented word for word: ambiguous, refusals not listed.
  EXPECT_EQ(outcome_of({{&period, whole}, {&needs, {}}}, "Find the period with m = 2, k = 8 later."),
            ambiguous_message + R"j([{"capability":"spring_period","name":"Period of a mass on a spring"}],"reading":"form"})j");
  // Agreement needs the same names, the same kind of number and the same count: 2 is not 2.0, and
  // a set without k does not agree with one that has it.
  EXPECT_TRUE(values_agree(whole, whole));
  EXPECT_FALSE(values_agree(whole, floats));
  EXPECT_FALSE(values_agree(whole, {{"m", int64_t{2}}}));
}

// Builds a clean reading: needs, unread and doubts keep their defaults, and a test sets one of
// them afterwards to spoil it.
QuestionReading reading(std::string key, float score, GivenInputs inputs = {}, std::optional<std::string> target = {}) {
  QuestionReading r;
  r.capability = std::move(key);
  r.score = score;
  r.inputs = std::move(inputs);
  r.target = std::move(target);
  return r;
}

// Runs the choice on hand-made readings with the real index of the test model; the scores are
// given, so no question text is needed.
std::string choose(const std::vector<QuestionReading>& readings, std::vector<std::string> notes = {},
                   std::vector<CapabilityScore> candidates = {}) {
  std::shared_ptr<const QuestionIndex> index = question_index(engine());
  return written(choose_outcome(engine(), *index, readings, notes, candidates));
}

// Returns the member as JSON text, so strings come back in quotes and the bare word "absent"
// cannot be confused with a value. The found pointer leads into the parse result, which must
// outlive it.
std::string member(const std::string& record, const std::string& name) {
  JsonParseResult p = json_parse(record);
  const JsonValue* v = p.value.find(name);
  return v == nullptr ? "absent" : written(*v);
}

TEST(AskOutcome, NothingReadsTheQuestion) {
  std::vector<CapabilityScore> candidates;
  // Six candidates with falling scores, 6 down to 1, naming the capabilities by position in the
  // index.
  for (size_t i = 0; i < 6; ++i) candidates.push_back({i, 6.0f - static_cast<float>(i)});
  std::string record = choose({}, {}, candidates);
  EXPECT_EQ(member(record, "outcome"), R"j("OUT_OF_SCOPE")j");
  EXPECT_EQ(member(record, "message"),
            R"j("No capability of this model reads this question. Search the capabilities, or use a documented example.")j");
  // Only the first four of the six candidates are offered, best score first.
  EXPECT_EQ(member(record, "alternatives"),
            R"j([{"capability":"spring_period","name":"Period of a mass on a spring"},{"capability":"spring_energy",)j"
            R"j("name":"Energy stored in a stretched spring"},{"capability":"rectangle_area","name":"Area of a rectangle"},)j"
            R"j({"capability":"compound_interest","name":"Compound interest"}])j");
  // Notes are joined with "; " inside parentheses, ahead of the full stop of the first sentence.
  EXPECT_EQ(member(choose({}, {"the wording 'x' is not read by this reader", "b"}), "message"),
            R"j("No capability of this model reads this question (the wording 'x' is not read by this reader; b). )j"
            R"j(Search the capabilities, or use a documented example.")j");
}

TEST(AskOutcome, NoCleanReading) {
  // Each of the three readings is spoilt in a different way: a missing input, an unread number and
  // a doubt. None is clean, so the best score, 9, leads the record.
  QuestionReading best = reading("spring_period", 9.0f, {{"m", 2.0}});
  best.needs = {"k"};
  QuestionReading second = reading("spring_energy", 5.0f);
  second.unread = 1;
  QuestionReading third = reading("spring_period", 4.0f);
  third.doubts = {"x"};
  std::string record = choose({best, second, third});
  EXPECT_EQ(member(record, "outcome"), R"j("NEEDS_INPUT")j");
  EXPECT_EQ(member(record, "needs"), R"j(["k"])j");
  // The third reading is of the same capability as the best one, so it adds no alternative.
  EXPECT_EQ(member(record, "alternatives"), R"j([{"capability":"spring_energy","name":"Energy stored in a stretched spring"}])j");
}

TEST(AskOutcome, CleanReadingsCompete) {
  const GivenInputs period_inputs = {{"m", 2.0}, {"k", 8.0}};
  const GivenInputs energy_inputs = {{"k", 8.0}, {"x", 2.0}};
  // 10 against 8.4 competes (10 <= 1.2 x 8.4).
  std::string record = choose({reading("spring_period", 10.0f, period_inputs, "T"),
                               reading("spring_energy", 8.4f, energy_inputs, "E")});
  EXPECT_EQ(member(record, "outcome"), R"j("AMBIGUOUS")j");
  // An ambiguous record must not carry an answer, although the best reading has all its inputs.
  EXPECT_EQ(member(record, "answer"), "absent");
  EXPECT_EQ(member(record, "message"),
            R"j("This question can be read by several capabilities (spring_period, spring_energy): choose one.")j");
  // The message names both capabilities, but the alternatives leave out the one the record is
  // already about.
  EXPECT_EQ(member(record, "alternatives"),
            R"j([{"capability":"spring_energy","name":"Energy stored in a stretched spring"}])j");
  // 10 against 8.2 asking for other quantities does not: the best is answered.
  record = choose({reading("spring_period", 10.0f, period_inputs, "T"), reading("spring_energy", 8.2f, energy_inputs, "E")});
  // 1.2 x 8.2 = 9.84 is below 10, and the targets T and E differ, so the wider limit for equal
  // targets does not apply.
  EXPECT_EQ(member(record, "outcome"), R"j("SOLVED")j");
  EXPECT_EQ(member(record, "alternatives"), "absent");
  // The same target competes within twice the score.
  record = choose({reading("spring_period", 10.0f, period_inputs, "A"), reading("rectangle_area", 5.0f, {}, "A")});
  // 2 x 5.0 is exactly 10, so the limit itself still competes.
  EXPECT_EQ(member(record, "outcome"), R"j("AMBIGUOUS")j");
  record = choose({reading("spring_period", 10.0f, period_inputs, "A"), reading("rectangle_area", 4.9f, {}, "A")});
  // 2 x 4.9 = 9.8 falls short of 10.
  EXPECT_EQ(member(record, "outcome"), R"j("SOLVED")j");
}

TEST(AskOutcome, ABetterReadingOfAnotherCapability) {
  const GivenInputs period_inputs = {{"m", 2.0}, {"k", 8.0}};
  // This reading lacks x and so cannot be answered, yet 15 is exactly 1.5 times the clean
  // reading's 10, which is enough to stop the clean one from being answered alone.
  QuestionReading better = reading("spring_energy", 15.0f, {{"k", 8.0}}, "E");
  better.needs = {"x"};
  std::string record = choose({better, reading("spring_period", 10.0f, period_inputs, "T")});
  EXPECT_EQ(member(record, "outcome"), R"j("AMBIGUOUS")j");
  // The record is about the better reading, with what it still needs; the clean one becomes the
  // alternative.
  EXPECT_EQ(member(record, "capability"), R"j("spring_energy")j");
  EXPECT_EQ(member(record, "needs"), R"j(["x"])j");
  EXPECT_EQ(member(record, "message"),
            R"j("This could be Energy stored in a stretched spring or Period of a mass on a spring: choose one.")j");
  EXPECT_EQ(member(record, "alternatives"), R"j([{"capability":"spring_period","name":"Period of a mass on a spring"}])j");

  // Below 1.5 times, and asking for a quantity of other words: the clean one is answered.
  better.score = 14.9f;
  // The reading still lacks x; only its score has changed, to just under 1.5 x 10 = 15.
  record = choose({better, reading("spring_period", 10.0f, period_inputs, "T")});
  EXPECT_EQ(member(record, "outcome"), R"j("SOLVED")j");
  EXPECT_EQ(member(record, "capability"), R"j("spring_period")j");
}

}  // namespace ask_outcome_test
}  // namespace vq
