// Reading an answer for the figures, and finding, probing and ranking knobs.
#include "figures/view.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/unicode.h"
#include "engine/coerce.h"
#include "figures/context.h"
#include "figures/logic.h"
#include "figures/records.h"
#include "py/text.h"

namespace vq {

namespace {

// This cap is applied after whole inputs and entries are joined. Knobs that stand for graph nodes
// are removed after that and not replaced, so the list may come out shorter.
constexpr size_t kMaxCandidates = 10;
constexpr size_t kMaxEntryCandidates = 8;
constexpr size_t kVectorKnobs = 6;
// A longer vector offers no knob at all, while a shorter one offers its first kVectorKnobs
// entries. kMaxMatrixCells and kMatrixKnobs work the same way for matrices.
constexpr size_t kMaxVectorEntries = 64;
constexpr size_t kMatrixKnobs = 4;
constexpr size_t kMaxMatrixCells = 400;
constexpr size_t kTextKnobs = 2;
constexpr size_t kMaxTextDigits = 6;
constexpr size_t kEdgesForNodes = 200;
constexpr size_t kMaxWatchedSeries = 12;
constexpr size_t kMaxWatchedCategories = 4;
// Compared before a set starts, not between its values, so a set begun at 13 tried values still
// runs to its end. Sets of scale Steps are exempt and have kStepsAnswers as their own limit.
constexpr size_t kProbeValuesPerKnob = 14;
constexpr size_t kStepsAnswers = 8;
constexpr double kNoChange = 1e-9;
// A probe set is effective when a value changes by more than kNoChange (or
// a category changes). The answers of tiny inputs (a doubling time of
// 1e-11, a value of 6e-10) change by less, while their category may change:
// the line drawn is then the series that moved, keeping its sign, by more
// than this share of itself, far above the last of the twelve digits an
// answer keeps. Values that cross or touch zero are held to kNoChange: next
// to zero a tiny value may be what is left of a cancellation.
constexpr double kNoRelativeChange = 1e-6;

// A unit of "1" marks a plain number and counts as no unit, so main_series_of adds no companions
// to such a value.
bool shows_unit(const std::string& unit) { return !unit.empty() && unit != "1"; }

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The word "form" is looked for anywhere in the name, so "uniform" is turned down as well as
// "closed_form".
bool categorical_name_ok(std::string_view name) {
  return !ends_with(name, "_exact") && name.find("form") == std::string_view::npos;
}

// ---- Summary ----

std::string summary_line(const std::vector<AnswerOutput>& outputs, const std::string& primary,
                         const std::vector<OutputRef>& main_series) {
  // The headline is the primary output if it has a summary, else the first main series if that is
  // a whole value, else the first output. One more output may then be joined to it.
  if (outputs.empty()) return {};
  const AnswerOutput* headline = nullptr;
  for (const AnswerOutput& o : outputs) {
    if (o.name == primary) {
      // The search ends at the primary output even when it has no summary; headline then stays
      // null and the next choice applies.
      if (output_summary(o)) headline = &o;
      break;
    }
  }
  // A main series with an index is one entry of a list and no output of its own, so it cannot
  // serve as the headline.
  if (headline == nullptr && !main_series.empty() && !main_series.front().index) {
    for (const AnswerOutput& o : outputs) {
      if (o.name == main_series.front().name) {
        headline = &o;
        break;
      }
    }
  }
  if (headline == nullptr) headline = &outputs.front();
  std::string s = output_summary(*headline).value_or(std::string());
  if (json_finite_number(headline->value)) {
    // A second value joins a short headline if both together stay under 56 characters: at most 55
    // plus the 3 of the separator make 58, within the limit of 64.
    if (utf8_count(s) < 35) {
      for (const AnswerOutput& o : outputs) {
        if (o.name == headline->name) continue;
        std::optional<std::string> s2 = output_summary(o);
        if (!s2) continue;
        if (utf8_count(s) + utf8_count(*s2) < 56) s = fmt::format("{};  {}", s, *s2);
        // The first other output with a summary settles it; if it is too long, no shorter one is
        // looked for.
        break;
      }
    }
  } else {
    for (const AnswerOutput& o : outputs) {
      // A headline that is no number is paired with the first output that is one, so the line
      // shows a figure where the answer has one.
      if (o.name == headline->name || !json_finite_number(o.value)) continue;
      if (std::optional<std::string> s2 = output_summary(o)) {
        // With the separator, 61 characters become 64. From there on the number goes first, so
        // that the cut below takes from the long text and leaves the number standing.
        s = utf8_count(s) + utf8_count(*s2) >= 61 ? fmt::format("{};  {}", *s2, s) : fmt::format("{};  {}", s, *s2);
      }
      break;
    }
  }
  // Too long, it loses whole values from its end, as a headline does.
  if (utf8_count(s) > 64)
    for (size_t at = s.rfind(";  "); at != std::string::npos && at > 0; at = s.rfind(";  ", at - 1))
      if (utf8_count(s.substr(0, at)) + 5 <= 64) return s.substr(0, at) + "; ...";
  // Reached when the line fits, or when no separator leaves a front part of at most 59 characters
  // (the "; ..." takes 5). A single long value is therefore shortened inside itself.
  return shorten_text(s, 64);
}

// Finite numbers are preferred: the primary one, or else the first, with up to two comparable
// companions. Without finite numbers the entries of one short list are used, so a result holds
// either whole outputs or entries of one list, not both.
std::vector<OutputRef> main_series_of(const std::vector<AnswerOutput>& outputs, const std::string& primary) {
  std::vector<const AnswerOutput*> numeric;
  for (const AnswerOutput& o : outputs)
    if (json_finite_number(o.value)) numeric.push_back(&o);
  std::vector<OutputRef> series;
  if (!numeric.empty()) {
    const AnswerOutput* main = numeric.front();
    for (const AnswerOutput* o : numeric) {
      if (o->name == primary) {
        main = o;
        break;
      }
    }
    series.push_back(OutputRef{main->name, std::nullopt});
    const double a = *json_finite_number(main->value);
    for (const AnswerOutput* o : numeric) {
      if (series.size() >= 3) break;
      // Companions must share a real unit with the main value, since the series are meant to be
      // read against one another.
      if (o == main || o->unit != main->unit || !shows_unit(main->unit)) continue;
      const double b = *json_finite_number(o->value);
      // A zero has no ratio to compare and would make the division below meaningless.
      if (a == 0 || b == 0) continue;
      // The larger of both quotients makes the test symmetric. For 2 and 50 it is 25 and the
      // companion stays; for 2 and 70 it is 35 and the companion is dropped.
      const double ratio = std::max(std::fabs(a / b), std::fabs(b / a));
      if (ratio <= 30) series.push_back(OutputRef{o->name, std::nullopt});
    }
    return series;
  }
  // The primary output is tried first and the others follow in the answer's order.
  std::vector<const AnswerOutput*> order;
  for (const AnswerOutput& o : outputs)
    if (o.name == primary) order.push_back(&o);
  for (const AnswerOutput& o : outputs)
    if (o.name != primary) order.push_back(&o);
  for (const AnswerOutput* o : order) {
    if (!o->value.is_array()) continue;
    const JsonArray& items = o->value.items();
    // A list of 5 or 6 numbers gives its first 4 entries; a list of 7 is passed over and the next
    // output is tried.
    if (items.empty() || items.size() > 6 || !json_numbers(items)) continue;
    for (size_t i = 0; i < std::min<size_t>(items.size(), 4); ++i) series.push_back(OutputRef{o->name, i});
    break;
  }
  return series;
}

FigureInput figure_input_of(const Engine& engine, const InputSpec& spec) {
  FigureInput f;
  f.symbol = spec.symbol;
  f.kind = spec.kind;
  f.meaning = spec.meaning;
  // An undeclared type counts as "number", which the type tests in input_knobs rely on.
  f.type = spec.type.empty() ? "number" : spec.type;
  f.raw_choices = spec.choices;
  f.choices = f.type == "boolean" ? std::vector<std::string>{"true", "false"} : spec.choices;
  if (spec.min) f.min = spec.min->value;
  if (spec.max) f.max = spec.max->value;
  f.min_length = spec.min_length;
  f.max_length = spec.max_length;
  f.required = spec.required;
  f.unit = kind_unit(engine, spec.kind);
  // The whole declaration is kept because coerce_figure_input coerces against it and not against
  // the fields copied above.
  f.spec = spec;
  return f;
}

// ---- Knob candidates ----

std::string label_of(const FigureInput& input) { return input.meaning.empty() ? input.symbol : input.meaning; }

// Whether an input is the time at which the answer is asked ("time",
// "time (>= 0)", "elapsed time", "initial time", "time of the
// measurement"), by its meaning.
bool time_input(const FigureInput& input) {
  const std::string meaning = strip_parenthetical(input.meaning);
  // The blank in " time" keeps words that merely end in those letters, such as "lifetime", from
  // matching.
  return meaning == "time" || ends_with(meaning, " time") || meaning.starts_with("time of ");
}

// Sets what a knob takes from its input; the caller still has to set the value. Callers for
// entries and texts replace label, while input_label keeps the name of the whole input.
Knob base_knob(const FigureInput& input, const std::string& name) {
  Knob k;
  k.input = name;
  k.label = label_of(input);
  k.input_label = k.label;
  k.unit = input.unit;
  k.min = input.min;
  k.max = input.max;
  return k;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits from `begin` are a number's exponent: "e" or "E", a
// sign or none, right after a digit or a decimal point.
bool exponent_before(std::string_view text, size_t begin) {
  size_t at = begin;
  if (at > 0 && (text[at - 1] == '+' || text[at - 1] == '-')) --at;
  if (at == 0 || (text[at - 1] != 'e' && text[at - 1] != 'E')) return false;
  // Something numeric must stand before the "e": in "2.5E+3" the 3 is an exponent, while in
  // "line2" the "n" before the "e" leaves the 2 an ordinary integer.
  return at >= 2 && (is_digit(text[at - 2]) || text[at - 2] == '.');
}

// Whether an exponent follows the digits ending at `end`: "e" or "E", a sign
// or none, then a digit.
bool exponent_after(std::string_view text, size_t end) {
  if (end >= text.size() || (text[end] != 'e' && text[end] != 'E')) return false;
  size_t at = end + 1;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // A digit is required after the "e", so the 2 in "2exp(x)" still counts as an integer.
  return at < text.size() && is_digit(text[at]);
}

// The counted digit runs of a text: at most 6 digits, not after "." and not
// before "." and a digit, and not part of a number in scientific form.
std::vector<std::pair<size_t, size_t>> text_integer_spans(std::string_view text) {
  // Spans are half open, from the first digit to one past the last, in rising order and without
  // overlap.
  std::vector<std::pair<size_t, size_t>> spans;
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] < '0' || text[pos] > '9') {
      ++pos;
      continue;
    }
    const size_t begin = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    // In "3.14" the 3 stands before decimals and the 14 after a point, so neither is counted. A
    // full stop after a number, as in "x = 3.", does no harm.
    const bool after_point = begin > 0 && text[begin - 1] == '.';
    const bool before_decimals = pos + 1 < text.size() && text[pos] == '.' && text[pos + 1] >= '0' && text[pos + 1] <= '9';
    // A number in scientific form ("1e-9", "2.5E+3") is one number, not an
    // integer beside an exponent.
    const bool exponent = exponent_before(text, begin) || exponent_after(text, pos);
    if (pos - begin <= kMaxTextDigits && !after_point && !before_decimals && !exponent) spans.emplace_back(begin, pos);
  }
  return spans;
}

