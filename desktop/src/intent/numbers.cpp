/*
 * Reads numbers and positions out of a request's words and writes numbers as action text.
 * parse_number_words takes one numeric word as typed, or lets read_number_words add up number
 * words and format_number write their text, and then looks for a unit right after them.
 * ordinal_reference is a separate scan over the whole request for a position. No state is kept;
 * the word count returned with a number covers its unit too, so a caller can move on by it.
 */
#include "intent/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "action/args.h"
#include "base/ascii.h"
#include "base/numtext.h"
#include "intent/units.h"

namespace vq {
namespace {

struct NumberWord {
  std::string_view word;
  double value;
};
// The scale words "hundred", "thousand" and "million" stay out of this table because
// read_number_words adds these values but multiplies by scales. Entries below 10 also serve as the
// digits after "point".
constexpr NumberWord kNumberWords[] = {
    {"zero", 0},     {"one", 1},        {"two", 2},        {"three", 3},     {"four", 4},      {"five", 5},
    {"six", 6},      {"seven", 7},      {"eight", 8},      {"nine", 9},      {"ten", 10},      {"eleven", 11},
    {"twelve", 12},  {"thirteen", 13},  {"fourteen", 14},  {"fifteen", 15},  {"sixteen", 16},  {"seventeen", 17},
    {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},    {"thirty", 30},   {"forty", 40},    {"fifty", 50},
    {"sixty", 60},   {"seventy", 70},   {"eighty", 80},    {"ninety", 90},
};

struct Ordinal {
  std::string_view word;
  uint64_t position;
};
constexpr Ordinal kOrdinals[] = {
    {"first", 1},  {"1st", 1},  {"top", 1},   {"second", 2}, {"2nd", 2},  {"third", 3},  {"3rd", 3},
    {"fourth", 4}, {"4th", 4},  {"fifth", 5}, {"5th", 5},    {"sixth", 6}, {"6th", 6},   {"seventh", 7},
    {"7th", 7},    {"eighth", 8}, {"8th", 8}, {"ninth", 9},  {"9th", 9},  {"tenth", 10}, {"10th", 10},
};

// A whole number counts as a position only after one of these words or a "#", so a lone "2" names
// none.
constexpr std::string_view kMarkers[] = {"#",      "no",     "hit",    "match",   "number",
                                         "result", "option", "figure", "reading", "suggestion"};

// The number as digits or number words, before its unit: the value, the
// action's text and the words taken.
struct BareNumber {
  double value;
  std::string text;
  size_t words;
};

// group collects what is below the next scale word and total holds the closed groups: "two hundred
// thousand five" runs group 2, group 200, total 200000, group 5, giving 200005. start must be a
// valid index.
std::optional<BareNumber> read_number_words(const RequestWords& words, size_t start) {
  double total = 0, group = 0;
  bool seen = false;
  size_t i = start;
  auto lower = [&](size_t k) -> std::string_view { return words[k].lower; };
  auto done = [&](double value, size_t end) { return BareNumber{value, format_number(value), end - start}; };

  // The article stands for 1 and counts as a taken word: "a hundred" gives 100 with two words.
  if (lower(start) == "a" && start + 1 < words.size() &&
      (lower(start + 1) == "hundred" || lower(start + 1) == "thousand" || lower(start + 1) == "million")) {
    group = 1;
    i = start + 1;
  }
  for (; i < words.size(); ++i) {
    std::string_view w = lower(i);
    if (std::optional<double> v = number_word_value(w)) {
      group += *v;
      seen = true;
    } else if (w == "hundred" && (seen || group > 0)) {
      group *= 100;
    } else if (w == "thousand" && (seen || group > 0)) {
      total += group * 1000;
      group = 0;
    } else if (w == "million" && (seen || group > 0)) {
      total += group * 1000000;
      group = 0;
    } else if (w == "half") {
      // "one half" and "a half" are a half, whatever was read before them.
      if (i > 0 && (lower(i - 1) == "one" || lower(i - 1) == "a")) return done(0.5, i + 1);
      // In "half a volt" the article is taken too, so that the unit is looked for at "volt".
      if (i == start && i + 1 < words.size() && is_article(lower(i + 1))) return done(0.5, i + 2);
      break;
    } else if (w == "point" && seen) {
      // Each word gives one digit: "three point one four" collects "14" and gives 3.14. With no
      // digit after it, "point" is left untaken and the number ends before it.
      std::string digits;
      size_t k = i + 1;
      for (; k < words.size(); ++k) {
        std::optional<double> d = number_word_value(lower(k));
        if (!d || *d >= 10) break;
        digits += static_cast<char>('0' + static_cast<int>(*d));
      }
      if (digits.empty()) break;
      double fraction = *parse_decimal_double("0." + digits);
      return done(total + group + fraction, k);
    } else {
      break;
    }
  }
  // seen tells a spoken "zero" from no number at all, as both sum to 0.
  if (!seen && !(total + group > 0)) return std::nullopt;
  return done(total + group, i);
}

}  // namespace

std::optional<double> number_word_value(std::string_view lower) {
  for (const NumberWord& n : kNumberWords)
    if (n.word == lower) return n.value;
  return std::nullopt;
}

bool is_article(std::string_view lower) { return lower == "a" || lower == "an"; }

std::optional<NumberReading> parse_number_words(const RequestWords& words, size_t start) {
  if (start >= words.size()) return std::nullopt;
  std::optional<BareNumber> bare;
  if (looks_numeric(words[start].lower)) {
    std::string_view typed = words[start].typed;
    if (!typed.empty() && typed.front() == '+') typed.remove_prefix(1);
    // The text keeps the typed form, so "1E3" stays "1E3" beside the value 1000. The dereference
    // relies on looks_numeric accepting nothing that parse_decimal_double cannot read.
    bare = BareNumber{*parse_decimal_double(words[start].lower), std::string(typed), 1};
  } else {
    bare = read_number_words(words, start);
  }
  if (!bare) return std::nullopt;
  NumberReading reading{std::move(bare->text), std::nullopt, bare->value, bare->words};
  if (std::optional<UnitWord> unit = read_unit_word(words, start + reading.words)) {
    reading.unit = std::move(unit->symbol);
    reading.words += unit->words;
  }
  return reading;
}

std::optional<uint64_t> ordinal_reference(const RequestWords& words, uint64_t last) {
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i].lower;
    for (const Ordinal& o : kOrdinals)
      if (o.word == w) return o.position;
    // The word splitting writes "2nd" as "2" and "nd", like a quantity; the
    // two words together are still the ordinal.
    bool digits = !w.empty() && std::all_of(w.begin(), w.end(), is_ascii_digit);
    if (digits && i + 1 < words.size()) {
      std::string joined = std::string(w) + words[i + 1].lower;
      for (const Ordinal& o : kOrdinals)
        if (o.word == joined) return o.position;
    }
    if (w == "last" || w == "bottom") {
      // Ends the whole search, even if a later word would give a number.
      if (last == 0) return std::nullopt;
      return last;
    }
    bool marker = false;
    for (std::string_view m : kMarkers) marker = marker || m == w;
    if (marker && i + 1 < words.size()) {
      std::string_view next = words[i + 1].lower;
      while (!next.empty() && next.front() == '#') next.remove_prefix(1);
      if (std::optional<uint64_t> n = read_whole_number(next)) return n;
    }
    if (w.size() > 1 && w.front() == '#') {
      if (std::optional<uint64_t> n = read_whole_number(w.substr(1))) return n;
    }
  }
  return std::nullopt;
}

