#pragma once
// Opening the program's single window, renderer by renderer.
#include <string>

#include "base/result.h"
#include "shell/launch.h"

namespace vq {

// Opens the window, trying renderers in order, and returns once it has closed
// (success) or when every renderer failed to start (the last error's text).
BasicResult<Unit, std::string> run_window(const LaunchOptions& options);

}  // namespace vq
