#include "record/recorder.h"
#include "base/saturate.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "base/numtext.h"
#include "record/side_files.h"
#include "record/video_file.h"
#include "shell/console.h"
#include "shell/files.h"
#include "shell/programs.h"
#include "shell/picture_bytes.h"
#include "shell/signals.h"

namespace vq {
namespace {

uint64_t rotl(uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

// The containers that hold the recorder's H.264 video (and, for the live
// video, the AAC narration muxed in).
constexpr std::array<std::string_view, 7> kVideoContainers = {".mp4", ".mkv", ".mov", ".m4v", ".avi", ".flv", ".ts"};

std::string could_not(const char* what, const std::filesystem::path& path, int error) {
  return std::string("could not ") + what + " " + shown_name(path) + ": " + std::strerror(error);
}

// The name of the video inside its staging folder: its own file name, so
// that ffmpeg picks the container by it and the side files beside it have
// their own names ("video.mp4" for a path without one).
std::filesystem::path video_file_name(const std::filesystem::path& video) {
  return video.has_filename() ? video.filename() : std::filesystem::path("video.mp4");
}

// What is at the path itself (a link is not followed); not_found for nothing.
std::filesystem::file_type entry_type(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type();
}

// Every name the recording gives once it has finished well, checked before
// anything is made: a recording that cannot end well is refused at its
// start, not after minutes of video. The names are those of the files beside
// the video (the narration track is one only for a frames folder; a live
// video has it muxed in, but writes it under its name in the staging folder
// all the same) and of the video or the frames folder. Only a file, a link
// or nothing at a file's name is replaced: a fifo or a device there is
// someone else's, and stays, as does a file the running user could not
// write.
BasicResult<Unit, std::string> check_recording_names(const std::filesystem::path& video, bool live) {
  auto too_long = [](const std::filesystem::path& path) { return path.filename().string().size() > kFileNameMax; };
  auto special = [](const std::filesystem::path& path) -> BasicResult<Unit, std::string> {
    if (std::optional<std::string> kind = special_file_kind(path))
      return "could not write " + shown_name(path) + ": " + not_a_file_text(*kind);
    if (std::optional<std::string> refused = not_writable_file(path))
      return "could not write " + shown_name(path) + ": " + *refused;
    return Unit{};
  };
  if (live && !video.has_filename()) return could_not("write", video, EISDIR);
  if (too_long(video)) return could_not("write", video, ENAMETOOLONG);
  for (std::string_view extension : kRecordingSideFiles) {
    std::filesystem::path side = side_file_path(video, extension);
    if (too_long(side)) return could_not("write", side, ENAMETOOLONG);
    if (live && extension == "narration.wav") continue;
    if (entry_type(side) == std::filesystem::file_type::directory) return could_not("write", side, EISDIR);
    VQ_TRY(special(side));
  }
  if (live) {
    if (entry_type(video) == std::filesystem::file_type::directory) return could_not("write", video, EISDIR);
    return special(video);
  }
  // "{stem}_frames" is shorter than "{stem}.narration.wav", whose length is
  // checked above.
  std::filesystem::path folder = frames_folder_for(video);
  std::filesystem::file_type at = entry_type(folder);
  if (at != std::filesystem::file_type::not_found && at != std::filesystem::file_type::directory &&
      at != std::filesystem::file_type::symlink)
    return could_not("make", folder, EEXIST);
  return Unit{};
}

// What the pipe keeps of ffmpeg's standard error: enough for its last lines.
constexpr size_t kErrorsKept = 4096;

// The ffmpeg arguments of a live recording: raw RGBA frames on standard
// input, H.264 out, reproducible (no metadata, bit-exact flags).
std::vector<std::string> live_ffmpeg_args(const std::string& program, uint32_t width, uint32_t height,
                                          uint32_t fps, const std::filesystem::path& output) {
  return {program,
          "-y",
          "-hide_banner",
          "-loglevel",
          "error",
          "-f",
          "rawvideo",
          "-pix_fmt",
          "rgba",
          "-s",
          fmt::format("{}x{}", width, height),
          "-framerate",
          std::to_string(fps),
          "-i",
          "-",
          "-vf",
          "pad=ceil(iw/2)*2:ceil(ih/2)*2",
          "-c:v",
          "libx264",
          "-preset",
          "medium",
          "-crf",
          "18",
          "-pix_fmt",
          "yuv420p",
          "-movflags",
          "+faststart",
          "-map_metadata",
          "-1",
          "-fflags",
          "+bitexact",
          "-flags:v",
          "+bitexact",
          ffmpeg_file(output)};
}

std::string png_name(uint64_t number) { return fmt::format("f{:06}.png", number); }

// Writes an 8-bit RGBA PNG as a new file into the recording's own staging
// folder, where no one else's file is; a frame that could not be written
// whole is removed. The system's error text, or the encoder's failure.
BasicResult<Unit, std::string> write_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                         const uint8_t* rgba) {
  std::optional<std::string> bytes = encode_picture(PictureFormat::Png, width, height, rgba);
  if (!bytes) return std::string("the PNG encoder failed");
  return write_new_file(path, *bytes);
}

// Writes ffmpeg's text on this process's standard error, a path it names
// through the staging folder's descriptor named where that folder is. Its
// lines quote the user's file names: each is shown as a message is, and
// keeps its own end (a line feed, or a progress line's carriage return).
void pass_on_ffmpeg_text(std::string_view text) {
  if (text.empty()) return;
  const std::string named = shown_text(text);
  std::string shown;
  for (size_t start = 0; start < named.size();) {
    size_t end = named.find_first_of("\r\n", start);
    if (end == std::string::npos) end = named.size();
    shown += escape_for_terminal(std::string_view(named).substr(start, end - start));
    if (end < named.size()) shown += named[end++];
    start = end;
  }
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

// Hands what ffmpeg wrote to its standard error on to this process's own
// (where ffmpeg's messages have always shown), line by line (a line ends
// at a line feed, or at the carriage return of a progress line), and keeps
// its end.
void take_ffmpeg_errors(sink::FfmpegPipe& pipe, std::string_view piece) {
  pipe.unfinished_line.append(piece);
  size_t whole = pipe.unfinished_line.find_last_of("\r\n");
  // A line longer than any ffmpeg writes is passed on as it is.
  if (whole == std::string::npos && pipe.unfinished_line.size() > kErrorsKept)
    whole = pipe.unfinished_line.size() - 1;
  if (whole != std::string::npos) {
    pass_on_ffmpeg_text(std::string_view(pipe.unfinished_line).substr(0, whole + 1));
    pipe.unfinished_line.erase(0, whole + 1);
  }
  pipe.errors.append(piece);
  if (pipe.errors.size() > kErrorsKept) pipe.errors.erase(0, pipe.errors.size() - kErrorsKept);
}

struct PushToSink {
  Recorder& rec;
  const std::vector<uint8_t>& frame;
  uint64_t hash;

  BasicResult<Unit, std::string> operator()(sink::FfmpegPipe& pipe) const {
    if (pipe.ffmpeg.in_fd() < 0) return std::string("ffmpeg is closed");
    BasicResult<Unit, std::string> wrote =
        feed_child(pipe.ffmpeg, std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()),
                   [&pipe](std::string_view piece) { take_ffmpeg_errors(pipe, piece); });
    if (!wrote.ok()) return "ffmpeg stopped taking frames: " + wrote.error();
    return Unit{};
  }

  BasicResult<Unit, std::string> operator()(sink::FramesFolder& folder) const {
    if (folder.pending && folder.pending->hash == hash) {
      ++folder.pending->count;
      return Unit{};
    }
    uint64_t need = uint64_t{rec.frame_width} * rec.frame_height * 4;
    if (frame.size() < need) return std::string("frame size");
    std::string name = png_name(folder.frames_written + 1);
    // The folder's state changes only once the file is there, so a failed
    // write leaves the list and the count telling the truth.
    BasicResult<Unit, std::string> wrote =
        write_png(folder.staged_folder / name, rec.frame_width, rec.frame_height, frame.data());
    if (!wrote.ok()) return "could not write " + name + ": " + wrote.error();
    if (folder.pending)
      folder.list_text += fmt::format("duration {:.6f}\n", static_cast<double>(folder.pending->count) / rec.fps);
    ++folder.frames_written;
    folder.list_text += "file '" + name + "'\n";
    folder.pending = sink::PendingRun{hash, 1};
    return Unit{};
  }

  BasicResult<Unit, std::string> operator()(sink::NoOutput&) const { return Unit{}; }
};

}  // namespace

uint64_t frame_hash(std::span<const uint8_t> bytes) {
  uint64_t h = static_cast<uint64_t>(bytes.size()) ^ 0x9e3779b97f4a7c15ULL;
  size_t whole = bytes.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t w = 0;
    for (int b = 7; b >= 0; --b) w = (w << 8) | bytes[i + static_cast<size_t>(b)];
    h = rotl((h ^ w) * kFnvPrime, 23);
  }
  for (size_t i = whole; i < bytes.size(); ++i) h = (h ^ bytes[i]) * kFnvPrime;
  return h;
}

