/*
 * Sums a recording's spoken segments into one mono track, turns it into WAV bytes and lets ffmpeg
 * lay it under the video. The track must be on disk before the mux, which reads it by path. ffmpeg
 * then runs up to three times: to measure the track, to mux it into a file beside the video, and
 * to measure the result. Measurements come back as the JSON block that loudnorm prints on standard
 * error, so the runs that measure depend on that text being captured. The video itself is replaced
 * only after the muxed file has passed its check.
 */
#include "narrate/track.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numtext.h"
#include "process/child.h"
#include "record/number_text.h"
#include "record/side_files.h"
#include "record/video_file.h"
#include "shell/files.h"
#include "shell/text.h"

namespace vq {
namespace {

// Measuring, normalising and the printed command share these two limits; the values measured in
// the first pass fit the second only while both passes use the same ones.
constexpr float kTruePeak = -1.5f;
constexpr float kLoudnessRange = 11.0f;
// The verification pass and the printed command always aim here.
constexpr float kPrintedTarget = -16.0f;
// loudnorm needs this much audio for a loudness range; a shorter track
// measures a range of 0 and lands far below the target.
constexpr double kShortestNormalised = 3.0;

// Low byte first whatever the machine's own order, as WAV wants it: 0x1234 becomes 34 12.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// print_format=json is what makes loudnorm print the block that last_json_block looks for.
std::string measure_filter(float target) {
  return fmt::format("loudnorm=I={}:TP={}:LRA={}:print_format=json", plain_decimal_f32(target),
                     plain_decimal_f32(kTruePeak), plain_decimal_f32(kLoudnessRange));
}

std::string two_decimals(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fmt::format("{:.2f}", v);
}

int64_t round_half_away(double v) { return static_cast<int64_t>(std::round(v)); }

}  // namespace

NarrationMix mix_narration(const Recorder& rec) {
  NarrationMix mix;
  if (rec.audio_segments.empty()) return mix;
  // A frame rate of 0 counts as 1, so the divisions below stay finite.
  const double fps = rec.fps == 0 ? 1.0 : static_cast<double>(rec.fps);
  const uint32_t R = rec.audio_segments.front().rate;
  mix.rate = R;
  // Rounded up so the track is never shorter than the video: 1 frame at 30 fps and 16000 Hz is
  // 533.3 samples, so 534.
  double wanted = std::ceil(static_cast<double>(rec.frames) / fps * R);
  size_t N = wanted > 0 ? static_cast<size_t>(wanted) : 0;
  // Summed in 32 bits and clamped only at the end, so overlapping segments neither wrap nor clip
  // early: 30000 + 10000 - 15000 gives 25000, while 30000 + 10000 alone ends at 32767.
  std::vector<int32_t> sum(N, 0);
  for (const AudioSegment& seg : rec.audio_segments) {
    const size_t count = seg.samples.size();
    if (count == 0 || seg.rate == 0) continue;
    // Source samples per track sample: 1000 samples at 48000 Hz in a 24000 Hz track have a ratio
    // of 2 and fill 500. Should the first segment's rate be 0, the ratio is infinite, L is 0 and
    // nothing is mixed.
    const double ratio = static_cast<double>(seg.rate) / R;
    const size_t L = static_cast<size_t>(std::floor(static_cast<double>(count) / ratio));
    if (L == 0) continue;
    double at = std::round(static_cast<double>(seg.start_frame) / fps * R);
    // A segment that starts at or past the end is left out, which also keeps N - offset below from
    // wrapping.
    if (!(at < static_cast<double>(N))) continue;
    const size_t offset = static_cast<size_t>(at);
    const size_t n = std::min(L, N - offset);
    for (size_t j = 0; j < n; ++j) {
      int32_t v;
      if (seg.rate == R) {
        v = seg.samples[j];
      } else {
        // Linear interpolation between the two neighbouring source samples. At a ratio of 0.5, j =
        // 3 gives p = 1.5; between samples of 100 and 201 that is 150.5, stored as 151. Both
        // indexes stop at the last sample, whose value is then held.
        double p = static_cast<double>(j) * ratio;
        double fl = std::floor(p);
        size_t i0 = std::min(static_cast<size_t>(fl), count - 1);
        size_t i1 = std::min(static_cast<size_t>(fl) + 1, count - 1);
        v = static_cast<int32_t>(
            round_half_away((seg.samples[i1] - seg.samples[i0]) * (p - fl) + seg.samples[i0]));
      }
      sum[offset + j] += v;
    }
  }
  mix.samples.resize(N);
  for (size_t i = 0; i < N; ++i) mix.samples[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
  return mix;
}

std::string wav_file_bytes(const std::vector<int16_t>& samples, uint32_t rate) {
  std::string out;
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  out.reserve(44 + data);
  out += "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 44 - 8 + data.
  put32(out, 36 + data);
  out += "WAVE";
  out += "fmt ";
  // The 16 bytes of the format chunk, in fixed order: PCM (1), one channel, the rate, bytes per
  // second, bytes per frame, bits per sample. The last three must change together with the sample
  // format.
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, data);
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
  return out;
}

BasicResult<std::optional<std::filesystem::path>, std::string> write_narration_track(
    const Recorder& rec, const std::filesystem::path& video) {
  if (rec.audio_segments.empty()) return std::optional<std::filesystem::path>();
  NarrationMix mix = mix_narration(rec);
  std::filesystem::path path = side_file_path(video, "narration.wav");
  BasicResult<Unit, std::string> wrote = write_new_file(path, wav_file_bytes(mix.samples, mix.rate));
  if (!wrote.ok()) return "could not write " + shown_name(path) + ": " + wrote.error();
  return std::optional<std::filesystem::path>(path);
}

std::filesystem::path mux_output_path(const std::filesystem::path& video) {
  std::filesystem::path out = video;
  // The dot is added by replace_extension: clip.mp4 becomes clip.mux.mp4. Staying in the video's
  // folder lets mux_narration rename it over the video.
  out.replace_extension("mux.mp4");
  return out;
}

std::string mux_command_text(const std::filesystem::path& video, const std::filesystem::path& track) {
  // Without measured values loudnorm works in a single pass here, unlike in mux_narration.
  return fmt::format(
      "ffmpeg -i \"{}\" -i \"{}\" -map 0:v -map 1:a -c:v copy -af loudnorm=I={}:TP={}:LRA={},aresample=48000 "
      "-c:a aac -b:a 160k -ac 2 -shortest narrated.mp4",
      video.string(), track.string(), plain_decimal_f32(kPrintedTarget), plain_decimal_f32(kTruePeak),
      plain_decimal_f32(kLoudnessRange));
}

BasicResult<FfmpegLog, std::string> run_ffmpeg_with_status(const std::string& ffmpeg,
                                                             const std::vector<std::string>& args,
                                                             const std::filesystem::path& writes) {
  std::vector<std::string> argv{ffmpeg};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.err = ChildStream::Pipe;
  BasicResult<ChildOutput, RunError> run = run_child(argv, options);
  if (!run.ok()) {
    if (!run.error().started) return "could not start ffmpeg: " + run.error().message;
    return "ffmpeg: " + run.error().message;
  }
  if (!run->status.success()) {
    // With no folder given, the last line of standard error has to serve as the cause.
    std::string cause = writes.empty() ? last_error_line(run->err) : ffmpeg_cause(run->err, writes);
    return "ffmpeg failed (" + exit_status_text(run->status) + "): " + cause;
  }
  return FfmpegLog{lossy_utf8(run->err)};
}

std::optional<JsonValue> last_json_block(std::string_view text) {
  // Meant for a flat object, as loudnorm prints: with nested ones the last brace opens the
  // innermost, so {"a":{"b":1}} yields {"b":1}.
  size_t open = text.rfind('{');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = text.find('}', open);
  if (close == std::string_view::npos) return std::nullopt;
  JsonParseResult parsed = json_parse(text.substr(open, close - open + 1));
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value);
}

