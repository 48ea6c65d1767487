// The frame around the panels: layout and regions, the window-wide keys, the
// ask box's keys and history, the modal windows.
#include <gtest/gtest.h>

#include "app/frame.h"
#include "app/panels.h"
#include "shell/datadir.h"
#include "support/harness.h"

namespace vq {
namespace app_frame_test {

using testing::Harness;
using testing::HarnessOptions;

std::vector<std::string> texts_of(const std::vector<Action>& actions) {
  std::vector<std::string> out;
  for (const Action& a : actions) out.push_back(format_action(a));
  return out;
}

CapabilityPage page_with_figures(size_t n) {
  CapabilityPage page;
  page.model = model_table()[0];
  page.id = "damped_oscillator_parameters";
  page.figures.resize(n);
  return page;
}

// Gives the ask box the keyboard focus, as a click into it would, and keeps
// it: the toolkit drops the focus of a widget that was not drawn.
void focus_ask_box() {
  GImGui->ActiveId = ask_box_widget_id();
  GImGui->ActiveIdIsAlive = ask_box_widget_id();
}

TEST(Frame, NavigationFromNineHundredPointsInAutomaticMode) {
  for (float width : {899.0f, 900.0f}) {
    Harness h({}, HarnessOptions{width, 860});
    h.frame();
    EXPECT_EQ(h.has_region("navigation"), width >= 900) << width;
    const ScreenRect& content = h.record().regions.at("content");
    EXPECT_EQ(content.left, width >= 900 ? 280.0f : 0.0f);
    EXPECT_EQ(content.top, 52.0f);
    EXPECT_EQ(h.record().regions.at("top_bar"), (ScreenRect{0, 0, width, 52}));
  }
  Harness shown({}, HarnessOptions{700, 860});
  shown.state().navigation_mode = NavigationMode::Shown;
  shown.frame();
  EXPECT_EQ(shown.record().regions.at("navigation"), (ScreenRect{0, 52, 280, 860}));
  Harness hidden({}, HarnessOptions{1320, 860});
  hidden.state().navigation_mode = NavigationMode::Hidden;
  hidden.frame();
  EXPECT_FALSE(hidden.has_region("navigation"));
}

TEST(Frame, NavigationSlidesWithoutAPlanAndJumpsWithOne) {
  Harness h({}, HarnessOptions{1320, 860});
  h.frame();  // the first frame shows the panel at once
  EXPECT_TRUE(h.has_region("navigation"));
  h.state().navigation_mode = NavigationMode::Hidden;
  h.frame();
  EXPECT_FALSE(h.has_region("navigation"));
  EXPECT_GT(h.state().frame.navigation_slide, 0.0f);  // sliding out
  EXPECT_TRUE(h.last().repaint_now);
  for (int i = 0; i < 30; ++i) h.frame();
  EXPECT_EQ(h.state().frame.navigation_slide, 0.0f);
  EXPECT_EQ(h.record().regions.at("content").left, 0.0f);

  LaunchOptions plan;
  plan.plan = screenshot_plan("s.png");
  Harness p(plan, HarnessOptions{1320, 860});
  p.frame();
  p.state().navigation_mode = NavigationMode::Hidden;
  p.frame();
  EXPECT_EQ(p.state().frame.navigation_slide, 0.0f);
}

TEST(Frame, CompactAskBarBelowEightHundredPointsHigh) {
  Harness h;
  for (auto [width, height, compact] : {std::tuple{1320.f, 799.f, true}, {1320.f, 800.f, false}, {640.f, 799.f, true},
                                        {2000.f, 800.f, false}}) {
    FrameLayout l = frame_layout(h.state(), width, height, 1);
    EXPECT_EQ(l.compact, compact) << width << "x" << height;
  }
}

TEST(Frame, RegionsOfPanelsOffTheWindow) {
  // Too low for the central area between the top bar and the ask bar.
  Harness h({}, HarnessOptions{1000, 60});
  h.frame();
  EXPECT_FALSE(h.has_region("content"));
  EXPECT_TRUE(h.has_region("top_bar"));
  // The navigation shows the 8 points left under the bar.
  EXPECT_EQ(h.record().regions.at("navigation"), (ScreenRect{0, 52, 280, 60}));
  Harness gone({}, HarnessOptions{1000, 52});
  gone.frame();
  EXPECT_FALSE(gone.has_region("navigation"));
  EXPECT_FALSE(gone.has_region("content"));
  Harness w({}, HarnessOptions{1320, 860});
  w.frame();
  EXPECT_EQ(w.record().regions.at("content"), (ScreenRect{280, 52, 1320, 840}));
}

TEST(Frame, FocusKeys) {
  // The search box and the ask box take their focus request in the frame of
  // the key and have the keyboard focus from the next.
  Harness h;
  h.state().focus_ask = false;
  h.frame();
  EXPECT_EQ(GImGui->ActiveId, 0u);
  h.press(kKeyK, {.ctrl = true});
  h.frame();
  EXPECT_FALSE(h.state().focus_search);
  h.frame();
  ImGuiID search = GImGui->ActiveId;
  EXPECT_NE(search, 0u);
  EXPECT_NE(search, ask_box_widget_id());
  h.press(kKeyL, {.ctrl = true});
  h.frame();
  EXPECT_FALSE(h.state().focus_ask);
  h.frame();
  EXPECT_EQ(GImGui->ActiveId, ask_box_widget_id());
  h.press(kKeyK);  // without Ctrl
  h.frame();
  h.frame();
  EXPECT_EQ(GImGui->ActiveId, ask_box_widget_id());
}

TEST(Frame, KeysThatCompute) {
  struct Case {
    const char* label;
    bool capability;
    bool ask_focus;
    bool ctrl;
    bool enlarged;
    std::vector<std::string> queued;
  };
  const Case cases[] = {
      {"ctrl+enter in the ask box", true, true, true, false, {"compute"}},
      {"enter in the ask box asks instead (blank box: nothing)", true, true, false, false, {}},
      {"enter, nothing focused, capability", true, false, false, false, {"compute"}},
      {"enter, nothing focused, home", false, false, false, false, {}},
      {"ctrl+enter on home", false, false, true, false, {}},
      {"ctrl+enter with a figure enlarged", true, false, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Harness h;
    if (c.capability) h.state().page = page_with_figures(c.enlarged ? 2 : 0);
    if (c.enlarged) h.state().enlarged_index = 0;
    if (c.ask_focus) focus_ask_box();
    h.press(kKeyEnter, {.ctrl = c.ctrl});
    h.frame();
    EXPECT_EQ(texts_of(h.queued()), c.queued);
  }
}

TEST(Frame, EnterInTheAskBoxAsksTheTextAsTyped) {
  Harness h;
  h.state().ask_text = "  solve y' = y  ";
  focus_ask_box();
  h.press(kKeyEnter);
  h.frame();
  EXPECT_EQ(texts_of(h.queued()), std::vector<std::string>{"ask   solve y' = y  "});
  // A press that the ask bar took is gone from the frame's input.
  EXPECT_FALSE(ImGui::GetIO().KeysDown[kKeyEnter]);
}

TEST(Frame, ShiftEnterInTheAskBoxIsALineBreak) {
  Harness h;
  h.state().ask_text = "first line";
  focus_ask_box();
  h.press(kKeyEnter, {.shift = true});
  h.frame();
  EXPECT_TRUE(h.queued().empty());
  EXPECT_TRUE(ImGui::GetIO().KeysDown[kKeyEnter]);  // left for the box
}

TEST(Frame, AskBoxHistory) {
  Harness h;
  h.state().question_history = {"q1", "q2", "q3"};
  auto key = [&](int k) {
    focus_ask_box();
    h.press(k);
    h.frame();
    return std::pair{h.state().ask_text, h.state().history_cursor};
  };
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("q3"), std::optional<size_t>(2)));
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("q2"), std::optional<size_t>(1)));
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("q1"), std::optional<size_t>(0)));
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("q1"), std::optional<size_t>(0)));  // stays at the oldest
  EXPECT_EQ(key(kKeyDown), std::pair(std::string("q2"), std::optional<size_t>(1)));
  EXPECT_EQ(key(kKeyDown), std::pair(std::string("q3"), std::optional<size_t>(2)));
  EXPECT_EQ(key(kKeyDown), std::pair(std::string(), std::optional<size_t>()));
  EXPECT_EQ(key(kKeyDown), std::pair(std::string(), std::optional<size_t>()));

  // Typed text is not replaced; without the focus nothing happens either.
  h.state().ask_text = "typed";
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("typed"), std::optional<size_t>()));
  h.state().ask_text.clear();
  h.press(kKeyUp);
  h.frame();
  EXPECT_EQ(h.state().ask_text, "");

  // A line break stops recalling, but stepping forward still works.
  h.state().ask_text = "two\nlines";
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("two\nlines"), std::optional<size_t>()));
  h.state().history_cursor = 0;
  EXPECT_EQ(key(kKeyDown), std::pair(std::string("q2"), std::optional<size_t>(1)));
  h.state().ask_text = "q2\nedited";
  EXPECT_EQ(key(kKeyUp), std::pair(std::string("q2\nedited"), std::optional<size_t>(1)));
  EXPECT_EQ(key(kKeyDown), std::pair(std::string("q3"), std::optional<size_t>(2)));
}