std::string format_number(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  char buf[512];
  double magnitude = std::fabs(x);
  if (magnitude >= 0.0001 && magnitude < 1e9) {
    // Decimals that leave six significant digits: 1234.5678 has floor(log10) 3, so d is 2 and the
    // text "1234.57". From 100000 up d is 0 and the whole part keeps all its digits.
    int d = 5 - static_cast<int>(std::floor(std::log10(magnitude)));
    d = d < 0 ? 0 : d > 12 ? 12 : d;
    std::snprintf(buf, sizeof buf, "%.*f", d, x);
    std::string text(buf);
    // Without this test a whole number would lose its own zeros, turning "100000" into "1".
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      while (text.back() == '.') text.pop_back();
    }
    return text;
  }
  std::snprintf(buf, sizeof buf, "%.5e", x);
  std::string text(buf);
  size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  while (mantissa.back() == '0') mantissa.pop_back();
  while (mantissa.back() == '.') mantissa.pop_back();
  // The exponent as a plain integer: no "+", no leading zeros.
  int exponent = 0;
  std::string_view digits = std::string_view(text).substr(e + 1);
  // from_chars accepts no leading "+", so exponent would stay 0 for "+23"; "-05" is read as -5.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  return mantissa + "e" + std::to_string(exponent);
}

}  // namespace vq
