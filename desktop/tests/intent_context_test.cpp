/*
 * Checks the context that recognisers read: how it is filled from a JSON snapshot of the window,
 * and how advance_intent_context then moves it on after each planned action, so that a later
 * clause sees the page as it will be. Opening a page, choosing a result or setting an input
 * changes the form and marks the figure titles stale; figure_titles_for_intent computes them
 * later, when they are asked for. CannedBridge stands in for the program's model and records what
 * it was asked.
 */
#include "intent/context.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "base/json.h"
#include "data/model_store.h"
#include "shell/crash.h"

namespace vq {
namespace intent_context_test {

// A parse error is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the test then goes on with the value the result holds.
JsonValue json(std::string_view text) {
  JsonParseResult r = json_parse(text);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.value;
}

// The home page: a model view with no capability.
constexpr std::string_view kHomeSnapshot = R"({
  "app": {"title": "VELQOR", "version": "1.4.0"},
  "window": {"theme": "dark"},
  "view": "model",
  "model": {"id": "differential_equations", "name": "Differential equations"},
  "path": [{"name": "Differential equations", "open": "differential_equations"}],
  "search": {"text": "", "results": []},
  "model_page": {},
  "rects": {"content": [0, 0, 1, 1], "ask_box": [0, 0, 1, 1]}
})";

// A capability page with two results listed, a reading banner and an answer.
constexpr std::string_view kCapabilitySnapshot = R"({
  "app": {"version": "1.4.0"},
  "window": {"theme": "light"},
  "view": "capability",
  "model": {"id": "differential_equations"},
  "capability": {"name": "RC circuit", "open": "differential_equations/rc", "tab": "figures"},
  "path": [{"name": "Differential equations"}, {"name": "RC circuit"}],
  "search": {"text": "rc", "results": [{"name": "RC circuit", "open": "differential_equations/rc"},
                                       {"name": "Other", "open": "other"}]},
  "reading": {"other_readings": [{"name": "A"}, {"name": null}]},
  "answer": {"state": "solved", "message": "ok", "values": [{"symbol": "tau", "meaning": "time constant",
             "value": "0.5", "unit": "s"}]},
  "inputs": {"fields": [{"symbol": "R1", "meaning": "resistance", "value": "120", "unit": "", "unit_default": "ohm",
                         "type": "number", "choices": null},
                        {"symbol": "method", "value": 3, "type": "choice", "choices": ["euler", 2, null, true]}],
             "find": {}},
  "figures": {"current": 2, "shown": "one at a time", "items": [{"title": "Step response"}, {"kind": "x"}]},
  "explanation": {"text": "It charges."},
  "enlarged": {"index": 1, "of": 2},
  "about": {},
  "rects": {"b": [], "a": []}
})";

