/*
 * Reads JSON text into JsonValue trees and writes such trees back as text. Parser descends
 * recursively with one shared position; a failing step records its message and offset and returns
 * false, which unwinds to run(), where the offset becomes a line and column. Writer walks a tree
 * the same way and hands over its text only when the whole walk succeeds. Numbers stay as text
 * throughout, and scan_number is the one grammar check that parser, writer and json_number share.
 * Both directions also share the UTF-8 check and the nesting limit.
 */
#include "base/json.h"
#include "base/ascii.h"
#include "base/numtext.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vq {
namespace {

// Length of the well-formed UTF-8 sequence that starts at s[pos], or 0 when the
// bytes there are not one (overlong forms, encoded surrogates and values above
// U+10FFFF included).
size_t utf8_sequence_length(std::string_view s, size_t pos) {
  // Past the end, byte gives 0x100, which is no continuation byte and lies above each upper bound
  // below, so a sequence cut off by the end of the text fails without separate length checks.
  auto byte = [&](size_t i) -> unsigned { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0x100u; };
  auto cont = [&](size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
  unsigned b0 = byte(pos);
  if (b0 < 0x80) return 1;
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(pos + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned b1 = byte(pos + 1);
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b0 == 0xED ? 0x9F : 0xBF;  // ED A0..BF would encode a surrogate
    return (b1 >= lo && b1 <= hi && cont(pos + 2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned b1 = byte(pos + 1);
    // After F0 a second byte under 0x90 would be overlong; after F4 one above 0x8F would pass
    // U+10FFFF.
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return (b1 >= lo && b1 <= hi && cont(pos + 2) && cont(pos + 3)) ? 4 : 0;
  }
  return 0;
}

// Does no checking, so cp must be a valid character and not a surrogate, as parse_escape makes
// sure. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Moves pos over one number of the JSON grammar. On failure pos is left at the
// character that breaks the grammar.
bool scan_number(std::string_view s, size_t& pos) {
  // Reading past the end yields NUL, which matches no digit, sign, point or exponent letter, so
  // the scan stops there by itself.
  auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
  if (at(pos) == '-') ++pos;
  if (at(pos) == '0') {
    ++pos;
    // A leading zero stands alone: 01 is not a number.
    if (is_ascii_digit(at(pos))) return false;
  } else if (is_ascii_digit(at(pos))) {
    while (is_ascii_digit(at(pos))) ++pos;
  } else {
    return false;
  }
  if (at(pos) == '.') {
    ++pos;
    if (!is_ascii_digit(at(pos))) return false;
    while (is_ascii_digit(at(pos))) ++pos;
  }
  if (at(pos) == 'e' || at(pos) == 'E') {
    ++pos;
    if (at(pos) == '+' || at(pos) == '-') ++pos;
    if (!is_ascii_digit(at(pos))) return false;
    while (is_ascii_digit(at(pos))) ++pos;
  }
  // Only a prefix has been matched: for "12x" this is true with pos at the 'x'. Callers that need
  // a whole number must compare pos with the length.
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parser for a single text. Each parse method starts at pos_ and, on success, leaves it just
// after what it read.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  JsonParseResult run() {
    JsonParseResult r;
    JsonValue root;
    if (parse_value(root, 0)) {
      skip_ws();
      // A complete value is not enough: "1 2" fails here, and r.value is assigned only once the
      // input is used up.
      if (pos_ == s_.size()) {
        r.value = std::move(root);
        return r;
      }
      fail("trailing characters", pos_);
    }
    r.message = message_;
    place(error_pos_, r.line, r.column);
    return r;
  }

 private:
  // A view, so the text has to outlive the parser; json_parse keeps both within one call.
  std::string_view s_;
  size_t pos_ = 0;
  const char* message_ = "";
  size_t error_pos_ = 0;

  // Returns false so that a caller can record the error and leave in one statement. Callers pass
  // that false on without calling fail again, so the innermost error is the one reported.
  bool fail(const char* message, size_t at) {
    message_ = message;
    error_pos_ = at;
    return false;
  }

  // Everything before a failure has been read as valid UTF-8, so counting the
  // bytes that start a sequence counts characters.
  void place(size_t at, size_t& line, size_t& column) const {
    line = 1;
    column = 1;
    for (size_t i = 0; i < at && i < s_.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++column;
      }
    }
  }

  bool at_end() const { return pos_ >= s_.size(); }

  void skip_ws() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  // depth is the number of arrays and objects already open around this value, 0 for the root.
  bool parse_value(JsonValue& out, int depth) {
    skip_ws();
    if (at_end()) return fail("unexpected end of input", pos_);
    char c = s_[pos_];
    switch (c) {
      case '{':
        return parse_object(out, depth);
      case '[':
        return parse_array(out, depth);
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = JsonValue(std::move(text));
        return true;
      }
      case 't':
        return parse_literal("true", JsonValue(true), out);
      case 'f':
        return parse_literal("false", JsonValue(false), out);
      case 'n':
        return parse_literal("null", JsonValue(), out);
      default:
        break;
    }
    if (c == '-' || is_ascii_digit(c)) {
      size_t start = pos_;
      if (!scan_number(s_, pos_)) return fail("invalid number", pos_);
      // The digits are kept as written, so long or very large numbers lose nothing in reading.
      out = JsonValue(JsonNumber{std::string(s_.substr(start, pos_ - start))});
      return true;
    }
    return fail("expected value", pos_);
  }

  bool parse_literal(std::string_view word, JsonValue value, JsonValue& out) {
    // Only the word itself is compared. In "truex" the literal is accepted and the 'x' is then
    // refused by whoever reads on: run(), parse_array or parse_object.
    if (s_.substr(pos_, word.size()) != word) return fail("invalid literal", pos_);
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  bool parse_array(JsonValue& out, int depth) {
    // Tested before descending, which bounds the recursion on hostile or broken input;
    // kJsonMaxDepth levels are accepted and one more is not.
    if (depth >= kJsonMaxDepth) return fail("nesting too deep", pos_);
    ++pos_;  // [
    JsonArray items;
    skip_ws();
    // The empty array is settled before the loop. Inside the loop a value must follow each comma,
    // so "[1,]" fails with "expected value" at the bracket.
    if (!at_end() && s_[pos_] == ']') {
      ++pos_;
      out = JsonValue(std::move(items));
      return true;
    }
    for (;;) {
      JsonValue item;
      if (!parse_value(item, depth + 1)) return false;
      items.push_back(std::move(item));
      skip_ws();
      if (at_end()) return fail("unexpected end of input", pos_);
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        out = JsonValue(std::move(items));
        return true;
      }
      return fail("expected ',' or ']'", pos_);
    }
  }

  bool parse_object(JsonValue& out, int depth) {
    if (depth >= kJsonMaxDepth) return fail("nesting too deep", pos_);
    ++pos_;  // {
    JsonObject members;
    skip_ws();
    if (!at_end() && s_[pos_] == '}') {
      ++pos_;
      out = JsonValue(std::move(members));
      return true;
    }
    for (;;) {
      skip_ws();
      if (at_end()) return fail("unexpected end of input", pos_);
      // This also refuses a trailing comma, since after ',' the loop comes back here and finds '}'
      // instead of a quote.
      if (s_[pos_] != '"') return fail("expected member name", pos_);
      JsonMember member;
      if (!parse_string(member.name)) return false;
      skip_ws();
      if (at_end()) return fail("unexpected end of input", pos_);
      if (s_[pos_] != ':') return fail("expected ':'", pos_);
      ++pos_;
      if (!parse_value(member.value, depth + 1)) return false;
      // Repeated names are not merged: each member is kept, in the order of the text, and
      // JsonValue::find returns the first.
      members.push_back(std::move(member));
      skip_ws();
      if (at_end()) return fail("unexpected end of input", pos_);
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        out = JsonValue(std::move(members));
        return true;
      }
      return fail("expected ',' or '}'", pos_);
    }
  }

