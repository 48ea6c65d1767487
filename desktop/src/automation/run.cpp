#include "automation/run.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/executor.h"
#include "app/state.h"
#include "automation/intent_bridge.h"
#include "automation/intent_step.h"
#include "automation/outputs.h"
#include "automation/recorded.h"
#include "automation/regions.h"
#include "automation/snapshot.h"
#include "intent/recognize.h"
#include "narrate/speak.h"
#include "record/cards.h"
#include "record/finish.h"
#include "record/frame.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/launch.h"
#include "shell/picture_bytes.h"
#include "shell/signals.h"

namespace vq {
namespace {

constexpr auto kSettleQuiet = std::chrono::milliseconds(120);
constexpr uint32_t kSettleFrames = 5;
constexpr auto kSettleLimit = std::chrono::seconds(120);
constexpr auto kPictureLimit = std::chrono::seconds(20);
constexpr uint32_t kResizeFrames = 600;
constexpr auto kResizeLimit = std::chrono::seconds(10);

const char* kOverlayNote = "not recording: this shows only in a video";
constexpr float kTitleSeconds = 3.0f;
constexpr float kZoomSeconds = 0.9f;
constexpr float kHighlightSeconds = 1.5f;

std::mutex report_lock;
std::FILE* report_stream = nullptr;

// A string longer than this goes out in pieces of about this size: a line
// that quotes a long control line is never held whole as text.
constexpr size_t kTextPiece = size_t{1} << 16;

// Where a piece of a string may end: before a byte that no UTF-8 character
// that started earlier can take in (a byte that is no continuation byte, or
// one after three continuation bytes), so that pieces are escaped exactly as
// the whole string is.
size_t piece_end(std::string_view text, size_t from) {
  size_t end = std::min(text.size(), from + kTextPiece);
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  while (end < text.size() && end > from + 1 && continuation(end) &&
         !(end >= from + 3 && continuation(end - 1) && continuation(end - 2) && continuation(end - 3)))
    --end;
  return end;
}

// One report line's text: pieces written one after the other, each the text
// of the line's own parts or of a long string's piece.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out), fd_(::fileno(out)) {}
  void text(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kTextPiece) flush();
  }
  // A long string, as json_write_shown would write it.
  void long_string(std::string_view s) {
    text("\"");
    for (size_t from = 0; from < s.size() && ok_;) {
      size_t end = piece_end(s, from);
      JsonWriteResult piece = json_write_shown(JsonValue(std::string(s.substr(from, end - from))));
      text(std::string_view(piece.text).substr(1, piece.text.size() - 2));
      from = end;
    }
    text("\"");
  }
  void flush() {
    // A reader that has gone away makes the write fail, one that reads
    // nothing holds the run up only until a signal ends it; the rest of the
    // line is then dropped, and the run goes on.
    if (ok_ && !buffer_.empty()) {
      if (fd_ >= 0)
        ok_ = write_until_ended(fd_, buffer_).ok();
      else  // a stream in memory
        ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size() && std::fflush(out_) == 0;
    }
    buffer_.clear();
  }

 private:
  std::FILE* out_;
  int fd_;
  bool ok_ = true;
  std::string buffer_;
};

void write_line(const JsonValue& line) {
  // A request that is not UTF-8 is written with its odd bytes as \xNN, and
  // the characters a terminal acts on as escapes (json_write_shown): every
  // step keeps its one line, and the line its reason. The members' texts are
  // made first, so that a line that cannot be written is not begun.
  std::vector<std::string> parts;
  for (const JsonMember& m : line.members()) {
    JsonWriteResult name = json_write_shown(JsonValue(m.name));
    bool long_text = m.value.is_string() && m.value.as_string().size() > kTextPiece;
    JsonWriteResult value = long_text ? JsonWriteResult{} : json_write_shown(m.value);
    if (!name.ok() || !value.ok()) return;
    parts.push_back((parts.empty() ? "" : ",") + name.text + ":" + value.text);
  }
  std::lock_guard<std::mutex> guard(report_lock);
  std::FILE* out = report_stream ? report_stream : stdout;
  std::fflush(out);
  LineWriter writer(out);
  writer.text("{");
  for (size_t i = 0; i < parts.size(); ++i) {
    writer.text(parts[i]);
    if (const JsonValue& value = line.members()[i].value; value.is_string() && value.as_string().size() > kTextPiece)
      writer.long_string(value.as_string());
  }
  writer.text("}\n");
  writer.flush();
}

