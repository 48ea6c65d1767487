/*
 * Checks the figures drawn from a solved answer: root traces, matrix cells, letter shifts, bars
 * per choice, a verdict grid and series over growing prefixes. A test solves a small made-up
 * procedure, reads the outcome into a view and passes it to a figure function, together with a
 * budget of further runs where the figure needs new samples. It then compares titles, captions and
 * pieces of the drawn markup. Two globals link the procedures to the tests: one records the
 * coefficient of each quadratic run, the other decides the verdict. The record is not emptied
 * between tests, so a test clears it before counting.
 */
#include "figures/composed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/planner.h"

namespace vq {
namespace figures_composed_test {

using namespace figtest;

// The keys and symbols must match what the lambdas in SetUp read and answer. The quadratic never
// reads t and y0, which makes them inputs that cannot move the roots. The cipher declares its
// outputs as numbers although it answers with a text, a complex value, a list, a matrix and an
// object, so the figures must go by the value itself.
const char* kProcedures = R"json(
  {"key": "quad", "name": "Quadratic", "primary": "r1", "native": true,
   "inputs": [{"symbol": "a", "kind": "number", "meaning": "a"},
              {"symbol": "b", "kind": "number", "meaning": "b"},
              {"symbol": "c", "kind": "number", "meaning": "c"},
              {"symbol": "t", "kind": "number", "meaning": "time", "required": false},
              {"symbol": "y0", "kind": "number", "meaning": "initial value", "required": false}],
   "outputs": [{"symbol": "r1", "kind": "number", "meaning": "first root"},
               {"symbol": "r2", "kind": "number", "meaning": "second root"},
               {"symbol": "rho", "kind": "number", "meaning": "spectral radius"}]},
  {"key": "choose", "name": "Choose", "primary": "y", "native": true,
   "inputs": [{"symbol": "flag", "kind": "number", "type": "boolean", "meaning": "a flag", "required": false},
              {"symbol": "mode", "kind": "number", "type": "choice", "choices": ["slow", "medium", "fast"],
               "meaning": "Speed mode"},
              {"symbol": "p", "kind": "number", "meaning": "pressure", "required": false},
              {"symbol": "q", "kind": "number", "meaning": "heat", "required": false}],
   "outputs": [{"symbol": "y", "kind": "length", "meaning": "distance (total)"},
               {"symbol": "kind", "kind": "text", "meaning": "kind of flow"}]},
  {"key": "words", "name": "Words", "primary": "n", "native": true,
   "inputs": [{"symbol": "w1", "kind": "number", "type": "text", "meaning": "first word"},
              {"symbol": "w2", "kind": "number", "type": "text", "meaning": "second word", "required": false}],
   "outputs": [{"symbol": "n", "kind": "number", "meaning": "vowel count"}]},
  {"key": "cipher", "name": "Cipher", "primary": "out", "native": true,
   "inputs": [{"symbol": "word", "kind": "number", "type": "text", "meaning": "plain text"}],
   "outputs": [{"symbol": "out", "kind": "number", "meaning": "cipher text"},
               {"symbol": "z", "kind": "number", "meaning": "z"},
               {"symbol": "v", "kind": "number", "meaning": "v"},
               {"symbol": "M", "kind": "number", "meaning": "m"},
               {"symbol": "obj", "kind": "number", "meaning": "o"}]})json";

// The value of a in each run of the quadratic, in run order. The solve inside view_of adds an
// entry too.
std::vector<double> g_a;

// A zero imaginary part gives a plain number instead of a re/im object, so a real root does not
// look like a complex output.
JsonValue complex_value(double re, double im) {
  if (im == 0) return number(re);
  return JsonObject{{"re", number(re)}, {"im", number(im)}};
}

// Caesar shift by 3 of the letters.
std::string shifted(const std::string& text) {
  // Working on a copy keeps spaces and punctuation in their places, which the letter-shift figure
  // requires.
  std::string out = text;
  for (char& c : out) {
    // The remainder wraps the end of the alphabet: Y is 24, 24 + 3 = 27, and 27 % 26 = 1 gives B.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 3) % 26);
    // This test sees the letter already changed above, but a shifted capital is still a capital,
    // so no letter is moved twice.
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 3) % 26);
  }
  return out;
}

