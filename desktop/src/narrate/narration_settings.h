#pragma once
// The narration settings of a run: the text-to-speech program, its voice and
// its cache.
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace vq {

struct NarrationSettings {
  // The folder of the text-to-speech cache; none until a run sets it.
  std::optional<std::filesystem::path> cache;
};

// The settings of a script's "narration" object (none reads as an empty
// object) and the environment, with paths relative to base_folder; an error
// sentence when they are invalid.
BasicResult<NarrationSettings, std::string> read_narration_settings(const JsonValue* narration,
                                                                    const std::filesystem::path& base_folder);

}  // namespace vq
