#pragma once
// How the generic figures see an answer and change its inputs: the answer's
// outputs with their units and labels, the quantities a figure plots, short
// texts of values, label casing, the readers of complex and matrix values,
// and the input lists of single samples. Nothing here fails: a value of the
// wrong kind, a missing name or a number that is not finite reads as none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/records.h"

namespace vq {

// One output of an answer as the figures see it.
struct AnswerOutput {
  std::string name;
  std::string unit;   // empty or "1": no unit to show
  std::string label;  // the declared meaning; may be empty
  JsonValue value;
  // The numbers the capability judges its value against (1 for a damping
  // ratio, the time asked for beside a blow-up time), each entry of a list
  // alike: its value is written with the digits that tell it from them.
  std::vector<double> compared = {};
};

// One plotted quantity: a whole output (no index) or one entry of a list output.
struct OutputRef {
  std::string name;
  std::optional<size_t> index;
  friend bool operator==(const OutputRef&, const OutputRef&) = default;
};

// The answer's outputs in answer order, labelled by the capability's declared
// outputs; for a formula relation the one solved value.
std::vector<AnswerOutput> answer_outputs(const Engine& engine, std::string_view key, const Outcome& answer);

// All elements as finite numbers (an empty list gives an empty list), or none.
std::optional<std::vector<double>> json_numbers(const JsonArray& items);
// The categorical reading of a value: "yes"/"no" for a boolean, a text of 1
// to 48 characters as it is; none for anything else.
std::optional<std::string> short_text_value(const JsonValue& value);
// One line with the output's name, value and unit ("x = 2.5 m", "z = 1 - 2i",
// "v = [1, 2, 3, 4, ...] m", "ok = yes"); none for other values.
std::optional<std::string> output_summary(const AnswerOutput& output);
// A number of the output (its value, an entry, or the value at another
// input) with 4 significant digits, or as many more as tell it from each
// number the output is compared with (0.50001 beside 1/2 is not "0.5").
std::string output_number_text(const AnswerOutput& output, double x);
// The ref's value as a finite number.
std::optional<double> output_ref_value(const std::vector<AnswerOutput>& outputs, const OutputRef& ref);
// "Speed, entry 1 (m/s)": the label (or name) capitalised and shortened to 48
// characters, the entry number, the unit.
std::string output_ref_label(const std::vector<AnswerOutput>& outputs, const OutputRef& ref);
// An output's label for a title within n characters: output_ref_label
// without its unit where that shows the label whole; else the whole label
// without a closing aside, cut before a word (title_words), and the entry.
std::string output_ref_title(const std::vector<AnswerOutput>& outputs, const OutputRef& ref, size_t n);
// The output's name, or "{name}[{entry from 1}]".
std::string output_ref_short_name(const OutputRef& ref);
// "{label}: {value}" per entry, "no answer" for a missing value.
std::vector<std::string> value_lines(const std::vector<std::pair<std::string, std::optional<double>>>& entries);
// The label of the output of that name, or its name when the label is empty;
// the name itself when no output has it.
std::string output_label(const std::vector<AnswerOutput>& outputs, std::string_view name);
// The categorical reading of the first output of that name.
std::optional<std::string> output_category_text(const std::vector<AnswerOutput>& outputs,
                                                const std::optional<std::string>& name);
// The category of the first output of that name as a map of categories
// reads it: the categorical reading, or a longer text of up to 400
// characters as it is; none for anything else.
std::optional<std::string> output_category_full_text(const std::vector<AnswerOutput>& outputs,
                                                     const std::optional<std::string>& name);
// A category's name in a legend: the text itself up to 48 characters, else
// the text before its parenthetical where that is short enough ("not a
// damped oscillator" for "not a damped oscillator (needs ...)"), else the
// text shortened to 48 characters.
std::string category_legend_name(std::string_view text);
// "The computed {label}", or "{Label}, as computed" for a label beginning
// with "the "; the label shortened to 70 characters (title_words).
std::string computed_title(std::string_view label);

// ---- Label casing ----

// A label at the start of a title or sentence: the first character
// upper-cased by its full mapping ("ß" gives "SS") when the first word is an
// ordinary word of two or more lower-case letters (parts joined by hyphens,
// a comma or colon after it); a text that begins with a symbol keeps its
// case, since upper-casing it names another quantity: single letters
// ("r <= 1/2", "x at coexistence", "t-coordinate"), words with digits or
// signs ("u(x, y)", "c^2 < 2 m k", "mu_n"), mixed case ("pH") and the names
// of Greek letters ("lambda (real)").
std::string capitalize_first(std::string_view text);
// The first character upper-cased by its full mapping, whatever the text.
std::string upper_first(std::string_view text);
// The first character lower-cased when the first word is a capitalised
// ordinary word ("Temperature at x"); acronyms, single letters, words with
// digits or symbols and texts beginning with white space stay as they are.
std::string decapitalize_first_word(std::string_view text);
// The text before its last " (" when it ends with ")": "Temperature (K)"
// gives "Temperature".
std::string strip_parenthetical(std::string_view text);
// A text for a title within n characters: whole when it fits; else cut
// before a word, never inside one, and ended with "..."; a cut that would
// leave an aside in brackets open drops the aside whole instead, without
// "..." ("first root (real ascending; complex: ..." gives "first root"),
// and the head never ends on a separator or a word that leaves it hanging
// ("of", "the", "="). A text with no blank to cut at is shortened as
// shorten_text shortens it. Never fails.
std::string title_words(std::string_view text, size_t n);

// ---- Complex and matrix values ----

// A finite number x as (x, 0), or an object with finite "re" and "im" numbers.
std::optional<std::pair<double, double>> complex_from_json(const JsonValue& value);
// "2.5", or "1 - 2i" with 4 significant digits; the real part alone when im is 0.
std::string complex_text(double re, double im);
// A list of 1 to 40 rows of one length of 1 to 40 finite numbers.
std::optional<std::vector<std::vector<double>>> numeric_matrix(const JsonValue& value);

// ---- Inputs of samples ----

// A number and the unit text after it ("2.5 m", "−3e-2 kg"); none when the
// text does not start with a number or goes on like an expression.
std::optional<std::pair<double, std::string>> split_number_unit(std::string_view text);
// The given inputs with every input of that name taking the text; nothing added.
GivenInputs inputs_with_text(const GivenInputs& inputs, std::string_view name, std::string_view text);
// x rounded half away from zero as a decimal integer text (limits of the
// 64-bit range beyond it, 0 for NaN).
std::string rounded_integer_text(double x);

}  // namespace vq