// Whether the digits at `begin` are a power: "^" or "**" before them, with
// a sign, an opening bracket or blanks between ("y^2", "x**(-3)").
bool power_digits(std::string_view text, size_t begin) {
  // Walks back from the digits over blanks, opening brackets and one sign. For "x**(-3)" it passes
  // "-" and "(" and stops at "**", a power; for "2*3" it stops at a single "*", which is none.
  size_t at = begin;
  bool signed_once = false;
  while (at > 0) {
    const char c = text[at - 1];
    if (c == ' ' || c == '(') {
      --at;
    } else if ((c == '-' || c == '+') && !signed_once) {
      signed_once = true;
      --at;
    } else {
      break;
    }
  }
  if (at > 0 && text[at - 1] == '^') return true;
  return at > 1 && text[at - 1] == '*' && text[at - 2] == '*';
}

// The knobs one given input offers, by its figure input's type.
void input_knobs(const FigureInput& input, const std::string& name, const InputValue& value,
                 std::vector<Knob>& whole, std::vector<Knob>& entries, std::vector<Knob>& matrix) {
  // Each knob goes into one of three lists, which knob_candidates joins by preference: whole
  // inputs, then entries and text integers, and matrix cells if nothing else is left. An input
  // that cannot be read adds nothing.
  const std::optional<std::string> text = input_value_text(value);
  if (input.type == "integer" || input.type == "number") {
    if (!text) return;
    std::optional<std::pair<double, std::string>> read = split_number_unit(*text);
    if (!read) return;
    Knob k = base_knob(input, name);
    k.value = read->first;
    if (input.type == "integer") {
      // An integer must come without a unit and without a fraction. Up to 1e15 a double holds
      // whole numbers and their neighbours exactly, so steps of 1 stay real steps.
      if (!read->second.empty() || read->first != std::trunc(read->first) || std::fabs(read->first) > 1e15) return;
      k.integer = true;
    } else if (!read->second.empty()) {
      // The unit written with the value replaces the one of the input's kind, since the value read
      // is in that unit.
      k.unit = read->second;
    }
    // A sweep of a time stays where the request asks: at times before 0 only
    // when the request's own time is before 0 (a solution run backwards, an
    // exponential at a negative time, is no neighbourhood of a forward one).
    if (time_input(input) && k.value >= 0 && !(k.min && *k.min >= 0)) k.min = 0.0;
    whole.push_back(std::move(k));
    return;
  }
  if (input.type == "vector" || input.type == "matrix") {
    std::optional<CoercedInput> c = coerce_figure_input(input, value);
    if (!c) return;
    if (input.type == "vector" && coerced_tag(*c) == CoercedTag::Vector) {
      const std::vector<double>& v = std::get<std::vector<double>>(*c);
      if (v.empty() || v.size() > kMaxVectorEntries) return;
      for (size_t i = 0; i < v.size() && i < kVectorKnobs; ++i) {
        // An entry's knob carries the full vector and its index, so that a sample can change one
        // entry and keep the others.
        Knob k = base_knob(input, name);
        k.source = KnobSource::Entry;
        k.label = fmt::format("{}, entry {}", label_of(input), i + 1);
        k.value = v[i];
        k.entries = v;
        k.index = i;
        entries.push_back(std::move(k));
      }
    } else if (input.type == "matrix" && coerced_tag(*c) == CoercedTag::Matrix) {
      const auto& rows = std::get<std::vector<std::vector<double>>>(*c);
      if (rows.empty() || rows.front().empty() || rows.size() * rows.front().size() > kMaxMatrixCells) return;
      std::vector<double> flat;
      for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
      // Cells are flattened row by row and the first row's length stands for the rest. With 3
      // columns, index 3 becomes row 2, column 1.
      const size_t cols = rows.front().size();
      for (size_t i = 0; i < flat.size() && i < kMatrixKnobs; ++i) {
        Knob k = base_knob(input, name);
        k.source = KnobSource::Entry;
        k.label = fmt::format("{}, row {} column {}", label_of(input), i / cols + 1, i % cols + 1);
        k.value = flat[i];
        k.entries = flat;
        k.index = i;
        k.row_length = cols;
        matrix.push_back(std::move(k));
      }
    }
    return;
  }
  if (input.type == "text") {
    if (!text || text->size() > kMaxLogicTextBytes) return;
    // Assignment lists and logic formulas offer no knobs, so digits in their names are not swept
    // as quantities.
    if (read_assignment_list(*text) || read_logic_formula(*text)) return;
    size_t taken = 0;
    const std::vector<std::pair<size_t, size_t>> spans = text_integer_spans(*text);
    auto digits = [&](const std::pair<size_t, size_t>& span) {
      return std::string_view(*text).substr(span.first, span.second - span.first);
    };
    for (const auto& [begin, end] : spans) {
      if (taken >= kTextKnobs) break;
      Knob k = base_knob(input, name);
      k.source = KnobSource::TextInteger;
      // A coefficient of a formula is a real number, swept as one; a power
      // ("y^2") is whole, as a polynomial's are.
      k.power = power_digits(*text, begin);
      k.integer = k.power;
      k.value = 0;
      // The run has at most 6 digits, so the sum is exact. A sign before it stays in the text:
      // "-3" gives the value 3.
      for (size_t i = begin; i < end; ++i) k.value = k.value * 10 + (*text)[i] - '0';
      k.text = *text;
      k.span_start = begin;
      k.span_end = end;
      // The text may write the same number twice ("y^2 - 2"): each figure
      // names which of them it varies, a power among the powers.
      size_t alike = 0, before = 0;
      // In "y^2 - 2" the power is compared with powers alone and finds just itself, giving
      // occurrence 0. The second 2 is compared with both runs and gets occurrence 2.
      for (const auto& other : spans) {
        if (digits(other) != digits({begin, end}) || (k.power && !power_digits(*text, other.first))) continue;
        ++alike;
        before += other.first < begin;
      }
      // Zero means that the number needs no telling apart; otherwise the count starts at 1.
      k.occurrence = alike > 1 ? before + 1 : 0;
      // The name is made from the knob itself, so its value, power and occurrence must be set
      // before this line.
      k.label = fmt::format("{} ({})", text_number_name(k), shorten_text(*text, 24));
      entries.push_back(std::move(k));
      ++taken;
    }
  }
}

