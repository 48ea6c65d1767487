// Sweep ranges, sample values and orders, knob names and sample inputs.
#include "figures/sampling.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fmt/format.h>

#include "base/unicode.h"
#include "figures/answer.h"
#include "figures/figkit.h"
#include "figures/records.h"
#include "figures/view.h"
#include "py/text.h"

namespace vq {

namespace {

// The cap counts only the finite values kept, and sample_values may still add the knob's own value
// on top, which makes 65 at most.
constexpr size_t kMaxExplicitValues = 64;

// A unit of "1" marks a plain number, so labels leave it out just as they do an empty unit.
bool shows_unit(std::string_view unit) { return !unit.empty() && unit != "1"; }

}  // namespace

// The tolerance scales with u alone, so the order of the arguments matters: for u = 1000 it is
// 1e-9. The floor of 1e-300 keeps it above zero when u is 0, where in practice only zero itself
// matches. NaN on either side gives false.
bool same_sample_value(double v, double u) { return std::fabs(v - u) <= std::max(std::fabs(u), 1e-300) * 1e-12; }

// The first branch that applies decides the width, so a probed step beats the scale class, and the
// class beats the integer rules. A log class with a value of zero or less falls through to the
// later branches. The knob's min and max are applied only afterwards.
std::pair<double, double> sweep_range(const Knob& knob) {
  const double v = knob.value;
  double lo, hi;
  // Eight steps each way is also the furthest that sample_values walks from v.
  if (knob.step) {
    lo = v - 8 * *knob.step;
    hi = v + 8 * *knob.step;
  } else if (knob.scale == ScaleClass::Log && v > 0) {
    lo = v / 10;
    hi = v * 10;
  } else if (knob.scale == ScaleClass::Wide) {
    // Three times the value's size on its far side, and across zero on the other: 4 gives -4 to
    // 12, and 0 gives -3 to 3.
    const double d = v == 0 ? 3 : 2 * std::fabs(v);
    lo = v - d;
    hi = v + d;
  } else if (knob.integer && v >= 10) {
    lo = v - 20;
    hi = v + 20;
  } else if (knob.integer) {
    // Small integers get at least 4 each way. A value that is not negative keeps its range from
    // crossing zero: 3 gives 0 to 7 instead of -1 to 7, while 6 gives 1 to 11 and -2 gives -6 to
    // 2.
    const double d = std::max(std::ceil(0.75 * std::fabs(v)), 4.0);
    hi = v + d;
    lo = (v >= 0 && v - d <= 0) ? 0 : v - d;
  } else if (v != 0) {  // NaN included
    // Taking the smaller and larger product keeps the ends in order for a negative value: -4 gives
    // -7 to -1.
    lo = std::min(0.25 * v, 1.75 * v);
    hi = std::max(0.25 * v, 1.75 * v);
  } else {
    lo = -1;
    hi = 1;
  }
  if (knob.min && !std::isnan(*knob.min)) lo = std::max(lo, *knob.min);
  if (knob.max && !std::isnan(*knob.max)) hi = std::min(hi, *knob.max);
  if (!(hi > lo)) hi = lo + (knob.integer ? 4 : 1);
  return {lo, hi};
}

// Explicit values replace the range altogether and ignore n. They keep the order they were given
// in unless the knob's own value has to be added, which sorts the whole list.
std::vector<double> sample_values(const Knob& knob, size_t n) {
  const double v = knob.value;
  std::vector<double> values;
  if (knob.explicit_values) {
    for (double x : *knob.explicit_values) {
      if (values.size() >= kMaxExplicitValues) break;
      if (std::isfinite(x)) values.push_back(x);
    }
  } else {
    const auto [lo, hi] = sweep_range(knob);
    if (knob.step) {
      // The count is 2h + 1 with v in the middle: n = 10 gives h = 5 and up to 11 values, and from
      // n = 16 on h stays at 8.
      const int64_t h = n <= 1 ? 1 : (n < 16 ? static_cast<int64_t>(n / 2) : 8);
      for (int64_t k = -h; k <= h; ++k) {
        const double x = v + static_cast<double>(k) * *knob.step;
        // Steps beyond a bound are dropped, not moved onto it, so the spacing stays even.
        if (x >= lo && x <= hi) values.push_back(x);
      }
    } else if (knob.integer) {
      // m is how many values one apart fit from lo to hi, and the stride is rounded up so that no
      // more than n are taken. For 0 to 40 with n = 15, m is 41, the stride 3 and the count 14,
      // giving 0, 3, ... 39. A value of 20 is not among these and is added below.
      const double m = std::floor(hi - lo) + 1;
      const double step = std::max(std::ceil(m / static_cast<double>(std::max<size_t>(n, 1))), 1.0);
      const double count = std::ceil(m / step);
      for (double i = 0; i < count; ++i) values.push_back(lo + i * step);
    } else {
      // At least two points, so that the division by last never divides by zero.
      const size_t count = std::max<size_t>(n, 2);
      const double last = static_cast<double>(count - 1);
      for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        // Equal ratios between neighbours: 0.5 to 50 in five points gives about 0.5, 1.58, 5, 15.8
        // and 50. A log knob whose range reaches zero or below is spaced evenly instead.
        if (knob.scale == ScaleClass::Log && lo > 0)
          values.push_back(lo * std::pow(hi / lo, t / last));
        else
          values.push_back(lo + (t * (hi - lo)) / last);
      }
    }
  }
  // The comparison is tolerant because spacing arithmetic may miss v by a rounding error, and an
  // exact test would then add a near twin beside it. Sampler::visit uses the same test to take the
  // user's existing answer instead of solving again.
  const bool present = std::any_of(values.begin(), values.end(), [&](double x) { return same_sample_value(x, v); });
  if (!present) {
    values.push_back(v);
    std::stable_sort(values.begin(), values.end());
  }
  return values;
}

