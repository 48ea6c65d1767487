// The action executor: each window action on a window state built for the
// case (a capability page with inputs that take units, choices and flags, a
// formula, figures), with the sentence of every refusal.
#include "app/executor.h"

#include <gtest/gtest.h>

#include "app/state.h"
#include "compute/answer.h"
#include "data/model_store.h"
#include "support/harness.h"

namespace vq {
namespace executor_test {

using testing::Harness;
using testing::HarnessOptions;

// Builds window states by hand, applies actions to them through apply_action and compares the
// state and the outcome text they leave. The helpers make a capability page in memory; a test puts
// it into h.state().page, and the fixture passes that state with a new FrameContext to the
// executor. The result is flattened to one string, so success, a returned JSON value and a refusal
// are compared alike. Steps within a test share one state, so their order matters: later
// expectations rest on what earlier actions left.
CapabilityInput input(std::string name, std::string value, std::string base_unit, std::string type = "number",
                      std::vector<std::string> choices = {}, bool required = true) {
  CapabilityInput in;
  in.name = std::move(name);
  // Reads in.name, since the parameter was moved from on the line before.
  in.meaning = "the " + in.name;
  // Value and example start equal, so a test can see a change and its undoing: y is built with
  // "1", set to "2", and reads "1" again after a Reset.
  in.value = in.example_value = std::move(value);
  // Copied here, not moved, because the next line still needs the string for the two unit fields.
  in.base_unit = base_unit;
  in.unit = in.example_unit = std::move(base_unit);
  in.type = std::move(type);
  in.choices = std::move(choices);
  in.required = required;
  return in;
}

// A capability page of test inputs: m (no unit), R1 (ohm), method (an
// optional choice), flag (a boolean), y; a formula when asked, solving for y.
CapabilityPage test_page(bool formula = false, size_t figures = 0) {
  CapabilityPage page;
  page.id = "test_capability";
  page.title = "Test capability";
  page.model = model_table()[0];  // computations of the test page are refused by the engine
  page.form.id = page.id;
  // method is the one input built with required false. That is what lets SetsInputs empty it with
  // "default", while the required flag refuses the same word.
  page.form.inputs = {input("m", "2", "1"), input("R1", "100", "ohm"),
                      input("method", "euler", "", "choice", {"euler", "rk4"}, false),
                      input("flag", "true", "", "boolean"), input("y", "1", "m")};
  page.form.relation = formula;
  // Both start at y, so y is the unknown at first, and Reset has a default to return to once Find
  // has moved target to m.
  if (formula) page.form.target = page.form.default_target = "y";
  const char* titles[] = {"Undamped motion", "Damped oscillator", "Phase portrait"};
  for (size_t i = 0; i < figures; ++i) {
    FigureSlot slot;
    // The titles repeat from the fourth figure on. Of the first three, two hold "damped" when case
    // is ignored, which the Enlarge checks in Figures rely on.
    slot.figure.title = titles[i % 3];
    page.figures.push_back(slot);
  }
  return page;
}

// GoogleTest constructs the fixture anew for each test, so a page or pending request never carries
// over from one test to the next.
class ExecutorTest : public ::testing::Test {
 protected:
  Harness h;
  // A member and not a constant, because WindowActions narrows the window between two actions.
  float width = 1320;

