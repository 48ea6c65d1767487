#pragma once
// Generic figures of structured inputs: genotypes crossed in a Punnett
// square, networks of nodes and edges, and points or vectors in the plane.
// The readers of those inputs sit here too.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "figures/budget.h"
#include "figures/records.h"
#include "figures/view.h"

namespace vq {

// A text input written as a genotype: letter pairs of one letter each ("AaBb").
struct GenotypeInput {
  std::string name;
  std::string text;  // trimmed
  std::vector<std::pair<char, char>> genes;
};

// The text inputs that are genotypes (an even length of 2 to 16 ASCII
// letters, each pair one letter in either case), in request order.
std::vector<GenotypeInput> genotype_inputs(const AnswerView& view);
// The lower-case first letter of every gene: "AaBb" and "aabb" give "ab".
std::string gene_key(const std::vector<std::pair<char, char>>& genes);
// The three genotypes of a gene: both capitals, the pair as written (or
// capital then small when its letters are equal), both small.
std::vector<std::string> genotype_texts(char first, char second);
// The genes written out with gene k replaced by `text`.
std::string replace_gene(const std::vector<std::pair<char, char>>& genes, size_t k, std::string_view text);
// The pieces of a text between any of the separators, trimmed, empty ones dropped.
std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators);

// Bars of the answer for each genotype of each gene of the last genotype
// input, then the 3 x 3 square of the first genes of the first two; each a
// figure when enough samples remain and enough values come back.
std::vector<BuiltFigure> punnett_figure(SampleBudget& budget, const AnswerView& view);
// The network of an edges input (or of outputs named for edges) with the
// nodes the answer names filled, the nodes other inputs name ringed, weights
// on the edges and per-node values under the nodes.
std::optional<BuiltFigure> graph_figure(const AnswerView& view);
// A two-column matrix input as points (classes, further point sets as
// squares, vectors as stars, the line w.x + b = 0), else the answer's
// two-entry vectors as arrows from the origin: those whose meaning names a
// quantity with a direction (a vector, a state, a position, a velocity, a
// displacement, a force), beside the inputs' that do; a list of roots,
// coefficients or points has none.
std::optional<BuiltFigure> points_figure(const AnswerView& view);

}  // namespace vq