TEST(Frame, EnlargedFigureKeys) {
  struct Case { std::vector<int> keys; bool popup; std::vector<std::string> queued; };
  const Case cases[] = {
      {{kKeyRight}, false, {"next figure"}},
      {{kKeyLeft}, false, {"previous figure"}},
      {{kKeyRight, kKeyLeft}, false, {"previous figure"}},
      {{kKeyEscape}, false, {"close"}},
      {{kKeyEscape}, true, {}},
      {{kKeyRight, kKeyEscape}, false, {"next figure"}},
  };
  for (const Case& c : cases) {
    Harness h;
    h.state().page = page_with_figures(3);
    h.state().enlarged_index = 1;
    h.frame();
    for (int k : c.keys) h.press(k);
    h.frame([&] {
      if (!c.popup) return;
      ImGui::Begin("test");
      ImGui::OpenPopup("menu");
      ImGui::End();
    });
    EXPECT_EQ(texts_of(h.queued()), c.queued) << c.keys.size() << (c.popup ? " with a popup" : "");
    EXPECT_TRUE(h.has_region("enlarged"));
  }
  // An index past the figures closes the view.
  Harness gone;
  gone.state().page = page_with_figures(1);
  gone.state().enlarged_index = 1;
  gone.frame();
  EXPECT_FALSE(gone.state().enlarged_index.has_value());
  EXPECT_FALSE(gone.has_region("enlarged"));
}

