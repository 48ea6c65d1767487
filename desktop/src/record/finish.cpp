#include "record/finish.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "narrate/track.h"
#include "record/frame.h"
#include "record/number_text.h"
#include "record/side_files.h"
#include "record/video_file.h"
#include "shell/files.h"
#include "shell/signals.h"

namespace vq {
namespace {

JsonValue number_u64(uint64_t v) { return JsonValue(JsonNumber{std::to_string(v)}); }

constexpr char kNoFrame[] =
    "the recording has no frame, so no video is made: it ended before anything was recorded (a step or a wait "
    "after record start records frames)";

// The narration's loudness target as the report writes it: the shortest
// text of the 32-bit value (-14.3, not -14.300000190734863).
JsonValue target_number(std::optional<float> target) {
  if (!target) return JsonValue();
  std::optional<JsonValue> n = json_number(plain_decimal_f32(*target));
  return n ? *n : JsonValue();
}

double track_seconds(const Recorder& rec) {
  return static_cast<double>(rec.frames) / (rec.fps == 0 ? 1.0 : static_cast<double>(rec.fps));
}

// The number of a frame file's name ("f000012.png" is 12); none for another name.
std::optional<uint64_t> frame_number(const std::string& name) {
  constexpr std::string_view kExt = ".png";
  if (name.size() < 1 + 6 + kExt.size() || name.front() != 'f' || !name.ends_with(kExt)) return std::nullopt;
  std::string_view digits = std::string_view(name).substr(1, name.size() - 1 - kExt.size());
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || __builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, uint64_t(c - '0'), &n))
      return std::nullopt;
  }
  return n;
}

bool recorder_file_in_frames_folder(const std::string& name) {
  return name == "frames.txt" || frame_number(name).has_value();
}

// The record of a recording's side files is kept with the file that stands
// for the whole recording, where it moves with it and goes with it.
constexpr char kSideFilesRecord[] = "user.velqor.side_files";

// One side file as the recording wrote it: the file itself (its inode, and
// the time it was made, which no copy, touch or archive gives another file,
// and which tells it from a later file that gets its freed inode), and its
// content.
struct SideFileMark {
  std::string extension;
  uint64_t inode = 0;
  std::string born;  // "{seconds}.{nanoseconds}"
  uint64_t size = 0;
  uint64_t digest = 0;
};

// The 64-bit FNV-1a digest of a plain file's bytes, read in pieces; none when
// it cannot be read.
std::optional<uint64_t> file_digest(const std::filesystem::path& path) {
  // The name is in a folder others may write in: what is there by now may
  // be a fifo of theirs, which is never waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  uint64_t digest = kDigestStart;
  char buf[65536];
  bool whole = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) digest = (digest ^ static_cast<unsigned char>(buf[i])) * kFnvPrime;
  }
  ::close(fd);
  if (!whole) return std::nullopt;
  return digest;
}

// The mark of a plain file (a link is no recording's file). A file system
// that does not tell when a file was made gives none: its side files cannot
// be told from the user's.
std::optional<SideFileMark> mark_of(const std::filesystem::path& path, std::string extension) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME, &st) !=
          0 ||
      !S_ISREG(st.stx_mode) || !(st.stx_mask & STATX_BTIME))
    return std::nullopt;
  std::optional<uint64_t> digest = file_digest(path);
  if (!digest) return std::nullopt;
  return SideFileMark{std::move(extension), st.stx_ino,
                      fmt::format("{}.{:09}", st.stx_btime.tv_sec, st.stx_btime.tv_nsec), st.stx_size, *digest};
}

// Keeps the record of the side files the recording wrote with the anchor
// (the staged video, or frame list). A file system that keeps no such record
// leaves the recording without one: its side files then stay when a later
// recording replaces it.
void record_side_files(const RecordingFiles& files, const std::filesystem::path& anchor) {
  std::string record;
  for (const std::string& extension : files.written)
    if (std::optional<SideFileMark> mark = mark_of(side_file_path(files.staged, extension), extension))
      record += fmt::format("{} {} {} {} {}\n", mark->extension, mark->inode, mark->born, mark->size,
                            hex16(mark->digest));
  (void)::lsetxattr(anchor.c_str(), kSideFilesRecord, record.data(), record.size(), 0);
}