  // Applies one action with its own context, as if in a frame of its own: only h.state() lives on
  // from one call to the next.
  BasicResult<JsonValue, std::string> run(const Action& action) {
    FrameContext ctx;
    ctx.now = h.now();
    ctx.screen_width = width;
    ctx.screen_height = 860;
    BasicResult<JsonValue, std::string> r = apply_action(h.state(), ctx, action);
    // The context ends with this call, so its wanted size is saved here. It is overwritten on
    // every run and tells of the last action only.
    last_size = ctx.want_size;
    return r;
  }
  // Gives the refusal's sentence, "ok" for a success with a null value, or the value's JSON text,
  // such as {"results":0}.
  std::string outcome(const Action& action) {
    BasicResult<JsonValue, std::string> r = run(action);
    if (!r.ok()) return r.error();
    return r.value().is_null() ? "ok" : json_write(r.value()).text;
  }
  // std::get throws when another kind of page is open, so a test must set or open a capability
  // page first. The reference points into the state and must not be held while the page is
  // replaced.
  CapabilityPage& page() { return std::get<CapabilityPage>(h.state().page); }
  // Matches the exact spelling, unlike the executor, so a check always names the input it means.
  CapabilityInput& in(const std::string& name) {
    for (CapabilityInput& i : page().form.inputs)
      if (i.name == name) return i;
    // An exception out of the test body is reported by GoogleTest as a failure, so a mistyped name
    // cannot pass unnoticed.
    throw std::runtime_error("no input " + name);
  }
  std::optional<std::pair<float, float>> last_size;
};

// A unit is split from the text only where the input has one: "120 ohm" on R1 becomes 120 and ohm,
// while "3 kg" on the unitless m stays whole as its value.
TEST_F(ExecutorTest, SetsInputs) {
  h.state().page = test_page();
  struct Case {
    act::Set set;
    // input names the input examined afterwards. It differs from the one set where that does not
    // exist: the refused "q" is checked on m.
    std::string outcome, input, value, unit;
  };
  // The rows run in order on one page, so a refusal is checked against what an earlier row left:
  // "YES" is refused and flag still reads false, and after "q" m still reads 4 from the second
  // row.
  const Case cases[] = {
      {{"m", "3 kg", std::nullopt}, "ok", "m", "3 kg", "1"},
      {{"M", " 4 ", std::nullopt}, "ok", "m", "4", "1"},
      {{"R1", "120 ohm", std::nullopt}, "ok", "R1", "120", "ohm"},
      {{"r1", "130", std::nullopt}, "ok", "R1", "130", "ohm"},  // the unit stays
      {{"R1", "140", " kohm "}, "ok", "R1", "140", "kohm"},
      {{"method", "RK4", std::nullopt}, "ok", "method", "rk4", ""},
      {{"flag", "FALSE", std::nullopt}, "ok", "flag", "false", ""},
      {{"flag", "YES", std::nullopt}, "flag is one of: true, false", "flag", "false", ""},
      {{"method", "Default", std::nullopt}, "ok", "method", "", ""},
      {{"flag", "default", std::nullopt}, "flag is one of: true, false", "flag", "false", ""},
      {{"method", "heun", std::nullopt}, "method is one of: euler, rk4", "method", "", ""},
      {{"q", "1", std::nullopt}, "the open capability has no input \"q\"", "m", "4", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.set), c.outcome) << format_action(c.set);
    EXPECT_EQ(in(c.input).value, c.value) << format_action(c.set);
    EXPECT_EQ(in(c.input).unit, c.unit) << format_action(c.set);
  }
  EXPECT_TRUE(page().edited);
  // The last accepted row emptied method. The refused flag and "q" rows after it must not have
  // taken the focus.
  EXPECT_EQ(page().focus_input, "method");
  // run hands h.now() to the executor as the frame's time, so the two can be compared exactly.
  EXPECT_EQ(h.state().last_input_change, h.now());
}

// The symbol as typed names its input: t is the time beside the half-life T,
// t1 the time beside the temperature T1. The case is forgiven only where no
// input is written as typed and one input alone matches without it.
TEST_F(ExecutorTest, SetsTheInputOfTheSymbolAsTyped) {
  struct Case {
    const char* typed;
    const char* input;  // the input set to 7; empty: none
  };
  const Case cases[] = {
      {"t", "t"}, {"T", "T"}, {"t1", "t1"}, {"T1", "T1"}, {"Ta", "Ta"}, {"ta", "Ta"}, {"TA", "Ta"}, {"n0", "N0"},
      {"ab", ""},  // Ab and aB: either without case, so neither
      {"AB", ""},
  };
  for (const Case& c : cases) {
    // A new page for each case, or the 7 set by one case would still be there in the next.
    h.state().page = test_page();
    page().form.inputs = {input("N0", "100", "1"), input("T", "3", "1"),  input("t", "9", "1"),  input("T1", "60", "1"),
                          input("t1", "5", "1"),   input("Ta", "20", "1"), input("Ab", "1", "1"), input("aB", "2", "1")};
    // A copy, since the action writes into the very vector it is compared with.
    const std::vector<CapabilityInput> before = page().form.inputs;
    const std::string expected =
        c.input[0] == '\0' ? "the open capability has no input \"" + std::string(c.typed) + "\"" : "ok";
    EXPECT_EQ(outcome(act::Set{c.typed, "7", std::nullopt}), expected) << c.typed;
    for (size_t i = 0; i < before.size(); ++i) {
      const CapabilityInput& now = page().form.inputs[i];
      // Looks at every input, not just the one meant, to catch a value landing on its neighbour.
      // No input starts at 7, so a wrong write shows; with an empty c.input no name matches and
      // all must be unchanged.
      EXPECT_EQ(now.value, now.name == c.input ? "7" : before[i].value) << c.typed << " " << now.name;
    }
  }
}

// The unit comes in its own field here. Written inside the value, as with "3 kg" in SetsInputs,
// the same text is accepted.
TEST_F(ExecutorTest, AUnitOnAnInputWithoutOneChangesNothing) {
  h.state().page = test_page();
  EXPECT_EQ(outcome(act::Set{"m", "3", "kg"}), "m has no unit");
  EXPECT_EQ(in("m").value, "2");
  // The refusal has to come before any write: neither the edited mark, the time of change nor the
  // focus may be touched.
  EXPECT_FALSE(page().edited);
  EXPECT_FALSE(h.state().last_input_change);
  EXPECT_FALSE(page().focus_input);
}

TEST_F(ExecutorTest, FindsTheUnknownOfAFormula) {
  h.state().page = test_page(/*formula=*/true);
  // The unknown is not an input: y is refused while it is the target and accepted below, once Find
  // has made m the target.
  EXPECT_EQ(outcome(act::Set{"y", "2", std::nullopt}), "the open capability has no input \"y\"");
  EXPECT_EQ(outcome(act::Find{"M"}), "ok");
  EXPECT_EQ(page().form.target, "m");
  EXPECT_EQ(outcome(act::Set{"y", "2", std::nullopt}), "ok");
  EXPECT_EQ(outcome(act::Find{"z"}), "the formula has no symbol \"z\"");
  // Undoes both changes at once: the target goes back from m to y and y's value from 2 to 1.
  EXPECT_EQ(outcome(act::Reset{}), "ok");
  EXPECT_EQ(page().form.target, "y");
  EXPECT_EQ(in("y").value, "1");
  EXPECT_FALSE(page().edited);

  h.state().page = test_page(/*formula=*/false);
  EXPECT_EQ(outcome(act::Find{"m"}),
            "this capability is a procedure: its outputs are fixed (find is for a formula)");
}

TEST_F(ExecutorTest, TabsOfThePage) {
  EXPECT_EQ(outcome(act::Tab{Panel::Figures}), "no capability is open (open one first)");
  h.state().page = test_page();
  // The two layouts keep separate tabs with different starting values, so the checks below can
  // tell which one an action moved.
  EXPECT_EQ(page().narrow_tab, Panel::Inputs);
  EXPECT_EQ(page().wide_tab, Panel::Figures);
  (void)run(act::Tab{Panel::Explanation});
  EXPECT_EQ(page().narrow_tab, Panel::Explanation);
  EXPECT_EQ(page().wide_tab, Panel::Explanation);
  (void)run(act::Tab{Panel::Inputs});
  EXPECT_EQ(page().narrow_tab, Panel::Inputs);
  // Inputs moves only the narrow layout's tab; the wide one keeps the panel it had.
  EXPECT_EQ(page().wide_tab, Panel::Explanation);
  (void)run(act::Tab{Panel::Figures});
  EXPECT_EQ(page().wide_tab, Panel::Figures);
}

TEST_F(ExecutorTest, Figures) {
  EXPECT_EQ(outcome(act::NextFigure{}), "no capability is open");
  h.state().page = test_page(false, 0);
  EXPECT_EQ(outcome(act::Figure{ScreenRef::numbered(1)}), "there is no figure on screen");
  h.state().page = test_page(false, 3);
  // Numbers on screen count from 1, indexes from 0: with three figures, number 3 is index 2 and
  // number 5 is refused.
  EXPECT_EQ(outcome(act::Figure{ScreenRef::numbered(5)}), "there is no number 5: 3 on screen");
  (void)run(act::Figure{ScreenRef::numbered(3)});
  (void)run(act::NextFigure{});
  // Stepping wraps at both ends: from index 2 next gives 0, and previous then gives 2 again.
  EXPECT_EQ(page().selected_figure, 0u);
  (void)run(act::PreviousFigure{});
  EXPECT_EQ(page().selected_figure, 2u);
  (void)run(act::Enlarge{ScreenRef::titled("damped")});
  // "damped" is no whole title, and the first title containing it wins: "Undamped motion" at index
  // 0. The full title below, in any case, finds index 1.
  EXPECT_EQ(h.state().enlarged_index, 0u);
  (void)run(act::Enlarge{ScreenRef::titled("damped oscillator")});
  EXPECT_EQ(h.state().enlarged_index, 1u);
  (void)run(act::NextFigure{});
  // With a figure enlarged, stepping moves the enlarged one, here from 1 to 2.
  EXPECT_EQ(h.state().enlarged_index, 2u);
  EXPECT_EQ(page().selected_figure, 2u);
  EXPECT_EQ(outcome(act::Enlarge{ScreenRef::titled("Bode")}), "nothing titled \"Bode\" on screen");

  // Close takes the enlarged figure first, then the About box.
  h.state().about_open = true;
  EXPECT_EQ(outcome(act::Close{}), "ok");
  EXPECT_FALSE(h.state().enlarged_index);
  EXPECT_TRUE(h.state().about_open);
  EXPECT_EQ(outcome(act::Close{}), "ok");
  EXPECT_FALSE(h.state().about_open);
  EXPECT_EQ(outcome(act::Close{}), "nothing to close (no enlarged figure, no About box)");
}

TEST_F(ExecutorTest, OpensModelsAndCapabilitiesByName) {
  EXPECT_EQ(outcome(act::Open{"other", std::nullopt}), "no model \"other\" in this app");
  EXPECT_EQ(outcome(act::Open{"differential_equations", "nope"}),
            "no capability \"nope\" in Differential Equations");
  // Starts away from the home page, so that the HomePage expected below shows a real change.
  h.state().page = ModelPage{"differential_equations"};
  EXPECT_EQ(outcome(act::Open{"Differential-Equations", std::nullopt}), "ok");
  // Opening the model by itself leads to the home page, not to a ModelPage. Case and the separator
  // are forgiven in the name.
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page));
  EXPECT_EQ(h.state().open_path, (std::pair<std::string, std::string>{"differential_equations", ""}));

  EXPECT_EQ(outcome(act::Open{"differential_equations", "DAMPED OSCILLATOR PARAMETERS"}), "ok");
  EXPECT_EQ(page().id, "damped_oscillator_parameters");
  // Opening a capability also starts its computation; no Compute action is needed.
  EXPECT_TRUE(page().computing);
  EXPECT_EQ(h.state().open_path,
            (std::pair<std::string, std::string>{"differential_equations", "damped_oscillator_parameters"}));

  // A capability whose row the navigation shows: the navigation stays put.
  ScreenItem row;
  // The key joins model and capability with a slash. The executor looks for it in the record of
  // the previous screen.
  row.key = "differential_equations/half_life_decay";
  row.visible = true;
  h.state().previous_screen_record.items.push_back(row);
  EXPECT_EQ(outcome(act::Open{"differential equations", "half_life_decay"}), "ok");
  EXPECT_EQ(page().id, "half_life_decay");
  // The capability half is empty, unlike after the open above, where no visible row was recorded.
  EXPECT_EQ(h.state().open_path, (std::pair<std::string, std::string>{"differential_equations", ""}));
}

