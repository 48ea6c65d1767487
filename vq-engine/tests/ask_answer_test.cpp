// The answer record: built from a reading (solved when clean), or carrying
// only an outcome.
#include "ask/answer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vq {
namespace ask_answer_test {

// These tests turn hand-built question readings into answer records and compare the JSON written
// from them. One engine, built on first use from a small inline model of two procedures, is shared
// read-only by the tests. Each test fills a reading with a key and inputs, adds missing names,
// unread counts or doubts where needed, and passes it to build_answer_record. A reading that
// answers its question is solved by the engine, whose result or refusal goes under "answer"; one
// that does not becomes a NEEDS_INPUT record without that member. The last test covers records
// that carry only an outcome, and the helpers that edit them.
const Engine& engine() {
  static const Engine e = [] {
    // The inputs of ratio are dimensionless, so bare numbers solve it, while rectangle_area takes
    // lengths, which gives the tests a unit to get wrong.
    PackResult p = load_pack(R"j({
      "model": "answers", "relations": [],
      "kinds": {"number": {"dim": ["0"], "unit": "1"}, "length": {"dim": ["0", "1"], "unit": "m"},
                "area": {"dim": ["0", "2"], "unit": "m^2"}},
      "procedures": [
        {"key": "ratio", "name": "Ratio", "method": "r = p / q", "primary": "r",
         "inputs": [{"symbol": "p", "kind": "number", "meaning": "numerator"},
                    {"symbol": "q", "kind": "number", "meaning": "denominator"}],
         "outputs": [{"symbol": "r", "kind": "number", "meaning": "the ratio",
                      "expr": {"*": [{"s": "p"}, {"^": [{"s": "q"}, {"n": -1}]}]}}],
         "equations": [{"lhs": {"*": [{"s": "r"}, {"s": "q"}]}, "rhs": {"s": "p"}}]},
        {"key": "rectangle_area", "name": "Area of a rectangle", "method": "A = a b", "primary": "A",
         "inputs": [{"symbol": "a", "kind": "length", "meaning": "first side", "type": "number"},
                    {"symbol": "b", "kind": "length", "meaning": "second side", "type": "number"}],
         "outputs": [{"symbol": "A", "kind": "area", "meaning": "the area", "expr": {"*": [{"s": "a"}, {"s": "b"}]}}],
         "conditions": [{"text": "a > 0", "diff": {"s": "a"}, "op": ">"}],
         "equations": [{"lhs": {"s": "A"}, "rhs": {"*": [{"s": "a"}, {"s": "b"}]}}]}
      ]})j");
    // An EXPECT rather than an ASSERT, because ASSERT returns without a value and this lambda must
    // return an Engine. After a failed load an empty Pack stands in, so value() is called only on
    // success and error() only on failure.
    EXPECT_TRUE(p.ok()) << (p.ok() ? "" : p.error());
    return Engine{p.ok() ? std::move(p).value() : Pack{}, nullptr, nullptr};
  }();
  return e;
}

// Comparing the whole text also pins the order of the members and the form of the numbers, such as
// 3.0 against 4.
std::string written(const JsonValue& v) { return json_write(v).text; }

// Needs, unread and doubts keep their defaults, so a reading from here goes to the engine unless
// the test sets them.
QuestionReading reading(std::string key, GivenInputs inputs) {
  QuestionReading r;
  r.capability = std::move(key);
  r.inputs = std::move(inputs);
  return r;
}

TEST(AskAnswer, SolvedReading) {
  // p is a double and q an integer: "inputs" and "request" keep that difference (3.0 and 4), while
  // "si" holds both as floats. The result is 3 * 4^-1 = 0.75.
  QuestionReading r = reading("ratio", {{"p", 3.0}, {"q", int64_t{4}}});
  // The target appears in the record and in its answer, but the request's own target stays null.
  r.target = "r";
  EXPECT_EQ(written(build_answer_record(engine(), r, "reader", {})),
            R"j({"capability":"ratio","name":"Ratio","kind":"procedure","inputs":{"p":3.0,"q":4},"target":"r",)j"
            R"j("request":{"key":"ratio","inputs":{"p":3.0,"q":4},"target":null},"reading":"reader","outcome":"SOLVED",)j"
            R"j("message":"Ratio.","answer":{"outcome":"SOLVED","message":"","value":0.75,"unit":"","solved_for":"r",)j"
            R"j("si":[["p",3.0],["q",4.0]],"values":[["r",0.75,""]],"target":"r","phrase":"the ratio","name":"Ratio",)j"
            R"j("equation":"r = p / q"}})j");
}

