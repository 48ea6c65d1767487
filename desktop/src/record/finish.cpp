#include "record/finish.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "narrate/track.h"
#include "record/frame.h"
#include "record/number_text.h"
#include "record/side_files.h"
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

// Moves the finished video (when it is one) and its side files from the
// staged name onto the video's: until now an earlier video of that name and
// its side files were untouched.
BasicResult<Unit, std::string> place_recording(const RecordingFiles& files, bool video) {
  if (video) {
    std::error_code ec;
    std::filesystem::rename(files.staged, files.video, ec);
    if (ec) return "could not write " + files.video.string() + ": " + ec.message();
  }
  return place_side_files(files);
}

BasicResult<Unit, std::string> finish_live(Recorder& rec, sink::FfmpegPipe& pipe, JsonValue& result) {
  BasicResult<ExitStatus, std::string> status = wait_ffmpeg(pipe);
  if (!status.ok()) return "ffmpeg: " + status.error();
  if (!status->success()) return ffmpeg_failure(pipe, exit_status_text(*status));
  // ffmpeg can end well without a video: when its folder was removed while
  // it wrote, say, it reports the trailer it could not write and exits 0.
  struct stat st;
  if (::stat(pipe.staged.c_str(), &st) != 0) return ffmpeg_failure(pipe, "no video was made");
  if (st.st_size == 0) return ffmpeg_failure(pipe, "the video is empty");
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
  return place_recording(files, true);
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

// Frames past the last one written belong to an earlier, longer recording
// into the same folder; left there they would be taken for this one's.
void remove_later_frames(const sink::FramesFolder& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  for (const auto& entry : std::filesystem::directory_iterator(folder.folder, ec)) {
    std::optional<uint64_t> n = frame_number(entry.path().filename().string());
    if (n && *n > folder.frames_written) stale.push_back(entry.path());
  }
  for (const std::filesystem::path& path : stale) std::filesystem::remove(path, ec);
}

BasicResult<Unit, std::string> finish_folder(Recorder& rec, sink::FramesFolder& folder, JsonValue& result) {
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
  if (BasicResult<Unit, std::string> w = replace_whole_file(folder.folder / "frames.txt", folder.list_text); !w.ok())
    return "could not write frames.txt: " + w.error();
  remove_later_frames(folder);
  set_member(result, "frames_folder", folder.folder.string());
  set_member(result, "frames_written", number_u64(folder.frames_written));
  set_member(result, "make_video", make_video_command(rec.fps, rec.frames, folder.video));
  if (!rec.keep_frames)
    set_member(result, "note",
               "ffmpeg was not found: the frames and frames.txt are written; run make_video in that folder");
  return place_recording(files, false);
}

}  // namespace

BasicResult<JsonValue, std::string> finish_recording(Recorder rec) {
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
  if (auto* pipe = std::get_if<sink::FfmpegPipe>(&out)) VQ_TRY(finish_live(rec, *pipe, result));
  if (auto* folder = std::get_if<sink::FramesFolder>(&out)) VQ_TRY(finish_folder(rec, *folder, result));
  return result;
}

}  // namespace vq