TEST_F(ExecutorTest, ScrollsAreasOnScreen) {
  // An empty entry is enough: the lookup asks whether the area was on screen, not where it stood.
  h.state().previous_screen_record.scroll_areas["model"] = {};
  EXPECT_EQ(outcome(act::Scroll{"answer", ScrollAmount::top()}), "the answer region is not on screen");
  EXPECT_FALSE(h.state().scroll_request);
  // The home page's list answers to "home" as well as "model".
  EXPECT_EQ(outcome(act::Scroll{"home", ScrollAmount::by(300)}), "ok");
  ASSERT_TRUE(h.state().scroll_request);
  // The request must carry the recorded area's name, "model", and not the word that was typed.
  EXPECT_EQ(h.state().scroll_request->area, "model");
  EXPECT_EQ(h.state().scroll_request->amount, ScrollRequest::Amount::Points);
  EXPECT_EQ(h.state().scroll_request->points, 300.0f);
  EXPECT_EQ(outcome(act::Scroll{"model", ScrollAmount::bottom()}), "ok");
  EXPECT_EQ(h.state().scroll_request->amount, ScrollRequest::Amount::Bottom);
  h.state().page = ModelPage{"differential_equations"};
  // "model" is still in the record, but it answers to "home" only while the home page is open.
  EXPECT_EQ(outcome(act::Scroll{"home", ScrollAmount::top()}), "the home region is not on screen");
}

