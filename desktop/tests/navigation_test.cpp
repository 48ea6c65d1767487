// The panels around a question and around the page: the top bar, the
// navigation with its search, the ask bar, the reading panel and the banner
// of a question that was not read, run frame by frame in the headless window.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/panel_layout.h"
#include "app/panels.h"
#include "data/model_store.h"
#include "search/search.h"
#include "shell/text.h"
#include "support/harness.h"
#include "support/pages.h"
#include "theme/theme.h"

namespace vq {
namespace navigation_test {

using testing::action_texts;
using testing::click_region;
using testing::Harness;
using testing::HarnessOptions;
using testing::open_page;
using testing::painted;
using testing::was_painted;

constexpr const char* kOscillator = "damped_oscillator_parameters";

using Texts = std::vector<std::string>;

TEST(TopBar, BrandModelAndCrumbs) {
  Harness h;
  h.frame();
  Palette p = palette_for(true);
  auto brand = painted(h, "VELQOR");
  ASSERT_EQ(brand.size(), 1u);
  EXPECT_EQ(brand[0].family, FontFamily::Bold);
  EXPECT_EQ(brand[0].size, 18.0f);
  EXPECT_EQ(brand[0].colour, p.accent);
  EXPECT_TRUE(was_painted(h, "Differential Equations"));
  EXPECT_FALSE(was_painted(h, "/"));
  for (const char* region : {"nav_button", "home_button", "about_button", "theme_button"})
    EXPECT_TRUE(h.has_region(region)) << region;
  EXPECT_TRUE(was_painted(h, "☀  Light"));  // names the theme it switches to

  CapabilityPage& page = open_page(h, kOscillator);
  std::string name = page.title;
  h.frame();
  auto slash = painted(h, "/");
  ASSERT_EQ(slash.size(), 1u);
  EXPECT_EQ(slash[0].colour, p.text_faint);
  auto crumb = painted(h, name);
  ASSERT_FALSE(crumb.empty());
  EXPECT_LT(crumb[0].y, 52.0f);  // in the bar, before the page's own title
  EXPECT_EQ(crumb[0].size, 14.0f);

  LaunchOptions light_theme;
  light_theme.theme = "light";
  Harness light(light_theme);
  light.frame();
  EXPECT_TRUE(was_painted(light, "☾  Dark"));
}

TEST(TopBar, ButtonsQueueTheirActions) {
  struct Case {
    const char* region;
    float width;
    const char* queued;
  };
  const Case cases[] = {
      {"nav_button", 899, "nav show"},  // hidden in automatic mode below 900 points
      {"nav_button", 1320, "nav hide"},
      {"home_button", 1320, "home"},
      {"about_button", 1320, "about"},
      {"theme_button", 1320, "theme light"},
  };
  for (const Case& c : cases) {
    Harness h({}, HarnessOptions{c.width, 860});
    h.state().focus_ask = false;
    h.frame();
    click_region(h, c.region);
    EXPECT_EQ(action_texts(h.queued()), Texts{c.queued}) << c.region << " " << c.width;
  }
}

// Words the search finds in at least 60 capabilities.
std::string common_word() {
  for (const char* word : {"t time y", "first-order time y", "order equation time y"})
    if (search_capabilities(word, 60).size() == 60) return word;
  return {};
}

const ScreenItem* item_of(const Harness& h, std::string_view kind, std::string_view label) {
  for (const ScreenItem& item : h.record().items)
    if (item.kind == kind && item.label == label) return &item;
  return nullptr;
}

TEST(Navigation, BlankSearchListsTheOverviewAndTopics) {
  Harness h;
  h.state().search_text = "   ";
  h.frame();
  EXPECT_FALSE(testing::painted_starting(h, "Nothing matches."));
  const IndexModel* model = find_catalog_model("differential_equations");
  ASSERT_NE(model, nullptr);
  const ScreenItem* overview = item_of(h, "overview", "Overview · 77 capabilities");
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->key, std::optional<std::string>("differential_equations"));
  EXPECT_EQ(overview->open_state, 2);
  for (const IndexTopic& topic : model->topics) {
    const ScreenItem* item = item_of(h, "topic", topic.name);
    ASSERT_NE(item, nullptr) << topic.name;
    EXPECT_FALSE(item->key.has_value());
    EXPECT_EQ(item->open_state, 0);
  }
  // The overview row opens the model's page.
  h.state().focus_ask = false;
  const ScreenRect& r = overview->rect;
  testing::point_and_click(h, r.left + 20, (r.top + r.bottom) / 2);
  EXPECT_EQ(action_texts(h.queued()), Texts{"open differential_equations"});
}

TEST(Navigation, AnOpenedCapabilityOpensItsTopicOnce) {
  Harness h;
  h.state().focus_ask = false;
  CapabilityPage& page = open_page(h, kOscillator);
  std::string name = page.title;
  h.state().open_path = std::pair{std::string("differential_equations"), std::string(kOscillator)};
  h.frame();
  EXPECT_FALSE(h.state().open_path.has_value());
  const std::string topic = page.topic;
  const ScreenItem* section = item_of(h, "topic", topic);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->open_state, 1);
  const ScreenItem* row = item_of(h, "capability", name);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->selected);
  EXPECT_TRUE(row->visible);
  EXPECT_EQ(row->key, std::optional<std::string>(std::string("differential_equations/") + kOscillator));
  auto shown = painted(h, name);
  ASSERT_FALSE(shown.empty());
  // Closed by a click on its header, it stays closed.
  ScreenRect header = section->rect;
  testing::point_and_click(h, header.left + 30, (header.top + header.bottom) / 2);
  h.frame();
  EXPECT_EQ(item_of(h, "topic", topic)->open_state, 0);
  EXPECT_EQ(item_of(h, "capability", name), nullptr);
}

