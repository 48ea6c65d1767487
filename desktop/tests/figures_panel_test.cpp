// The figures card (grid or tabs, its header and messages, pictures drawn
// again at the width and theme they are shown in), the enlarged figure with
// its bar, and the About box, run in the headless window.
#include <gtest/gtest.h>

#include <thread>

#include "app/page_panels.h"
#include "app/panels.h"
#include "compute/compute.h"
#include "compute/figure_draw.h"
#include "shell/threads.h"
#include "support/harness.h"
#include "support/pages.h"
#include "theme/theme.h"

namespace vq {
namespace figures_panel_test {

using testing::Harness;
using testing::HarnessOptions;
using testing::open_page;
using testing::was_painted;

constexpr const char* kOscillator = "damped_oscillator_parameters";
constexpr const char* kPicture =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="520" height="340" viewBox="0 0 520 340">)"
    R"(<rect x="10" y="10" width="500" height="320" fill="#3366cc"/></svg>)";

FigureSlot slot(std::string title, std::string svg = kPicture, std::string caption = "") {
  FigureSlot s;
  s.figure.title = std::move(title);
  s.figure.caption = std::move(caption);
  s.figure.svg = std::move(svg);
  return s;
}

std::vector<FigureSlot> slots(size_t n, std::string svg = kPicture) {
  std::vector<FigureSlot> out;
  for (size_t i = 0; i < n; ++i) out.push_back(slot("Figure " + std::to_string(i + 1), svg));
  return out;
}

// A page of the capability that the window does not show: the card is drawn
// alone in a test window and its drawings are never answered.
struct LoneCard {
  Harness h;
  CapabilityPage page;
  ScreenRecord record;
  std::vector<Action> actions;

  LoneCard() {
    page = open_page(h, kOscillator);
    h.state().page = HomePage{};
  }
  void draw(const ScreenRect& rect) {
    h.frame([&] {
      h.state().screen_record = ScreenRecord{};
      FrameContext ctx;
      ctx.pixels_per_point = 1;
      ActionsOut out;
      Harness::test_window(0, 0, 1300, 850, [&] {
        show_figures_panel(h.state(), ctx, palette_for(true), rect, page, out);
      });
      record = h.state().screen_record;
      actions = out.actions;
    });
  }
  bool has(const std::string& region) const { return record.regions.count(region) != 0; }
  bool painted(std::string_view text) const {
    const auto& texts = h.inside_texts();
    return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == text; });
  }
};

TEST(FiguresCard, HeaderAndMessagesWithoutFigures) {
  struct Case {
    const char* label;
    bool computing;
    std::optional<Answer> answer;
    const char* message;
  };
  const Case cases[] = {
      {"computing", true, std::nullopt, "Drawing the figures"},
      {"no answer", false, std::nullopt, "The figures appear with the answer."},
      {"solved, none", false, testing::solved_answer({testing::answer_row("x", "1")}),
       "No figure is drawn for these inputs."},
      {"unsolved", false, testing::unsolved_answer("INVALID_INPUT", "No."),
       "No figure: these inputs were not computed."},
  };
  for (const Case& c : cases) {
    LoneCard card;
    card.page.computing = c.computing;
    card.page.answer = c.answer;
    card.draw({10, 10, 610, 400});
    EXPECT_TRUE(card.painted("Figures")) << c.label;
    EXPECT_TRUE(card.painted(c.message)) << c.label;
    EXPECT_FALSE(card.painted("0")) << c.label;
    EXPECT_FALSE(card.painted("click a figure to enlarge")) << c.label;
    EXPECT_TRUE(card.has("figures")) << c.label;
    EXPECT_FALSE(card.record.one_figure_at_a_time) << c.label;
  }
  LoneCard three;
  three.page.figures = slots(3);
  three.draw({10, 10, 1210, 800});
  EXPECT_TRUE(three.painted("Figures"));
  EXPECT_TRUE(three.painted("3"));
  EXPECT_TRUE(three.painted("click a figure to enlarge"));
}

