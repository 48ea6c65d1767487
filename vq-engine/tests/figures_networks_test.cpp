/*
 * Tests the builders that turn an answer into drawings: bars and squares over genotypes, graphs of
 * edges, and points or vectors in the plane. The genotype figures start from a real solve, and a
 * small native procedure logs the inputs of each call in g_solved, so a test can see which samples
 * a figure asked for. The graph and plane figures get a view built straight from given inputs and
 * outputs, without a solve. Results are judged by captions and by markup found in the SVG body,
 * and some are also put through the SVG renderer.
 */
#include "figures/networks.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "figure_checks.h"
#include "figure_test_engine.h"
#include "figures/planner.h"
#include "svg_render.h"

namespace vq {
namespace figures_networks_test {

using namespace figtest;

// Nearly every input of net is optional, so a test gives just the ones its figure needs. The input
// s is the one of kind time: VectorsMode sets it against an output in metres. The output shares of
// cross is a list, so that a figure can follow one entry of it.
const char* kProcedures = R"json(
  {"key": "cross", "name": "Cross", "primary": "ratio", "native": true,
   "inputs": [{"symbol": "g1", "kind": "number", "type": "text", "meaning": "first parent"},
              {"symbol": "g2", "kind": "number", "type": "text", "meaning": "second parent", "required": false}],
   "outputs": [{"symbol": "ratio", "kind": "number", "meaning": "Dominant share (of all)"},
               {"symbol": "shares", "kind": "number", "meaning": "shares"}]},
  {"key": "net", "name": "Network", "primary": "x", "native": true,
   "inputs": [{"symbol": "E", "kind": "number", "type": "edges", "meaning": "edges", "required": false},
              {"symbol": "mark", "kind": "number", "type": "text", "meaning": "marked", "required": false},
              {"symbol": "k", "kind": "number", "meaning": "k", "required": false},
              {"symbol": "P", "kind": "number", "type": "matrix", "meaning": "positions", "required": false},
              {"symbol": "X", "kind": "number", "type": "matrix", "meaning": "points", "required": false},
              {"symbol": "Y", "kind": "number", "type": "matrix", "meaning": "more points", "required": false},
              {"symbol": "w", "kind": "number", "type": "vector", "meaning": "weights", "required": false},
              {"symbol": "b", "kind": "number", "meaning": "bias", "required": false},
              {"symbol": "q", "kind": "number", "type": "vector", "meaning": "query", "required": false},
              {"symbol": "u", "kind": "number", "type": "vector", "meaning": "direction", "required": false},
              {"symbol": "s", "kind": "time", "type": "vector", "meaning": "displacement in time", "required": false},
              {"symbol": "c", "kind": "number", "type": "vector", "meaning": "coefficients c0, c1", "required": false}],
   "outputs": [{"symbol": "x", "kind": "number", "meaning": "x"}]})json";

// Matches may overlap, since the search resumes one character on. Callers include the closing
// quote of a class name, so that counting vqp-b does not also count vqp-b4.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Filled by the native procedure in SetUp and emptied by punnett() just before it builds the
// figures, so afterwards it holds the samples of the last call, in the order they were solved.
std::vector<std::string> g_solved;  // g1 | g2 of every solve

// The share of capital letters: "Aa" gives 0.5 and "AABb" 0.75. The divisor is at least 1, so an
// empty text gives 0 rather than a division by zero.
double dominant(const std::string& g) {
  double capitals = 0;
  for (char c : g) capitals += (c >= 'A' && c <= 'Z');
  return capitals / static_cast<double>(std::max<size_t>(g.size(), 1));
}

// Gives each test a fresh engine over the two procedures, with one helper per family of figures:
// punnett() solves first and then draws, net() only prepares a view.
class NetworksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The procedure table is reached through a function and is not a member of the fixture, so
    // entries from an earlier test are dropped before cross is registered.
    procedures().clear();
    procedures()["cross"] = [](const CoercedInputs& in) -> NativeResult {
      g_solved.push_back(text(in, "g1") + " | " + text(in, "g2"));
      // The factor 10 tells the two parents apart: Aa with Aa gives 0.5 + 5 = 5.5, while AA with
      // aa gives 1 and aa with AA gives 10. Swapped rows and columns would therefore show.
      const double r = dominant(text(in, "g1")) + 10 * dominant(text(in, "g2"));
      return answer({{"ratio", number(r)}, {"shares", JsonArray{number(r), number(2 * r)}}});
    };
    engine = make_engine(model_with(kProcedures));
  }
  // The cross capability's view and a budget of `runs` samples.
  std::vector<BuiltFigure> punnett(const GivenInputs& given, uint64_t runs = 100, bool entry = false) {
    // The answer is solved before the budget exists, so this solve is not paid from the samples
    // allowed to the figures.
    Outcome answer = solve(engine, "cross", given, std::nullopt);
    EXPECT_EQ(answer.outcome, "SOLVED") << answer.message;
    AnswerView view = read_answer_view(engine, "cross", answer, answer_outputs(engine, "cross", answer), given);
    // Index 1 is zero-based: it picks the second entry of shares, twice the ratio, which captions
    // call shares[2].
    if (entry) view.main_series = {OutputRef{"shares", 1}};
    SampleBudget budget = make_sample_budget(engine, "cross", std::nullopt, runs, std::nullopt, false);
    calibrate_sample_budget(budget, 2000);
    // Drops the entry left by the solve of the answer itself; without this the counts and the
    // first entries checked by the tests would be off by one.
    g_solved.clear();
    return punnett_figure(budget, view);
  }
  // A view of the net capability with these inputs and outputs.
  AnswerView net(const GivenInputs& given, std::vector<AnswerOutput> outputs = {}) {
    // The outcome stays empty because nothing is solved: the outputs handed in take the place of
    // those an answer would give.
    Outcome none;
    AnswerView v = read_answer_view(engine, "net", none, std::move(outputs), given);
    v.summary = "x = 1";
    return v;
  }
  Engine engine;
};