std::string hex16(uint64_t value) { return fmt::format("{:016x}", value); }

BasicResult<std::optional<std::string>, std::string> find_ffmpeg() {
  auto refused = [](const std::filesystem::path& path, const std::string& why) {
    return "the ffmpeg program " + shown_name(path) + " is not run: " + why;
  };
  // The program the environment names is the one the user asked for: no
  // other is used in its place, not even where it is not there.
  if (const char* named = std::getenv("VELQOR_FFMPEG"); named && *named != '\0') {
    std::filesystem::path given{named};
    if (is_bare_program_name(named)) {
      // A bare name is a program on the PATH, as it is started.
      std::optional<PathProgram> found = find_on_path(named);
      if (!found) return "VELQOR_FFMPEG names " + escape_name(named) + ", which is not on the PATH";
      if (found->refusal) return refused(found->path, *found->refusal);
      return std::optional<std::string>(named);
    }
    if (struct stat st; ::stat(named, &st) != 0) {
      const int error = errno;
      return "VELQOR_FFMPEG names " + shown_name(given) + ": " + std::strerror(error);
    }
    if (std::optional<std::string> why = program_file_refusal(given)) return refused(given, *why);
    // The file judged is the one run, also by a run in another folder (a
    // lesson's pictures are made in the lesson's).
    std::error_code ec;
    if (given.is_relative()) given = std::filesystem::absolute(given, ec);
    return std::optional<std::string>(given.string());
  }
  std::optional<PathProgram> found = find_on_path("ffmpeg");
  if (found && found->refusal) return refused(found->path, *found->refusal);
  // One that is there, where no program is run from, is refused, not
  // missing.
  if (!found)
    if (std::optional<PathProgram> passed = find_passed_over("ffmpeg")) return refused(passed->path, *passed->refusal);
  BasicResult<ChildOutput, RunError> probe = run_child({"ffmpeg", "-version"}, ChildOptions{});
  if (probe.ok() && probe->status.success()) return std::optional<std::string>("ffmpeg");
  // A probe that the signal stopped (or that ended by it, with the rest of
  // the program's group) says nothing of ffmpeg.
  if (int signal = ending_signal(); signal != 0) return interrupted_message(signal);
  return std::optional<std::string>();
}