TEST(Navigation, SearchResults) {
  Harness h;
  h.state().search_text = "zzqqxx";
  h.frame();
  EXPECT_TRUE(testing::painted_starting(h, "Nothing matches. Try fewer or shorter"));  // wrapped in the panel

  std::string word = common_word();
  ASSERT_FALSE(word.empty());
  h.state().search_text = word;
  h.frame();
  h.frame();
  std::vector<SearchHit> hits = search_capabilities(word, 60);
  EXPECT_TRUE(h.has_region("result:1"));
  EXPECT_FALSE(h.has_region("result:60"));  // below the list's end: counted, not recorded
  EXPECT_FALSE(h.has_region("result:61"));
  // The first row, selected, in the accent.
  auto first = painted(h, hits[0].name);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.back().colour, palette_for(true).accent);
  EXPECT_TRUE(was_painted(h, hits[0].model_name + " · " + hits[0].topic));
  // The list scrolled to its end shows the sixtieth.
  h.state().scroll_request = ScrollRequest{"navigation", ScrollRequest::Amount::Bottom, 0};
  h.frame();
  h.frame();
  EXPECT_TRUE(h.has_region("result:60"));
  EXPECT_FALSE(h.has_region("result:1"));

  h.state().scroll_request = ScrollRequest{"navigation", ScrollRequest::Amount::Top, 0};
  h.frame();
  h.state().focus_ask = false;
  h.frame();
  click_region(h, "result:3");
  EXPECT_EQ(action_texts(h.queued()), Texts{"choose 3"});
}