std::optional<uint64_t> parse_u64(std::string_view text, int base) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// The side files the anchor's record names; only names a recording gives.
std::vector<SideFileMark> read_side_files_record(const std::filesystem::path& anchor) {
  std::vector<SideFileMark> marks;
  struct stat st;
  if (::lstat(anchor.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return marks;
  char buf[1024];
  ssize_t n = ::lgetxattr(anchor.c_str(), kSideFilesRecord, buf, sizeof buf);
  if (n <= 0) return marks;
  std::string_view record(buf, static_cast<size_t>(n));
  while (!record.empty()) {
    size_t eol = record.find('\n');
    std::string_view line = record.substr(0, eol);
    record.remove_prefix(eol == std::string_view::npos ? record.size() : eol + 1);
    std::string_view fields[5];
    size_t count = 0;
    for (size_t at = 0; count < 5 && at <= line.size(); ++count) {
      size_t space = line.find(' ', at);
      fields[count] = line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
      at = space == std::string_view::npos ? line.size() + 1 : space + 1;
    }
    if (count != 5) continue;
    if (std::find(kRecordingSideFiles.begin(), kRecordingSideFiles.end(), fields[0]) == kRecordingSideFiles.end())
      continue;
    std::optional<uint64_t> inode = parse_u64(fields[1], 10), size = parse_u64(fields[3], 10),
                            digest = parse_u64(fields[4], 16);
    if (inode && size && digest)
      marks.push_back({std::string(fields[0]), *inode, std::string(fields[2]), *size, *digest});
  }
  return marks;
}

// What a kept recording says when it does not take its names because its
// run failed.
std::string kept_message(const std::filesystem::path& kept, const std::filesystem::path& instead) {
  struct stat st;
  if (::lstat(instead.c_str(), &st) != 0)
    return "the run failed: the recording is kept in " + shown_name(kept) + " and not put at " + shown_name(instead);
  return "the run failed: the recording is kept in " + shown_name(kept) + " and " + shown_name(instead) +
         " is left as it was";
}

// Empties the staging folder once the recording is in place: it holds what
// the recording replaced. An earlier frames folder may hold the user's own
// files among its frames; they go into the new frames folder, and the
// staging folder stays, as the user's, when one of them cannot.
void clear_staging(StagingFolder& staging, const std::optional<std::filesystem::path>& frames_folder) {
  std::error_code ec;
  std::filesystem::path earlier =
      frames_folder ? staging.reach() / frames_folder->filename() : std::filesystem::path();
  // A link that stood at the frames folder's name was replaced; where it
  // points is left alone.
  if (frames_folder && std::filesystem::is_directory(std::filesystem::symlink_status(earlier, ec))) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(earlier, ec)) entries.push_back(entry.path());
    for (const std::filesystem::path& entry : entries) {
      std::string name = entry.filename().string();
      if (recorder_file_in_frames_folder(name))
        std::filesystem::remove(entry, ec);
      else
        ::renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, (*frames_folder / name).c_str(), RENAME_NOREPLACE);
    }
    if (std::filesystem::exists(earlier, ec) && !std::filesystem::is_empty(earlier, ec)) {
      staging.keep();
      return;
    }
  }
  staging.remove();
}

// The video whose recording goes to a course lesson's staging folder, and
// that folder, reached through the descriptor the course gave this run;
// empty outside a course lesson.
std::filesystem::path handed_over_video;
std::filesystem::path lesson_staging;

constexpr char kLessonStaging[] = "VELQOR_LESSON_STAGING";

// Where a path leads, for telling two names of one file apart.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : out;
}

// Hands the recording over to the course lesson's staging folder, under
// the names it would have taken.
BasicResult<Unit, std::string> hand_over(const RecordingFiles& files, StagingFolder& staging, const FileMove& made) {
  std::vector<FileMove> moves;
  for (const std::string& extension : files.written)
    moves.push_back({side_file_path(files.staged, extension),
                     lesson_staging / side_file_path(files.video, extension).filename()});
  moves.push_back({made.from, lesson_staging / made.to.filename()});
  BasicResult<Unit, MoveFailure> moved = move_into_place(moves);
  if (!moved.ok()) return "could not write " + shown_name(moved.error().to) + ": " + moved.error().error;
  staging.remove();
  return Unit{};
}

