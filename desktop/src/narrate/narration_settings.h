#pragma once
// The narration settings of a run: the text-to-speech command (or why there
// is none), the voice's name, the pronunciation list, the WAV cache, the
// loudness target and the pad after each line; and the pronunciation list
// that rewrites written forms into spoken ones.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vq {

struct Pronunciation {
  std::string written;  // never empty in a parsed list
  std::string spoken;
  friend bool operator==(const Pronunciation&, const Pronunciation&) = default;
};

struct NarrationSettings {
  std::string voice_name;
  std::vector<Pronunciation> pronunciations;  // longest written form first
  // The program and its arguments; "{wav}" stands for the output file.
  // Absent: no speech is available, and `unavailable` says why.
  std::optional<std::vector<std::string>> command;
  std::optional<std::string> unavailable;
  // The folder of the text-to-speech cache; none until a run sets it.
  std::optional<std::filesystem::path> cache;
  std::optional<float> loudness = -16.0f;  // LUFS; none: no normalisation
  float pad = 0.45f;                       // seconds of silence after a line
};

// The settings of a script's "narration" object (none reads as an empty
// object) and the environment (VELQOR_PIPER, VELQOR_PIPER_VOICE,
// VELQOR_TTS_CACHE), with paths relative to base_folder; an error sentence
// when they are invalid. A missing program or voice is no error: it goes into
// `unavailable`.
BasicResult<NarrationSettings, std::string> read_narration_settings(const JsonValue* narration,
                                                                    const std::filesystem::path& base_folder);

// A pronunciation list from its JSON form ({"written": "spoken"} or
// [["written", "spoken"], ...]), longest written form first; an error
// sentence for a bad entry.
BasicResult<std::vector<Pronunciation>, std::string> parse_pronunciations(const JsonValue& value);

// The text with every written form that stands as a whole word replaced by
// its spoken form, in one left-to-right pass.
std::string apply_pronunciations(const std::vector<Pronunciation>& pronunciations, std::string_view text);

// An absolute name as it is; a relative one joined to the base.
std::filesystem::path resolve_script_path(const std::filesystem::path& base, std::string_view name);

// The voice's name from its model file: the file name without its last
// extension and without every trailing ".onnx".
std::string voice_name_from_model(const std::filesystem::path& voice);

}  // namespace vq