TEST_F(ExecutorTest, WindowActions) {
  EXPECT_EQ(outcome(act::Resize{1000, 700}), "ok");
  EXPECT_EQ(last_size, (std::pair{1000.0f, 700.0f}));

  // Toggling the navigation takes what is shown now.
  width = 1000;
  (void)run(act::Nav{ShowHide::Toggle});
  EXPECT_EQ(h.state().navigation_mode, NavigationMode::Hidden);
  // Back to Automatic, because the toggle above left Hidden, from which a toggle would give Shown
  // at any width. This way the width decides: shown at 1000, so it hides; hidden at 800, so it
  // shows.
  h.state().navigation_mode = NavigationMode::Automatic;
  width = 800;
  (void)run(act::Nav{ShowHide::Toggle});
  EXPECT_EQ(h.state().navigation_mode, NavigationMode::Shown);

  bool dark = h.state().dark;
  (void)run(act::Theme{ThemeChoice::Toggle});
  (void)run(act::Theme{ThemeChoice::Toggle});
  // Compared with the theme read at the start, so the test does not depend on which one is the
  // default.
  EXPECT_EQ(h.state().dark, dark);

  // The driver's own steps change nothing here.
  for (const Action& a : std::vector<Action>{act::Wait{5}, act::Quit{}, act::Screenshot{"s.png", std::nullopt},
                                             act::Intent{"go home", true}, act::RecordStop{}})
    EXPECT_EQ(outcome(a), "ok") << format_action(a);
  EXPECT_TRUE(std::holds_alternative<HomePage>(h.state().page));
}

