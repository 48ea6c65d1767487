#include "app/executor.h"

#include <imgui.h>

#include <algorithm>

#include "app/state.h"
#include "base/unicode.h"
#include "compute/compute.h"
#include "data/model_store.h"
#include "search/search.h"
#include "shell/product.h"
#include "shell/text.h"
#include "theme/theme.h"

namespace vq {
namespace {

using Outcome = BasicResult<JsonValue, std::string>;

const char* kNoCapability = "no capability is open (open one first)";
constexpr size_t kSearchLimit = 60;

// A model or capability name as typed, in the form names are compared in:
// trimmed, lower case, spaces and hyphens as underscores.
std::string normal_form(std::string_view name) {
  std::string out = utf8_lower(trim_white_space(name));
  std::replace_if(out.begin(), out.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
  return out;
}

// The item a reference names among titles in screen order: a number from 1,
// or words (the title itself ignoring case, else the first title holding
// every word).
BasicResult<size_t, std::string> find_on_screen(const ScreenRef& reference, const std::vector<std::string>& titles) {
  if (reference.kind == ScreenRef::Kind::Number) {
    if (reference.number == 0 || reference.number - 1 >= titles.size())
      return "there is no number " + std::to_string(reference.number) + ": " + std::to_string(titles.size()) +
             " on screen";
    return static_cast<size_t>(reference.number - 1);
  }
  std::string wanted = utf8_lower(reference.words);
  for (size_t i = 0; i < titles.size(); ++i)
    if (utf8_lower(titles[i]) == wanted) return i;
  std::vector<std::string> words;
  for (size_t pos = 0; pos < wanted.size();) {
    size_t end = wanted.find_first_of(" \t\n\r", pos);
    if (end == std::string::npos) end = wanted.size();
    if (end > pos) words.push_back(wanted.substr(pos, end - pos));
    pos = end + 1;
  }
  for (size_t i = 0; i < titles.size() && !words.empty(); ++i) {
    std::string title = utf8_lower(titles[i]);
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return title.find(w) != std::string::npos; }))
      return i;
  }
  return "nothing titled \"" + reference.words + "\" on screen";
}

std::vector<std::string> hit_names(const std::vector<SearchHit>& hits) {
  std::vector<std::string> names;
  for (const SearchHit& hit : hits) names.push_back(hit.name);
  return names;
}

struct Executor {
  AppState& state;
  FrameContext& ctx;

  CapabilityPage* capability_page() const { return std::get_if<CapabilityPage>(&state.page); }

  BasicResult<std::vector<std::string>, std::string> figure_titles() const {
    CapabilityPage* page = capability_page();
    if (page == nullptr) return std::string("no capability is open");
    if (page->figures.empty()) return std::string("there is no figure on screen");
    std::vector<std::string> titles;
    for (const FigureSlot& slot : page->figures) titles.push_back(slot.figure.title);
    return titles;
  }

  // The reading of the last question, when the open page is one it read.
  const Reading* reading_for_open_page() const {
    CapabilityPage* page = capability_page();
    if (page == nullptr || !state.read_path || !state.current_reading) return nullptr;
    const auto& [model, key] = *state.read_path;
    if (model != page->model.id || key != page->id) return nullptr;
    const Reading& reading = *state.current_reading;
    auto is_open = [&](const SearchHit& hit) { return hit.model == page->model.id && hit.key == page->id; };
    if (is_open(reading.capability) || std::any_of(reading.alternatives.begin(), reading.alternatives.end(), is_open))
      return &reading;
    return nullptr;
  }