  // Reads the four hex digits after "\u" at pos_; -1 when they are not hex.
  int read_hex4(size_t at) const {
    // at must not be past the end, or this unsigned subtraction would wrap. parse_escape ensures
    // that for both of its calls.
    if (s_.size() - at < 4) return -1;
    int v = 0;
    for (size_t i = 0; i < 4; ++i) {
      int h = hex_value(s_[at + i]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // Expects pos_ at the opening quote and appends the decoded text to out. On failure out may hold
  // part of the string, which the callers drop.
  bool parse_string(std::string& out) {
    // An unterminated string is reported at its opening quote, which is where
    // the reader has to look; the end of the input tells them nothing.
    size_t open = pos_;
    ++pos_;
    for (;;) {
      if (at_end()) return fail("unterminated string", open);
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!parse_escape(out, open)) return false;
        continue;
      }
      // Raw control characters, line breaks included, have to be escaped inside a JSON string.
      if (c < 0x20) return fail("control character in string", pos_);
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      size_t n = utf8_sequence_length(s_, pos_);
      if (n == 0) return fail("invalid UTF-8 in string", pos_);
      out.append(s_.substr(pos_, n));
      pos_ += n;
    }
  }

  // Decodes one escape, with pos_ at the backslash. Input that ends right after the backslash is
  // reported at open, like other unterminated strings; the remaining errors point at the
  // backslash.
  bool parse_escape(std::string& out, size_t open) {
    size_t backslash = pos_;
    ++pos_;
    if (at_end()) return fail("unterminated string", open);
    char e = s_[pos_++];
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default:
        return fail("invalid escape", backslash);
    }
    int unit = read_hex4(pos_);
    if (unit < 0) return fail("invalid \\u escape", backslash);
    pos_ += 4;
    uint32_t cp = static_cast<uint32_t>(unit);
    // A low surrogate is consumed together with its high one below, so meeting one first means
    // that it has no partner.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate in \\u escape", backslash);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate only stands for a character together with the low
      // surrogate escaped right after it.
      int low = -1;
      // The length test comes first to guard both index reads. When no second escape follows, low
      // stays -1 and fails the range test.
      if (s_.size() - pos_ >= 2 && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') low = read_hex4(pos_ + 2);
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate in \\u escape", backslash);
      // Six characters: the backslash, the 'u' and four hex digits of the second escape.
      pos_ += 6;
      // Each surrogate carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }
};

// Builds the text in out_ while walking the tree. A failure leaves partial text there, which run()
// does not hand out.
class Writer {
 public:
  Writer(JsonStyle style, bool lossy) : pretty_(style == JsonStyle::Pretty), lossy_(lossy) {}

  JsonWriteResult run(const JsonValue& v) {
    JsonWriteResult r;
    if (write(v, 0)) {
      r.text = std::move(out_);
    } else {
      r.error = error_;
    }
    return r;
  }

 private:
  bool pretty_;
  bool lossy_;  // bytes that are not UTF-8 written as U+FFFD
  std::string out_;
  const char* error_ = "";

  bool fail(const char* message) {
    error_ = message;
    return false;
  }

  void newline_indent(int depth) {
    out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool write(const JsonValue& v, int depth) {
    switch (v.kind()) {
      case JsonKind::Null:
        out_ += "null";
        return true;
      case JsonKind::Bool:
        out_ += v.as_bool() ? "true" : "false";
        return true;
      case JsonKind::Number: {
        const std::string& t = v.number_text();
        size_t end = 0;
        // The text is checked again because a JsonNumber can be built from any string. The test of
        // end refuses text with only a valid prefix, such as "1x".
        if (!scan_number(t, end) || end != t.size()) return fail("invalid number text");
        out_ += t;
        return true;
      }
      case JsonKind::String:
        return write_string(v.as_string());
      case JsonKind::Array: {
        // The same limit as in parse_array and parse_object, so the output is never nested too
        // deep for json_parse.
        if (depth >= kJsonMaxDepth) return fail("nesting too deep");
        const JsonArray& items = v.items();
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
          if (i > 0) out_ += ',';
          if (pretty_) newline_indent(depth + 1);
          if (!write(items[i], depth + 1)) return false;
        }
        // An empty array stays "[]" in the pretty style too, as no line was opened for an item.
        if (pretty_ && !items.empty()) newline_indent(depth);
        out_ += ']';
        return true;
      }
      case JsonKind::Object: {
        if (depth >= kJsonMaxDepth) return fail("nesting too deep");
        const JsonObject& members = v.members();
        out_ += '{';
        for (size_t i = 0; i < members.size(); ++i) {
          if (i > 0) out_ += ',';
          if (pretty_) newline_indent(depth + 1);
          if (!write_string(members[i].name)) return false;
          out_ += pretty_ ? ": " : ":";
          if (!write(members[i].value, depth + 1)) return false;
        }
        if (pretty_ && !members.empty()) newline_indent(depth);
        out_ += '}';
        return true;
      }
    }
    // Reached only if kind() returns something outside the cases above.
    return fail("invalid value");
  }

  // Writes member names as well as string values. Valid UTF-8 is copied unescaped; only quotes,
  // backslashes and control characters below 0x20 are escaped.
  bool write_string(std::string_view s) {
    out_ += '"';
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        size_t n = utf8_sequence_length(s, i);
        if (n == 0 && lossy_) {
          out_ += "\xEF\xBF\xBD";
          // Moves on by a single byte, so each bad byte gets its own U+FFFD: a sequence cut off
          // after E2 82 gives two.
          ++i;
          continue;
        }
        if (n == 0) return fail("invalid UTF-8 in string");
        out_.append(s.substr(i, n));
        i += n;
        continue;
      }
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (c < 0x20) {
            out_ += fmt::format("\\u{:04x}", c);
          } else {
            out_ += static_cast<char>(c);
          }
      }
      ++i;
    }
    out_ += '"';
    return true;
  }
};