// For n = 5 the order is 0, 4, 2, 1, 3: both ends, the middle, then the middle of each half.
std::vector<size_t> sample_order(size_t n) {
  std::vector<size_t> order;
  if (n == 0) return order;
  order.push_back(0);
  if (n == 1) return order;
  order.push_back(n - 1);
  std::deque<std::pair<size_t, size_t>> queue{{0, n - 1}};
  while (!queue.empty()) {
    const auto [f, g] = queue.front();
    queue.pop_front();
    const size_t m = (f + g) / 2;
    // The midpoint rounds down, so it equals f once the two ends are neighbours. Nothing lies
    // between them, and dropping the pair is what ends the loop.
    if (m == f || m == g) continue;
    order.push_back(m);
    queue.emplace_back(f, m);
    queue.emplace_back(m, g);
  }
  return order;
}

std::string text_number_name(const Knob& knob) {
  // The span is checked first because substr throws when its start lies past the end of the text.
  // Without a usable span the digits come from the knob's value.
  const bool span = knob.span_start <= knob.span_end && knob.span_end <= knob.text.size();
  const std::string digits =
      span ? knob.text.substr(knob.span_start, knob.span_end - knob.span_start) : rounded_integer_text(knob.value);
  if (knob.occurrence == 0) return fmt::format("the {} {} in {}", knob.power ? "power" : "number", digits, knob.input);
  static constexpr std::string_view kOrdinals[] = {"first", "second",  "third",  "fourth", "fifth",
                                                   "sixth", "seventh", "eighth", "ninth",  "tenth"};
  const std::string ordinal = knob.occurrence <= std::size(kOrdinals) ? std::string(kOrdinals[knob.occurrence - 1])
                                                                      : fmt::format("{}th", knob.occurrence);
  return fmt::format("the {}{} {} in {}", ordinal, knob.power ? " power" : "", digits, knob.input);
}