// The verdict of (p, q) in the choose capability; none refuses the inputs.
std::function<std::optional<std::string>(double, double)> g_kind;

// Adds one for each character found in the vowel list, so "education" gives 5 and "audio" gives 4.
// The letter y does not count.
int vowels(const std::string& w) {
  int n = 0;
  for (char c : w) n += std::string("aeiouAEIOU").find(c) != std::string::npos;
  return n;
}

// Registers four native procedures and builds an engine on them afresh for each test. The
// procedures are simple enough that the expected captions can be worked out by hand.
class ComposedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry outlives a single test, so entries left by an earlier one are dropped first.
    procedures().clear();
    procedures()["quad"] = [](const CoercedInputs& in) -> NativeResult {
      const double a = num(in, "a"), b = num(in, "b"), c = num(in, "c");
      // Recorded before anything is computed, so g_a shows which samples a figure took and in what
      // order.
      g_a.push_back(a);
      const double d = b * b - 4 * a * c;
      // Both cases share this half distance between the roots. For a = 1, b = 2, c = 5, d is 4 -
      // 20 = -16, so re = -1 and im = 4 / 2 = 2, which gives -1 + 2i and -1 - 2i.
      const double re = -b / (2 * a), im = std::sqrt(std::fabs(d)) / (2 * a);
      if (d < 0)
        return answer({{"r1", complex_value(re, im)}, {"r2", complex_value(re, -im)}, {"rho", number(std::hypot(re, im))}});
      // Real roots lie im to either side of re. For a = 1, b = 3, c = 2 they are -1.5 - 0.5 = -2
      // and -1.5 + 0.5 = -1, and rho is 1.5 + 0.5 = 2.
      return answer({{"r1", number(re - im)}, {"r2", number(re + im)}, {"rho", number(std::fabs(re) + im)}});
    };
    procedures()["choose"] = [](const CoercedInputs& in) -> NativeResult {
      const std::string mode = text(in, "mode");
      // A missing p or q counts as 1, so the tests that give a mode alone still get a verdict.
      const double p = in.contains("p") ? num(in, "p") : 1, q = in.contains("q") ? num(in, "q") : 1;
      // The global is looked up at each run, so a test can change the verdicts after SetUp without
      // building a new engine.
      std::optional<std::string> kind = g_kind(p, q);
      // An absent verdict becomes a refusal of the inputs, which is how the grid test makes cells
      // that admit no answer.
      if (!kind) return NativeInputError{"no flow"};
      // y depends on the mode alone: 1 for slow, 2 for medium and 4 for anything else. The flag is
      // never read, so bars over it would all be equal.
      return answer({{"y", number(mode == "slow" ? 1 : mode == "medium" ? 2 : 4)}, {"kind", *kind}});
    };
    procedures()["words"] = [](const CoercedInputs& in) -> NativeResult {
      // The factor 10 keeps the two words apart in one number: "education" with "audio" gives 5 +
      // 10 * 4 = 45.
      return answer({{"n", integer(vowels(text(in, "w1")) + 10 * vowels(text(in, "w2")))}});
    };
    // Set again for each test because DecisionGrid replaces it with lambdas that refer to its own
    // local variables, which are gone once that test ends. By default p alone decides, and p = 1
    // is still laminar.
    g_kind = [](double p, double) { return std::optional<std::string>(p > 1 ? "turbulent" : "laminar"); };
    // Answers with one value of each shape the figures tell apart. Apart from the shifted word,
    // the values are fixed.
    procedures()["cipher"] = [](const CoercedInputs& in) -> NativeResult {
      return answer({{"out", shifted(text(in, "word"))},
                     {"z", complex_value(1, 2)},
                     {"v", JsonArray{number(1), number(2), number(3)}},
                     {"M", JsonArray{JsonArray{number(1), number(2)}, JsonArray{number(3), number(4)}}},
                     {"obj", JsonObject{{"a", number(1)}, {"b", number(2)}}}});
    };
    engine = make_engine(model_with(kProcedures));
  }
  // Solves once and reads the outcome into the view that the figure functions take. The check is
  // an EXPECT because ASSERT can only be used in a function returning void, so after a failed
  // solve the code still goes on to read the view.
  AnswerView view_of(std::string_view key, const GivenInputs& given) {
    Outcome answer = solve(engine, key, given, std::nullopt);
    EXPECT_EQ(answer.outcome, "SOLVED") << answer.message;
    return read_answer_view(engine, key, answer, answer_outputs(engine, key, answer), given);
  }
  Engine engine;
};

