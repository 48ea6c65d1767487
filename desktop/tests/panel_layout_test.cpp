// The panels' geometry and texts: the central layout, answer estimates,
// figure grids, timings, input editor widths, the ask hint and the small
// texts of the reading panel and the figures.
#include "app/panel_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/unicode.h"
#include "compute/answer.h"
#include "compute/figure_draw.h"

namespace vq {
namespace panel_layout_test {

using State = AnswerShape::State;

// Exact equality works because each expected height is a whole number that a float holds without
// rounding.
TEST(PanelLayout, AnswerHeightEstimate) {
  struct Case {
    AnswerShape shape;
    float expected;
    const char* label;
  };
  // A shape lists its state, message length in bytes, row count, length of the first value, and
  // whether there are assumptions. The cases stand on both sides of each step: the 71st message
  // byte adds 20 (130 to 150), and the 41st character of the first value adds 14 (142 to 156, or
  // 288 to 302 with five rows). No rows and one row give the same 142.
  const Case cases[] = {
      {{State::None}, 150, "no answer"},
      {{State::Unsolved, 0}, 110, "unsolved, empty message"},
      {{State::Unsolved, 70}, 130, "unsolved, 70 bytes"},
      {{State::Unsolved, 71}, 150, "unsolved, 71 bytes"},
      {{State::Solved, 0, 0, 0, false}, 142, "solved without rows"},
      {{State::Solved, 0, 1, 40, false}, 142, "one row, 40 characters"},
      {{State::Solved, 0, 1, 41, false}, 156, "one row, 41 characters"},
      {{State::Solved, 0, 5, 3, true}, 288, "5 rows and assumptions"},
      {{State::Solved, 0, 5, 41, true}, 302, "5 rows, long first value, assumptions"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer_height_estimate(c.shape), c.expected) << c.label;
}

// The area starts at x = 0, so its right edge is also its width. The limit belongs to the wide
// side: 880 is wide and 879.9 is narrow already.
TEST(PanelLayout, NarrowAndWideAtEightHundredEighty) {
  ScreenRect area{0, 0, 880, 900};
  EXPECT_EQ(plan_central_layout(area, 100, 150, 0, 1).layout, CentralLayout::Wide);
  area.right = 879.9f;
  EXPECT_EQ(plan_central_layout(area, 100, 150, 0, 1).layout, CentralLayout::Narrow);
  EXPECT_STREQ(central_layout_name(CentralLayout::WideTabs), "wide, figures and explanation as tabs");
}

TEST(PanelLayout, NarrowAnswerHeightAndTabStrip) {
  // H = 300: at most max(H − 252, 110) = 110, whatever the estimate.
  CentralPlan small = plan_central_layout({0, 0, 700, 400}, 100, 500, 0, 1);
  // The parts stack downwards from 100: answer 110 high, gap 10, tab strip 34, gap 8, then the
  // content takes what is left, here 138. The 110 is below the usual least height of 130, so in a
  // low area the cap wins over that floor.
  EXPECT_EQ(small.answer, (ScreenRect{0, 100, 700, 210}));
  EXPECT_EQ(small.tabs, (ScreenRect{0, 220, 700, 254}));
  EXPECT_EQ(small.content, (ScreenRect{0, 262, 700, 400}));
  // H = 1000 with a long answer: 0.38 H.
  CentralPlan tall = plan_central_layout({0, 0, 700, 1100}, 100, 900, 0, 1);
  // Here H − 252 would allow 748, so the share of the height is the limit that counts: 0.38 × 1000
  // = 380.
  EXPECT_FLOAT_EQ(tall.answer.height(), 380);
  // A short answer keeps its estimate, never below 130.
  EXPECT_FLOAT_EQ(plan_central_layout({0, 0, 700, 1100}, 100, 150, 0, 1).answer.height(), 150);
  EXPECT_FLOAT_EQ(plan_central_layout({0, 0, 700, 1100}, 100, 100, 0, 1).answer.height(), 130);
}

// W is 1000 and H is 700. The area begins at x = 10, so a plan that measured from 0 instead of
// from the area's left edge would fail here.
TEST(PanelLayout, WideColumnsWithoutFigures) {
  CentralPlan plan = plan_central_layout({10, 0, 1010, 800}, 100, 150, 0, 1);
  EXPECT_EQ(plan.layout, CentralLayout::Wide);
  // L = min(600, max(0.42 W, 360)) = 420; answer clamp(150, 140, 0.5 H).
  EXPECT_EQ(plan.answer, (ScreenRect{10, 100, 430, 250}));
  // The inputs begin 14 below the answer (250 + 14) and run to the bottom of the area. The same
  // gap separates the two columns: 430 + 14 = 444.
  EXPECT_EQ(plan.inputs, (ScreenRect{10, 264, 430, 800}));
  // F = min(0.3 H, 120).
  EXPECT_EQ(plan.figures, (ScreenRect{444, 100, 1010, 220}));
  // With no figures, 0.3 H would be 210, so the 120 limit holds. The details start 14 below the
  // figures and take the rest of the column.
  EXPECT_EQ(plan.details, (ScreenRect{444, 234, 1010, 800}));
}

TEST(PanelLayout, OneFigureShrinksItsAreaToThePicture) {
  // The aspect is height over width, so a grid's width times the aspect is the height of one
  // picture.
  const float aspect = 340.0f / 520.0f;
  CentralPlan plan = plan_central_layout({0, 0, 1200, 1000}, 100, 150, 1, aspect);
  EXPECT_EQ(plan.layout, CentralLayout::Wide);
  // The left column is 0.42 × 1200 = 504 wide and the gap is 14, which leaves 682 for the right
  // column.
  float R = 1200 - (504 + 14);
  // The expected height comes from the same grid function the plan is checked against, not from a
  // fixed number. If the plan changes its height share, its 220 minimum or the last two grid
  // arguments, this call has to change with it.
  FigureGrid grid = best_figure_grid(1, aspect, R, std::max(0.64f * 900, 220.0f), 36, 64);
  EXPECT_FLOAT_EQ(plan.figures.height(), grid.width * aspect + 94);
  // The details follow the shrunken figures area directly, so height the picture does not need
  // goes to the explanation.
  EXPECT_FLOAT_EQ(plan.details.top, plan.figures.bottom + 14);
}

TEST(PanelLayout, LowAreasShowFiguresAndExplanationAsTabs) {
  // The right column starts at 420 + 14; four tall figures in F0 = 0.64 H
  // at H = 599 are at best 123.5 wide (four columns).
  const float aspect = 2.0f;
  ScreenRect area{0, 0, 1000, 699};
  CentralPlan low = plan_central_layout(area, 100, 150, 4, aspect);
  EXPECT_EQ(low.layout, CentralLayout::WideTabs);
  // Only the right column becomes tabs: the strip starts at x = 434 and the left column stays
  // beside it. The strip is 32 high here, against 34 in the narrow layout, with the content again
  // 8 below it.
  EXPECT_EQ(low.tabs, (ScreenRect{434, 100, 1000, 132}));
  EXPECT_EQ(low.content, (ScreenRect{434, 140, 1000, 699}));
  // H = 600: stacked, whatever the width.
  area.bottom = 700;
  // Only the height differs from the plan above, by one unit, so this pins 600 as the first height
  // that is stacked even with small pictures.
  EXPECT_EQ(plan_central_layout(area, 100, 150, 4, aspect).layout, CentralLayout::Wide);
  // H = 599 but wide pictures: stacked too.
  area.bottom = 699;
  EXPECT_EQ(plan_central_layout(area, 100, 150, 1, 0.2f).layout, CentralLayout::Wide);
}

TEST(PanelLayout, FigureGridPrefersFewerColumnsOnTies) {
  // Four square figures in a tall narrow area: one column is best.
  FigureGrid tall = best_figure_grid(4, 1, 300, 2000);
  // Two columns would be at most (300 − 12) / 2 = 144 wide, while one column can use the full 300.
  EXPECT_EQ(tall.columns, 1u);
  EXPECT_FLOAT_EQ(tall.width, 300);
  // One and two columns tie at 100: one column is limited by the height of
  // two rows, ((260 − 12) / 2 − 24), two by the width, (212 − 12) / 2.
  FigureGrid tie = best_figure_grid(2, 1, 212, 260);
  // At equal widths the smaller column count must stay, so a later candidate may replace the best
  // one only when it is strictly wider.
  EXPECT_EQ(tie.columns, 1u);
  EXPECT_FLOAT_EQ(tie.width, 100);
  // Wide and low: more columns win.
  FigureGrid wide = best_figure_grid(4, 0.5f, 2000, 200);
  // Four columns need one row, and (200 − 24) / 0.5 allows a width of 352. Two or three columns
  // need two rows, which leaves ((200 − 12) / 2 − 24) / 0.5 = 140.
  EXPECT_EQ(wide.columns, 4u);
}

// Small times are rounded, 0.5 to two decimals and 12.34 to one. From 100 on the number keeps all
// its digits and gets no padding, so 100.0 reads "100".
TEST(PanelLayout, ComputeTimes) {
  EXPECT_EQ(compute_time_text(0.5), "0.50 ms on this computer");
  EXPECT_EQ(compute_time_text(0.42), "0.42 ms on this computer");
  EXPECT_EQ(compute_time_text(12.34), "12.3 ms on this computer");
  EXPECT_EQ(compute_time_text(250.75), "250.75 ms on this computer");
  EXPECT_EQ(compute_time_text(100.0), "100 ms on this computer");
  EXPECT_EQ(compute_time_text(1234.5678), "1234.5678 ms on this computer");
}

TEST(PanelLayout, LongValuesAndTheirSizes) {
  std::string long_value(2000, '7');
  std::string shown = shortened_value_text(long_value);
  EXPECT_EQ(shown, std::string(1500, '7').append(" …"));
  std::string greek;
  for (int i = 0; i < 1501; ++i) greek += "λ";
  // Each λ takes two bytes in UTF-8. The result is 1500 letters, a space and the ellipsis, 1502
  // characters; a cut counted in bytes would keep only 750 letters and might split one elsewhere.
  EXPECT_EQ(utf8_count(shortened_value_text(greek)), 1502u);
  // A value of exactly 1500 characters is still shown whole, without the ellipsis.
  EXPECT_EQ(shortened_value_text(std::string(1500, 'x')), std::string(1500, 'x'));
  // The size drops between 40 and 41 characters, the same step at which answer_height_estimate
  // adds height. The two limits need to move together, or the estimate no longer fits the text.
  EXPECT_EQ(first_value_size(40, false), 30);
  EXPECT_EQ(first_value_size(41, false), 17);
  EXPECT_EQ(first_value_size(40, true), 22);
  EXPECT_EQ(first_value_size(41, true), 15);
}

TEST(PanelLayout, InputEditors) {
  EXPECT_EQ(input_columns(826), 2u);
  EXPECT_EQ(input_columns(825), 1u);
  // The unit "1" marks a number without dimension, so it is treated like an empty unit and gets no
  // field.
  EXPECT_FALSE(input_has_unit_field("1"));
  EXPECT_FALSE(input_has_unit_field(""));
  EXPECT_TRUE(input_has_unit_field("kg"));
  // The label takes 0.42 of the width, kept between 96 and 250: 400 gives 168, 120 would give 50.4
  // and is raised to 96, 1000 would give 420 and is cut to 250. A unit field takes its 80 from the
  // value.
  InputEditorWidths bare = input_editor_widths(400, false), with_unit = input_editor_widths(400, true);
  EXPECT_FLOAT_EQ(bare.label, 168);
  EXPECT_FLOAT_EQ(bare.value - with_unit.value, 80);
  InputEditorWidths narrow = input_editor_widths(120, true);
  EXPECT_FLOAT_EQ(narrow.label, 96);
  // Only 24 is left beside the label, less than the unit field alone needs, so the value falls
  // back to its minimum of 50 and the row is wider than the 120 given.
  EXPECT_FLOAT_EQ(narrow.value, 50);
  EXPECT_FLOAT_EQ(input_editor_widths(1000, false).label, 250);
}

TEST(PanelLayout, AskBarColumnAndHint) {
  // The column is at most 1040 wide and centred, so 1200 leaves (1200 − 1040) / 2 = 80 on the
  // left. Narrower windows are filled from edge to edge.
  EXPECT_FLOAT_EQ(ask_bar_column(1200).width, 1040);
  EXPECT_FLOAT_EQ(ask_bar_column(1200).left, 80);
  EXPECT_FLOAT_EQ(ask_bar_column(900).width, 900);
  EXPECT_FLOAT_EQ(ask_bar_column(900).left, 0);
  EXPECT_FLOAT_EQ(ask_bar_column(1041.01f).left, 0.5f);  // 0.505 to 1/32

  const std::string example =
      "Solve the Cauchy-Euler equation t^2 y'' + 2t y' - 6y = 0 with y(1) = 1, y'(1) = 0; find y(2).";
  EXPECT_EQ(ask_hint(example, 300, true), "Ask in words, e.g. Solve the Cauchy-Euler…");
  std::string at_500 = ask_hint(example, 500, true);
  // These 49 characters end with the minus sign of "- 6y" or its like, and the next character is a
  // space, which would be dropped before the ellipsis.
  EXPECT_EQ(at_500, "Ask in words, e.g. " + example.substr(0, 49) + "…");
  // With the last argument false the example is never cut, however narrow the width.
  EXPECT_EQ(ask_hint(example, 300, false), "Ask in words, e.g. " + example);
  // A negative width must not break the cut: some characters are kept at any width, and this
  // example is shorter than that minimum.
  EXPECT_EQ(ask_hint("Short one.", -5, true), "Ask in words, e.g. Short one.");
  // White space before the cut goes.
  EXPECT_EQ(ask_hint("abcdefghijklmnopqrs tuvwxyz", 0, true), "Ask in words, e.g. abcdefghijklmnopqrs…");
}

TEST(PanelLayout, ReadingTexts) {
  // The first word, and whether the reader's message stands beside the
  // reading: only for a reading of this page that was not answered, and not
  // where the refused answer below says it already.
  struct Case {
    bool is_read;
    const char* outcome;
    bool has_answer;
    const char* message;
    std::optional<Answer> answer;
    const char* first_word;
    bool shown;
  };
  Answer said;
  said.outcome = "NEEDS_INPUT";
  // The space at the end is not in the reading's message, yet the two must count as the same text,
  // or the page would say it twice.
  said.message = "This looks like X. ";
  Answer solved = said;
  // Same message, but the answer is solved. Only a refused answer hides the reader's message, so
  // here it stays visible.
  solved.solved = true;
  // The first word and the message are decided separately: INVALID_INPUT reads "Read as" and still
  // shows its message, while an empty outcome reads "Closest match" with no message to show.
  const Case cases[] = {
      {true, "NEEDS_INPUT", false, "This looks like X.", std::nullopt, "Closest match", true},
      {true, "", false, "", std::nullopt, "Closest match", false},
      {true, "AMBIGUOUS", false, "Choose one.", std::nullopt, "Closest match", true},
      {true, "NEEDS_INPUT", false, "This looks like X.", said, "Closest match", false},
      {true, "NEEDS_INPUT", false, "This looks like X.", solved, "Closest match", true},
      {true, "NEEDS_INPUT", true, "This looks like X.", std::nullopt, "Read as", false},
      {true, "SOLVED", true, "X.", std::nullopt, "Read as", false},
      {true, "INVALID_INPUT", false, "No.", std::nullopt, "Read as", true},
      {false, "NEEDS_INPUT", false, "This looks like X.", std::nullopt, "Read as", false},
  };
  for (const Case& c : cases) {
    Reading reading;
    reading.outcome = c.outcome;
    reading.has_answer = c.has_answer;
    reading.message = c.message;
    const ReadingShown shown = reading_shown(reading, c.is_read, c.answer ? &*c.answer : nullptr);
    EXPECT_STREQ(shown.first_word, c.first_word) << c.outcome << " " << c.is_read;
    EXPECT_EQ(shown.message, c.shown) << c.outcome << " " << c.is_read;
  }
  // A zero decimal part is dropped ("3.0" becomes "3"), while 2.5 and -0.25 keep theirs. An empty
  // unit leaves no space behind.
  EXPECT_EQ(stated_value_text("t", "3.0", "s"), "t = 3 s");
  EXPECT_EQ(stated_value_text("t", "3.0", ""), "t = 3");
  EXPECT_EQ(stated_value_text("m", "2.5", "kg"), "m = 2.5 kg");
  // How the reader read a value goes with it.
  EXPECT_EQ(stated_value_text("t", "36.0", "", "3 years in months"), "t = 36 (3 years in months)");
  EXPECT_EQ(stated_value_text("k", "-0.25", "", "a decay"), "k = -0.25 (a decay)");
  // Two labels of 10 characters: 2 × (70 + 34) = 208 against the width less 120.
  std::vector<std::string> labels{"abcdefghij", "klmnopqrst"};
  // An exact fit counts as fitting: 328 − 120 = 208, while 327 leaves 207, one too few.
  EXPECT_TRUE(reading_chips_fit(labels, 328));
  EXPECT_FALSE(reading_chips_fit(labels, 327));
}

// The count stays between 1 and 3, also for a negative width. The step to three columns lies
// exactly at 1026; the step from one to two is only known to lie between 345 and 700.
TEST(PanelLayout, ModelPageColumns) {
  EXPECT_EQ(model_page_columns(700), 2u);
  EXPECT_EQ(model_page_columns(1026), 3u);
  EXPECT_EQ(model_page_columns(1025), 2u);
  EXPECT_EQ(model_page_columns(345), 1u);
  EXPECT_EQ(model_page_columns(-20), 1u);
  EXPECT_EQ(model_page_columns(5000), 3u);
}

TEST(PanelLayout, FigureTitlesAndPictureSizes) {
  std::string t34(34, 'a'), t35(35, 'b');
  EXPECT_EQ(figure_tab_title(t34), t34);
  // A title over the limit loses more than its excess: 35 characters become 32 and the ellipsis,
  // 33 in all, while 34 are kept whole.
  EXPECT_EQ(figure_tab_title(t35), std::string(32, 'b').append("…"));
  // The width times the scale is rounded up to a multiple of 96: 150 becomes 192, and 96 stays 96.
  // The least is 96 and the most 4096, a cap that is not itself a multiple of 96.
  EXPECT_EQ(figure_pixel_width(100, 1.5f), 192u);
  EXPECT_EQ(figure_pixel_width(20, 1), 96u);
  EXPECT_EQ(figure_pixel_width(3000, 2), 4096u);
  EXPECT_EQ(figure_pixel_width(2100, 2), 4096u);
  EXPECT_EQ(figure_pixel_width(96, 1), 96u);

  float s = enlarged_figure_scale(1320, 860, 520, 340);
  // The height is what limits this picture: it is scaled to 598 high, and the width follows as
  // 914.6.
  EXPECT_NEAR(s, 598.0f / 340.0f, 1e-5);
  EXPECT_NEAR(s * 520, 914.6f, 0.05f);
  EXPECT_NEAR(s * 340, 598.0f, 0.01f);
  EXPECT_EQ(figure_pixel_width(s * 520, 1), 960u);
  // A window too small for the picture gives the lowest scale, 0.2, rather than zero or a negative
  // one.
  EXPECT_FLOAT_EQ(enlarged_figure_scale(100, 100, 520, 340), 0.2f);
}

}  // namespace panel_layout_test
}  // namespace vq

namespace vq {
namespace panel_layout_test {

// The value is left empty, which is the state of an input the user has not touched. Tests that
// need another name or meaning overwrite them afterwards.
CapabilityInput choice_input(std::string type, bool required, std::vector<std::string> choices = {}) {
  CapabilityInput input;
  input.name = "method";
  input.meaning = "the method";
  input.type = std::move(type);
  input.required = required;
  input.choices = std::move(choices);
  return input;
}

TEST(PanelLayout, ChoiceBoxes) {
  CapabilityInput optional = choice_input("choice", false, {"rk4", "euler"});
  // An optional input has "default" in front, so its choices shift by one: entry 2 is "euler"
  // here, while entry 0 of the required input below is "rk4".
  EXPECT_EQ(choice_entries(optional), (std::vector<std::string>{"default", "rk4", "euler"}));
  EXPECT_EQ(choice_box_text(optional), "default");
  EXPECT_TRUE(choice_entry_selected(optional, 0));
  EXPECT_FALSE(choose_entry(optional, 0));  // "default" again: no change
  EXPECT_TRUE(choose_entry(optional, 2));
  EXPECT_EQ(optional.value, "euler");
  EXPECT_TRUE(choice_entry_selected(optional, 2));
  EXPECT_FALSE(choose_entry(optional, 2));  // the same choice again
  EXPECT_TRUE(choose_entry(optional, 0));
  // "default" is not stored as text. Choosing it empties the value, the same state as an input
  // never set.
  EXPECT_EQ(optional.value, "");

  CapabilityInput required = choice_input("choice", true, {"rk4", "euler"});
  EXPECT_EQ(choice_entries(required), (std::vector<std::string>{"rk4", "euler"}));
  // A required input has no default to fall back on, so the box asks for a choice until one is
  // made.
  EXPECT_EQ(choice_box_text(required), "choose");
  EXPECT_TRUE(choose_entry(required, 0));
  EXPECT_EQ(required.value, "rk4");

  // A boolean lists no choices of its own; its entries come from the type, under the same rule for
  // "default".
  CapabilityInput flag = choice_input("boolean", false);
  EXPECT_EQ(choice_entries(flag), (std::vector<std::string>{"default", "true", "false"}));
  EXPECT_EQ(choice_entries(choice_input("boolean", true)), (std::vector<std::string>{"true", "false"}));
}

TEST(PanelLayout, InputLabelsAndTheFindBox) {
  CapabilityForm form;
  form.inputs = {choice_input("number", true), choice_input("number", false)};
  form.inputs[0].name = "x";
  form.inputs[0].meaning = "position";
  form.inputs[1].name = "v";
  form.inputs[1].meaning = "speed";
  EXPECT_EQ(input_label_text(form.inputs[0]), "position");
  EXPECT_EQ(input_label_text(form.inputs[1]), "speed (optional)");
  EXPECT_EQ(find_box_text(form), "");
  EXPECT_EQ(shown_inputs(form).size(), 2u);
  form.target = "v";
  EXPECT_EQ(find_box_text(form), "v   speed");
  // The target is what is to be found, so its row is hidden from the inputs. The assertion stops
  // the test before the next line indexes a list that might be empty.
  ASSERT_EQ(shown_inputs(form).size(), 1u);
  EXPECT_EQ(shown_inputs(form)[0]->name, "x");
  form.target = "w";  // names no input: shown as written, no row hidden
  EXPECT_EQ(find_box_text(form), "w");
  EXPECT_EQ(shown_inputs(form).size(), 2u);
}

TEST(PanelLayout, OtherReadings) {
  Reading reading;
  reading.capability = SearchHit{"differential_equations", "a", "A", "", "Differential Equations", 1};
  reading.alternatives = {SearchHit{"differential_equations", "b", "B", "", "Differential Equations", 1},
                          SearchHit{"other_model", "a", "A elsewhere", "", "Other Model", 1}};
  // The candidates are the reading's own capability followed by its alternatives, less the one
  // whose page is open. Here that removes the reading's own and leaves both alternatives.
  auto others = alternatives_except(reading, "differential_equations", "a");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0]->key, "b");
  EXPECT_EQ(others[1]->model, "other_model");  // the same key of another model stays
  EXPECT_EQ(other_reading_label(*others[0], "differential_equations"), "B");
  // The model's title is added only when the reading belongs to another model than the page's.
  EXPECT_EQ(other_reading_label(*others[1], "differential_equations"), "A elsewhere · Other Model");
  // On an alternative's page the reading's own capability is among the others.
  auto from_b = alternatives_except(reading, "differential_equations", "b");
  // Page "b" drops out and the reading's own "a" takes the first place, ahead of the remaining
  // alternative.
  ASSERT_EQ(from_b.size(), 2u);
  EXPECT_EQ(from_b[0]->key, "a");
}

}  // namespace panel_layout_test
}  // namespace vq