// ---- Probing ----

struct ProbeSet {
  // The values of a set are tried together before the set is judged, as long as bounds and budget
  // allow.
  std::vector<double> values;
  // The spacing handed to the knob if this set is the one that works; none leaves it open.
  std::optional<double> step;
  ScaleClass scale = ScaleClass::None;  // None: near
};

// The order of the sets matters: probe_knob stops at the first one that makes the answer react, so
// near sets come before wide, logarithmic and stepped ones, and a knob gets the closest scale that
// shows something.
std::vector<ProbeSet> probe_sets(const Knob& k) {
  const double v = k.value;
  std::vector<ProbeSet> sets;
  auto pair = [&](double a, double b, std::optional<double> step = std::nullopt, ScaleClass c = ScaleClass::None) {
    sets.push_back(ProbeSet{{a, b}, step, c});
  };
  if (k.integer) {
    // The width is at least 1, or small integers would be probed at their own value. For 10 it is
    // 4, giving 6 and 14; for 1 it is 1, giving 0 and 2.
    const double w = std::max(std::round(0.4 * std::fabs(v)), 1.0);
    pair(v - w, v + w);
    for (double d : {1.0, 2.0, 3.0, 4.0, 6.0}) pair(v - d, v + d);
  } else {
    if (v != 0) {
      // For 5 this tries 3 and 7. The tighter pairs matter when these are out of bounds, get no
      // answer or show no change.
      pair(0.6 * v, 1.4 * v);
      pair(0.9 * v, 1.1 * v);
      pair(0.99 * v, 1.01 * v);
    } else {
      pair(-0.5, 0.5);
      pair(-0.05, 0.05);
    }
    // Whole and half values up to 50, such as 3 or 2.5, are also tried half a unit and one unit
    // away, and a set that works passes that step on to the knob.
    if (std::fabs(v) <= 50 && 2 * v == std::trunc(2 * v) && k.source == KnobSource::Whole) {
      pair(v - 0.5, v + 0.5, 0.5);
      pair(v - 1, v + 1, 1.0);
    }
    // The wide pair crosses zero: 5 gives -5 and 15, and 0 gives -3 and 3.
    const double d = v == 0 ? 3 : 2 * std::fabs(v);
    pair(v - d, v + d, std::nullopt, ScaleClass::Wide);
    // A logarithmic set needs a positive value: 9 gives 0.9, 90, 3 and 27. Text numbers and matrix
    // cells are left out.
    if (v > 0 && k.source != KnobSource::TextInteger && !(k.source == KnobSource::Entry && k.row_length > 0))
      sets.push_back(ProbeSet{{v / 10, 10 * v, v / 3, 3 * v}, std::nullopt, ScaleClass::Log});
  }
  if (k.integer && std::fabs(v) >= 10 && k.source == KnobSource::Whole) {
    ProbeSet steps;
    steps.scale = ScaleClass::Steps;
    // Whole inputs of size 10 or more may have answers at scattered values only, so neighbours up
    // to 40 away are listed nearest first, and probe_knob stops once enough of them answer.
    for (int d = 1; d <= 40; ++d) {
      steps.values.push_back(v - d);
      steps.values.push_back(v + d);
    }
    sets.push_back(std::move(steps));
  }
  return sets;
}

