// Rewrites a pattern in Python's syntax for the matching engine. Only the
// constructs that the engine reads differently change: "$" (Python's end of
// text or before a final newline, whatever the inline options), "\Z" (end of
// text only) and braces that open no repetition (literal in Python, an error
// or a different quantifier in the engine). Everything is ASCII here, so the
// walk goes byte by byte: the bytes of a multi-byte character are copied as
// they come and never taken for syntax.
#include <string>

#include "py/pyre.h"

namespace vq {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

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
      if (!in_class && pattern[i + 1] == 'Z') {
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
