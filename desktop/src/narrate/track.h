#pragma once
// The narration track of a recording: every spoken segment mixed into one
// mono WAV laid on the video's time line; for a live video, its loudness
// measured and the track muxed into the video as AAC, normalised to the
// loudness target.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "record/recorder.h"

namespace vq {

// The mixed samples of the track at the first segment's rate, as long as the
// video (rounded up to a whole sample); empty when nothing was spoken.
struct NarrationMix {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
};
NarrationMix mix_narration(const Recorder& recorder);
// The 44-byte header and the samples of a mono 16-bit PCM WAV file.
std::string wav_file_bytes(const std::vector<int16_t>& samples, uint32_t rate);

// Writes "{stem}.narration.wav" beside the video and returns its path;
// nothing when no segment was spoken; "could not write {}: {}" otherwise.
BasicResult<std::optional<std::filesystem::path>, std::string> write_narration_track(
    const Recorder& recorder, const std::filesystem::path& video);

// Muxes the track into the video (AAC, 48 kHz, stereo), replacing it. With a
// target, the track is measured first, normalised to the target, and the
// result measured again: its integrated loudness is returned. Without a
// target, or when the measurement is not finite (silence) or the track is
// shorter than 3 s (too short for a loudness range), the audio is only
// resampled and nothing is returned.
BasicResult<std::optional<double>, std::string> mux_narration(const std::string& ffmpeg,
                                                              const std::filesystem::path& video,
                                                              const std::filesystem::path& track,
                                                              std::optional<float> target, double track_seconds);

// The mux output path: the video's extension replaced by "mux.mp4".
std::filesystem::path mux_output_path(const std::filesystem::path& video);

// The command that adds the track to a video by hand.
std::string mux_command_text(const std::filesystem::path& video, const std::filesystem::path& track);

// Runs ffmpeg with the arguments (standard error captured) and returns its
// standard error; "could not start ffmpeg: {}", or "ffmpeg failed ({}): {}"
// with the exit status and the last line of standard error, or, for a run
// that writes into the folder `writes`, the cause as ffmpeg_cause says
// ("No space left on device" on a full disk).
struct FfmpegLog {
  std::string text;  // standard error, invalid UTF-8 as U+FFFD
};
BasicResult<FfmpegLog, std::string> run_ffmpeg_with_status(const std::string& ffmpeg,
                                                             const std::vector<std::string>& args,
                                                             const std::filesystem::path& writes = {});

// The JSON value from the text's last "{" to the first "}" after it.
std::optional<JsonValue> last_json_block(std::string_view text);
// A member as a double: a string read as a decimal (inf and nan accepted), a
// finite number as it is; nothing otherwise.
std::optional<double> measured_value(const JsonValue& object, std::string_view key);

}  // namespace vq