// Covers a sparse page, a full page and a snapshot whose values have the wrong kinds. No bridge is
// needed to read one, so it is null throughout.
TEST(IntentContext, FromASnapshot) {
  IntentContext home = intent_context_from_snapshot(json(kHomeSnapshot), nullptr);
  EXPECT_EQ(home.view, "model");
  EXPECT_TRUE(home.inputs.empty());
  EXPECT_EQ(home.open_path, std::nullopt);
  EXPECT_EQ(home.model_id, "differential_equations");
  EXPECT_EQ(home.app_version, "1.4.0");
  // Region names keep the order in which the snapshot lists them; the capability page, with "b"
  // before "a", shows that they are not sorted.
  EXPECT_EQ(home.regions, (std::vector<std::string>{"content", "ask_box"}));
  EXPECT_EQ(home.path_names, std::vector<std::string>{"Differential equations"});
  EXPECT_TRUE(home.dark);
  // None of these parts is in the home snapshot. On the capability page an empty object is enough:
  // "about" and "find" are both {} there and still count as present.
  EXPECT_FALSE(home.about_open || home.reading_shown || home.find_offered || home.tabs || home.page_changed);
  EXPECT_EQ(home.current_figure, std::nullopt);

  IntentContext c = intent_context_from_snapshot(json(kCapabilitySnapshot), nullptr);
  EXPECT_EQ(c.view, "capability");
  EXPECT_EQ(c.capability_name, "RC circuit");
  EXPECT_EQ(c.open_path, "differential_equations/rc");
  EXPECT_EQ(c.current_figure, 2u);
  EXPECT_EQ(c.enlarged_figure, 1u);
  EXPECT_FALSE(c.dark);
  EXPECT_TRUE(c.about_open && c.reading_shown && c.find_offered && c.tabs && c.figures_one_at_a_time);
  EXPECT_EQ(c.answer_state, "solved");
  EXPECT_EQ(c.answer_message, "ok");
  EXPECT_EQ(c.answer_values, (std::vector<IntentAnswerValue>{{"tau", "time constant", "0.5", "s"}}));
  // An item without a title keeps its place as an empty string, so a position in the list still
  // equals the figure's number less one.
  EXPECT_EQ(c.figure_titles, (std::vector<std::string>{"Step response", ""}));
  EXPECT_EQ(c.search_results.size(), 2u);
  EXPECT_EQ(c.other_readings, (std::vector<std::string>{"A", ""}));
  EXPECT_EQ(c.explanation_text, "It charges.");
  EXPECT_EQ(c.regions, (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(c.inputs.size(), 2u);
  // The snapshot's unit for R1 is empty, so the unit comes from unit_default.
  EXPECT_EQ(c.inputs[0], (IntentInput{"R1", "resistance", "120", "ohm", "number", {}, true}));
  // Values and choices that are not strings become text, and null becomes an empty string. This
  // input has neither a unit nor a unit_default, hence the false at the end.
  EXPECT_EQ(c.inputs[1], (IntentInput{"method", "", "3", "", "choice", {"euler", "2", "", "true"}, false}));

  // Values of other kinds read as nothing.
  IntentContext odd = intent_context_from_snapshot(
      json(R"({"figures": {"current": -1, "items": {}}, "enlarged": {"index": 1.0}, "model": {"id": 3},
               "not_read": {"closest": [{"name": "X"}]}, "window": {"theme": 1}, "inputs": []})"),
      nullptr);
  // Neither a negative number nor one written as 1.0 is taken as a figure number.
  EXPECT_EQ(odd.current_figure, std::nullopt);
  EXPECT_EQ(odd.enlarged_figure, std::nullopt);
  EXPECT_EQ(odd.model_id, std::nullopt);
  EXPECT_TRUE(odd.figure_titles.empty());
  // A "not_read" part counts as a reading shown too, and its closest names are kept.
  EXPECT_TRUE(odd.reading_shown);
  EXPECT_EQ(odd.closest, std::vector<std::string>{"X"});
  // A theme that is not text reads as dark.
  EXPECT_TRUE(odd.dark);
  // A snapshot that is no object at all gives an empty context, not a failure.
  EXPECT_TRUE(intent_context_from_snapshot(json("[]"), nullptr).view.empty());
}

// A string loses its quotes and escapes, a number keeps its digits as written (1.50 does not
// become 1.5), and an object is written without spaces.
TEST(IntentContext, JsonValueText) {
  EXPECT_EQ(json_value_text(json("null")), "");
  EXPECT_EQ(json_value_text(json(R"("a \"b\"")")), "a \"b\"");
  EXPECT_EQ(json_value_text(json("1.50")), "1.50");
  EXPECT_EQ(json_value_text(json(R"({"a": [1, true]})")), R"({"a":[1,true]})");
}

// A bridge over a small made-up model: "oscillator" with inputs m, c, k
// (dimensionless) and the target x; "rc" with R (ohm) and C.
struct CannedBridge {
  // Counts the calls to figure_titles, including those that fail, so a test can tell a computation
  // from titles that were kept.
  int titles_calls = 0;
  bool solved = true;
  bool panics = false;
  // The stack size of the thread that ran the last figure_titles call, in bytes.
  size_t stack_size = 0;
  std::vector<std::string> last_values;
  // Contexts hold a pointer to this member, and the figure_titles function captures this object,
  // so a CannedBridge must stay in place and outlive the contexts made from it.
  IntentBridge bridge;

  CannedBridge() {
    // The limit is checked on every search. Both hits have the key "oscillator" but belong to
    // different models, so a result's path has to take its model from the hit.
    bridge.search = [](std::string_view text, size_t limit) {
      EXPECT_EQ(limit, 60u);
      if (text != "oscillator") return std::vector<IntentSearchHit>{};
      return std::vector<IntentSearchHit>{{"oscillator", "Oscillator", "", "", "differential_equations", 1},
                                          {"oscillator", "Elsewhere", "", "", "other_model", 1}};
    };
    // The units of the oscillator are "1" or empty, two ways of having none. Its target x is
    // listed among the inputs and must be left out of the form; rc has no target.
    bridge.find_capability = [](std::string_view key) -> std::optional<PlannedCapability> {
      if (key == "oscillator")
        return PlannedCapability{{{"m", "mass", "2", "1", "1", "number", {}},
                                  {"c", "damping", "1", "", "", "number", {}},
                                  {"k", "stiffness", "8", "1", "1", "number", {}},
                                  {"x", "position", "", "", "", "number", {}}},
                                 "x"};
      if (key == "rc")
        return PlannedCapability{{{"R", "resistance", "100", "ohm", "ohm", "number", {}},
                                  {"method", "method", "rk4", "", "", "choice", {"euler", "rk4"}}},
                                 std::nullopt};
      return std::nullopt;
    };
    bridge.figure_titles = [this](std::string_view key, const PlannedCapability& form)
        -> std::optional<std::vector<std::string>> {
      ++titles_calls;
      // pthread_getattr_np fills the attributes of the running thread, which is the one the caller
      // chose for the computation; they must be destroyed after use.
      pthread_attr_t attr;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack_size);
        pthread_attr_destroy(&attr);
      }
      // Only the latest call's values are kept. They are recorded before the panic or the missing
      // answer, so a failing call leaves its trace too.
      last_values.clear();
      for (const PlannedInput& in : form.inputs) last_values.push_back(in.value + in.unit);
      if (panics) panic("the procedure fell over");
      if (!solved) return std::nullopt;
      return std::vector<std::string>{std::string(key) + " figure", "second"};
    };
  }
};

