// Figure records, the document frame and the text helpers of captions.
#include "figures/records.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <fmt/format.h>

#include "base/num.h"
#include "base/numtext.h"
#include "base/told_apart.h"
#include "base/unicode.h"
#include "figures/context.h"
#include "figures/shorten.h"
#include "py/text.h"

namespace vq {

namespace {

// The window's dark theme swaps the greys #85828f, #7f7c8a and #8a8794 by
// text (the table of figures/theme.h), so they are written exactly so here
// and nowhere else differently.
constexpr std::string_view kStyleSheet =
    ".vqp-g{stroke:#8a879455;stroke-width:1}"
    ".vqp-f{fill:none;stroke:#8a8794}"
    ".vqp-t{fill:#85828f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:14px}"
    ".vqp-l{fill:#7f7c8a;font-size:15px;font-weight:600}"
    ".vqp-c{fill:none;stroke:#e0306f;stroke-width:2.6;stroke-linejoin:round;stroke-linecap:round}"
    ".vqp-c2,.vqp-c3,.vqp-c4{fill:none;stroke-width:2.4;stroke-linejoin:round;stroke-linecap:round}"
    ".vqp-c2{stroke:#18a874}"
    ".vqp-c3{stroke:#7a5cf0}"
    ".vqp-c4{stroke:#8a8794;stroke-width:1.8}"
    ".vqp-m{fill:#18a874;stroke:#8a8794;stroke-width:1}"
    ".vqp-mt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:15px;font-weight:600}"
    ".vqp-d{fill:#e0306f}"
    ".vqp-d2{fill:#18a874}"
    ".vqp-d3{fill:#7a5cf0}"
    ".vqp-d4{fill:#8a8794}"
    ".vqp-b{fill:#e0306f99}"
    ".vqp-b2{fill:#18a87499}"
    ".vqp-b3{fill:#7a5cf099}"
    ".vqp-b4{fill:#8a879473}"
    ".vqp-s{fill:#e0306f40}"
    ".vqp-s2{fill:#18a87440}"
    ".vqp-s3{fill:#7a5cf040}"
    ".vqp-s4{fill:#8a879440}"
    ".vqp-bt{fill:#7f7c8a;font-size:13px;font-weight:600}"
    ".vqp-lt{fill:#7f7c8a;font-size:13px}"
    ".vqp-k{fill:none;stroke:#8a8794;stroke-width:2;stroke-linejoin:round;stroke-linecap:round}"
    ".vqp-kd{fill:#8a8794}"
    ".vqp-ka{fill:#8a879424}"
    ".vqp-vt{fill:#18a874;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:13px}"
    ".vqp-hp{fill:#e0306f}"
    ".vqp-hn{fill:#7a5cf0}"
    ".vqp-ht{fill:#7f7c8a;font-family:ui-monospace,Menlo,Consolas,monospace}";

// An input past the eighth is left out of the caption without a mark.
constexpr size_t kSummaryInputs = 8;
// Counted by utf8_count, not in bytes, and the ellipsis and closing brackets of a shortened value
// count towards it.
constexpr size_t kSummaryValueChars = 28;

// XML 1.0 allows tab, line feed and carriage return among the C0 controls,
// and neither U+FFFE nor U+FFFF; a document holding one does not load.
bool xml_forbidden(char32_t cp) {
  if (cp < 0x20) return cp != 0x09 && cp != 0x0A && cp != 0x0D;
  return cp == 0xFFFE || cp == 0xFFFF;
}

// The word for a value that is not finite, spelled as the planner's check for
// broken drawings looks for it (C would write "nan" or "-nan").
std::optional<std::string> non_finite_word(double x) {
  if (std::isnan(x)) return "NaN";
  // A "-inf" that ends a quoted attribute still holds inf directly before the quote, so the
  // planner's check finds it as well.
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return std::nullopt;
}

// The non-finite words are settled first, so the formatter sees only finite numbers; one it gives
// no text for becomes an empty string.
std::string fixed_text(double x, int digits) {
  if (auto word = non_finite_word(x)) return *word;
  return double_to_fixed(x, digits).value_or(std::string());
}

// Replaces in place, left to right. The search goes on behind the text just put in, so a
// replacement that holds the sought text is not replaced again. The sought text must not be empty:
// it would be found at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string_view figure_style_sheet() { return kStyleSheet; }

std::string svg_fixed1(double x) { return fixed_text(x, 1); }
std::string svg_fixed2(double x) { return fixed_text(x, 2); }

// Writes the shortest digits of a number without an exponent, whatever its size. The digits'
// exponent is the power of ten of the first digit, and it decides where the point goes.
std::string svg_plain(double x) {
  if (auto word = non_finite_word(x)) return *word;
  std::optional<DecimalDigits> d = shortest_double_digits(x);
  // A value without digits gets the word the planner's check looks for rather than an empty text.
  if (!d) return "NaN";
  std::string out;
  if (d->negative) out.push_back('-');
  const int n = static_cast<int>(d->digits.size());
  // Below one: 0.05 has the digits "5" and exponent -2, so one zero goes between the point and the
  // digits.
  if (d->exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d->exponent - 1), '0');
    out += d->digits;
  } else if (d->exponent + 1 >= n) {
    // A whole number: 1200 has the digits "12" and exponent 3, so 3 + 1 - 2 = 2 zeros follow.
    out += d->digits;
    out.append(static_cast<size_t>(d->exponent + 1 - n), '0');
  } else {
    // The point falls among the digits: "125" with exponent 1 has two digits before it and reads
    // 12.5.
    out += d->digits.substr(0, static_cast<size_t>(d->exponent + 1));
    out.push_back('.');
    out += d->digits.substr(static_cast<size_t>(d->exponent + 1));
  }
  return out;
}

