#include "shell/console.h"

#include "base/unicode.h"

namespace vq {
namespace {

void append_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (code) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default:
      out += "\\x";
      out += kHex[code >> 4];
      out += kHex[code & 15];
  }
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      append_escape(out, c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F, two bytes in UTF-8; some terminals take U+009B
      // as the start of a control sequence.
      append_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string escape_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (std::optional<Utf8Scalar> scalar = utf8_decode(text, pos)) {
      out.append(text.substr(pos, scalar->len));
      pos += scalar->len;
    } else {
      append_escape(out, static_cast<unsigned char>(text[pos++]));
    }
  }
  return out;
}

JsonValue with_invalid_utf8_escaped(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::String:
      return utf8_valid(value.as_string()) ? value : JsonValue(escape_invalid_utf8(value.as_string()));
    case JsonKind::Array: {
      JsonArray items;
      items.reserve(value.items().size());
      for (const JsonValue& item : value.items()) items.push_back(with_invalid_utf8_escaped(item));
      return items;
    }
    case JsonKind::Object: {
      JsonObject members;
      members.reserve(value.members().size());
      for (const JsonMember& m : value.members())
        members.push_back({escape_invalid_utf8(m.name), with_invalid_utf8_escaped(m.value)});
      return members;
    }
    default:
      return value;
  }
}

void print_message_line(std::FILE* stream, std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  // A name given in another encoding is shown so that it can be typed back.
  std::string line = escape_control_characters(escape_invalid_utf8(message));
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace vq