// What one knob's probes have shown so far, against the base answer.
struct ProbeRecord {
  std::vector<double> series_change;    // per watched series
  // Stays 0 for a series whose probes differ in sign from the base or touch zero.
  std::vector<double> series_share;     // per watched series: the change as a share of the value
  std::vector<bool> category_changed;   // per watched categorical output
  double largest = 0;
  // A move from 2e-10 to 3e-10 is too small as a change but a third of the value as a share, so it
  // counts.
  bool moved(size_t i) const { return series_change[i] > kNoChange || series_share[i] > kNoRelativeChange; }
};

// The watched quantities of an answer and their base readings.
struct Watched {
  std::vector<OutputRef> series;
  std::vector<std::optional<double>> series_base;
  std::vector<std::string> categories;
  std::vector<std::optional<std::string>> category_base;
};

Watched watched_outputs(const AnswerView& view) {
  Watched w;
  const bool list_entries = !view.main_series.empty() && view.main_series.front().index.has_value();
  if (list_entries) {
    // The main series are list entries just when the answer has no finite number, so there would
    // be no whole values to watch.
    w.series = view.main_series;
  } else {
    for (const AnswerOutput& o : view.outputs) {
      if (w.series.size() >= kMaxWatchedSeries) break;
      if (json_finite_number(o.value)) w.series.push_back(OutputRef{o.name, std::nullopt});
    }
  }
  for (const OutputRef& r : w.series) w.series_base.push_back(output_ref_value(view.outputs, r));
  // Adds a name once and up to the limit. The first categorical output goes in ahead of the
  // others, and this order decides which changed category a knob reports.
  auto add = [&](const std::string& name) {
    if (w.categories.size() >= kMaxWatchedCategories) return;
    if (std::find(w.categories.begin(), w.categories.end(), name) != w.categories.end()) return;
    w.categories.push_back(name);
  };
  if (view.first_categorical) add(*view.first_categorical);
  for (const AnswerOutput& o : view.outputs)
    if (short_text_value(o.value) && !ends_with(o.name, "_exact")) add(o.name);
  for (const std::string& name : w.categories) w.category_base.push_back(output_category_text(view.outputs, name));
  return w;
}

