#include "record/recorder.h"
#include "base/saturate.h"

#include <errno.h>
#include <fcntl.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace vq {
namespace {

uint64_t rotl(uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

std::string system_text(const std::error_code& ec) { return ec.message(); }

// Whether the video file can be made where it is asked for, its folders
// made as a frames folder's are. ffmpeg opens its output only after the
// first frames, and says why it cannot on its own standard error: the step
// after the start would fail with a broken pipe that names no cause. A file
// made here only to try is removed again; one that was there stays as it was.
BasicResult<Unit, std::string> check_video_path(const std::filesystem::path& video) {
  std::error_code ec;
  // A folder that cannot be made shows in the file's own failure below.
  if (video.has_parent_path()) std::filesystem::create_directories(video.parent_path(), ec);
  struct stat st;
  bool existed = ::lstat(video.c_str(), &st) == 0;
  int fd = ::open(video.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return "could not write " + video.string() + ": " + std::strerror(errno);
  ::close(fd);
  if (!existed) ::unlink(video.c_str());
  return Unit{};
}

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
          output.string()};
}

std::string png_name(uint64_t number) { return fmt::format("f{:06}.png", number); }

// Writes an 8-bit RGBA PNG; the system's error text, or the encoder's failure.
BasicResult<Unit, std::string> write_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                         const uint8_t* rgba) {
  errno = 0;
  int ok = stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 4, rgba,
                          static_cast<int>(width) * 4);
  if (ok) return Unit{};
  if (errno != 0) return std::string(std::strerror(errno));
  return std::string("the PNG encoder failed");
}

struct PushToSink {
  Recorder& rec;
  const std::vector<uint8_t>& frame;
  uint64_t hash;

  BasicResult<Unit, std::string> operator()(sink::FfmpegPipe& pipe) const {
    if (pipe.ffmpeg.in_fd() < 0) return std::string("ffmpeg is closed");
    BasicResult<Unit, std::string> wrote =
        write_all(pipe.ffmpeg.in_fd(), std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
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
    BasicResult<Unit, std::string> wrote = write_png(folder.folder / name, rec.frame_width, rec.frame_height, frame.data());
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

std::optional<std::string> find_ffmpeg() {
  if (const char* named = std::getenv("VELQOR_FFMPEG")) {
    struct stat st;
    if (*named != '\0' && ::stat(named, &st) == 0) return std::string(named);
  }
  BasicResult<ChildOutput, RunError> probe = run_child({"ffmpeg", "-version"}, ChildOptions{});
  if (probe.ok() && probe->status.success()) return std::string("ffmpeg");
  return std::nullopt;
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

BasicResult<Recorder, std::string> start_video_writer(const VideoWriterOptions& options, PictureView first_picture) {
  Recorder rec;
  if (options.output.empty()) {
    rec.sink = sink::NoOutput{};
  } else {
    // With frames asked for, ffmpeg's presence changes nothing: no probe.
    std::optional<std::string> ffmpeg = options.keep_frames ? std::nullopt : find_ffmpeg();
    if (ffmpeg) {
      VQ_TRY(check_video_path(options.output));
      ChildOptions child;
      child.in = ChildStream::Pipe;
      child.out = ChildStream::Null;
      child.err = ChildStream::Inherit;  // ffmpeg prints only errors
      BasicResult<Child, std::string> started = start_child(
          live_ffmpeg_args(*ffmpeg, first_picture.width, first_picture.height, options.fps, options.output), child);
      if (!started.ok()) return "could not start ffmpeg: " + started.error();
      rec.sink = sink::FfmpegPipe{std::move(started).value(), options.output};
    } else {
      sink::FramesFolder folder;
      folder.folder = frames_folder_for(options.output);
      folder.video = options.output;
      folder.list_text = "ffconcat version 1.0\n";
      std::error_code ec;
      std::filesystem::create_directories(folder.folder, ec);
      if (ec) return "could not make " + folder.folder.string() + ": " + system_text(ec);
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

uint64_t saturating_u64(double value) {
  return saturating_trunc_u64(std::round(value));
}

uint64_t saturating_u64(float value) { return saturating_u64(static_cast<double>(std::round(value))); }

uint64_t frames_for_seconds(uint32_t fps, float seconds) {
  return saturating_u64(static_cast<float>(fps) * std::max(seconds, 0.0f));
}

}  // namespace vq
