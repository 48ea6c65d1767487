/*
 * Reads clauses that are matched as a whole, such as help, home, theme, close, back and screenshot
 * requests, against contexts that stand for different windows. context_of builds a context for
 * each Page, and the table pairs a phrase with a page and the expected text. Many phrases appear
 * with several pages, because closing, going back and taking pictures depend on what is on screen.
 * The last test runs full requests from a JSON snapshot, where earlier clauses change the context
 * that later ones see.
 */
#include <gtest/gtest.h>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_whole_phrase_test {

using test::clause;
using test::json;
using test::shown;

// The windows the answers are read against.
enum class Page { Home, Capability, Enlarged, About, Reading, AfterHome };

// The two home pages return early; the others share one capability page, and Enlarged, About and
// Reading each add a single state to it. A new field for the capability page therefore reaches all
// four of them.
IntentContext context_of(Page page) {
  IntentContext c;
  c.app_version = "1.5.0";
  c.model_id = "differential_equations";
  c.view = "model";
  c.regions = {"content", "navigation", "search_box"};
  if (page == Page::Home || page == Page::AfterHome) {
    // AfterHome goes through the same step that follows a planned action, so it differs from Home
    // only by what that step records. "go back" shows it: Home gives the action "home", AfterHome
    // just a note that this is the home page already.
    if (page == Page::AfterHome) advance_intent_context(c, act::Home{});
    return c;
  }
  c.view = "capability";
  c.open_path = "differential_equations/logistic";
  // The position of a title gives the figure's number: "the slope field" is figure 2, and asking
  // for figure 3 is answered with the count of 2.
  c.figure_titles = {"Solution curve", "Slope field"};
  // A screenshot can only show a region listed here. The explanation is left out on purpose of the
  // rows that expect "the explanation is not on screen now".
  c.regions = {"answer", "content", "figure:1", "figure:2", "inputs", "search_box"};
  if (page == Page::Enlarged) {
    c.enlarged_figure = 2;
    // The region goes with the enlarged figure's number: "screenshot of figure 2" then pictures
    // enlarged_figure instead of figure:2.
    c.regions.push_back("enlarged_figure");
  }
  if (page == Page::About) c.about_open = true;
  if (page == Page::Reading) c.reading_shown = true;
  return c;
}