// Moves the recording from its staging folder onto its names, all of it or
// nothing (the video or the frames folder, and the side files), removes the
// side files of the recording it replaces that it did not write itself, and
// then the staging folder with what it replaced. The names are those of the
// folder the staging folder was made in, reached through its descriptor, as
// the staged files are: another user who may write where the video goes
// can put nothing of theirs in the way. `made` moves the video or frames
// folder out of the staging folder onto `name`, its name in that folder. A
// program asked to end before this keeps its recording where it is.
BasicResult<Unit, std::string> put_in_place(const RecordingFiles& files, StagingFolder& staging,
                                            const std::filesystem::path& made, const std::filesystem::path& name,
                                            const std::filesystem::path& earlier_anchor, bool frames) {
  if (int signal = ending_signal(); signal != 0) return interrupted_message(signal);
  const std::filesystem::path to = staging.folder_reach() / name;
  if (!lesson_staging.empty() && resolved(files.video) == handed_over_video)
    return hand_over(files, staging, FileMove{made, to});
  const std::filesystem::path video = staging.folder_reach() / files.video.filename();
  std::vector<std::filesystem::path> earlier =
      recorded_side_files(video, staging.folder_reach() / earlier_anchor, files.written);
  std::vector<FileMove> moves;
  for (const std::string& extension : files.written)
    moves.push_back({side_file_path(files.staged, extension), side_file_path(video, extension)});
  moves.push_back({made, to});
  BasicResult<Unit, MoveFailure> moved = move_into_place(moves);
  if (!moved.ok()) return "could not write " + shown_name(moved.error().to) + ": " + moved.error().error;
  std::error_code ec;
  for (const std::filesystem::path& side : earlier) std::filesystem::remove(side, ec);
  clear_staging(staging, frames ? std::optional<std::filesystem::path>(to) : std::nullopt);
  return Unit{};
}

// The name an output of the recording takes (the video, the frames
// folder), as the report names it: in the folder the recording was started
// in, wherever that folder is now. The recording holds that folder by its
// descriptor from its start and takes its names there: should another user
// who may write in the folder around it have moved it away meanwhile (and
// put something else at its name), the report names where the recording
// went, not what the old name leads to now. A name reached through a
// descriptor is named as shown_path names it.
std::filesystem::path where_written(const StagingFolder& staging, const std::filesystem::path& name) {
  if (!staging.folder_moved()) return shown_path(name);
  if (!name.has_filename()) return staging.folder_where();
  return staging.folder_where() / name.filename();
}

void name_where_written(Recorder& rec) {
  if (auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) pipe->video = where_written(pipe->staging, pipe->video);
  if (auto* folder = std::get_if<sink::FramesFolder>(&rec.sink)) {
    folder->video = where_written(folder->staging, folder->video);
    folder->folder = where_written(folder->staging, folder->folder);
  }
}

BasicResult<Unit, std::string> finish_live(Recorder& rec, sink::FfmpegPipe& pipe, JsonValue& result, bool place) {
  BasicResult<ExitStatus, std::string> status = wait_ffmpeg(pipe);
  // Named once ffmpeg has written all it writes.
  name_where_written(rec);
  if (!status.ok()) return "ffmpeg: " + status.error();
  if (!status->success()) return ffmpeg_failure(pipe, exit_status_text(*status));
  // ffmpeg can end well without a whole video: when its folder was removed
  // while it wrote, or the disk filled up, it reports the trailer it could
  // not write and exits 0.
  if (std::optional<std::string> problem = video_file_problem(pipe.staged)) return ffmpeg_failure(pipe, *problem);
  RecordingFiles files{pipe.video, pipe.staged, {}};
  set_member(result, "file", shown_name(pipe.video));
  VQ_TRY(write_recording_outputs(rec, files, result));
  std::optional<std::filesystem::path> track = VQ_TRY(write_narration_track(rec, pipe.staged));
  if (track) {
    std::optional<std::string> ffmpeg = VQ_TRY(find_ffmpeg());
    if (!ffmpeg) return std::string("ffmpeg went away");
    std::optional<double> measured =
        VQ_TRY(mux_narration(*ffmpeg, pipe.staged, *track, rec.narration.loudness, track_seconds(rec)));
    std::error_code ec;
    std::filesystem::remove(*track, ec);
    set_member(result, "audio",
               JsonObject{{"codec", "aac"},
                          {"rate", number_u64(48000)},
                          {"loudness_target_lufs", target_number(rec.narration.loudness)},
                          {"loudness_lufs", measured ? rounded_number(*measured, 1) : JsonValue()}});
  }
  record_side_files(files, pipe.staged);
  if (!place) return Unit{};
  return put_in_place(files, pipe.staging, pipe.staged, pipe.video.filename(), pipe.video.filename(), false);
}

