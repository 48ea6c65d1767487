#pragma once
// The video recorder: a running recording of the window, its output (a pipe
// into ffmpeg, a folder of PNG frames with an ffconcat list, or nothing), the
// overlay state of its frames, and what narration and chapters add to it.
//
// Frames arrive as pixel buffers: the window hands its latest picture to
// `start_video_writer` and `set_frame_picture` (frame.h), and every recorded
// frame is composed from it. Positions of overlays are normalised: fractions
// of the window picture, x to the right and y downwards.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "narrate/narration_settings.h"
#include "process/child.h"
#include "record/pixel_map.h"
#include "shell/files.h"

namespace vq {

// A normalised rectangle: x, y, width, height.
struct NormRect {
  float x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const NormRect&, const NormRect&) = default;
};
struct NormPoint {
  float x = 0, y = 0;
  friend bool operator==(const NormPoint&, const NormPoint&) = default;
};

struct Highlight {
  NormRect rect;
  uint64_t start_frame = 0;
  uint64_t end_frame = 0;  // exclusive
};
struct ClickRipple {
  NormPoint point;
  uint64_t frame = 0;  // its first frame
};
struct AudioSegment {
  uint64_t start_frame = 0;
  std::vector<int16_t> samples;  // mono
  uint32_t rate = 0;             // samples a second
};
struct TimedCue {
  uint64_t start_frame = 0;
  uint64_t end_frame = 0;  // exclusive
  std::string text;
};
struct ChapterMark {
  uint64_t frame = 0;
  std::string title;
};
// The caption box over the frames (made by draw_caption_card).
struct CaptionOverlay {
  PixelMap card;  // premultiplied
  uint64_t start_frame = 0;
  uint64_t end_frame = 0;
  int32_t x = 0;      // left edge in frame pixels
  float y_low = 0;    // top edge in the low position
  float y_high = 0;   // top edge in the high position
  float slide = 0;    // 0 low, 1 high
};
// The cross-fade out of a title card.
struct FadeOverlay {
  PixelMap from;  // premultiplied
  uint64_t start_frame = 0;
};

namespace sink {
struct FfmpegPipe {
  // The recording's staging folder (start_video_writer), held before ffmpeg
  // so that ffmpeg has ended by the time the folder goes.
  StagingFolder staging;
  Child ffmpeg;  // its standard input is the pipe; closed once finished
  std::filesystem::path video;
  // What ffmpeg writes: the video's name inside the staging folder, reached
  // through its descriptor (StagingFolder::reach).
  std::filesystem::path staged;
  std::string errors;            // the end of what ffmpeg wrote to its standard error
  // What ffmpeg wrote after the end of its last line, passed on once the
  // line is whole (so that a path in it is named where it is).
  std::string unfinished_line;
};
struct PendingRun {
  uint64_t hash = 0;
  uint64_t count = 0;
};
struct FramesFolder {
  std::filesystem::path folder;  // its name once the recording has finished well
  // Where the frames are written until then, inside the staging folder
  // (reached through its descriptor).
  std::filesystem::path staged_folder;
  std::string list_text;  // the ffconcat list so far
  std::optional<PendingRun> pending;
  uint64_t frames_written = 0;
  std::filesystem::path video;
  StagingFolder staging;         // the recording's staging folder
  std::filesystem::path staged;  // the video's name inside it (reached likewise), beside which the side files go
};
struct NoOutput {};
}  // namespace sink
using RecordSink = std::variant<sink::FfmpegPipe, sink::FramesFolder, sink::NoOutput>;

inline constexpr uint64_t kDigestStart = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

struct Recorder {
  std::optional<Highlight> highlight;
  std::optional<ClickRipple> click;
  RecordSink sink = sink::NoOutput{};
  std::vector<uint8_t> picture;  // alpha forced to 255
  uint32_t picture_width = 0, picture_height = 0;
  uint32_t frame_width = 0, frame_height = 0;  // fixed for the recording
  std::vector<AudioSegment> audio_segments;
  std::vector<TimedCue> narration_cues;
  std::vector<TimedCue> caption_cues;
  std::vector<ChapterMark> chapters;
  NarrationSettings narration;  // the run's copy; read for its pad and loudness
  std::optional<CaptionOverlay> caption;
  std::optional<FadeOverlay> fade;
  std::optional<std::vector<uint8_t>> last_frame;
  uint64_t last_hash = 0;
  std::string last_key;
  NormRect view{0, 0, 1, 1};
  uint64_t frames = 0;
  uint64_t digest = kDigestStart;
  uint64_t distinct_frames = 0;
  uint64_t pictures = 1;
  uint64_t narration_end_frame = 0;
  uint64_t unspoken = 0;
  std::optional<NormPoint> pointer;
  std::optional<NormRect> pointer_target;
  uint32_t fps = 30;
  bool show_pointer = true;
  bool keep_frames = false;
  bool dark = false;
};

// What a recording is started with.
struct VideoWriterOptions {
  std::filesystem::path output;  // empty: frames go nowhere
  uint32_t fps = 30;             // 1 to 120
  bool show_pointer = true;
  bool keep_frames = false;  // a frames folder even when ffmpeg is there
  bool dark = false;
};

// The 64-bit hash that tells frames apart.
uint64_t frame_hash(std::span<const uint8_t> bytes);
// The running digest with one more frame's hash folded in.
inline uint64_t fold_digest(uint64_t digest, uint64_t hash) { return (digest ^ hash) * kFnvPrime; }
// 16 lower-case hexadecimal digits.
std::string hex16(uint64_t value);

