// The central area of a capability page: the layouts and their regions, the
// tabs, the answer card and the inputs card, run frame by frame in the
// headless window.
#include <gtest/gtest.h>

#include "app/executor.h"
#include "app/page_panels.h"
#include "app/panel_layout.h"
#include "app/panels.h"
#include "automation/run.h"
#include "compute/answer.h"
#include "compute/form.h"
#include "support/harness.h"
#include "support/pages.h"
#include "theme/theme.h"

namespace vq {
namespace central_layout_test {

using testing::action_texts;
using testing::answer_row;
using testing::click_region;
using testing::Harness;
using testing::HarnessOptions;
using testing::open_page;
using testing::painted;
using testing::painted_in_lines;
using testing::solved_answer;
using testing::unsolved_answer;
using testing::was_painted;

constexpr const char* kOscillator = "damped_oscillator_parameters";
constexpr const char* kHeat = "heat_ftcs_steps";

Answer oscillator_answer(double elapsed = 0.5) {
  Answer a = solved_answer({answer_row("omega0", "2", "", "natural frequency"), answer_row("zeta", "0.125")}, elapsed);
  a.assumptions = {"m > 0", "c >= 0"};
  return a;
}

TEST(CentralLayout, WideAndNarrowLayoutsRecordTheirRegions) {
  Harness wide;
  open_page(wide, kOscillator).answer = oscillator_answer();
  wide.frame();
  EXPECT_STREQ(wide.record().layout_name, "wide");
  for (const char* region : {"capability_name", "answer", "copy_button", "inputs", "input:m", "input:c", "input:k",
                             "compute_button", "reset_button", "figures", "explanation"})
    EXPECT_TRUE(wide.has_region(region)) << region;
  EXPECT_FALSE(wide.has_region("tab:inputs"));

  Harness narrow({}, HarnessOptions{800, 860});
  open_page(narrow, kOscillator).answer = oscillator_answer();
  narrow.frame();
  EXPECT_STREQ(narrow.record().layout_name, "narrow");
  for (const char* region : {"answer", "copy_button", "tab:inputs", "tab:figures", "tab:explanation", "inputs",
                             "input:m"})
    EXPECT_TRUE(narrow.has_region(region)) << region;
  EXPECT_FALSE(narrow.has_region("figures"));
  EXPECT_FALSE(narrow.has_region("explanation"));
  EXPECT_TRUE(was_painted(narrow, "Figures (0)"));
  EXPECT_TRUE(was_painted(narrow, "What this means"));
}

TEST(CentralLayout, TabsChooseThePanelAndOutliveTheLayout) {
  struct Case {
    Panel tab;
    Panel narrow, wide;
  };
  const Case cases[] = {
      {Panel::Inputs, Panel::Inputs, Panel::Figures},
      {Panel::Figures, Panel::Figures, Panel::Figures},
      {Panel::Explanation, Panel::Explanation, Panel::Explanation},
  };
  for (const Case& c : cases) {
    Harness h({}, HarnessOptions{800, 860});
    open_page(h, kOscillator);
    FrameContext ctx;
    ASSERT_TRUE(apply_action(h.state(), ctx, act::Tab{c.tab}).ok());
    EXPECT_EQ(testing::page_of(h).narrow_tab, c.narrow);
    EXPECT_EQ(testing::page_of(h).wide_tab, c.wide);
  }
  // A click on a tab queues it; the chosen panel is drawn in its place.
  Harness h({}, HarnessOptions{800, 860});
  open_page(h, kOscillator);
  h.frame();
  click_region(h, "tab:explanation");
  EXPECT_EQ(action_texts(h.queued()), std::vector<std::string>{"tab explanation"});
  h.run_actions();
  h.frame();
  EXPECT_TRUE(h.has_region("explanation"));
  EXPECT_FALSE(h.has_region("inputs"));
  // Without a capability page the action fails.
  Harness home;
  FrameContext ctx;
  EXPECT_FALSE(apply_action(home.state(), ctx, act::Tab{Panel::Figures}).ok());
}

TEST(CentralLayout, LowWindowsShowFiguresAndExplanationAsTabs) {
  Harness h({}, HarnessOptions{1320, 600});
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = oscillator_answer();
  page.figures.resize(4);
  for (FigureSlot& slot : page.figures) {
    slot.size = {100, 400};  // tall: four of them never reach 250 points wide
    slot.thumbnail.width = slot.enlarged.width = 96;  // drawn already: no drawing starts
  }
  page.wide_tab = Panel::Explanation;
  h.frame();
  EXPECT_STREQ(h.record().layout_name, "wide, figures and explanation as tabs");
  EXPECT_TRUE(h.has_region("tab:figures"));
  EXPECT_TRUE(h.has_region("explanation"));
  EXPECT_FALSE(h.has_region("figures"));
  EXPECT_TRUE(was_painted(h, "Figures (4)"));
}

TEST(CentralLayout, AnInputEditMarksThePageAndEnterComputesOnce) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = oscillator_answer();
  h.frame();
  EXPECT_TRUE(was_painted(h, "worked example"));
  // Into the value field of m: right of its label column.
  const ScreenRect& row = h.record().regions.at("input:m");
  float x = row.left + input_editor_widths(row.width(), false).label + 6 + 20;
  testing::point_and_click(h, x, (row.top + row.bottom) / 2);
  h.type("5");
  h.frame();
  EXPECT_TRUE(testing::page_of(h).edited);
  EXPECT_NE(testing::page_of(h).form.inputs[0].value, "2");
  ASSERT_TRUE(h.state().last_input_change.has_value());
  EXPECT_EQ(*h.state().last_input_change, h.now());
  EXPECT_TRUE(h.queued().empty());
  h.press(kKeyEnter);
  h.frame();
  EXPECT_EQ(action_texts(h.queued()), std::vector<std::string>{"compute"});
  h.state().queued_actions.clear();
  h.frame();
  EXPECT_FALSE(was_painted(h, "worked example"));
  // Reset brings the worked example back.
  click_region(h, "reset_button");
  EXPECT_EQ(action_texts(h.queued()), std::vector<std::string>{"reset"});
  h.run_actions();
  h.frame();
  EXPECT_EQ(testing::page_of(h).form.inputs[0].value, "2");
  EXPECT_TRUE(was_painted(h, "worked example"));
}

TEST(CentralLayout, EnterInAUnitFieldQueuesNothing) {
  // The carried model's inputs are plain numbers: give one a unit.
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.form.inputs[0].base_unit = "kg";
  page.form.inputs[0].unit = "kg";
  h.frame();
  const ScreenRect& row = h.record().regions.at("input:m");
  // The unit field follows the value field.
  InputEditorWidths widths = input_editor_widths(row.width(), true);
  testing::point_and_click(h, row.left + widths.label + 6 + widths.value + 6 + 20, (row.top + row.bottom) / 2);
  h.type("k");
  h.frame();
  EXPECT_TRUE(testing::page_of(h).edited);
  EXPECT_NE(testing::page_of(h).form.inputs[0].unit, "kg");
  EXPECT_EQ(testing::page_of(h).form.inputs[0].value, "2");
  h.state().queued_actions.clear();
  h.press(kKeyEnter);
  h.frame();
  EXPECT_TRUE(h.queued().empty()) << action_texts(h.queued()).front();
}

enum class Asked { Nothing, NotRead, Read };

TEST(AnswerCard, HeadingsOfEachState) {
  struct Case {
    const char* label;
    std::optional<Answer> answer;
    bool computing, edited;
    const char* title;
    Rgba Palette::*colour;
    std::vector<std::string> shown, hidden;
    Asked asked = Asked::Nothing;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, false, false, "Computing", &Palette::text_muted,
       {"The answer appears here.", "worked example"}, {"0.50 ms on this computer"}},
      {"solved", oscillator_answer(0.5), false, false, "Answer", &Palette::success,
       {"0.50 ms on this computer", "Assumes: m > 0; c >= 0"}, {}},
      {"solved and edited", oscillator_answer(12.34), false, true, "Answer", &Palette::success,
       {"12.3 ms on this computer"}, {"worked example"}},
      {"computing again", oscillator_answer(250.75), true, true, "Answer", &Palette::success, {},
       {"250.75 ms on this computer"}},
      {"needs input", unsolved_answer("NEEDS_INPUT", "Give a value for k."), false, false, "Not computed",
       &Palette::alert, {"Give a value for k."}, {}},
      // The worked example computed in place of a typed question is not its
      // answer, and the heading says so; once the question's values are on
      // the page (or the user's own), the card is an answer again.
      {"worked example for a question not read", oscillator_answer(0.5), false, false,
       "Worked example, not your question", &Palette::text_muted, {kWorkedExampleNote}, {"Answer", "worked example"},
       Asked::NotRead},
      {"worked example for a question read without its values", oscillator_answer(0.5), false, false,
       "Worked example, not your question", &Palette::text_muted, {kWorkedExampleNote}, {"Answer", "worked example"},
       Asked::Read},
      {"a question's own values", oscillator_answer(0.5), false, true, "Answer", &Palette::success, {},
       {"Worked example, not your question"}, Asked::Read},
      {"a question not read, the worked example refused", unsolved_answer("INVALID_INPUT", "m must be positive."),
       false, false, "An input cannot be used", &Palette::alert, {"m must be positive."},
       {"Worked example, not your question"}, Asked::NotRead},
  };
  Palette palette = palette_for(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    CapabilityPage& page = open_page(h, kOscillator);
    page.answer = c.answer;
    page.computing = c.computing;
    page.edited = c.edited;
    if (c.asked == Asked::NotRead) h.state().unread_question = UnreadQuestion{"No model reads this question.", {}};
    if (c.asked == Asked::Read) {
      Reading reading;
      reading.capability = capability_hit(page.model.id, page.id, page.title, page.topic, 1);
      reading.outcome = "NEEDS_INPUT";
      h.state().current_reading = reading;
      h.state().read_path = std::pair{page.model.id, page.id};
    }
    h.frame();
    auto title = painted(h, c.title);
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.front().colour, palette.*c.colour);
    EXPECT_EQ(title.front().size, 15.0f);
    for (const std::string& text : c.shown) EXPECT_TRUE(painted_in_lines(h, text)) << text;
    for (const std::string& text : c.hidden) EXPECT_FALSE(was_painted(h, text)) << text;
  }
  // No timing while a plan drives the window.
  LaunchOptions plan;
  plan.plan = screenshot_plan("shot.png");
  Harness h(plan);
  open_page(h, kOscillator).answer = oscillator_answer(0.5);
  h.frame();
  EXPECT_TRUE(was_painted(h, "Answer"));
  EXPECT_FALSE(was_painted(h, "0.50 ms on this computer"));
}