BasicResult<Unit, std::string> finish_folder(Recorder& rec, sink::FramesFolder& folder, JsonValue& result,
                                             bool place) {
  name_where_written(rec);
  RecordingFiles files{folder.video, folder.staged, {}};
  VQ_TRY(write_recording_outputs(rec, files, result));
  std::optional<std::filesystem::path> track = VQ_TRY(write_narration_track(rec, folder.staged));
  if (track) files.written.emplace_back("narration.wav");
  std::filesystem::path track_name = side_file_path(folder.video, "narration.wav");
  // make_video runs inside the frames folder and writes the video there: the
  // mux command names that file.
  std::filesystem::path made_video =
      folder.folder / (folder.video.has_filename() ? folder.video.filename() : std::filesystem::path("video.mp4"));
  if (track)
    set_member(result, "audio",
               JsonObject{{"track", shown_name(track_name)},
                          {"mux_command", mux_command_text(made_video, track_name)}});
  if (folder.pending) {
    folder.list_text += fmt::format("duration {:.6f}\n", static_cast<double>(folder.pending->count) / rec.fps);
    folder.list_text += fmt::format("file 'f{:06}.png'\n", folder.frames_written);
  }
  std::filesystem::path list = folder.staged_folder / "frames.txt";
  if (BasicResult<Unit, std::string> w = write_new_file(list, folder.list_text); !w.ok())
    return "could not write frames.txt: " + w.error();
  record_side_files(files, list);
  set_member(result, "frames_folder", shown_name(folder.folder));
  set_member(result, "frames_written", number_u64(folder.frames_written));
  set_member(result, "make_video", make_video_command(rec.fps, rec.frames, folder.video));
  if (!rec.keep_frames)
    set_member(result, "note",
               "ffmpeg was not found: the frames and frames.txt are written; run make_video in that folder");
  if (!place) return Unit{};
  return put_in_place(files, folder.staging, folder.staged_folder, folder.folder.filename(),
                      folder.folder.filename() / "frames.txt", true);
}

// The finish of the output itself: catching up, the result object, and the
// output closed, written and put in place (or, with `place` false, finished
// in the staging folder).
BasicResult<JsonValue, std::string> finish_output(Recorder& rec, bool place) {
  uint64_t owed = 0;
  if (rec.caption && rec.caption->end_frame > rec.frames) owed = rec.caption->end_frame - rec.frames;
  if (rec.narration_end_frame > rec.frames) owed = std::max(owed, rec.narration_end_frame - rec.frames);
  for (uint64_t i = 0; i < owed; ++i) {
    BasicResult<Unit, std::string> caught_up = record_frame(rec);
    if (caught_up.ok()) continue;
    // A dead ffmpeg refuses the owed frames too; its own failure says more
    // than the broken pipe.
    if (auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) {
      BasicResult<ExitStatus, std::string> status = wait_ffmpeg(*pipe);
      if (status.ok() && !status->success()) return ffmpeg_failure(*pipe, exit_status_text(*status));
    }
    return caught_up.error();
  }

  // A recording stopped before its first frame holds no picture: ffmpeg
  // would end well with a video of no frame, which no player shows.
  if (rec.frames == 0 && !std::holds_alternative<sink::NoOutput>(rec.sink)) {
    // An ffmpeg that died before the first frame says more of why.
    if (auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) {
      BasicResult<ExitStatus, std::string> status = wait_ffmpeg(*pipe);
      if (status.ok() && !status->success()) return ffmpeg_failure(*pipe, exit_status_text(*status));
    }
    return std::string(kNoFrame);
  }

  double seconds = static_cast<double>(rec.frames) / static_cast<double>(rec.fps);
  JsonValue result = JsonObject{{"frames", number_u64(rec.frames)},
                                {"fps", number_u64(rec.fps)},
                                {"seconds", rounded_number(seconds, 3)},
                                {"width", number_u64(rec.frame_width)},
                                {"height", number_u64(rec.frame_height)},
                                {"distinct_frames", number_u64(rec.distinct_frames)},
                                {"digest", hex16(rec.digest)}};
  if (auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) VQ_TRY(finish_live(rec, *pipe, result, place));
  if (auto* folder = std::get_if<sink::FramesFolder>(&rec.sink)) VQ_TRY(finish_folder(rec, *folder, result, place));
  return result;
}

}  // namespace