// Keeps the largest change seen over the probes so far, so the record grows from probe to probe
// and from set to set.
void record_probe(const Watched& w, const std::vector<AnswerOutput>& outputs, ProbeRecord& r) {
  for (size_t i = 0; i < w.series.size(); ++i) {
    std::optional<double> x = output_ref_value(outputs, w.series[i]);
    // A series missing from either answer says nothing about a change and is skipped.
    if (!x || !w.series_base[i]) continue;
    const double change = std::fabs(*x - *w.series_base[i]);
    r.series_change[i] = std::max(r.series_change[i], change);
    // A positive product means same sign and no zero, so the division is defined. Dividing by the
    // larger size keeps the share below 1: from 2 to 3 it is a third.
    if (*x * *w.series_base[i] > 0)
      r.series_share[i] = std::max(r.series_share[i], change / std::max(std::fabs(*x), std::fabs(*w.series_base[i])));
  }
  for (size_t i = 0; i < w.categories.size(); ++i)
    if (output_category_text(outputs, w.categories[i]) != w.category_base[i]) r.category_changed[i] = true;
}

double change_of(const ProbeRecord& r) {
  double change = 0;
  for (double c : r.series_change) change = std::max(change, c);
  // A changed category adds 1, enough by itself to pass kNoChange. With a largest change of 0.2
  // the score becomes 1.2.
  if (std::find(r.category_changed.begin(), r.category_changed.end(), true) != r.category_changed.end()) change += 1;
  return change;
}