// Adds the member, or replaces the value of an earlier member of that name
// in its place.
void set_member(JsonObject& object, std::string name, JsonValue value) {
  for (JsonMember& m : object)
    if (m.name == name) {
      m.value = std::move(value);
      return;
    }
  object.push_back(JsonMember{std::move(name), std::move(value)});
}

JsonValue one_member(std::string name, JsonValue value) {
  JsonObject object;
  object.push_back({std::move(name), std::move(value)});
  return JsonValue(std::move(object));
}

// A member's number, 0 when it is missing or no number.
float number_member(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.find(name);
  if (!v || !v->is_number()) return 0.0f;
  double d = std::strtod(v->number_text().c_str(), nullptr);
  return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}

pending::Settling settling(FollowUp follow_up, Clock::time_point now, bool wait) {
  return pending::Settling{std::move(follow_up), now, now, 0, wait};
}

void settle_then(AutomationRun& run, const FrameContext& ctx, FollowUp follow_up) {
  run.pending = settling(std::move(follow_up), ctx.now, true);
}

void report_snapshot(AutomationRun& run, AppState& state, FrameContext& ctx, const SnapshotFollowUp& follow_up) {
  JsonValue snapshot = state_snapshot(state, ctx);
  if (!follow_up.path) {
    step_report(run, state, ctx, one_member("state", std::move(snapshot)));
    return;
  }
  const std::filesystem::path& path = *follow_up.path;
  // A name that ends in a slash names no file: refused before any folder
  // on the way is made for it.
  if (!path.has_filename()) {
    step_report(run, state, ctx, "could not write " + shown_name(path) + ": " + std::strerror(ENOTDIR));
    return;
  }
  if (BasicResult<Unit, std::string> folder = make_parent_folder(path); !folder.ok()) {
    step_report(run, state, ctx, folder.error());
    return;
  }
  // Written whole under a temporary name and renamed onto the file, so that
  // a reader never sees half a file. Like the report lines, a text that is
  // not UTF-8 (an --ask given so) is written with its odd bytes as \xNN
  // rather than leaving the file empty.
  JsonWriteResult text = json_write_shown(snapshot, JsonStyle::Pretty);
  BasicResult<Unit, std::string> written = replace_whole_file(path, text.text + "\n");
  if (!written.ok()) {
    step_report(run, state, ctx, "could not write " + shown_name(path) + ": " + written.error());
    return;
  }
  step_report(run, state, ctx, one_member("file", shown_name(*follow_up.path)));
}

void read_intent(AutomationRun& run, AppState& state, FrameContext& ctx, const IntentFollowUp& follow_up) {
  JsonValue snapshot = state_snapshot(state, ctx);
  IntentResult result = recognize_intent(follow_up.sentence, snapshot, window_intent_bridge());
  if (const auto* reply = std::get_if<IntentReply>(&result)) {
    step_report(run, state, ctx, reply->message);
    return;
  }
  const IntentPlan& plan = std::get<IntentPlan>(result);
  bool ended = false;
  step_report(run, state, ctx, intent_step_result(plan, follow_up.run));
  ended = std::holds_alternative<pending::Finished>(run.pending);
  if (!follow_up.run || ended) return;
  std::vector<ScriptStep> steps = intent_plan_steps(plan);
  // Before anything already queued, in the plan's order.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) run.next_steps.push_front(std::move(*it));
}

void save_screenshot(AutomationRun& run, AppState& state, FrameContext& ctx, const SaveScreenshot& shot,
                     const WindowPicture& picture) {
  BasicResult<WindowPicture, std::string> image = picture_to_image(picture);
  if (!image.ok()) {
    step_report(run, state, ctx, image.error());
    return;
  }
  WindowPicture saved = std::move(image).value();
  if (shot.region) {
    BasicResult<PixelBox, std::string> box = resolve_region(*shot.region, state.previous_screen_record.regions,
                                                            ctx.pixels_per_point, saved.width, saved.height);
    if (!box.ok()) {
      step_report(run, state, ctx, box.error());
      return;
    }
    saved = crop_picture(saved, box.value());
  }
  if (BasicResult<Unit, std::string> written = save_picture(saved, shot.path); !written.ok()) {
    step_report(run, state, ctx, written.error());
    return;
  }
  JsonObject result;
  result.push_back({"file", JsonValue(shown_name(shot.path))});
  result.push_back({"width", json_number_from_i64(saved.width)});
  result.push_back({"height", json_number_from_i64(saved.height)});
  result.push_back({"renderer", JsonValue(std::string(renderer_name(ctx.renderer)))});
  step_report(run, state, ctx, JsonValue(std::move(result)));
}

