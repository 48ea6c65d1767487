#include "shell/text.h"

#include <cstdint>

namespace vq {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length in bytes of the white space character starting at p, 0 for none.
size_t white_space_at(std::string_view s, size_t p) {
  auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(p);
  if (c < 0x80) return is_white_space(c) ? 1 : 0;
  if ((c & 0xE0) == 0xC0 && p + 1 < s.size() && (b(p + 1) & 0xC0) == 0x80)
    return is_white_space(((c & 0x1Fu) << 6) | (b(p + 1) & 0x3Fu)) ? 2 : 0;
  if ((c & 0xF0) == 0xE0 && p + 2 < s.size() && (b(p + 1) & 0xC0) == 0x80 && (b(p + 2) & 0xC0) == 0x80)
    return is_white_space(((c & 0x0Fu) << 12) | ((b(p + 1) & 0x3Fu) << 6) | (b(p + 2) & 0x3Fu)) ? 3 : 0;
  return 0;
}

// Start of the white space character that ends s[0, end), or end for none.
size_t white_space_before(std::string_view s, size_t end) {
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    size_t p = end - len;
    if ((static_cast<uint8_t>(s[p]) & 0xC0) == 0x80) continue;
    return white_space_at(s, p) == len ? p : end;
  }
  return end;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t p = white_space_before(text, end);
    if (p == end) break;
    end = p;
  }
  return text.substr(begin, end - begin);
}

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