TEST(FiguresCard, GridWhenTheFiguresFitElseTabs) {
  // One figure is shown in the grid however small.
  LoneCard one;
  one.page.figures = slots(1);
  one.draw({10, 10, 250, 250});
  EXPECT_FALSE(one.record.one_figure_at_a_time);
  EXPECT_TRUE(one.has("figure:1"));
  EXPECT_FALSE(one.has("figure_tab:1"));
  EXPECT_TRUE(one.painted("Figure 1"));  // the grid's title over the picture
  EXPECT_LT(one.record.regions.at("figure:1").width(), 250.0f);

  // Four in a large card: a grid of every figure.
  LoneCard grid;
  grid.page.figures = slots(4);
  grid.draw({10, 10, 1210, 840});
  EXPECT_FALSE(grid.record.one_figure_at_a_time);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_TRUE(grid.has("figure:" + std::to_string(k))) << k;
    EXPECT_FALSE(grid.has("figure_tab:" + std::to_string(k))) << k;
  }
  EXPECT_GE(grid.record.regions.at("figure:1").width(), 250.0f);

  // Four in a small card: tabs, one figure at a time; a title of 35
  // characters is cut on its tab, one of 34 is whole.
  LoneCard tabs;
  tabs.page.figures = slots(4);
  tabs.page.figures[0].figure.title = std::string(34, 'a');
  tabs.page.figures[1].figure.title = std::string(35, 'b');
  tabs.page.selected_figure = 1;
  tabs.draw({10, 10, 610, 400});
  EXPECT_TRUE(tabs.record.one_figure_at_a_time);
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(tabs.has("figure_tab:" + std::to_string(k))) << k;
  EXPECT_TRUE(tabs.has("figure:2"));
  EXPECT_FALSE(tabs.has("figure:1"));
  EXPECT_TRUE(tabs.painted(std::string(34, 'a')));
  EXPECT_TRUE(tabs.painted(std::string(32, 'b') + "…"));
  EXPECT_FALSE(tabs.painted(std::string(35, 'b')));  // no grid title either

  // A selection past the end shows the last figure.
  tabs.page.selected_figure = 9;
  tabs.draw({10, 10, 610, 400});
  EXPECT_TRUE(tabs.has("figure:4"));
  EXPECT_FALSE(tabs.has("figure:2"));
}

TEST(FiguresCard, TabsAndPicturesQueueTheirActions) {
  LoneCard tabs;
  tabs.page.figures = slots(3);
  tabs.draw({10, 10, 610, 400});
  ASSERT_TRUE(tabs.record.one_figure_at_a_time);
  auto click = [&](const std::string& region) {
    const ScreenRect r = tabs.record.regions.at(region);
    float x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    tabs.h.move_pointer(x, y);
    tabs.draw({10, 10, 610, 400});
    tabs.h.hold_button(true);
    tabs.draw({10, 10, 610, 400});
    tabs.h.hold_button(false);
    tabs.draw({10, 10, 610, 400});
    return testing::action_texts(tabs.actions);
  };
  EXPECT_EQ(click("figure_tab:3"), std::vector<std::string>{"figure 3"});
  EXPECT_EQ(click("figure:1"), std::vector<std::string>{"enlarge 1"});
}

// Frames until no drawing of the page's figures is under way (a minute at
// most: the drawings are made by workers, in their own time).
void until_drawn(Harness& h) {
  auto given_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    h.frame();
    const auto& figures = testing::page_of(h).figures;
    bool pending = std::any_of(figures.begin(), figures.end(),
                               [](const FigureSlot& s) { return s.thumbnail.drawing.has_value(); });
    if (!pending) return;
    if (std::chrono::steady_clock::now() > given_up) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the drawings did not come back";
}