BasicResult<JsonValue, std::string> finish_recording(Recorder rec, bool place) {
  bool output = !std::holds_alternative<sink::NoOutput>(rec.sink);
  // A run that failed before anything was recorded leaves nothing: a video
  // of no frames is no recording to keep.
  if (!place && output && rec.frames == 0) {
    (void)abandon_recording(std::move(rec));
    return std::string("the run failed before the recording's first frame: nothing of it is kept");
  }
  BasicResult<JsonValue, std::string> finished = finish_output(rec, place);
  if (finished.ok() && (place || !output)) return finished;
  name_where_written(rec);
  std::filesystem::path instead;
  if (const auto* pipe = std::get_if<sink::FfmpegPipe>(&rec.sink)) instead = pipe->video;
  if (const auto* folder = std::get_if<sink::FramesFolder>(&rec.sink)) instead = folder->folder;
  // What was recorded stays in the staging folder, as the user's, and the
  // message says where; a staging folder that holds nothing recorded goes.
  std::optional<std::filesystem::path> kept = keep_recorded(rec);
  if (int signal = ending_signal(); signal != 0) {
    std::string text = interrupted_message(signal);
    if (kept) text += ": what was recorded is in " + shown_name(*kept);
    return text;
  }
  if (finished.ok()) {
    if (!kept) return std::string("the run failed before the recording's first frame: nothing of it is kept");
    return kept_message(*kept, instead);
  }
  std::string error = std::move(finished).error();
  if (kept) error += "; what was recorded is kept in " + shown_name(*kept);
  return error;
}

std::vector<std::filesystem::path> recorded_side_files(const std::filesystem::path& video,
                                                       const std::filesystem::path& anchor,
                                                       const std::vector<std::string>& except) {
  std::vector<std::filesystem::path> sides;
  for (const SideFileMark& mark : read_side_files_record(anchor)) {
    if (std::find(except.begin(), except.end(), mark.extension) != except.end()) continue;
    std::filesystem::path side = side_file_path(video, mark.extension);
    // Only the file the recording wrote, unchanged: the same file (its
    // inode and the time it was made), not a copy or a file of the user's
    // that took its name, and its content as written.
    std::optional<SideFileMark> now = mark_of(side, mark.extension);
    if (!now || now->inode != mark.inode || now->born != mark.born || now->size != mark.size ||
        now->digest != mark.digest)
      continue;
    sides.push_back(std::move(side));
  }
  return sides;
}

std::string lesson_staging_entry(const std::filesystem::path& staging) {
  return fmt::format("{}={}", kLessonStaging, staging.string());
}

void take_lesson_staging_from_environment() {
  const char* named = std::getenv(kLessonStaging);
  if (named == nullptr) return;
  std::filesystem::path staging(named);
  ::unsetenv(kLessonStaging);
  // The course gives the folder as the path of a descriptor it holds for
  // this run (shell/files.h): this run's own children are not given it.
  std::optional<int> held = reached_descriptor(staging);
  if (held) ::fcntl(*held, F_SETFD, FD_CLOEXEC);
  // The folder is named after the video it stages for: "{video}.part-" and
  // six letters or digits.
  std::filesystem::path folder = shown_path(staging);
  std::string name = folder.filename().string();
  size_t mark = name.rfind(".part-");
  if (mark == std::string::npos || mark == 0) return;
  lesson_staging = staging;
  handed_over_video = resolved(folder.parent_path() / name.substr(0, mark));
}

}  // namespace vq