// The answer card alone, `height` high (and `width` wide), in a window of the test.
std::vector<DrawnText> answer_card_texts(const Answer& answer, float height, Harness& h, float width = 980) {
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = answer;
  ActionsOut out;
  auto draw = [&] {
    Harness::test_window(0, 0, 1000, 600, [&] {
      show_answer_panel(h.state(), palette_for(true), {10, 20, 10 + width, 20 + height}, testing::page_of(h), out);
    });
  };
  h.frame(draw);
  return h.inside_texts();
}

TEST(AnswerCard, FirstValueSizeByLengthAndCardHeight) {
  struct Case {
    size_t length;
    float height;
    float size;
  };
  const Case cases[] = {{40, 170, 30}, {41, 170, 17}, {40, 169, 22}, {41, 169, 15}};
  for (const Case& c : cases) {
    Harness h;
    std::string value(c.length, '3');
    bool found = false;
    for (const DrawnText& t : answer_card_texts(solved_answer({answer_row("x", value, "m/s")}), c.height, h))
      if (t.text == value) {
        found = true;
        EXPECT_EQ(t.size, c.size) << c.length << " " << c.height;
        EXPECT_EQ(t.family, FontFamily::Bold);
      }
    EXPECT_TRUE(found) << c.length << " " << c.height;
  }
}