std::string make_video_command(uint32_t fps, uint64_t frames, const std::filesystem::path& video) {
  std::string name = video.has_filename() ? video.filename().string() : "video.mp4";
  return fmt::format(
      "ffmpeg -f concat -safe 0 -i frames.txt -vf \"fps={},pad=ceil(iw/2)*2:ceil(ih/2)*2\" -frames:v {} -c:v libx264 "
      "-crf 18 -pix_fmt yuv420p -movflags +faststart \"{}\"",
      fps, frames, name);
}

std::filesystem::path frames_folder_for(const std::filesystem::path& video) {
  std::string stem = video.has_filename() ? video.stem().string() : "video";
  std::filesystem::path folder = video;
  if (video.has_filename())
    folder.replace_filename(stem + "_frames");
  else
    folder /= stem + "_frames";
  return folder;
}

std::optional<std::string> video_container_refusal(const std::filesystem::path& video) {
  std::string ext = video.has_filename() ? video.extension().string() : ".mp4";
  for (std::string_view container : kVideoContainers)
    if (equals_ascii_lower(ext, container)) return std::nullopt;
  std::string file = ext.empty() ? "a file without an extension" : "a " + escape_name(ext) + " file";
  return file + " cannot hold the video; name it .mp4, .mkv, .mov, .m4v, .avi, .flv or .ts";
}

