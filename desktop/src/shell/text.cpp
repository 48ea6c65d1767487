#include "shell/text.h"

namespace vq {

// trim_white_space is the engine's own (the question reader's tokens): one
// definition for the program, with the same rule.

bool equals_lowered_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace vq