// The digit count must not be negative, as the cast would turn it into a huge one. A failed
// formatting gives an empty text, not an error.
std::string sig_text(double x, int digits) {
  PyResultOf<std::string> text = format_significant(x, static_cast<uint64_t>(digits));
  return text.ok() ? std::move(text).value() : std::string();
}

namespace {

// A number as plain digits: "10030", "0.0001666".
std::string plain_text(const DecimalDigits& d) {
  const long n = static_cast<long>(d.digits.size()), e = d.exponent;
  std::string out = d.negative ? "-" : "";
  // With the digits "1003" and exponent 4, one zero is added and the text is "10030"; where the
  // exponent is just n - 1, none is.
  if (e >= n - 1) return out + d.digits + std::string(static_cast<size_t>(e - (n - 1)), '0');
  if (e >= 0) return out + d.digits.substr(0, static_cast<size_t>(e + 1)) + "." + d.digits.substr(static_cast<size_t>(e + 1));
  // For "1666" with exponent -4, three zeros follow the point: "0.0001666".
  return out + "0." + std::string(static_cast<size_t>(-e - 1), '0') + d.digits;
}

// A number with an exponent as captions write one: "1.003e+04", "5e-02".
std::string exponent_text(const DecimalDigits& d) {
  // Needs at least one digit. The point is written only where a second digit follows, and the
  // exponent has its sign and at least two places, so that the text matches those left as they
  // were.
  return fmt::format("{}{}{}{}e{}{:02}", d.negative ? "-" : "", d.digits.front(), d.digits.size() > 1 ? "." : "",
                     d.digits.substr(1), d.exponent < 0 ? "-" : "+", std::abs(d.exponent));
}

bool written_with_exponent(std::string_view text) { return text.find_first_of("eE") != std::string_view::npos; }

}  // namespace

// Brings numbers shown side by side to one notation. A first pass reads each text and notes which
// notations occur and whether all the sizes suit plain digits; a second rewrites them only where
// both notations occur. Texts that do not read as numbers keep their place and wording.
std::vector<std::string> one_notation(std::vector<std::string> texts) {
  std::vector<std::optional<DecimalDigits>> read;
  bool plain = false, exponent = false, small_enough = true;
  for (const std::string& t : texts) {
    // A zero reads alike in both notations.
    std::optional<DecimalDigits> d = decimal_digits(t);
    // Dropping the digits of a zero keeps it from counting for either notation and from being
    // rewritten.
    if (d && d->digits == "0") d.reset();
    read.push_back(std::move(d));
    if (!read.back()) continue;
    (written_with_exponent(t) ? exponent : plain) = true;
    // Plain digits serve from 0.00001 to just below 1000000. One number outside that sends them
    // all to exponents: "999" beside "1e+06" becomes "9.99e+02".
    small_enough = small_enough && read.back()->exponent >= -5 && read.back()->exponent < 6;
  }
  if (!plain || !exponent) return texts;
  for (size_t i = 0; i < texts.size(); ++i)
    if (read[i]) texts[i] = small_enough ? plain_text(*read[i]) : exponent_text(*read[i]);
  return texts;
}