PictureView picture_view(const WindowPicture& picture) { return PictureView{picture.width, picture.height, picture.rgba}; }

JsonValue recording_started(const std::filesystem::path& path, const Recorder& recorder) {
  JsonObject result;
  result.push_back({"recording", JsonValue(shown_name(path))});
  result.push_back({"width", json_number_from_i64(recorder.frame_width)});
  result.push_back({"height", json_number_from_i64(recorder.frame_height)});
  result.push_back({"fps", json_number_from_i64(recorder.fps)});
  return JsonValue(std::move(result));
}

// "interrupted by {SIGNAME}", and ": what was recorded is in {}" when a
// recording kept something.
std::string interrupted_recording(int signal, const std::optional<std::filesystem::path>& kept) {
  std::string text = interrupted_message(signal);
  if (kept) text += ": what was recorded is in " + shown_name(*kept);
  return text;
}

void start_recording(AutomationRun& run, AppState& state, FrameContext& ctx, const StartRecording& start,
                     const WindowPicture& image) {
  VideoWriterOptions options;
  options.output = start.path;
  options.fps = start.fps;
  options.show_pointer = start.pointer;
  options.keep_frames = start.keep_frames;
  options.dark = state.dark;
  BasicResult<Recorder, std::string> recorder = start_video_writer(options, picture_view(image));
  if (!recorder.ok()) {
    step_report(run, state, ctx, recorder.error());
    return;
  }
  run.recorder = std::move(recorder).value();
  run.recorder->narration = run.narration;
  step_report(run, state, ctx, recording_started(start.path, *run.recorder));
}

// The settled window becomes the video's picture and is held.
void take_step_frame(AutomationRun& run, AppState& state, FrameContext& ctx, StepFrame& job,
                     const WindowPicture& image) {
  if (run.recorder) {
    set_frame_picture(*run.recorder, picture_view(image));
    run.recorder->dark = state.dark;
    if (BasicResult<Unit, std::string> held = record_hold_seconds(*run.recorder, job.hold); !held.ok()) {
      step_report(run, state, ctx, held.error());
      return;
    }
  }
  if (job.then) {
    std::visit([&](auto& next) { run.pending = std::move(next); }, *job.then);
    return;
  }
  step_report(run, state, ctx, job.result);
}

void run_capture_job(AutomationRun& run, AppState& state, FrameContext& ctx, CaptureJob& job,
                     const WindowPicture& picture) {
  if (const auto* shot = std::get_if<SaveScreenshot>(&job)) {
    save_screenshot(run, state, ctx, *shot, picture);
    return;
  }
  BasicResult<WindowPicture, std::string> image = picture_to_image(picture);
  if (!image.ok()) {
    step_report(run, state, ctx, image.error());
    return;
  }
  if (const auto* start = std::get_if<StartRecording>(&job))
    start_recording(run, state, ctx, *start, image.value());
  else
    take_step_frame(run, state, ctx, std::get<StepFrame>(job), image.value());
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
  std::visit(
      [&](auto& follow_up) {
        using F = std::decay_t<decltype(follow_up)>;
        if constexpr (std::is_same_v<F, ReportFollowUp>) {
          if (timed_out)
            step_report(run, state, ctx, std::string("the window did not become idle within 120 s"));
          else
            step_report(run, state, ctx, follow_up.result);
        } else if constexpr (std::is_same_v<F, CaptureFollowUp>) {
          run.pending = pending::Capturing{std::move(follow_up.job), ctx.now, false};
        } else if constexpr (std::is_same_v<F, SnapshotFollowUp>) {
          report_snapshot(run, state, ctx, follow_up);
        } else {
          read_intent(run, state, ctx, follow_up);
        }
      },
      s.follow_up);
}

void advance_waiting(AutomationRun& run, FrameContext& ctx, pending::Waiting w) {
  if (ctx.now >= w.deadline) {
    run.pending = settling(ReportFollowUp{JsonValue()}, ctx.now, false);
    return;
  }
  ctx.request_repaint_after(w.deadline - ctx.now);
  run.pending = w;
}

