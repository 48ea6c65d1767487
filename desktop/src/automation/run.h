#pragma once
// An automation run and its driver: the steps of a script or plan (or the
// lines of the control channel) played against the live window, one step or
// one stage of a step per frame, each answered by one report line on
// standard output.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/channel.h"
#include "app/frame_context.h"
#include "automation/script.h"
#include "base/json.h"
#include "base/result.h"
#include "record/recorder.h"

namespace vq {

struct AppState;

// A step's outcome: its result object (or null), or an error sentence.
using StepResult = BasicResult<JsonValue, std::string>;

namespace pending {
struct Idle {};
// A recorded search or question typed word by word: each prefix is put into
// its box, photographed and held for the interval; then the step runs.
struct Typing {
  std::deque<std::string> prefixes;  // still to show
  ScriptStep step;
  float interval = 0;  // seconds of video for each prefix
  bool into_ask = false;
};
}  // namespace pending

// What a picture of the window is taken for.
struct SaveScreenshot {
  std::filesystem::path path;
  std::optional<std::string> region;
};
struct StartRecording {
  std::filesystem::path path;
  uint32_t fps = 30;
  float hold = 1.2f;
  bool pointer = true;
  bool keep_frames = false;
};
// The picture of a settled window becomes the recording's frame and is held;
// then the step is reported, or the stage it belongs to goes on.
using Continuation = std::variant<pending::Idle, pending::Typing>;
struct StepFrame {
  StepResult result;
  float hold = 0;
  std::optional<Continuation> then;
};
using CaptureJob = std::variant<SaveScreenshot, StartRecording, StepFrame>;

// What runs once the window has settled.
struct ReportFollowUp {
  StepResult result;
};
struct CaptureFollowUp {
  CaptureJob job;
};
struct SnapshotFollowUp {
  std::optional<std::filesystem::path> path;  // none reports the snapshot
};
struct IntentFollowUp {
  std::string sentence;
  bool run = true;
};
using FollowUp = std::variant<ReportFollowUp, CaptureFollowUp, SnapshotFollowUp, IntentFollowUp>;

namespace pending {
struct Settling {
  FollowUp follow_up;
  Clock::time_point start;
  Clock::time_point last_busy;
  uint32_t frames = 0;
  bool wait = true;
};
// A timed wait; the result null is reported once the deadline has passed.
struct Waiting {
  Clock::time_point deadline;
};
// A new window size asked for, until the window has it (or gives up).
struct Resizing {
  Clock::time_point start;
  float width = 0;  // points
  float height = 0;
  uint32_t frames = 0;
  float hold = 0;
};
struct Capturing {
  CaptureJob job;
  Clock::time_point asked_at;
  bool asked = false;
};
struct Finished {};
}  // namespace pending
using PendingState = std::variant<pending::Idle, pending::Settling, pending::Waiting, pending::Resizing,
                                  pending::Capturing, pending::Typing, pending::Finished>;

// A line of standard input in control mode that could not be taken (one
// too long to hold): it is answered as a failed step, and the input ends
// there.
struct ControlRefusedLine {
  std::string action;  // what the report names as the step
  std::string error;
};
// Lines of standard input in control mode (without their line end), or a
// line refused; a closed channel is the end of the input.
using ControlMessage = std::variant<std::string, ControlRefusedLine>;
using ControlReceiver = Channel<ControlMessage>::Receiver;
using ControlSender = Channel<ControlMessage>::Sender;

struct AutomationRun {
  std::optional<Recorder> recorder;   // the running recording
  std::deque<ScriptStep> next_steps;  // taken before the source's next step
  std::string step_text;              // the text form of the step being run
  NarrationSettings narration;
  // Why the narration settings of a control run could not be read (a
  // program VELQOR_PIPER names that is not there, or that is refused):
  // every line it would speak fails with it.
  std::optional<std::string> narration_error;
  std::filesystem::path out = ".";    // where step files are written
  // The files the run reads (its script, the narration files it names, or
  // the file a control run's standard input reads), which no step may write
  // over.
  std::vector<std::filesystem::path> inputs;
  std::deque<ScriptStep> plan_steps;  // the source of a plan run
  ControlReceiver control;            // the source of a control run
  // The step text of the recorded set step whose input was last brought
  // into view before it was set.
  std::optional<std::string> prepared_step;
  PendingState pending = pending::Idle{};
  uint64_t step_counter = 0;
  // The number of the step taken and not yet reported: the step a signal
  // interrupts, whose line then says so.
  std::optional<uint64_t> open_step;
  uint32_t record_fps = 30;
  float hold = 1.2f;  // seconds of video after a step without a hold of its own
  bool pointer = true;
  bool keep_frames = false;
  bool failed = false;
  bool silence_warned = false;  // the warning about silent narration was written
  bool plan_run = true;   // a script, --do or --screenshot run; false in control mode
  bool run_flag = true;   // false only for the --screenshot plan
};

// One frame of the driver: takes the next step and starts it, or advances the
// step that waits. Called by the update with the run taken out of the state.
void drive_automation(AutomationRun& run, AppState& state, FrameContext& ctx);

// Writes the step's report line; a failed step of a plan run ends the run.
// After an ending signal the line of a failed step says "interrupted by
// {SIGNAME}", and the run ends (end_run_by_signal).
void step_report(AutomationRun& run, AppState& state, FrameContext& ctx, StepResult result);
// Parks the report of a step that changed the window until it has settled
// (at once in the next frame when `wait` is off).
void arm_settle(AutomationRun& run, const FrameContext& ctx, bool wait, StepResult result, float hold);
// Ends the run: a running recording is finished and reported (in a plan run
// that failed at a step, it is kept in its staging folder rather than put in
// place of the video: finish_recording), the done line of a plan run, the
// exit code, the window closes. After an ending signal the recording is kept
// unfinished instead (end_run_by_signal).
void report_record_stop(AutomationRun& run, FrameContext& ctx);
// Ends a run that a signal interrupts: the step in flight is reported failed
// with "interrupted by {SIGNAME}"; a running recording is abandoned
// (abandon_recording), its report line failed with the same words and, when
// something was recorded, ": what was recorded is in {}" (also on standard
// error); a plan run writes its failed done line. A finished run is left
// alone. The driver does this itself in the first frame after the signal
// (and a step that reports after it ends the run so); this is for a run
// that gets no such frame, and its control lines have no "state".
void end_run_by_signal(AutomationRun& run, int signal);
// The path a step writes its file to: an absolute name as it is, any other
// joined to the output folder (whose missing folders the step makes when it
// writes, "could not make {}: {}").
std::filesystem::path resolve_output_path(const std::filesystem::path& out, const std::string& file);

// Whether the driver needs the next frame at once: a plan runs at the frame
// rate, as does a step in progress. A control run that waits for its next
// line needs none: the reader's repaint request brings a frame when a line
// arrives or the input ends, so an idle window is not drawn again. One that
// has a line or a step waiting, or whose input has ended, does; a finished
// run needs nothing.
bool automation_wants_frame(AutomationRun& run);

// True while the window has work in flight: a reading, a pending input
// change, queued actions, a scroll request, a computation or a figure drawing.
bool window_busy(const AppState& state);

// Writes the image to the path in the format its extension names (png or
// bmp), whole before it replaces an earlier file (replace_whole_file), its
// missing folders made; the error sentence "could not save {}: {}" (or
// "could not make {}: {}") otherwise, with an earlier file left as it was.
BasicResult<Unit, std::string> save_picture(const WindowPicture& picture, const std::filesystem::path& path);

// The seconds of video that `frames` make at `fps` (0 counts as 1), rounded
// to 3 decimals; what reports carry as "video_seconds".
double video_seconds(uint64_t frames, uint32_t fps);

// Sets where report lines go (standard output unless a test says otherwise).
void set_report_stream(std::FILE* stream);

}  // namespace vq