// The canned object is passed by reference because the context keeps the address of its bridge; a
// copy would leave that pointer dangling.
IntentContext home_with(const CannedBridge& canned) { return intent_context_from_snapshot(json(kHomeSnapshot), &canned.bridge); }

// The unit is printed only when has_unit is set, so a unit on an input without that flag does not
// show here.
std::vector<std::string> symbols_of(const IntentContext& c) {
  std::vector<std::string> out;
  for (const IntentInput& in : c.inputs) out.push_back(in.symbol + "=" + in.value + (in.has_unit ? " " + in.unit : ""));
  return out;
}

TEST(IntentContext, HomeAndModelPagesStartAfresh) {
  CannedBridge canned;
  // The full capability page is the start, so that each part the action must clear has something
  // in it.
  IntentContext c = intent_context_from_snapshot(json(kCapabilitySnapshot), &canned.bridge);
  advance_intent_context(c, act::Home{});
  EXPECT_EQ(c.view, "home");
  EXPECT_EQ(c.app_version, "1.4.0");
  // The theme, the version and the bridge belong to the program and not to the page, so they
  // survive.
  EXPECT_FALSE(c.dark);
  EXPECT_TRUE(c.page_changed);
  EXPECT_TRUE(c.inputs.empty() && c.regions.empty() && c.search_results.empty() && c.figure_titles.empty());
  EXPECT_EQ(c.open_path, std::nullopt);
  EXPECT_EQ(c.model_id, std::nullopt);
  EXPECT_FALSE(c.about_open || c.reading_shown || c.find_offered || c.tabs);
  EXPECT_EQ(c.bridge, &canned.bridge);

  // Built anew, since the step to the home page has emptied the context.
  c = intent_context_from_snapshot(json(kCapabilitySnapshot), &canned.bridge);
  // Without a capability key the action opens the model's own page.
  advance_intent_context(c, act::Open{"differential_equations", std::nullopt});
  EXPECT_EQ(c.view, "model");
  EXPECT_EQ(c.model_id, "differential_equations");
  // The program does not change with the page: "show the version" still has one.
  EXPECT_EQ(c.app_version, "1.4.0");
  EXPECT_TRUE(c.page_changed);
  EXPECT_TRUE(c.inputs.empty());
}

TEST(IntentContext, OpeningACapabilityFillsItsForm) {
  CannedBridge canned;
  IntentContext c = home_with(canned);
  // These leftovers of an earlier page show what opening a capability clears: the titles, the
  // enlarged figure and the reading go, while the current figure number stays.
  c.figure_titles = {"old"};
  c.enlarged_figure = 2;
  c.current_figure = 1;
  c.reading_shown = true;
  advance_intent_context(c, act::Open{"differential_equations", "oscillator"});
  EXPECT_EQ(c.view, "capability");
  EXPECT_EQ(c.open_path, "differential_equations/oscillator");
  // The target x is not an input; "1" is no unit.
  EXPECT_EQ(symbols_of(c), (std::vector<std::string>{"m=2", "c=1", "k=8"}));
  EXPECT_TRUE(c.find_offered);
  EXPECT_TRUE(c.figure_titles.empty());
  // The old titles are dropped at once, but the new ones are only marked as due, because getting
  // them means computing the answer.
  EXPECT_TRUE(c.figure_titles_stale);
  EXPECT_EQ(c.enlarged_figure, std::nullopt);
  EXPECT_EQ(c.current_figure, 1u);
  EXPECT_FALSE(c.reading_shown);
  EXPECT_TRUE(c.page_changed);
  // Not in this model's data: no name.
  EXPECT_EQ(c.capability_name, "");

  advance_intent_context(c, act::Open{"differential_equations", "rc"});
  EXPECT_EQ(symbols_of(c), (std::vector<std::string>{"R=100 ohm", "method=rk4"}));
  EXPECT_EQ(c.inputs[1].choices, (std::vector<std::string>{"euler", "rk4"}));
  // Finding a value is offered only with a target, and rc has none.
  EXPECT_FALSE(c.find_offered);

  // Another model, or a key the bridge does not know: an empty form.
  for (auto [model, key] : {std::pair{"other_model", "oscillator"}, std::pair{"differential_equations", "nothing"}}) {
    IntentContext d = home_with(canned);
    // The canned bridge answers for "oscillator" whatever the model, so the empty form under
    // other_model shows that the model is checked before the bridge's form is used.
    advance_intent_context(d, act::Open{model, key});
    EXPECT_EQ(d.view, "capability");
    EXPECT_EQ(d.open_path, std::string(model) + "/" + key);
    EXPECT_TRUE(d.inputs.empty());
  }
}