void advance_resizing(AutomationRun& run, FrameContext& ctx, pending::Resizing r) {
  bool reached = std::fabs(ctx.screen_width - r.width) < 1 && std::fabs(ctx.screen_height - r.height) < 1;
  if (!reached && r.frames <= kResizeFrames && ctx.now - r.start <= kResizeLimit) {
    ++r.frames;
    run.pending = r;
    return;
  }
  JsonObject result;
  result.push_back({"width", json_float32(std::round(ctx.screen_width))});
  result.push_back({"height", json_float32(std::round(ctx.screen_height))});
  if (!reached) result.push_back({"note", JsonValue("the window could not take that size here (the screen may be smaller)")});
  arm_settle(run, ctx, true, JsonValue(std::move(result)), r.hold);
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

void settle_window_action(AutomationRun& run, AppState& state, FrameContext& ctx, const ScriptStep& step,
                          StepResult result);

// One stage of a recorded search or question: the next prefix goes into its
// box and is photographed; after the last, the step itself runs.
void advance_typing(AutomationRun& run, AppState& state, FrameContext& ctx, pending::Typing t) {
  if (!t.prefixes.empty()) {
    std::string prefix = std::move(t.prefixes.front());
    t.prefixes.pop_front();
    if (t.into_ask) {
      state.ask_text = std::move(prefix);
    } else {
      state.search_text = std::move(prefix);
      state.selected_result = 0;
    }
    float interval = t.interval;
    settle_then(run, ctx, CaptureFollowUp{StepFrame{JsonValue(), interval, Continuation{std::move(t)}}});
    return;
  }
  StepResult result = apply_action(state, ctx, t.step.action);
  if (!result.ok()) {
    step_report(run, state, ctx, result);
    return;
  }
  settle_window_action(run, state, ctx, t.step, std::move(result));
}

void settle_window_action(AutomationRun& run, AppState& state, FrameContext& ctx, const ScriptStep& step,
                          StepResult result) {
  // The recorder draws its cards in the window's theme.
  if (run.recorder) run.recorder->dark = state.dark;
  arm_settle(run, ctx, step.wait, std::move(result), step.hold.value_or(run.hold));
}

// The text a recorded step types, when it types one.
std::optional<std::pair<std::string, bool>> typed_text(const Action& action) {
  if (const auto* search = std::get_if<act::Search>(&action))
    if (!trim_ws(search->text).empty()) return std::pair{search->text, false};
  if (const auto* ask = std::get_if<act::Ask>(&action))
    if (!trim_ws(ask->question).empty()) return std::pair{ask->question, true};
  return std::nullopt;
}

// Starts one step in the frame that takes it.
struct StepStarter {
  AutomationRun& run;
  AppState& state;
  FrameContext& ctx;
  const ScriptStep& step;

  float hold() const { return step.hold.value_or(run.hold); }
  void report(StepResult result) const { step_report(run, state, ctx, result); }

  void operator()(const act::Wait& a) const {
    if (run.recorder) {
      // No time passes in the window: the wait is so much video.
      BasicResult<Unit, std::string> held = record_hold_ms(*run.recorder, a.ms);
      if (!held.ok()) {
        report(held.error());
        return;
      }
      report(JsonValue());
      return;
    }
    run.pending = pending::Waiting{ctx.now + std::chrono::milliseconds(a.ms)};
  }
  void operator()(const act::WaitIdle&) const { run.pending = settling(ReportFollowUp{JsonValue()}, ctx.now, true); }
  void operator()(const act::Resize& a) const {
    // The executor asks the window for the size; the new size arrives some
    // frames later.
    (void)apply_action(state, ctx, step.action);
    run.pending = pending::Resizing{ctx.now, a.width, a.height, 0, hold()};
  }
  // A file the step writes that the start of the run could not know (a step
  // of the control channel, or one made from a request in plain words) must
  // not replace one of the run's inputs, a file name must be one, and a
  // picture's or a video's name one the program can write under: the
  // refusal, reported as the step's error before anything is drawn or
  // recorded.
  bool refused() const {
    std::optional<std::string> refusal = invalid_file_name(step.action);
    if (!refusal) refusal = written_name_refusal(step.action, run.out);
    if (!refusal) refusal = step_output_refusal(run.inputs, step.action, run.out);
    if (refusal) report(*refusal);
    return refusal.has_value();
  }

  void operator()(const act::Screenshot& a) const {
    if (refused()) return;
    settle_then(run, ctx, CaptureFollowUp{SaveScreenshot{resolve_output_path(run.out, a.file), a.region}});
  }
  void operator()(const act::State& a) const {
    std::optional<std::filesystem::path> path;
    if (a.file) {
      if (refused()) return;
      path = resolve_output_path(run.out, *a.file);
    }
    run.pending = settling(SnapshotFollowUp{std::move(path)}, ctx.now, step.wait);
  }
  void operator()(const act::Quit&) const {
    report(JsonValue());
    if (!std::holds_alternative<pending::Finished>(run.pending)) report_record_stop(run, ctx);
  }
  void operator()(const act::Intent& a) const { settle_then(run, ctx, IntentFollowUp{a.text, a.run}); }
  void operator()(const act::RecordStart& a) const {
    if (run.recorder) {
      report(std::string("a recording is running already (record stop first)"));
      return;
    }
    if (refused()) return;
    uint32_t fps = a.fps.value_or(run.record_fps);
    run.record_fps = fps;
    // An empty file name asks for a recording that writes nothing; resolved,
    // it would name the output folder itself as the video.
    std::filesystem::path path = a.file.empty() ? std::filesystem::path() : resolve_output_path(run.out, a.file);
    settle_then(run, ctx, CaptureFollowUp{StartRecording{std::move(path), fps, run.hold, run.pointer, run.keep_frames}});
  }
  void operator()(const act::RecordStop&) const {
    if (!run.recorder) {
      report(std::string("nothing is being recorded"));
      return;
    }
    Recorder recorder = std::move(*run.recorder);
    run.recorder.reset();
    BasicResult<JsonValue, std::string> finished = finish_recording(std::move(recorder));
    if (!finished.ok()) {
      report(finished.error());
      return;
    }
    report(one_member("recording", std::move(finished).value()));
  }

  // The overlays of a video; without a recording they only say so.
  void overlay() const { report(one_member("note", JsonValue(kOverlayNote))); }
  // Reports an overlay that has recorded its frames.
  void overlay_done(const BasicResult<Unit, std::string>& done) const {
    if (!done.ok())
      report(done.error());
    else
      report(JsonValue());
  }
  // The region's box as fractions of the video's frame.
  BasicResult<NormRect, std::string> region_box(const std::string& region) const {
    std::array<float, 4> box = VQ_TRY(find_region(state, ctx, region));
    return frame_fractions(box, run.recorder->frame_width, run.recorder->frame_height);
  }
  BasicResult<JsonValue, std::string> speak(const std::string& text, const std::optional<std::string>& caption,
                                            bool block) const {
    // The program the user named is the one asked for: a line is never
    // spoken silently in its place.
    if (run.narration_error) return "narration: " + *run.narration_error;
    return speak_line(run.narration, &*run.recorder, run.silence_warned, text, caption, block);
  }

  void operator()(const act::Narrate& a) const {
    if (!run.recorder) return overlay();
    BasicResult<JsonValue, std::string> spoken = speak(a.text, a.caption, a.block);
    if (!spoken.ok()) return report(spoken.error());
    report(std::move(spoken).value());
  }
  void operator()(const act::Caption& a) const {
    if (!run.recorder) return overlay();
    float seconds = a.seconds.value_or(caption_seconds(a.text));
    overlay_done(draw_caption_card(*run.recorder, a.text, seconds));
  }
  void operator()(const act::Title& a) const {
    if (!run.recorder) return overlay();
    float seconds = a.seconds.value_or(kTitleSeconds);
    JsonValue result;
    if (a.narrate) {
      BasicResult<JsonValue, std::string> spoken = speak(*a.narrate, std::nullopt, false);
      if (!spoken.ok()) return report(spoken.error());
      result = std::move(spoken).value();
      // The card stays up while its line is heard.
      seconds = std::max(seconds, number_member(result, "seconds"));
    }
    run.recorder->dark = state.dark;
    BasicResult<Unit, std::string> drawn = draw_title_card(*run.recorder, a.title, a.subtitle, seconds, a.chapter);
    if (!drawn.ok()) return report(drawn.error());
    report(std::move(result));
  }
  void operator()(const act::Chapter& a) const {
    if (!run.recorder) return overlay();
    overlay_done(mark_chapter(*run.recorder, a.title));
  }
  void operator()(const act::Zoom& a) const {
    if (!run.recorder) return overlay();
    std::optional<NormRect> box;
    if (a.region) {
      BasicResult<NormRect, std::string> found = region_box(*a.region);
      if (!found.ok()) return report(found.error());
      box = found.value();
    }
    overlay_done(animate_zoom(*run.recorder, box, a.seconds.value_or(kZoomSeconds)));
  }
  void operator()(const act::Highlight& a) const {
    if (!run.recorder) return overlay();
    BasicResult<NormRect, std::string> box = region_box(a.region);
    if (!box.ok()) return report(box.error());
    overlay_done(animate_highlight(*run.recorder, box.value(), a.seconds.value_or(kHighlightSeconds)));
  }

  // A recorded set whose input is off screen: the input is brought into
  // view and shown, and the step is taken again (with the same number).
  bool show_first(const act::Set& a) const {
    auto* page = std::get_if<CapabilityPage>(&state.page);
    if (!page) return false;
    const CapabilityInput* input = find_input_ignoring_case(page->form.inputs, a.input);
    std::optional<std::string> symbol =
        needs_show_first(input ? std::optional<std::string>(input->name) : std::nullopt, run, state, step);
    if (!symbol) return false;
    page->focus_input = *symbol;
    run.prepared_step = run.step_text;
    --run.step_counter;
    run.next_steps.push_front(step);
    settle_then(run, ctx, CaptureFollowUp{StepFrame{JsonValue(), kShowFirstSeconds, Continuation{pending::Idle{}}}});
    return true;
  }

  // Every other kind is a window action, dressed for the video while
  // recording.
  template <class A>
  void operator()(const A& a) const {
    if (run.recorder) {
      std::optional<std::pair<std::string, bool>> typed = typed_text(step.action);
      if constexpr (std::is_same_v<A, act::Set>) {
        if (show_first(a)) return;
      }
      if (BasicResult<Unit, std::string> clicked = animate_click(*run.recorder, state, ctx, step.action);
          !clicked.ok()) {
        report(clicked.error());
        return;
      }
      if (typed) {
        std::vector<std::string> prefixes = typing_prefixes(typed->first);
        float interval = kTypingSeconds / static_cast<float>(prefixes.size());
        run.pending = pending::Typing{std::deque<std::string>(prefixes.begin(), prefixes.end()), step, interval,
                                      typed->second};
        return;
      }
    }
    StepResult result = apply_action(state, ctx, step.action);
    if (!result.ok()) {
      report(result);
      return;
    }
    settle_window_action(run, state, ctx, step, std::move(result));
  }
};

// A control line made into a step, or its error sentence.
BasicResult<ScriptStep, std::string> control_step(std::string_view line) {
  if (line.front() == '{' || line.front() == '"') {
    JsonParseResult parsed = json_parse(line);
    if (!parsed.ok()) return "not valid JSON: " + parsed.error();
    return parse_action_json(parsed.value);
  }
  BasicResult<Action, std::string> action = parse_action_text(line);
  if (!action.ok()) return action.error();
  return ScriptStep{std::move(action).value(), std::nullopt, true};
}

// The next step of the run, or none (with the run ended when its source is).
// A control line that is no step is reported here.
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
  std::optional<ControlMessage> message = run.control.try_receive();
  if (!message) {
    if (run.control.finished()) report_record_stop(run, ctx);
    return std::nullopt;
  }
  if (const auto* refused = std::get_if<ControlRefusedLine>(&*message)) {
    ++run.step_counter;
    run.step_text = refused->action;
    step_report(run, state, ctx, refused->error);
    return std::nullopt;
  }
  // A blank line is no step; the next one waits for a later frame.
  std::string& line = std::get<std::string>(*message);
  std::string_view trimmed = trim_ws(line);
  if (trimmed.empty()) return std::nullopt;
  // Trimmed in place: a long line is held once, and becomes the step text
  // of its report without a copy.
  line.resize(static_cast<size_t>(trimmed.data() - line.data()) + trimmed.size());
  line.erase(0, static_cast<size_t>(trimmed.data() - line.data()));
  BasicResult<ScriptStep, std::string> step = control_step(line);
  if (step.ok()) return std::move(step).value();
  ++run.step_counter;
  run.step_text = std::move(line);
  step_report(run, state, ctx, std::move(step).error());
  return std::nullopt;
}

}  // namespace