TEST(AskAnswer, EngineRefusalsKeepTheirOutcome) {
  // Every value was read, so the reading still counts as answering; it is the engine that refuses
  // seconds for a length. Its outcome and message are repeated at the top of the record.
  QuestionReading r = reading("rectangle_area", {{"a", std::string("2 s")}, {"b", std::string("3 m")}});
  // The "alternatives" member is written here because the list has an entry; the records built
  // with an empty list do not have it.
  std::string record = written(build_answer_record(engine(), r, "form", describe_alternatives(engine().pack, {"ratio"})));
  EXPECT_EQ(record,
            R"j({"capability":"rectangle_area","name":"Area of a rectangle","kind":"procedure","inputs":{"a":"2 s","b":"3 m"},)j"
            R"j("target":null,"request":{"key":"rectangle_area","inputs":{"a":"2 s","b":"3 m"},"target":null},"reading":"form",)j"
            R"j("alternatives":[{"capability":"ratio","name":"Ratio"}],"outcome":"INVALID_INPUT",)j"
            R"j("message":"a is a length: its unit must be like m, not 's'.","answer":{"outcome":"INVALID_INPUT",)j"
            R"j("message":"a is a length: its unit must be like m, not 's'.","value":null,"unit":null}})j");

  // A key the model lacks: empty name and kind, and solve's own answer.
  EXPECT_EQ(written(build_answer_record(engine(), reading("gone", {}), "form", {})),
            R"j({"capability":"gone","name":"","kind":"","inputs":{},"target":null,"request":{"key":"gone","inputs":{},"target":null},)j"
            R"j("reading":"form","outcome":"INVALID_INPUT","message":"unknown capability 'gone'","answer":{"outcome":"INVALID_INPUT",)j"
            R"j("message":"unknown capability 'gone'","value":null,"unit":null}})j");
}

// The reasons in the message follow a fixed order, joined by "; ": the missing names, the count of
// unread values, then the doubts.
TEST(AskAnswer, ReadingsThatDoNotAnswerNeedInput) {
  struct Case {
    std::vector<std::string> needs;
    uint64_t unread;
    std::vector<std::string> doubts;
    const char* reasons;
    const char* needs_json;
    // How many of the doubts concern only which result is asked. Rows that leave it out have 0, so
    // their doubts all count against the values.
    uint64_t asked_doubts = 0;
  };
  const Case cases[] = {
      {{"p", "q"}, 0, {"the word 'not' changes the meaning in a way this reader does not read"},
       "it needs: p, q; the word 'not' changes the meaning in a way this reader does not read", R"j(["p","q"])j"},
      {{}, 2, {}, "2 stated value(s) could not be placed", "[]"},
      // A doubt of the asked result beside a doubt of a value: the value decides.
      {{}, 0, {"q is given twice", "the question does not name a result this capability gives"},
       "q is given twice; the question does not name a result this capability gives", "[]", 1},
      // Only doubts of the asked result, but a value missing or left over.
      {{"q"}, 0, {"the question does not say which quantity it asks for"},
       "it needs: q; the question does not say which quantity it asks for", R"j(["q"])j", 1},
      {{}, 1, {"the question does not say which quantity it asks for"},
       "1 stated value(s) could not be placed; the question does not say which quantity it asks for", "[]", 1},
      {{"q"}, 1, {"x"}, "it needs: q; 1 stated value(s) could not be placed; x", R"j(["q"])j"},
  };
  for (const Case& c : cases) {
    // Only p is given in each row, yet some rows expect empty needs: the record takes the list
    // from the reading and does not work out that q is missing.
    QuestionReading r = reading("ratio", {{"p", 1.0}});
    r.needs = c.needs;
    r.unread = c.unread;
    r.doubts = c.doubts;
    r.asked_doubts = c.asked_doubts;
    EXPECT_FALSE(answers_question(r));
    // The first literal is made a std::string so that + can join it with the const char* members
    // of the row.
    EXPECT_EQ(written(build_answer_record(engine(), r, "reader", {})),
              std::string(R"j({"capability":"ratio","name":"Ratio","kind":"procedure","inputs":{"p":1.0},"target":null,)j"
                          R"j("request":{"key":"ratio","inputs":{"p":1.0},"target":null},"reading":"reader",)j"
                          R"j("outcome":"NEEDS_INPUT","needs":)j") +
                  c.needs_json + R"j(,"message":"This looks like Ratio, but the question could not be read completely ()j" +
                  c.reasons + R"j(). Check the inputs and solve it from the form."})j");
  }
}

