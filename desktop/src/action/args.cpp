/*
 * Turns the argument words of actions into typed values, or into a sentence that says what was
 * expected. Text is walked one UTF-8 character at a time to trim and split it, then either lowered
 * and compared with fixed words or handed to strict number readers that must consume all of it.
 * The parsers build on each other: parse_quoted relies on parse_duration, which relies on
 * read_f32, and JSON references end in the same reader as typed ones. Nothing is kept between
 * calls, so order does not matter, but the string_view results point into the caller's text.
 */
#include "action/args.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "base/json.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {
namespace {

bool is_ws(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length in bytes of the white-space character at pos, 0 when there is none.
size_t ws_at(std::string_view text, size_t pos) {
  // Bytes that do not decode count as no white space, so callers treat them as part of a word.
  std::optional<Utf8Scalar> s = utf8_decode(text, pos);
  return s && is_ws(s->cp) ? s->len : 0;
}

// Where the first white-space character at or after pos starts, or npos.
size_t find_ws(std::string_view text, size_t pos = 0) {
  while (pos < text.size()) {
    if (ws_at(text, pos) > 0) return pos;
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    // Stepping by whole characters keeps pos on a character boundary; an undecodable byte is
    // passed singly, so the loop always moves on.
    pos += s ? s->len : 1;
  }
  return std::string_view::npos;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool all_digits(std::string_view text) {
  // Refusing the empty text here is what makes a lone "+" fail in read_unsigned.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An unsigned integer: an optional "+" and digits only; none on overflow.
template <class T>
std::optional<T> read_unsigned(std::string_view text) {
  // std::from_chars takes no leading plus, so one is removed first. A second one, or a minus, then
  // fails all_digits.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are already checked, so what can still fail is the range: 4294967296 is refused for
  // uint32_t, while 4294967295 passes.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether the text is digits with an optional point (at least one digit in
// all) and an optional exponent with at least one digit.
bool is_decimal_numeral(std::string_view t) {
  // digits counts both sides of the point together, so "5." and ".5" pass while "." alone does
  // not.
  size_t i = 0, digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Remembering where the exponent's digits begin lets "1e" and "1e+" be refused.
    size_t exp_start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == exp_start) return false;
  }
  // Anything left over, such as the second point of "1.2.3", makes the text no numeral.
  return i == t.size();
}

}  // namespace

std::optional<float> read_f32(std::string_view text) {
  bool negative = false;
  // The sign is taken off before the words are compared, so "-inf" and "+nan" are read too. A
  // second sign, as in "+-1", is neither a word nor a numeral and fails.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  float value = 0;
  if (equals_ascii_lower(text, "inf") || equals_ascii_lower(text, "infinity")) {
    value = INFINITY;
  } else if (equals_ascii_lower(text, "nan")) {
    value = NAN;
  } else {
    // std::from_chars would stop quietly at the first foreign character and has spellings of its
    // own for infinity and NaN; checking the shape first leaves it only plain numerals.
    if (!is_decimal_numeral(text)) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // The error does not tell too large from too small, and value is left untouched. A wider
    // reading decides: 1e39 is above 1 and becomes infinity, 1e-50 is not and becomes zero.
    if (ec == std::errc::result_out_of_range) {
      std::optional<double> wide = parse_decimal_double(text);
      if (!wide) return std::nullopt;
      value = *wide > 1 ? INFINITY : 0.0f;
    } else if (ec != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;
    }
  }
  // The sign goes on last, so it also reaches infinities and zeros: "-0" gives a negative zero.
  return negative ? -value : value;
}

std::string_view trim_ws(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = ws_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  return trim_ws_end(text.substr(begin));
}

std::string_view trim_ws_end(std::string_view text) {
  // The scan runs forward because UTF-8 is decoded from the start of a character. end moves only
  // past characters that are not white space: for "a b  " it becomes 1, then 3, and the result is
  // "a b".
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t n = ws_at(text, pos);
    if (n > 0) {
      pos += n;
      continue;
    }
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    pos += s ? s->len : 1;
    end = pos;
  }
  return text.substr(0, end);
}

bool has_ws(std::string_view text) { return find_ws(text) != std::string_view::npos; }

std::vector<std::string_view> split_ws(std::string_view text) {
  std::vector<std::string_view> pieces;
  // npos means that no word is open. In " ab c" a word opens at 1 and is stored when the space at
  // 3 is met; the next opens at 4.
  size_t start = std::string_view::npos;
  for (size_t pos = 0; pos < text.size();) {
    size_t n = ws_at(text, pos);
    if (n > 0) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
      pos += n;
      continue;
    }
    if (start == std::string_view::npos) start = pos;
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    pos += s ? s->len : 1;
  }
  // A word that reaches the end of the text meets no white space to close it, so it is stored
  // here.
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

std::string remove_ws(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t n = ws_at(text, pos);
    if (n > 0) {
      pos += n;
      continue;
    }
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    // Undecodable bytes are copied one by one, unchanged.
    size_t len = s ? s->len : 1;
    out.append(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<uint64_t> read_whole_number(std::string_view text) { return read_unsigned<uint64_t>(text); }

std::string float_text_plain(float x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // Without a precision, to_chars writes the shortest digits that read back the same. In fixed
  // form the largest float takes 39 digits and the tiniest ones about 50 characters, so 64 bytes
  // hold any finite value and r.ec needs no check.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

FirstWordView split_first_word_view(std::string_view text) {
  text = trim_ws(text);
  if (text.empty()) return {};
  if (text.front() == '"') {
    // The search starts after the opening quote. With no closing one the text falls through to the
    // plain split, so "\"a b" gives the word "\"a" and the rest "b".
    size_t close = text.find('"', 1);
    if (close != std::string_view::npos) return {text.substr(1, close - 1), trim_ws(text.substr(close + 1))};
  }
  size_t ws = find_ws(text);
  if (ws == std::string_view::npos) return {text, {}};
  return {text.substr(0, ws), trim_ws(text.substr(ws))};
}

FirstWord split_first_word(std::string_view text) {
  // The views are copied into strings, so this result may outlive the text.
  FirstWordView first = split_first_word_view(text);
  return {std::string(first.word), std::string(first.rest)};
}

BasicResult<QuotedText, std::string> parse_quoted(std::string_view text) {
  text = trim_ws(text);
  // A blank text is no error here: it gives an empty text without a duration.
  if (text.empty()) return QuotedText{};
  if (text.front() == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return std::string("the text has no closing quote");
    // What stands between the quotes is kept as it is, inner spaces included, and may be empty.
    QuotedText q{std::string(text.substr(1, close - 1)), std::nullopt};
    std::string_view after = trim_ws(text.substr(close + 1));
    if (!after.empty()) {
      // After a closing quote only a duration may follow, so anything else is refused. Without
      // quotes a last word that is no duration simply stays part of the text.
      q.seconds = parse_duration(after);
      if (!q.seconds) return fmt::format("\"{}\": write the time as 3s or 1500ms", after);
    }
    return q;
  }
  // The last word is a duration only when it is a word of its own.
  size_t last_ws = std::string_view::npos;
  // White-space characters differ in length, so each step goes on by the length of the one just
  // found. The text is trimmed, so a word always follows last_ws: "Results 2s" gives last_ws 7 and
  // the last word "2s".
  for (size_t pos = find_ws(text); pos != std::string_view::npos; pos = find_ws(text, pos + ws_at(text, pos)))
    last_ws = pos;
  // A single word is the text itself, even when it looks like a duration: "2s" gives the text "2s"
  // and no seconds.
  if (last_ws == std::string_view::npos) return QuotedText{std::string(text), std::nullopt};
  std::string_view last = text.substr(last_ws + ws_at(text, last_ws));
  std::optional<float> seconds = parse_duration(last);
  if (!seconds) return QuotedText{std::string(text), std::nullopt};
  return QuotedText{std::string(trim_ws(text.substr(0, last_ws))), seconds};
}

BasicResult<ArgText, std::string> require_text(std::string_view text, std::string_view what) {
  text = trim_ws(text);
  if (text.empty()) return fmt::format("give {}", what);
  return ArgText{std::string(text)};
}

BasicResult<uint32_t, std::string> parse_fps(std::string_view text) {
  std::string_view t = trim_ws(text);
  while (ends_with(t, "fps")) t.remove_suffix(3);
  // Trimmed a second time because "30 fps" without its suffix is "30 ".
  std::optional<uint32_t> fps = read_unsigned<uint32_t>(trim_ws(t));
  if (!fps || *fps < 1 || *fps > 120) return fmt::format("\"{}\": frames a second, 1 to 120", text);
  return *fps;
}

BasicResult<ShowHide, std::string> parse_show_hide(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  if (t.empty() || t == "toggle") return ShowHide::Toggle;
  if (t == "on" || t == "show" || t == "open" || t == "true") return ShowHide::Show;
  if (t == "off" || t == "hide" || t == "close" || t == "false") return ShowHide::Hide;
  return fmt::format("\"{}\": use show, hide or toggle", t);
}

std::string quote_if_spaced(std::string_view text) {
  // The quotes let split_first_word take a text such as Final results back as one word. An empty
  // text gets none.
  if (has_ws(text)) return fmt::format("\"{}\"", text);
  return std::string(text);
}

BasicResult<Panel, std::string> parse_panel(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  if (t == "input" || t == "inputs") return Panel::Inputs;
  if (t == "figure" || t == "figures") return Panel::Figures;
  if (t == "explanation" || t == "meaning" || t == "details" || t == "what this means") return Panel::Explanation;
  return fmt::format("\"{}\": use inputs, figures or explanation", t);
}

std::string_view panel_word(Panel panel) {
  // There is no default label, so a compiler can warn when a new Panel has no case here.
  switch (panel) {
    case Panel::Inputs: return "inputs";
    case Panel::Figures: return "figures";
    case Panel::Explanation: break;
  }
  return "explanation";
}

std::optional<float> parse_duration(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  std::optional<float> seconds;
  // "ms" must be tested before "s", since "1500ms" ends in both; the other way round "1500m" would
  // be left and refused. Here 1500 becomes 1.5 seconds.
  if (ends_with(t, "ms")) {
    std::optional<float> ms = read_f32(std::string_view(t).substr(0, t.size() - 2));
    if (ms) seconds = *ms / 1000.0f;
  } else if (ends_with(t, "s")) {
    seconds = read_f32(std::string_view(t).substr(0, t.size() - 1));
  }
  // Written so that NaN fails.
  if (!seconds || !(std::isfinite(*seconds) && *seconds >= 0 && *seconds <= 600)) return std::nullopt;
  return seconds;
}

BasicResult<WindowSize, std::string> parse_window_size(std::string_view text) {
  std::string_view t = trim_ws(text);
  // The first x of either case splits the text. Later ones stay in the height and make it
  // unreadable, and without any both sides stay empty, so all these cases share one refusal.
  size_t x = t.find_first_of("xX");
  std::optional<float> width, height;
  if (x != std::string_view::npos) {
    width = read_f32(trim_ws(t.substr(0, x)));
    height = read_f32(trim_ws(t.substr(x + 1)));
  }
  if (!width || !height) return fmt::format("\"{}\": write the size as WIDTHxHEIGHT, e.g. 1600x1000", text);
  float w = *width, h = *height;
  // The bounds are stated positively and then negated, because read_f32 lets "nan" through and
  // every comparison with NaN is false.
  if (!(w >= 640 && w <= kLargestWindowWidth && h >= 480 && h <= kLargestWindowHeight))
    return fmt::format("{}x{}: the window is between 640x480 and 7680x4320", float_text_plain(w), float_text_plain(h));
  return WindowSize{w, h};
}

std::optional<std::string> text_of_keys(const JsonValue& object, std::initializer_list<std::string_view> keys) {
  // The order of the keys given decides, not their order in the object.
  for (std::string_view key : keys) {
    const JsonValue* v = object.find(key);
    if (!v) continue;
    switch (v->kind()) {
      case JsonKind::String: return v->as_string();
      case JsonKind::Number: return v->number_text();
      case JsonKind::Bool: return std::string(v->as_bool() ? "true" : "false");
      // This break leaves only the switch, so the loop goes on to the next key.
      case JsonKind::Null:
      case JsonKind::Array:
      case JsonKind::Object: break;
    }
  }
  return std::nullopt;
}

BasicResult<ThemeChoice, std::string> parse_theme_choice(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  if (t.empty() || t == "toggle") return ThemeChoice::Toggle;
  if (t == "light") return ThemeChoice::Light;
  if (t == "dark") return ThemeChoice::Dark;
  return fmt::format("\"{}\": use dark, light or toggle", t);
}

BasicResult<uint64_t, std::string> parse_wait(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  // number is a view into t, which therefore must stay unchanged until the value is read.
  std::string_view number = t;
  double factor = 1;
  if (ends_with(t, "ms")) {
    number.remove_suffix(2);
  } else if (ends_with(t, "s")) {
    number.remove_suffix(1);
    factor = 1000;
  }
  // Trimming here allows a space before the unit: "2 s" leaves "2", and the factor 1000 makes it
  // 2000. parse_duration does not allow that space.
  std::optional<double> value = parse_decimal_double(trim_ws(number));
  // Written so that NaN fails; an infinity fails on the ten minutes.
  if (value && *value >= 0) {
    double ms = factor * *value;
    // The limit is checked before the cast, since converting a double outside the range of
    // uint64_t is undefined.
    if (ms <= 600000) return static_cast<uint64_t>(std::round(ms));
  }
  return fmt::format("\"{}\": wait idle, or a time such as 500, 500ms or 2s (at most 10 minutes)", text);
}

BasicResult<ArgText, std::string> parse_scroll_area(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  // t is moved from only on a match, and the function returns at once, so no later comparison sees
  // the emptied string.
  for (std::string_view area : {"home", "model", "answer", "inputs", "navigation", "explanation"})
    if (t == area) return ArgText{std::move(t)};
  return fmt::format("\"{}\" does not scroll: use one of navigation, home, model, answer, inputs, explanation", text);
}

BasicResult<ScrollAmount, std::string> parse_scroll_amount(std::string_view text) {
  std::string t = lower_ascii(trim_ws(text));
  if (t == "up") return ScrollAmount::by(-300);
  if (t == "down") return ScrollAmount::by(300);
  if (t == "top") return ScrollAmount::top();
  if (t == "bottom" || t == "end") return ScrollAmount::bottom();
  std::optional<float> points = read_f32(t);
  // "inf" and "nan" are numbers to read_f32 but no distance to scroll.
  if (points && std::isfinite(*points)) return ScrollAmount::by(*points);
  return fmt::format("\"{}\": give points (positive scrolls down), top or bottom", t);
}

std::string seconds_suffix(std::optional<float> seconds) {
  if (!seconds) return {};
  // The leading space lets this be appended to a text: "Results" with 2 seconds becomes "Results
  // 2s", the form parse_quoted reads.
  return fmt::format(" {}s", float_text_plain(*seconds));
}

BasicResult<ScreenRef, std::string> parse_screen_ref(std::string_view text) {
  text = trim_ws(text);
  if (text.empty()) return std::string("give a number (from 1) or words of a title");
  // A text of digits only is a number, even if a title looks the same. Digits too large for 64
  // bits give none here and are taken as a title.
  if (std::optional<uint64_t> n = read_unsigned<uint64_t>(text)) {
    if (*n == 0) return std::string("numbers count from 1");
    return ScreenRef::numbered(*n);
  }
  return ScreenRef::titled(std::string(text));
}

BasicResult<ScreenRef, std::string> screen_ref_from_json(const JsonValue& object) {
  for (std::string_view key : {"index", "number"}) {
    const JsonValue* v = object.find(key);
    // The first of the two keys that is present decides. A bad value is refused and does not fall
    // back to the title, and an index given as a string counts as bad.
    if (!v) continue;
    // JSON numbers carry no "+", so this takes digits only; 2.0 and 1e2 fail.
    std::optional<uint64_t> n;
    if (v->is_number()) n = read_unsigned<uint64_t>(v->number_text());
    if (!n || *n == 0) return fmt::format("\"{}\" is a whole number from 1", key);
    return ScreenRef::numbered(*n);
  }
  // The words go through the same reader as typed text, so a title of "3" refers to item 3.
  if (std::optional<std::string> words = text_of_keys(object, {"title", "name", "text"}))
    return parse_screen_ref(*words);
  return std::string("give \"index\" (from 1) or \"title\"");
}

}  // namespace vq