TEST(AnswerCard, CompactRowPutsTheLabelAfterCopy) {
  Harness h;
  auto texts = answer_card_texts(solved_answer({answer_row("x", "4.5", "m", "distance")}), 120, h);
  const ScreenRect& copy = h.state().previous_screen_record.regions.at("copy_button");
  bool label = false;
  for (const DrawnText& t : texts)
    if (t.text == "distance") {
      label = true;
      EXPECT_GT(t.x, copy.right);
      EXPECT_EQ(t.size, 12.5f);
    }
  EXPECT_TRUE(label);
}

TEST(AnswerCard, LongValuesShowTheirFirstFifteenHundredCharacters) {
  Harness h;
  std::string value(2000, '7');
  std::string shown;
  for (const DrawnText& t : answer_card_texts(solved_answer({answer_row("x", value)}), 400, h))
    if (t.family == FontFamily::Bold && t.size == 17.0f) shown += t.text;
  EXPECT_EQ(shown, std::string(1500, '7') + " …");
}

// The words of a value (between spaces and commas) that hold a digit: the
// numbers, with the brackets of a list, that are never to be broken across
// lines.
std::vector<std::string> number_words(std::string_view text) {
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find_first_of(" ,", at), text.size());
    std::string_view word = text.substr(at, end - at);
    if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
      words.emplace_back(word);
    at = end + 1;
  }
  return words;
}