TEST(Navigation, KeysOfTheSearchBox) {
  std::string word = common_word();
  ASSERT_FALSE(word.empty());
  Harness h;
  h.state().focus_ask = false;
  h.state().search_text = word;
  h.state().focus_search = true;
  h.frame();
  h.frame();  // the box has the keyboard focus from here
  h.press(kKeyUp);
  h.frame();
  EXPECT_EQ(h.state().selected_result, 0u);
  for (int i = 0; i < 70; ++i) {
    h.press(kKeyDown);
    h.frame();
    h.frame();  // released
  }
  EXPECT_EQ(h.state().selected_result, 59u);
  EXPECT_TRUE(h.has_region("result:60"));  // scrolled to show the selected row
  h.press(kKeyUp);
  h.frame();
  h.frame();
  EXPECT_EQ(h.state().selected_result, 58u);
  // Enter chooses the selected result; the box gives up the focus.
  h.press(kKeyEnter);
  h.frame();
  EXPECT_EQ(action_texts(h.queued()), Texts{"choose 59"});
  // Typing resets the selection (the focused box's text was selected whole).
  h.state().focus_search = true;
  h.frame();
  h.frame();
  h.press(kKeyDown);
  h.frame();
  h.frame();
  EXPECT_EQ(h.state().selected_result, 59u);
  h.type("time");
  h.frame();
  EXPECT_EQ(h.state().search_text, "time");
  EXPECT_EQ(h.state().selected_result, 0u);

  // Escape asks for an empty search; Enter without results chooses nothing.
  Harness e;
  e.state().focus_ask = false;
  e.state().search_text = "zzqqxx";
  e.state().focus_search = true;
  e.frame();
  e.frame();
  e.press(kKeyEnter);
  e.frame();
  EXPECT_TRUE(e.queued().empty());
  e.state().focus_search = true;
  e.frame();
  e.frame();
  e.press(kKeyEscape);
  e.frame();
  EXPECT_EQ(action_texts(e.queued()), Texts{"search"});
}

TEST(AskBar, HintHelpLineAndButton) {
  const std::string help =
      "Enter to ask  ·  Shift+Enter for a new line  ·  ↑ ↓ earlier questions  ·  Ctrl+K search";
  // A full-height window: the whole example and the help line.
  Harness h;
  h.state().focus_ask = false;
  CapabilityPage& page = open_page(h, "cauchy_euler_ivp");
  std::string example = page.data->question;
  h.frame();
  h.frame();  // the bar takes the height it measured
  EXPECT_TRUE(was_painted(h, "Ask in words, e.g. " + example));
  EXPECT_TRUE(was_painted(h, help));
  EXPECT_TRUE(was_painted(h, "Ask"));

  // A compact one: the example cut to the box, no help line while idle.
  Harness c({}, HarnessOptions{899, 799});
  c.state().focus_ask = false;
  open_page(c, "cauchy_euler_ivp");
  c.frame();
  c.frame();
  EXPECT_FALSE(was_painted(c, help));
  const ScreenRect& frame = c.record().regions.at("ask_box");
  float editing = frame.width() - 16 - 10 - 96 - 12;
  std::string hint = ask_hint(example, editing, true);
  EXPECT_NE(hint, "Ask in words, e.g. " + example);
  EXPECT_TRUE(was_painted(c, hint)) << hint;
  // While a question is read: the spinner line and the busy button.
  c.state().reading_in_progress = true;
  c.frame();
  c.frame();
  EXPECT_TRUE(was_painted(c, "Reading the question"));
  EXPECT_TRUE(was_painted(c, "Reading"));
}

TEST(AskBar, TheButtonAsksOnlyWithAQuestion) {
  Harness h;
  h.state().focus_ask = false;
  h.frame();
  h.state().ask_text = "   ";
  h.frame();
  click_region(h, "ask_button");
  EXPECT_TRUE(h.queued().empty());
  h.state().ask_text = "  q  ";
  h.frame();
  click_region(h, "ask_button");
  EXPECT_EQ(action_texts(h.queued()), Texts{"ask   q  "});
}

// A reading of the oscillator with the given outcome; the page is open.
Reading oscillator_reading(Harness& h, std::string outcome, bool answered) {
  CapabilityPage& page = open_page(h, kOscillator);
  Reading r;
  r.capability = testing::hit(kOscillator, page.title);
  r.stated = {{"m", "3.0", ""}, {"c", "1", ""}, {"k", "8", ""}};
  r.outcome = std::move(outcome);
  r.has_answer = answered;
  h.state().last_question = "Find the damping ratio with m = 3, c = 1, k = 8.";
  h.state().read_path = std::pair{std::string("differential_equations"), std::string(kOscillator)};
  return r;
}

