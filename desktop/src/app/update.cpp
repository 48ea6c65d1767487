#include <imgui.h>

#include <cfloat>
#include <chrono>

#include "app/executor.h"
#include "app/frame.h"
#include "app/state.h"
#include "automation/run.h"
#include "compute/compute.h"
#include "shell/datadir.h"

namespace vq {
namespace {

constexpr auto kInputSettleDelay = std::chrono::milliseconds(350);

// Applies one worker result when it belongs to the current generation.
struct ResultApplier {
  AppState& state;

  void operator()(const ComputedResult& r) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (page == nullptr || r.generation != state.compute_generation) return;
    page->computing = false;
  }
  void operator()(const FigureDrawnResult& r) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (page == nullptr || r.generation != state.compute_generation || r.figure_index >= page->figures.size()) return;
    FigureSlot& slot = page->figures[r.figure_index];
    (r.enlarged ? slot.enlarged_drawing : slot.thumbnail_drawing) = false;
  }
  void operator()(const ReadResult& r) const {
    if (r.generation != state.reading_generation) return;
    state.reading_in_progress = false;
  }
};

}  // namespace

void app_update(AppState& state, FrameContext& ctx) {
  update_frame(state, ctx);
  run_queued_actions(state, ctx);
}

void update_frame(AppState& state, FrameContext& ctx) {
  FrameStart start = read_frame_start();

  // 1. Worker results, in arrival order.
  while (std::optional<WorkerResult> result = state.worker_receiver.try_receive())
    std::visit(ResultApplier{state}, *result);

  // 2. A fresh screen record; automation reads the last complete one.
  state.previous_screen_record = std::move(state.screen_record);
  state.screen_record = ScreenRecord{};

  // 3. One step of automation, with the run taken out of the state.
  if (state.automation_run) {
    std::unique_ptr<AutomationRun> run = std::move(state.automation_run);
    drive_automation(*run, state, ctx);
    state.automation_run = std::move(run);
  }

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