  Outcome operator()(const act::Home&) const {
    state.page = HomePage{};
    state.unread_question.reset();
    return JsonValue();
  }
  Outcome operator()(const act::Search& a) const {
    state.search_text = a.text;
    state.selected_result = 0;
    size_t found = search_capabilities(a.text, kSearchLimit).size();
    return JsonValue(JsonObject{{"results", json_number_from_i64(static_cast<int64_t>(found))}});
  }
  Outcome operator()(const act::Choose& a) const {
    std::vector<SearchHit> hits = search_capabilities(state.search_text, kSearchLimit);
    if (hits.empty()) return std::string("there are no search results (search first)");
    if (a.index == 0 || a.index - 1 >= hits.size())
      return "there are " + std::to_string(hits.size()) + " search results, not " + std::to_string(a.index);
    state.selected_result = a.index - 1;
    const SearchHit& hit = hits[a.index - 1];
    open_capability_fresh(state, ctx, hit.model, hit.key);
    return JsonValue();
  }
  Outcome operator()(const act::Open& a) const {
    std::string model = normal_form(a.model);
    const IndexModel* row = find_catalog_model(kModelId);
    if (model != kModelId && (row == nullptr || normal_form(row->display) != model))
      return "no model \"" + a.model + "\" in this app";
    std::string id(kModelId);
    if (!a.capability) {
      state.page = ModelPage{id};
      state.open_path = std::pair{id, std::string()};
      return JsonValue();
    }
    if (row == nullptr) return std::string("this model has no index");
    std::optional<std::string> key = capability_key(*row, *a.capability);
    if (!key) return "no capability \"" + *a.capability + "\" in " + row->display;
    bool listed = listed_in_navigation(id, *key);
    open_capability_fresh(state, ctx, id, *key);
    // The navigation panel shows that row already: it need not move to it.
    if (listed) state.open_path.reset();
    return JsonValue();
  }
  // The key of the capability a name stands for: a key first, then a
  // display name, each in catalog order.
  static std::optional<std::string> capability_key(const IndexModel& row, std::string_view name) {
    std::string wanted = normal_form(name);
    for (const IndexTopic& topic : row.topics)
      for (const IndexCapability& cap : topic.caps)
        if (cap.key == name || normal_form(cap.key) == wanted) return cap.key;
    for (const IndexTopic& topic : row.topics)
      for (const IndexCapability& cap : topic.caps)
        if (normal_form(cap.name) == wanted) return cap.key;
    return std::nullopt;
  }
  bool listed_in_navigation(const std::string& model, const std::string& key) const {
    std::string path = model + "/" + key;
    for (const ScreenItem& item : state.previous_screen_record.items)
      if (item.visible && item.key && *item.key == path) return true;
    return false;
  }
  Outcome operator()(const act::Ask& a) const {
    if (trim_white_space(a.question).empty()) return std::string("give a question");
    state.ask_text = a.question;
    start_reading(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Compute&) const {
    if (capability_page() == nullptr) return std::string(kNoCapability);
    start_compute(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Reset&) const {
    CapabilityPage* page = capability_page();
    if (page == nullptr) return std::string(kNoCapability);
    for (CapabilityInput& input : page->form.inputs) {
      input.value = input.example_value;
      input.unit = input.example_unit;
    }
    page->form.target = page->form.default_target;
    page->edited = false;
    start_compute(state, ctx);
    return JsonValue();
  }
  // The narrow layout's tab is any of the three; the wide layout's (when it
  // shows tabs) only figures or explanation, so choosing inputs keeps it.
  Outcome operator()(const act::Tab& a) const {
    CapabilityPage* page = capability_page();
    if (page == nullptr) return std::string(kNoCapability);
    page->narrow_tab = a.tab;
    if (a.tab != Panel::Inputs) page->wide_tab = a.tab;
    return JsonValue();
  }
  Outcome operator()(const act::Figure& a) const {
    std::vector<std::string> titles = VQ_TRY(figure_titles());
    size_t index = VQ_TRY(find_on_screen(a.reference, titles));
    capability_page()->selected_figure = index;
    return JsonValue();
  }
  Outcome operator()(const act::Enlarge& a) const {
    std::vector<std::string> titles = VQ_TRY(figure_titles());
    size_t index = VQ_TRY(find_on_screen(a.reference, titles));
    state.enlarged_index = index;
    return JsonValue();
  }
  Outcome step_figure(int direction) const {
    size_t n = VQ_TRY(figure_titles()).size();
    auto step = [&](size_t i) { return direction > 0 ? (i + 1) % n : (i + n - 1) % n; };
    CapabilityPage* page = capability_page();
    if (state.enlarged_index)
      state.enlarged_index = step(*state.enlarged_index % n);
    else
      page->selected_figure = step(page->selected_figure % n);
    return JsonValue();
  }
  Outcome operator()(const act::NextFigure&) const { return step_figure(1); }
  Outcome operator()(const act::PreviousFigure&) const { return step_figure(-1); }
  Outcome operator()(const act::Reading& a) const {
    if (state.unread_question) {
      const std::vector<SearchHit>& closest = state.unread_question->closest;
      BasicResult<size_t, std::string> index = find_on_screen(a.reference, hit_names(closest));
      if (!index.ok()) return "closest capabilities: " + index.error();
      SearchHit hit = closest[index.value()];
      open_capability(state, ctx, hit.model, hit.key, true);
      return JsonValue();
    }
    if (const Reading* reading = reading_for_open_page()) {
      const CapabilityPage& page = *capability_page();
      std::vector<SearchHit> others;
      auto keep = [&](const SearchHit& hit) {
        if (!(hit.model == page.model.id && hit.key == page.id)) others.push_back(hit);
      };
      keep(reading->capability);
      for (const SearchHit& hit : reading->alternatives) keep(hit);
      BasicResult<size_t, std::string> index = find_on_screen(a.reference, hit_names(others));
      if (!index.ok()) return "other readings: " + index.error();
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
    if (reading_for_open_page() != nullptr) {
      state.read_path.reset();
      return JsonValue();
    }
    return std::string("no question's banner is on screen");
  }
  Outcome operator()(const act::Close&) const {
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
    if (state.plan_present) disable_ui_animations();
    return JsonValue();
  }
  Outcome operator()(const act::Nav& a) const {
    bool visible_now = state.navigation_mode == NavigationMode::Shown ||
                       (state.navigation_mode == NavigationMode::Automatic && ImGui::GetIO().DisplaySize.x >= 900.0f);
    bool show = a.show == ShowHide::Show || (a.show == ShowHide::Toggle && !visible_now);
    state.navigation_mode = show ? NavigationMode::Shown : NavigationMode::Hidden;
    return JsonValue();
  }
  Outcome operator()(const act::CopyAnswer&) const {
    CapabilityPage* page = capability_page();
    if (page == nullptr) return std::string("no capability is open");
    if (!page->answer || !page->answer->solved || page->answer->rows.empty())
      return std::string("there is no answer to copy");
    const AnswerRow& row = page->answer->rows.front();
    std::string text = row.exact_text;
    if (!row.unit.empty()) text += " " + row.unit;
    ImGui::SetClipboardText(text.c_str());
    return JsonValue(JsonObject{{"copied", text}});
  }
  // The driver's own steps change nothing here; the window actions that the
  // window cannot carry out yet say so.
  template <class A>
  Outcome operator()(const A& a) const {
    if (is_driver_step(Action(a))) return JsonValue();
    return format_action(Action(a)) + ": not built yet";
  }

  static bool is_driver_step(const Action& a) {
    size_t kind = a.index();
    return kind > 21 && kind != 25;
  }
};

}  // namespace

BasicResult<JsonValue, std::string> apply_action(AppState& state, FrameContext& ctx, const Action& action) {
  return std::visit(Executor{state, ctx}, action);
}

}  // namespace vq