void set_report_stream(std::FILE* stream) {
  std::lock_guard<std::mutex> guard(report_lock);
  report_stream = stream;
}

bool automation_wants_frame(AutomationRun& run) {
  if (std::holds_alternative<pending::Finished>(run.pending)) return false;
  if (run.plan_run || !std::holds_alternative<pending::Idle>(run.pending)) return true;
  return !run.next_steps.empty() || !run.control.awaiting_sender();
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
  return script_output_path(out, file);
}

BasicResult<Unit, std::string> save_picture(const WindowPicture& picture, const std::filesystem::path& path) {
  auto fail = [&](const std::string& why) { return "could not save " + shown_name(path) + ": " + why; };
  // A fifo or a device (/dev/null, a pipe to a viewer) is written to as it
  // is, as a snapshot is: its name says nothing of a format, and it takes a PNG.
  std::optional<PictureFormat> format = picture_format_for(path);
  if (!format) return fail("unknown image format");
  VQ_TRY(make_parent_folder(path));
  std::optional<std::string> bytes = encode_picture(*format, picture.width, picture.height, picture.rgba.data());
  if (!bytes) return fail("the image could not be written");
  // Written whole before it replaces an earlier picture of that name.
  BasicResult<Unit, std::string> written = replace_whole_file(path, *bytes);
  if (!written.ok()) return fail(written.error());
  return Unit{};
}