size_t text_number_count(std::string_view text) {
  // Answers false past the end of the text, which lets the scan look one character ahead without a
  // check of its own.
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  auto name_char = [&](size_t i) {
    const char c = text[i];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || digit(i) || c == '.';
  };
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    // A leading point starts a number only before a digit, so ".5" counts as one. In "log10" the 1
    // follows a letter and the 0 follows a digit, so neither starts a number.
    const bool starts = digit(i) || (text[i] == '.' && digit(i + 1));
    // Digits inside a name ("x2", "log10") are part of the name.
    if (!starts || (i > 0 && name_char(i - 1))) {
      ++i;
      continue;
    }
    ++count;
    while (i < text.size() && (digit(i) || text[i] == '.')) ++i;
    // An exponent belongs to its number ("1e-9", "2.5E+3").
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      // Looks ahead without moving i, which advances only if a digit follows. In "2exp(x)" the
      // number therefore ends at 2 and the e is left to the scan as a letter.
      size_t at = i + 1;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
      if (digit(at)) {
        i = at;
        while (digit(i)) ++i;
      }
    }
  }
  return count;
}

std::string text_number_place(const Knob& knob) {
  return fmt::format("the {} in {}", knob.power ? "power" : "number", knob.input);
}

std::string knob_symbol(const Knob& knob) {
  switch (knob.source) {
    case KnobSource::Whole: return knob.input;
    case KnobSource::TextInteger:
      // A text of one number needs no more than "the number in f"; beside
      // others, the number is named by its digits, and where the text
      // writes them more than once, by which it is.
      if (knob.occurrence == 0 && text_number_count(knob.text) <= 1) return text_number_place(knob);
      return text_number_name(knob);
    case KnobSource::Entry:
      if (knob.row_length == 0) return fmt::format("{}[{}]", knob.input, knob.index + 1);
      // The index is zero-based and row-major while the name counts from 1: index 5 in rows of 3
      // is row 2, column 3.
      return fmt::format("{}[{},{}]", knob.input, knob.index / knob.row_length + 1, knob.index % knob.row_length + 1);
  }
  return knob.input;
}

std::string knob_axis_label(const Knob& knob, bool y_axis) {
  const std::string unit = shows_unit(knob.unit) ? fmt::format(" ({})", knob.unit) : std::string();
  // The unit is added after shortening, so the cut never falls on it.
  const std::string plain = shorten_text(strip_parenthetical(knob.label), 52) + unit;
  auto fits = [&](const std::string& label) { return shown_axis_label(label, y_axis) == label; };
  // An entry's label ends with the entry ("..., row 2 column 1"): drawn
  // whole, it names it.
  if (knob.source != KnobSource::Entry || (plain == strip_parenthetical(knob.label) + unit && fits(plain)))
    return plain;
  // Which entry varies is what the reader needs; what the input is can be
  // cut short.
  const std::string symbol = knob_symbol(knob);
  const std::string place = knob.row_length == 0 ? fmt::format("entry {}", knob.index + 1)
                                                 : fmt::format("row {}, column {}", knob.index / knob.row_length + 1,
                                                               knob.index % knob.row_length + 1);
  // The input's label loses whole words from its end, never one that
  // leaves it hanging ("of", "="), down to the place alone.
  std::vector<std::string> words;
  const std::string whole = strip_parenthetical(knob.input_label);
  for (size_t at = 0; at < whole.size();) {
    // Taking the smaller of find's result and the size turns "no more spaces" into the end of the
    // text. Runs of spaces yield no empty words.
    const size_t end = std::min(whole.find(' ', at), whole.size());
    if (end > at) words.push_back(whole.substr(at, end - at));
    at = end + 1;
  }
  static constexpr std::string_view kHanging[] = {"of", "the", "a", "an", "and", "or", "in", "to", "for", "=", "with"};
  // k is the number of words kept, starting with all of them. A last word from kHanging is refused
  // only once something was cut: "coefficient matrix of the system" is tried whole, then goes
  // straight to "coefficient matrix...".
  for (size_t k = words.size(); k > 0; --k) {
    if (k < words.size() && std::find(std::begin(kHanging), std::end(kHanging), words[k - 1]) != std::end(kHanging))
      continue;
    std::string head;
    for (size_t i = 0; i < k; ++i) head += (i ? " " : "") + words[i];
    const std::string label =
        fmt::format("{} ({} of {}{}){}", symbol, place, head, k < words.size() ? "..." : "", unit);
    if (fits(label)) return label;
  }
  const std::string label = fmt::format("{} ({}){}", symbol, place, unit);
  // The symbol with its unit is the last resort and is returned without a test of whether it fits.
  return fits(label) ? label : symbol + unit;
}

