/*
 * Checks how a figure request is read from JSON and how it is answered with a JSON list of
 * figures, including when an answer solved earlier is used again. One native procedure, y = 2a,
 * logs each value it is solved at, and a subject hook records the context it was handed. The cache
 * tests first run a compute request, which solves and remembers, then clear the log and ask for
 * figures on the same or another thread. What the log holds afterwards tells whether the
 * remembered answer was used. The log and the hook's records are globals that outlive a test, so a
 * test that counts solves must clear the log first.
 */
#include "figures/entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "figure_test_engine.h"
#include "figures/context.h"

namespace vq {
namespace figures_entry_test {

using namespace figtest;

const char* kProcedures = R"json(
  {"key": "p", "name": "P", "primary": "y", "native": true,
   "inputs": [{"symbol": "a", "kind": "number", "meaning": "a"}],
   "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]})json";

// The values of a the procedure was solved at, in order.
std::vector<double> g_solved_at;
// Compares doubles exactly, so a value counts only if the procedure received that very number; 1
// and 1.0 count alike.
size_t solves_at(double a) { return static_cast<size_t>(std::count(g_solved_at.begin(), g_solved_at.end(), a)); }

// What the subject hook saw last.
uint64_t g_seen_runs = 99;
std::string g_seen_answer;

// One subject figure whose caption quotes the answer it was given.
void one_figure(std::vector<FigureRecord>& out, FigureContext& context) {
  // The global starts at 99, so a later reading of 0 shows that the hook ran and was given 0.
  g_seen_runs = context.runs;
  g_seen_answer = json_write(JsonArray{find_answer_item(context.answer.values, "y") ? *find_answer_item(context.answer.values, "y") : JsonValue()}).text;
  // The finishing call extends these parts: "curve" becomes the slug "p-curve", and "Drawn." gains
  // the sentences on the answer and the inputs.
  out.push_back(finish_native_figure(context, "curve", "T", "Drawn.", "<g/>", 340));
}

class FiguresEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    procedures()["p"] = [](const CoercedInputs& in) -> NativeResult {
      // Logged before the sign check, so a refused negative input counts as a solve too.
      g_solved_at.push_back(num(in, "a"));
      if (num(in, "a") < 0) return NativeInputError{"a must not be negative"};
      return answer({{"y", number(2 * num(in, "a"))}});
    };
    engine = make_engine(model_with(kProcedures), &one_figure);
  }
  // The compute request's side of the road: solve and remember.
  Outcome compute(std::string_view text) {
    JsonParseResult parsed = json_parse(text);
    SolveRequest r = solve_request_from_json(parsed.value);
    // The step counter runs on across solves, so the cost of this one is the difference taken
    // around it.
    const uint64_t before = work_steps_taken();
    Outcome o = solve(engine, r.key, r.inputs, r.target);
    // Failed outcomes are passed on as well; the cache test relies on this to see an unsolved
    // request empty the cache.
    remember_solved_request(parsed.value, o, work_steps_taken() - before);
    return o;
  }
  Engine engine;
};

// Takes well-formed JSON only; malformed text is tested through figures_json.
FigureRequest read(std::string_view text) {
  JsonParseResult parsed = json_parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return figure_request_from_json(parsed.value);
}

TEST(FigureRequestReader, Inputs) {
  // Every list element keeps its place: "x" is no pair and yields an empty name and value, ["b"] a
  // name without a value, and [3,4] loses its non-string name but keeps 4.
  FigureRequest r = read(R"({"key":"k","inputs":[["a",2],"x",["b"],[3,4]],"target":"y"})");
  EXPECT_EQ(r.key, "k");
  EXPECT_EQ(r.target, "y");
  ASSERT_EQ(r.inputs.size(), 4u);
  EXPECT_EQ(r.inputs[0], (std::pair<std::string, InputValue>{"a", in_int(2)}));
  EXPECT_EQ(r.inputs[1], (std::pair<std::string, InputValue>{"", in_json(JsonValue())}));
  EXPECT_EQ(r.inputs[2], (std::pair<std::string, InputValue>{"b", in_json(JsonValue())}));
  EXPECT_EQ(r.inputs[3], (std::pair<std::string, InputValue>{"", in_int(4)}));

  std::string many = R"({"inputs":{)";
  // Writes x0 to x69; the reader keeps the first 64, so the last one left is x63.
  for (int i = 0; i < 70; ++i) many += (i ? "," : "") + std::string("\"x") + std::to_string(i) + "\":" + std::to_string(i);
  many += "}}";
  FigureRequest m = read(many);
  ASSERT_EQ(m.inputs.size(), 64u);
  EXPECT_EQ(m.inputs.back().first, "x63");
  EXPECT_EQ(read(R"({"key":5,"target":3,"inputs":"a"})").key, "");
}

TEST(FigureRequestReader, Limits) {
  // A budget must be written as an unsigned integer that fits 64 bits: 0 counts, while 40.0 and
  // 4e1 are dropped though they equal 40. A time in ms must be positive and finite, so 0 and 1e400
  // are dropped. Only the literal false turns the clock off.
  struct Case {
    const char* members;
    std::optional<uint64_t> budget;
    std::optional<double> ms;
    bool clock;
  } cases[] = {
      {R"("budget":40)", 40, std::nullopt, true},
      {R"("budget":0)", 0, std::nullopt, true},
      {R"("budget":18446744073709551615)", UINT64_MAX, std::nullopt, true},
      {R"("budget":18446744073709551616)", std::nullopt, std::nullopt, true},
      {R"("budget":40.0)", std::nullopt, std::nullopt, true},
      {R"("budget":4e1)", std::nullopt, std::nullopt, true},
      {R"("budget":-1)", std::nullopt, std::nullopt, true},
      {R"("budget":"40")", std::nullopt, std::nullopt, true},
      {R"("ms":2.5)", std::nullopt, 2.5, true},
      {R"("ms":5e-324)", std::nullopt, 5e-324, true},
      {R"("ms":0)", std::nullopt, std::nullopt, true},
      {R"("ms":-5)", std::nullopt, std::nullopt, true},
      {R"("ms":1e400)", std::nullopt, std::nullopt, true},
      {R"("clock":false)", std::nullopt, std::nullopt, false},
      {R"("clock":"false")", std::nullopt, std::nullopt, true},
      {R"("clock":0)", std::nullopt, std::nullopt, true},
  };
  // Each case sets a single member, so the other two are checked at their defaults.
  for (const Case& c : cases) {
    FigureRequest r = read(std::string("{") + c.members + "}");
    EXPECT_EQ(r.budget, c.budget) << c.members;
    EXPECT_EQ(r.ms, c.ms) << c.members;
    EXPECT_EQ(r.clock, c.clock) << c.members;
  }
}

TEST_F(FiguresEntryTest, RequestsWithoutAnAnswerGiveAnEmptyList) {
  // Covers a wrong top-level type, a key that is no string, a trailing comma, text after the
  // object, empty text, an input the procedure refuses and an unknown key.
  for (const char* text : {"[]", "null", "{\"key\":5}", "{\"key\":\"p\",\"inputs\":{\"a\":1},}",
                           "{\"key\":\"p\",\"inputs\":{\"a\":1}} {}", "", "{\"key\":\"p\",\"inputs\":{\"a\":-1}}",
                           "{\"key\":\"nope\",\"inputs\":{\"a\":1}}"})
    EXPECT_EQ(figures_json(engine, text), "[]") << text;
}

TEST_F(FiguresEntryTest, RecordsAsJson) {
  const std::string list = figures_json(engine, R"({"key":"p","inputs":{"a":1.5},"clock":false})");
  JsonParseResult parsed = json_parse(list);
  ASSERT_TRUE(parsed.ok()) << list;
  // The subject's figure, then the generic curve of y against a.
  ASSERT_EQ(parsed.value.items().size(), 2u);
  EXPECT_EQ(parsed.value.items()[1].find("slug")->as_string(), "p-live-1");
  EXPECT_EQ(parsed.value.items()[1].find("kind")->as_string(), "curve");
  const JsonValue& record = parsed.value.items()[0];
  std::vector<std::string> keys;
  for (const JsonMember& m : record.members()) keys.push_back(m.name);
  // Comparing vectors fixes the order of the members as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"slug", "kind", "title", "svg", "caption"}));
  EXPECT_EQ(record.find("slug")->as_string(), "p-curve");
  EXPECT_EQ(record.find("caption")->as_string(), "Drawn. The model gives y = 3. Your inputs: a = 1.5.");
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(list.rfind(R"([{"slug":"p-curve","kind":"curve","title":"T","svg":"<svg class=\"vqp\" viewBox=)", 0), 0u);
  EXPECT_NE(list.find(R"(</svg>","caption":"Drawn. The model gives y = 3. Your inputs: a = 1.5."},{"slug":"p-live-1")"),
            std::string::npos) << list;
}

TEST_F(FiguresEntryTest, CachedAnswerOfTheSameRequest) {
  ASSERT_EQ(compute(R"({"key":"p","inputs":{"a":1},"target":"y"})").outcome, "SOLVED");
  // Drops the solve made by compute, leaving only those made for the figures.
  g_solved_at.clear();
  // Other spacing and other limits still name the same request; the figures
  // re-solve only at other values (the user's own value comes from the answer).
  const std::string list = figures_json(engine, R"( { "budget" : 3, "key" : "p", "clock":false, "inputs" : { "a" : 1 }, "target" : "y" } )");
  EXPECT_EQ(solves_at(1), 0u);
  EXPECT_NE(list, "[]");
  EXPECT_EQ(g_seen_runs, 0u);
  // The remembered y, 2 * 1, reached the hook without a new solve at 1.
  EXPECT_EQ(g_seen_answer, "[2.0]");

  // Another input value, or an input written differently: solved afresh.
  for (const char* other : {R"({"key":"p","inputs":{"a":2},"target":"y"})", R"({"key":"p","inputs":{"a":1.0},"target":"y"})",
                            R"({"key":"p","inputs":{"a":1}})"}) {
    g_solved_at.clear();
    EXPECT_NE(figures_json(engine, other), "[]");
    EXPECT_FALSE(g_solved_at.empty());
    // The first value solved is the request's own; a count of 1 means that the curve's sampling
    // did not solve it again.
    EXPECT_EQ(solves_at(g_solved_at.front()), 1u) << other;
  }

  // An unsolved computation empties the cache.
  EXPECT_EQ(compute(R"({"key":"p","inputs":{"a":-1},"target":"y"})").outcome, "INVALID_INPUT");
  g_solved_at.clear();
  EXPECT_NE(figures_json(engine, R"({"key":"p","inputs":{"a":1},"target":"y"})"), "[]");
  // This request was remembered at the start of the test, so a solve at 1 shows that the failed
  // one in between cleared it.
  EXPECT_EQ(solves_at(1), 1u);
}

TEST_F(FiguresEntryTest, TheCacheIsPerThread) {
  ASSERT_EQ(compute(R"({"key":"p","inputs":{"a":1}})").outcome, "SOLVED");
  g_solved_at.clear();
  std::thread other([&] { EXPECT_NE(figures_json(engine, R"({"key":"p","inputs":{"a":1}})"), "[]"); });
  // The log has no lock, so the thread must have ended before the count is read.
  other.join();
  // The same text was remembered on the main thread, yet the other thread had to solve it.
  EXPECT_EQ(solves_at(1), 1u);
}

}  // namespace figures_entry_test
}  // namespace vq
