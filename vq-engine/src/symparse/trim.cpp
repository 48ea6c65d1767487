#include "symparse/trim.h"

#include "unicode.h"

namespace vq {

std::string_view trim_unicode_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    auto s = utf8_decode(text, start);
    if (!s || !uchar_is_white_space(s->cp)) break;
    start += s->len;
  }
  size_t end = text.size();
  while (end > start) {
    // Step back over continuation bytes to the start of the last character.
    size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    auto s = utf8_decode(text, lead);
    if (!s || lead + s->len != end || !uchar_is_white_space(s->cp)) break;
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace vq