bool painted_whole(const std::vector<DrawnText>& texts, std::string_view word) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const DrawnText& t) { return t.text.find(word) != std::string::npos; });
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A list answer in a 1280 x 800 window: its headline wraps between numbers,
// never after a decimal point, and so does the exact text that hovering it
// shows.
TEST(AnswerCard, AListHeadlineWrapsBetweenItsNumbers) {
  Harness h({}, HarnessOptions{.width = 1280, .height = 800});
  CapabilityPage& page = open_page(h, kHeat);
  for (CapabilityInput& input : page.form.inputs) {
    if (input.name == "u") input.value = "[0, 12.3456789, 23.456789, 34.56789, 45.6789, 56.789, 67.89, 78.9, 0]";
    if (input.name == "r") input.value = "0.25";
    if (input.name == "n") input.value = "3";
  }
  page.answer = compute_request(page.model, page.form).answer;
  ASSERT_TRUE(page.answer->solved) << page.answer->message;
  const AnswerRow& row = page.answer->rows.front();
  ASSERT_EQ(row.value_text, "[0, 11.7863, 23.3024, 34.5483, 45.6759, 55.3684, 56.6074, 38.148, 0]");
  h.frame();
  h.frame();
  std::vector<DrawnText> headline;
  for (const DrawnText& t : h.texts())
    if (t.family == FontFamily::Bold && t.size == 17.0f) headline.push_back(t);
  std::vector<std::string> lines;
  for (const DrawnText& t : headline) lines.push_back(t.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"[0, 11.7863, 23.3024, 34.5483, 45.6759,",
                                             "55.3684, 56.6074, 38.148, 0]"}));
  ASSERT_FALSE(headline.empty());

  std::vector<DrawnText> before = h.texts();
  h.move_pointer(headline.front().x + 20, headline.front().y + 8);
  h.frame();
  std::string tooltip;  // what the frame painted anew
  for (const DrawnText& t : h.texts())
    if (std::none_of(before.begin(), before.end(), [&](const DrawnText& b) {
          return b.text == t.text && b.x == t.x && b.y == t.y;
        }))
      tooltip += t.text;
  std::vector<std::string> tooltip_lines;
  for (size_t at = 0; at <= tooltip.size();) {
    size_t end = std::min(tooltip.find('\n', at), tooltip.size());
    tooltip_lines.push_back(tooltip.substr(at, end - at));
    at = end + 1;
  }
  EXPECT_GT(tooltip_lines.size(), 1u);
  std::erase(tooltip, '\n');
  EXPECT_EQ(without_spaces(tooltip), without_spaces(row.exact_text));
  for (const std::string& word : number_words(row.exact_text))
    EXPECT_TRUE(std::any_of(tooltip_lines.begin(), tooltip_lines.end(),
                            [&](const std::string& line) { return line.find(word) != std::string::npos; }))
        << word;
}

// The answer card of every worked example, from narrow to wide: every
// number of every value is painted whole on one line (the few wider than
// their line aside), and every symbol whole ("concentration", not
// "concentrat..."), beside its value or, too wide for the column of names,
// on a line of its own.
TEST(AnswerCard, WorkedExamplesPaintNumbersAndSymbolsWhole) {
  Harness h;
  size_t numbers = 0, symbols = 0;
  for (const std::string& key : testing::capability_keys()) {
    CapabilityPage& page = open_page(h, key);
    Answer answer = compute_request(page.model, page.form).answer;
    if (!answer.solved) continue;
    for (float width : {340.0f, 430.0f, 560.0f, 760.0f}) {
      std::vector<DrawnText> texts = answer_card_texts(answer, 560, h, width);
      const float available = width - 36 - 20;  // margins, and a scroll bar
      for (const AnswerRow& row : answer.rows)
        for (const std::string& word : number_words(shortened_value_text(row.value_text))) {
          if (text_width(FontFamily::Bold, 30, word) > available - 70 ||
              text_width(FontFamily::Bold, 15.5f, word) > std::max(available / 2, 120.0f))
            continue;
          ++numbers;
          EXPECT_TRUE(painted_whole(texts, word)) << key << " at " << width << ": " << word;
        }
      for (const AnswerRow& row : answer.rows) {
        ++symbols;
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == row.name; }))
            << key << " at " << width << ": " << row.name;
      }
    }
  }
  EXPECT_GT(numbers, 500u);
  EXPECT_GT(symbols, 200u);
}