// Close and back undo the topmost thing first: an enlarged figure, the About box or the reading's
// banner is closed, and only a plain capability page goes back to its model. A screenshot's file
// name is built from its region, with the colon of "figure:2" turned into a dash, unless the user
// gives a name, which keeps its folder and letter case, as in "out/Results.PNG".
TEST(IntentWholePhrase, Answers) {
  const std::string help(intent_help_text());
  // Ending shared by the replies about an unknown part. The phrase quoted before it keeps its
  // article and capitals, but not the "as foo.png" that follows it.
  const std::string no_part =
      "; a picture can show the window, the answer, the inputs, the figures, one figure or the explanation";
  // An expected text that starts with " | " is a plan without actions that carries only a note.
  const std::tuple<const char*, Page, std::string> cases[] = {
      {"help", Page::Home, " | " + help},
      {"what can you do?", Page::Home, " | " + help},
      {"help me", Page::Home, "declines"},
      {"close the window", Page::Capability, "quit"},
      {"quit the app", Page::Home, "quit"},
      {"start", Page::Home, "declines"},
      {"go to the start page", Page::Capability, "home"},
      {"take me back to the start", Page::Capability, "home"},
      {"home", Page::Capability, "home"},
      {"main page", Page::Capability, "home"},
      {"hide the sidebar", Page::Home, "nav hide"},
      {"bring up the navigation", Page::Home, "nav show"},
      {"toggle the menu", Page::Home, "nav toggle"},
      {"show or hide the menu", Page::Home, "declines"},
      {"show the menu theme", Page::Home, "declines"},
      {"dark mode", Page::Home, "theme dark"},
      {"turn dark mode off", Page::Home, "theme light"},
      {"light", Page::Home, "theme light"},
      {"switch colours", Page::Home, "theme toggle"},
      {"the other theme", Page::Home, "theme toggle"},
      {"change the figure colours", Page::Home, "declines"},
      {"dark or light mode", Page::Home, "declines"},
      {"make the figure darker", Page::Capability, "theme dark"},
      {"it looks too dark", Page::Capability, "declines"},
      {"about", Page::Home, "about"},
      {"show the about box", Page::Home, "about"},
      {"version", Page::Home, " | This is VELQOR 1.5.0."},
      {"what version is this", Page::Home, " | This is VELQOR 1.5.0."},
      {"version two", Page::Home, "declines"},
      {"copy the answer", Page::Home, "reply: there is no answer to copy (open a capability first)"},
      {"copy the answer", Page::Capability, "copy answer"},
      // Close and back.
      {"close the figure", Page::Enlarged, "close"},
      {"never mind", Page::About, "close"},
      {"back", Page::Enlarged, "close"},
      {"go back", Page::Capability, "open differential_equations"},
      {"go back", Page::Home, "home"},
      {"go back", Page::AfterHome, " | This is the home page already."},
      {"escape", Page::Home, "reply: nothing to close: no figure is enlarged and the About box is not open"},
      {"escape", Page::Reading, "close reading"},
      {"never mind", Page::Reading, "close reading"},
      {"close the banner", Page::Reading, "close reading"},
      {"close the banner", Page::Capability, "reply: no question's banner is on screen"},
      {"close the door", Page::Capability, "declines"},
      // Screenshots.
      {"take a screenshot", Page::Home, "screenshot screenshot.png"},
      {"screenshot of the whole window", Page::Capability, "screenshot screenshot.png"},
      {"take a picture", Page::Home, "screenshot screenshot.png"},
      {"a picture", Page::Home, "declines"},
      {"screenshot of figure 2", Page::Capability, "screenshot screenshot-figure-2.png figure:2"},
      {"screenshot of figure 2", Page::Enlarged, "screenshot screenshot-enlarged_figure.png enlarged_figure"},
      {"screenshot of the slope field", Page::Capability, "screenshot screenshot-figure-2.png figure:2"},
      {"screenshot of figure 3", Page::Capability, "reply: there are 2 figures, not 3"},
      {"screenshot of the search", Page::Home, "screenshot screenshot-search_box.png search_box"},
      {"screenshot of the answer as Answer.png", Page::Capability, "screenshot Answer.png answer"},
      {"save a shot of the results to out/Results.PNG", Page::Capability, "screenshot out/Results.PNG answer"},
      {"screenshot the inputs", Page::Capability, "screenshot screenshot-inputs.png inputs"},
      {"screenshot called x.png", Page::Capability, "screenshot x.png"},
      {"screenshot of the answer", Page::Home, "reply: the answer is not on screen now"},
      {"screenshot of the search box", Page::Capability, "screenshot screenshot-search_box.png search_box"},
      {"screenshot of the explanation", Page::Capability, "reply: the explanation is not on screen now"},
      {"screenshot of the question banner", Page::Home, "reply: the reading is not on screen now"},
      {"screenshot of the foo", Page::Home, "reply: no part of the window is called \"the foo\"" + no_part},
      {"screenshot of the Foo Bar as foo.png", Page::Home,
       "reply: no part of the window is called \"the Foo Bar\"" + no_part},
  };
  for (const auto& [text, page, expected] : cases) {
    // A new context for each row keeps the rows independent of their order.
    IntentContext c = context_of(page);
    EXPECT_EQ(shown(answer_whole_phrase(clause(text), c)), expected) << text;
  }
}

// The keys of "rects" serve as the regions on screen, so the navigation cannot be pictured until
// "go home" has changed the page. "enlarge figure 2 and close it" likewise needs the first
// clause's effect, since "close" has a target only once a figure is enlarged. Seconds become
// milliseconds on the way: "wait 2 seconds" gives "wait 2000".
TEST(IntentWholePhrase, ThroughTheEntry) {
  // A capability page without a navigation region on screen.
  JsonValue snapshot = json(R"({"app": {"version": "1.5.0"}, "view": "capability",
    "model": {"id": "differential_equations"},
    "capability": {"name": "Logistic growth", "open": "differential_equations/logistic"},
    "figures": {"items": [{"title": "Solution curve"}, {"title": "Slope field"}]},
    "rects": {"answer": [0, 0, 1, 1], "figure:1": [0, 0, 1, 1], "figure:2": [0, 0, 1, 1]}})");
  const std::pair<const char*, std::string> cases[] = {
      // Once the page changes, the regions on record say nothing of the new one.
      {"go home and take a screenshot of the navigation", "home; screenshot screenshot-navigation.png navigation"},
      {"take a screenshot of the navigation", "reply: the navigation is not on screen now"},
      {"go home and go back", "home | This is the home page already."},
      {"enlarge figure 2 and close it", "enlarge 2; close"},
      {"dark mode and toggle the theme", "theme dark; theme toggle"},
      {"quit, then help", "quit | " + std::string(intent_help_text())},
      {"next figure, wait 2 seconds and scroll up", "next figure; wait 2000; scroll inputs -300"},
      {"resize the window to 1600 by 1000", "resize 1600x1000"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(recognize_intent(text, snapshot, IntentBridge{})), expected) << text;
}

}  // namespace intent_whole_phrase_test
}  // namespace vq
