// Rewrites a pattern in Python's syntax for the matching engine. Only the
// constructs that the engine reads differently change: "$" (Python's end of
// text or before a final newline, whatever the inline options), "\Z" (end of
// text only) and braces that open no repetition (literal in Python, an error
// or a different quantifier in the engine). Everything is ASCII here, so the
// walk goes byte by byte: the bytes of a multi-byte character are copied as
// they come and never taken for syntax. The escapes of a character by its
// number or name (\uXXXX, \UXXXXXXXX, \N{name}) become the engine's \x{...},
// since the engine reads \N as "not a newline" and refuses the others.
// The engine's calls of a group or of the whole pattern (\g<...>, (?R),
// (?1), (?&name) and the like) are refused as Python refuses them: Python
// has none, and a pattern that calls itself at the position it started from
// backtracks for minutes before the engine's limits end it.
#include <cstdio>
#include <optional>
#include <string>

#include "base/unicode.h"
#include "base/ascii.h"
#include "py/pyre.h"
#include "py/pyre/engine.h"

namespace vq {
namespace {

// Whether a brace body is m, "m,", ",n" or "m,n" with m and n non-empty
// runs of ASCII digits.
bool is_repetition_body(std::string_view body) {
  size_t comma = body.find(',');
  std::string_view m = body.substr(0, comma);
  std::string_view n = comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
  auto digits = [](std::string_view s) {
    for (char c : s)
      if (!is_ascii_digit(c)) return false;
    return true;
  };
  if (!digits(m) || !digits(n)) return false;  // a second comma lands in n and fails here
  if (comma == std::string_view::npos) return !m.empty();
  return !m.empty() || !n.empty();
}

bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

using re_engine::re_error;

// The character index of byte i of the pattern, as Python counts positions.
size_t char_position(std::string_view pattern, size_t i) {
  size_t n = 0;
  for (size_t j = 0; j < i; ++j)
    if ((static_cast<unsigned char>(pattern[j]) & 0xC0) != 0x80) ++n;
  return n;
}

PyError error_at(std::string_view pattern, std::string detail, size_t i) {
  return re_error(detail + " at position " + std::to_string(char_position(pattern, i)));
}

// Python's error for a group opened by "(?" at byte i that the engine reads
// as a call of a group or of the whole pattern; nothing for any other group.
std::optional<PyError> group_call_error(std::string_view pattern, size_t i) {
  const std::string_view rest = pattern.substr(i + 2);
  if (rest.empty()) return std::nullopt;
  const char c = rest[0];
  if (c == 'R' || c == '&' || c == '+' || is_ascii_digit(c))
    return error_at(pattern, std::string("unknown extension ?") + c, i + 1);
  if (rest.starts_with("P>")) return error_at(pattern, "unknown extension ?P>", i + 1);
  // (?-1) is a relative call to the engine and a flag group without its flag to Python.
  if (c == '-' && rest.size() > 1 && is_ascii_digit(rest[1])) return error_at(pattern, "missing flag", i + 3);
  return std::nullopt;
}

// The character of the escape \u, \U or \N{...} starting at pattern[i] (the
// backslash), with the count of bytes it takes; the re.error of a short,
// out-of-range or unknown one.
PyResultOf<std::pair<char32_t, size_t>> character_escape(std::string_view pattern, size_t i) {
  const char kind = pattern[i + 1];
  if (kind == 'N') {
    if (i + 2 >= pattern.size() || pattern[i + 2] != '{') return re_error("missing {");
    const size_t close = pattern.find('}', i + 3);
    if (close == std::string_view::npos) return re_error("missing }, unterminated name");
    const std::string_view name = pattern.substr(i + 3, close - i - 3);
    if (name.empty()) return re_error("missing character name");
    std::optional<char32_t> cp = uchar_from_name(name);
    if (!cp) return re_error("undefined character name '" + std::string(name) + "'");
    return std::pair<char32_t, size_t>{*cp, close + 1 - i};
  }
  const size_t digits = kind == 'u' ? 4 : 8;
  size_t have = 0;
  char32_t cp = 0;
  while (have < digits && i + 2 + have < pattern.size() && is_hex_digit(pattern[i + 2 + have])) {
    const char h = pattern[i + 2 + have];
    const char32_t v = is_ascii_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
    cp = cp * 16 + v;
    ++have;
  }
  const std::string text(pattern.substr(i, 2 + have));
  if (have < digits) return re_error("incomplete escape " + text);
  if (cp > 0x10FFFF) return re_error("bad escape " + text);
  return std::pair<char32_t, size_t>{cp, 2 + digits};
}

}  // namespace

PyResultOf<std::string> re_translate(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 16);
  bool in_class = false;
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 == n) return py_other_error("re.error: bad escape (end of pattern)");
      const char next = pattern[i + 1];
      if (next == 'g') return error_at(pattern, "bad escape \\g", i);
      if (next == 'u' || next == 'U' || next == 'N') {
        const auto [cp, length] = VQ_TRY(character_escape(pattern, i));
        char hex[16];
        std::snprintf(hex, sizeof hex, "\\x{%X}", static_cast<unsigned>(cp));
        out += hex;
        i += length;
        continue;
      }
      if (!in_class && next == 'Z') {
        out += "\\z";
      } else {
        out += c;
        out += pattern[i + 1];
      }
      i += 2;
      continue;
    }
    if (in_class) {
      if (c == '[') {
        out += "\\[";  // no nested classes: a "[" inside one is a member
      } else {
        out += c;
        if (c == ']') in_class = false;
      }
      ++i;
      continue;
    }
    switch (c) {
      case '(':
        if (i + 1 < n && pattern[i + 1] == '?') {
          if (std::optional<PyError> call = group_call_error(pattern, i)) return std::move(*call);
        }
        out += c;
        ++i;
        break;
      case '$':
        out += "(?:\\z|(?=\\n\\z))";
        ++i;
        break;
      case '[':
        out += '[';
        ++i;
        if (i < n && pattern[i] == '^') {
          out += '^';
          ++i;
        }
        // A "]" first in a class is a member, not the end.
        if (i < n && pattern[i] == ']') {
          out += "\\]";
          ++i;
        }
        in_class = true;
        break;
      case '{': {
        size_t close = pattern.find('}', i + 1);
        if (close != std::string_view::npos && is_repetition_body(pattern.substr(i + 1, close - i - 1))) {
          std::string_view body = pattern.substr(i + 1, close - i - 1);
          out += '{';
          if (body.front() == ',') out += '0';
          out += body;
          out += '}';
          i = close + 1;
        } else {
          out += "\\{";
          ++i;
        }
        break;
      }
      case '}':
        out += "\\}";
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
  return out;
}

}  // namespace vq