TEST(Frame, ModalsCloseOnTheirBackdrop) {
  Harness h;
  h.state().about_open = true;
  h.frame();
  h.frame();  // a new modal takes its size in its first frame and shows from the second
  ASSERT_TRUE(h.has_region("about"));
  const ScreenRect about = h.record().regions.at("about");
  EXPECT_LT(about.left, 660.0f);
  EXPECT_GT(about.right, 660.0f);
  h.click(20, 500);  // outside the box, on the backdrop
  EXPECT_FALSE(h.state().about_open);
  h.frame();
  EXPECT_FALSE(h.has_region("about"));

  // Escape on the About box, which is above an enlarged figure, queues Close,
  // and Close takes the enlarged figure first.
  Harness both;
  both.state().page = page_with_figures(2);
  both.state().enlarged_index = 0;
  both.state().about_open = true;
  both.press(kKeyEscape);
  both.frame();
  EXPECT_EQ(texts_of(both.queued()), std::vector<std::string>{"close"});
  both.run_actions();
  EXPECT_FALSE(both.state().enlarged_index.has_value());
  EXPECT_TRUE(both.state().about_open);
}

TEST(Frame, QueuedActionsRunAtTheEndOfTheFrame) {
  Harness h;
  h.state().queued_actions.push_back(act::About{});
  h.state().queued_actions.push_back(act::Close{});
  h.state().queued_actions.push_back(act::Close{});
  h.frame_and_actions();
  EXPECT_TRUE(h.queued().empty());
  EXPECT_FALSE(h.state().about_open);
  EXPECT_TRUE(h.last().repaint_now);
  // The failure of the second close went to the log.
  std::string log = testing::read_text(log_path());
  EXPECT_NE(log.find(" close: nothing to close (no enlarged figure, no About box)\n"), std::string::npos) << log;
}

TEST(Frame, InputEditsComputeAfterThreeHundredFiftyMilliseconds) {
  Harness h;
  h.state().page = page_with_figures(0);
  h.state().last_input_change = h.now();
  h.advance(std::chrono::milliseconds(100));
  h.frame();
  ASSERT_TRUE(h.last().repaint_at.has_value());
  EXPECT_EQ(*h.last().repaint_at - h.now(), std::chrono::milliseconds(250));
  EXPECT_TRUE(h.state().last_input_change.has_value());
  uint64_t generation = h.state().compute_generation;
  h.advance(std::chrono::milliseconds(250));
  h.frame();
  EXPECT_FALSE(h.state().last_input_change.has_value());
  EXPECT_EQ(h.state().compute_generation, generation + 1);
  // An edit stamped in the future counts as just made (and no spinner turns
  // meanwhile).
  std::get<CapabilityPage>(h.state().page).computing = false;
  h.state().last_input_change = h.now() + std::chrono::seconds(5);
  h.frame();
  EXPECT_EQ(*h.last().repaint_at - h.now(), std::chrono::milliseconds(350));
}

TEST(Frame, RawInputIsKeptOutWhileAPlanRuns) {
  LaunchOptions plan;
  plan.plan = screenshot_plan("s.png");
  Harness h(plan);
  EXPECT_FALSE(h.state().focus_ask);
  h.state().page = page_with_figures(0);
  h.press(kKeyEnter);
  h.frame();
  EXPECT_TRUE(h.queued().empty());
  Harness free;
  EXPECT_TRUE(free.state().focus_ask);
}

}  // namespace app_frame_test
}  // namespace vq