TEST(ReadingPanel, HowTheQuestionWasRead) {
  Harness h;
  Reading r = oscillator_reading(h, "SOLVED", true);
  std::string title = testing::page_of(h).title;
  h.state().current_reading = r;
  h.frame();
  EXPECT_TRUE(h.has_region("reading"));
  EXPECT_TRUE(was_painted(h, "Your question"));
  EXPECT_TRUE(was_painted(h, h.state().last_question));
  EXPECT_TRUE(was_painted(h, "Read as"));
  EXPECT_TRUE(was_painted(h, "with m = 3, c = 1, k = 8"));
  EXPECT_GE(painted(h, title).size(), 2u);  // the page's own title and the reading's

  h.state().current_reading->outcome = "NEEDS_INPUT";
  h.state().current_reading->has_answer = false;
  h.frame();
  EXPECT_TRUE(was_painted(h, "Closest match"));

  // Closing queues CloseReading; the panel goes with the read path.
  h.state().focus_ask = false;
  h.frame();
  auto cross = painted(h, "✕");
  ASSERT_EQ(cross.size(), 1u);
  testing::point_and_click(h, cross[0].x + 4, cross[0].y + 8);
  EXPECT_EQ(action_texts(h.queued()), Texts{"close reading"});
  h.run_actions();
  h.frame();
  EXPECT_FALSE(h.has_region("reading"));
  EXPECT_TRUE(std::holds_alternative<CapabilityPage>(h.state().page));
}

TEST(ReadingPanel, ThePurposeGivesWayInALowWindow) {
  // 860 points high: the page has 760 points or less below the bars.
  Harness low;
  Reading r = oscillator_reading(low, "SOLVED", true);
  ASSERT_NE(testing::page_of(low).data, nullptr);
  const std::string purpose = testing::page_of(low).data->purpose.substr(0, 24);
  // The purpose under the page's name (the explanation card has it too).
  auto header_purpose = [&](Harness& h) {
    for (const DrawnText& t : h.texts())
      if (t.text.rfind(purpose, 0) == 0 && t.y < h.record().regions.at("answer").top) return true;
    return false;
  };
  low.frame();
  EXPECT_TRUE(header_purpose(low));  // no reading panel yet
  low.state().current_reading = r;
  low.frame();
  EXPECT_TRUE(low.has_region("reading"));
  EXPECT_FALSE(header_purpose(low));
  low.state().queued_actions.push_back(act::CloseReading{});
  low.run_actions();
  low.frame();
  EXPECT_FALSE(low.has_region("reading"));
  EXPECT_TRUE(header_purpose(low));
  // A tall window has room for both.
  Harness tall({}, HarnessOptions{1320, 1000});
  tall.state().current_reading = oscillator_reading(tall, "SOLVED", true);
  tall.frame();
  EXPECT_TRUE(tall.has_region("reading"));
  EXPECT_TRUE(header_purpose(tall));
}

TEST(ReadingPanel, AnotherReadingChosen) {
  Harness h;
  Reading r = oscillator_reading(h, "SOLVED", true);
  r.alternatives = {testing::hit("cauchy_euler_ivp", "Cauchy-Euler")};
  h.state().current_reading = r;
  CapabilityPage& page = open_page(h, "cauchy_euler_ivp");
  h.state().read_path = std::pair{std::string("differential_equations"), std::string("cauchy_euler_ivp")};
  std::string title = page.title;
  h.frame();
  EXPECT_TRUE(was_painted(h, "Read as"));
  EXPECT_TRUE(was_painted(h, "(your choice)"));
  EXPECT_FALSE(was_painted(h, "with m = 3, c = 1, k = 8"));
  // The read capability is now among the other readings.
  EXPECT_TRUE(h.has_region("reading:1"));
}