BasicResult<Unit, std::string> check_video_container(const std::filesystem::path& video) {
  if (std::optional<std::string> refused = video_container_refusal(video))
    return "could not record into " + shown_name(video) + ": " + *refused;
  return Unit{};
}

std::string ffmpeg_failure(const sink::FfmpegPipe& pipe, const std::string& why) {
  std::string text = "ffmpeg could not write " + shown_name(pipe.video) + " (" + why + ")";
  std::string cause = ffmpeg_cause(pipe.errors, pipe.staged.parent_path());
  if (!cause.empty()) text += ": " + cause;
  return text;
}

BasicResult<ExitStatus, std::string> wait_ffmpeg(sink::FfmpegPipe& pipe) {
  BasicResult<ExitStatus, std::string> status =
      wait_child(pipe.ffmpeg, [&pipe](std::string_view piece) { take_ffmpeg_errors(pipe, piece); });
  // Its last words, should they not end a line.
  pass_on_ffmpeg_text(pipe.unfinished_line);
  pipe.unfinished_line.clear();
  return status;
}

BasicResult<Recorder, std::string> start_video_writer(const VideoWriterOptions& options, PictureView first_picture) {
  Recorder rec;
  if (options.output.empty()) {
    rec.sink = sink::NoOutput{};
  } else {
    const std::filesystem::path& video = options.output;
    // Checked before anything is made: a name that cannot be a video leaves
    // no file and no folder behind.
    VQ_TRY(check_video_container(video));
    // With frames asked for, ffmpeg's presence changes nothing: no probe.
    std::optional<std::string> ffmpeg;
    if (!options.keep_frames) ffmpeg = VQ_TRY(find_ffmpeg());
    VQ_TRY(check_recording_names(video, ffmpeg.has_value()));
    std::filesystem::path beside = video.has_filename() ? video : video / video_file_name(video);
    if (ffmpeg) {
      VQ_TRY(make_parent_folder(video));
      BasicResult<StagingFolder, std::string> staging = make_staging_folder(beside);
      if (!staging.ok()) return "could not write " + shown_name(video) + ": " + staging.error();
      // ffmpeg writes the video through the staging folder's descriptor,
      // which it is given: whatever another user puts at the folder's name,
      // the video is made in the folder made here.
      std::filesystem::path staged = staging->reach() / video_file_name(video);
      ChildOptions child;
      child.in = ChildStream::Pipe;
      child.out = ChildStream::Null;
      // ffmpeg prints only errors; they are passed on, and the last one
      // names the cause when the video cannot be made.
      child.err = ChildStream::Pipe;
      BasicResult<Child, std::string> started = start_child(
          live_ffmpeg_args(*ffmpeg, first_picture.width, first_picture.height, options.fps, staged), child);
      if (!started.ok()) return "could not start ffmpeg: " + started.error();
      rec.sink = sink::FfmpegPipe{std::move(staging).value(), std::move(started).value(), video, staged, {}, {}};
    } else {
      sink::FramesFolder folder;
      folder.folder = frames_folder_for(video);
      folder.video = video;
      folder.list_text = "ffconcat version 1.0\n";
      if (!folder.folder.parent_path().empty())
        if (BasicResult<Unit, std::string> made = make_folders(folder.folder.parent_path()); !made.ok())
          return "could not make " + shown_name(folder.folder) + ": " + made.error();
      BasicResult<StagingFolder, std::string> staging = make_staging_folder(beside);
      if (!staging.ok()) return "could not make " + shown_name(folder.folder) + ": " + staging.error();
      folder.staging = std::move(staging).value();
      folder.staged = folder.staging.reach() / video_file_name(video);
      folder.staged_folder = folder.staging.reach() / folder.folder.filename();
      if (::mkdir(folder.staged_folder.c_str(), 0777) != 0) return could_not("make", folder.folder, errno);
      rec.sink = std::move(folder);
    }
  }
  rec.fps = options.fps;
  rec.show_pointer = options.show_pointer;
  rec.keep_frames = options.keep_frames;
  rec.dark = options.dark;
  rec.frame_width = rec.picture_width = first_picture.width;
  rec.frame_height = rec.picture_height = first_picture.height;
  rec.picture.assign(first_picture.rgba.begin(), first_picture.rgba.end());
  for (size_t i = 3; i < rec.picture.size(); i += 4) rec.picture[i] = 255;
  return rec;
}

