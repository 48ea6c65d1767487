/*
 * Checks truth tables and Karnaugh maps built from solved answers, together with the text and
 * drawing helpers beneath them. Most tests go through a small engine with two native procedures,
 * one reading a list of assignments and one reading up to two formulas. Namespace-level switches
 * change how these procedures answer, and both log the texts they are given, so a test can check
 * which runs a figure asked for as well as its title, caption and drawing. The fixture resets log
 * and switches before each test; a test sets a switch before asking for its figure. The last test
 * calls the drawing functions directly with fixed values.
 */
#include "figures/truth.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/planner.h"
#include "svg_render.h"

namespace vq {
namespace figures_truth_test {

using namespace figtest;

// Input g is optional so that the formula tests can give f alone. The meanings matter too: "Odd
// number of trues" and "Both hold" turn up in the captions the tests expect.
const char* kProcedures = R"json(
  {"key": "assign", "name": "Assignment", "primary": "ok", "native": true,
   "inputs": [{"symbol": "s", "kind": "number", "type": "text", "meaning": "assignment"}],
   "outputs": [{"symbol": "ok", "kind": "boolean", "meaning": "Odd number of trues"}]},
  {"key": "formula", "name": "Formula", "primary": "ok", "native": true,
   "inputs": [{"symbol": "f", "kind": "number", "type": "text", "meaning": "first formula"},
              {"symbol": "g", "kind": "number", "type": "text", "meaning": "second formula", "required": false}],
   "outputs": [{"symbol": "ok", "kind": "boolean", "meaning": "Both hold"},
               {"symbol": "model", "kind": "number", "meaning": "a model"}]})json";

// Input texts in the order the procedures received them, refused ones included, because each
// procedure logs before it returns an error.
std::vector<std::string> g_texts;
bool g_words_only = false;       // the capability takes "true"/"false", not "1"/"0"
bool g_ignore_g = false;         // the answer does not depend on g
bool g_fail_others = false;      // every other assignment than A=1, B=0 fails
JsonValue g_model = JsonValue();  // the "model" output

// A chain "x op y op z" of constants and/or, read left to right; a variable
// left in the text counts as true.
std::optional<bool> evaluate(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::optional<bool> value;
  std::string op;
  while (in >> word) {
    if (word == "and" || word == "or") {
      op = word;
      continue;
    }
    bool v;
    if (word == "true") v = true;
    else if (word == "false") v = false;
    else if (!g_words_only && word == "1") v = true;
    else if (!g_words_only && word == "0") v = false;
    else if (word == "1" || word == "0") return std::nullopt;
    else v = true;
    // A left fold without precedence: "true or true and false" gives (true or true) and false,
    // which is false. The first operand is taken as it is, since there is no value yet to combine
    // it with.
    value = !value ? v : (op == "and" ? (*value && v) : (*value || v));
  }
  // Still empty when the text held no operand, which the caller turns into an input error.
  return value;
}

class TruthTest : public ::testing::Test {
 protected:
  // The procedure table and the switches outlive a test, so everything is set again here; a
  // procedure that one test replaces or a switch it leaves on does not reach the next.
  void SetUp() override {
    procedures().clear();
    procedures()["assign"] = [](const CoercedInputs& in) -> NativeResult {
      const std::string s = text(in, "s");
      g_texts.push_back(s);
      if (g_fail_others && s != "A=1, B=0") return NativeInputError{"no"};
      std::optional<std::vector<AssignmentEntry>> list = read_assignment_list(s);
      if (!list) return NativeInputError{"unreadable"};
      // The answer is the parity of the true words, so changing any one variable flips it. Each
      // word is cut out by the positions the list reader found and compared in lower case; a word
      // other than "1", "true" or "t" counts as false.
      int trues = 0;
      for (const AssignmentEntry& e : *list) {
        std::string w = s.substr(e.value_start, e.value_end - e.value_start);
        for (char& c : w) c = static_cast<char>(std::tolower(c));
        trues += (w == "1" || w == "true" || w == "t");
      }
      return answer({{"ok", trues % 2 == 1}});
    };
    procedures()["formula"] = [](const CoercedInputs& in) -> NativeResult {
      std::optional<bool> f = evaluate(text(in, "f"));
      // A missing g counts as true, which leaves the answer to f alone.
      std::optional<bool> g = in.contains("g") ? evaluate(text(in, "g")) : std::optional<bool>(true);
      g_texts.push_back(text(in, "f") + " | " + text(in, "g"));
      if (!f || !g) return NativeInputError{"write the constants as words"};
      return answer({{"ok", *f && (g_ignore_g || *g)}, {"model", g_model}});
    };
    g_texts.clear();
    g_words_only = g_ignore_g = g_fail_others = false;
    g_model = JsonValue();
    engine = make_engine(model_with(kProcedures));
  }
  // Solves the user's inputs first, then builds the figure from that answer with a budget of the
  // given number of runs. The answer must be SOLVED for the figure to mean anything, so a failed
  // solve is reported with its message.
  std::optional<BuiltFigure> figure(std::string_view key, const GivenInputs& given, uint64_t runs = 200) {
    Outcome answer = solve(engine, key, given, std::nullopt);
    EXPECT_EQ(answer.outcome, "SOLVED") << answer.message;
    AnswerView view = read_answer_view(engine, key, answer, answer_outputs(engine, key, answer), given);
    SampleBudget budget = make_sample_budget(engine, std::string(key), std::nullopt, runs, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    // The solve above has logged the user's own text; clearing here leaves just the runs made for
    // the figure.
    g_texts.clear();
    return truth_table_figure(budget, view);
  }
  Engine engine;
};

// Moves on by one character after a match, so overlapping matches count too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(TruthTest, AssignmentTable) {
  std::optional<BuiltFigure> f = figure("assign", {{"s", in_text("A=1, B=0")}});
  ASSERT_TRUE(f);
  // Four rows take three runs: the user's own row, A=1, B=0, is not run again. The others come in
  // binary order with the first variable as the highest bit.
  EXPECT_EQ(g_texts, (std::vector<std::string>{"A=0, B=0", "A=0, B=1", "A=1, B=1"}));
  EXPECT_EQ(f->title, "Truth table: ok for every value of A, B");
  EXPECT_EQ(f->caption,
            "Odd number of trues for each of the 4 assignments of 0 and 1 to A, B, each computed with that assignment "
            "as s and your other inputs as entered; 2 of 4 give a nonzero value. Ringed row: your s (A=1, B=0) gives "
            "ok = 1.");
  // Row 10 (the third) is ringed: its top is y0 + 3h.
  EXPECT_NE(f->body.find(R"(<rect class="vqp-k" x="150.0" y="196.0" width="220.0" height="24.0"/>)"), std::string::npos)
      << f->body;
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-assign-1", f->title, f->caption, f->body, 340));
  EXPECT_TRUE(r.ok()) << r.error;
}

TEST_F(TruthTest, AssignmentWordsKeepTheirStyle) {
  ASSERT_TRUE(figure("assign", {{"s", in_text("a=TRUE, b=f")}}));
  // Each variable keeps its own way of writing truth values, and the separators stay. The user's
  // row is a true, b false, so the runs are 00, 01 and 11, the first and last of which are
  // checked.
  EXPECT_EQ(g_texts.front(), "a=FALSE, b=f");
  EXPECT_EQ(g_texts.back(), "a=TRUE, b=t");
  ASSERT_TRUE(figure("assign", {{"s", in_text("x: True")}}));
  EXPECT_EQ(g_texts, std::vector<std::string>{"x: False"});
  // A word in no regular case, such as "fALSE", falls back to plain lower case.
  struct Case {
    const char* word;
    bool value;
    const char* expected;
  } cases[] = {{"1", false, "0"}, {"0", true, "1"}, {"T", false, "F"}, {"f", true, "t"},
               {"TRUE", false, "FALSE"}, {"True", false, "False"}, {"true", false, "false"}, {"fALSE", true, "true"}};
  for (const Case& c : cases) EXPECT_EQ(assignment_word(c.word, c.value), c.expected) << c.word;
}

TEST_F(TruthTest, KarnaughMapOfFiveAssignments) {
  const std::string five = "Alpha_long_name=1 Beta_long_name=0 Gamma=1 Delta=0 E=1";
  std::optional<BuiltFigure> f = figure("assign", {{"s", in_text(five)}});
  ASSERT_TRUE(f);
  // Five variables make 32 assignments, less the user's own.
  EXPECT_EQ(g_texts.size(), 31u);
  // The class is left without its closing quote so that every class beginning with vqp-b is
  // counted, whichever shade a cell has.
  EXPECT_EQ(count(f->body, "<rect class=\"vqp-b"), 32u);
  EXPECT_NE(f->caption.find(" (cells ordered as a Karnaugh map)"), std::string::npos);
  EXPECT_NE(f->caption.find("Ringed cell: your s"), std::string::npos);
  EXPECT_NE(f->caption.find("Alpha_long_name, Beta_long_name, Gamma, Delta, E (cells"), std::string::npos);
  EXPECT_EQ(f->title, "Truth table: ok for every value of Alpha_long_name, Beta_long_name...");
  // A budget of 30 is one short of the 31 runs needed. The figure is refused before any run is
  // made, as the empty log shows.
  EXPECT_FALSE(figure("assign", {{"s", in_text(five)}}, 30));
  EXPECT_TRUE(g_texts.empty());
}

TEST_F(TruthTest, RowsWithoutAnswers) {
  // The user's own assignment still answers, so the solve inside figure() succeeds while the three
  // other rows fail.
  g_fail_others = true;
  // Only the user's row: no figure.
  EXPECT_FALSE(figure("assign", {{"s", in_text("A=1, B=0")}}));
  g_fail_others = false;
  // Now two of the four rows answer, which is enough for a figure; each of the two failed rows
  // shows a dash.
  procedures()["assign"] = [](const CoercedInputs& in) -> NativeResult {
    g_texts.push_back(text(in, "s"));
    if (text(in, "s") != "A=1, B=0" && text(in, "s") != "A=0, B=0") return NativeInputError{"no"};
    return answer({{"ok", true}});
  };
  std::optional<BuiltFigure> f = figure("assign", {{"s", in_text("A=1, B=0")}});
  ASSERT_TRUE(f);
  EXPECT_EQ(count(f->body, ">-</text>"), 2u);
}

TEST_F(TruthTest, FormulaModeFindsItsConstants) {
  g_words_only = true;
  std::optional<BuiltFigure> f = figure("formula", {{"f", in_text("A and B")}});
  ASSERT_TRUE(f);
  // "1" is refused, "true" answers; the formula is relevant; its column alone.
  EXPECT_EQ(g_texts[0], "1 | ");
  // The pair "true" and "false" in place of the whole formula gives different answers, which shows
  // that the answer depends on f. The table's rows start after these probes, written with the
  // constants that were accepted.
  EXPECT_EQ(g_texts[1], "true | ");
  EXPECT_EQ(g_texts[2], "false | ");
  EXPECT_EQ(g_texts[3], "false and false | ");
  EXPECT_EQ(f->title, "Truth table of f over A, B");
  EXPECT_EQ(f->caption,
            "Every assignment of true (1) and false (0) to A, B (4 rows), each computed with the variables of f "
            "replaced by those values. Column f: the formula's value in that row; 1 of 4 rows make it true.");
}

TEST_F(TruthTest, FormulaColumnsAndTheAnswer) {
  // The variables of both formulas are pooled, so A, B and C give 8 rows. (A and B) and (B or C)
  // holds for 110 and 111, hence 2 of 8.
  std::optional<BuiltFigure> two = figure("formula", {{"f", in_text("A and B")}, {"g", in_text("B or C")}});
  ASSERT_TRUE(two);
  EXPECT_NE(two->caption.find("Columns f, g: each formula's value in that row; column ok (both hold): the answer for "
                              "that row's values alone; 2 of 8 rows give true."),
            std::string::npos) << two->caption;
  EXPECT_NE(two->body.find(">f</text>"), std::string::npos);
  EXPECT_NE(two->body.find(">g</text>"), std::string::npos);
  EXPECT_NE(two->body.find(">ok</text>"), std::string::npos);

  // g does not change the answer: only the answer column.
  g_ignore_g = true;
  std::optional<BuiltFigure> irrelevant = figure("formula", {{"f", in_text("A and B")}, {"g", in_text("B or C")}});
  ASSERT_TRUE(irrelevant);
  EXPECT_NE(irrelevant->caption.find("Columns f: each formula"), std::string::npos) << irrelevant->caption;
  g_ignore_g = false;

  // With five variables the table gives way to a map, which has one value per cell and so no
  // formula columns. Seven variables, 128 assignments, give no figure at all.
  std::optional<BuiltFigure> five = figure("formula", {{"f", in_text("A and B and C")}, {"g", in_text("D or E")}});
  ASSERT_TRUE(five);
  EXPECT_EQ(five->caption.find("Columns"), std::string::npos);
  EXPECT_NE(five->caption.find("(32 cells, ordered as a Karnaugh map)"), std::string::npos);
  EXPECT_FALSE(figure("formula", {{"f", in_text("A and B and C and D")}, {"g", in_text("E or F or G")}}));
}

TEST_F(TruthTest, RingedByAnAssignmentOutput) {
  // One value is a boolean and the other an integer; both are read as truth values, and the
  // caption writes them as 1 and 0.
  g_model = JsonObject{{"A", true}, {"B", integer(0)}};
  std::optional<BuiltFigure> f = figure("formula", {{"f", in_text("A or B")}, {"g", in_text("A")}});
  // "A" alone is no formula: one formula input, relevant: its column.
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->caption.ends_with(" Ringed: model (A = 1, B = 0).")) << f->caption;
  // Assignment 10 is the third row below the header, so its top is 124 + 3 * 24 = 196.
  EXPECT_NE(f->body.find(R"(<rect class="vqp-k" x="150.0" y="196.0")"), std::string::npos);
}