// The program to run as ffmpeg: the one VELQOR_FFMPEG names (unprobed; a
// relative path made absolute; a bare name, a program on the PATH), else
// "ffmpeg" when "ffmpeg -version" runs from the PATH with exit code 0;
// nothing otherwise. VELQOR_FFMPEG naming nothing is the error
// "VELQOR_FFMPEG names {path}: No such file or directory" ("VELQOR_FFMPEG
// names {name}, which is not on the PATH"): no other program is used in
// its place. Bare names are looked up only in the PATH's folders no other
// user may change (find_on_path, shell/programs.h). A program another user
// owns, may have put where it is, or may change is the error "the ffmpeg
// program {} is not run: {}" (program_file_refusal), however it is named,
// as is one in a folder of the PATH that no program is run from
// (find_passed_over).
// A probe cut short because the program is asked to end
// (shell/signals.h) found out nothing: it is the error "interrupted by
// {SIGNAME}", not the absence of ffmpeg.
BasicResult<std::optional<std::string>, std::string> find_ffmpeg();

// The command that turns a frames folder into the video, run inside it; it
// stops at the frames recorded (the list repeats its last file so that the
// last run keeps its duration, which could add a frame).
std::string make_video_command(uint32_t fps, uint64_t frames, const std::filesystem::path& video);

// The folder of PNG frames for a video path: "{stem}_frames" beside it.
std::filesystem::path frames_folder_for(const std::filesystem::path& video);

// Why the video's extension names no container that holds its H.264 video
// (.mp4, .mkv, .mov, .m4v, .avi, .flv or .ts, in any case; a path without a
// file name is "video.mp4"): "a .txt file cannot hold the video; name it
// .mp4, ..." ("a file without an extension ..."); none when it names one.
std::optional<std::string> video_container_refusal(const std::filesystem::path& video);
// The same as a recording's error: "could not record into {}: " and the cause.
BasicResult<Unit, std::string> check_video_container(const std::filesystem::path& video);

// Starts a recording with the window's first picture. What it writes is
// made in a staging folder of its own beside the video ("{video name}.part-"
// and six random letters or digits, made afresh, which no one else writes
// into; shell/files.h), reached through its descriptor (ffmpeg is given
// it), never by its name: the video (or the frames folder) and the side
// files under their own names, moved onto those names, in the folder the
// recording was started in, when the recording has finished well. Every name the recording may give is checked first: a
// folder where a file goes, a file where the frames folder goes, a fifo, a
// device or a socket at any of them, a file there that the running user
// could not write, a name longer than a file name may be.
// An error sentence ("could not record into {}: {}", "could not start
// ffmpeg: {}", "could not make {}: {}", "could not write {}: {}")
// otherwise, with nothing made.
BasicResult<Recorder, std::string> start_video_writer(const VideoWriterOptions& options, PictureView first_picture);

// Ends a recording that is not to be finished (the run was interrupted):
// ffmpeg's input is closed and ffmpeg waited for, so that what was recorded
// is complete in the staging folder; nothing is moved onto the video's name
// and no side file is written. The file or frames folder that holds what was
// recorded, where it is now (its staging folder, kept as the user's, where
// another user may have moved it: StagingFolder::where), by keep_recorded;
// none without an output, or when no frame was recorded or ffmpeg made no
// file (the staging folder is removed then).
std::optional<std::filesystem::path> abandon_recording(Recorder recorder);

// Ends the recorder's output (ffmpeg waited for) and keeps its staging
// folder, as the user's, when it holds something recorded: the staged video
// or frames folder, which is returned where it is now. Otherwise the staging folder is
// removed and none returned. A course lesson that is ending because its
// course's process has ended keeps nothing: its staging folder is left for
// the next run of its name to remove (StagingFolder::leave), and none is
// returned.
std::optional<std::filesystem::path> keep_recorded(Recorder& recorder);

// "ffmpeg could not write {video} ({why})", followed by ": " and the cause
// (ffmpeg_cause: "No space left on device" on a full disk, else the last
// line of what ffmpeg wrote to its standard error), when there is one.
std::string ffmpeg_failure(const sink::FfmpegPipe& pipe, const std::string& why);

// Closes ffmpeg's input and waits for it to end (wait_child), what it writes
// to its standard error handed on to this process's own (where ffmpeg's
// messages have always shown) and its end kept for ffmpeg_failure.
BasicResult<ExitStatus, std::string> wait_ffmpeg(sink::FfmpegPipe& pipe);

// Hands one finished frame (RGBA of the frame size) with its frame key to the
// output; equal keys promise equal frames. Errors: "ffmpeg stopped taking
// frames: {}", "ffmpeg is closed", "frame size", "could not write {}: {}"; on
// an error the frame is not counted (the digest has folded it in already).
// Once the program is asked to end (shell/signals.h) every frame is refused
// with "interrupted by {SIGNAME}", before the digest.
BasicResult<Unit, std::string> push_frame(Recorder& recorder, std::vector<uint8_t> frame, const std::string& key);

// Whole numbers of frames: round half away from zero, NaN and negatives as 0,
// values beyond the range saturating.
uint64_t saturating_u64(float value);
uint64_t saturating_u64(double value);
// round(fps × max(seconds, 0)) frames.
uint64_t frames_for_seconds(uint32_t fps, float seconds);

}  // namespace vq
