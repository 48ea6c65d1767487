/*
 * Checks which figure records build_figures returns when the engine's subject hook hands back
 * documents the test chose. The fixture registers a native procedure "p" and builds an engine
 * whose hook turns each string in g_documents into a record; a test fills that list, calls slugs()
 * and reads from the names what was kept and in which order. Globals carry results out of the
 * hook, a plain function. SetUp clears the documents and the hook count, but not the seen limit or
 * base_solves.
 */
#include "figures/planner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/context.h"

namespace vq {
namespace figures_planner_test {

using namespace figtest;

const char* kProcedures = R"json(
  {"key": "p", "name": "P", "primary": "y", "native": true,
   "inputs": [{"symbol": "a", "kind": "number", "meaning": "a"}],
   "outputs": [{"symbol": "y", "kind": "number", "meaning": "y"}]})json";

// The documents the subject hook hands back, and how often it ran.
std::vector<std::string> g_documents;
int g_hook_calls = 0;
uint64_t g_limit_seen = 0;

// The slug holds the document's index, so an expected list such as s1, s4 shows exactly which
// documents were dropped.
void documents_hook(std::vector<FigureRecord>& out, FigureContext& context) {
  ++g_hook_calls;
  g_limit_seen = context.limit;
  for (size_t i = 0; i < g_documents.size(); ++i)
    out.push_back(FigureRecord{"s" + std::to_string(i), "k", "t", g_documents[i], "c"});
}

class FigurePlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    procedures().clear();
    procedures()["p"] = [](const CoercedInputs& in) -> NativeResult {
      // Only a = -1 is counted, so solves at other values of a cannot disturb a test that expects
      // no base solve.
      if (num(in, "a") == -1) ++base_solves;
      if (num(in, "a") < 0) return NativeInputError{"a must not be negative"};
      // Nothing to vary: the generic figures leave these answers alone.
      return answer({{"y", number(1)}});
    };
    engine = make_engine(model_with(kProcedures), &documents_hook);
    g_documents.clear();
    g_hook_calls = 0;
  }
  std::vector<std::string> slugs(const GivenInputs& inputs, const std::optional<BaseAnswer>& base = std::nullopt) {
    std::vector<std::string> out;
    for (const FigureRecord& r : build_figures(engine, "p", inputs, std::nullopt, std::nullopt, std::nullopt, base, false))
      out.push_back(r.slug);
    return out;
  }
  Engine engine;
  static inline int base_solves = 0;
};

TEST_F(FigurePlannerTest, KeepsFourCleanSubjectRecords) {
  g_documents = {"<svg>0</svg>", "<svg>1</svg>", "<svg>2</svg>", "<svg>3</svg>", "<svg>4</svg>", "<svg>5</svg>"};
  EXPECT_EQ(slugs({{"a", in_int(1)}}), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
  EXPECT_EQ(g_limit_seen, 400u);

  // s0, s2 and s3 hold a non-finite number in an attribute and go; s5 stays because "infinite" is
  // only text. s7 would pass too but is the fifth left, so the broken records are dropped before
  // the limit of four is applied.
  g_documents = {"<circle cx=\"NaN\"/>", "<svg>1</svg>", "<path d=\"M1,2\" x=\"inf\"/>", "<c r=\"-inf\"/>",
                 "<svg>4</svg>",       "<t>infinite</t>", "<svg>6</svg>", "<svg>7</svg>"};
  EXPECT_EQ(slugs({{"a", in_int(1)}}), (std::vector<std::string>{"s1", "s4", "s5", "s6"}));
}

TEST_F(FigurePlannerTest, NonFiniteDrawings) {
  struct Case {
    const char* svg;
    bool broken;
  } cases[] = {{"cx=\"NaN\"", true},   {"x=\"inf\"", true},    {"x=\"-inf\"", true}, {"d=\"M1,inf\"", true},
               {"=\"info\"", true},    {"infinity", false},    {"nan", false},       {"x=\"1\"", false}};
  for (const Case& c : cases) EXPECT_EQ(svg_has_non_finite(c.svg), c.broken) << c.svg;
}

TEST_F(FigurePlannerTest, NothingWithoutASolvedBaseAnswer) {
  g_documents = {"<svg/>"};
  // A negative a is refused by the procedure, and the next call leaves a out; both give no
  // figures, and the hook is not even run.
  EXPECT_TRUE(slugs({{"a", in_int(-1)}}).empty());
  EXPECT_TRUE(slugs({}).empty());
  EXPECT_EQ(g_hook_calls, 0);
  // A given answer that is not SOLVED is not taken; the planner solves itself.
  BaseAnswer unsolved{outcome_with_message("INVALID_INPUT", "no"), 5};
  EXPECT_EQ(slugs({{"a", in_int(1)}}, unsolved), std::vector<std::string>{"s0"});
  EXPECT_EQ(g_hook_calls, 1);
}

TEST_F(FigurePlannerTest, GivenBaseAnswerIsUsedWithoutARun) {
  g_documents = {"<svg/>"};
  Outcome solved = solve(engine, "p", {{"a", in_int(1)}}, std::nullopt);
  // The counter is static and outlives each fixture, and another test solves a = -1, so it must be
  // zeroed here before the call under test.
  base_solves = 0;
  // The given answer is trusted as the answer of these inputs, which here do not solve.
  EXPECT_EQ(slugs({{"a", in_int(-1)}}, BaseAnswer{solved, 10}), std::vector<std::string>{"s0"});
  EXPECT_EQ(base_solves, 0);
}

}  // namespace figures_planner_test
}  // namespace vq
