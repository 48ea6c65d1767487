/*
 * Checks the two readers that tell a logic formula from a list of truth assignments in a text.
 * Both return an optional that is empty when the text is not of their kind, so each table row
 * pairs a text with the names expected or with nullopt. Further checks compare the reported
 * character positions with the source text and try the length limit. The tests share no state.
 */
#include "figures/logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace figures_logic_test {

using Names = std::vector<std::string>;

// Names come back distinct and in byte order, capitals first, while occurrences counts repeats: "A
// or B or A" gives two names and three occurrences. Six distinct names pass and seven do not. An
// unfinished formula such as "A and" is still read, but one with no variable, such as "0 | 1", is
// not.
TEST(LogicFormula, Recognised) {
  struct Case {
    std::string text;
    std::optional<Names> variables;
    size_t occurrences;
  } cases[] = {
      {"A", std::nullopt, 0},
      {"A and B", Names{"A", "B"}, 2},
      {"a & A", Names{"A", "a"}, 2},
      {"x1 -> x2", Names{"x1", "x2"}, 2},
      {"p <=> q", Names{"p", "q"}, 2},
      {"p <-> q", Names{"p", "q"}, 2},
      {"x1 - x2", std::nullopt, 0},
      {"p <= q", std::nullopt, 0},
      {"A + B", std::nullopt, 0},
      {"TRUE and P", Names{"P"}, 1},
      {"0 | 1", std::nullopt, 0},
      {"A and B and C and D and E and F and G", std::nullopt, 0},
      {"A and B and C and D and E and F", Names{"A", "B", "C", "D", "E", "F"}, 6},
      {"A or B or A", Names{"A", "B"}, 3},
      {"A and", Names{"A"}, 1},
      {"((A | B", Names{"A", "B"}, 2},
      {"not not A", Names{"A"}, 1},
      {"A=>B", Names{"A", "B"}, 2},
      {"A=1, B=0", std::nullopt, 0},
      {"\xC2\xAC" "p \xE2\x88\xA7 q", Names{"p", "q"}, 2},
      {"x\xC2\xA0" "xor y", Names{"x", "y"}, 2},
      {"A and 1", Names{"A"}, 1},
      {"A and 1.5", std::nullopt, 0},
      {"A and 2", std::nullopt, 0},
      {"A and 1B", std::nullopt, 0},
      {"\xC3\xA9 and b", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<LogicFormula> f = read_logic_formula(c.text);
    ASSERT_EQ(f.has_value(), c.variables.has_value()) << c.text;
    if (!f) continue;
    EXPECT_EQ(f->variables, *c.variables) << c.text;
    EXPECT_EQ(f->occurrences.size(), c.occurrences) << c.text;
  }
  // Positions are zero-based bytes with the end exclusive: Bb takes bytes 5 and 6, so it ends at
  // 7.
  std::optional<LogicFormula> f = read_logic_formula("A or Bb -> A");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->occurrences.size(), 3u);
  EXPECT_EQ(f->occurrences[1].start, 5u);
  EXPECT_EQ(f->occurrences[1].end, 7u);
  EXPECT_EQ(f->occurrences[1].name, "Bb");
  EXPECT_EQ(f->occurrences[2].start, 11u);
}

// Names keep the order written: _c stays after b, though it sorts before it. A repeated name
// rejects the whole list, but A and a count as two.
TEST(AssignmentList, Recognised) {
  struct Case {
    std::string text;
    std::optional<Names> names;
  } cases[] = {
      {"A=1, B=0; C : true", Names{"A", "B", "C"}},
      {"A=1 A=0", std::nullopt},
      {"A=1 a=0", Names{"A", "a"}},
      {"A=yes", std::nullopt},
      {"A=1.0", std::nullopt},
      {"A=", std::nullopt},
      {"=1", std::nullopt},
      {"A=1,", Names{"A"}},
      {"A=TRUE b=F _c:t", Names{"A", "b", "_c"}},
      {"A=10", std::nullopt},
      {"A=1+B=0", std::nullopt},
      {"A=1\vB=0", std::nullopt},
      {"A=>B", std::nullopt},
      {"A=1 B=1 C=1 D=1 E=1 F=1 G=1", std::nullopt},
      {"A=1 B=1 C=1 D=1 E=1 F=1", Names{"A", "B", "C", "D", "E", "F"}},
      {" ,; ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<AssignmentEntry>> list = read_assignment_list(c.text);
    ASSERT_EQ(list.has_value(), c.names.has_value()) << c.text;
    if (!list) continue;
    Names names;
    for (const AssignmentEntry& e : *list) names.push_back(e.name);
    EXPECT_EQ(names, *c.names) << c.text;
  }
  const std::string text = "A=1, B=0; C : true";
  std::optional<std::vector<AssignmentEntry>> list = read_assignment_list(text);
  ASSERT_TRUE(list);
  EXPECT_EQ(text.substr((*list)[2].value_start, (*list)[2].value_end - (*list)[2].value_start), "true");
}

// Trailing blanks count towards the limit: 400 characters pass, and one more space fails a text
// whose content is unchanged.
TEST(LogicReaders, LongTexts) {
  std::string formula = "A and B";
  formula += std::string(400 - formula.size(), ' ');
  EXPECT_TRUE(read_logic_formula(formula));
  EXPECT_FALSE(read_logic_formula(formula + " "));
  std::string list = "A=1";
  list += std::string(400 - list.size(), ' ');
  EXPECT_TRUE(read_assignment_list(list));
  EXPECT_FALSE(read_assignment_list(list + " "));
}

}  // namespace figures_logic_test
}  // namespace vq
