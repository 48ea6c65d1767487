#include "app/executor.h"

#include <imgui.h>

#include "app/state.h"
#include "compute/compute.h"
#include "shell/text.h"
#include "theme/theme.h"

namespace vq {
namespace {

using Outcome = BasicResult<JsonValue, std::string>;

const char* kNoCapability = "no capability is open (open one first)";

struct Executor {
  AppState& state;
  FrameContext& ctx;

  Outcome operator()(const act::Home&) const {
    state.page = HomePage{};
    return JsonValue();
  }
  Outcome operator()(const act::Open&) const { return std::string("opening a capability is not built yet"); }
  Outcome operator()(const act::Ask& a) const {
    if (trim_white_space(a.question).empty()) return std::string("give a question");
    state.ask_text = a.question;
    start_reading(state, ctx);
    return JsonValue();
  }
  Outcome operator()(const act::Compute&) const {
    if (!std::holds_alternative<CapabilityPage>(state.page)) return std::string(kNoCapability);
    start_compute(state, ctx);
    return JsonValue();
  }
  Outcome step_figure(int direction) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (page == nullptr) return std::string("no capability is open");
    size_t n = page->figures.size();
    if (n == 0) return std::string("there is no figure on screen");
    auto step = [&](size_t i) { return direction > 0 ? (i + 1) % n : (i + n - 1) % n; };
    if (state.enlarged_index)
      state.enlarged_index = step(*state.enlarged_index % n);
    else
      page->selected_figure = step(page->selected_figure % n);
    return JsonValue();
  }
  Outcome operator()(const act::NextFigure&) const { return step_figure(1); }
  Outcome operator()(const act::PreviousFigure&) const { return step_figure(-1); }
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
