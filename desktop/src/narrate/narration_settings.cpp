#include "narrate/narration_settings.h"

namespace vq {

BasicResult<NarrationSettings, std::string> read_narration_settings(const JsonValue*,
                                                                    const std::filesystem::path&) {
  // Narration is not built yet: every run has the default settings.
  return NarrationSettings{};
}

}  // namespace vq