// Covers the trace of complex roots over one knob, the same figure without a knob, and real roots,
// which give no figure.
TEST_F(ComposedTest, RootLocus) {
  const GivenInputs given = {{"a", in_float(1)}, {"b", in_float(2)}, {"c", in_float(5)}};
  AnswerView view = view_of("quad", given);
  // The 2 is the number of runs allowed, just enough for the two ends of the knob's range.
  SampleBudget budget = make_sample_budget(engine, "quad", std::nullopt, 2, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  // Of the five inputs only a, b and c are given here, and a comes first.
  Knob a = knob_candidates(view).front();
  // Drops the a = 1 recorded when view_of solved the request, so that only the figure's own
  // samples remain.
  g_a.clear();
  std::optional<BuiltFigure> f = root_locus_figure(budget, view, {a});
  ASSERT_TRUE(f);
  // Two samples: the two ends of the range.
  EXPECT_EQ(g_a, (std::vector<double>{0.25, 1.75}));
  // The range in the caption reaches 0.75 to either side of the entered a = 1, hence 0.25 to 1.75.
  EXPECT_EQ(f->title, "The roots in the complex plane as a varies");
  EXPECT_EQ(f->caption,
            "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. The lines trace each root as a runs from 0.25 to 1.75 "
            "(the other inputs as entered). Dashed: the unit circle.");
  // The dash pattern belongs to the unit circle the caption mentions.
  EXPECT_NE(f->body.find("stroke-dasharray=\"5 4\""), std::string::npos);
  EXPECT_NE(f->body.find("<path class=\"vqp-c2\""), std::string::npos);
  // No knob: the current roots only.
  std::optional<BuiltFigure> still = root_locus_figure(budget, view, {});
  // With nothing to vary, the roots come from the view, the title loses "as a varies" and no path
  // is drawn.
  ASSERT_TRUE(still);
  EXPECT_EQ(still->title, "The roots in the complex plane");
  EXPECT_EQ(still->body.find("<path class"), std::string::npos);
  // Real roots are not complex outputs.
  EXPECT_FALSE(root_locus_figure(budget, view_of("quad", {{"a", in_float(1)}, {"b", in_float(3)}, {"c", in_float(2)}}), {}));
}

TEST_F(ComposedTest, RootLocusVariesAnInputThatMovesTheRoots) {
  // t and y0 leave the roots where they are: each is passed over after its
  // two ends, and a traces the roots; with t and y0 alone, the caption says
  // that the roots do not move.
  const GivenInputs given = {{"t", in_float(2)}, {"y0", in_float(1)}, {"a", in_float(1)}, {"b", in_float(2)},
                             {"c", in_float(5)}};
  // The discriminant is again -16, so the roots match those of the test above and only the choice
  // of knob differs.
  AnswerView view = view_of("quad", given);
  std::vector<Knob> knobs = knob_candidates(view);
  // Stops here if a candidate is missing, since the lines below index into the list.
  ASSERT_EQ(knobs.size(), 5u);
  // The knobs follow the order in which the inputs were given, not the declared one, where a comes
  // first. That puts the two idle inputs ahead of a.
  EXPECT_EQ(knobs[0].input, "t");
  EXPECT_EQ(knobs[1].input, "y0");
  EXPECT_EQ(knobs[2].input, "a");
  // Each call gets a fresh budget of 30 runs and an empty record, so the counts below belong to
  // one figure alone.
  auto locus = [&](const std::vector<Knob>& varied) {
    SampleBudget budget = make_sample_budget(engine, "quad", std::nullopt, 30, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    g_a.clear();
    return root_locus_figure(budget, view, varied);
  };
  std::optional<BuiltFigure> moving = locus(knobs);
  ASSERT_TRUE(moving);
  EXPECT_EQ(moving->title, "The roots in the complex plane as a varies");
  EXPECT_EQ(moving->caption,
            "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. The lines trace each root as a runs from 0.25 to 1.75 "
            "(the other inputs as entered). Dashed: the unit circle.");
  // Two samples each of t and y0 (a as entered), then a from the end of its range.
  ASSERT_GE(g_a.size(), 5u);
  // While t and y0 are sampled, a stays at its entered 1, giving four ones. The fifth run is the
  // low end of a's own range. Only the start is compared, as more samples of a may follow.
  EXPECT_EQ(std::vector<double>(g_a.begin(), g_a.begin() + 5), (std::vector<double>{1, 1, 1, 1, 0.25}));
  EXPECT_NE(moving->body.find("<path class=\"vqp-c2\""), std::string::npos);

  // With one idle knob the caption names its range, here 0.5 to 3.5 around the entered 2. With two
  // it lists their names and leaves the ranges out.
  struct Case {
    std::vector<Knob> varied;
    const char* caption;
  } cases[] = {
      {{knobs[0]},
       "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. They do not move as t runs from 0.5 to 3.5 (the other inputs "
       "as entered). Dashed: the unit circle."},
      {{knobs[0], knobs[1]},
       "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. They do not move as any of t and y0 varies (the other inputs as "
       "entered). Dashed: the unit circle."},
  };
  for (const Case& c : cases) {
    std::optional<BuiltFigure> still = locus(c.varied);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->title, "The roots in the complex plane");
    EXPECT_EQ(still->caption, c.caption);
    // Two runs for one knob and four for two: a knob that moves nothing costs its two ends and no
    // more.
    EXPECT_EQ(g_a.size(), 2 * c.varied.size());
    EXPECT_EQ(still->body.find("<path class=\"vqp-c2\""), std::string::npos);
  }
}

// The view is filled by hand, without a solve, because the figure reads nothing but the outputs.
TEST_F(ComposedTest, MatrixCells) {
  AnswerView view;
  // The one-row matrix and the single cell come first and must be passed over in favour of the 2 x
  // 2 one.
  view.outputs = {{"edge_weights", "", "", JsonArray{JsonArray{number(1), number(2)}}},
                  {"one", "", "", JsonArray{JsonArray{number(1)}}},
                  {"A", "", "the system matrix", JsonArray{JsonArray{number(1), number(-2)}, JsonArray{number(3), number(4)}}}};
  std::optional<BuiltFigure> f = matrix_cells_figure(view);
  ASSERT_TRUE(f);
  // The title takes the output's meaning with a capital first letter, while the caption uses its
  // symbol, A.
  EXPECT_EQ(f->title, "The system matrix, as computed (2 x 2)");
  EXPECT_EQ(f->caption, "Each cell is one entry of A for your inputs (row by row; shade by size and sign).");
  EXPECT_NE(f->body.find("vqp-hn"), std::string::npos);
  // Without A only the one-row and one-cell values are left, and neither is drawn.
  view.outputs.pop_back();
  EXPECT_FALSE(matrix_cells_figure(view));
}

// Covers the labels and shifts of a plain cipher, the cut for long words, and pairs of texts that
// must not be taken for a cipher.
TEST_F(ComposedTest, LetterShifts) {
  AnswerView hello = view_of("cipher", {{"word", in_text("HELLO")}});
  // The text a shift by 3 gives for HELLO. The test takes the first output to be out, and
  // overwrites it here and below to pair the input with a text of its choice.
  hello.outputs[0].value = "KHOOR";
  std::optional<BuiltFigure> f = letter_shifts_figure(hello);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "How far each letter of word moves");
  // Each label joins an input letter with the letter that replaced it. The two Ls give the same
  // label, so four labels cover five letters.
  for (const char* label : {">HK<", ">EH<", ">LO<", ">OR<"}) EXPECT_NE(f->body.find(label), std::string::npos) << label;
  size_t threes = 0;
  // Counts the texts that read 3. Searching on from at + 1 steps past the match just found,
  // otherwise the loop would not end.
  for (size_t at = f->body.find("\"stroke\">3</text>"); at != std::string::npos; at = f->body.find("\"stroke\">3</text>", at + 1)) ++threes;
  EXPECT_EQ(threes, 5u);
  EXPECT_TRUE(f->caption.ends_with("it moved."));

  // With 45 letters the word is over the 40 that are drawn, and the caption has to say so.
  AnswerView long_word = view_of("cipher", {{"word", in_text(std::string(45, 'a'))}});
  std::optional<BuiltFigure> g = letter_shifts_figure(long_word);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->caption.ends_with("it moved (first 40 letters).")) << g->caption;
  // A text equal to the input's letters but for case is no cipher.
  AnswerView same = view_of("cipher", {{"word", in_text("HELLO")}});
  same.outputs[0].value = "hello";
  EXPECT_FALSE(letter_shifts_figure(same));
  // The output must be the input with its letters replaced, every other
  // character in its place: a formula's letters and a word of as many
  // letters ("center") stand in no relation.
  struct Case {
    const char* in;
    const char* out;
    bool drawn;
  } cases[] = {{"HELLO, WORLD", "KHOOR, ZRUOG", true},
               {"HELLO, WORLD", "KHOOR ZRUOG!", false},
               {"x*(1-y) + z", "abc", false},
               {"y*x - x*y + x*y", "center", false}};
  // The second pair has the same length and the same letters as the first, but a space stands
  // where the comma was, so it is turned down. The last two pairs match in their number of
  // letters, three and six, and are still turned down.
  for (const Case& k : cases) {
    AnswerView v = view_of("cipher", {{"word", in_text(k.in)}});
    v.outputs[0].value = k.out;
    EXPECT_EQ(letter_shifts_figure(v).has_value(), k.drawn) << k.in << " -> " << k.out;
  }
}

