#pragma once
// Speaking a narration line: the text-to-speech command run through a cache
// of WAV files, the audio placed at the current point of the recording with
// its subtitle cue (and, when asked, a caption); without a command the line
// is narrated silently, with a cue whose length is estimated from its words.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "narrate/narration_settings.h"
#include "record/recorder.h"

namespace vq {

// Speaks one line into the recording (nullptr: nothing is being recorded).
// `silence_warned` is the run's flag for the one warning on standard error
// about silent narration. Returns {"seconds", "spoken"[, "note"]} or an
// error sentence; with a command, the cache may be filled even when nothing
// is recorded ("nothing is being recorded").
BasicResult<JsonValue, std::string> speak_line(const NarrationSettings& settings, Recorder* recorder,
                                               bool& silence_warned, std::string_view text,
                                               const std::optional<std::string>& caption, bool block);

// The cache file name of a spoken text under a command: 64-bit FNV-1a of the
// command's elements and the text joined by U+0001, as 16 hex digits and ".wav".
std::string tts_cache_name(const std::vector<std::string>& command, std::string_view spoken);

// The cache folder when the settings name none: "velqor/tts-cache" in the
// user's cache folder (XDG_CACHE_HOME, else ~/.cache: choose_cache_dir).
// Where that folder is refused (cache_dir_refusal, shell/datadir.h), lines
// are spoken afresh, without a cache, and nothing is written under it.
std::filesystem::path default_tts_cache();

// Audio read from a WAV file.
struct WavAudio {
  std::vector<int16_t> samples;  // mono
  uint32_t rate = 0;
};
// Decodes a whole 16-bit PCM WAV file; the decoder's message otherwise ("not
// a WAV file", "no fmt chunk", "bad fmt", "no data chunk", "only 16-bit PCM
// is read (format {}, {} bits)").
BasicResult<WavAudio, std::string> decode_wav(std::span<const uint8_t> bytes);

// 16-bit little-endian frames of `channels` samples averaged into mono
// (rounding toward zero); a trailing partial frame is dropped.
std::vector<int16_t> copy_pcm_samples(std::span<const uint8_t> data, uint16_t channels);

// The samples without the quiet lead-in and tail, keeping 50 ms around the
// loud part; all of them when none is loud.
std::vector<int16_t> trim_quiet(const std::vector<int16_t>& samples, uint32_t rate);

}  // namespace vq
