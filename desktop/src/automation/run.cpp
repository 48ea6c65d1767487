#include "automation/run.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/executor.h"
#include "app/state.h"
#include "shell/launch.h"

namespace vq {
namespace {

constexpr auto kSettleQuiet = std::chrono::milliseconds(120);
constexpr uint32_t kSettleFrames = 5;
constexpr auto kSettleLimit = std::chrono::seconds(120);
constexpr auto kPictureLimit = std::chrono::seconds(20);
constexpr auto kControlPoll = std::chrono::milliseconds(50);

std::mutex report_lock;
std::FILE* report_stream = nullptr;

void write_line(const JsonValue& line) {
  JsonWriteResult text = json_write(line);
  std::lock_guard<std::mutex> guard(report_lock);
  std::FILE* out = report_stream ? report_stream : stdout;
  if (text.ok()) {
    std::fwrite(text.text.data(), 1, text.text.size(), out);
    std::fputc('\n', out);
  }
  std::fflush(out);
}

void set_member(JsonObject& object, std::string name, JsonValue value) {
  for (JsonMember& m : object)
    if (m.name == name) {
      m.value = std::move(value);
      return;
    }
  object.push_back(JsonMember{std::move(name), std::move(value)});
}

pending::Settling settling(FollowUp follow_up, Clock::time_point now, bool wait) {
  return pending::Settling{std::move(follow_up), now, now, 0, wait};
}

void run_capture_job(AutomationRun& run, AppState& state, FrameContext& ctx, const CaptureJob& job,
                     const WindowPicture& picture) {
  const auto& shot = std::get<SaveScreenshot>(job);
  if (picture.rgba.size() < static_cast<size_t>(picture.width) * picture.height * 4) {
    step_report(run, state, ctx, std::string("the picture has no pixels"));
    return;
  }
  BasicResult<Unit, std::string> saved = save_picture(picture, shot.path);
  if (!saved.ok()) {
    step_report(run, state, ctx, saved.error());
    return;
  }
  JsonObject result;
  result.push_back({"file", JsonValue(shot.path.string())});
  result.push_back({"width", json_number_from_i64(picture.width)});
  result.push_back({"height", json_number_from_i64(picture.height)});
  result.push_back({"renderer", JsonValue(std::string(renderer_name(ctx.renderer)))});
  step_report(run, state, ctx, JsonValue(std::move(result)));
}

// The settling rule: run the follow-up once the window has been idle long
// enough (or at once without the wait flag, or after the time limit).
void advance_settling(AutomationRun& run, AppState& state, FrameContext& ctx, pending::Settling s) {
  ++s.frames;
  bool busy = window_busy(state);
  if (busy) s.last_busy = ctx.now;
  bool settled = !s.wait || (!busy && s.frames > kSettleFrames && ctx.now - s.last_busy >= kSettleQuiet);
  bool timed_out = false;
  if (!settled) {
    if (ctx.now - s.start > kSettleLimit) {
      timed_out = true;
    } else {
      run.pending = std::move(s);
      return;
    }
  }
  if (auto* report = std::get_if<ReportFollowUp>(&s.follow_up)) {
    if (timed_out)
      step_report(run, state, ctx, std::string("the window did not become idle within 120 s"));
    else
      step_report(run, state, ctx, report->result);
    return;
  }
  run.pending = pending::Capturing{std::get<CaptureFollowUp>(s.follow_up).job, ctx.now, false};
}

void advance_capturing(AutomationRun& run, AppState& state, FrameContext& ctx, pending::Capturing c,
                       std::optional<WindowPicture>& picture) {
  if (picture && c.asked) {
    WindowPicture taken = std::move(*picture);
    picture.reset();
    run_capture_job(run, state, ctx, c.job, taken);
    return;
  }
  if (picture) picture.reset();  // not asked for: dropped
  if (c.asked) {
    if (ctx.now - c.asked_at > kPictureLimit) {
      step_report(run, state, ctx, std::string("the renderer gave no picture of the window"));
      return;
    }
    run.pending = std::move(c);
    return;
  }
  ctx.want_picture = true;
  c.asked = true;
  c.asked_at = ctx.now;
  run.pending = std::move(c);
}

struct StepStarter {
  AutomationRun& run;
  AppState& state;
  FrameContext& ctx;
  const ScriptStep& step;

  void settle_then(FollowUp follow_up) const { run.pending = settling(std::move(follow_up), ctx.now, true); }
  void report(StepResult result) const { step_report(run, state, ctx, result); }

  void operator()(const act::Screenshot& a) const {
    settle_then(CaptureFollowUp{SaveScreenshot{resolve_output_path(run.out, a.file), a.region}});
  }
  void operator()(const act::Quit&) const {
    report(JsonValue());
    if (!std::holds_alternative<pending::Finished>(run.pending)) report_record_stop(run, ctx);
  }
  void operator()(const act::Intent&) const { report(std::string("requests in plain words are not built yet")); }
  void operator()(const act::RecordStart&) const { report(std::string("video recording is not built yet")); }
  void operator()(const act::RecordStop&) const { report(std::string("nothing is being recorded")); }