namespace {

// The message with the run's out folder named where that folder is now,
// where the run was given it through a descriptor (a course's lesson is):
// a message made from a step's file name ("could not save {out}/x.xyz")
// names the folder the user knows, not the descriptor. The descriptor is
// the run's for its whole life; no other is named anew here.
std::string named_in_out(const AutomationRun& run, std::string text) {
  if (!reached_descriptor(run.out)) return text;
  const std::string& held = run.out.native();
  const std::string shown = shown_name(run.out);
  if (shown == held) return text;
  for (size_t at = text.find(held); at != std::string::npos; at = text.find(held, at)) {
    size_t end = at + held.size();
    if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      at = end;
      continue;
    }
    text.replace(at, held.size(), shown);
    at += shown.size();
  }
  return text;
}

// The report line of the step being run (numbered `step`). Without a frame
// (the window) a control run's line has no "state".
JsonObject report_line(AutomationRun& run, uint64_t step, StepResult result, AppState* state, FrameContext* ctx) {
  JsonObject line;
  line.push_back({"step", json_number_from_i64(static_cast<int64_t>(step))});
  line.push_back({"action", JsonValue(run.step_text)});
  if (result.ok()) {
    line.push_back({"ok", JsonValue(true)});
    if (JsonObject* members = result.value().object_mut())
      for (JsonMember& m : *members) set_member(line, std::move(m.name), std::move(m.value));
  } else {
    line.push_back({"ok", JsonValue(false)});
    line.push_back({"error", JsonValue(named_in_out(run, std::move(result).error()))});
    run.failed = true;
  }
  if (run.recorder) set_member(line, "video_seconds", json_number_from_double(video_seconds(run.recorder->frames, run.recorder->fps)));
  if (!run.plan_run && state && ctx) set_member(line, "state", state_snapshot(*state, *ctx));
  return line;
}

