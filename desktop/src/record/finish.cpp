#include "record/finish.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>

#include "narrate/track.h"
#include "record/frame.h"
#include "record/number_text.h"
#include "record/side_files.h"
#include "record/video_file.h"
#include "shell/files.h"

namespace vq {
namespace {

JsonValue number_u64(uint64_t v) { return JsonValue(JsonNumber{std::to_string(v)}); }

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

// The modification time of a plain file (a link is no recording's file).
std::optional<timespec> modification_time(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mtim;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A recording's side files carry the modification time of the file that
// stands for the whole recording (the video, or the frame list of a frames
// folder), to the nanosecond: that is how a later recording of the name
// knows them for this one's, and not the user's own files of those names.
void mark_side_files(const RecordingFiles& files, const std::filesystem::path& anchor) {
  std::optional<timespec> time = modification_time(anchor);
  if (!time) return;
  const timespec times[2] = {{0, UTIME_OMIT}, *time};
  for (const std::string& extension : files.written)
    ::utimensat(AT_FDCWD, side_file_path(files.staged, extension).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The side files of the recording being replaced that this one does not
// write: the files of those names beside the video that carry the time of
// the earlier video (or frame list). With no earlier recording there are
// none, whatever files of those names are there.
std::vector<std::filesystem::path> earlier_side_files(const RecordingFiles& files,
                                                      const std::filesystem::path& earlier_anchor) {
  std::vector<std::filesystem::path> earlier;
  std::optional<timespec> time = modification_time(earlier_anchor);
  if (!time) return earlier;
  for (std::string_view extension : kRecordingSideFiles) {
    if (std::find(files.written.begin(), files.written.end(), extension) != files.written.end()) continue;
    std::filesystem::path side = side_file_path(files.video, extension);
    if (std::optional<timespec> at = modification_time(side); at && same_time(*at, *time)) earlier.push_back(side);
  }
  return earlier;
}

// Empties the staging folder once the recording is in place: it holds what
// the recording replaced. An earlier frames folder may hold the user's own
// files among its frames; they go into the new frames folder, and the
// staging folder stays when one of them cannot.
void clear_staging(const std::filesystem::path& staging, const std::optional<std::filesystem::path>& frames_folder) {
  std::error_code ec;
  std::filesystem::path earlier = frames_folder ? staging / frames_folder->filename() : std::filesystem::path();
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
    if (std::filesystem::exists(earlier, ec) && !std::filesystem::is_empty(earlier, ec)) return;
  }
  std::filesystem::remove_all(staging, ec);
}

// Moves the recording from its staging folder onto its names, all of it or
// nothing (the video or the frames folder, and the side files), removes the
// side files of the recording it replaces that it did not write itself, and
// then the staging folder with what it replaced.
BasicResult<Unit, std::string> put_in_place(const RecordingFiles& files, const std::filesystem::path& staging,
                                            const FileMove& made, const std::filesystem::path& earlier_anchor,
                                            bool frames) {
  std::vector<std::filesystem::path> earlier = earlier_side_files(files, earlier_anchor);
  std::vector<FileMove> moves;
  for (const std::string& extension : files.written)
    moves.push_back({side_file_path(files.staged, extension), side_file_path(files.video, extension)});
  moves.push_back(made);
  BasicResult<Unit, MoveFailure> moved = move_into_place(moves);
  if (!moved.ok()) return "could not write " + moved.error().to.string() + ": " + moved.error().error;
  std::error_code ec;
  for (const std::filesystem::path& side : earlier) std::filesystem::remove(side, ec);
  clear_staging(staging, frames ? std::optional<std::filesystem::path>(made.to) : std::nullopt);
  return Unit{};
}

// The error of a run that failed while it recorded: its recording, finished
// in its staging folder, does not take the place of the video.
std::string kept_message(const std::filesystem::path& kept, const std::filesystem::path& instead) {
  return "the run failed: the recording is kept in " + kept.string() + " and " + instead.string() +
         " is left as it was";
}

BasicResult<Unit, std::string> finish_live(Recorder& rec, sink::FfmpegPipe& pipe, JsonValue& result, bool place) {
  BasicResult<ExitStatus, std::string> status = wait_ffmpeg(pipe);
  if (!status.ok()) return "ffmpeg: " + status.error();
  if (!status->success()) return ffmpeg_failure(pipe, exit_status_text(*status));
  // ffmpeg can end well without a whole video: when its folder was removed
  // while it wrote, or the disk filled up, it reports the trailer it could
  // not write and exits 0.
  if (std::optional<std::string> problem = video_file_problem(pipe.staged)) return ffmpeg_failure(pipe, *problem);
  RecordingFiles files{pipe.video, pipe.staged, {}};
  set_member(result, "file", pipe.video.string());
  VQ_TRY(write_recording_outputs(rec, files, result));
  std::optional<std::filesystem::path> track = VQ_TRY(write_narration_track(rec, pipe.staged));
  if (track) {
    std::optional<std::string> ffmpeg = find_ffmpeg();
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
  mark_side_files(files, pipe.staged);
  if (!place) return kept_message(pipe.staged, pipe.video);
  return put_in_place(files, pipe.staging, FileMove{pipe.staged, pipe.video}, pipe.video, false);
}

BasicResult<Unit, std::string> finish_folder(Recorder& rec, sink::FramesFolder& folder, JsonValue& result,
                                             bool place) {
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
               JsonObject{{"track", track_name.string()}, {"mux_command", mux_command_text(made_video, track_name)}});
  if (folder.pending) {
    folder.list_text += fmt::format("duration {:.6f}\n", static_cast<double>(folder.pending->count) / rec.fps);
    folder.list_text += fmt::format("file 'f{:06}.png'\n", folder.frames_written);
  }
  std::filesystem::path list = folder.staged_folder / "frames.txt";
  if (BasicResult<Unit, std::string> w = replace_whole_file(list, folder.list_text); !w.ok())
    return "could not write frames.txt: " + w.error();
  mark_side_files(files, list);
  set_member(result, "frames_folder", folder.folder.string());
  set_member(result, "frames_written", number_u64(folder.frames_written));
  set_member(result, "make_video", make_video_command(rec.fps, rec.frames, folder.video));
  if (!rec.keep_frames)
    set_member(result, "note",
               "ffmpeg was not found: the frames and frames.txt are written; run make_video in that folder");
  if (!place) return kept_message(folder.staged_folder, folder.folder);
  return put_in_place(files, folder.staging, FileMove{folder.staged_folder, folder.folder},
                      folder.folder / "frames.txt", true);
}

}  // namespace

BasicResult<JsonValue, std::string> finish_recording(Recorder rec, bool place) {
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

  // A run that failed before anything was recorded leaves nothing: a video
  // of no frames is no recording to keep.
  if (!place && rec.frames == 0 && !std::holds_alternative<sink::NoOutput>(rec.sink)) {
    (void)abandon_recording(std::move(rec));
    return std::string("the run failed before the recording's first frame: nothing of it is kept");
  }

  double seconds = static_cast<double>(rec.frames) / static_cast<double>(rec.fps);
  JsonValue result = JsonObject{{"frames", number_u64(rec.frames)},
                                {"fps", number_u64(rec.fps)},
                                {"seconds", rounded_number(seconds, 3)},
                                {"width", number_u64(rec.frame_width)},
                                {"height", number_u64(rec.frame_height)},
                                {"distinct_frames", number_u64(rec.distinct_frames)},
                                {"digest", hex16(rec.digest)}};
  RecordSink out = std::move(rec.sink);
  rec.sink = sink::NoOutput{};
  if (auto* pipe = std::get_if<sink::FfmpegPipe>(&out)) VQ_TRY(finish_live(rec, *pipe, result, place));
  if (auto* folder = std::get_if<sink::FramesFolder>(&out)) VQ_TRY(finish_folder(rec, *folder, result, place));
  return result;
}

}  // namespace vq
