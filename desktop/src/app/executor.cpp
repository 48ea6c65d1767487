/*
 * Carries out window actions one at a time: apply_action visits the action with a short-lived
 * Executor, and the overload for its type checks what it needs, edits AppState and answers with
 * null, a small result object or an error sentence. Handlers do their lookups first and return the
 * error early, so a refused action generally leaves the state as it was. Changes to inputs only
 * note the time of the edit, while Compute and Reset start the computation themselves. Figures,
 * hits and readings are found by what the user sees, so numbered references count from 1.
 */
#include "app/executor.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/panel_layout.h"
#include "app/state.h"
#include "automation/lookup.h"
#include "base/unicode.h"
#include "compute/answer.h"
#include "compute/compute.h"
#include "search/search.h"
#include "shell/text.h"
#include "theme/theme.h"

namespace vq {
namespace {

using Outcome = BasicResult<JsonValue, std::string>;

// Search and Choose must use the same limit: Choose runs the search again, and its index has to
// fall in the list that Search counted.
constexpr size_t kSearchLimit = 60;
// Screen width from which the automatic navigation counts as visible; exactly 900 is already wide
// enough.
constexpr float kNavigationWidth = 900;

std::vector<std::string> hit_names(const std::vector<SearchHit>& hits) {
  std::vector<std::string> names;
  names.reserve(hits.size());
  for (const SearchHit& hit : hits) names.push_back(hit.name);
  return names;
}

// The separator goes in front of a text once something has been written, so {"a", "b"} gives "a,
// b" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// Every input's value and unit back to the worked example's, and the target
// back to the example's; the worked example states no unit of time, so its
// results are shown as a fresh open shows them.
void reset_to_example(CapabilityForm& form) {
  for (CapabilityInput& input : form.inputs) {
    input.value = input.example_value;
    input.unit = input.example_unit;
  }
  form.target = form.default_target;
  form.time_unit.clear();
}

// Holds references only and lives for one visit. An exact overload wins over the template at the
// end, so a new action type without its own overload still compiles, and silently returns null.
struct Executor {
  AppState& state;
  FrameContext& ctx;

  // Null unless a capability page is open. The pointer leads into the variant state.page, so it
  // must not be used after that page has been replaced.
  CapabilityPage* open_page() const { return std::get_if<CapabilityPage>(&state.page); }

  // The page's inputs changed: the computation follows 350 ms later.
  void inputs_changed(CapabilityPage& page) const {
    // Each change overwrites the time, so a run of quick edits leaves only the latest one to count
    // from.
    page.edited = true;
    state.last_input_change = ctx.now;
  }