// Ends the run that a signal interrupts (see end_run_by_signal), with the
// step in flight answered first.
void end_interrupted_run(AutomationRun& run, int signal, AppState* state, FrameContext* ctx) {
  if (std::holds_alternative<pending::Finished>(run.pending)) return;
  if (run.open_step) {
    write_line(JsonValue(report_line(run, *run.open_step, interrupted_message(signal), state, ctx)));
    run.open_step.reset();
  }
  if (run.recorder) {
    Recorder recorder = std::move(*run.recorder);
    run.recorder.reset();
    std::string error = named_in_out(run, interrupted_recording(signal, abandon_recording(std::move(recorder))));
    JsonObject line;
    line.push_back({"action", JsonValue("record stop")});
    line.push_back({"ok", JsonValue(false)});
    line.push_back({"error", JsonValue(error)});
    write_line(JsonValue(std::move(line)));
    print_message_line(stderr, "record stop: " + error);
  }
  if (run.plan_run) {
    JsonObject done;
    done.push_back({"done", JsonValue(true)});
    done.push_back({"step", json_number_from_i64(static_cast<int64_t>(run.step_counter))});
    done.push_back({"ok", JsonValue(false)});
    write_line(JsonValue(std::move(done)));
  }
  run.failed = true;
  EXIT_CODE.store(1);
  run.pending = pending::Finished{};
  if (ctx) ctx->want_close = true;
}

}  // namespace