// Probes one knob; false when no set made the answer react.
bool probe_knob(SampleBudget& budget, const AnswerView& view, const Watched& w, Knob& k) {
  // The range is asked for a copy without scale and step, so integer probes are held to the plain
  // sweep around the value.
  Knob fresh = k;
  fresh.scale = ScaleClass::None;
  fresh.step.reset();
  const auto [lo, hi] = sweep_range(fresh);
  ProbeRecord r;
  r.series_change.assign(w.series.size(), 0.0);
  r.series_share.assign(w.series.size(), 0.0);
  r.category_changed.assign(w.categories.size(), false);
  size_t tried = 0;
  for (const ProbeSet& set : probe_sets(k)) {
    const bool steps = set.scale == ScaleClass::Steps;
    if (samples_left(budget) < 3) break;
    // Goes on instead of stopping, so a Steps set at the end of the list still gets its turn.
    if (!steps && tried >= kProbeValuesPerKnob) continue;
    size_t answered = 0;
    for (double x : set.values) {
      // Integer probes outside the plain sweep would show a reaction the figure could not draw,
      // and the value itself would show none. Steps sets reach beyond that range on purpose.
      if (k.integer && !steps && (x < lo || x > hi || x == k.value)) continue;
      if ((k.min && x < *k.min) || (k.max && x > *k.max)) continue;
      if (steps && (answered >= kStepsAnswers || samples_left(budget) < 3)) break;
      // Counted before the answer is known, so failing probes use up the knob's allowance too.
      ++tried;
      std::optional<Outcome> answer = next_sample(budget, inputs_with_sample(view.given, k, x));
      // A probe without an answer is no sign of a reaction; it is passed over and the next value
      // is tried.
      if (!answer) continue;
      ++answered;
      record_probe(w, answer_outputs(*budget.engine, view.key, *answer), r);
    }
    const double change = change_of(r);
    if (change <= kNoChange) continue;
    k.scale = set.scale;
    k.step = set.step;
    k.score = change;
    k.series.clear();
    const bool main_is_watched = !view.main_series.empty() && !w.series.empty();
    bool main_changed = false, main_moved = false;
    if (main_is_watched) {
      // Looks up the main series among the watched ones. If the limit on watched series left it
      // out, both flags stay false and another series may be chosen.
      for (size_t i = 0; i < w.series.size(); ++i) {
        if (!(w.series[i] == view.main_series.front())) continue;
        main_changed = r.series_change[i] > kNoChange;
        main_moved = r.moved(i);
      }
    }
    const bool main_lists = !view.main_series.empty() && view.main_series.front().index.has_value();
    // Entries of a list stay together as the main series, whichever of them changed.
    if (main_changed || main_lists) {
      k.series = view.main_series;
    } else {
      // Otherwise the series with the largest change is drawn, the later one on a tie.
      std::optional<size_t> best;
      for (size_t i = 0; i < w.series.size(); ++i)
        if (r.series_change[i] > kNoChange && (!best || r.series_change[i] >= r.series_change[*best])) best = i;
      // No value changed by kNoChange, the set being effective by a
      // category: the line is the main series or another that moved by a
      // share of itself, never bands alone.
      if (!best && main_moved) {
        k.series = view.main_series;
      } else {
        for (size_t i = 0; i < w.series.size() && !best; ++i)
          if (r.moved(i)) best = i;
        if (best) k.series.push_back(w.series[*best]);
      }
    }
    k.categorical = view.first_categorical;
    // The first watched category that changed replaces the default, so the bands show something
    // that varies.
    for (size_t i = 0; i < w.categories.size(); ++i) {
      if (r.category_changed[i]) {
        k.categorical = w.categories[i];
        break;
      }
    }
    // The remaining sets are not tried, which leaves their samples to the next knobs.
    return true;
  }
  return false;
}

}  // namespace

