#include "intent/inputs.h"

namespace vq {

std::string typed_phrase(const RequestWords& words) {
  std::string out;
  for (const RequestWord& w : words) {
    if (!out.empty()) out += ' ';
    out += w.typed;
  }
  return out;
}

}  // namespace vq