// A procedure computes all its results whatever the question asked, so a
// reading whose every value was read is answered when its doubts only say
// which result is asked.
TEST(AskAnswer, DoubtsOfTheAskedResultAloneLeaveTheAnswer) {
  QuestionReading r = reading("ratio", {{"p", 6.0}, {"q", 2.0}});
  r.doubts = {"the question does not name a result this capability gives",
              "the question does not say which quantity it asks for"};
  // The count equals the number of doubts, so none is left about a value; with a smaller count the
  // reading would need input.
  r.asked_doubts = 2;
  EXPECT_TRUE(answers_question(r));
  JsonValue record = build_answer_record(engine(), r, "reader", {});
  EXPECT_EQ(written(*record.find("outcome")), R"j("SOLVED")j");
  EXPECT_EQ(written(*record.find("message")), R"j("Ratio.")j");
  EXPECT_EQ(written(*record.find("answer")->find("value")), "3.0");
}

TEST(AskAnswer, InputsPlacedTwiceKeepTheirFirstPlace) {
  QuestionReading r = reading("ratio", {{"p", 1.0}, {"q", 2.0}, {"p", 6.0}});
  // One unread value stops the solving, so this first record shows the merged inputs on the path
  // that needs input; setting it back to 0 checks the solved path.
  r.unread = 1;
  JsonValue record = build_answer_record(engine(), r, "reader", {});
  EXPECT_EQ(written(*record.find("inputs")), R"j({"p":6.0,"q":2.0})j");
  r.unread = 0;
  record = build_answer_record(engine(), r, "reader", {});
  EXPECT_EQ(written(*record.find("message")), R"j("Ratio.")j");
  // 6.0 / 2.0 = 3.0 shows that the later p is the one solved with; the earlier 1.0 would give 0.5.
  EXPECT_EQ(written(*record.find("answer")->find("value")), "3.0");
}

TEST(AskAnswer, OutcomeRecordsAndLookups) {
  EXPECT_EQ(written(outcome_record("UNRECOGNIZED_FORMAT", "Type a question, e.g. one of the documented examples.")),
            R"j({"outcome":"UNRECOGNIZED_FORMAT","capability":null,"inputs":{},"target":null,)j"
            R"j("message":"Type a question, e.g. one of the documented examples."})j");
  // A key the model lacks keeps its place in the list, with an empty name.
  EXPECT_EQ(written(JsonValue(describe_alternatives(engine().pack, {"rectangle_area", "gone"}))),
            R"j([{"capability":"rectangle_area","name":"Area of a rectangle"},{"capability":"gone","name":""}])j");
  // record_member gives access to the stored member, so the assignment changes the record itself.
  // Removing "inputs" then leaves the other members in their order.
  JsonValue record = outcome_record("AMBIGUOUS", "x");
  *record_member(record, "message") = JsonValue("y");
  remove_record_member(record, "inputs");
  EXPECT_EQ(written(record), R"j({"outcome":"AMBIGUOUS","capability":null,"target":null,"message":"y"})j");
}

}  // namespace ask_answer_test
}  // namespace vq
