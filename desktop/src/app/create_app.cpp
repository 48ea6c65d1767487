#include <cstdlib>
#include <string>

#include "app/state.h"
#include "automation/control.h"
#include "automation/run.h"
#include "compute/compute.h"
#include "narrate/narration_settings.h"
#include "shell/crash.h"
#include "shell/datadir.h"
#include "shell/product.h"
#include "shell/threads.h"
#include "theme/fonts.h"
#include "theme/theme.h"

namespace vq {
namespace {

// The crash test switch: provokes a native crash or a panic on purpose.
void crash_test() {
  const char* test = std::getenv("VELQOR_CRASH_TEST");
  if (test == nullptr) return;
  std::string value = test;
  if (value == "native") {
    // A one-byte store to a low address that is never mapped; volatile, so
    // that it stays a store.
    volatile uintptr_t address = 0x10;
    *reinterpret_cast<volatile char*>(address) = 1;
  }
  if (value == "panic") panic("crash test (VELQOR_CRASH_TEST=panic)");
}

std::unique_ptr<AutomationRun> automation_run_for(const LaunchPlan& plan, RepaintHandle repaint) {
  auto run = std::make_unique<AutomationRun>();
  if (const auto* control = std::get_if<ControlPlan>(&plan)) {
    auto [sender, receiver] = Channel<ControlMessage>::make(kControlQueueLines);
    run->control = std::move(receiver);
    start_control_reader(sender, repaint, control->input);
    BasicResult<NarrationSettings, std::string> narration = read_narration_settings(nullptr, control->out);
    // Settings that cannot be read fail each line that would be spoken,
    // saying why, as a script's stop its run.
    if (narration.ok())
      run->narration = std::move(narration).value();
    else
      run->narration_error = narration.error();
    if (!run->narration.cache) run->narration.cache = control->out / "tts-cache";
    run->out = control->out;
    run->inputs = control->inputs;
    run->run_flag = control->run_flag;
    run->plan_run = false;
    return run;
  }
  const RunPlan& plan_run = std::get<RunPlan>(plan);
  // A window closed before the plan ends exits with 1; the plan's end
  // stores its own result.
  EXIT_CODE.exchange(1);
  const Script& script = plan_run.script;
  for (const ScriptStep& step : script.steps) run->plan_steps.push_back(step);
  if (script.record) {
    run->plan_steps.push_front(ScriptStep{act::RecordStart{script.record->file, script.record->fps}, std::nullopt, true});
    run->plan_steps.push_back(ScriptStep{act::RecordStop{}, std::nullopt, true});
    run->record_fps = script.record->fps;
    run->hold = script.record->hold;
    run->pointer = script.record->pointer;
    run->keep_frames = script.record->frames;
  }
  run->narration = script.narration;
  run->out = plan_run.out;
  run->inputs = plan_run.inputs;
  run->run_flag = plan_run.run_flag;
  run->plan_run = true;
  return run;
}

}  // namespace

std::unique_ptr<AppState> create_app(const LaunchOptions& options, CreationContext& ctx) {
  // Zoom before fonts, so that the fonts are baked once for the final scale.
  if (options.scale && *options.scale != ctx.zoom) ctx.zoom = *options.scale;
  install_fonts(ctx.pixels_per_point * ctx.zoom);

  bool dark = options.theme == "dark" ? true : options.theme == "light" ? false : ctx.prefers_dark;
  apply_theme(dark);
  if (options.plan) disable_ui_animations();
  append_log("window open (renderer " + std::string(renderer_name(ctx.renderer)) + ")");
  crash_test();

  auto state = std::make_unique<AppState>();
  auto [sender, receiver] = Channel<WorkerResult>::make();
  state->worker_sender = sender;
  state->worker_receiver = std::move(receiver);
  state->repaint = ctx.repaint;
  if (options.plan) state->automation_run = automation_run_for(*options.plan, ctx.repaint);

  // The option counts figures from 1, as the figures panel and a script's
  // `enlarge` do.
  if (options.enlarge && *options.enlarge >= 1) state->pending_enlarge = static_cast<size_t>(*options.enlarge - 1);
  state->plan_present = options.plan.has_value();
  state->focus_ask = !state->plan_present;
  state->dark = dark;
  state->renderer = ctx.renderer;

  // The warm-up builds the engine and the reader's index before the first
  // question; without its thread they are built on first use instead.
  (void)start_worker_thread(warm_up);

  FrameContext frame;
  frame.now = ctx.now;
  frame.renderer = ctx.renderer;
  frame.repaint = ctx.repaint;
  if (options.open) {
    const std::string& open = *options.open;
    size_t slash = open.find('/');
    std::string model = open.substr(0, slash);
    std::string key = slash == std::string::npos ? "" : open.substr(slash + 1);
    if (model == kModelId) {
      if (key.empty()) {
        state->page = ModelPage{model};
        state->open_path = std::pair{model, std::string()};
      } else {
        open_capability(*state, frame, model, key, true);
      }
    }
  }
  if (options.ask) {
    state->ask_text = *options.ask;
    start_reading(*state, frame);
  }
  return state;
}

AppState::AppState() = default;
AppState::~AppState() = default;
AppState::AppState(AppState&&) noexcept = default;
AppState& AppState::operator=(AppState&&) noexcept = default;

}  // namespace vq
