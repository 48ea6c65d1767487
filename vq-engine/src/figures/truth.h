#pragma once
// Truth tables of an answer: the answer recomputed for every assignment of
// true and false to up to 6 variables, each row a budgeted re-solve. The
// variables come from an assignment list in a text input (each row rewrites
// it) or from logic formulas in text inputs (each row writes the constants
// the capability accepts in place of the variables). Up to 4 variables are
// drawn as a table, 5 or 6 as a Karnaugh map.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "figures/budget.h"
#include "figures/logic.h"
#include "figures/records.h"
#include "figures/view.h"

namespace vq {

// One output column of a table: one optional value per row.
struct TruthColumn {
  std::string name;
  std::vector<std::optional<double>> values;
};

// A text input holding a logic formula, with its variable occurrences.
struct FormulaInput {
  std::string name;
  std::string text;
  std::vector<VariableOccurrence> occurrences;
};

// The given inputs whose declared type is "text" and whose value has a
// text, as (name, text) in request order.
std::vector<std::pair<std::string, std::string>> text_inputs(const AnswerView& view);
// The first `limit` text inputs that read as logic formulas.
std::vector<FormulaInput> formula_inputs(const std::vector<std::pair<std::string, std::string>>& texts,
                                         size_t limit = 3);
// The formula with every occurrence replaced by the true or the false word
// by its variable's bit (a name not among the variables counts as 0).
std::string rewrite_formula(std::string_view text, const std::vector<VariableOccurrence>& occurrences,
                            const std::vector<std::string>& variables, const std::vector<int>& bits,
                            std::string_view true_word, std::string_view false_word);
// The row's bits, most significant (the first variable) first.
std::vector<int> row_bits(uint64_t row, size_t n);
// The bits of `number` from position high - 1 down to low as 0/1 digits.
std::string bits_text(uint64_t number, unsigned low, unsigned high);
// The assignment's value word rewritten for `value` in the style it was
// entered in ("1"/"0", "t"/"f", "true"/"false"; capitals kept).
std::string assignment_word(std::string_view entered, bool value);

// A table: the variables' bits, then each column's values (a dash where a
// row has none), the ringed row outlined, the heading above.
std::string truth_table_grid(const std::vector<std::string>& variables, const std::vector<TruthColumn>& columns,
                             std::optional<uint64_t> ringed, std::string_view heading);
// A Karnaugh map of one column for 5 or 6 variables (any count draws):
// rows and columns in Gray-code order.
std::string karnaugh_map_grid(const std::vector<std::string>& variables,
                              const std::vector<std::optional<double>>& values, std::optional<uint64_t> ringed,
                              std::string_view heading);

// The truth table of the answer, or none when the inputs and outputs do not
// fit or too few rows answer.
std::optional<BuiltFigure> truth_table_figure(SampleBudget& budget, const AnswerView& view);

}  // namespace vq
