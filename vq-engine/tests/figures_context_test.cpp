/*
 * Checks the context that figures use to run a procedure again with other inputs, and the readers
 * that take numbers, lists and texts out of answers and inputs. The fixture solves one request and
 * hands its inputs and answer to a context, which the tests then run from or read. Runs of the
 * same procedure and of another one share a single count with a limit of 400. The readers give an
 * empty result for a value that is absent or does not fit.
 */
#include "figures/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figure_test_engine.h"

namespace vq {
namespace figures_context_test {

using namespace figtest;

// The inputs of p cover a length, an integer, a vector, a choice, a matrix and a plain number, so
// each kind of reader has something to read. Only a is required.
const char* kProcedures = R"json(
  {"key": "p", "name": "P", "primary": "y", "native": true,
   "inputs": [{"symbol": "a", "kind": "length", "meaning": "a"},
              {"symbol": "n", "kind": "number", "type": "integer", "meaning": "n", "required": false},
              {"symbol": "v", "kind": "number", "type": "vector", "meaning": "v", "required": false},
              {"symbol": "s", "kind": "number", "type": "choice", "choices": ["up", "down"], "meaning": "s",
               "required": false},
              {"symbol": "A", "kind": "number", "type": "matrix", "meaning": "A", "required": false},
              {"symbol": "b", "kind": "number", "meaning": "b", "required": false}],
   "outputs": [{"symbol": "y", "kind": "length", "meaning": "y"}]},
  {"key": "q", "name": "Q", "primary": "z", "native": true,
   "inputs": [{"symbol": "x", "kind": "number", "meaning": "x"}],
   "outputs": [{"symbol": "z", "kind": "number", "meaning": "z"}]})json";

// Holds one solved request for p, along with the inputs that the latest run of p received.
class FigureContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    // y = a + b; refuses a < 0.
    procedures()["p"] = [this](const CoercedInputs& in) -> NativeResult {
      // Kept before the refusal below, so a test can see what reached the procedure even when it
      // turns the inputs down.
      seen = in;
      if (num(in, "a") < 0) return NativeInputError{"a must not be negative"};
      // A missing b counts as 0, so y equals a for the fixture's own inputs.
      double b = in.contains("b") ? num(in, "b") : 0;
      return answer({{"y", number(num(in, "a") + b)}});
    };
    procedures()["q"] = [](const CoercedInputs& in) -> NativeResult { return answer({{"z", number(2 * num(in, "x"))}}); };
    engine = make_engine(model_with(kProcedures));
    answer_ = solve(engine, "p", inputs, std::nullopt);
    // A fatal failure in SetUp keeps the test body from running on an unsolved answer.
    ASSERT_EQ(answer_.outcome, "SOLVED") << answer_.message;
  }
  // Each call makes a new context whose count of runs starts at 0.
  FigureContext context() { return FigureContext{engine, "p", inputs, answer_, std::nullopt}; }

  Engine engine;
  // b and A are left out on purpose of the reader tests, which need inputs that are declared but
  // not given.
  GivenInputs inputs{{"a", in_text("2 m")}, {"n", in_int(3)}, {"v", in_text("1, 2, 3")}, {"s", in_text("up")}};
  Outcome answer_;
  CoercedInputs seen;
};

TEST_F(FigureContextTest, RunsCountAgainstTheLimit) {
  FigureContext c = context();
  // Leaves two runs before the limit, one for an accepted call and one for a refused call.
  c.runs = 398;
  // Later checks compare with this count, because the solve in SetUp may already have called the
  // hook.
  const size_t calls = hook_calls();
  EXPECT_TRUE(resolve_with_numbers(c, {{"a", 3.0}}).has_value());
  // A run that is refused by the procedure still counts.
  EXPECT_FALSE(resolve_with_numbers(c, {{"a", -1.0}}).has_value());
  EXPECT_EQ(c.runs, 400u);
  EXPECT_EQ(hook_calls(), calls + 2);
  // The 401st run is not made at all.
  EXPECT_FALSE(resolve_with_numbers(c, {{"a", 3.0}}).has_value());
  // Running another procedure is held to the same limit, so it cannot be used to go on once the
  // runs are spent.
  EXPECT_FALSE(solve_other(c, "q", {{"x", in_int(1)}}).has_value());
  EXPECT_EQ(c.runs, 400u);
  // The hook count confirms that the last two calls stopped before reaching a procedure.
  EXPECT_EQ(hook_calls(), calls + 2);
}