// The ends are rounded before their notation is matched, so 0.5 and 10030, which round to "0.5"
// and "1.003e+04", read "0.5 to 10030".
std::string range_text(double lo, double hi) {
  const std::vector<std::string> texts = one_notation({sig_text(lo, 4), sig_text(hi, 4)});
  return texts[0] + " to " + texts[1];
}

// Makes text fit to stand inside an element or a double-quoted attribute. It must be applied just
// once, since a second pass would escape the ampersands of the first.
std::string escape_svg_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    if (!s) {
      // Not UTF-8: a reader of the document would refuse it, so it becomes
      // the replacement character.
      out += "\xEF\xBF\xBD";
      // Stepping a single byte lets decoding pick up again at the next valid character; each byte
      // that fails gets its own replacement character.
      ++pos;
      continue;
    }
    switch (s->cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // A forbidden character is dropped without a trace; any other is copied in its own bytes.
        if (!xml_forbidden(s->cp)) out.append(text.substr(pos, s->len));
    }
    pos += s->len;
  }
  return out;
}

std::string dashed_key(std::string_view key) {
  std::string out(key);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

// Title and caption are escaped here, but the id and the body go in as they are, so the caller
// must hand over a body that is already valid markup.
std::string svg_frame(std::string_view id, std::string_view title, std::string_view caption,
                      std::string_view body, double height) {
  // Rounded once and used for both the view box and the height, so the two agree and the drawing
  // is not scaled.
  const std::string h = svg_plain(std::round(height));
  std::string framed_body(body);
  // A body writes CLIPID wherever it names its clip path; the figure's own id takes its place, so
  // that figures shown on one page do not clip by each other's paths.
  replace_all(framed_body, "CLIPID", fmt::format("{}-k", id));
  // Style sheet and body are passed as arguments, not joined to the format string, because their
  // braces would be read as fields.
  return fmt::format(
      "<svg class=\"vqp\" viewBox=\"0 0 520 {0}\" role=\"img\" aria-labelledby=\"{1}-t\" "
      "aria-describedby=\"{1}-d\" xmlns=\"http://www.w3.org/2000/svg\" font-family=\"system-ui, sans-serif\" "
      "font-size=\"12\" width=\"520\" height=\"{0}\"><style>{2}</style><title id=\"{1}-t\">{3}</title>"
      "<desc id=\"{1}-d\">{4}</desc>{5}</svg>",
      h, id, kStyleSheet, escape_svg_text(title), escape_svg_text(caption), framed_body);
}

// Takes a stage's result as it comes: an absent figure, or one beyond the limit, changes nothing,
// so callers need not test first.
void finish_figure(std::vector<FigureRecord>& records, std::string_view dashed, std::string_view summary,
                   std::string_view kind, std::optional<BuiltFigure> built) {
  if (!built) return;
  if (records.size() >= kMaxGenericFigures) return;
  std::string caption = built->caption + std::string(summary);
  // Numbered by the records kept, so a stage that drew nothing leaves no gap. The second figure of
  // key "a_b" has the id "vqr-a-b-2" and the record name "a-b-live-2".
  const size_t n = records.size() + 1;
  const std::string id = fmt::format("vqr-{}-{}", dashed, n);
  std::string svg = svg_frame(id, built->title, caption, built->body, built->height);
  records.push_back(FigureRecord{fmt::format("{}-live-{}", dashed, n), std::string(kind), std::move(built->title),
                                 std::move(svg), std::move(caption)});
}

// Finishes a subject's figure: the caption gains the answer's value where it lacks it, then the
// inputs, before the frame is built, so the record and the drawing's description carry the same
// text.
FigureRecord finish_native_figure(const FigureContext& context, std::string_view kind, std::string_view title,
                                  std::string_view caption, std::string_view body, double height) {
  const std::string dashed = dashed_key(context.key);
  std::string full(caption);
  const Outcome& answer = context.answer;
  const std::optional<std::string>& name = answer.target ? answer.target : answer.solved_for;
  // An answer without a value, with a non-finite one or without a name for it adds no sentence.
  if (answer.value && std::isfinite(*answer.value) && name) {
    const std::string value = sig_text(*answer.value, 4);
    if (full.find(value) == std::string::npos) {
      // A quantity without a unit has no SI units to be written in.
      if (answer.unit && !answer.unit->empty() && *answer.unit != "1")
        full += fmt::format(" In SI units: {} = {} {}.", *name, value, *answer.unit);
      else
        full += fmt::format(" The model gives {} = {}.", *name, value);
    }
  }
  full += inputs_summary(context.inputs);
  // The id rests on the kind, not on a count, so two figures of one kind for the same key would
  // share it. The prefix differs from the generic figures' so that the two sorts cannot clash.
  const std::string id = fmt::format("vqm-{}-{}", dashed, kind);
  std::string svg = svg_frame(id, title, full, body, height);
  return FigureRecord{fmt::format("{}-{}", dashed, kind), std::string(kind), std::string(title), std::move(svg),
                      std::move(full)};
}

// Tries the gentlest cut first: the whole text, then whole list elements, then whole words, and
// last a cut by shorten_text.
std::string summary_value_text(std::string_view text, size_t n) {
  if (utf8_count(text) <= n) return std::string(text);
  if (text.starts_with("[")) {
    // A list or a matrix: its whole elements up to the last that fits, its
    // brackets closed after the ellipsis.
    std::optional<std::string> best;
    // The brackets open at the point reached, which is how many a cut there must close.
    size_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '[') ++depth;
      if (text[i] == ']' && depth > 0) --depth;
      if (text[i] != ',' || i + 1 >= text.size() || text[i + 1] != ' ') continue;
      // With n = 14, "[[1, 2], [3, 4]]" gives "[[1, ...]]" (10), then "[[1, 2], ...]" (13), which
      // is kept; the next cut, "[[1, 2], [3, ...]]" (18), is too long.
      std::string cut = std::string(text.substr(0, i + 2)) + "..." + std::string(depth, ']');
      // Later cuts are no shorter, since a bracket no longer added at the end has been passed in
      // the text, so the search can stop.
      if (utf8_count(cut) > n) break;
      best = std::move(cut);
    }
    if (best) return *best;
  }
  std::optional<std::string> words = shorten_by_words(text, [n](std::string_view t) { return utf8_count(t) <= n; });
  return words ? std::move(*words) : shorten_text(text, n);
}