TEST_F(ComposedTest, ChoiceBars) {
  // The flag changes nothing; the mode does. " Medium " is the user's medium.
  AnswerView view = view_of("choose", {{"flag", in_json(true)}, {"mode", in_text(" Medium ")}});
  // 20 runs are more than the test needs, so the count checked below shows what the figure chooses
  // to run.
  SampleBudget budget = make_sample_budget(engine, "choose", std::nullopt, 20, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::optional<BuiltFigure> f = choice_bars_figure(budget, view);
  ASSERT_TRUE(f);
  // The user's own choice, medium, needs no run because the view already holds its answer.
  EXPECT_EQ(budget.runs, 1u + 2u);  // the other flag value, then slow and fast
  // The label loses its unit, not its own parenthetical.
  EXPECT_EQ(f->title, "Distance (total) for each choice of speed mode");
  EXPECT_EQ(f->caption,
            "Distance (total) for every choice of mode, every other input as you entered it (highlighted: your choice). "
            "slow: 1; medium: 2; fast: 4.");
  EXPECT_NE(f->body.find(R"(<rect class="vqp-b" x=")"), std::string::npos);
  // The drawing shows the input's meaning, while the caption names it by its symbol, mode.
  EXPECT_NE(f->body.find(">Speed mode</text>"), std::string::npos);
  // Two choices left to run are needed for three choices.
  SampleBudget short_budget = make_sample_budget(engine, "choose", std::nullopt, 2, std::nullopt, false);
  calibrate_sample_budget(short_budget, 2000);
  AnswerView mode_only = view_of("choose", {{"mode", in_text("slow")}});
  // One of the two allowed runs is marked as used. Slow is known from the view, but medium and
  // fast need two runs and only one is left.
  short_budget.runs = 1;
  EXPECT_FALSE(choice_bars_figure(short_budget, mode_only));
  // The count has not moved, so the shortage is noticed before the first run rather than halfway
  // through.
  EXPECT_EQ(short_budget.runs, 1u);
}

// Covers the size of the grid for a given budget, the limits on verdicts and answered cells, and
// the wording of caption and legend.
TEST_F(ComposedTest, DecisionGrid) {
  const GivenInputs given = {{"mode", in_text("slow")}, {"p", in_float(1)}, {"q", in_float(1)}};
  AnswerView view = view_of("choose", given);
  std::vector<Knob> knobs = knob_candidates(view);
  // mode is a choice and makes no knob, which leaves p and q.
  ASSERT_EQ(knobs.size(), 2u);
  // Draws the grid with the given number of runs left. The view was solved under the default
  // verdicts, so the request's own answer stays laminar whatever g_kind is set to later.
  auto grid = [&](uint64_t left) {
    SampleBudget budget = make_sample_budget(engine, "choose", std::nullopt, left, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    return grid_figure(budget, view, knobs[0], knobs[1]);
  };
  // The smallest grid is 5 x 5, so 24 runs are one too few and 25 are just enough.
  EXPECT_FALSE(grid(24));
  std::optional<BuiltFigure> f = grid(25);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "Kind of flow over p and q");
  EXPECT_EQ(f->caption,
            "Kind of flow for 25 of the 5 x 5 combinations of p and q around your inputs (the other inputs as "
            "entered); the ring marks your inputs, which give laminar. Blank cells admit no answer.");
  EXPECT_NE(f->body.find(">Pressure</text>"), std::string::npos);
  // A side of 10 asks for 9 values, and the user's 1 is already the middle one.
  EXPECT_TRUE(grid(201)->caption.starts_with("Kind of flow for 81 of the 9 x 9 combinations")) << grid(201)->caption;
  // A single run more moves the grid from 9 to 11 values a side. Neither uses up its budget: 81
  // cells of 201 runs, 121 of 202.
  EXPECT_TRUE(grid(202)->caption.starts_with("Kind of flow for 121 of the 11 x 11 combinations"));
  // One verdict everywhere, or a fifth one: no figure.
  g_kind = [](double, double) { return std::optional<std::string>("laminar"); };
  EXPECT_FALSE(grid(25));
  // Makes many verdicts: the lowest corner gives 0.5 + 1 = 1.5, cut to k1, and the highest 3.5 + 7
  // = 10.5, cut to k10.
  g_kind = [](double p, double q) { return std::optional<std::string>("k" + std::to_string(static_cast<int>(p * 2 + q * 4))); };
  EXPECT_FALSE(grid(25));
  // Eight answered cells of two verdicts draw; seven do not; an empty text
  // leaves its cell blank.
  int answered = 8;
  // Captures answered by reference, so changing that variable later changes the verdicts of the
  // next grid.
  g_kind = [&](double p, double q) -> std::optional<std::string> {
    // The five values run from 0.25 to 1.75 in steps of 0.375, so this turns p and q back into
    // column and row. The user's p = q = 1 gives 2 + 5 * 2 = 12. Rounding absorbs small
    // floating-point errors.
    const int cell = static_cast<int>(std::lround((p - 0.25) / 0.375) + 5 * std::lround((q - 0.25) / 0.375));
    // Has to come before the next test, which would otherwise refuse cell 20 and leave no cell
    // with an empty text.
    if (cell == 20) return std::string();
    if (cell >= answered) return std::nullopt;
    // Odd cells give a and even ones b, so cells 0 to 7 hold four of each.
    return std::string(cell % 2 ? "a" : "b");
  };
  std::optional<BuiltFigure> eight = grid(25);
  ASSERT_TRUE(eight);
  // Cell 20 ran without a refusal, yet its empty text is not counted among the 8.
  EXPECT_TRUE(eight->caption.starts_with("Kind of flow for 8 of the 5 x 5")) << eight->caption;
  answered = 7;
  EXPECT_FALSE(grid(25));

  // A verdict longer than a legend takes is drawn under a shorter name, and
  // the caption says why the blank cells are blank. Cells by row (q) and
  // column (p), 0 to 24; the user's cell is 12.
  const std::string stalled = "stalled flow (needs p and q of one sign, and q at most twice p)";
  std::function<std::optional<std::string>(int)> verdict;
  // Passes the cell number on to whatever verdict holds at that moment, so each case below only
  // has to assign that variable.
  g_kind = [&](double p, double q) {
    return verdict(static_cast<int>(std::lround((p - 0.25) / 0.375) + 5 * std::lround((q - 0.25) / 0.375)));
  };
  // A case holds a label for failure messages, the verdict of each cell and the full caption
  // expected. Where cell 12 gives b, it differs from the request's laminar and the ring must be
  // filled.
  struct Case {
    const char* label;
    std::function<std::optional<std::string>(int)> verdict;
    const char* caption;
  } cases[] = {
      {"long verdicts drawn, named shorter in the legend",
       [&](int cell) -> std::optional<std::string> { return cell < 10 ? stalled : cell % 2 ? "a" : "b"; },
       "Kind of flow for 25 of the 5 x 5 combinations of p and q around your inputs (the other inputs as entered); "
       "the ring marks your inputs, which give laminar. The ring is filled in the colour of the request's own "
       "answer, laminar; the cell under it, one run at the cell's centre, gives b. In the legend, \"stalled flow\" is "
       "short for \"stalled flow "
       "(needs p and q of one sign, and q at most twice p)\". Blank cells admit no answer."},
      {"refused cells alone",
       [&](int cell) -> std::optional<std::string> {
         // Refuses cells 0, 1 and 2, which leaves 25 - 3 = 22 in the caption.
         if (cell < 3) return std::nullopt;
         return cell % 2 ? "a" : "b";
       },
       "Kind of flow for 22 of the 5 x 5 combinations of p and q around your inputs (the other inputs as entered); "
       "the ring marks your inputs, which give laminar. The ring is filled in the colour of the request's own "
       "answer, laminar; the cell under it, one run at the cell's centre, gives b. Blank cells admit no answer."},
      {"refused cells and cells without a verdict",
       [&](int cell) -> std::optional<std::string> {
         if (cell < 3) return std::nullopt;
         // Cells 23 and 24 answer with an empty text. Together with the three refused ones that
         // leaves 20, and the caption now counts the two sorts of blank cell separately.
         if (cell > 22) return std::string();
         return cell % 2 ? "a" : "b";
       },
       "Kind of flow for 20 of the 5 x 5 combinations of p and q around your inputs (the other inputs as entered); "
       "the ring marks your inputs, which give laminar. The ring is filled in the colour of the request's own "
       "answer, laminar; the cell under it, one run at the cell's centre, gives b. Blank cells: 3 admit no answer, 2 "
       "give no kind of flow."},
      // The run at the user's cell gives the request's own verdict: the
      // ring needs no fill.
      {"the user's cell agrees",
       [&](int cell) -> std::optional<std::string> { return cell == 12 ? "laminar" : cell % 2 ? "a" : "b"; },
       "Kind of flow for 25 of the 5 x 5 combinations of p and q around your inputs (the other inputs as entered); "
       "the ring marks your inputs, which give laminar. Blank cells admit no answer."},
  };
  for (const Case& c : cases) {
    // Must be set before the grid is drawn, since the runs read it through g_kind.
    verdict = c.verdict;
    std::optional<BuiltFigure> map = grid(25);
    ASSERT_TRUE(map) << c.label;
    EXPECT_EQ(map->caption, c.caption) << c.label;
    // The ring is filled where the cell under it gives another verdict.
    EXPECT_EQ(map->body.find("r=\"12\"/><circle class=\"vqp-k\"") != std::string::npos,
              map->caption.find("The ring is filled") != std::string::npos)
        << c.label;
  }
  // The legend names the long verdict by its shorter name.
  verdict = cases[0].verdict;
  const std::optional<BuiltFigure> map = grid(25);
  ASSERT_TRUE(map);
  // The shorter name is the part of the verdict before its parenthesis.
  EXPECT_NE(map->body.find(">stalled flow</text>"), std::string::npos);
}

// Goes from the helpers that pick and label prefix lengths to the figures built on them, a series
// for one text and a grid for two.
TEST_F(ComposedTest, Prefixes) {
  // The lengths are spread evenly and keep both ends: from 1 to 10 in four values is a step of 3.
  EXPECT_EQ(prefix_lengths(10, 4), (std::vector<size_t>{1, 4, 7, 10}));
  // A limit above the length gives each length once, without repeats.
  EXPECT_EQ(prefix_lengths(5, 40), (std::vector<size_t>{1, 2, 3, 4, 5}));
  // With room for a single length, the full text is kept rather than the first letter.
  EXPECT_EQ(prefix_lengths(5, 1), (std::vector<size_t>{5}));
  // Six letters still fit whole. A prefix of seven is cut to its last four letters behind two
  // dots, which keeps the label six characters wide.
  EXPECT_EQ(prefix_labels({1, 6, 7}, "abcdefgh"), (std::vector<std::string>{"a", "abcdef", "..defg"}));

  AnswerView texts = view_of("words", {{"w1", in_text("ab")}, {"w2", in_text("two words")}});
  // The two-letter "ab" is left out, while the space in "two words" does no harm.
  EXPECT_EQ(letter_text_inputs(texts, 2), (std::vector<std::pair<std::string, std::string>>{{"w2", "two words"}}));
  // A digit, a text of 401 characters and a tab each rule an input out.
  for (const std::string& bad : {std::string("ab1cd"), std::string(401, 'a'), std::string("tab\there")})
    EXPECT_TRUE(letter_text_inputs(view_of("words", {{"w1", in_text(bad)}}), 2).empty()) << bad;
  // The last letter is two bytes in UTF-8, so letters outside ASCII are accepted as well.
  EXPECT_EQ(letter_text_inputs(view_of("words", {{"w1", in_text("caf\xC3\xA9")}}), 2).size(), 1u);

  AnswerView one = view_of("words", {{"w1", in_text("education")}});
  SampleBudget budget = make_sample_budget(engine, "words", std::nullopt, 120, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::optional<BuiltFigure> series = prefix_figure(budget, one);
  ASSERT_TRUE(series);
  // "education" has nine letters. The full word is already answered in the view, which leaves
  // eight prefixes to run.
  EXPECT_EQ(budget.runs, 8u);  // every shorter prefix
  EXPECT_EQ(series->title, "Vowel count for growing prefixes of w1");
  EXPECT_EQ(series->caption,
            "Vowel count for the first 1, 2, ... letters of w1; the last point is your full input (n = 5).");

  AnswerView two = view_of("words", {{"w1", in_text("education")}, {"w2", in_text("audio")}});
  // Draws the figure for both words with the given number of runs, each time from a fresh budget.
  auto grid_with = [&](uint64_t runs) {
    SampleBudget b = make_sample_budget(engine, "words", std::nullopt, runs, std::nullopt, false);
    calibrate_sample_budget(b, 2000);
    return prefix_figure(b, two);
  };
  // Nine runs are enough for three prefixes of each word.
  std::optional<BuiltFigure> grid = grid_with(9);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->title, "Vowel count for the prefixes of w1 and w2");
  size_t cells = 0;
  // The search text stops in the middle of the class name, so it counts cells of any shade whose
  // class starts this way.
  for (size_t at = grid->body.find("<rect class=\"vqp-h"); at != std::string::npos;
       at = grid->body.find("<rect class=\"vqp-h", at + 1))
    ++cells;
  EXPECT_EQ(cells, 9u);
  // One run fewer cannot fill the nine cells, and no figure is drawn.
  EXPECT_FALSE(grid_with(8));
}

TEST_F(ComposedTest, FirstTwoSlotsAreFinished) {
  // The complex value, the list, the matrix, the object and the cipher all have
  // a figure; only the first two in slot order are kept.
  std::vector<FigureRecord> records = build_figures(engine, "cipher", {{"word", in_text("HELLO")}}, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, false);
  // Stops before records[1] is read if fewer were built.
  ASSERT_EQ(records.size(), 2u);
  // The cipher text is the first output, yet the complex value z leads: slots have an order of
  // their own, apart from the order of the outputs.
  EXPECT_EQ(records[0].kind, "complex");
  EXPECT_EQ(records[1].kind, "series");
  // The slug joins the procedure's key with the place of the record, here the second.
  EXPECT_EQ(records[1].slug, "cipher-live-2");
}

}  // namespace figures_composed_test
}  // namespace vq