  // Every other kind is a window action, or a step of the driver's own that
  // this run cannot take yet.
  template <class A>
  void operator()(const A&) const {
    size_t kind = step.action.index();
    if (kind > 21 && kind != 25) {
      report(format_action(step.action) + ": this step is not built yet");
      return;
    }
    StepResult result = apply_action(state, ctx, step.action);
    if (!result.ok()) {
      report(result);
      return;
    }
    run.pending = settling(ReportFollowUp{result}, ctx.now, step.wait);
  }
};

// The next step of the run, or none (with the run ended when its source is).
std::optional<ScriptStep> take_step(AutomationRun& run, AppState& state, FrameContext& ctx) {
  if (!run.next_steps.empty()) {
    ScriptStep step = std::move(run.next_steps.front());
    run.next_steps.pop_front();
    return step;
  }
  if (run.plan_run) {
    if (run.plan_steps.empty()) {
      report_record_stop(run, ctx);
      return std::nullopt;
    }
    ScriptStep step = std::move(run.plan_steps.front());
    run.plan_steps.pop_front();
    return step;
  }
  while (std::optional<std::string> line = run.control.try_receive()) {
    std::string trimmed(*line);
    size_t b = trimmed.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) continue;  // a blank line is no step
    size_t e = trimmed.find_last_not_of(" \t\r\n");
    trimmed = trimmed.substr(b, e - b + 1);
    // Control lines are read by the action language, which this run does not
    // have yet: each line is reported as refused.
    ++run.step_counter;
    run.step_text = trimmed;
    step_report(run, state, ctx, std::string("control lines are not read yet"));
    return std::nullopt;
  }
  if (run.control.finished()) report_record_stop(run, ctx);
  return std::nullopt;
}

}  // namespace

void set_report_stream(std::FILE* stream) {
  std::lock_guard<std::mutex> guard(report_lock);
  report_stream = stream;
}

bool window_busy(const AppState& state) {
  if (state.reading_in_progress || state.last_input_change || !state.queued_actions.empty() || state.scroll_request)
    return true;
  if (const auto* page = std::get_if<CapabilityPage>(&state.page)) {
    if (page->computing) return true;
    for (const FigureSlot& slot : page->figures)
      if (slot.thumbnail.drawing || slot.enlarged.drawing) return true;
  }
  return false;
}

std::filesystem::path resolve_output_path(const std::filesystem::path& out, const std::string& file) {
  std::filesystem::path path = std::filesystem::path(file).is_absolute() ? std::filesystem::path(file) : out / file;
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  return path;
}

BasicResult<Unit, std::string> save_picture(const WindowPicture& picture, const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto fail = [&](const std::string& why) { return "could not save " + path.string() + ": " + why; };
  int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  errno = 0;
  int ok = 0;
  if (ext == ".png")
    ok = stbi_write_png(path.c_str(), w, h, 4, picture.rgba.data(), w * 4);
  else if (ext == ".bmp")
    ok = stbi_write_bmp(path.c_str(), w, h, 4, picture.rgba.data());
  else
    return fail("unknown image format");
  if (!ok) return fail(errno != 0 ? std::strerror(errno) : "the image could not be written");
  return Unit{};
}

void step_report(AutomationRun& run, AppState& state, FrameContext& ctx, const StepResult& result) {
  (void)state;
  JsonObject line;
  line.push_back({"step", json_number_from_i64(static_cast<int64_t>(run.step_counter))});
  line.push_back({"action", JsonValue(run.step_text)});
  if (result.ok()) {
    line.push_back({"ok", JsonValue(true)});
    for (const JsonMember& m : result.value().members()) set_member(line, m.name, m.value);
  } else {
    line.push_back({"ok", JsonValue(false)});
    line.push_back({"error", JsonValue(result.error())});
    run.failed = true;
  }
  write_line(JsonValue(std::move(line)));
  if (run.plan_run && !result.ok()) {
    report_record_stop(run, ctx);
    return;
  }
  run.pending = pending::Idle{};
}

void report_record_stop(AutomationRun& run, FrameContext& ctx) {
  if (run.plan_run) {
    JsonObject done;
    done.push_back({"done", JsonValue(true)});
    done.push_back({"step", json_number_from_i64(static_cast<int64_t>(run.step_counter))});
    done.push_back({"ok", JsonValue(!run.failed)});
    write_line(JsonValue(std::move(done)));
    EXIT_CODE.store(run.failed ? 1 : 0);
  }
  run.pending = pending::Finished{};
  ctx.want_close = true;
}

void drive_automation(AutomationRun& run, AppState& state, FrameContext& ctx) {
  std::optional<WindowPicture> picture;
  if (!ctx.pictures.empty()) {
    picture = std::move(ctx.pictures.front());
    ctx.pictures.erase(ctx.pictures.begin());
  }
  PendingState taken = std::move(run.pending);
  run.pending = pending::Idle{};
  if (std::holds_alternative<pending::Idle>(taken)) {
    if (std::optional<ScriptStep> step = take_step(run, state, ctx)) {
      ++run.step_counter;
      run.step_text = format_action(step->action);
      std::visit(StepStarter{run, state, ctx, *step}, step->action);
    }
  } else if (auto* s = std::get_if<pending::Settling>(&taken)) {
    advance_settling(run, state, ctx, std::move(*s));
  } else if (auto* c = std::get_if<pending::Capturing>(&taken)) {
    advance_capturing(run, state, ctx, std::move(*c), picture);
  } else {
    run.pending = pending::Finished{};
  }

  // The repaint rule: a plan runs at the frame rate; an idle control run
  // polls its channel every 50 ms; a finished run asks for nothing.
  if (std::holds_alternative<pending::Finished>(run.pending)) return;
  if (std::holds_alternative<pending::Idle>(run.pending) && !run.plan_run)
    ctx.request_repaint_after(kControlPoll);
  else
    ctx.request_repaint();
}

}  // namespace vq