  Outcome operator()(const act::Home&) const {
    state.page = HomePage{};
    state.unread_question.reset();
    return JsonValue();
  }
  Outcome operator()(const act::Search& a) const {
    state.search_text = a.text;
    state.selected_result = 0;
    // Only the number of hits is reported; the hits themselves are not kept, and Choose finds them
    // again from search_text.
    size_t found = search_capabilities(a.text, kSearchLimit).size();
    return JsonValue(JsonObject{{"results", json_number_from_i64(static_cast<int64_t>(found))}});
  }
  Outcome operator()(const act::Choose& a) const {
    std::vector<SearchHit> hits = search_capabilities(state.search_text, kSearchLimit);
    // The index counts from 1, and zero is tested first so that the subtraction cannot wrap. With
    // 3 hits, 1 to 3 pass, while 0 and 4 give the error.
    if (a.index == 0 || a.index - 1 >= hits.size()) return search_result_error(hits.size(), a.index);
    state.selected_result = a.index - 1;
    const SearchHit& hit = hits[a.index - 1];
    open_capability_fresh(state, ctx, hit.model, hit.key);
    return JsonValue();
  }
  Outcome operator()(const act::Open& a) const {
    // Both the model and the capability are resolved before the state is touched, so an unknown
    // name leaves the open page alone.
    std::string model = VQ_TRY(resolve_model(a.model)).text;
    if (!a.capability) {
      // This model's page is the home page.
      state.page = HomePage{};
      // An empty key stands for the model without any capability.
      state.open_path = std::pair{model, std::string()};
      state.unread_question.reset();
      return JsonValue();
    }
    std::string key = VQ_TRY(find_capability_by_name(model, *a.capability)).text;
    bool listed = listed_in_navigation(state.previous_screen_record.items, model, key);
    open_capability_fresh(state, ctx, model, key);
    // The navigation shows that row already: it need not move to it.
    if (listed && state.open_path) state.open_path->second.clear();
    return JsonValue();
  }
  Outcome operator()(const act::Ask& a) const {
    // The trimmed text serves only for this test; the question is stored as it was given.
    if (trim_white_space(a.question).empty()) return std::string("give a question");
    state.ask_text = a.question;
    start_reading(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Set& a) const {
    CapabilityPage* page = VQ_TRY(require_capability_page(state.page));
    CapabilityInput* input = find_settable_input(page->form.inputs, page->form.target, a.input);
    if (input == nullptr) return fmt::format("the open capability has no input \"{}\"", a.input);
    bool unitless = input_takes_no_unit(*input);
    std::string value, unit;
    // A unit given apart is taken as it stands. For an input without a unit the whole text is the
    // value, so "5 m" stays "5 m"; only otherwise is the text split into value and unit.
    if (a.unit) {
      value = trim_ws(a.value);
      unit = trim_ws(*a.unit);
    } else if (unitless) {
      value = trim_ws(a.value);
    } else {
      ValueAndUnit split = json_value_text_copy(JsonValue(a.value));
      value = std::move(split.value);
      unit = std::move(split.unit);
    }
    if (input->type == "choice" || input->type == "boolean") {
      std::vector<std::string> allowed =
          input->type == "choice" ? input->choices : std::vector<std::string>{"true", "false"};
      // The listed spelling is stored, not the one typed. The choices are tried first, so a choice
      // really called "default" wins over the word that clears an optional input. A unit given
      // with a choice is ignored.
      if (std::optional<std::string> choice = find_choice(allowed, value))
        input->value = *choice;
      else if (lower_ascii(value) == "default" && !input->required)
        input->value.clear();  // left out of the computation
      else
        return fmt::format("{} is one of: {}", a.input, joined(allowed));
    } else {
      // Checked before anything changes, so that a refused step leaves the
      // input as it was.
      if (unitless && !unit.empty()) return fmt::format("{} has no unit", a.input);
      input->value = value;
      // Without a unit in the request the present one stays: setting 12 on an input shown in cm
      // means 12 cm.
      if (!unit.empty()) input->unit = unit;
    }
    page->focus_input = input->name;
    inputs_changed(*page);
    return JsonValue();
  }
  Outcome operator()(const act::Find& a) const {
    CapabilityPage* page = VQ_TRY(require_capability_page(state.page));
    if (!page->form.relation)
      return std::string("this capability is a procedure: its outputs are fixed (find is for a formula)");
    CapabilityInput* input = find_input(page->form.inputs, a.symbol);
    if (input == nullptr) return fmt::format("the formula has no symbol \"{}\"", a.symbol);
    // The input's own name is stored rather than the symbol as it was asked for.
    page->form.target = input->name;
    inputs_changed(*page);
    return JsonValue();
  }
  Outcome operator()(const act::Compute&) const {
    VQ_TRY(require_capability_page(state.page));
    start_compute(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Reset&) const {
    CapabilityPage* page = VQ_TRY(require_capability_page(state.page));
    reset_to_example(page->form);
    // Unlike Set and Find, this computes at once, so the page is no longer marked as edited.
    page->edited = false;
    start_compute(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Tab& a) const {
    CapabilityPage* page = VQ_TRY(require_capability_page(state.page));
    // The narrow layout's choice alone for the inputs, both layouts' for the
    // others, so that switching layouts keeps the last choice.
    page->narrow_tab = a.tab;
    if (a.tab != Panel::Inputs) page->wide_tab = a.tab;
    return JsonValue();
  }
  Outcome operator()(const act::Figure& a) const {
    // open_page() is dereferenced below without a test, so this relies on figure_titles failing
    // when no capability page is open.
    std::vector<std::string> titles = VQ_TRY(figure_titles(state.page));
    size_t index = VQ_TRY(find_on_screen(a.reference, titles));
    open_page()->selected_figure = index;
    return JsonValue();
  }
  Outcome operator()(const act::Enlarge& a) const {
    std::vector<std::string> titles = VQ_TRY(figure_titles(state.page));
    state.enlarged_index = VQ_TRY(find_on_screen(a.reference, titles));
    return JsonValue();
  }
  Outcome next_figure(bool next) const {
    size_t count = VQ_TRY(figure_titles(state.page)).size();
    // With a figure enlarged only the enlarged view steps; selected_figure stays, so closing the
    // view returns to the figure that was selected before.
    if (state.enlarged_index)
      state.enlarged_index = step_figure(next, count, *state.enlarged_index);
    else
      open_page()->selected_figure = step_figure(next, count, open_page()->selected_figure);
    return JsonValue();
  }
  Outcome operator()(const act::NextFigure&) const { return next_figure(true); }
  Outcome operator()(const act::PreviousFigure&) const { return next_figure(false); }
  Outcome operator()(const act::Reading& a) const {
    if (state.unread_question) {
      // A copy, because hit refers into this list while opening the capability changes the state.
      // The unread question comes first: while it is there, the readings of the open page are not
      // considered.
      std::vector<SearchHit> closest = state.unread_question->closest;
      BasicResult<size_t, std::string> index = find_on_screen(a.reference, hit_names(closest));
      if (!index.ok()) return closest_error(index.error());
      const SearchHit& hit = closest[index.value()];
      // The banner stays.
      open_capability(state, ctx, hit.model, hit.key, true);
      return JsonValue();
    }
    if (const Reading* reading = reading_for_open_page(state)) {
      const CapabilityPage& page = *open_page();
      std::vector<SearchHit> others;
      // The open capability is passed as the exception, so references are matched against the
      // remaining alternatives, in the order they come here.
      for (const SearchHit* hit : alternatives_except(*reading, page.model.id, page.id)) others.push_back(*hit);
      BasicResult<size_t, std::string> index = find_on_screen(a.reference, hit_names(others));
      if (!index.ok()) return other_readings_error(index.error());
      // A copy: opening the capability replaces the page the reading names.
      SearchHit hit = others[index.value()];
      open_read_capability(state, ctx, hit.model, hit.key);
      return JsonValue();
    }
    return std::string("no question's reading is on screen");
  }
  Outcome operator()(const act::CloseReading&) const {
    if (state.unread_question) {
      state.unread_question.reset();
      return JsonValue();
    }
    if (reading_for_open_page(state) != nullptr) {
      // The reading panel closes; the capability stays open.
      state.read_path->second.clear();
      return JsonValue();
    }
    return std::string("no question's banner is on screen");
  }
  Outcome operator()(const act::Close&) const {
    // One thing closes per action, the enlarged figure before the About box; with both open it
    // takes two.
    if (state.enlarged_index) {
      state.enlarged_index.reset();
      return JsonValue();
    }
    if (state.about_open) {
      state.about_open = false;
      return JsonValue();
    }
    return std::string("nothing to close (no enlarged figure, no About box)");
  }
  Outcome operator()(const act::About&) const {
    state.about_open = true;
    return JsonValue();
  }
  Outcome operator()(const act::Theme& a) const {
    state.dark = a.theme == ThemeChoice::Toggle ? !state.dark : a.theme == ThemeChoice::Dark;
    apply_theme(state.dark);
    // Comes after apply_theme, so that nothing the theme sets can undo it.
    if (state.plan_present) disable_ui_animations();
    return JsonValue();
  }
  Outcome operator()(const act::Nav& a) const {
    // Toggle starts from what is visible, not from the stored mode: in Automatic at a width of
    // 1000 it hides the navigation, at 800 it shows it. Either way the mode leaves Automatic.
    bool visible_now = state.navigation_mode == NavigationMode::Shown ||
                       (state.navigation_mode == NavigationMode::Automatic && ctx.screen_width >= kNavigationWidth);
    bool show = a.show == ShowHide::Show || (a.show == ShowHide::Toggle && !visible_now);
    state.navigation_mode = show ? NavigationMode::Shown : NavigationMode::Hidden;
    return JsonValue();
  }
  Outcome operator()(const act::Scroll& a) const {
    const auto& drawn = state.previous_screen_record.scroll_areas;
    std::string area = a.region;
    // The home page shows this model's page, whose list scrolls as "model".
    if (area == "home" && std::holds_alternative<HomePage>(state.page) && !drawn.count(area)) area = "model";
    // Only areas drawn in the previous frame can be scrolled. The error repeats the region as
    // asked for, not the name it may have been mapped to.
    if (!drawn.count(area)) return fmt::format("the {} region is not on screen", a.region);
    ScrollRequest request;
    request.area = std::move(area);
    switch (a.amount.kind) {
      case ScrollAmount::Kind::Points:
        request.amount = ScrollRequest::Amount::Points;
        request.points = a.amount.points;
        break;
      case ScrollAmount::Kind::Top:
        request.amount = ScrollRequest::Amount::Top;
        break;
      case ScrollAmount::Kind::Bottom:
        request.amount = ScrollRequest::Amount::Bottom;
        break;
    }
    state.scroll_request = std::move(request);
    return JsonValue();
  }
  Outcome operator()(const act::Resize& a) const {
    // The new size arrives some frames later; the driver waits for it.
    ctx.want_size = std::pair{a.width, a.height};
    return JsonValue();
  }
  Outcome operator()(const act::CopyAnswer&) const {
    CapabilityPage* page = open_page();
    if (page == nullptr) return std::string("no capability is open");
    // An unsolved answer or one without rows is refused here, which is what makes front() below
    // valid.
    if (!page->answer || !page->answer->solved || page->answer->rows.empty())
      return std::string("there is no answer to copy");
    const AnswerRow& row = page->answer->rows.front();
    // Only the first row is copied, with its exact text: "2.5" and "m" give "2.5 m", and no space
    // is added when there is no unit. The result carries the same text.
    std::string text = row.exact_text;
    if (!row.unit.empty()) text += " " + row.unit;
    ImGui::SetClipboardText(text.c_str());
    return JsonValue(JsonObject{{"copied", text}});
  }
  // The driver's own steps (waits, pictures, the state, quitting, requests
  // in words, the recording and its overlays) change nothing here.
  template <class A>
  Outcome operator()(const A&) const {
    return JsonValue();
  }
};

}  // namespace

BasicResult<JsonValue, std::string> apply_action(AppState& state, FrameContext& ctx, const Action& action) {
  return std::visit(Executor{state, ctx}, action);
}

}  // namespace vq
