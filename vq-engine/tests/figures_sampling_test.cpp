/*
 * Checks how one input, the knob, is varied for a figure: the values it is sampled at, the range
 * and order of the samples, its names in labels and titles, and how a sampled value is written
 * back into the user's inputs. Most tests start from whole(), change the few fields that matter
 * and compare a table of cases with exact results. They call the sampling functions directly, and
 * no engine or procedure runs. Entries of vectors and matrices and numbers inside a text get cases
 * of their own, since for them the varied value is only a part of an input.
 */
#include "figures/sampling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/figkit.h"
#include "figures/view.h"

namespace vq {
namespace figures_sampling_test {

using namespace figtest;

// A knob for a complete input "x" rather than a part of one. Everything not set here keeps the
// default of Knob, and each test overrides only what its case is about.
Knob whole(double v, bool integer = false) {
  Knob k;
  k.input = "x";
  k.value = v;
  k.integer = integer;
  return k;
}

// Computes each value from lo instead of adding step repeatedly, so rounding errors do not pile up
// in the expected lists.
std::vector<double> steps_from(double lo, double step, int count) {
  std::vector<double> out;
  for (int i = 0; i < count; ++i) out.push_back(lo + i * step);
  return out;
}

TEST(FigureSampling, SampleValuesAroundAnInput) {
  Knob capped = whole(2);
  // This maximum lies below the user's own value 2. The samples must still reach 2, so the value
  // takes precedence over the bound.
  capped.max = 0.2;
  Knob floored = whole(9, true);
  floored.min = 5;
  Knob stepped = whole(2.5);
  stepped.step = 0.5;
  Knob logged = whole(2);
  logged.scale = ScaleClass::Log;
  Knob wide = whole(0);
  wide.scale = ScaleClass::Wide;
  Knob explicit_values = whole(10);
  // The given values surround the user's 10, which is not among them. It is inserted in order,
  // giving 7, 10, 13, and the nine samples asked for do not add more.
  explicit_values.explicit_values = std::vector<double>{7, 13};
  Knob negative = whole(-3, true);
  struct Case {
    const char* label;
    Knob knob;
    size_t n;
    std::vector<double> expected;
  } cases[] = {
      {"int 3", whole(3, true), 9, steps_from(0, 1, 8)},
      {"int 12", whole(12, true), 9, steps_from(-8, 5, 9)},
      {"int 15", whole(15, true), 9, steps_from(-5, 5, 9)},
      {"int -3", negative, 9, steps_from(-7, 1, 9)},
      {"real 2", whole(2), 9, steps_from(0.5, 0.375, 9)},
      {"real 2, max 0.2", capped, 3, {0.5, 1.0, 1.5, 2.0}},
      {"int 9, min 5", floored, 9, {5, 7, 9, 11, 13, 15}},
      {"real 0", whole(0), 5, {-1, -0.5, 0, 0.5, 1}},
      {"real 0, even count", whole(0), 4, {-1, -1.0 / 3, 0, 1.0 / 3, 1}},
      {"step 0.5", stepped, 9, {0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5}},
      {"step, n 1", stepped, 1, {2, 2.5, 3}},
      {"log", logged, 3, {0.2, 2, 20}},
      {"wide 0", wide, 3, {-3, 0, 3}},
      {"explicit", explicit_values, 9, {7, 10, 13}},
  };
  // The result need not have n values. With four even samples from -1 to 1 around 0 the user's 0
  // falls between two of them and is added as a fifth, and a stepped knob asked for one sample
  // still gets a neighbour on each side: 2, 2.5, 3.
  for (const Case& c : cases) {
    std::vector<double> got = sample_values(c.knob, c.n);
    ASSERT_EQ(got.size(), c.expected.size()) << c.label;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << c.label << " " << i;
  }
  // The user's value is kept exactly even where a sample lies next to it.
  EXPECT_EQ(sample_values(whole(2), 9)[4], 2.0);
}

// A real value reaches three quarters of its size to each side, so 2 gives 0.5 to 3.5, and zero
// falls back to -1 to 1. A log scale spans a factor of ten each way, 3 giving 0.3 to 30. A
// negative value has no logarithm, so -3 is treated like a plain real: 3 * 0.75 = 2.25 to each
// side.
TEST(FigureSampling, SweepRange) {
  Knob stepped = whole(2);
  stepped.step = 0.5;
  Knob logged = whole(3);
  logged.scale = ScaleClass::Log;
  Knob log_negative = whole(-3);
  log_negative.scale = ScaleClass::Log;
  Knob wide = whole(-2);
  wide.scale = ScaleClass::Wide;
  Knob bounded = whole(4, true);
  // The minimum 10 lies above the maximum 5, so no interval is left between them. The range wanted
  // then starts at the minimum and runs four further, 10 to 14, which keeps it from being empty.
  bounded.min = 10;
  bounded.max = 5;
  using R = std::pair<double, double>;
  struct Case {
    const char* label;
    Knob knob;
    R range;
  } cases[] = {
      {"step", stepped, {-2, 6}},       {"log", logged, {0.3, 30}},   {"log, v < 0", log_negative, {-5.25, -0.75}},
      {"wide", wide, {-6, 2}},          {"int 4", whole(4, true), {0, 8}}, {"int 9", whole(9, true), {2, 16}},
      {"int 30", whole(30, true), {10, 50}}, {"real 2", whole(2), {0.5, 3.5}}, {"real -2", whole(-2), {-3.5, -0.5}},
      {"zero", whole(0), {-1, 1}},      {"collapsed int", bounded, {10, 14}},
  };
  // The ranges are compared exactly, without the tolerance the samples get above.
  for (const Case& c : cases) EXPECT_EQ(sweep_range(c.knob), c.range) << c.label;
}

// The ends come first, then the middle, then the middles of the remaining gaps: 0, 8, 4, 2, 6 and
// so on for nine. After the first two, any leading part of the order already spans the whole
// range, so stopping early still leaves samples across it.
TEST(FigureSampling, SampleOrder) {
  EXPECT_EQ(sample_order(0), std::vector<size_t>{});
  EXPECT_EQ(sample_order(1), std::vector<size_t>{0});
  EXPECT_EQ(sample_order(2), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(sample_order(5), (std::vector<size_t>{0, 4, 2, 1, 3}));
  EXPECT_EQ(sample_order(9), (std::vector<size_t>{0, 8, 4, 2, 6, 1, 3, 5, 7}));
  // Every index exactly once.
  for (size_t n = 0; n < 50; ++n) {
    std::vector<size_t> order = sample_order(n);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(order[i], i) << n;
  }
}

TEST(FigureSampling, NamesAndLabels) {
  Knob vector_entry = whole(1);
  vector_entry.source = KnobSource::Entry;
  vector_entry.input = "v";
  Knob matrix_entry = vector_entry;
  matrix_entry.input = "A";
  // Index 5 counts from zero through the rows laid end to end. With rows of 3 it is row 5 / 3 = 1
  // and column 5 % 3 = 2, which counted from one reads A[2,3].
  matrix_entry.index = 5;
  matrix_entry.row_length = 3;
  Knob text = whole(3, true);
  text.source = KnobSource::TextInteger;
  text.input = "f";
  EXPECT_EQ(knob_symbol(whole(1)), "x");
  EXPECT_EQ(knob_symbol(vector_entry), "v[1]");
  EXPECT_EQ(knob_symbol(matrix_entry), "A[2,3]");
  EXPECT_EQ(knob_symbol(text), "the number in f");
  // Beside another number, "the number in f" would name neither: the
  // number is named by its digits, a power as a power.
  Knob power = text;
  power.text = "y^2 - 1.5";
  // The span is half open: characters 2 up to but not including 3 of "y^2 - 1.5" are the "2". It
  // has to match the text, because the count of numbers in the text decides whether the digits are
  // named.
  power.span_start = 2;
  power.span_end = 3;
  power.value = 2;
  EXPECT_EQ(knob_symbol(power), "the number 2 in f");
  power.power = true;
  EXPECT_EQ(knob_symbol(power), "the power 2 in f");
  // Now the text holds a single number, so "the power in f" is clear without its digits.
  power.text = "y^2";
  EXPECT_EQ(knob_symbol(power), "the power in f");
  EXPECT_EQ(text_number_count("y^2 - 1.5"), 2u);
  // The minus sign and exponent belong to the one number -1e-9, and .5 is the other. The 2 in x2
  // is part of a name and does not count.
  EXPECT_EQ(text_number_count("-1e-9*x2 + .5"), 2u);

  Knob labelled = whole(1);
  labelled.label = "Mass of the body (total)";
  labelled.unit = "kg";
  // The bracketed remark at the end of the label gives way to the unit. A unit of "1" or an empty
  // one means a plain number and adds no brackets.
  EXPECT_EQ(knob_axis_label(labelled), "Mass of the body (kg)");
  labelled.unit = "1";
  EXPECT_EQ(knob_axis_label(labelled), "Mass of the body");
  labelled.label = "mass " + std::string(60, 'm');
  labelled.unit = "";
  EXPECT_EQ(knob_axis_label(labelled), "mass " + std::string(44, 'm') + "...");

  EXPECT_EQ(input_axis_label("mass", "1"), "Mass");
  EXPECT_EQ(input_axis_label("mass", ""), "Mass");
  EXPECT_EQ(input_axis_label("mass", "kg"), "Mass (kg)");
  EXPECT_EQ(input_axis_label("mass", "1 m"), "Mass (1 m)");
  // The unit is added after the cut, so a long label never loses it: 49 letters and the dots make
  // 52 characters, and " (kg)" follows. Unlike knob_axis_label, this function also capitalises the
  // first letter.
  EXPECT_EQ(input_axis_label(std::string(60, 'a'), "kg"), "A" + std::string(48, 'a') + "... (kg)");
}

// An axis label that names an entry of a vector or matrix keeps the entry:
// a label drawn whole names it at its end; one that would be cut names the
// entry first, and its description loses words from its end, never the
// entry, until the label fits its axis's two lines (once "the 2x2
// coefficient matrix of x' = A x, row 2 col...").
TEST(FigureSampling, EntryAxisLabelsKeepTheEntry) {
  struct Case {
    std::string input_label;
    size_t index, row_length;
    const char* unit;
    bool y_axis;
    const char* want;
  } cases[] = {
      {"the 2x2 coefficient matrix of x' = A x", 2, 2, "", false,
       "A[2,1] (row 2, column 1 of the 2x2 coefficient matrix of x' = A x)"},
      {"the coefficient matrix", 3, 2, "", false, "the coefficient matrix, row 2 column 2"},
      {"the 2x2 coefficient matrix of x' = A x", 1, 2, "", true,
       "A[1,2] (row 1, column 2 of the 2x2 coefficient matrix of x' = A x)"},
      {"grid values (first and last are boundary values)", 2, 0, "", false, "A[3] (entry 3 of grid values)"},
      {"the velocity of the particle at the start of the run and at its end", 2, 0, "m/s", true,
       "A[3] (entry 3 of the velocity of the particle at...) (m/s)"},
      {std::string(80, 'w'), 0, 2, "", false, "A[1,1] (row 1, column 1)"},
  };
  for (const Case& c : cases) {
    Knob k = whole(1);
    k.source = KnobSource::Entry;
    k.input = "A";
    k.input_label = c.input_label;
    // Writes the entry's place at the end of the label, counted from one. Index 2 with rows of 2
    // is row 2 column 1, and a row length of 0 marks a vector.
    k.label = c.row_length == 0 ? c.input_label + ", entry " + std::to_string(c.index + 1)
                                : c.input_label + ", row " + std::to_string(c.index / c.row_length + 1) + " column " +
                                      std::to_string(c.index % c.row_length + 1);
    k.index = c.index;
    k.row_length = c.row_length;
    k.unit = c.unit;
    const std::string label = knob_axis_label(k, c.y_axis);
    EXPECT_EQ(label, c.want) << c.input_label;
    // A second pass through the function that shortens labels for drawing must change nothing;
    // otherwise the entry named above could still be cut off on the axis.
    EXPECT_EQ(shown_axis_label(label, c.y_axis), label) << "drawn whole: " << label;
  }
}

// A knob's name in a title: its label where that fits whole; else the
// entry's symbol, the number of a text without the text, or the label cut
// between words.
TEST(FigureSampling, TitleNames) {
  Knob entry = whole(1);
  entry.source = KnobSource::Entry;
  entry.input = "A";
  entry.index = 0;
  entry.row_length = 2;
  // This label is 54 characters long, over the limit of 50, so the short symbol takes its place.
  // The next one has 26 and is used whole.
  entry.label = "the 2x2 coefficient matrix of x' = A x, row 1 column 1";
  EXPECT_EQ(knob_title_name(entry, 50), "A[1,1]");
  entry.label = "the matrix, row 1 column 1";
  EXPECT_EQ(knob_title_name(entry, 50), "the matrix, row 1 column 1");

  Knob text = whole(3, true);
  text.source = KnobSource::TextInteger;
  text.input = "f";
  text.text = "(3)*y^2 + (-16/3)*y + 7*sin(y)";
  text.span_start = 1;
  text.span_end = 2;
  // At 44 characters this label would fit, but the text it quotes is itself cut short, so the
  // quotation is dropped altogether.
  text.label = "the number 3 in f ((3)*y^2 + (-16/3)*y +...)";
  EXPECT_EQ(knob_title_name(text, 50), "the number 3 in f");
  text.label = "the number 3 in f (3*y)";
  EXPECT_EQ(knob_title_name(text, 50), "the number 3 in f (3*y)");

  Knob long_whole = whole(1);
  long_whole.label = "damping coefficient of the spring and the dashpot together";
  // "and the" would still fit within 50 characters, but the title must not end on such joining
  // words, so the cut goes back to "spring".
  EXPECT_EQ(knob_title_name(long_whole, 50), "damping coefficient of the spring...");
}

TEST(FigureSampling, InputsWithSample) {
  GivenInputs given = {{"A", in_text("x")}, {"other", in_int(1)}};
  Knob matrix = whole(0);
  matrix.source = KnobSource::Entry;
  matrix.input = "A";
  // The matrix is stored row by row, so index 3 with rows of 2 is the last entry. Sampling it at 5
  // rewrites the whole input as "1.0 2.0; 3.0 5.0", the entries not varied included.
  matrix.entries = {1, 2, 3, 4};
  matrix.index = 3;
  matrix.row_length = 2;
  Knob vector = matrix;
  vector.entries = {1, 2, 3};
  vector.index = 1;
  vector.row_length = 0;
  Knob text = whole(12, true);
  text.source = KnobSource::TextInteger;
  text.input = "A";
  text.text = "n = 12 steps";
  // Characters 4 to 6 of "n = 12 steps" are the "12", and only they are replaced. The integer knob
  // rounds 13.6 to 14 first, while the coefficient below writes 2.5 as it is.
  text.span_start = 4;
  text.span_end = 6;
  // A coefficient is written as the real number it is swept over.
  Knob coefficient = text;
  coefficient.integer = false;
  Knob integer = whole(3, true);
  integer.input = "A";
  Knob metres = whole(1);
  metres.input = "A";
  metres.unit = "m";
  struct Case {
    const char* label;
    Knob knob;
    double x;
    const char* text;
  } cases[] = {
      {"matrix", matrix, 5, "1.0 2.0; 3.0 5.0"},
      {"vector", vector, 2.5, "1.0, 2.5, 3.0"},
      {"text", text, 13.6, "n = 14 steps"},
      {"coefficient", coefficient, 2.5, "n = 2.5 steps"},
      {"integer", integer, -7.5, "-8"},
      {"number", metres, 0.1, "0.1 m"},
      {"tiny", metres, 1e-5, "1e-05 m"},
  };
  for (const Case& c : cases) {
    // Only the value of the knob's input changes. The order of the inputs and the other values
    // must stay, which is why both positions are checked. An integer sample of -7.5 rounds away
    // from zero to -8, and a unit is written after the number.
    GivenInputs out = inputs_with_sample(given, c.knob, c.x);
    EXPECT_EQ(out[0].second, in_text(c.text)) << c.label;
    EXPECT_EQ(out[1].second, in_int(1)) << c.label;
  }
}

// The result is true when the knob cannot be matched with a node. A match needs a declared input
// of type number whose value, written as a whole number, is among the node names.
TEST(FigureSampling, KnobNotANode) {
  FigureInput number_input;
  number_input.symbol = "n";
  number_input.type = "number";
  FigureInput integer_input = number_input;
  integer_input.symbol = "i";
  integer_input.type = "integer";
  const std::vector<FigureInput> inputs = {number_input, integer_input};
  const std::vector<std::string> nodes = {"1", "2", "3"};
  Knob k = whole(3);
  k.input = "n";
  EXPECT_FALSE(knob_not_a_node(nodes, inputs, k));
  k.value = 2.5;
  EXPECT_TRUE(knob_not_a_node(nodes, inputs, k));
  // Beyond the 64-bit range a whole value has no integer text: no node.
  k.value = 1e20;
  // The list holds both the digits of 1e20 and the largest 64-bit integer, so neither printing the
  // value in full nor clamping it to that range may produce a match.
  EXPECT_TRUE(knob_not_a_node({"1", "100000000000000000000", "9223372036854775807"}, inputs, k));
  k.value = -9.3e18;
  EXPECT_TRUE(knob_not_a_node({"-9223372036854775808"}, inputs, k));
  k.value = 3;
  k.input = "i";
  // The value 3 is in the list again, but an input of type integer is still not taken for a node,
  // and neither is a symbol that no input declares.
  EXPECT_TRUE(knob_not_a_node(nodes, inputs, k));
  k.input = "undeclared";
  EXPECT_TRUE(knob_not_a_node(nodes, inputs, k));
}

}  // namespace figures_sampling_test
}  // namespace vq