std::string knob_title_name(const Knob& knob, size_t n) {
  // A number of a text names the text only where it shows it whole.
  const bool cut_text =
      knob.source == KnobSource::TextInteger && knob.label.find("...") != std::string::npos;
  if (utf8_count(knob.label) <= n && !cut_text) return knob.label;
  // Which entry, or which number of a text, varies is what the title needs;
  // the axis says the rest.
  switch (knob.source) {
    case KnobSource::Entry: return knob_symbol(knob);
    case KnobSource::TextInteger:
      if (knob.span_start <= knob.span_end && knob.span_end <= knob.text.size()) return text_number_name(knob);
      return knob_symbol(knob);
    case KnobSource::Whole: break;
  }
  // Only the label of a whole input gets here to be cut to n characters.
  return title_words(knob.label, n);
}

std::string input_axis_label(std::string_view meaning, std::string_view unit) {
  std::string label = shorten_text(capitalize_first(meaning), 52);
  if (shows_unit(unit)) label += fmt::format(" ({})", unit);
  return label;
}

// Only the varied input's text is rebuilt, in the form its source calls for. The other inputs are
// left to inputs_with_text.
GivenInputs inputs_with_sample(const GivenInputs& inputs, const Knob& knob, double x) {
  std::string text;
  switch (knob.source) {
    // The new number replaces the bytes from span_start up to span_end: in "y^2 - 3" with span 6
    // to 7, a real x of 2.5 gives "y^2 - 2.5". Both offsets must lie within the text, since substr
    // throws beyond it.
    case KnobSource::TextInteger:
      // A coefficient is written as the real number it is swept over.
      text = knob.text.substr(0, knob.span_start) + (knob.integer ? rounded_integer_text(x) : float_repr(x)) +
             knob.text.substr(knob.span_end);
      break;
    case KnobSource::Entry: {
      // A copy, because the same knob serves every sample and its entries must keep the user's
      // values.
      std::vector<double> entries = knob.entries;
      if (knob.index < entries.size()) entries[knob.index] = x;
      if (knob.row_length == 0) {
        for (size_t i = 0; i < entries.size(); ++i) text += (i ? ", " : "") + float_repr(entries[i]);
      } else {
        const size_t row = std::max<size_t>(knob.row_length, 1);
        for (size_t i = 0; i < entries.size(); ++i) {
          // A semicolon starts each new row and a space parts the entries within one, so four
          // entries in rows of two read "a b; c d".
          if (i > 0) text += i % row == 0 ? "; " : " ";
          text += float_repr(entries[i]);
        }
      }
      break;
    }
    case KnobSource::Whole:
      if (knob.integer) {
        text = rounded_integer_text(x);
      } else {
        text = float_repr(x);
        if (!knob.unit.empty()) text += " " + knob.unit;
      }
      break;
  }
  return inputs_with_text(inputs, knob.input, text);
}

bool knob_not_a_node(const std::vector<std::string>& nodes, const std::vector<FigureInput>& inputs,
                     const Knob& knob) {
  bool names_node = false;
  const double v = knob.value;
  // A whole value beyond the 64-bit range has no integer text to compare;
  // such a value names no node.
  if (std::isfinite(v) && v == std::trunc(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
    // Nodes are compared as text, so the value is written without a fraction: 3.0 becomes "3" and
    // matches a node named "3".
    const std::string text = i64_to_string(static_cast<int64_t>(v));
    names_node = std::find(nodes.begin(), nodes.end(), text) != nodes.end();
  }
  const FigureInput* input = nullptr;
  for (const FigureInput& f : inputs) {
    if (f.symbol == knob.input) {
      input = &f;
      break;
    }
  }
  // With no input of that name its type is unknown, and the knob counts as a quantity even if its
  // value matches a node.
  if (input == nullptr) return true;
  return !(names_node && (input->type == "number" || input->type == "vector"));
}

}  // namespace vq