// Returned by the accessors below when the value is of another kind. They return references, so
// the empty objects must outlive the call.
const std::string kEmptyString;
const JsonArray kEmptyArray;
const JsonObject kEmptyObject;

}  // namespace

// False for any kind other than a bool, so a caller that must tell false from a wrong kind has to
// look at kind().
bool JsonValue::as_bool() const {
  const bool* b = std::get_if<bool>(&v_);
  return b != nullptr && *b;
}

const std::string& JsonValue::number_text() const {
  const JsonNumber* n = std::get_if<JsonNumber>(&v_);
  return n != nullptr ? n->text : kEmptyString;
}

const std::string& JsonValue::as_string() const {
  const std::string* s = std::get_if<std::string>(&v_);
  return s != nullptr ? *s : kEmptyString;
}

const JsonArray& JsonValue::items() const {
  const JsonArray* a = std::get_if<JsonArray>(&v_);
  return a != nullptr ? *a : kEmptyArray;
}

const JsonObject& JsonValue::members() const {
  const JsonObject* o = std::get_if<JsonObject>(&v_);
  return o != nullptr ? *o : kEmptyObject;
}

// A linear search. A value that is not an object has no members here and gives nullptr; the
// pointer refers into this value and lasts only as long as the member does.
const JsonValue* JsonValue::find(std::string_view name) const {
  for (const JsonMember& m : members()) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

// The whole text has to be one number: "01", "+1", "1." and text with spaces around it give
// nullopt.
std::optional<JsonValue> json_number(std::string_view text) {
  size_t end = 0;
  if (!scan_number(text, end) || end != text.size()) return std::nullopt;
  return JsonValue(JsonNumber{std::string(text)});
}

JsonValue json_number_from_i64(int64_t n) {
  // The longest int64_t takes 20 characters, 19 digits and a sign, so to_chars cannot run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  return JsonValue(JsonNumber{std::string(buf, r.ptr)});
}

JsonValue json_number_from_double(double d) {
  // JSON has no notation for infinities or NaN, so they become null.
  if (!std::isfinite(d)) return JsonValue();
  if (d == 0) return JsonValue(JsonNumber{std::signbit(d) ? "-0.0" : "0.0"});
  // The shortest digits that read back as d, with the decimal exponent of the
  // first digit; the layout is chosen from those.
  const DecimalDigits shortest = *shortest_double_digits(d);
  const bool negative = shortest.negative;
  const std::string& digits = shortest.digits;
  const int e = shortest.exponent;

  std::string text = negative ? "-" : "";
  // With e from -5 to 15 the number is written out in full, otherwise with an exponent: 1e15
  // becomes 1000000000000000.0 and 1e16 becomes 1e+16.
  if (e >= -5 && e <= 15) {
    if (e < 0) {
      text += "0.";
      // Digits "125" with e = -3 need two zeros after the point, giving 0.00125.
      text.append(static_cast<size_t>(-e - 1), '0');
      text += digits;
    } else if (digits.size() <= static_cast<size_t>(e) + 1) {
      text += digits;
      text.append(static_cast<size_t>(e) + 1 - digits.size(), '0');
      text += ".0";
    } else {
      // The point falls inside the digits: "125" with e = 1 splits into "12" and "5", giving 12.5.
      text += digits.substr(0, static_cast<size_t>(e) + 1);
      text += '.';
      text += digits.substr(static_cast<size_t>(e) + 1);
    }
  } else {
    text += digits[0];
    // A single digit gets no point, so the result is 1e+16 and not 1.e+16; "15" with e = 300 gives
    // 1.5e+300.
    if (digits.size() > 1) {
      text += '.';
      text += digits.substr(1);
    }
    text += fmt::format("e{}{}", e < 0 ? '-' : '+', std::abs(e));
  }
  return JsonValue(JsonNumber{std::move(text)});
}

std::string JsonParseResult::error() const {
  if (ok()) return {};
  return fmt::format("{} at line {} column {}", message, line, column);
}

JsonParseResult json_parse(std::string_view text) { return Parser(text).run(); }

JsonWriteResult json_write(const JsonValue& v, JsonStyle style) { return Writer(style, false).run(v); }

// Fails no string for bad UTF-8, but invalid number text and too deep nesting still fail.
JsonWriteResult json_write_lossy(const JsonValue& v, JsonStyle style) { return Writer(style, true).run(v); }

}  // namespace vq
