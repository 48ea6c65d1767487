/*
 * Checks the recognisers for moving through and enlarging figures, scrolling, resizing the window
 * and waiting. Most cases turn one clause into words, run one recogniser and compare the text of
 * its action, its reply or "declines". The figure recognisers also read the context: its titles
 * decide which figure is meant, and titles marked stale are first computed through the bridge.
 * Enlarging a figure is written back to the context for the next clause.
 */
#include "intent/figures.h"

#include <gtest/gtest.h>

#include "intent/cascade.h"
#include "support/intent_fixture.h"

namespace vq {
namespace intent_figures_test {

using test::clause;
using test::shown;

// A capability page whose answer has figures with these titles.
IntentContext page_with(std::vector<std::string> titles) {
  // No bridge is set, so the titles given here are the ones recognition works with.
  IntentContext c;
  c.view = "capability";
  c.figure_titles = std::move(titles);
  return c;
}

// The home page is a model view without a capability, hence without titles.
IntentContext home_page() {
  IntentContext c;
  c.view = "model";
  return c;
}

// Takes a copy of the context, so neither an enlarged figure nor freshly computed titles reach the
// caller; a test that wants to see them calls the recogniser itself.
std::string figure_step(std::string_view text, IntentContext c) { return shown(recognize_figure_step(clause(text), c)); }

// "next figure before the last" names both directions, so it is no step; "last" then picks figure
// 3 of the three.
TEST(IntentFigures, SteppingThroughFigures) {
  const std::vector<std::string> three = {"Solution curve", "Phase portrait", "Slope field"};
  const std::pair<const char*, const char*> cases[] = {
      {"next figure", "next figure"},
      {"next", "next figure"},
      {"previous", "previous figure"},
      {"go to the previous plot", "previous figure"},
      {"the one before", "previous figure"},
      // Another list is meant, or both directions are named.
      {"next result", "declines"},
      {"previous page", "declines"},
      {"next figure before the last", "enlarge 3"},
      // Three words without a figure word do not step.
      {"next one please", "next figure"},
      {"go forward now", "declines"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(figure_step(text, page_with(three)), expected) << text;
  // A step that is understood but has no figure to go to gets a reply, not a decline.
  EXPECT_EQ(figure_step("next figure", page_with({})), "reply: there is no figure on screen");
  EXPECT_EQ(figure_step("previous", home_page()), "reply: there is no figure on screen");
}

TEST(IntentFigures, ShowingAndEnlargingOneFigure) {
  // The flag and the two optional numbers set the state of the page: whether it shows one figure
  // at a time, which figure it is on and which is enlarged.
  struct Case {
    const char* text;
    std::vector<std::string> titles;
    bool one_at_a_time;
    std::optional<uint64_t> current, enlarged;
    const char* expected;
  };
  const std::vector<std::string> three = {"Solution curve", "Phase portrait", "Slope field"};
  // "show" switches to the figure when the page shows one at a time and enlarges it otherwise,
  // while "enlarge" does the same in both. A title that the request matches in full wins over a
  // longer one that contains it. With no title named, the enlarged figure comes first, then the
  // current one, then figure 1. The twenty-digit number is past 64 bits and is still quoted in the
  // reply as typed.
  const Case cases[] = {
      {"show figure 5", three, false, {}, {}, "reply: there are 3 figures, not 5"},
      {"show figure #0", three, false, {}, {}, "reply: there are 3 figures, not 0"},
      {"show figure 99999999999999999999", three, false, {}, {}, "reply: there are 3 figures, not 99999999999999999999"},
      {"show plot 2", three, false, {}, {}, "enlarge 2"},
      {"show plot 2", three, true, {}, {}, "figure 2"},
      {"enlarge plot 2", three, true, {}, {}, "enlarge 2"},
      {"show figure 2", three, true, 1, {}, "figure 2"},
      {"show the second graph", three, false, {}, {}, "enlarge 2"},
      {"zoom into the last chart", three, false, {}, {}, "enlarge 3"},
      {"enlarge the phase portrait", {"Phase portrait", "Phase portrait with nullclines"}, false, {}, {}, "enlarge 1"},
      {"enlarge the nullclines", {"Phase portrait", "Phase portrait with nullclines"}, false, {}, {}, "enlarge 2"},
      {"enlarge the phase portrait", {"Phase portrait A", "Phase portrait B"}, false, {}, {},
       "reply: more than one figure fits: Phase portrait A; Phase portrait B"},
      {"show the slope fields bigger", three, false, {}, {}, "enlarge 3"},
      {"enlarge the bifurcation diagram", three, false, 2, {}, "enlarge 2"},  // no title fits: the current one
      // Neither a figure word nor an enlarge word.
      {"show the phase portrait", three, false, {}, {}, "declines"},
      {"make the window bigger", three, false, {}, {}, "declines"},
      {"bigger text", three, false, {}, {}, "declines"},
      {"make it bigger", three, false, 2, {}, "enlarge 2"},
      {"make it bigger", three, false, {}, {}, "enlarge 1"},
      {"make it bigger", three, false, 2, 3, "enlarge 3"},
      {"make the curve bigger please", three, false, 2, {}, "enlarge 1"},
      {"show the figures", three, false, {}, {}, "tab figures"},
      {"show me the plots", three, false, {}, {}, "tab figures"},
      {"enlarge the figure", {}, false, {}, {}, "reply: there is no figure on screen now (the answer has none)"},
      {"enlarge it", {}, false, {}, {}, "reply: there is no figure on screen now (the answer has none)"},
      {"show the plots", {}, false, {}, {}, "declines"},
  };
  for (const Case& k : cases) {
    IntentContext c = page_with(k.titles);
    c.figures_one_at_a_time = k.one_at_a_time;
    c.current_figure = k.current;
    c.enlarged_figure = k.enlarged;
    EXPECT_EQ(figure_step(k.text, c), k.expected) << k.text;
  }

  // On the home page.
  EXPECT_EQ(figure_step("enlarge the figure", home_page()), "reply: there is no figure on screen (open a capability first)");
  // A figure number is checked against the count even here, where the count is 0.
  EXPECT_EQ(figure_step("enlarge figure 1", home_page()), "reply: there are 0 figures, not 1");
  // On a capability page without figures the same words get a reply; here they may mean something
  // else.
  EXPECT_EQ(figure_step("enlarge it", home_page()), "declines");

  // An enlarged figure is remembered for the next clause.
  IntentContext c = page_with({"A", "B"});
  // Called directly on c, since figure_step would change only its copy.
  ASSERT_EQ(shown(recognize_figure_step(clause("enlarge figure 2"), c)), "enlarge 2");
  EXPECT_EQ(c.enlarged_figure, 2u);
}

TEST(IntentFigures, TitlesOfAPlannedAnswerAreComputedWhenNeeded) {
  // Counts the computations, which the functions below replace with two fixed titles.
  int calls = 0;
  IntentBridge bridge;
  bridge.find_capability = [](std::string_view) { return PlannedCapability{}; };
  bridge.figure_titles = [&](std::string_view, const PlannedCapability&) {
    ++calls;
    return std::optional<std::vector<std::string>>{{"Cobweb diagram", "Bifurcation diagram"}};
  };
  IntentContext c;
  c.bridge = &bridge;
  advance_intent_context(c, act::Open{"differential_equations", "logistic_map_two_cycle"});
  ASSERT_TRUE(c.figure_titles_stale);
  // The title is found only after the computation, as the second of the two. The new titles stay
  // in the copy, and c itself is still stale.
  EXPECT_EQ(figure_step("enlarge the bifurcation diagram", c), "enlarge 2");
  EXPECT_EQ(calls, 1);
  // A request that names no figure computes nothing.
  IntentContext d;
  d.bridge = &bridge;
  advance_intent_context(d, act::Open{"differential_equations", "logistic_map_two_cycle"});
  EXPECT_EQ(figure_step("wait", d), "declines");
  EXPECT_EQ(calls, 1);
  // A number needs the titles as well, to know how many figures there are, so this is the second
  // computation.
  EXPECT_EQ(figure_step("show figure 3", d), "reply: there are 2 figures, not 3");
  EXPECT_EQ(calls, 2);
}

TEST(IntentFigures, FigureReference) {
  // Turns the three outcomes into text: the figure's number, the sentence of a reply, or "none"
  // when the clause points to no figure.
  auto reference = [](std::string_view text, std::vector<std::string> titles) -> std::string {
    IntentContext c = page_with(std::move(titles));
    FigureReference r = figure_reference(clause(text), c);
    if (const auto* n = std::get_if<FigureNumber>(&r)) return std::to_string(n->number);
    if (const auto* reply = std::get_if<FigureReply>(&r)) return reply->sentence;
    return "none";
  };
  // The first "figure" has no number after it, so the search goes on to the next one.
  EXPECT_EQ(reference("figure x then figure 2", {"a", "b"}), "2");
  EXPECT_EQ(reference("graph 2", {"a", "b"}), "2");
  EXPECT_EQ(reference("graph +2", {"a", "b"}), "2");
  EXPECT_EQ(reference("graph 3", {"a", "b"}), "there are 2 figures, not 3");
  EXPECT_EQ(reference("the answer", {"Answer curve", "b"}), "1");
  // A figure word alone names no title.
  EXPECT_EQ(reference("the figure", {"a", "b"}), "none");
  EXPECT_EQ(reference("Phase portraits", {"Slope field", "Phase portrait (x, y)"}), "2");
  // Two figures with the same title cannot be told apart by it, so both are listed.
  EXPECT_EQ(reference("slope", {"Slope field", "Slope field"}), "more than one figure fits: Slope field; Slope field");
  EXPECT_TRUE(plural_figure_word(clause("the graphs")));
  EXPECT_FALSE(plural_figure_word(clause("the graph")));
}

TEST(IntentFigures, Scroll) {
  // The columns are the request, the view and the outcome. Without a named region the view
  // decides: inputs on a capability page, model on a model page, home on the home page. Without a
  // direction the scroll goes down, and a step is 300, negative for up.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"scroll up", "capability", "scroll inputs -300"},
      {"scroll down", "capability", "scroll inputs 300"},
      {"scroll the answer to the bottom", "capability", "scroll answer bottom"},
      {"scroll to the end of the explanation", "capability", "scroll explanation bottom"},
      {"scroll the sidebar to the top", "capability", "scroll navigation top"},
      {"scroll the form", "capability", "scroll inputs 300"},
      {"scroll the topics up", "home", "scroll model -300"},
      {"page down", "capability", "scroll inputs 300"},
      {"page up", "home", "scroll home -300"},
      {"page down", "model", "scroll model 300"},
      {"scroll home", "home", "scroll home 300"},
      {"go page down", "capability", "declines"},
      {"down", "capability", "declines"},
  };
  for (auto [text, view, expected] : cases) EXPECT_EQ(shown(recognize_scroll(clause(text), view)), expected) << text;
}

TEST(IntentFigures, Resize) {
  // A size that is read but lies outside the limits gets a reply that states them; words that do
  // not make up one clear size are declined.
  const std::pair<const char*, const char*> cases[] = {
      {"resize the window to 1600 by 1000", "resize 1600x1000"},
      {"resize to 1600x1000", "resize 1600x1000"},
      {"set the size to 1280 × 800", "resize 1280x800"},
      {"resize to 100 by 100", "reply: 100x100: the window is between 640x480 and 7680x4320"},
      {"resize to 99999999999 by 100", "declines"},  // no 32-bit number
      {"window 1600 1000", "declines"},
      {"resize the window to 1600 by 1000 by 2", "declines"},
      {"make it 1600 by 1000", "declines"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_resize(clause(text))), expected) << text;
}

TEST(IntentFigures, Wait) {
  // The outcome is in milliseconds, and a bare number counts as seconds, so "wait 2" gives 2000.
  // The limit is inclusive: 10 minutes is 600000 and passes, while 700 seconds is 700000 and does
  // not. A negative time gets the same reply.
  const std::pair<const char*, const char*> cases[] = {
      {"wait", "wait idle"},
      {"pause until it is done", "wait idle"},
      {"hold until done", "wait idle"},
      {"wait 2", "wait 2000"},
      {"wait 250 ms", "wait 250"},
      {"wait 250ms", "wait 250"},
      {"hold for half a second", "wait 500"},
      {"wait two and a half seconds", "wait 2000"},
      {"wait 0.0005", "wait 1"},  // half a millisecond rounds away from zero
      {"wait 700 seconds", "reply: a wait is at most 10 minutes"},
      {"wait -5", "reply: a wait is at most 10 minutes"},
      {"wait 5 volts", "declines"},
      {"wait a moment", "declines"},
      // Minutes, which the unit words do not know.
      {"wait 2 minutes", "wait 120000"},
      {"pause for half a minute", "wait 30000"},
      {"wait 1 min", "wait 60000"},
      {"wait 11 minutes", "reply: a wait is at most 10 minutes"},
      {"wait 10 minutes", "wait 600000"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(shown(recognize_wait(clause(text))), expected) << text;
}

}  // namespace intent_figures_test
}  // namespace vq
