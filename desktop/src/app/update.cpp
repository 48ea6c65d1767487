#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <string>

#include "app/executor.h"
#include "app/frame.h"
#include "app/state.h"
#include "automation/run.h"
#include "compute/compute.h"
#include "shell/console.h"
#include "shell/datadir.h"

namespace vq {
namespace {

constexpr auto kInputSettleDelay = std::chrono::milliseconds(350);

FigureSlot::Size slot_size(const DrawnFigure& figure) {
  if (!figure.image) return {};
  return {std::max(figure.image->size.width, 1.0f), std::max(figure.image->size.height, 1.0f)};
}

// Applies one worker result when it belongs to the current generation.
struct ResultApplier {
  AppState& state;
  FrameContext& ctx;

  // `--enlarge N` past the figures of the answer it waited for: said on
  // standard error and in the log, and a plan's run fails, since the picture
  // it takes is not the one asked for.
  void enlarge_refused(size_t number, size_t figures) const {
    std::string message = fmt::format("--enlarge {}: the answer has {} figure{}, so none is enlarged", number,
                                      figures, figures == 1 ? "" : "s");
    print_message_line(stderr, message);
    append_log(message);
    if (state.automation_run && state.automation_run->plan_run) state.automation_run->failed = true;
  }

  void operator()(Computed& r) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (page == nullptr || r.generation != state.compute_generation) return;
    page->computing = false;
    page->answer = std::move(r.answer);
    std::vector<FigureSlot> slots;
    slots.reserve(r.figures.size());
    for (size_t i = 0; i < r.figures.size(); ++i) {
      FigureSlot slot;
      slot.size = slot_size(r.figures[i]);
      if (const auto& image = r.figures[i].image) {
        slot.thumbnail.texture = load_figure_texture(
            ctx, "fig-" + std::to_string(r.generation) + "-" + std::to_string(i) + "-first", image);
        slot.thumbnail.width = image->width;
      }
      slot.thumbnail.dark = r.dark;
      slot.figure = std::move(r.figures[i]);
      slots.push_back(std::move(slot));
    }
    page->figures = std::move(slots);
    if (page->selected_figure >= page->figures.size()) page->selected_figure = 0;
    std::optional<size_t> enlarge = std::exchange(state.pending_enlarge, std::nullopt);
    if (enlarge && *enlarge < page->figures.size())
      state.enlarged_index = *enlarge;
    else if (enlarge)
      enlarge_refused(*enlarge + 1, page->figures.size());
  }
  void operator()(FigureDrawn& r) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (page == nullptr || r.generation != state.compute_generation || r.index >= page->figures.size()) return;
    FigureTexture& texture = r.enlarged ? page->figures[r.index].enlarged : page->figures[r.index].thumbnail;
    texture.drawing.reset();
    if (r.image) {
      texture.texture = load_figure_texture(ctx,
                                            "fig-" + std::to_string(r.generation) + "-" + std::to_string(r.index) +
                                                "-" + (r.enlarged ? "true" : "false"),
                                            std::move(r.image));
    }
    // Also without a picture: a figure that cannot be drawn is not asked
    // for again at the same width and theme.
    texture.width = r.width;
    texture.dark = r.dark;
  }
  void operator()(Read& r) const {
    if (r.generation != state.reading_generation) return;
    state.reading_in_progress = false;
    state.last_question = std::move(r.question);
    if (auto* reading = std::get_if<Reading>(&r.outcome)) {
      state.unread_question.reset();
      state.current_reading = std::move(*reading);
      std::string model = state.current_reading->capability.model;
      std::string key = state.current_reading->capability.key;
      open_read_capability(state, ctx, model, key);
      return;
    }
    state.current_reading.reset();
    state.unread_question = std::move(std::get<UnreadQuestion>(r.outcome));
    if (!state.unread_question->closest.empty()) {
      SearchHit first = state.unread_question->closest.front();
      open_capability(state, ctx, first.model, first.key, true);
    }
  }
};

void drive(AppState& state, FrameContext& ctx) {
  if (!state.automation_run) return;
  std::unique_ptr<AutomationRun> run = std::move(state.automation_run);
  drive_automation(*run, state, ctx);
  state.automation_run = std::move(run);
}

}  // namespace

void app_update(AppState& state, FrameContext& ctx) {
  update_frame(state, ctx);
  run_queued_actions(state, ctx);
}

void update_frame(AppState& state, FrameContext& ctx) {
  FrameStart start = read_frame_start();

  // 1. Worker results, in arrival order.
  while (std::optional<WorkerResult> result = state.worker_receiver.try_receive())
    std::visit(ResultApplier{state, ctx}, *result);

  // 2. A fresh screen record; automation reads the last complete one.
  state.previous_screen_record = std::move(state.screen_record);
  state.screen_record = ScreenRecord{};

  // 3. One step of automation, with the run taken out of the state. Steps
  // read what the last frame drew (scroll areas, navigation rows, regions);
  // in the very first frame nothing was drawn yet, so the driver runs after
  // the panels instead.
  bool drive_after_panels = !state.previous_screen_record.drawn;
  if (!drive_after_panels) drive(state, ctx);

  // 4. Palette and window-wide keys.
  Palette palette = palette_for(state.dark);
  handle_window_keys(state, ctx, start);

  // 5. A computation 350 ms after the last input edit.
  if (state.last_input_change) {
    Clock::duration elapsed = ctx.now - *state.last_input_change;
    if (elapsed < Clock::duration::zero()) elapsed = Clock::duration::zero();
    if (elapsed >= kInputSettleDelay)
      start_compute(state, ctx);
    else
      ctx.request_repaint_after(kInputSettleDelay - elapsed);
  }

  // 6. Panels.
  draw_frame(state, ctx, palette, start);
  state.screen_record.drawn = true;
  if (drive_after_panels && state.automation_run) {
    state.previous_screen_record = state.screen_record;
    drive(state, ctx);
  }
}

void run_queued_actions(AppState& state, FrameContext& ctx) {
  // 7. Queued actions; those they queue wait for the next frame.
  std::vector<Action> actions = std::move(state.queued_actions);
  state.queued_actions.clear();
  for (const Action& action : actions) {
    BasicResult<JsonValue, std::string> result = apply_action(state, ctx, action);
    if (!result.ok()) append_log(format_action(action) + ": " + result.error());
    ctx.request_repaint();
  }
}

void filter_raw_input(const AppState& state, ImGuiIO& io) {
  if (!state.plan_present) return;
  // The pointer has left the window, nothing is pressed, no file is dropped.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  for (bool& down : io.MouseDown) down = false;
  io.MouseWheel = 0;
  io.MouseWheelH = 0;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  for (bool& down : io.KeysDown) down = false;
  io.InputQueueCharacters.resize(0);
}

}  // namespace vq