std::optional<double> measured_value(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  if (!v) return std::nullopt;
  // loudnorm prints its numbers as strings. Infinity is let through here so that the caller can
  // tell silence from a missing value.
  if (v->is_string()) return parse_decimal_double(trim_white_space(v->as_string()));
  if (v->is_number()) {
    std::optional<double> d = parse_decimal_double(v->number_text());
    if (d && std::isfinite(*d)) return d;
  }
  return std::nullopt;
}

BasicResult<std::optional<double>, std::string> mux_narration(const std::string& ffmpeg,
                                                              const std::filesystem::path& video,
                                                              const std::filesystem::path& track,
                                                              std::optional<float> target, double track_seconds) {
  std::string filter = "aresample=48000";
  bool normalised = false;
  if (target && track_seconds >= kShortestNormalised) {
    std::string err = VQ_TRY(run_ffmpeg_with_status(
        ffmpeg, {"-hide_banner", "-nostats", "-i", ffmpeg_file(track), "-af", measure_filter(*target), "-f", "null", "-"})).text;
    std::optional<JsonValue> block = last_json_block(err);
    if (!block) return std::string("loudnorm gave no measurement");
    double measured[5];
    // The order matters: the filter text below takes the values by position. target_offset is
    // relative to the target, so the measuring run must aim at the same one.
    const char* keys[5] = {"input_i", "input_tp", "input_lra", "input_thresh", "target_offset"};
    bool finite = true;
    for (int i = 0; i < 5; ++i) {
      std::optional<double> v = measured_value(*block, keys[i]);
      if (!v) return std::string("loudnorm gave no ") + keys[i];
      measured[i] = *v;
      finite = finite && std::isfinite(*v);
    }
    // Silence measures -inf, which loudnorm refuses as a measured value:
    // such a track is only resampled.
    if (finite) {
      // The second pass, fed with the first's figures, so that loudnorm can apply one steady gain.
      // It may put out a higher sample rate, hence the resampling after it.
      filter = fmt::format(
          "loudnorm=I={}:TP={}:LRA={}:measured_I={}:measured_TP={}:measured_LRA={}:measured_thresh={}:offset={}:"
          "linear=true,aresample=48000",
          plain_decimal_f32(*target), plain_decimal_f32(kTruePeak), plain_decimal_f32(kLoudnessRange),
          two_decimals(measured[0]), two_decimals(measured[1]), two_decimals(measured[2]), two_decimals(measured[3]),
          two_decimals(measured[4]));
      normalised = true;
    }
  }
  std::filesystem::path out = mux_output_path(video);
  // -y overwrites a mux file left from an earlier run, and the video stream is copied, not encoded
  // again. An empty parent folder is passed as ".", since an empty path would tell
  // run_ffmpeg_with_status that nothing is written.
  FfmpegLog mux_log = VQ_TRY(run_ffmpeg_with_status(
      ffmpeg, {"-y",     "-hide_banner", "-loglevel", "error",   "-i",           ffmpeg_file(video), "-i",
               ffmpeg_file(track), "-map", "0:v",       "-map",    "1:a",          "-c:v",         "copy",
               "-af",    filter,        "-c:a",     "aac",     "-b:a",         "160k",         "-ar",
               "48000",  "-ac",         "2",        "-shortest", "-map_metadata", "-1",         "-fflags",
               "+bitexact", "-flags:a", "+bitexact", "-movflags", "+faststart", ffmpeg_file(out)},
      out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path()));
  // Like the recording itself, the muxed video can be cut short (a disk that
  // fills up) while ffmpeg ends well: it must not replace the video.
  if (std::optional<std::string> problem = video_file_problem(out)) {
    std::string text = "ffmpeg could not write " + shown_name(out) + " (" + *problem + ")";
    if (std::string cause = ffmpeg_cause(mux_log.text, out.parent_path()); !cause.empty()) text += ": " + cause;
    return text;
  }
  std::error_code ec;
  // Both names are in one folder, so the rename swaps the file in a single step.
  std::filesystem::rename(out, video, ec);
  if (ec) return "could not replace " + shown_name(video) + ": " + ec.message();
  if (!normalised) return std::optional<double>();
  // input_i describes what goes into the filter, so the target given here does not affect it. The
  // video has already been replaced: an error from here on means only that its loudness is
  // unknown.
  std::string err = VQ_TRY(run_ffmpeg_with_status(ffmpeg, {"-hide_banner", "-nostats", "-i", ffmpeg_file(video), "-vn",
                                                           "-af", measure_filter(kPrintedTarget), "-f", "null", "-"})).text;
  std::optional<JsonValue> block = last_json_block(err);
  if (!block) return std::string("loudnorm gave no measurement");
  std::optional<double> input_i = measured_value(*block, "input_i");
  if (!input_i) return std::string("loudnorm gave no measurement");
  return std::optional<double>(*input_i);
}

}  // namespace vq