TEST(FiguresCard, PicturesAreDrawnAgainOnlyForANewWidthOrTheme) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = testing::solved_answer({testing::answer_row("x", "1")});
  page.figures = slots(2);
  h.frame();
  for (const FigureSlot& s : testing::page_of(h).figures) {
    ASSERT_TRUE(s.thumbnail.drawing.has_value());
    EXPECT_EQ(*s.thumbnail.drawing, h.state().dark);
    EXPECT_EQ(s.thumbnail.drawing_width % 48, 0u);
  }
  until_drawn(h);
  uint32_t width = testing::page_of(h).figures[0].thumbnail.width;
  EXPECT_GE(width, 96u);
  for (const FigureSlot& s : testing::page_of(h).figures) {
    ASSERT_TRUE(s.thumbnail.texture.has_value());
    EXPECT_EQ((*s.thumbnail.texture)->picture()->width, s.thumbnail.width);
  }
  // The same width and theme again: nothing new.
  h.frame();
  for (const FigureSlot& s : testing::page_of(h).figures) EXPECT_FALSE(s.thumbnail.drawing.has_value());

  // The other theme: one drawing per picture, the old one shown meanwhile.
  const bool dark = h.state().dark;
  h.state().queued_actions.push_back(act::Theme{dark ? ThemeChoice::Light : ThemeChoice::Dark});
  h.run_actions();
  h.frame();
  for (const FigureSlot& s : testing::page_of(h).figures) {
    ASSERT_TRUE(s.thumbnail.drawing.has_value());
    EXPECT_EQ(*s.thumbnail.drawing, !dark);
    EXPECT_EQ(s.thumbnail.drawing_width, width);
    EXPECT_TRUE(s.thumbnail.texture.has_value());
  }
  until_drawn(h);
  for (const FigureSlot& s : testing::page_of(h).figures) EXPECT_EQ(s.thumbnail.dark, !dark);
}

TEST(FiguresCard, AFigureThatCannotBeDrawnIsNotAskedForAgain) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.answer = testing::solved_answer({testing::answer_row("x", "1")});
  page.figures = slots(1, "<not a picture");
  h.frame();
  ASSERT_TRUE(testing::page_of(h).figures[0].thumbnail.drawing.has_value());
  until_drawn(h);
  const FigureTexture& thumbnail = testing::page_of(h).figures[0].thumbnail;
  EXPECT_FALSE(thumbnail.texture.has_value());
  EXPECT_GT(thumbnail.width, 0u);
  for (int i = 0; i < 3; ++i) {
    h.frame();
    EXPECT_FALSE(testing::page_of(h).figures[0].thumbnail.drawing.has_value()) << i;
  }
  auto failed = testing::painted(h, "This figure could not be drawn.");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].colour, palette_for(h.state().dark).alert);
  EXPECT_EQ(failed[0].size, 13.0f);
}

TEST(FiguresCard, AThreadThatCannotStartIsNotAskedAgainAtThatWidth) {
  Harness h;
  FigureTexture texture;
  {
    RefuseThreadStarts refuse;
    start_figure_worker(texture, kPicture, 520, 480, true, 1, 0, false, h.state().worker_sender, RepaintHandle());
  }
  EXPECT_FALSE(texture.drawing.has_value());  // not left pending for ever
  EXPECT_EQ(texture.width, 480u);
  EXPECT_TRUE(texture.dark);
  start_figure_worker(texture, kPicture, 520, 480, true, 1, 0, false, h.state().worker_sender, RepaintHandle());
  EXPECT_FALSE(texture.drawing.has_value());
  // Another width is tried again.
  start_figure_worker(texture, kPicture, 520, 528, true, 1, 0, false, h.state().worker_sender, RepaintHandle());
  EXPECT_EQ(texture.drawing, std::optional<bool>(true));
  EXPECT_EQ(texture.drawing_width, 528u);
}

TEST(EnlargedFigure, ScaledToTheWindowAndDrawnAtThatWidth) {
  Harness h;  // 1320 x 860 points at 1 pixel a point
  CapabilityPage& page = open_page(h, kOscillator);
  page.figures = slots(1);
  page.figures[0].figure.caption = "The swing dies out.";
  h.state().enlarged_index = 0;
  h.frame();
  h.frame();  // a new modal shows from its second frame
  ASSERT_TRUE(h.has_region("enlarged_figure"));
  const ScreenRect picture = h.record().regions.at("enlarged_figure");
  EXPECT_NEAR(picture.width(), 914.6f, 0.1f);
  EXPECT_NEAR(picture.height(), 598.0f, 0.1f);
  const FigureTexture& enlarged = testing::page_of(h).figures[0].enlarged;
  EXPECT_EQ(enlarged.drawing ? enlarged.drawing_width : enlarged.width, 960u);
  EXPECT_TRUE(was_painted(h, "The swing dies out."));
  // One figure: Close and the title, no position and no Previous or Next.
  EXPECT_TRUE(h.has_region("close_button"));
  EXPECT_FALSE(h.has_region("next_button"));
  EXPECT_FALSE(h.has_region("previous_button"));
  EXPECT_TRUE(was_painted(h, "Figure 1"));
  EXPECT_FALSE(was_painted(h, "1 of 1"));
}