std::optional<CoercedInput> coerce_figure_input(const FigureInput& input, const InputValue& value) {
  CoerceResult c = (input.type == "number") ? CoerceResult(CoerceFailure{}) : coerce_input(input.spec, value);
  // A value that does not coerce becomes none, and callers then treat the input as offering no
  // knobs or nodes.
  if (!c.ok()) return std::nullopt;
  return std::move(c).value();
}

AnswerView read_answer_view(const Engine& engine, std::string_view key, const Outcome& answer,
                            std::vector<AnswerOutput> outputs, const GivenInputs& given) {
  AnswerView view;
  view.key = std::string(key);
  const ProcedureSpec* procedure = find_capability(engine.pack.procedures, key);
  if (procedure != nullptr)
    view.primary = procedure->primary;
  else if (answer.target)
    view.primary = *answer.target;
  view.outputs = std::move(outputs);
  // Needs the outputs and the primary name set above, and the summary below needs the main series,
  // so this order must hold. With an empty primary name the first finite number leads.
  view.main_series = main_series_of(view.outputs, view.primary);
  for (const AnswerOutput& o : view.outputs) {
    if (short_text_value(o.value) && categorical_name_ok(o.name)) {
      view.first_categorical = o.name;
      break;
    }
  }
  view.summary = summary_line(view.outputs, view.primary, view.main_series);
  if (procedure != nullptr) {
    for (const InputSpec& spec : procedure->inputs) view.inputs.push_back(figure_input_of(engine, spec));
  } else if (const RelationSpec* relation = find_capability(engine.pack.relations, key)) {
    for (const RelationSymbol& symbol : relation->symbols) {
      FigureInput f;
      f.symbol = symbol.name;
      f.kind = symbol.kind;
      f.meaning = symbol.desc;
      f.type = "number";
      f.unit = kind_unit(engine, symbol.kind);
      // The bound includes 0 even for a "positive" symbol; a probe there that gets no answer is
      // simply passed over.
      if (symbol.sign == "nonnegative" || symbol.sign == "positive") f.min = 0.0;
      f.spec.symbol = symbol.name;
      f.spec.kind = symbol.kind;
      f.spec.meaning = symbol.desc;
      view.inputs.push_back(std::move(f));
    }
  }
  view.given = given;
  return view;
}

std::vector<std::string> edge_node_names(const AnswerView& view) {
  std::vector<std::string> nodes;
  for (const auto& [name, value] : view.given) {
    for (const FigureInput& f : view.inputs) {
      if (f.symbol != name || f.type != "edges") continue;
      std::optional<CoercedInput> c = coerce_figure_input(f, value);
      if (!c || coerced_tag(*c) != CoercedTag::Edges) continue;
      const std::vector<Edge>& edges = std::get<std::vector<Edge>>(*c);
      for (size_t i = 0; i < edges.size() && i < kEdgesForNodes; ++i) {
        // Names are kept in order of first appearance. The linear search stays cheap because 200
        // edges hold at most 400 names.
        for (const std::string* node : {&edges[i].u, &edges[i].v})
          if (std::find(nodes.begin(), nodes.end(), *node) == nodes.end()) nodes.push_back(*node);
      }
      return nodes;
    }
  }
  return nodes;
}

