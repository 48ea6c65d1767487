/*
 * Tests how an answer becomes a view and how the view yields knobs, the inputs worth varying.
 * Canned outputs or a real solve go through read_answer_view; knob_candidates then lists possible
 * knobs from the given inputs, and find_knobs ranks them by solving again within a sample budget.
 * The fixture registers one native procedure that logs the n of each solve in a shared vector, so
 * tests can check which values were probed and in what order. Tests that check this log clear it
 * after building the view, because view_of itself solves once.
 */
#include "figures/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/records.h"

namespace vq {
namespace figures_view_test {

using namespace figtest;

// The procedures the engine is built from. "many" has an input of each type plus nine spare
// numbers, enough to overrun the cap on candidates; b has an empty meaning, to show what a label
// falls back to. "timed" differs mainly in the meanings of its inputs, which decide whether a
// sweep is held at 0, and its s carries a declared min of 2. Neither needs code behind it, since
// the tests build their views without solving; "count" is the one that is run.
const char* kProcedures = R"json(
  {"key": "many", "name": "Many", "primary": "x", "native": true,
   "inputs": [{"symbol": "a", "kind": "length", "meaning": "length a"},
              {"symbol": "b", "kind": "number", "meaning": ""},
              {"symbol": "c", "kind": "number", "meaning": "c", "required": false},
              {"symbol": "n", "kind": "number", "type": "integer", "meaning": "steps", "required": false},
              {"symbol": "f", "kind": "number", "type": "text", "meaning": "formula", "required": false},
              {"symbol": "v", "kind": "number", "type": "vector", "meaning": "values", "required": false},
              {"symbol": "M", "kind": "number", "type": "matrix", "meaning": "matrix", "required": false},
              {"symbol": "g", "kind": "number", "type": "edges", "meaning": "graph", "required": false},
              {"symbol": "p1", "kind": "number", "meaning": "p1", "required": false},
              {"symbol": "p2", "kind": "number", "meaning": "p2", "required": false},
              {"symbol": "p3", "kind": "number", "meaning": "p3", "required": false},
              {"symbol": "p4", "kind": "number", "meaning": "p4", "required": false},
              {"symbol": "p5", "kind": "number", "meaning": "p5", "required": false},
              {"symbol": "p6", "kind": "number", "meaning": "p6", "required": false},
              {"symbol": "p7", "kind": "number", "meaning": "p7", "required": false},
              {"symbol": "p8", "kind": "number", "meaning": "p8", "required": false},
              {"symbol": "p9", "kind": "number", "meaning": "p9", "required": false}],
   "outputs": [{"symbol": "x", "kind": "length", "meaning": "the x"},
               {"symbol": "y", "kind": "length", "meaning": "the y"}]},
  {"key": "count", "name": "Count", "primary": "y", "native": true,
   "inputs": [{"symbol": "n", "kind": "number", "type": "integer", "meaning": "count"},
              {"symbol": "r", "kind": "number", "meaning": "rate", "required": false}],
   "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"},
               {"symbol": "verdict", "kind": "text", "meaning": "verdict"}]},
  {"key": "timed", "name": "Timed", "primary": "y", "native": true,
   "inputs": [{"symbol": "t", "kind": "number", "meaning": "time (>= 0)"},
              {"symbol": "t0", "kind": "number", "meaning": "initial time", "required": false},
              {"symbol": "t1", "kind": "number", "meaning": "time of the measurement (> 0)", "required": false},
              {"symbol": "dt", "kind": "number", "meaning": "time step (> 0)", "required": false},
              {"symbol": "T", "kind": "number", "meaning": "half-life (> 0)", "required": false},
              {"symbol": "s", "kind": "number", "meaning": "time", "min": 2, "required": false}],
   "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]})json";

// The n of each run of the fixture's "count", in call order and with repeats. It sits at namespace
// scope because the procedure is a lambda without captures.
std::vector<double> g_asked;

// The procedure reads reacting and threshold when it runs, so a test can change them after SetUp
// and the next solve follows. Both are static so that a captureless lambda can reach them, and
// they outlive a test, which is why SetUp puts the defaults back.
class FigureViewTest : public ::testing::Test {
 protected:
  // The procedure registry is shared by the whole process, so it is emptied first; a procedure
  // replaced by one test would otherwise stay for the next.
  void SetUp() override {
    procedures().clear();
    // r is not read here, so varying it changes neither output. A test that needs r to matter
    // installs its own procedure.
    procedures()["count"] = [](const CoercedInputs& in) -> NativeResult {
      const double n = num(in, "n");
      g_asked.push_back(n);
      return answer({{"y", number(reacting(n))}, {"verdict", n > threshold ? "high" : "low"}});
    };
    engine = make_engine(model_with(kProcedures));
    g_asked.clear();
    // By default y is constant and the verdict stays "low" for any n up to 1e9, so a probe sees no
    // change unless the test arranges one.
    reacting = [](double) { return 1.0; };
    threshold = 1e9;
  }
  // Solves once with the given inputs and reads the view from that outcome. This base solve is
  // logged in g_asked too, so a test that counts probes has to clear the log after this call.
  AnswerView view_of(std::string_view key, const GivenInputs& given) {
    Outcome answer = solve(engine, key, given, std::nullopt);
    return read_answer_view(engine, key, answer, answer_outputs(engine, key, answer), given);
  }
  // Skips the solver: the outputs are handed in directly beside an empty Outcome, under the key
  // "many", whose primary output is x. This lets a test pick units, lists and texts freely.
  AnswerView view_with(std::vector<AnswerOutput> outputs, const GivenInputs& given = {}) {
    Outcome none;
    return read_answer_view(engine, "many", none, std::move(outputs), given);
  }
  // Writes each candidate as symbol=value, so that one string comparison covers which inputs were
  // picked, their order and their values. No outputs are needed, since candidates come from the
  // given inputs.
  std::vector<std::string> candidate_symbols(const GivenInputs& given) {
    std::vector<std::string> out;
    for (const Knob& k : knob_candidates(view_with({}, given))) out.push_back(knob_symbol(k) + "=" + sig_text(k.value));
    return out;
  }
  static inline std::function<double(double)> reacting;
  static inline double threshold = 1e9;
  Engine engine;
};

using Refs = std::vector<OutputRef>;

// The primary x leads even when it is listed second. Others join it if they share a real unit, so
// "" and "1" do not count, and if the sizes are close: 50 against 2 is a ratio of 25 and passes,
// 70 against 2 is 35 and does not. A primary of 0 gives no ratio and stays alone. Without x the
// first numeric output leads, here w after the text z.
TEST_F(FigureViewTest, MainSeries) {
  // Two list lengths on either side of a limit: the list of 5 is drawn as its first four elements,
  // with indexes from 0, while the list of 7 gives no series at all.
  JsonArray five, seven;
  for (int i = 1; i <= 5; ++i) five.push_back(integer(i));
  for (int i = 1; i <= 7; ++i) seven.push_back(integer(i));
  // An expected entry with {} refers to a scalar output, one with a number to that element of a
  // list output.
  struct Case {
    const char* label;
    std::vector<AnswerOutput> outputs;
    Refs expected;
  } cases[] = {
      {"ratio 25", {{"y", "m", "", number(50)}, {"x", "m", "", number(2)}}, {{"x", {}}, {"y", {}}}},
      {"ratio 35", {{"x", "m", "", number(2)}, {"y", "m", "", number(70)}}, {{"x", {}}}},
      {"unit 1", {{"x", "1", "", number(2)}, {"y", "1", "", number(3)}}, {{"x", {}}}},
      {"no unit", {{"x", "", "", number(2)}, {"y", "", "", number(3)}}, {{"x", {}}}},
      {"other units", {{"x", "m", "", number(2)}, {"y", "s", "", number(3)}}, {{"x", {}}}},
      {"zero", {{"x", "m", "", number(0)}, {"y", "m", "", number(3)}}, {{"x", {}}}},
      {"first numeric", {{"z", "", "", "t"}, {"w", "m", "", number(1)}, {"u", "m", "", number(2)}}, {{"w", {}}, {"u", {}}}},
      {"at most 3", {{"x", "m", "", number(1)}, {"a", "m", "", number(2)}, {"b", "m", "", number(3)}, {"c", "m", "", number(4)}},
       {{"x", {}}, {"a", {}}, {"b", {}}}},
      {"list 5", {{"x", "", "", five}}, {{"x", 0}, {"x", 1}, {"x", 2}, {"x", 3}}},
      {"list 7", {{"x", "", "", seven}}, {}},
      {"primary list first", {{"w", "", "", JsonArray{integer(9)}}, {"x", "", "", JsonArray{integer(1), integer(2)}}},
       {{"x", 0}, {"x", 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(view_with(c.outputs).main_series, c.expected) << c.label;
}

// The summary joins a headline with one more output, and numbers are cut to four significant
// digits, so 2.3456 reads 2.346. With a long text as headline the number moves to the front: "k =
// 2.345" and the 48-letter text make 64 characters and fit, while the name kk makes it 65 and the
// text gives way to "...". Names such as r_exact, k_form and formula are passed over. A boolean
// counts as categorical and reads as yes.
TEST_F(FigureViewTest, SummaryAndCategorical) {
  struct Case {
    const char* label;
    std::vector<AnswerOutput> outputs;
    std::string summary;
    std::optional<std::string> categorical;
  } cases[] = {
      {"two numbers", {{"x", "m", "", number(2)}, {"y", "m", "", number(3)}}, "x = 2 m;  y = 3 m", std::nullopt},
      {"too long together",
       {{"x", "m", "", number(2)}, {"y", "", "", std::string(46, 'y')}}, "x = 2 m", "y"},
      {"text headline",
       {{"x", "", "", "underdamped"}, {"k", "", "", number(2)}}, "x = underdamped;  k = 2", "x"},
      {"long text headline",
       {{"x", "", "", std::string(48, 'q')}, {"k_form", "", "", "s"}, {"k", "", "", number(2.345)}},
       "k = 2.345;  x = " + std::string(48, 'q'), "x"},
      // Too long, it loses the whole value rather than cutting into it.
      {"shortened",
       {{"x", "", "", std::string(48, 'q')}, {"kk", "", "", number(2.3456)}}, "kk = 2.346; ...", "x"},
      {"skipped names", {{"r_exact", "", "", "1/3"}, {"formula", "", "", "a+b"}, {"x", "", "", true}}, "x = yes", "x"},
      {"no headline", {}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    AnswerView v = view_with(c.outputs);
    EXPECT_EQ(v.summary, c.summary) << c.label;
    EXPECT_EQ(v.first_categorical, c.categorical) << c.label;
  }
}

TEST_F(FigureViewTest, FigureInputs) {
  // Inputs are listed from the procedure's declaration, so they appear although nothing was given.
  AnswerView v = view_with({});
  // Stops the test before the fixed indexes below could run past the end.
  ASSERT_GE(v.inputs.size(), 8u);
  EXPECT_EQ(v.primary, "x");
  // The unit comes from the input's kind: length gives m, and a plain number gives an empty unit.
  // An input without a declared type, such as b, reports "number".
  EXPECT_EQ(v.inputs[0].unit, "m");
  EXPECT_EQ(v.inputs[1].unit, "");
  EXPECT_EQ(v.inputs[1].type, "number");
  EXPECT_EQ(v.inputs[3].type, "integer");
}

// Candidates come from scalars first, then from vector elements; matrix entries are used when
// there is nothing else. At most two numbers are taken from a text and at most the first six
// elements from a vector, with positions counted from 1. In a formula, decimals, long digit runs
// and digits inside names such as x1 are left out, and a minus sign is not part of the number, so
// x-5 gives 5.
TEST_F(FigureViewTest, KnobCandidates) {
  std::string ten = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10";
  // Builds a matrix of 21 rows by 20 columns, 420 entries, which gives no candidates, while the
  // 2x2 matrix gives all four of its entries.
  std::string big_matrix = "[";
  for (int r = 0; r < 21; ++r) {
    big_matrix += r ? ", [" : "[";
    for (int c = 0; c < 20; ++c) big_matrix += c ? ", 1" : "1";
    big_matrix += "]";
  }
  big_matrix += "]";
  using S = std::vector<std::string>;
  // given is a list of pairs, so one symbol may occur several times. The "integers" case uses this
  // to try four values for n: 7 is kept, while 2.5, a value with a unit and 2e15 are dropped.
  struct Case {
    const char* label;
    GivenInputs given;
    S expected;
  } cases[] = {
      {"expression", {{"f", in_text("3*x + 12.5")}}, {"the number 3 in f=3"}},
      {"assignments", {{"f", in_text("A=1, B=0")}}, {}},
      {"formula", {{"f", in_text("x1 and x2")}}, {}},
      {"minus", {{"f", in_text("x-5")}}, {"the number in f=5"}},
      {"two of three", {{"f", in_text("1 2 3")}}, {"the number 1 in f=1", "the number 2 in f=2"}},
      {"long runs", {{"f", in_text("1234567 12 .5")}}, {"the number 12 in f=12"}},
      // A number the text writes more than once is named by which it is,
      // among all of its kind the text writes; a power as a power, among
      // the powers. Beside other numbers, one is named by its digits.
      {"twice", {{"f", in_text("y^2 - 2")}}, {"the power 2 in f=2", "the second 2 in f=2"}},
      {"three times", {{"f", in_text("3*y^2 + 2*y - 2")}}, {"the number 3 in f=3", "the power 2 in f=2"}},
      {"two powers alike", {{"f", in_text("x^2 + y ** (-2)")}}, {"the first power 2 in f=2", "the second power 2 in f=2"}},
      {"alike digits, other numbers", {{"f", in_text("12*y - 2")}}, {"the number 12 in f=12", "the number 2 in f=2"}},
      {"one number beside a decimal", {{"f", in_text("y^2 - 1.5")}}, {"the power 2 in f=2"}},
      // A number in scientific form is one number, not an integer and an
      // exponent beside it.
      {"scientific form", {{"f", in_text("-1e-9*x - 1e-9*y")}}, {}},
      {"exponent", {{"f", in_text("exp(-1e9*t)")}}, {}},
      {"scientific and plain", {{"f", in_text("2.5E+3*x + 7*e-1 + 3e")}}, {"the number 7 in f=7", "the number 1 in f=1"}},
      {"vector of 10", {{"v", in_text(ten)}}, {"v[1]=1", "v[2]=2", "v[3]=3", "v[4]=4", "v[5]=5", "v[6]=6"}},
      {"matrix 2x2", {{"M", in_text("[[1, 2], [3, 4]]")}}, {"M[1,1]=1", "M[1,2]=2", "M[2,1]=3", "M[2,2]=4"}},
      {"matrix 21x20", {{"M", in_text(big_matrix)}}, {}},
      {"matrix only when nothing else", {{"a", in_int(1)}, {"M", in_text("[[1, 2], [3, 4]]")}}, {"a=1"}},
      {"numbers then vector",
       {{"v", in_text(ten)}, {"a", in_text("2 m")}, {"b", in_int(3)}, {"c", in_float(4)}},
       {"a=2", "b=3", "c=4", "v[1]=1", "v[2]=2", "v[3]=3", "v[4]=4", "v[5]=5", "v[6]=6"}},
      {"integers", {{"n", in_text("7")}, {"n", in_float(2.5)}, {"n", in_text("3 m")}, {"n", in_float(2e15)}}, {"n=7"}},
      {"unreadable", {{"a", in_text("two")}, {"b", in_text("2*x")}, {"zz", in_int(1)}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(candidate_symbols(c.given), c.expected) << c.label;

  // Twelve scalars and a vector of ten compete for ten places. They are filled in the order given:
  // a, b, c and then p1 to p7, so p8, p9 and all vector elements fall out.
  GivenInputs twelve;
  for (const char* p : {"a", "b", "c", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}) twelve.emplace_back(p, in_int(1));
  twelve.emplace_back("v", in_text(ten));
  EXPECT_EQ(candidate_symbols(twelve).size(), 10u);
  EXPECT_EQ(candidate_symbols(twelve).back(), "p7=1");

  // The unit is the one the request wrote, cm, not the m of the kind. The label is the input's
  // meaning, and for b, whose meaning is empty, its symbol.
  std::vector<Knob> knobs = knob_candidates(view_with({}, {{"a", in_text("2 cm")}, {"b", in_int(3)}}));
  ASSERT_EQ(knobs.size(), 2u);
  EXPECT_EQ(knobs[0].unit, "cm");
  EXPECT_EQ(knobs[0].label, "length a");
  EXPECT_EQ(knobs[1].label, "b");
  EXPECT_EQ(knobs[1].unit, "");

  // Titles and axes name which of the two it is, the text beside it.
  const std::vector<Knob> twice = knob_candidates(view_with({}, {{"f", in_text("y^2 - 2")}}));
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0].label, "the power 2 in f (y^2 - 2)");
  EXPECT_EQ(twice[1].label, "the second 2 in f (y^2 - 2)");
  // A power is whole, as a polynomial's are; a coefficient is a real
  // number.
  EXPECT_TRUE(twice[0].integer);
  EXPECT_FALSE(twice[1].integer);
  // With 10 as the limit the title name leaves out the bracketed formula that the full label
  // carries.
  EXPECT_EQ(knob_title_name(twice[1], 10), "the second 2 in f");
  // A lone number has the symbol "the number in f", without digits; text_number_name puts the 5
  // in.
  EXPECT_EQ(text_number_name(knob_candidates(view_with({}, {{"f", in_text("x-5")}})).front()), "the number 5 in f");

  // The number of knobs to probe grows with the number passed in, 25 giving two and 9 giving one,
  // and it stays at one even for 0.
  EXPECT_EQ(knobs_to_probe(25), 2u);
  EXPECT_EQ(knobs_to_probe(9), 1u);
  EXPECT_EQ(knobs_to_probe(0), 1u);
}

// A sweep of a time stays where the request asks: at times from 0 when the
// request's own time is not negative (a run backwards from 0, or an
// exponential at a negative time, is no neighbourhood of it). Time steps,
// half-lives and other inputs keep their ranges; a time below 0 keeps its.
TEST_F(FigureViewTest, TimesSweepFromZero) {
  // The wide range reaches twice the value's size to both sides and is then cut at min. For t =
  // 9.8 that is -9.8 to 29.4, cut to 0 to 29.4; for t = -2 there is no min and it stays -6 to 2. A
  // value of 0 has no size to scale by and gets 0 to 3. The declared min of s applies rather than
  // 0: 5 gives -5 to 15, cut to 2 to 15.
  struct Case {
    const char* symbol;
    double value;
    std::optional<double> min;
    std::pair<double, double> wide;  // the range of a knob of the wide class
  } cases[] = {
      {"t", 9.8, 0.0, {0, 29.4}},         {"t", 0, 0.0, {0, 3}},           {"t0", 1, 0.0, {0, 3}},
      {"t1", 2, 0.0, {0, 6}},             {"t", -2, std::nullopt, {-6, 2}}, {"dt", 0.5, std::nullopt, {-0.5, 1.5}},
      {"T", 3, std::nullopt, {-3, 9}},    {"s", 5, 2.0, {2, 15}},
  };
  for (const Case& c : cases) {
    Outcome none;
    std::vector<Knob> knobs = knob_candidates(read_answer_view(engine, "timed", none, {}, {{c.symbol, in_float(c.value)}}));
    ASSERT_EQ(knobs.size(), 1u) << c.symbol;
    EXPECT_EQ(knobs[0].min, c.min) << c.symbol << " = " << c.value;
    // Set by hand, because sweep_range depends on the scale class and these knobs have not been
    // through find_knobs.
    knobs[0].scale = ScaleClass::Wide;
    const auto [lo, hi] = sweep_range(knobs[0]);
    EXPECT_DOUBLE_EQ(lo, c.wide.first) << c.symbol << " = " << c.value;
    EXPECT_DOUBLE_EQ(hi, c.wide.second) << c.symbol << " = " << c.value;
  }
}

TEST_F(FigureViewTest, NodeNumbersAreNotKnobs) {
  // 3 names a node: as a number it is dropped, as an integer kept; 1e20 names none.
  GivenInputs given = {{"g", in_text("1-2; 2-3")}, {"a", in_int(3)}, {"n", in_int(3)}, {"b", in_float(1e20)}};
  EXPECT_EQ(candidate_symbols(given), (std::vector<std::string>{"n=3", "b=1e+20"}));
  // Node 2 stands in both edges but is named once.
  EXPECT_EQ(edge_node_names(view_with({}, given)), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(FigureViewTest, ProbesOfAnIntegerKnob) {
  // y changes at 6 and 8 alone, so the wider probes at 4 and 10 see nothing and the knob is found
  // by the single steps next to 7.
  reacting = [](double n) { return n == 6 || n == 8 ? 2.0 : 1.0; };
  const GivenInputs given = {{"n", in_int(7)}};
  AnswerView view = view_of("count", given);
  g_asked.clear();
  SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, 200, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::vector<Knob> knobs = find_knobs(budget, view);
  // The wide pair comes first, 7 less and plus 3, which is 40 percent of 7 rounded to a whole
  // number, then the neighbours. The exact list also shows that building and calibrating the
  // budget runs no solve.
  EXPECT_EQ(g_asked, (std::vector<double>{4, 10, 6, 8}));
  ASSERT_EQ(knobs.size(), 1u);
  // y goes from 1 to 2, a change of 1. The categorical output is named although the verdict stayed
  // "low" in these probes.
  EXPECT_EQ(knobs[0].score, 1.0);
  EXPECT_EQ(knobs[0].scale, ScaleClass::None);
  EXPECT_EQ(knobs[0].series, (Refs{{"y", {}}}));
  EXPECT_EQ(knobs[0].categorical, "verdict");
}

TEST_F(FigureViewTest, StepsSetStopsAfterEightAnswers) {
  // Both outputs stay the same around 100, so no early finding cuts the search short and the full
  // order of probes shows in the log.
  AnswerView view = view_of("count", {{"n", in_int(100)}});
  g_asked.clear();
  SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, 200, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  EXPECT_TRUE(find_knobs(budget, view).empty());
  // The first ten values move outward from 100 in pairs, lower one first. The second round starts
  // again from 99 and ends after eight answers, and its values are solved anew rather than taken
  // from the first round.
  EXPECT_EQ(g_asked, (std::vector<double>{99, 101, 98, 102, 97, 103, 96, 104, 94, 106,  //
                                          99, 101, 98, 102, 97, 103, 96, 104}));
}

TEST_F(FigureViewTest, CategoricalChangeAloneMakesAKnob) {
  // With n = 7 the verdict is "low"; the probe at 10 passes 8 and turns it to "high" while y stays
  // 1. The knob therefore has no series and a score of 1. r changes nothing and is left out.
  threshold = 8;
  AnswerView view = view_of("count", {{"n", in_int(7)}, {"r", in_float(2)}});
  SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, 200, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::vector<Knob> knobs = find_knobs(budget, view);
  ASSERT_EQ(knobs.size(), 1u);
  EXPECT_EQ(knob_symbol(knobs[0]), "n");
  EXPECT_EQ(knobs[0].score, 1.0);
  EXPECT_TRUE(knobs[0].series.empty());
  EXPECT_EQ(knobs[0].categorical, "verdict");
}

TEST_F(FigureViewTest, RankingByChange) {
  // Replaces the procedure after the engine was built; the scores below rely on the solver finding
  // the new one. Here y is n + 10 r, which is 25 at the base point, so r moves it by 8 and n by 2.
  // The ranking follows these changes, not the order in which the inputs were given.
  procedures()["count"] = [](const CoercedInputs& in) -> NativeResult {
    return answer({{"y", number(num(in, "n") + 10 * num(in, "r"))}, {"verdict", "same"}});
  };
  AnswerView view = view_of("count", {{"n", in_int(5)}, {"r", in_float(2)}});
  SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, 200, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::vector<Knob> knobs = find_knobs(budget, view);
  ASSERT_EQ(knobs.size(), 2u);
  EXPECT_EQ(knob_symbol(knobs[0]), "r");
  EXPECT_NEAR(knobs[0].score, 8.0, 1e-12);  // r from 2 to 1.2 or 2.8
  EXPECT_EQ(knob_symbol(knobs[1]), "n");
  EXPECT_EQ(knobs[1].score, 2.0);  // n from 5 to 3 or 7
}

// With few runs to spend, find_knobs picks a knob without solving anything, hence the empty log
// and the fixed score of 1. Two inputs are given, but a single knob comes back.
TEST_F(FigureViewTest, QuickPath) {
  AnswerView view = view_of("count", {{"n", in_int(100)}, {"r", in_float(2)}});
  for (uint64_t runs : {1u, 5u, 9u}) {
    SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, runs, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    g_asked.clear();
    std::vector<Knob> knobs = find_knobs(budget, view);
    EXPECT_TRUE(g_asked.empty());
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_EQ(knobs[0].score, 1.0);
    // For an integer the values are fractions of 100 in ever finer steps: 1/2, 1/4, 3/4, 1/8, 3/8,
    // 1/16, 7/8, 1/32, rounded to whole numbers, so 12.5 becomes 13 and 6.25 becomes 6. With 5 or
    // 9 runs no list is set.
    if (runs < 3) {
      EXPECT_EQ(knobs[0].explicit_values, (std::vector<double>{50, 25, 75, 13, 38, 6, 88, 3}));
      EXPECT_EQ(knobs[0].scale, ScaleClass::Log);
    } else {
      EXPECT_FALSE(knobs[0].explicit_values.has_value());
    }
  }
  // Here the knob taken is the real-valued r, and with 5 runs it does get a list: 30 percent below
  // and above its value of 2.
  AnswerView real = view_of("count", {{"r", in_float(2)}, {"n", in_int(1)}});
  SampleBudget budget = make_sample_budget(engine, "count", std::nullopt, 5, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  std::vector<Knob> knobs = find_knobs(budget, real);
  ASSERT_EQ(knobs.size(), 1u);
  EXPECT_EQ(knobs[0].explicit_values, (std::vector<double>{0.7 * 2, 1.3 * 2}));
}

}  // namespace figures_view_test
}  // namespace vq