TEST(IntentContext, CapabilityNameFromTheModelData) {
  // The name comes from the program's built-in data, looked up by model and key; both must match,
  // or the result is null.
  const CapData* data = capability_data_of_path("differential_equations", "damped_oscillator_parameters");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->name.empty());
  EXPECT_EQ(capability_data_of_path("other_model", "damped_oscillator_parameters"), nullptr);
  EXPECT_EQ(capability_data_of_path("differential_equations", "no_such_key"), nullptr);

  CannedBridge canned;
  // The replaced function gives an empty form for any key, so the name checked below cannot have
  // come from the bridge.
  canned.bridge.find_capability = [](std::string_view) { return PlannedCapability{}; };
  IntentContext c = home_with(canned);
  capability_context_for_intent(c, "differential_equations", "damped_oscillator_parameters");
  EXPECT_EQ(c.capability_name, data->name);
}

TEST(IntentContext, SearchChooseSetAndReset) {
  CannedBridge canned;
  IntentContext c = home_with(canned);
  advance_intent_context(c, act::Search{"oscillator"});
  EXPECT_EQ(c.search_text, "oscillator");
  ASSERT_EQ(c.search_results.size(), 2u);
  // The path is the hit's model and key joined by a slash.
  EXPECT_EQ(c.search_results[1], (IntentSearchResult{"Elsewhere", "other_model/oscillator"}));

  // A number past the results fills nothing but empties the search.
  IntentContext past = c;
  // Results are numbered from 1 and there are two, so 4 names none. The step runs on a copy to
  // keep the search in c.
  advance_intent_context(past, act::Choose{4});
  EXPECT_EQ(past.view, "model");
  EXPECT_TRUE(past.search_text.empty() && past.search_results.empty());
  // A result without "/" (a snapshot's) opens nothing.
  IntentContext broken = c;
  broken.search_results.push_back({"Broken", "broken"});
  // The added result is the third.
  advance_intent_context(broken, act::Choose{3});
  EXPECT_EQ(broken.view, "model");
  EXPECT_TRUE(broken.search_results.empty());

  advance_intent_context(c, act::Choose{1});
  EXPECT_EQ(c.open_path, "differential_equations/oscillator");
  EXPECT_TRUE(c.search_text.empty() && c.search_results.empty());

  // An answer and fresh titles are put in by hand, so the test can see that setting an input
  // throws them away.
  c.answer_state = "solved";
  c.answer_values = {{"x", "", "1", ""}};
  c.figure_titles_stale = false;
  advance_intent_context(c, act::Set{"k", "5", std::nullopt});
  advance_intent_context(c, act::Set{"m", "3", "kg"});
  // An unknown symbol changes no input but still becomes the last input, so a later "it" refers to
  // it.
  advance_intent_context(c, act::Set{"nothing", "1", std::nullopt});
  EXPECT_EQ(symbols_of(c), (std::vector<std::string>{"m=3", "c=1", "k=5"}));
  // Checked on its own because symbols_of leaves it out: has_unit is still false for m.
  EXPECT_EQ(c.inputs[0].unit, "kg");
  EXPECT_EQ(c.last_input, "nothing");
  EXPECT_TRUE(c.answer_state.empty() && c.answer_values.empty());
  EXPECT_TRUE(c.figure_titles_stale);

  // Reset brings back the bridge's form, so the values 3 and 5 return to 2 and 8.
  advance_intent_context(c, act::Reset{});
  EXPECT_EQ(symbols_of(c), (std::vector<std::string>{"m=2", "c=1", "k=8"}));
}

