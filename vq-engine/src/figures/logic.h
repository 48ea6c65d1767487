#pragma once
// Truth assignments and logic formulas written in text inputs ("A=1, B=0",
// "A and not B", "p -> q"). The figures never evaluate them; they recognise
// them, know their variables and where each value or variable stands in the
// text, so that a new text can be written for every row of a truth table.
// The readers check vocabulary, not structure; offsets are bytes on
// character boundaries.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// The most bytes a text the readers accept may have.
inline constexpr size_t kMaxLogicTextBytes = 400;
// The most variables of an assignment list or formula.
inline constexpr size_t kMaxLogicVariables = 6;

// One "name = value" of an assignment list; the value word's byte span.
struct AssignmentEntry {
  std::string name;
  size_t value_start = 0;
  size_t value_end = 0;
};

// One occurrence of a variable in a formula.
struct VariableOccurrence {
  size_t start = 0;
  size_t end = 0;
  std::string name;
};

struct LogicFormula {
  std::vector<std::string> variables;  // distinct, in byte order
  std::vector<VariableOccurrence> occurrences;  // in text order
};

// 1 to 6 assignments of distinct names to true, false, 1, 0, t or f (any
// letter case), separated by blanks, commas or semicolons; none otherwise.
std::optional<std::vector<AssignmentEntry>> read_assignment_list(std::string_view text);
// A text of operators (words, symbols, arrows), constants, parentheses and 1
// to 6 variables with at least one operator; none otherwise.
std::optional<LogicFormula> read_logic_formula(std::string_view text);

}  // namespace vq