TEST(EnlargedFigure, TheBarOfOneOfSeveral) {
  Harness h;
  CapabilityPage& page = open_page(h, kOscillator);
  page.figures = slots(4);
  h.state().enlarged_index = 1;
  h.frame();
  h.frame();
  EXPECT_TRUE(was_painted(h, "2 of 4"));
  EXPECT_TRUE(was_painted(h, "Figure 2"));
  for (const char* button : {"close_button", "next_button", "previous_button"})
    EXPECT_TRUE(h.has_region(button)) << button;
  // Left to right: position, Previous, Next, Close.
  const auto& r = h.record().regions;
  EXPECT_LT(r.at("previous_button").right, r.at("next_button").left);
  EXPECT_LT(r.at("next_button").right, r.at("close_button").left);

  struct Case {
    const char* button;
    const char* action;
  };
  for (const Case& c : {Case{"next_button", "next figure"}, Case{"previous_button", "previous figure"}}) {
    testing::click_region(h, c.button);
    EXPECT_EQ(testing::action_texts(h.queued()), std::vector<std::string>{c.action}) << c.button;
    h.state().queued_actions.clear();
  }
  // Close and Escape in the same frame: one Close.
  h.frame();
  auto [x, y] = testing::centre_of(h, "close_button");
  h.move_pointer(x, y);
  h.frame();
  h.hold_button(true);
  h.frame();
  h.hold_button(false);
  h.press(kKeyEscape);
  h.frame();
  EXPECT_EQ(testing::action_texts(h.queued()), std::vector<std::string>{"close"});
}

TEST(AboutBox, LinesAndClose) {
  Harness h;
  h.state().about_open = true;
  h.frame();
  h.frame();
  // The box's lines wrap: read them as one text, a space where they break.
  std::string all;
  for (const DrawnText& t : h.texts()) all += t.text + " ";
  auto painted_starting = [&](std::string_view start) { return all.find(start) != std::string::npos; };
  EXPECT_TRUE(painted_starting("77 capabilities in 7 topics (model version 1.5.0)."));
  EXPECT_TRUE(was_painted(h, "Version 1.5.0"));
  EXPECT_TRUE(painted_starting("Everything is computed on this computer. The app makes no network connection."));
  EXPECT_TRUE(was_painted(h, "KEYBOARD"));
  EXPECT_TRUE(painted_starting("Enter ask · Shift+Enter new line · ↑ ↓ earlier questions · Ctrl+K search · "
                               "Ctrl+L ask box · Ctrl+Enter compute · Esc close"));
  EXPECT_TRUE(was_painted(h, "THIS COMPUTER"));
  EXPECT_TRUE(painted_starting("Crash reports and the log: "));
  // Nothing has drawn the window in the harness: no renderer is recorded.
  EXPECT_TRUE(painted_starting("Drawn with none (glnative)."));
  EXPECT_TRUE(painted_starting("Fonts: Liberation Sans and Noto Sans Mono (SIL Open Font License 1.1), DejaVu "
                               "(Bitstream Vera licence)."));
  // WordNet's licence asks for its copyright notice on every copy.
  EXPECT_TRUE(painted_starting("Words: a table made from WordNet 3.0 (Debian's wordnet-base). WordNet 3.0 Copyright "
                               "2006 by Princeton University. All rights reserved. Its licence and disclaimer are in "
                               "NOTICES.md."));
  // Close closes it; a second Close has nothing to close.
  ASSERT_TRUE(h.has_region("about"));
  bool closed = false;
  for (const DrawnText& t : h.texts())
    if (t.text == "Close") {
      testing::point_and_click(h, t.x + 5, t.y + 5);
      closed = true;
      break;
    }
  ASSERT_TRUE(closed);
  EXPECT_EQ(testing::action_texts(h.queued()), std::vector<std::string>{"close"});
  h.run_actions();
  EXPECT_FALSE(h.state().about_open);
}

}  // namespace figures_panel_test
}  // namespace vq