TEST(IntentContext, FiguresThemeAndBoxes) {
  IntentContext c = intent_context_from_snapshot(json(kHomeSnapshot), nullptr);
  advance_intent_context(c, act::Theme{ThemeChoice::Dark});
  EXPECT_TRUE(c.dark);
  advance_intent_context(c, act::Theme{ThemeChoice::Toggle});
  EXPECT_FALSE(c.dark);
  advance_intent_context(c, act::Enlarge{ScreenRef::numbered(3)});
  EXPECT_EQ(c.enlarged_figure, 3u);
  // A figure named by its title has no number yet, so the one recorded before stays.
  advance_intent_context(c, act::Enlarge{ScreenRef::titled("Bode")});
  EXPECT_EQ(c.enlarged_figure, 3u);
  advance_intent_context(c, act::About{});
  EXPECT_TRUE(c.about_open);
  // One close clears both the enlarged figure and the about box.
  advance_intent_context(c, act::Close{});
  EXPECT_EQ(c.enlarged_figure, std::nullopt);
  EXPECT_FALSE(c.about_open);
  c.reading_shown = true;
  advance_intent_context(c, act::CloseReading{});
  EXPECT_FALSE(c.reading_shown);
  // Actions that change nothing the recognisers look at.
  IntentContext before = c;
  // Reset is in this list because no capability is open here, so there is no form to bring back.
  for (const Action& a : {Action(act::Compute{}), Action(act::Wait{5}), Action(act::Scroll{"home", ScrollAmount::top()}),
                          Action(act::Reset{})})
    advance_intent_context(c, a);
  EXPECT_EQ(c.view, before.view);
  EXPECT_EQ(c.dark, before.dark);
  EXPECT_EQ(c.open_path, before.open_path);
}

TEST(IntentContext, FigureTitlesAreComputedWhenMarked) {
  CannedBridge canned;
  IntentContext c = home_with(canned);
  advance_intent_context(c, act::Open{"differential_equations", "rc"});
  // The title computation must use this planned value and unit, not the bridge's 100 ohm.
  advance_intent_context(c, act::Set{"R", "220", "kohm"});
  figure_titles_for_intent(c);
  EXPECT_EQ(c.figure_titles, (std::vector<std::string>{"rc figure", "second"}));
  EXPECT_EQ(canned.last_values, (std::vector<std::string>{"220kohm", "rk4"}));
  // 64 << 20 is 67108864 bytes (64 MiB), the least stack the computation must be given.
  EXPECT_GE(canned.stack_size, size_t{64} << 20);
  EXPECT_FALSE(c.figure_titles_stale);
  // The mark is cleared, so a second request uses the stored titles and the count stays at 1.
  figure_titles_for_intent(c);
  EXPECT_EQ(canned.titles_calls, 1);

  // Not solved, or a panic inside the computation: the titles stay, once.
  for (bool panics : {false, true}) {
    // The first round gives no answer (solved false, no panic); the second panics before solved is
    // looked at. Each Set marks the titles stale again, so the bridge is called once per round.
    canned.solved = panics;
    canned.panics = panics;
    advance_intent_context(c, act::Set{"R", "0", std::nullopt});
    figure_titles_for_intent(c);
    EXPECT_EQ(c.figure_titles, (std::vector<std::string>{"rc figure", "second"}));
    EXPECT_FALSE(c.figure_titles_stale);
  }
  // One call from the first computation and one from each round of the loop.
  EXPECT_EQ(canned.titles_calls, 3);

  // Nothing to compute on the home page.
  IntentContext home = home_with(canned);
  // The mark is set by hand. With no capability open it is cleared without a call to the bridge.
  home.figure_titles_stale = true;
  figure_titles_for_intent(home);
  EXPECT_EQ(canned.titles_calls, 3);
  EXPECT_FALSE(home.figure_titles_stale);
}

// The split is at the first slash only, so a key may contain more of them. Without a slash there
// is no path, while a lone slash gives two empty parts.
TEST(IntentContext, SplitPath) {
  EXPECT_EQ(split_path("differential_equations/logistic_map_two_cycle"),
            (std::pair<std::string, std::string>{"differential_equations", "logistic_map_two_cycle"}));
  EXPECT_EQ(split_path("home"), std::nullopt);
  EXPECT_EQ(split_path("a/b/c"), (std::pair<std::string, std::string>{"a", "b/c"}));
  EXPECT_EQ(split_path("/"), (std::pair<std::string, std::string>{"", ""}));
}

}  // namespace intent_context_test
}  // namespace vq