std::vector<Knob> knob_candidates(const AnswerView& view) {
  std::vector<Knob> whole, entries, matrix;
  for (const auto& [name, value] : view.given) {
    for (const FigureInput& f : view.inputs) {
      if (f.symbol == name) {
        input_knobs(f, name, value, whole, entries, matrix);
        break;
      }
    }
  }
  std::vector<Knob> out = std::move(whole);
  if (out.size() < kMaxCandidates) {
    // With 3 whole inputs there is room for 7 entries; with none, for 8 and not 10.
    const size_t room = std::min(kMaxCandidates - out.size(), kMaxEntryCandidates);
    for (size_t i = 0; i < entries.size() && i < room; ++i) out.push_back(std::move(entries[i]));
  }
  // Matrix cells are a last resort, used when no whole input, vector entry or text number was
  // found.
  if (out.empty()) out = std::move(matrix);
  if (out.size() > kMaxCandidates) out.resize(kMaxCandidates);
  const std::vector<std::string> nodes = edge_node_names(view);
  if (!nodes.empty()) {
    // Changing a number that names a node would ask about another node instead of a nearby
    // quantity, so such knobs are dropped.
    std::erase_if(out, [&](const Knob& k) { return !knob_not_a_node(nodes, view.inputs, k); });
  }
  return out;
}

// Allows about 10 samples for each knob: 35 left gives 3 knobs, and fewer than 20 gives 1.
size_t knobs_to_probe(uint64_t left) { return std::max<size_t>(static_cast<size_t>(left / 10), 1); }

std::vector<Knob> rank_knobs(SampleBudget& budget, const AnswerView& view, std::vector<Knob> candidates) {
  std::vector<Knob> ranked;
  if (candidates.empty()) return ranked;
  const uint64_t left = samples_left(budget);
  // With so few samples, probing would use up what the figure itself needs. The first candidate is
  // taken on trust with the main series and a nominal score.
  if (left < 10) {
    Knob k = std::move(candidates.front());
    k.score = 1;
    k.series = view.main_series;
    k.categorical = view.first_categorical;
    const double v = k.value;
    if (k.source == KnobSource::Whole && k.integer && v >= 16 && left < 3) {
      std::vector<double> values;
      const double floor_value = k.min.value_or(0.0);
      // Fractions of the value, most useful first, rounded and without repeats: 16 gives 8, 4, 12,
      // 2, 6, 1 and 14, while 1/32 rounds to 1 again and is dropped. Values below the minimum, or
      // below 0 without one, are left out.
      for (double f : {1.0 / 2, 1.0 / 4, 3.0 / 4, 1.0 / 8, 3.0 / 8, 1.0 / 16, 7.0 / 8, 1.0 / 32}) {
        const double x = std::round(v * f);
        if (x >= floor_value && x < v && std::find(values.begin(), values.end(), x) == values.end())
          values.push_back(x);
      }
      k.explicit_values = std::move(values);
      k.scale = ScaleClass::Log;
    } else if (!k.integer && v != 0 && left < 6) {
      // Two values around the given one are enough for a short line: 10 gives 7 and 13.
      k.explicit_values = std::vector<double>{0.7 * v, 1.3 * v};
    }
    ranked.push_back(std::move(k));
    return ranked;
  }
  const Watched w = watched_outputs(view);
  for (Knob& k : candidates) {
    // Candidates not reached by now are left out of the result, not added unprobed.
    if (samples_left(budget) < 3) break;
    if (probe_knob(budget, view, w, k)) ranked.push_back(std::move(k));
  }
  // The sort is stable, so knobs of equal score keep the candidates' order, with whole inputs
  // ahead of entries.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Knob& a, const Knob& b) { return a.score > b.score; });
  return ranked;
}

std::vector<Knob> find_knobs(SampleBudget& budget, const AnswerView& view) {
  std::vector<Knob> candidates = knob_candidates(view);
  const size_t keep = knobs_to_probe(samples_left(budget));
  // Cutting before probing gives the first candidates enough samples each, instead of spreading
  // the budget thinly over the whole list.
  if (candidates.size() > keep) candidates.resize(keep);
  return rank_knobs(budget, view, std::move(candidates));
}

}  // namespace vq
