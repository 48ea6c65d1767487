#pragma once
// The argument words of actions: a panel, show or hide, a theme, a scroll area
// and amount, a window size, a waiting time, frames a second, a duration, a
// reference to something on screen, a text that may be quoted. The text form
// of actions, their JSON form, script files and intent recognition all read
// arguments through these parsers, so a word is accepted, and a refusal is
// worded, the same way everywhere.
//
// Every parser is a pure function of its argument. A refusal is one English
// sentence saying what was expected, handed on unchanged by the callers.
// White space is Unicode's White_Space everywhere; "lower-cased" means the
// ASCII letters only.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vq {

class JsonValue;

enum class ThemeChoice { Light, Dark, Toggle };
enum class ShowHide { Hide, Show, Toggle };
// A tab of the open capability.
enum class Panel { Inputs, Figures, Explanation };

// How far to scroll: by points (positive scrolls down), or to an end.
struct ScrollAmount {
  enum class Kind { Points, Top, Bottom };
  Kind kind = Kind::Top;
  float points = 0;  // Points only
  static ScrollAmount by(float points) { return {Kind::Points, points}; }
  static ScrollAmount top() { return {Kind::Top, 0}; }
  static ScrollAmount bottom() { return {Kind::Bottom, 0}; }
  friend bool operator==(const ScrollAmount&, const ScrollAmount&) = default;
};

// An item on screen: its number counted from 1, or words of its title (the
// trimmed argument with its case; never empty).
struct ScreenRef {
  enum class Kind { Number, Words };
  Kind kind = Kind::Number;
  uint64_t number = 0;  // Number only, at least 1
  std::string words;    // Words only
  static ScreenRef numbered(uint64_t n) { return {Kind::Number, n, {}}; }
  static ScreenRef titled(std::string w) { return {Kind::Words, 0, std::move(w)}; }
  friend bool operator==(const ScreenRef&, const ScreenRef&) = default;
};