TEST(TruthDrawings, GridAndMap) {
  TruthColumn column{"out", {1.0, 0.0, std::nullopt, 2.0}};
  const std::string grid = truth_table_grid({"A", "B"}, {column}, std::nullopt, "T");
  // h 24, w 72, y0 124, x0 152: the header row's first text.
  EXPECT_NE(grid.find(R"(<text class="vqp-bt" x="188.0" y="141.3" text-anchor="middle" font-size="14">A</text>)"),
            std::string::npos) << grid;
  // The line between the variables and the result stands after two columns, 152 + 2 * 72 = 296,
  // and runs down the header and four rows, 124 + 5 * 24 = 244.
  EXPECT_NE(grid.find(R"(<line class="vqp-g" x1="296.0" y1="124.0" x2="296.0" y2="244.0"/>)"), std::string::npos);
  EXPECT_NE(grid.find(">-</text>"), std::string::npos);
  EXPECT_NE(grid.find(R"(<rect class="vqp-b4")"), std::string::npos);

  // Cells without a value are still drawn: one is filled in here, yet all 8 are counted below.
  std::vector<std::optional<double>> values(8);
  values[6] = 1.0;
  const std::string map = karnaugh_map_grid({"A", "B", "C"}, values, 6, "T");
  // One row variable, two column variables: headers 00 01 11 10, cell 48.
  for (const char* h : {">00</text>", ">01</text>", ">11</text>", ">10</text>"}) EXPECT_NE(map.find(h), std::string::npos);
  EXPECT_EQ(count(map, "width=\"46.0\" height=\"46.0\""), 8u);
  // Row 6 (bits 110): row header 1, column header 10, the fourth column.
  EXPECT_NE(map.find(R"(<rect class="vqp-b" x="358.0" y="122.0" width="46.0")"), std::string::npos) << map;
  EXPECT_NE(map.find(R"(<rect class="vqp-k" x="356.0" y="120.0")"), std::string::npos);
  EXPECT_EQ(bits_text(5, 0, 4), "0101");
  EXPECT_EQ(bits_text(5, 2, 2), "");
  // The first variable is the highest bit: 6 is 110, so A and B are 1 and C is 0.
  EXPECT_EQ(row_bits(6, 3), (std::vector<int>{1, 1, 0}));
  std::optional<LogicFormula> formula = read_logic_formula("A or (A and Bee)");
  ASSERT_TRUE(formula);
  // Both occurrences of A are replaced, and the longer name Bee goes whole although its constant
  // is one character; brackets and operators stay as written.
  EXPECT_EQ(rewrite_formula("A or (A and Bee)", formula->occurrences, {"A", "Bee"}, {1, 0}, "1", "0"), "1 or (1 and 0)");
  // Z is not among the given names and gets the false constant.
  EXPECT_EQ(rewrite_formula("A or Z", read_logic_formula("A or Z")->occurrences, {"A"}, {1}, "T", "F"), "T or F");
}

}  // namespace figures_truth_test
}  // namespace vq
