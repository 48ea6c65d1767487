#include "figures/composed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/planner.h"

namespace vq {
namespace {

using namespace figtest;

const char* kProcedures = R"json(
  {"key": "quad", "name": "Quadratic", "primary": "r1", "native": true,
   "inputs": [{"symbol": "a", "kind": "number", "meaning": "a"},
              {"symbol": "b", "kind": "number", "meaning": "b"},
              {"symbol": "c", "kind": "number", "meaning": "c"}],
   "outputs": [{"symbol": "r1", "kind": "number", "meaning": "first root"},
               {"symbol": "r2", "kind": "number", "meaning": "second root"},
               {"symbol": "rho", "kind": "number", "meaning": "spectral radius"}]},
  {"key": "cipher", "name": "Cipher", "primary": "out", "native": true,
   "inputs": [{"symbol": "word", "kind": "number", "type": "text", "meaning": "plain text"}],
   "outputs": [{"symbol": "out", "kind": "number", "meaning": "cipher text"},
               {"symbol": "z", "kind": "number", "meaning": "z"},
               {"symbol": "v", "kind": "number", "meaning": "v"},
               {"symbol": "M", "kind": "number", "meaning": "m"},
               {"symbol": "obj", "kind": "number", "meaning": "o"}]})json";

std::vector<double> g_a;

JsonValue complex_value(double re, double im) {
  if (im == 0) return number(re);
  return JsonObject{{"re", number(re)}, {"im", number(im)}};
}

// Caesar shift by 3 of the letters.
std::string shifted(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 3) % 26);
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 3) % 26);
  }
  return out;
}

class ComposedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    procedures()["quad"] = [](const CoercedInputs& in) -> NativeResult {
      const double a = num(in, "a"), b = num(in, "b"), c = num(in, "c");
      g_a.push_back(a);
      const double d = b * b - 4 * a * c;
      const double re = -b / (2 * a), im = std::sqrt(std::fabs(d)) / (2 * a);
      if (d < 0)
        return answer({{"r1", complex_value(re, im)}, {"r2", complex_value(re, -im)}, {"rho", number(std::hypot(re, im))}});
      return answer({{"r1", number(re - im)}, {"r2", number(re + im)}, {"rho", number(std::fabs(re) + im)}});
    };
    procedures()["cipher"] = [](const CoercedInputs& in) -> NativeResult {
      return answer({{"out", shifted(text(in, "word"))},
                     {"z", complex_value(1, 2)},
                     {"v", JsonArray{number(1), number(2), number(3)}},
                     {"M", JsonArray{JsonArray{number(1), number(2)}, JsonArray{number(3), number(4)}}},
                     {"obj", JsonObject{{"a", number(1)}, {"b", number(2)}}}});
    };
    engine = make_engine(model_with(kProcedures));
  }
  AnswerView view_of(std::string_view key, const GivenInputs& given) {
    Outcome answer = solve(engine, key, given, std::nullopt);
    EXPECT_EQ(answer.outcome, "SOLVED") << answer.message;
    return read_answer_view(engine, key, answer, answer_outputs(engine, key, answer), given);
  }
  Engine engine;
};

TEST_F(ComposedTest, RootLocus) {
  const GivenInputs given = {{"a", in_float(1)}, {"b", in_float(2)}, {"c", in_float(5)}};
  AnswerView view = view_of("quad", given);
  SampleBudget budget = make_sample_budget(engine, "quad", std::nullopt, 2, std::nullopt, false);
  calibrate_sample_budget(budget, 2000);
  Knob a = knob_candidates(view).front();
  g_a.clear();
  std::optional<BuiltFigure> f = root_locus_figure(budget, view, {a});
  ASSERT_TRUE(f);
  // Two samples: the two ends of the range.
  EXPECT_EQ(g_a, (std::vector<double>{0.25, 1.75}));
  EXPECT_EQ(f->title, "The roots in the complex plane as a varies");
  EXPECT_EQ(f->caption,
            "Your inputs give r1 = -1 + 2i, r2 = -1 - 2i. The lines trace each root as a runs from 0.25 to 1.75 "
            "(the other inputs as entered). Dashed: the unit circle.");
  EXPECT_NE(f->body.find("stroke-dasharray=\"5 4\""), std::string::npos);
  EXPECT_NE(f->body.find("<path class=\"vqp-c2\""), std::string::npos);
  // No knob: the current roots only.
  std::optional<BuiltFigure> still = root_locus_figure(budget, view, {});
  ASSERT_TRUE(still);
  EXPECT_EQ(still->title, "The roots in the complex plane");
  EXPECT_EQ(still->body.find("<path class"), std::string::npos);
  // Real roots are not complex outputs.
  EXPECT_FALSE(root_locus_figure(budget, view_of("quad", {{"a", in_float(1)}, {"b", in_float(3)}, {"c", in_float(2)}}), {}));
}

TEST_F(ComposedTest, MatrixCells) {
  AnswerView view;
  view.outputs = {{"edge_weights", "", "", JsonArray{JsonArray{number(1), number(2)}}},
                  {"one", "", "", JsonArray{JsonArray{number(1)}}},
                  {"A", "", "the system matrix", JsonArray{JsonArray{number(1), number(-2)}, JsonArray{number(3), number(4)}}}};
  std::optional<BuiltFigure> f = matrix_cells_figure(view);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "The system matrix, as computed (2 x 2)");
  EXPECT_EQ(f->caption, "Each cell is one entry of A for your inputs (row by row; shade by size and sign).");
  EXPECT_NE(f->body.find("vqp-hn"), std::string::npos);
  view.outputs.pop_back();
  EXPECT_FALSE(matrix_cells_figure(view));
}

TEST_F(ComposedTest, LetterShifts) {
  AnswerView hello = view_of("cipher", {{"word", in_text("HELLO")}});
  hello.outputs[0].value = "KHOOR";
  std::optional<BuiltFigure> f = letter_shifts_figure(hello);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "How far each letter of word moves");
  for (const char* label : {">HK<", ">EH<", ">LO<", ">OR<"}) EXPECT_NE(f->body.find(label), std::string::npos) << label;
  size_t threes = 0;
  for (size_t at = f->body.find("middle\">3</text>"); at != std::string::npos; at = f->body.find("middle\">3</text>", at + 1)) ++threes;
  EXPECT_EQ(threes, 5u);
  EXPECT_TRUE(f->caption.ends_with("it moved."));

  AnswerView long_word = view_of("cipher", {{"word", in_text(std::string(45, 'a'))}});
  std::optional<BuiltFigure> g = letter_shifts_figure(long_word);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->caption.ends_with("it moved (first 40 letters).")) << g->caption;
  // A text equal to the input's letters but for case is no cipher.
  AnswerView same = view_of("cipher", {{"word", in_text("HELLO")}});
  same.outputs[0].value = "hello";
  EXPECT_FALSE(letter_shifts_figure(same));
}

TEST_F(ComposedTest, FirstTwoSlotsAreFinished) {
  // The complex value, the list, the matrix, the object and the cipher all have
  // a figure; only the first two in slot order are kept.
  std::vector<FigureRecord> records = build_figures(engine, "cipher", {{"word", in_text("HELLO")}}, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, false);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, "complex");
  EXPECT_EQ(records[1].kind, "series");
  EXPECT_EQ(records[1].slug, "cipher-live-2");
}

}  // namespace
}  // namespace vq