// A window's inner size in points.
struct WindowSize {
  float width = 0;
  float height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A text that a parser hands back (a required text, a scroll area's name).
struct ArgText {
  std::string text;
};

// A text with an optional duration at its end.
struct QuotedText {
  std::string text;
  std::optional<float> seconds;
};

// A text split at its first word.
struct FirstWord {
  std::string word;
  std::string rest;  // trimmed
};

// The text without white space at both ends.
std::string_view trim_ws(std::string_view text);
// The text without white space at its end.
std::string_view trim_ws_end(std::string_view text);
// Whether the text holds a white-space character.
bool has_ws(std::string_view text);
// The pieces of the text between runs of white space, in order (none for a blank text).
std::vector<std::string_view> split_ws(std::string_view text);
// The text with every white-space character removed.
std::string remove_ws(std::string_view text);
// The text with the ASCII letters A to Z lowered; every other byte kept.
std::string lower_ascii(std::string_view text);

// A whole number: an optional "+" and ASCII digits only; none for anything
// else and on overflow.
std::optional<uint64_t> read_whole_number(std::string_view text);

// A 32-bit float as a standard decimal reader takes it: a sign, digits,
// point, exponent, or the words inf, infinity and nan in any case. The value
// is rounded once, from the decimal text to the float; magnitudes beyond the
// range give an infinity, those too small a zero. None for anything else.
std::optional<float> read_f32(std::string_view text);

// The shortest decimal text that reads back as the same 32-bit float, never
// with an exponent and without a fractional part when whole ("1600", "2.5",
// "-300", "0.0000001"); "NaN", "inf" and "-inf" for the others. Never fails.
std::string float_text_plain(float x);

// The first word of the trimmed text and the trimmed rest. A text that begins
// with a double quote closed later gives the words between the quotes as they
// are; otherwise the word runs to the first white space. Never fails.
FirstWord split_first_word(std::string_view text);

// split_first_word as views into the text, which must outlive them.
struct FirstWordView {
  std::string_view word;
  std::string_view rest;  // trimmed
};
FirstWordView split_first_word_view(std::string_view text);

// The text and the duration that ends it: a double-quoted text with an
// optional duration after the closing quote, or words whose last word may be
// a duration ("Results 2s"). Fails with "the text has no closing quote" or
// "\"{}\": write the time as 3s or 1500ms" (the text after the quote, trimmed).
BasicResult<QuotedText, std::string> parse_quoted(std::string_view text);

// The trimmed text; fails with "give {what}" when it is empty.
BasicResult<ArgText, std::string> require_text(std::string_view text, std::string_view what);

// Frames a second, 1 to 120, with any "fps" after the number; fails with
// "\"{}\": frames a second, 1 to 120" quoting the argument unchanged.
BasicResult<uint32_t, std::string> parse_fps(std::string_view text);

// Show, hide or toggle (an empty text toggles); fails with
// "\"{}\": use show, hide or toggle" quoting the lowered text.
BasicResult<ShowHide, std::string> parse_show_hide(std::string_view text);

// The text between double quotes when it holds white space, else unchanged.
std::string quote_if_spaced(std::string_view text);

// A tab; fails with "\"{}\": use inputs, figures or explanation" quoting the
// lowered text (the empty text too).
BasicResult<Panel, std::string> parse_panel(std::string_view text);
// The panel's word: "inputs", "figures" or "explanation".
std::string_view panel_word(Panel panel);

// Seconds from "3s", "1.5S" or "1500ms": finite, 0 to 600, no white space
// before the suffix; none for anything else.
std::optional<float> parse_duration(std::string_view text);

// The largest window, in points: a larger one costs gigabytes of pixels.
constexpr float kLargestWindowWidth = 7680;
constexpr float kLargestWindowHeight = 4320;

// WIDTHxHEIGHT in points within 640x480 to 7680x4320; fails with
// "\"{}\": write the size as WIDTHxHEIGHT, e.g. 1600x1000" (the argument
// unchanged) or "{}x{}: the window is between 640x480 and 7680x4320".
BasicResult<WindowSize, std::string> parse_window_size(std::string_view text);

// The first of the keys that the object holds as a string (unchanged), a
// number (its text as written) or a boolean ("true", "false"); null, lists
// and objects are passed over. None when no key gives a text.
std::optional<std::string> text_of_keys(const JsonValue& object, std::initializer_list<std::string_view> keys);

// Light, dark or toggle (an empty text toggles); fails with
// "\"{}\": use dark, light or toggle" quoting the lowered text.
BasicResult<ThemeChoice, std::string> parse_theme_choice(std::string_view text);

// Milliseconds from "500", "500ms" or "2s", at most ten minutes, rounded half
// away from zero; fails with "\"{}\": wait idle, or a time such as 500, 500ms
// or 2s (at most 10 minutes)" quoting the argument unchanged.
BasicResult<uint64_t, std::string> parse_wait(std::string_view text);

// The lowered name of one of the six scrolling areas; fails with
// "\"{}\" does not scroll: use one of {}" quoting the argument unchanged.
BasicResult<ArgText, std::string> parse_scroll_area(std::string_view text);

// Points, "up", "down", "top", "bottom" or "end"; fails with
// "\"{}\": give points (positive scrolls down), top or bottom" (lowered text).
BasicResult<ScrollAmount, std::string> parse_scroll_amount(std::string_view text);

// " {}s" with the seconds, or the empty text.
std::string seconds_suffix(std::optional<float> seconds);

// A number from 1, or the words of a title; fails with "give a number (from 1)
// or words of a title" (empty) or "numbers count from 1" (0).
BasicResult<ScreenRef, std::string> parse_screen_ref(std::string_view text);

// The reference of a JSON step: "index" or "number" as a whole number from 1,
// else the text of "title", "name" or "text" read as by parse_screen_ref;
// fails with "\"{}\" is a whole number from 1" (the key) or
// "give \"index\" (from 1) or \"title\"".
BasicResult<ScreenRef, std::string> screen_ref_from_json(const JsonValue& object);

}  // namespace vq