// The inputs card alone, `width` by `height`, in a window of the test.
void draw_inputs_card(Harness& h, float width, float height, const std::optional<std::string>& focus = {}) {
  ActionsOut out;
  h.frame([&] {
    Harness::test_window(0, 0, 1200, 800, [&] {
      show_inputs_panel(h.state(), palette_for(true), {10, 10, 10 + width, 10 + height}, testing::page_of(h), focus,
                        out);
    });
  });
}
const std::map<std::string, ScreenRect>& regions_of(Harness& h) { return h.state().previous_screen_record.regions; }

TEST(InputsCard, TwoInputsARowFromEightHundredTwentySixPoints) {
  for (float row_width : {826.0f, 825.0f}) {
    Harness h;
    open_page(h, kOscillator);
    draw_inputs_card(h, row_width + 36, 400);
    const auto& regions = regions_of(h);
    ASSERT_TRUE(regions.count("input:m") && regions.count("input:c") && regions.count("input:k"));
    bool paired = regions.at("input:m").top == regions.at("input:c").top;
    EXPECT_EQ(paired, row_width >= 826) << row_width;
    // An odd input leaves the last row's right half empty.
    EXPECT_EQ(regions.at("input:k").left, regions.at("input:m").left);
  }
}

TEST(InputsCard, HintOnlyInAHeaderWiderThanFourHundredTwenty) {
  for (float row_width : {421.0f, 420.0f}) {
    Harness h;
    open_page(h, kOscillator);
    draw_inputs_card(h, row_width + 36, 300);
    bool hint = false;
    for (const DrawnText& t : h.inside_texts()) hint |= t.text == "the answer follows every change";
    EXPECT_EQ(hint, row_width > 420) << row_width;
  }
}

TEST(InputsCard, RowsOutsideTheCardRecordNoRegion) {
  Harness h;
  open_page(h, kOscillator);
  // A card just high enough for its heading and the first row.
  draw_inputs_card(h, 400, 28 + 30 + 4 + 40);
  const auto& regions = regions_of(h);
  EXPECT_TRUE(regions.count("inputs"));
  EXPECT_TRUE(regions.count("input:m"));
  EXPECT_FALSE(regions.count("input:k"));
  const ScreenRect& card = regions.at("inputs");
  EXPECT_LE(regions.at("input:m").bottom, card.bottom - 1);
}

TEST(InputsCard, AnInputSetByAnActionIsScrolledIntoViewOnce) {
  Harness h;
  CapabilityPage page = open_page(h, kOscillator);
  h.state().page = HomePage{};  // the card alone, in a test window
  std::map<std::string, ScreenRect> regions;
  auto draw = [&](std::optional<std::string> focus = std::nullopt) {
    h.frame([&] {
      h.state().screen_record = ScreenRecord{};
      ActionsOut out;
      Harness::test_window(0, 0, 1200, 800, [&] {
        show_inputs_panel(h.state(), palette_for(true), {10, 10, 410, 10 + 28 + 30 + 4 + 40}, page, focus, out);
      });
      regions = h.state().screen_record.regions;
    });
  };
  draw();
  ASSERT_TRUE(regions.count("input:m"));
  ASSERT_FALSE(regions.count("input:k"));  // below the card's end
  page.focus_input = "k";
  draw();
  EXPECT_FALSE(page.focus_input.has_value());  // taken by the frame that drew the card
  draw();
  EXPECT_TRUE(regions.count("input:k"));
  EXPECT_FALSE(regions.count("input:m"));
  // Scrolled back by hand, it stays there: the request was used once.
  h.state().scroll_request = ScrollRequest{"inputs", ScrollRequest::Amount::Top, 0};
  draw();
  draw();
  EXPECT_TRUE(regions.count("input:m"));
  EXPECT_FALSE(regions.count("input:k"));
  // The keyboard focus asked for an input goes to its value field.
  draw("m");
  draw();
  h.type("7");
  draw();
  EXPECT_NE(page.form.inputs[0].value, "2");
  EXPECT_NE(page.form.inputs[0].value.find('7'), std::string::npos);
  EXPECT_EQ(page.form.inputs[1].value, "1");
}