// The genotype helpers work on pairs of letters. The key of a gene ignores case, the mixed
// genotype keeps the order in which it was written, and two equal letters still yield all three
// genotypes. Replacing a gene past the end leaves the text as it was.
TEST_F(NetworksTest, GenotypeReaders) {
  EXPECT_EQ(split_trimmed("1, 2;;3 ", ",; "), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(gene_key({{'A', 'a'}, {'b', 'B'}}), "ab");
  EXPECT_EQ(genotype_texts('A', 'a'), (std::vector<std::string>{"AA", "Aa", "aa"}));
  EXPECT_EQ(genotype_texts('a', 'A'), (std::vector<std::string>{"AA", "aA", "aa"}));
  EXPECT_EQ(genotype_texts('A', 'A'), (std::vector<std::string>{"AA", "Aa", "aa"}));
  EXPECT_EQ(replace_gene({{'A', 'a'}, {'B', 'b'}, {'C', 'c'}}, 1, "bb"), "AabbCc");
  EXPECT_EQ(replace_gene({{'A', 'a'}}, 3, "aa"), "Aa");
  Outcome none;
  GivenInputs given = {{"g1", in_text(" AaBb ")}, {"g2", in_text("Aab")}};
  // Each text breaks the pair pattern in its own way, such as an odd length, two different letters
  // in a pair, a blank or a digit inside, or one gene repeated many times. Only g2 is dropped: g1
  // is still read, with its outer blanks trimmed.
  for (const char* bad : {"Aab", "AB", "A a", "A", "Aa1b", "AaAaAaAaAaAaAaAaAa"}) {
    given[1].second = in_text(bad);
    AnswerView v = read_answer_view(engine, "cross", none, {}, given);
    std::vector<GenotypeInput> g = genotype_inputs(v);
    ASSERT_EQ(g.size(), 1u) << bad;
    EXPECT_EQ(g[0].text, "AaBb");
  }
}

TEST_F(NetworksTest, PunnettOfOneGene) {
  std::vector<BuiltFigure> f = punnett({{"g1", in_text("Aa")}, {"g2", in_text("Aa")}});
  ASSERT_EQ(f.size(), 2u);
  // The bars need two samples, as the third genotype is the user's own and its value is known. The
  // square has nine cells, less the user's own, so eight more. Two of those eight, Aa with AA and
  // with aa, repeat the bars' samples and are solved again.
  EXPECT_EQ(g_solved.size(), 2u + 8u);
  EXPECT_EQ(g_solved[0], "Aa | AA");
  EXPECT_EQ(g_solved[1], "Aa | aa");
  EXPECT_EQ(f[0].title, "Dominant share for each genotype of each gene of g2");
  EXPECT_EQ(f[0].caption,
            "Each bar: dominant share with one gene of g2 changed to the genotype under it, every other gene and input "
            "as you entered them. Highlighted: your g2 = Aa, which gives ratio = 5.5.");
  // The closing quote separates the highlighted bar, the user's own genotype, from the two plain
  // ones.
  EXPECT_EQ(count(f[0].body, "<rect class=\"vqp-b\""), 1u);
  EXPECT_EQ(count(f[0].body, "<rect class=\"vqp-b4\""), 2u);
  EXPECT_EQ(f[1].title, "Dominant share for every genotype of the first gene of g1 and g2");
  EXPECT_EQ(f[1].caption,
            "Each cell: dominant share with the first gene of g1 (row) and of g2 (column) as labelled, every other gene "
            "and input as you entered them (your g1 = Aa, g2 = Aa; ratio = 5.5).");
  EXPECT_NE(f[1].body.find(">g1 Aa</text>"), std::string::npos);
  EXPECT_NE(f[1].body.find(">5.5</text>"), std::string::npos);
  for (const BuiltFigure& b : f) {
    testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-cross-1", b.title, b.caption, b.body, 340));
    EXPECT_TRUE(r.ok()) << r.error;
  }
}

// With two genes the bars take each gene of g2 in turn, three genotypes apiece, while the square
// varies the first gene of both parents and leaves the second alone.
TEST_F(NetworksTest, PunnettOfTwoGenes) {
  std::vector<BuiltFigure> f = punnett({{"g1", in_text("AaBb")}, {"g2", in_text("aabb")}});
  ASSERT_EQ(f.size(), 2u);
  for (const char* bar : {">AA<", ">Aa<", ">aa<", ">BB<", ">Bb<", ">bb<"}) EXPECT_NE(f[0].body.find(bar), std::string::npos);
  EXPECT_EQ(count(f[0].body, "<rect class=\"vqp-b\""), 2u);  // aa and bb
  EXPECT_NE(f[1].body.find(">g2 aa</text>"), std::string::npos);
  // The square varies the first genes and keeps the others.
  EXPECT_NE(std::find(g_solved.begin(), g_solved.end(), "AABb | Aabb"), g_solved.end());

  // Three reasons for no figure: the same genes written in another order, a single genotype, and a
  // budget of 3 where the bars alone need four samples (six bars less the user's aa and bb).
  EXPECT_TRUE(punnett({{"g1", in_text("AaBb")}, {"g2", in_text("BbAa")}}).empty());
  EXPECT_TRUE(punnett({{"g1", in_text("AaBb")}}).empty());
  EXPECT_TRUE(punnett({{"g1", in_text("AaBb")}, {"g2", in_text("aabb")}}, 3).empty());
  // Speaks for the last call, as punnett() empties the log each time: a budget that is too small
  // is noticed before any sample is spent.
  EXPECT_TRUE(g_solved.empty());
}

// The user's aA must not be rewritten as Aa. A respelled genotype would not match the user's own
// text, so its bar would lose the highlight and cost a needless solve.
TEST_F(NetworksTest, PunnettKeepsTheGeneAsWritten) {
  std::vector<BuiltFigure> f = punnett({{"g1", in_text("Aa")}, {"g2", in_text("aA")}});
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NE(f[0].body.find(">aA<"), std::string::npos);
  EXPECT_EQ(std::find(g_solved.begin(), g_solved.end(), "Aa | aA"), g_solved.end());  // the user's own: not solved
  EXPECT_NE(std::find(g_solved.begin(), g_solved.end(), "AA | aA"), g_solved.end());
  // Follows the second entry of shares instead of the ratio: 2 * 5.5 = 11.
  std::vector<BuiltFigure> entry = punnett({{"g1", in_text("Aa")}, {"g2", in_text("Aa")}}, 100, true);
  ASSERT_EQ(entry.size(), 2u);
  EXPECT_TRUE(entry[0].caption.ends_with("which gives shares[2] = 11.")) << entry[0].caption;
}

// Covers a graph read from text and its limits: weights are left out when edges are many, and too
// many edges or nodes give no figure at all.
TEST_F(NetworksTest, NetworkOfAnEdgesInput) {
  std::optional<BuiltFigure> f = graph_figure(net({{"E", in_text("A-B 2; B-C 5; C-A 1")}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "The network of E (3 nodes, 3 edges)");
  EXPECT_EQ(f->caption, "The 3 edges as given (weights written on them), drawn with the nodes on a circle.");
  // The first node stands at the top of the circle. Its name has a baseline 4.5 below the centre,
  // 56 + 4.5 = 60.5, so that the letter looks centred in the disc.
  EXPECT_NE(f->body.find(R"(<circle class="vqp-d4" cx="300.0" cy="56.0" r="13"/><text class="vqp-bt" x="300.0" y="60.5" text-anchor="middle">A</text>)"),
            std::string::npos) << f->body;
  EXPECT_EQ(count(f->body, "class=\"vqp-vt\""), 3u);
  testsvg::SvgRender r = testsvg::render_svg(svg_frame("vqr-net-1", f->title, f->caption, f->body, 340));
  EXPECT_TRUE(r.ok()) << r.error;

  // Builds edges n0-n1, n1-n2 and so on, wrapping after n31, so that there are never more than 32
  // nodes however many edges are asked for. This lets the 61-edge case test the edge limit alone.
  auto chain = [](int edges, bool weights) {
    std::string text;
    for (int i = 0; i < edges; ++i) text += fmt::format("{}n{}-n{}{}", i ? "; " : "", i % 32, (i + 1) % 32, weights ? " 1" : "");
    return text;
  };
  std::optional<BuiltFigure> unweighted = graph_figure(net({{"E", in_text(chain(31, true))}}));
  ASSERT_TRUE(unweighted);
  EXPECT_EQ(count(unweighted->body, "class=\"vqp-vt\""), 0u);
  EXPECT_EQ(unweighted->caption.find("weights"), std::string::npos);
  EXPECT_FALSE(graph_figure(net({{"E", in_text(chain(61, false))}})));
  // The reverse of the chain: 32 edges, well under the 61 refused above, but the hub makes 33
  // nodes, so the node limit is what rejects it.
  std::string star;
  for (int i = 0; i < 32; ++i) star += fmt::format("{}hub-s{}", i ? "; " : "", i);
  EXPECT_FALSE(graph_figure(net({{"E", in_text(star)}})));  // 33 nodes
  // A self-loop is accepted and drawn as a line of no length at its only node. The name is too
  // long for the disc and is cut to its first letter and dots.
  std::optional<BuiltFigure> loop = graph_figure(net({{"E", in_text("Alpha-Alpha")}}));
  ASSERT_TRUE(loop);
  EXPECT_NE(loop->body.find(R"(<line class="vqp-k" x1="300.0" y1="56.0" x2="300.0" y2="56.0"/>)"), std::string::npos);
  EXPECT_NE(loop->body.find(">A...</text>"), std::string::npos);
}

// An edge list in an output must hold pairs. A number in a pair becomes a node's name, so 3 is
// written as a label, but a list of texts like "A-B" is not taken for edges.
TEST_F(NetworksTest, NetworkOfOutputs) {
  std::optional<BuiltFigure> f =
      graph_figure(net({}, {{"edges", "", "", JsonArray{JsonArray{"A", "B"}, JsonArray{"B", integer(3)}}}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "The computed edges as a graph");
  EXPECT_NE(f->body.find(">3</text>"), std::string::npos);
  EXPECT_FALSE(graph_figure(net({}, {{"edges", "", "", JsonArray{"A-B"}}})));
}

// Nodes named by outputs are filled and nodes named by inputs are ringed. A mark is worth drawing
// only if it sets some nodes apart, so neither is used when it would cover the whole graph.
TEST_F(NetworksTest, FilledRingedAndValuedNodes) {
  const GivenInputs abc = {{"E", in_text("A-B; B-C; C-D")}};
  // The symbol matters as well as the value: B is filled for best_node but not for an output
  // called answer. A value that names no node, such as 2.5, fills nothing.
  struct Case {
    const char* label;
    std::vector<AnswerOutput> outputs;
    const char* sentence;  // empty: no filled nodes
  } cases[] = {
      {"best node", {{"best_node", "", "", "B"}}, " Filled: nodes named by the answer (B)."},
      {"answer", {{"answer", "", "", "B"}}, ""},
      {"nearest 2.5", {{"nearest", "", "", number(2.5)}}, ""},
      {"path", {{"path", "", "", JsonArray{"A", "C"}}}, " Filled: nodes named by the answer (A, C)."},
  };
  for (const Case& c : cases) {
    std::optional<BuiltFigure> f = graph_figure(net(abc, c.outputs));
    ASSERT_TRUE(f) << c.label;
    if (*c.sentence)
      EXPECT_NE(f->caption.find(c.sentence), std::string::npos) << c.label << ": " << f->caption;
    else
      EXPECT_EQ(f->caption.find("Filled"), std::string::npos) << c.label;
  }
  // The path names both nodes of this graph, so filling them would tell the reader nothing.
  EXPECT_EQ(graph_figure(net({{"E", in_text("A-C")}}, {{"path", "", "", JsonArray{"A", "C"}}}))->caption.find("Filled"),
            std::string::npos);

  // The list 1, 2, 1 agrees with the degrees that A, B and C have in the drawing, and each value
  // is written under its node.
  std::optional<BuiltFigure> degrees =
      graph_figure(net({{"E", in_text("A-B; B-C")}}, {{"degree", "", "", JsonArray{integer(1), integer(2), integer(1)}}}));
  ASSERT_TRUE(degrees);
  EXPECT_TRUE(degrees->caption.ends_with(" Under each node: its degree."));
  EXPECT_EQ(count(degrees->body, "class=\"vqp-vt\""), 3u);
  // Here the nodes are themselves numbers and the list 2, 1, 1 differs from the drawn degrees 1,
  // 2, 1, so nothing is written under them.
  std::optional<BuiltFigure> numbered =
      graph_figure(net({{"E", in_text("1-2; 2-3")}}, {{"degree", "", "", JsonArray{integer(2), integer(1), integer(1)}}}));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->caption.find("Under each node"), std::string::npos);

  // One unknown name, the Z in "A, Z", cancels the whole ring rather than leaving A ringed alone.
  // An integer input can name a numbered node, but the float 2.0 cannot.
  struct Ring {
    GivenInputs given;
    const char* sentence;
  } rings[] = {
      {{{"E", in_text("A-B; B-C")}, {"mark", in_text("A")}}, " Ringed: nodes named in the inputs (A)."},
      {{{"E", in_text("A-B; B-C")}, {"mark", in_text("A, B")}}, " Ringed: nodes named in the inputs (A, B)."},
      {{{"E", in_text("A-B; B-C")}, {"mark", in_text("A, Z")}}, ""},
      {{{"E", in_text("A-B")}, {"mark", in_text("A, B")}}, ""},
      {{{"E", in_text("1-2; 2-3")}, {"k", in_int(2)}}, " Ringed: nodes named in the inputs (2)."},
      {{{"E", in_text("1-2; 2-3")}, {"k", in_float(2.0)}}, ""},
  };
  for (const Ring& r : rings) {
    std::optional<BuiltFigure> f = graph_figure(net(r.given));
    ASSERT_TRUE(f);
    if (*r.sentence)
      EXPECT_NE(f->caption.find(r.sentence), std::string::npos) << f->caption;
    else
      EXPECT_EQ(f->caption.find("Ringed"), std::string::npos) << f->caption;
  }
}

// Node names serve as row numbers of P, counted from 0. In the second graph there are still three
// nodes and three rows, but x is no row number, so all nodes fall back to the circle.
TEST_F(NetworksTest, NodesAtGivenCoordinates) {
  std::optional<BuiltFigure> f =
      graph_figure(net({{"E", in_text("0-1; 1-2")}, {"P", in_text("[[0, 0], [4, 0], [0, 3]]")}}));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->caption.ends_with("drawn at the given coordinates."));
  std::optional<BuiltFigure> named = graph_figure(net({{"E", in_text("0-1; 1-x")}, {"P", in_text("[[0, 0], [4, 0], [0, 3]]")}}));
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->caption.ends_with("drawn with the nodes on a circle."));
}

// Covers rows of a matrix drawn as points, and what may be laid over them: classes, a second point
// set, a query point and a separating line.
TEST_F(NetworksTest, PointsMode) {
  std::optional<BuiltFigure> f = points_figure(net({{"X", in_text("[[0, 0], [1, 1], [2, 0]]")}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "The points of X in the plane");
  EXPECT_EQ(f->caption, "The 3 rows of X as points (first column across, second up).");
  EXPECT_EQ(count(f->body, "<circle class=\"vqp-d\""), 3u);

  std::optional<BuiltFigure> labelled =
      points_figure(net({{"X", in_text("[[0, 0], [1, 1], [2, 0]]")}}, {{"cls", "", "", JsonArray{"a", "b", "a"}}}));
  ASSERT_TRUE(labelled);
  // Each class's points, and its legend key: a dot as its points are.
  EXPECT_EQ(count(labelled->body, "<circle class=\"vqp-d\""), 3u);
  // Class b has one point, and its legend key makes two; class a has two points and a key, hence
  // three above.
  EXPECT_EQ(count(labelled->body, "<circle class=\"vqp-d2\""), 2u);
  EXPECT_NE(labelled->body.find("r=\"4\"/><text class=\"vqp-lt\""), std::string::npos);
  EXPECT_NE(labelled->body.find(">cls a</text>"), std::string::npos);
  EXPECT_NE(labelled->body.find(">cls b</text>"), std::string::npos);
  EXPECT_TRUE(labelled->caption.ends_with(", coloured by cls."));
  // There are four class colours, so a and e share one. A legend would then be ambiguous and is
  // left out, which is why the two dots counted are points and not keys.
  std::optional<BuiltFigure> five = points_figure(net({{"X", in_text("[[0, 0], [1, 1], [2, 0], [3, 3], [4, 4]]")}},
                                                      {{"cls", "", "", JsonArray{"a", "b", "c", "d", "e"}}}));
  ASSERT_TRUE(five);
  EXPECT_EQ(count(five->body, "<circle class=\"vqp-d\""), 2u);  // the fifth label takes the first class again
  EXPECT_EQ(five->body.find(">cls a</text>"), std::string::npos);

  // All points lie at height 1, so these cases also need a figure from a column whose range is
  // zero.
  auto rows = [](int n) {
    std::string m = "[";
    for (int i = 0; i < n; ++i) m += fmt::format("{}[{}, 1]", i ? ", " : "", i);
    return m + "]";
  };
  std::optional<BuiltFigure> twenty = points_figure(net({{"X", in_text(rows(3))}, {"Y", in_text(rows(20))}}));
  ASSERT_TRUE(twenty);
  EXPECT_EQ(count(twenty->body, "width=\"12\" height=\"12\""), 20u);
  EXPECT_TRUE(twenty->caption.ends_with(" Squares: Y (20 points)."));
  // One point over the limit drops the squares of Y, but the points of X are still drawn.
  EXPECT_EQ(count(points_figure(net({{"X", in_text(rows(3))}, {"Y", in_text(rows(21))}}))->body, "height=\"12\""), 0u);

  std::optional<BuiltFigure> line = points_figure(
      net({{"X", in_text("[[0, 0], [1, 1], [2, 0]]")}, {"w", in_text("1, -1")}, {"b", in_int(0)}, {"q", in_text("1, 2")}}));
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->caption.ends_with(" Star: q = (1, 2). Line: where w.x + b = 0.")) << line->caption;
  EXPECT_NE(line->body.find("stroke-dasharray=\"6 4\""), std::string::npos);
  EXPECT_NE(line->body.find("<path class=\"vqp-m\""), std::string::npos);
  // The second weight is 0, so the line cannot be written as a height for each x without dividing
  // by zero. It comes from 2x - 4 = 0.
  std::optional<BuiltFigure> vertical = points_figure(
      net({{"X", in_text("[[0, 0], [1, 1], [4, 0]]")}, {"w", in_text("2, 0")}, {"b", in_int(-4)}}));
  ASSERT_TRUE(vertical);
  // x = 2 is the middle of the points' range 0 .. 4: the line is vertical at pixel 300.
  EXPECT_NE(vertical->body.find(R"(stroke-dasharray="6 4" x1="300.0" y1="278.0" x2="300.0" y2="44.0")"), std::string::npos)
      << vertical->body;

  // Two or 401 rows are no point set; an edges input means no figure.
  EXPECT_FALSE(points_figure(net({{"X", in_text(rows(2))}})));
  EXPECT_FALSE(points_figure(net({{"X", in_text(rows(401))}})));
  EXPECT_FALSE(points_figure(net({{"X", in_text(rows(3))}, {"E", in_text("A-B")}})));
}

// Covers arrows from the origin, which need at least two vectors that can share the axes. Inputs
// and answers get different line classes, and a zero vector has no direction, so it is named in
// the caption only.
TEST_F(NetworksTest, VectorsMode) {
  std::optional<BuiltFigure> f = points_figure(
      net({{"u", in_text("1, 0")}}, {{"v", "", "velocity", JsonArray{integer(3), integer(4)}},
                                     {"z", "", "state x(t)", JsonArray{integer(0), integer(0)}}}));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->title, "The vectors in the plane");
  EXPECT_EQ(f->caption, "Each vector drawn from the origin: u = (1, 0), v = (3, 4) (answers drawn bold). Zero (not drawn): z.");
  EXPECT_NE(f->body.find("<line class=\"vqp-c4\""), std::string::npos);
  EXPECT_NE(f->body.find("<line class=\"vqp-c2\""), std::string::npos);
  EXPECT_NE(f->body.find("<circle class=\"vqp-d2\""), std::string::npos);

  EXPECT_FALSE(points_figure(net({{"u", in_text("1, 0")}, {"q", in_text("1, 2")}})));
  // Six vectors qualify but only the first five are kept, in output order, so v6 is missing from
  // the caption as well.
  std::vector<AnswerOutput> six;
  for (int i = 1; i <= 6; ++i)
    six.push_back({"v" + std::to_string(i), "", "Force vector", JsonArray{integer(i), integer(1)}});
  std::optional<BuiltFigure> five = points_figure(net({}, six));
  ASSERT_TRUE(five);
  EXPECT_EQ(five->caption.find("v6"), std::string::npos);
  EXPECT_NE(five->caption.find("v5 = (5, 1)"), std::string::npos);
  // Metres against seconds: the input vector goes, and one vector is not enough.
  EXPECT_FALSE(
      points_figure(net({{"s", in_text("1, 0")}}, {{"v", "m", "position", JsonArray{integer(3), integer(4)}}})));
  // Lists without a direction are no arrows: two poles, two coefficients
  // given, two fixed points (a "state" inside a word is no state either).
  EXPECT_FALSE(points_figure(net({{"c", in_text("0, 8")}},
                                 {{"poles", "", "poles p_i", JsonArray{integer(-2), integer(-1)}},
                                  {"r", "", "residues r_i", JsonArray{integer(-1), integer(2)}},
                                  {"p", "", "steady-states", JsonArray{integer(0), integer(1)}}})));
  // A label that would run past the right edge ends 7 before its tip (400.9);
  // 7 above the tip it would cover the label of a, so it stands 18 below.
  std::optional<BuiltFigure> edge =
      points_figure(net({}, {{"a", "", "position", JsonArray{integer(-10), integer(0)}},
                             {"b_long_name", "", "position", JsonArray{integer(10), integer(0)}}}));
  ASSERT_TRUE(edge);
  // The tip of a lies at 300 - 100.9 = 199.1, so its label starts 7 further in, at 206.1, on a
  // baseline 7 above the axis at 161.
  EXPECT_NE(edge->body.find(R"(<text class="vqp-bt" x="206.1" y="154.0" text-anchor="start" stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke">a (-10, 0)</text>)"),
            std::string::npos) << edge->body;
  EXPECT_NE(edge->body.find(R"(<text class="vqp-bt" x="393.9" y="179.0" text-anchor="end" stroke="#f7f5f1" stroke-width="3" stroke-linejoin="round" paint-order="stroke">b_long_name (10, 0)</text>)"),
            std::string::npos) << edge->body;
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // faults found.
  EXPECT_EQ(figcheck::layout_faults(svg_frame("vqr-v", "T", "C", edge->body, 340)), std::vector<std::string>{});
}

}  // namespace figures_networks_test
}  // namespace vq