TEST(ReadingPanel, OtherReadingsAsChipsOrAMenu) {
  auto reading_with = [](Harness& h, std::vector<SearchHit> alternatives) {
    Reading r = oscillator_reading(h, "SOLVED", true);
    r.alternatives = std::move(alternatives);
    h.state().current_reading = r;
  };
  std::vector<SearchHit> two{testing::hit("cauchy_euler_ivp", std::string(40, 'a')),
                             testing::hit("euler_method", std::string(40, 'b'))};
  Harness wide;
  wide.state().focus_ask = false;
  reading_with(wide, two);
  wide.frame();
  EXPECT_TRUE(wide.has_region("reading:1"));
  EXPECT_TRUE(wide.has_region("reading:2"));
  EXPECT_FALSE(wide.has_region("readings_menu"));
  click_region(wide, "reading:2");
  EXPECT_EQ(action_texts(wide.queued()), Texts{"reading 2"});

  Harness narrow({}, HarnessOptions{700, 860});
  reading_with(narrow, two);
  narrow.frame();
  EXPECT_TRUE(narrow.has_region("readings_menu"));
  EXPECT_FALSE(narrow.has_region("reading:1"));
  EXPECT_TRUE(was_painted(narrow, "2 more ▾"));

  // A capability of another model carries its model's name.
  Harness other;
  reading_with(other, {testing::hit("x", "Ohm's law", "electronics", "Electronics")});
  other.frame();
  EXPECT_TRUE(other.has_region("reading:1"));
  Texts labels;
  for (const DrawnText& t : other.texts()) labels.push_back(t.text);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Ohm's law · Electronics"), labels.end());
}

TEST(ReadingPanel, TheReadersMessageOnce) {
  // Said by the unsolved answer already: not again.
  Harness h;
  Reading r = oscillator_reading(h, "NEEDS_INPUT", false);
  r.message = "Give a value for k.";
  h.state().current_reading = r;
  testing::page_of(h).answer = testing::unsolved_answer("NEEDS_INPUT", "  Give a value for k. ");
  h.frame();
  size_t said_once = 0;
  for (const DrawnText& t : h.texts()) said_once += trim_white_space(t.text) == "Give a value for k.";
  EXPECT_EQ(said_once, 1u);  // in the answer card
  EXPECT_FALSE(was_painted(h, "Give a value for k."));
  // Without that answer the panel says it, in the alert colour.
  testing::page_of(h).answer.reset();
  h.frame();
  auto said = painted(h, "Give a value for k.");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].colour, palette_for(true).alert);
  // A reading that came with an answer never shows it.
  h.state().current_reading->has_answer = true;
  h.frame();
  EXPECT_FALSE(was_painted(h, "Give a value for k."));
}

TEST(NotReadBanner, TitleQuestionMessageAndClosest) {
  Harness h;
  h.state().focus_ask = false;
  h.state().last_question = "what is love";
  h.state().unread_question = UnreadQuestion{"No model reads this question.", {}};
  h.frame();
  EXPECT_TRUE(h.has_region("not_read"));
  auto title = painted(h, "This question was not read");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].colour, palette_for(true).alert);
  auto question = painted(h, "what is love");
  ASSERT_EQ(question.size(), 1u);
  EXPECT_EQ(question[0].family, FontFamily::MathIt);
  EXPECT_TRUE(was_painted(h, "No model reads this question."));
  EXPECT_FALSE(was_painted(h, "Closest capabilities:"));
  EXPECT_FALSE(was_painted(h, "The first one is open below with its worked example: edit the inputs, the answer follows."));

  std::vector<SearchHit> closest{testing::hit(kOscillator, "First"), testing::hit("cauchy_euler_ivp", "Second"),
                                 testing::hit("euler_method", "Third")};
  h.state().unread_question->closest = closest;
  open_page(h, kOscillator);
  h.frame();
  EXPECT_TRUE(was_painted(h, "Closest capabilities:"));
  for (const char* region : {"closest:1", "closest:2", "closest:3"}) EXPECT_TRUE(h.has_region(region)) << region;
  EXPECT_EQ(painted(h, "First")[0].colour, palette_for(true).accent);  // the open one
  EXPECT_EQ(painted(h, "Third")[0].colour, palette_for(true).text_main);
  click_region(h, "closest:3");
  EXPECT_EQ(action_texts(h.queued()), Texts{"reading 3"});

  h.state().queued_actions.clear();
  auto cross = painted(h, "✕");
  ASSERT_EQ(cross.size(), 1u);
  testing::point_and_click(h, cross[0].x + 4, cross[0].y + 8);
  EXPECT_EQ(action_texts(h.queued()), Texts{"close reading"});
  h.run_actions();
  EXPECT_FALSE(h.state().unread_question.has_value());
  EXPECT_TRUE(std::holds_alternative<CapabilityPage>(h.state().page));
}

}  // namespace navigation_test
}  // namespace vq
