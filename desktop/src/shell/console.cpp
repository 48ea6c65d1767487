#include "shell/console.h"

#include "base/unicode.h"

namespace vq {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_byte_escape(std::string& out, unsigned byte) {
  out += "\\x";
  out += kHex[(byte >> 4) & 15];
  out += kHex[byte & 15];
}

void append_u_escape(std::string& out, char32_t c) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
}

// A character unsafe_to_show as a terminal line shows it.
void append_terminal_escape(std::string& out, char32_t c) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    default:
      if (c <= 0xff)
        append_byte_escape(out, static_cast<unsigned>(c));
      else
        append_u_escape(out, c);
  }
}

bool all_utf8(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::String: return utf8_valid(value.as_string());
    case JsonKind::Array:
      for (const JsonValue& item : value.items())
        if (!all_utf8(item)) return false;
      return true;
    case JsonKind::Object:
      for (const JsonMember& m : value.members())
        if (!utf8_valid(m.name) || !all_utf8(m.value)) return false;
      return true;
    default: return true;
  }
}

// The text with each byte that is no part of a UTF-8 character written as
// \xNN; UTF-8 text, backslashes included, stays as it is.
std::string escape_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (std::optional<Utf8Scalar> scalar = utf8_decode(text, pos)) {
      out.append(text.substr(pos, scalar->len));
      pos += scalar->len;
    } else {
      append_byte_escape(out, static_cast<unsigned char>(text[pos++]));
    }
  }
  return out;
}

// The value with each text in it (member names too) that is not all UTF-8
// written as escape_invalid_utf8 writes it.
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

}  // namespace

bool unsafe_to_show(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    if (name[pos] == '\\') {
      out += "\\\\";
      ++pos;
    } else if (std::optional<Utf8Scalar> scalar = utf8_decode(name, pos)) {
      out.append(name.substr(pos, scalar->len));
      pos += scalar->len;
    } else {
      append_byte_escape(out, static_cast<unsigned char>(name[pos++]));
    }
  }
  return out;
}

std::string escape_for_terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> scalar = utf8_decode(text, pos);
    if (!scalar) {
      append_byte_escape(out, static_cast<unsigned char>(text[pos++]));
      continue;
    }
    if (unsafe_to_show(scalar->cp))
      append_terminal_escape(out, scalar->cp);
    else
      out.append(text.substr(pos, scalar->len));
    pos += scalar->len;
  }
  return out;
}

JsonWriteResult json_write_shown(const JsonValue& value, JsonStyle style) {
  // The writer escapes U+0000 to U+001F inside strings itself (a line break
  // outside them is the pretty form's); the other characters that are never
  // shown as they are can stand only inside strings of its text.
  JsonWriteResult written =
      all_utf8(value) ? json_write(value, style) : json_write(with_invalid_utf8_escaped(value), style);
  if (!written.ok()) return written;
  const std::string& text = written.text;
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> scalar = utf8_decode(text, pos);
    size_t len = scalar ? scalar->len : 1;
    if (scalar && scalar->cp >= 0x7f && unsafe_to_show(scalar->cp))
      append_u_escape(out, scalar->cp);
    else
      out.append(text, pos, len);
    pos += len;
  }
  written.text = std::move(out);
  return written;
}

void print_message_line(std::FILE* stream, std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = escape_for_terminal(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace vq
