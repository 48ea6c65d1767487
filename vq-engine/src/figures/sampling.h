#pragma once
// The quantities the generic figures vary ("knobs"): a number or integer
// input, an integer written inside a text input, or one entry of a vector or
// matrix input. Here are the values a knob is swept over, the order in which
// samples are solved so an early stop still spans the range, the names and
// axis labels of knobs, and the input list of one sample.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "figures/answer.h"

namespace vq {

struct FigureInput;

// Where a knob's number sits among the given inputs.
enum class KnobSource {
  Whole,        // a number or integer input
  TextInteger,  // an integer written inside a text input
  Entry,        // one entry of a vector or matrix input
};

// How probing found the answer to react (none: to the near probes).
enum class ScaleClass { None, Wide, Log, Steps };

// One quantity the planner may vary, with what probing learned of it.
struct Knob {
  KnobSource source = KnobSource::Whole;
  std::string input;  // the given input's name
  std::string label;
  std::string input_label;  // the label of the whole input (an entry's label names the entry too)
  std::string unit;
  double value = 0;
  bool integer = false;
  std::optional<double> min, max;
  // An entry: all entries in row-major order, its index, and for a matrix the row length.
  std::vector<double> entries;
  size_t index = 0;
  size_t row_length = 0;  // 0 for a vector
  // An integer inside a text: the whole text and the byte span of the integer.
  std::string text;
  size_t span_start = 0, span_end = 0;
  // Which of the integers the text writes alike it is (1 for the first), 0
  // where the text writes it once; for a power, which of the powers alike.
  size_t occurrence = 0;
  // An integer of a text that is a power ("y^2"), whole by its meaning; the
  // others are coefficients, swept as real numbers.
  bool power = false;
  // Probe outcome.
  ScaleClass scale = ScaleClass::None;
  std::optional<double> step;
  std::vector<OutputRef> series;
  std::optional<std::string> categorical;
  std::optional<std::vector<double>> explicit_values;
  double score = 0;
};
// A knob as the planner of a swept input calls it.
using VariedInput = Knob;

// The range a knob is swept over around its value, within its min and max,
// never empty.
std::pair<double, double> sweep_range(const Knob& knob);
// The knob's candidate values for about n samples (whole steps for integers,
// log spacing for a log class, its explicit values when it has them); the
// knob's own value is always among them.
std::vector<double> sample_values(const Knob& knob, size_t n);
// 0, n - 1, then the midpoints breadth first: every index once.
std::vector<size_t> sample_order(size_t n);
// "n", "v[2]", "A[1,3]", or "the number in f" where the text writes no
// other number; else the number by its digits (text_number_name).
std::string knob_symbol(const Knob& knob);
// An integer inside a text by the text's name alone: "the number in f",
// "the power in f".
std::string text_number_place(const Knob& knob);
// An integer inside a text by its digits and the text's name: "the number 2
// in f", "the power 2 in f", or where the text writes it more than once,
// which of them: "the first 2 in f", "the second 2 in f", "the second power
// 2 in f".
std::string text_number_name(const Knob& knob);
// How many numbers a text writes ("y^2 - 1.5" two, "1e-9*x" one). Never
// fails.
size_t text_number_count(std::string_view text);
// The knob's label under the x axis or beside the y axis: its label without
// its parenthetical, shortened to 52 characters, with " (unit)". An entry of
// a vector or matrix whose label ("the coefficient matrix, row 2 column 1")
// would not be drawn whole is named first instead, then described: "A[2,1]
// (row 2, column 1 of the coefficient matrix)", "v[3] (entry 3 of the
// velocity)", with " (unit)"; the input's label in the description loses
// words from its end ("A[2,1] (row 2, column 1 of the 2x2 coefficient
// matrix...)"), then goes, never the entry, until the label fits its axis's
// line whole (shown_axis_label).
std::string knob_axis_label(const Knob& knob, bool y_axis = false);
// The knob's label in a title within n characters: whole when it fits
// (for a number in a text, with the text whole); else an entry's symbol
// ("A[2,1]"), a number in a text without the text ("the number 3 in f"), or
// the label cut before a word (title_words).
std::string knob_title_name(const Knob& knob, size_t n);
// The input's meaning capitalised and shortened to 52 characters, with " (unit)".
std::string input_axis_label(std::string_view meaning, std::string_view unit);
// The given inputs with the knob's input rewritten for the value x.
GivenInputs inputs_with_sample(const GivenInputs& inputs, const Knob& knob, double x);
// False when the knob's whole value names one of the nodes and its input is a
// number or vector input (a node number, not a quantity); true otherwise.
bool knob_not_a_node(const std::vector<std::string>& nodes, const std::vector<FigureInput>& inputs,
                     const Knob& knob);
// Whether v counts as the value u: within max(|u|, 1e-300) * 1e-12.
bool same_sample_value(double v, double u);

}  // namespace vq
