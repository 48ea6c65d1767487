#pragma once
// Figure records and the one SVG document frame every figure shares: the
// record of a finished figure, what a generic builder hands over before
// finishing, the frame with its style sheet, the slug and id rules, the two
// finishers, and the small text helpers that captions and labels use
// everywhere. Numbers that go into a drawing are written by the formatters
// here, so a value that is not finite is always spelled the way the planner
// recognises it ("NaN", "inf", "-inf").
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"

namespace vq {

struct FigureContext;

// One finished figure. The title is the builder's, unescaped; the svg a
// complete document; the caption the builder's with the finisher's notes.
struct FigureRecord {
  std::string slug;
  std::string kind;
  std::string title;
  std::string svg;
  std::string caption;
};

// A generic figure before finishing: a body drawn in the 520-wide space
// without the root element, with its title and caption, and the height it
// needs (taller than one plot where a key stands under it).
struct BuiltFigure {
  std::string title;
  std::string body;
  std::string caption;
  double height = 340;
};

// The most generic figures one answer gets.
inline constexpr size_t kMaxGenericFigures = 4;

// The style sheet every document carries (32 rules, no blank). Never fails.
std::string_view figure_style_sheet();

// The complete document: root element, style sheet, escaped title and
// caption, and the body with every "CLIPID" replaced by id + "-k". The height
// is rounded half away from zero. Never fails.
std::string svg_frame(std::string_view id, std::string_view title, std::string_view caption,
                      std::string_view body, double height);

// The text with &, <, > and " escaped, and the characters XML 1.0 does not
// allow in a document (most C0 controls, U+FFFE, U+FFFF) left out, so a
// document never fails to load over an input's text. Never fails.
std::string escape_svg_text(std::string_view text);

// The capability key with every '_' replaced by '-'. Never fails.
std::string dashed_key(std::string_view key);

// The generic finisher: appends {slug "{key}-live-{n}", kind, title, svg with
// id "vqr-{key}-{n}" and the built figure's height, caption + summary}
// unless `built` is absent or `records` already holds four. Never fails.
void finish_figure(std::vector<FigureRecord>& records, std::string_view dashed, std::string_view summary,
                   std::string_view kind, std::optional<BuiltFigure> built);

// The subject finisher: the record of one subject figure of `kind`, its
// caption followed by the note of the answer's main value (when the answer
// names a finite one the caption does not already quote: " In SI units: y =
// 0.75 m." with its unit, " The model gives count = 2." without one) and the
// inputs summary; slug
// "{key}-{kind}", id "vqm-{key}-{kind}". Never fails.
FigureRecord finish_native_figure(const FigureContext& context, std::string_view kind, std::string_view title,
                                  std::string_view caption, std::string_view body, double height);

// " Your inputs: a = 1, b = 2." for at most the first 8 inputs (values
// shortened to 28 characters by summary_value_text, "(list)" when they have
// no text), without the full stop where the last value ends in its
// ellipsis; empty for no inputs. Never fails.
std::string inputs_summary(const GivenInputs& inputs);

// A value's text in at most n characters: whole; a list or matrix cut after
// its last whole element that fits, its brackets closed after the ellipsis
// ("[[-1.18, 0.356], ...]"); any other text after its last whole word that
// fits (shorten_by_words), else as shorten_text cuts it. Never fails.
std::string summary_value_text(std::string_view text, size_t n);

// The display text of a given value: a text as it is, an integer in decimal,
// a float as float_repr, a JSON boolean or string, a JSON number kept with its
// text as that text; none for null, lists and objects. Never fails.
std::optional<std::string> input_value_text(const InputValue& value);

// At most n characters (scalar values): the first n - 3 with trailing white
// space removed and "..." when the text is longer, where that leaves every
// number whole; otherwise shortened as shorten_to_fit (figures/shorten.h)
// does, never inside a number. Never fails.
std::string shorten_text(std::string_view text, size_t n);

// ---- Numbers in drawings ----

// x with exactly one (two) digits after the point, rounded from the exact
// value; "NaN", "inf" or "-inf" when x is not finite. Never fails.
std::string svg_fixed1(double x);
std::string svg_fixed2(double x);
// The shortest text that reads back as x, never in exponent form and without
// a fraction when x is whole (96, 0.25, 0.0000001); "NaN", "inf", "-inf" when
// x is not finite. Never fails.
std::string svg_plain(double x);
// x with `digits` significant digits as captions and labels write numbers
// ("0.3333", "1.234e+04", "nan", "inf"). Never fails.
std::string sig_text(double x, int digits = 4);
// Number texts (as sig_text writes them) in one notation: unchanged where
// they are all plain or all with an exponent, a zero reading alike in both;
// else all plain where every other number lies from 1e-5 to below 1e6 in
// size ("5000", "10000", "15000"), else all with an exponent ("1.432e+03",
// "1.003e+07"), each with the digits it had. A text that is no number stays
// as it is. Never fails.
std::vector<std::string> one_notation(std::vector<std::string> texts);
// "{lo} to {hi}" with 4 significant digits in one notation ("1432 to
// 10030"), as a caption writes a range. Never fails.
std::string range_text(double lo, double hi);

}  // namespace vq
