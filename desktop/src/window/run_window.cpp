#include "window/run_window.h"

namespace vq {

BasicResult<Unit, std::string> run_window(const LaunchOptions&) { return std::string("no renderer could start"); }

}  // namespace vq
