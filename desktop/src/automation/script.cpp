#include "automation/script.h"

namespace vq {

BasicResult<Script, std::string> load_script(std::string_view) {
  return std::string("scripts are not built yet");
}

}  // namespace vq