TEST_F(FigureContextTest, NonFiniteNumbersMakeNoRun) {
  FigureContext c = context();
  // Each bad value is tried next to a good one and alone: one number that is not finite is enough
  // to stop the whole run.
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
    EXPECT_FALSE(resolve_with_numbers(c, {{"a", 1.0}, {"b", bad}}).has_value());
    EXPECT_FALSE(resolve_with_numbers(c, {{"a", bad}}).has_value());
  }
  // These calls are turned down before they count, unlike a run that the procedure refuses.
  EXPECT_EQ(c.runs, 0u);
}

TEST_F(FigureContextTest, OverridesReplaceOrAppend) {
  FigureContext c = context();
  // a replaces the given "2 m", and b is added because the request has none. b appears twice and
  // the later value holds: 3 + 1 = 4, where the first would give 3.5.
  std::optional<Outcome> r = resolve_with_inputs(c, {{"b", in_float(0.5)}, {"a", in_text("3 m")}, {"b", in_int(1)}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(answer_number(*r, "y"), 4.0);
  // Inputs without an override reach the procedure as they were given.
  EXPECT_EQ(std::get<std::string>(seen.at("s")), "up");
  std::optional<Outcome> other = solve_other(c, "q", {{"x", in_float(1.5)}});
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(answer_number(*other, "z"), 3.0);
  // One run of p and one of q, both on the same count.
  EXPECT_EQ(c.runs, 2u);
}

TEST(FigureAnswerReaders, AnswerNumber) {
  Outcome with_values;
  with_values.value = 5;
  with_values.solved_for = "y";
  // y is listed twice and the first entry wins, so 2.5 is read and not 7.
  with_values.values = {{"y", number_text("2.5"), ""}, {"t", "text", ""}, {"y", number_text("7"), ""},
                        {"big", number_text("1e400"), ""}};
  EXPECT_EQ(answer_number(with_values, "y"), 2.5);
  EXPECT_EQ(answer_number(with_values, "t"), std::nullopt);
  // 1e400 is beyond the range of a double and reads as no number rather than as infinity.
  EXPECT_EQ(answer_number(with_values, "big"), std::nullopt);
  // The main value is not consulted while there are values.
  with_values.values = {{"other", number_text("1"), ""}};
  EXPECT_EQ(answer_number(with_values, "y"), std::nullopt);

  Outcome bare;
  bare.value = 5;
  bare.solved_for = "y";
  bare.target = "t";
  // Without a list of values, the main value answers to the name solved for and to the target, and
  // to no unrelated name.
  EXPECT_EQ(answer_number(bare, "y"), 5.0);
  EXPECT_EQ(answer_number(bare, "t"), 5.0);
  EXPECT_EQ(answer_number(bare, "u"), std::nullopt);
  bare.value = NAN;
  EXPECT_EQ(answer_number(bare, "y"), std::nullopt);
}

TEST(FigureAnswerReaders, ListsTextsAndItems) {
  // One entry for each shape a value can take, including an empty list, a list with a text in it
  // and a number too large for a double.
  std::vector<AnswerValue> values = {
      {"empty", JsonArray{}, ""},
      {"mixed", JsonArray{integer(1), "a"}, ""},
      {"list", JsonArray{integer(1), number(2.5)}, ""},
      {"no", false, ""},
      {"x", number(2.5), ""},
      {"third", number(1.0 / 3), ""},
      {"inf", number_text("1e999"), ""},
      {"s", "stable", ""},
      {"null", JsonValue(), ""},
      {"obj", JsonObject{{"re", integer(1)}, {"im", integer(-2)}}, ""},
  };
  EXPECT_EQ(answer_number_list(values, "empty"), std::nullopt);
  // One item that is not a number spoils the whole list; it is not skipped.
  EXPECT_EQ(answer_number_list(values, "mixed"), std::nullopt);
  EXPECT_EQ(answer_number_list(values, "list"), (std::vector<double>{1, 2.5}));
  struct Case {
    const char* name;
    std::optional<std::string> text;
  } cases[] = {{"no", "no"},         {"x", "2.5"},       {"third", "0.333333"}, {"inf", std::nullopt},
               {"s", "stable"},      {"null", std::nullopt}, {"list", "[1,2.5]"}, {"obj", "{\"re\":1,\"im\":-2}"},
               {"missing", std::nullopt}};
  // false reads as "no", a third is cut to six significant digits, and lists and objects come out
  // as compact JSON. Null, an infinite number and an unknown name give no text.
  for (const Case& c : cases) EXPECT_EQ(answer_output_text(values, c.name), c.text) << c.name;
  ASSERT_NE(find_answer_item(values, "s"), nullptr);
  EXPECT_EQ(find_answer_item(values, "s")->as_string(), "stable");
  EXPECT_EQ(find_answer_item(values, "nope"), nullptr);
  std::vector<std::pair<std::string, double>> si = {{"a", 1.5}, {"b", NAN}, {"a", 3}};
  // The first entry of a name counts here too, so a is 1.5 and not 3.
  EXPECT_EQ(has_finite_value(si, "a"), 1.5);
  EXPECT_EQ(has_finite_value(si, "b"), std::nullopt);
  EXPECT_EQ(has_finite_value(si, "c"), std::nullopt);
}

TEST_F(FigureContextTest, InputReaders) {
  FigureContext c = context();
  // A single number comes back as a list of one, so callers handle scalars and vectors alike. The
  // unit in "2 m" is resolved before reading.
  EXPECT_EQ(context_input_numbers(c, "a"), std::vector<double>{2.0});
  EXPECT_EQ(context_input_numbers(c, "n"), std::vector<double>{3.0});
  EXPECT_EQ(context_input_numbers(c, "v"), (std::vector<double>{1, 2, 3}));
  // A choice has a text but no numbers, and a length is the other way round.
  EXPECT_EQ(context_input_numbers(c, "s"), std::nullopt);
  EXPECT_EQ(context_input_text(c, "s"), "up");
  EXPECT_EQ(context_input_text(c, "a"), std::nullopt);
  // Declared but not given; given but not declared.
  EXPECT_EQ(context_input_numbers(c, "b"), std::nullopt);
  GivenInputs extra = inputs;
  extra.emplace_back("zz", in_int(1));
  FigureContext with_extra{engine, "p", extra, answer_, std::nullopt};
  EXPECT_FALSE(context_input(with_extra, "zz").has_value());
  // A is declared but not given, so there is no matrix yet.
  EXPECT_FALSE(context_matrix_a(c).has_value());

  // Values that do not suit their declared types: a NaN for the length and a word for the integer.
  // Both must read as absent, while the matrix written as text is still parsed.
  GivenInputs odd = {{"a", in_float(NAN)}, {"n", in_text("x")}, {"A", in_text("[[1, 2], [3, 4]]")}};
  FigureContext d{engine, "p", odd, answer_, std::nullopt};
  EXPECT_EQ(context_input_numbers(d, "a"), std::nullopt);
  EXPECT_EQ(context_input_numbers(d, "n"), std::nullopt);
  std::optional<std::vector<std::vector<double>>> m = context_matrix_a(d);
  ASSERT_TRUE(m.has_value());
  // The outer list holds the rows, in the order they were written.
  EXPECT_EQ(*m, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
  // A key that names no procedure reads nothing.
  FigureContext e{engine, "nope", inputs, answer_, std::nullopt};
  EXPECT_FALSE(context_input(e, "a").has_value());
}

}  // namespace figures_context_test
}  // namespace vq