TEST_F(ExecutorTest, CopiesTheAnswer) {
  EXPECT_EQ(outcome(act::CopyAnswer{}), "no capability is open");
  h.state().page = test_page();
  EXPECT_EQ(outcome(act::CopyAnswer{}), "there is no answer to copy");
  Answer answer;
  answer.outcome = "SOLVED";
  answer.solved = true;
  // The row holds a short text, 4.2, and a full one, 4.2000000001. The copy must take the full
  // one.
  answer.rows = {AnswerRow{"x", "distance", "4.2", "4.2000000001", "m"}};
  page().answer = answer;
  EXPECT_EQ(outcome(act::CopyAnswer{}), R"({"copied":"4.2000000001 m"})");
  page().answer->rows[0].unit = "";
  // Without a unit there is no trailing space either.
  EXPECT_EQ(outcome(act::CopyAnswer{}), R"({"copied":"4.2000000001"})");
  // The row is still there; an unsolved answer is refused whatever it holds.
  page().answer->solved = false;
  EXPECT_EQ(outcome(act::CopyAnswer{}), "there is no answer to copy");
}

TEST_F(ExecutorTest, SearchesAndChooses) {
  EXPECT_EQ(outcome(act::Search{""}), R"({"results":0})");
  EXPECT_EQ(outcome(act::Choose{1}), "there are no search results (search first)");
  BasicResult<JsonValue, std::string> found = run(act::Search{"logistic"});
  ASSERT_TRUE(found.ok());
  // The count is taken from the search's own result, so the refusal below can be checked without
  // fixing the catalog's size.
  std::string results = json_write(*found.value().find("results")).text;
  ASSERT_NE(results, "0");
  EXPECT_EQ(outcome(act::Choose{99}), "there are " + results + " search results, not 99");
  // Set away from 0, so that the index 0 left by Choose{1} is seen to be written.
  h.state().selected_result = 5;
  EXPECT_EQ(outcome(act::Choose{1}), "ok");
  EXPECT_EQ(h.state().selected_result, 0u);
  EXPECT_TRUE(std::holds_alternative<CapabilityPage>(h.state().page));
}

TEST_F(ExecutorTest, NeedsACapabilityPage) {
  for (const Action& a : std::vector<Action>{act::Set{"m", "1", std::nullopt}, act::Find{"m"}, act::Compute{},
                                             act::Reset{}, act::Tab{Panel::Inputs}})
    EXPECT_EQ(outcome(a), "no capability is open (open one first)") << format_action(a);
  // Blanks alone count as no question.
  EXPECT_EQ(outcome(act::Ask{"  "}), "give a question");
  EXPECT_EQ(outcome(act::Reading{ScreenRef::numbered(1)}), "no question's reading is on screen");
  EXPECT_EQ(outcome(act::CloseReading{}), "no question's banner is on screen");
}

}  // namespace executor_test
}  // namespace vq