TEST(InputsCard, TheTargetLeavesTheRows) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.form.target = "k";
  page.find_open = true;
  draw_inputs_card(h, 500, 400);
  const auto& regions = regions_of(h);
  EXPECT_TRUE(regions.count("find"));
  EXPECT_FALSE(regions.count("input:k"));
  EXPECT_TRUE(regions.count("input:m"));
  EXPECT_TRUE(std::any_of(h.inside_texts().begin(), h.inside_texts().end(),
                          [&](const DrawnText& t) { return t.text == find_entry_text(page.form.inputs[2]); }));
  // With every input the target, nothing is left to edit.
  page.form.inputs.resize(1);
  page.form.target = page.form.inputs[0].name;
  draw_inputs_card(h, 500, 400);
  EXPECT_TRUE(std::any_of(h.inside_texts().begin(), h.inside_texts().end(),
                          [](const DrawnText& t) { return t.text == "This capability needs no inputs."; }));
}

TEST(InputsCard, ChoiceBoxesShowDefaultOrChoose) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.form.inputs[0].type = "choice";
  page.form.inputs[0].choices = {"rk4", "euler"};
  page.form.inputs[0].value.clear();
  page.form.inputs[0].required = false;
  page.form.inputs[1].type = "boolean";
  page.form.inputs[1].value.clear();
  page.form.inputs[1].required = true;
  draw_inputs_card(h, 500, 400);
  auto shown = [&](std::string_view text) {
    return std::count_if(h.inside_texts().begin(), h.inside_texts().end(),
                         [&](const DrawnText& t) { return t.text == text; });
  };
  EXPECT_EQ(shown("default"), 1);
  EXPECT_EQ(shown("choose"), 1);
}

// Every input label of the model, in an inputs card as wide as a 1280 x 800
// window gives it and in a narrower one: a meaning that fits its column is
// painted as it is, one that does not ends in "…" inside the column, and
// hovering the label shows it whole.
TEST(InputsCard, LabelsTooLongForTheirColumnEndInAnEllipsis) {
  Harness h;
  const Rgba muted = palette_for(true).text_muted;
  size_t whole = 0, cut = 0;
  for (const std::string& key : testing::capability_keys()) {
    CapabilityPage& page = open_page(h, key);
    for (float card_width : {402.0f, 330.0f}) {
      draw_inputs_card(h, card_width, 700);
      for (const CapabilityInput* input : shown_inputs(page.form)) {
        SCOPED_TRACE(key + " " + input->name + " at " + std::to_string(card_width));
        const ScreenRect& row = regions_of(h).at("input:" + input->name);
        const float column_right =
            row.left + input_editor_widths(row.width(), input_has_unit_field(input->base_unit)).label;
        const std::string label = input_label_text(*input);
        std::vector<DrawnText> painted_label;
        for (const DrawnText& t : h.inside_texts())
          if (t.size == 12.5f && t.colour == muted && t.x > row.left && t.x < column_right && t.y >= row.top &&
              t.y < row.bottom)
            painted_label.push_back(t);
        ASSERT_EQ(painted_label.size(), 1u);
        const DrawnText& shown = painted_label.front();
        EXPECT_LE(shown.x + text_width(FontFamily::Proportional, 12.5f, shown.text), column_right + 0.01f);
        if (shown.x + text_width(FontFamily::Proportional, 12.5f, label) <= column_right) {
          EXPECT_EQ(shown.text, label);
          ++whole;
        } else {
          ASSERT_TRUE(shown.text.ends_with("\u2026")) << shown.text;
          EXPECT_TRUE(label.starts_with(shown.text.substr(0, shown.text.size() - 3))) << shown.text;
          ++cut;
        }
      }
    }
  }
  EXPECT_GT(whole, 100u);
  EXPECT_GT(cut, 20u);
  // Hovering a label that was cut shows the input's name and its whole meaning.
  CapabilityPage& page = open_page(h, kHeat);
  draw_inputs_card(h, 402, 700);
  const ScreenRect& row = regions_of(h).at("input:u");
  h.move_pointer(row.left + 40, (row.top + row.bottom) / 2);
  draw_inputs_card(h, 402, 700);
  const CapabilityInput& u = *std::find_if(page.form.inputs.begin(), page.form.inputs.end(),
                                            [](const CapabilityInput& i) { return i.name == "u"; });
  EXPECT_NE(input_label_text(u).find("boundary values"), std::string::npos);
  EXPECT_TRUE(was_painted(h, "u: " + input_label_text(u)));
}

}  // namespace central_layout_test
}  // namespace vq