// Starts with a space because it is appended to a finished caption; without inputs it is empty and
// the caption stays as it was.
std::string inputs_summary(const GivenInputs& inputs) {
  if (inputs.empty()) return {};
  std::string items;
  for (size_t i = 0; i < inputs.size() && i < kSummaryInputs; ++i) {
    if (i > 0) items += ", ";
    std::optional<std::string> text = input_value_text(inputs[i].second);
    items += fmt::format("{} = {}", inputs[i].first, text ? summary_value_text(*text, kSummaryValueChars) : "(list)");
  }
  // A value that ends in its ellipsis ends the sentence too: one more full
  // stop would read as a fourth dot.
  return fmt::format(" Your inputs: {}{}", items, items.ends_with("...") ? "" : ".");
}

// Each std::get goes by position, so the tags must match the order of the variant's alternatives;
// a mismatch would throw.
std::optional<std::string> input_value_text(const InputValue& value) {
  switch (input_tag(value)) {
    case InputTag::Text: return std::get<0>(value);
    case InputTag::Int: return i64_to_string(std::get<1>(value));
    case InputTag::Float: return float_repr(std::get<2>(value));
    case InputTag::Json: {
      const JsonValue& v = std::get<3>(value);
      if (v.is_bool()) return std::string(v.as_bool() ? "true" : "false");
      if (v.is_string()) return v.as_string();
      if (v.kind() == JsonKind::Number) return v.number_text();
      // A JSON null, array or object has no text here, and the summary writes "(list)" for it.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string shorten_text(std::string_view text, size_t n) {
  std::optional<std::string> shown =
      shorten_to_fit(text, [n](std::string_view t) { return utf8_count(t) <= n; });
  // Where nothing fits, the bare ellipsis is returned, even if n is below three.
  return shown ? std::move(*shown) : std::string("...");
}

}  // namespace vq