BasicResult<Unit, std::string> push_frame(Recorder& rec, std::vector<uint8_t> frame, const std::string& key) {
  // A program asked to end records no more: a step that records many frames
  // (a long wait, a narration) ends at once, and the run keeps what it has.
  if (int signal = ending_signal(); signal != 0) return interrupted_message(signal);
  uint64_t hash = (rec.last_frame && key == rec.last_key) ? rec.last_hash : frame_hash(frame);
  rec.digest = fold_digest(rec.digest, hash);
  BasicResult<Unit, std::string> pushed = std::visit(PushToSink{rec, frame, hash}, rec.sink);
  if (!pushed.ok()) return pushed.error();
  if (!(rec.last_frame && rec.last_hash == hash)) ++rec.distinct_frames;
  rec.last_frame = std::move(frame);
  rec.last_hash = hash;
  rec.last_key = key;
  ++rec.frames;
  return Unit{};
}

std::optional<std::filesystem::path> keep_recorded(Recorder& rec) {
  // Its name in the staging folder.
  std::optional<std::filesystem::path> recorded;
  StagingFolder* staging = nullptr;
  if (auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) {
    if (pipe->ffmpeg.pid() > 0) (void)wait_ffmpeg(*pipe);
    staging = &pipe->staging;
    // An empty file holds nothing recorded (ffmpeg made the file, then could
    // write nothing into it).
    struct stat st;
    if (::lstat(pipe->staged.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
      recorded = pipe->staged.filename();
  }
  if (auto* folder = std::get_if<sink::FramesFolder>(&rec.sink)) {
    staging = &folder->staging;
    if (folder->frames_written > 0 && entry_type(folder->staged_folder) == std::filesystem::file_type::directory)
      recorded = folder->staged_folder.filename();
  }
  if (!staging || !staging->held()) return std::nullopt;
  // Before its first frame a recording holds nothing worth keeping, and its
  // staging folder (with a video of no frames) would only be in the way.
  if (rec.frames == 0 || !recorded) {
    staging->remove();
    return std::nullopt;
  }
  // A lesson ended by its course's end (the course killed outright, say) is
  // that course's run, ended: no one is left to take what it recorded or to
  // be told where it is. Its staging folder stays a leftover of the run,
  // which the next run of the course or lesson removes, as it removes what
  // a killed run left.
  if (ending_signal() != 0 && course_process_ended()) {
    staging->leave();
    return std::nullopt;
  }
  // Where the staging folder is now: another user who may write in the
  // folder it was made in may have moved it, and what its old name holds
  // now is theirs.
  return staging->keep() / *recorded;
}

std::optional<std::filesystem::path> abandon_recording(Recorder rec) { return keep_recorded(rec); }

uint64_t saturating_u64(double value) {
  return saturating_trunc_u64(std::round(value));
}

uint64_t saturating_u64(float value) { return saturating_u64(static_cast<double>(std::round(value))); }

uint64_t frames_for_seconds(uint32_t fps, float seconds) {
  return saturating_u64(static_cast<float>(fps) * std::max(seconds, 0.0f));
}

}  // namespace vq