void step_report(AutomationRun& run, AppState& state, FrameContext& ctx, StepResult result) {
  int signal = ending_signal();
  bool failed = !result.ok();
  // A step that a signal cut short fails for that reason, whatever its own
  // work made of being cut short (a refused frame, an ended program).
  if (signal != 0 && failed && !result.error().starts_with("interrupted by ")) result = interrupted_message(signal);
  uint64_t step = run.open_step.value_or(run.step_counter);
  write_line(JsonValue(report_line(run, step, std::move(result), &state, &ctx)));
  run.open_step.reset();
  run.pending = pending::Idle{};
  if (signal != 0) {
    end_interrupted_run(run, signal, &state, &ctx);
    return;
  }
  if (run.plan_run && failed) report_record_stop(run, ctx);
}

void arm_settle(AutomationRun& run, const FrameContext& ctx, bool wait, StepResult result, float hold) {
  if (run.recorder) {
    // The video shows the settled window for the hold before the report.
    run.pending = settling(CaptureFollowUp{StepFrame{std::move(result), hold, std::nullopt}}, ctx.now, true);
    return;
  }
  run.pending = settling(ReportFollowUp{std::move(result)}, ctx.now, wait);
}

void report_record_stop(AutomationRun& run, FrameContext& ctx) {
  // A run that a signal ends keeps its recording unfinished.
  if (int signal = ending_signal(); signal != 0) {
    end_interrupted_run(run, signal, nullptr, &ctx);
    return;
  }
  if (run.recorder) {
    Recorder recorder = std::move(*run.recorder);
    run.recorder.reset();
    // A plan that failed at a step did not make the video it was to make:
    // what it recorded is kept apart, and an earlier video of the name stays.
    bool place = !(run.plan_run && run.failed);
    BasicResult<JsonValue, std::string> finished = finish_recording(std::move(recorder), place);
    JsonObject line;
    line.push_back({"action", JsonValue("record stop")});
    if (finished.ok()) {
      line.push_back({"ok", JsonValue(true)});
      line.push_back({"recording", std::move(finished).value()});
    } else {
      line.push_back({"ok", JsonValue(false)});
      line.push_back({"error", JsonValue(named_in_out(run, finished.error()))});
      run.failed = true;
    }
    write_line(JsonValue(std::move(line)));
  }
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

void end_run_by_signal(AutomationRun& run, int signal) { end_interrupted_run(run, signal, nullptr, nullptr); }

double video_seconds(uint64_t frames, uint32_t fps) {
  double seconds = static_cast<double>(frames) / static_cast<double>(std::max<uint32_t>(fps, 1));
  return std::round(seconds * 1000.0) / 1000.0;
}

void drive_automation(AutomationRun& run, AppState& state, FrameContext& ctx) {
  std::optional<WindowPicture> picture;
  if (!ctx.pictures.empty()) {
    picture = std::move(ctx.pictures.front());
    ctx.pictures.erase(ctx.pictures.begin());
  }
  // A signal ends the run before anything else happens in this frame.
  if (int signal = ending_signal(); signal != 0) {
    end_interrupted_run(run, signal, &state, &ctx);
    return;
  }
  PendingState taken = std::move(run.pending);
  run.pending = pending::Idle{};
  std::visit(
      [&](auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, pending::Idle>) {
          if (std::optional<ScriptStep> step = take_step(run, state, ctx)) {
            ++run.step_counter;
            run.open_step = run.step_counter;
            run.step_text = format_action(step->action);
            std::visit(StepStarter{run, state, ctx, *step}, step->action);
          }
        } else if constexpr (std::is_same_v<P, pending::Settling>) {
          advance_settling(run, state, ctx, std::move(p));
        } else if constexpr (std::is_same_v<P, pending::Waiting>) {
          advance_waiting(run, ctx, p);
        } else if constexpr (std::is_same_v<P, pending::Resizing>) {
          advance_resizing(run, ctx, p);
        } else if constexpr (std::is_same_v<P, pending::Capturing>) {
          advance_capturing(run, state, ctx, std::move(p), picture);
        } else if constexpr (std::is_same_v<P, pending::Typing>) {
          advance_typing(run, state, ctx, std::move(p));
        } else {
          run.pending = pending::Finished{};
        }
      },
      taken);

  if (automation_wants_frame(run)) ctx.request_repaint();
}

}  // namespace vq
