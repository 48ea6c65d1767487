#pragma once
// The narration settings of a run: the text-to-speech command (or why there
// is none), the voice's name, the pronunciation list, the WAV cache, the
// loudness target and the pad after each line; and the pronunciation list
// that rewrites written forms into spoken ones.
#include <filesystem>
#include <memory>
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

// The voice as the text-to-speech program loads it (narration_settings.cpp).
struct StagedVoice;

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
  // The voice and its settings file as they were when they were checked,
  // in a folder of the user's alone, which the program is given in the
  // voice's place (speech_command): no other user can change them, put
  // another in their place, or add a settings file, after the check. The
  // settings are copied from what was checked; the voice is hard-linked
  // where no descriptor is open on it for writing (which would share the
  // link) and the system lets it be linked there, else copied too. The
  // command keeps the voice's own path, which names the cache's lines.
  // None for a command of the script's own, which names its files itself.
  std::shared_ptr<const StagedVoice> staged_voice;
};

// The settings of a script's "narration" object (none reads as an empty
// object) and the environment (VELQOR_PIPER, VELQOR_PIPER_VOICE,
// VELQOR_TTS_CACHE), with paths relative to base_folder; an error sentence
// when they are invalid. A missing program or voice is no error: it goes into
// `unavailable`; but for a program VELQOR_PIPER names, which the user asked
// for by name: "VELQOR_PIPER names {path}: No such file or directory",
// "VELQOR_PIPER names {name}, which is not on the PATH". A program, voice or
// settings file that another user owns, may have put where it is, or may
// change, is refused naming it and why ("the Piper program {} is not run:
// {}", "the voice {} is not used: {}"), however it is named: by the script
// or the environment, by a path (program_file_refusal, shell/programs.h) or
// by a bare name, looked up only in the PATH's folders that no other user
// may change (find_on_path).
BasicResult<NarrationSettings, std::string> read_narration_settings(const JsonValue* narration,
                                                                    const std::filesystem::path& base_folder);

// Whether the "narration" value names a program for the run to start: a
// text "piper", or a "command" list (which a run reads as such).
bool narration_names_program(const JsonValue* narration);

// The command the text-to-speech program is started with: the settings'
// command, with the voice's staged copy in place of the voice's own path.
std::vector<std::string> speech_command(const NarrationSettings& settings);

// Removes the folders of the voices this process staged, for a run that
// ends without tearing anything down; the settings that hold them are not
// to be used after it.
void remove_staged_voices();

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
