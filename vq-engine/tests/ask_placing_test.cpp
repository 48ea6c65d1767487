// Placing stated values by their context, and the output a question asks for.
#include "ask/placing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ask/readers.h"

namespace vq {
namespace ask_placing_test {

// Writes each word with its weight cut to three characters: to_string gives "0.800000", shown as
// "0.8". It cuts and does not round, so it suits weights below 10 with one decimal.
std::string describe(const std::vector<ContextWord>& context) {
  std::string out;
  for (const ContextWord& c : context) out += (out.empty() ? "" : " ") + c.word + ":" + std::to_string(c.weight).substr(0, 3);
  return out;
}

TEST(AskPlacing, ContextWords) {
  struct Case {
    const char* question;
    // The position is the index of the number's token, counting punctuation; the extent is how
    // many tokens after it belong to the value. In "mass 2 kg, length 3 m" the 3 is token 5, and
    // extent 1 takes in its unit.
    size_t position, extent;
    const char* context;
  };
  // A plain word appears twice, a hyphenated one as the whole and its parts. The long row shows
  // the reach: six words back, the nearest weighing 1.0 and farther ones 0.8, so u is left out;
  // three words on, 1.5 and then 0.5, so "more" is left out. A comma or another number ends the
  // walk.
  const Case cases[] = {
      {"5 apples", 0, 0, "apple:1.5 apple:1.5"},
      {"the spring stiffness is 20.", 4, 0, "stiffness:1.0 stiffness:1.0 spring:0.8 spring:0.8"},
      {"mass 2 kg, length 3 m", 1, 1, "mass:1.0 mass:1.0"},
      {"mass 2 kg, length 3 m", 5, 1, "length:1.0 length:1.0"},
      {"mass 2 and length 3", 4, 0, "length:1.0 length:1.0"},
      {"a spring-constant of 20", 3, 0, "spring-constant:1.0 spring:1.0 constant:1.0"},
      {"u v w x y z q = 7 cm long thin wide more", 8, 1,
       "q:1.0 q:1.0 z:1.0 z:1.0 y:0.8 y:0.8 x:0.8 x:0.8 w:0.8 w:0.8 v:0.8 v:0.8 long:1.5 long:1.5 thin:0.5 thin:0.5 wide:0.5 wide:0.5"},
      {"the mass (kg) 3", 5, 0, "kg:1.0 kg:1.0 mass:1.0 mass:1.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(context_words(tokenize_question(c.question), c.position, c.extent)), c.context) << c.question;
}

// Tokens marked as ends stop either direction as a number does, wherever they
// stand among the words that would count.
TEST(AskPlacing, ContextWordsUpToMarkedTokens) {
  struct Case {
    const char* question;
    size_t position;
    // A half-open range of token positions; {0, 0} is empty and marks nothing.
    std::pair<size_t, size_t> ends;
    const char* context;
  };
  // The tokens count from "what" at 0: half-life is 3, constant 7, the number 9 and year 11.
  // Marking {3, 4} therefore drops only half-life, {11, 12} only year, and {7, 12} stops both
  // directions before any word counts.
  const char* decay = "what is the half-life if the decay constant is 0.05 per year?";
  const Case cases[] = {
      {decay, 9, {0, 0},
       "constant:1.0 constant:1.0 decay:0.8 decay:0.8 half-life:0.8 half:0.8 life:0.8 year:0.5 year:0.5"},
      {decay, 9, {3, 4}, "constant:1.0 constant:1.0 decay:0.8 decay:0.8 year:0.5 year:0.5"},
      {decay, 9, {11, 12}, "constant:1.0 constant:1.0 decay:0.8 decay:0.8 half-life:0.8 half:0.8 life:0.8"},
      {decay, 9, {7, 12}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(context_words(tokenize_question(c.question), c.position, 0, c.ends)), c.context)
        << c.question << " ends " << c.ends.first << ".." << c.ends.second;
}

TEST(AskPlacing, ContextScore) {
  // "spring" stands twice on purpose, and "rare" has no entry in the idf table.
  std::vector<ContextWord> context = {{"spring", 1.0f}, {"stiffness", 0.8f}, {"spring", 1.5f}, {"rare", 0.5f}};
  std::unordered_map<std::string, float> idf = {{"spring", 0.2f}, {"stiffness", 2.0f}};
  // A repeated word counts once, here with 1.0 and not 1.5. The idf 0.2 of "spring" is raised to
  // 0.5, and a word without an idf takes 1.0, so the sum is 0.5 + 1.6 + 0.5 = 2.6.
  EXPECT_EQ(context_score(context, {"spring", "stiffness", "rare"}, idf), 1.0f * 0.5f + 0.8f * 2.0f + 0.5f * 1.0f);
  // No shared word, no context or no words to compare with all give zero.
  EXPECT_EQ(context_score(context, {"mass"}, idf), 0.0f);
  EXPECT_EQ(context_score({}, {"spring"}, idf), 0.0f);
  EXPECT_EQ(context_score(context, {}, idf), 0.0f);
}

// A pair is made only when its score is positive and at least the margin times every rival in its
// row and its column.
TEST(AskPlacing, AssignValues) {
  struct Case {
    ScoreMatrix scores;
    float margin;
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<size_t> free_rows, free_columns;
  };
  // With margin 1.25, 2.0 loses to a rival of 1.7, since 1.7 x 1.25 = 2.125, whether that rival
  // shares the row or the column. With 1.5, 3.0 against 2.0 just passes. A tie is settled only at
  // margin 1.0, for the first column; zero and negative scores pair nothing.
  const Case cases[] = {
      {{{2.0f, 0.0f}}, 1.25f, {{0, 0}}, {}, {1}},
      {{{2.0f, 1.7f}}, 1.25f, {}, {0}, {0, 1}},
      {{{2.0f}, {1.7f}}, 1.25f, {}, {0, 1}, {0}},
      {{{3.0f, 2.0f}}, 1.5f, {{0, 0}}, {}, {1}},
      {{{3.0f, 2.1f}}, 1.5f, {}, {0}, {0, 1}},
      {{{0.0f, -1.0f}, {0.0f, 0.0f}}, 1.5f, {}, {0, 1}, {0, 1}},
      {{{2.0f, 2.0f}}, 1.01f, {}, {0}, {0, 1}},
      {{{2.0f, 2.0f}}, 1.0f, {{0, 0}}, {}, {1}},
      {{{1.0f, 4.0f}, {3.0f, 0.5f}}, 1.5f, {{0, 1}, {1, 0}}, {}, {}},
      {{}, 1.5f, {}, {}, {}},
  };
  for (const Case& c : cases) {
    ValueAssignment a = assign_values(c.scores, c.margin);
    // The pairs are compared in order, so the sequence in which they are returned matters too.
    EXPECT_EQ(a.pairs, c.pairs);
    EXPECT_EQ(a.free_rows, c.free_rows);
    EXPECT_EQ(a.free_columns, c.free_columns);
  }
}

TEST(AskPlacing, UnplacedInputs) {
  std::vector<InputSpec> inputs(6);
  // One input of each type, s0 to s5; the first has an empty type.
  const char* types[] = {"", "number", "integer", "vector", "choice", "matrix"};
  for (size_t i = 0; i < 6; ++i) {
    inputs[i].symbol = "s" + std::to_string(i);
    inputs[i].type = types[i];
  }
  auto symbols = [](const std::vector<const InputSpec*>& list) {
    std::string out;
    for (const InputSpec* in : list) out += in->symbol;
    return out;
  };
  // An empty type counts as a number, and so does an integer; s1 is left out because it already
  // has a value.
  EXPECT_EQ(symbols(unplaced_number_inputs(inputs, {"s1"})), "s0s2");
  EXPECT_EQ(symbols(unplaced_list_inputs(inputs, {})), "s3s5");
  // The only choice input is already given, so nothing remains.
  EXPECT_EQ(symbols(unplaced_choice_inputs(inputs, {"s4"})), "");
}

// Builds a procedure with just what finding the asked output needs. The primary is not checked
// against the outputs, which lets a test name one that does not exist.
ProcedureSpec procedure(std::string name, std::string primary,
                        std::vector<std::pair<std::string, std::string>> outputs) {
  ProcedureSpec p;
  p.name = std::move(name);
  p.primary = std::move(primary);
  for (auto& [symbol, meaning] : outputs) {
    ProcedureOutput out;
    out.symbol = symbol;
    out.meaning = meaning;
    p.outputs.push_back(std::move(out));
  }
  return p;
}

TEST(AskPlacing, FindAskedOutput) {
  // "Stability function" stands only in the name, so asking for it must lead to the primary R;
  // "amplification factor" also stands in R's own meaning.
  const ProcedureSpec stability =
      procedure("Stability function (amplification factor) of a one-step method", "R",
                {{"R", "amplification factor R(h lambda)"},
                 {"abs_R", "modulus |R|"},
                 {"stable", "whether the method is stable"},
                 {"z", "z = h lambda"}});
  const ProcedureSpec growth = procedure("Exponential growth", "y", {{"y", "value y(t)"}});
  // Two outputs share the word "displacement", so that word alone settles nothing and "maximum"
  // has to decide.
  const ProcedureSpec oscillator = procedure("Oscillator", "x_max",
                                             {{"x_max", "maximum displacement"},
                                              {"x_min", "minimum displacement"},
                                              {"energy", "total energy"},
                                              {"omega_d", "damped frequency"}});
  const ProcedureSpec no_outputs = procedure("Nothing", "", {});
  // The primary Q is none of the outputs. With two outputs the name then leads nowhere; with a
  // single output, as in the next procedure, that one is taken.
  const ProcedureSpec unnamed_primary = procedure("Stability function", "Q", {{"R", "a"}, {"S", "b"}});
  const ProcedureSpec single_output = procedure("Stability function", "Q", {{"R", "a"}});
  struct Case {
    const ProcedureSpec* procedure;
    const char* question;
    const char* output;  // nullptr: absent
  };
  // Repeated words and their order do not matter ("displacement displacement maximum"). The damped
  // frequency is found when it is what the question asks, but not when it only follows a
  // semicolon.
  const Case cases[] = {
      {&stability, "Find the amplification factor of the rk4 method for lam = -10, h = 0.2.", "R"},
      {&stability, "Find the stability function of the rk4 method.", "R"},
      {&stability, "Is it stable?", "stable"},
      {&stability, "Find stable.", "stable"},
      {&growth, "Exponential growth with y0 = 100, k = 0.03, t = 10. Find y.", "y"},
      {&growth, "Find y t.", "y"},
      {&oscillator, "Find the displacement.", nullptr},
      {&oscillator, "Find the maximum displacement.", "x_max"},
      {&oscillator, "Find the displacement displacement maximum.", "x_max"},
      {&oscillator, "Find the energy.", "energy"},
      {&oscillator, "Find x and y; it moves with damped frequency", nullptr},
      {&oscillator, "Is it the damped frequency?", "omega_d"},
      {&oscillator, "Compute with the damped motion", nullptr},
      {&no_outputs, "Find the energy.", nullptr},
      {&unnamed_primary, "Find the stability function.", nullptr},
      {&single_output, "Find the stability function.", "R"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> out = find_asked_output(*c.procedure, tokenize_question(c.question));
    // The null case needs its own branch, because building a std::string from a null pointer is
    // undefined.
    if (c.output == nullptr) {
      EXPECT_EQ(out, std::nullopt) << c.question;
    } else {
      EXPECT_EQ(out, std::optional<std::string>(c.output)) << c.question;
    }
  }
}

}  // namespace ask_placing_test
}  // namespace vq
