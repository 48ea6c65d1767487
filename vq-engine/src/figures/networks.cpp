// Punnett squares, networks, and points and vectors in the plane.
#include "figures/networks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "base/ascii.h"
#include "base/num.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "figures/bars.h"
#include "figures/cells.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/ink.h"
#include "figures/series.h"
#include "figures/text_extent.h"
#include "py/text.h"

namespace vq {

namespace {

// Builds three kinds of figure from one answer view: charts of genotype variants, a drawing of
// nodes and edges, and a drawing of points or arrows in the plane. Each builder collects and
// coerces the inputs and outputs it needs, returns an empty result when they do not fit, then
// turns values into pixels and appends SVG text to a body string before composing title and
// caption. The last two share one equal-unit scale. Only the genotype builder runs the engine
// again, and it pays for that from a sample budget handed in by its caller.
constexpr size_t kMaxEdges = 60;
constexpr size_t kMaxNodes = 32;
constexpr size_t kMaxWeightedEdges = 30;
constexpr size_t kMaxNodeList = 64;
constexpr size_t kMinPoints = 3;
constexpr size_t kMaxPoints = 400;
constexpr size_t kMaxInputSquares = 20;
constexpr size_t kSquaresDrawn = 40;
constexpr size_t kMaxVectors = 5;

std::string f1(double x) { return svg_fixed1(x); }

// Changes ASCII letters only; bytes of longer UTF-8 characters pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

// The result points into the view's own inputs, so it must not outlive the view. Where a symbol is
// declared twice the first one wins, and null means that the name has no declaration.
const FigureInput* figure_input(const AnswerView& view, std::string_view name) {
  for (const FigureInput& f : view.inputs)
    if (f.symbol == name) return &f;
  return nullptr;
}

// The given value coerced by its declaration; none without one.
std::optional<CoercedInput> coerced(const AnswerView& view, const std::string& name, const InputValue& value) {
  const FigureInput* f = figure_input(view, name);
  if (f == nullptr) return std::nullopt;
  return coerce_figure_input(*f, value);
}

template <class T>
void append_once(std::vector<T>& list, const T& item) {
  // The linear search keeps the order of first appearance, which graph_figure uses as its node
  // numbering; a sorted set would lose it.
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// One scale both ways around the points, so a unit is as long across as up,
// over the plot area from `left` to 504: beside the y tick labels when the
// scale is drawn with axes (a y label given), else from 96.
struct PlaneScale {
  double xlo, xhi, ylo, yhi;
  double left = kPlotLeft;
  double px(double x) const { return left + (x - xlo) / (xhi - xlo) * (kPlotRight - left); }
  // Pixel y grows downward, so ylo lands on 278 and yhi on 44. Both mappings divide by the range,
  // which is why plane_scale widens a range that has collapsed.
  double py(double y) const { return 278 - (y - ylo) / (yhi - ylo) * 234; }
  AxisScale x_axis() const { return x_axis_scale(xlo, xhi, false, left); }
  AxisScale y_axis() const { return y_axis_scale(ylo, yhi); }
};

// Takes the larger of the two data extents, uses 0.58 of it as half the height and centres both
// axes on the data. The half-width follows from the half-height through the pixel ratio, so a unit
// keeps one length. With x from 0 to 10 and y from 0 to 4, the span is 5.8 and y runs from -3.8 to
// 7.8.
PlaneScale plane_scale(const std::vector<double>& xs, const std::vector<double>& ys,
                       std::optional<std::string_view> y_label = std::nullopt) {
  auto extent = [](const std::vector<double>& v) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : v)
      if (!std::isnan(x)) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
    return std::pair<double, double>{lo, hi};
  };
  const auto [xmin, xmax] = extent(xs);
  const auto [ymin, ymax] = extent(ys);
  // The factor 0.58 is half the extent plus a margin of 8 percent on either side. The tiny floor
  // keeps the span above zero when all points coincide.
  const double span = std::max({xmax - xmin, ymax - ymin, 1e-300}) * 0.58;
  const double cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
  auto widen = [](double& lo, double& hi) {
    // Catches a range that rounding has closed, and one too wide for a double. With every point at
    // (3, 5) the span vanishes beside the centre, so y becomes 4.5 to 5.5 and x, widened
    // separately, 2.7 to 3.3.
    if (!(lo < hi) || !std::isfinite(hi - lo)) {
      const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
      lo -= g;
      hi += g;
    }
  };
  PlaneScale s{0, 0, cy - span, cy + span};
  widen(s.ylo, s.yhi);
  // The order matters here: the left edge depends on the tick labels of the final y range, and the
  // half-width below depends on the left edge.
  if (y_label) s.left = plot_left_edge(y_axis_scale(s.ylo, s.yhi), *y_label);
  const double w = (kPlotRight - s.left) * span / 234;
  s.xlo = cx - w;
  s.xhi = cx + w;
  widen(s.xlo, s.xhi);
  return s;
}

// ---- Punnett ----

std::optional<double> variant_value(SampleBudget& budget, const AnswerView& view,
                                    const std::vector<std::pair<std::string, std::string>>& texts, const OutputRef& ref) {
  // Works on a copy of the given inputs and replaces only the named texts, so every other input
  // stays as entered. Each call asks the budget for one sample, and the result is empty when no
  // sample comes back or the output has no value in it.
  GivenInputs inputs = view.given;
  for (const auto& [name, text] : texts) inputs = inputs_with_text(inputs, name, text);
  std::optional<Outcome> answer = next_sample(budget, inputs);
  if (!answer) return std::nullopt;
  return output_ref_value(answer_outputs(*budget.engine, view.key, *answer), ref);
}

std::string gene_text(const std::pair<char, char>& gene) { return std::string{gene.first, gene.second}; }

// ---- Graph ----

struct GraphEdge {
  std::string from, to;
  std::optional<double> weight;
};

// A string is taken bare and any other value as its JSON text, so the number 3 and the string "3"
// name the same node. A value that cannot be written gets the empty name.
std::string edge_end(const JsonValue& v) {
  if (v.is_string()) return v.as_string();
  JsonWriteResult w = json_write(v);
  return w.ok() ? w.text : std::string();
}

std::optional<std::string> node_name(const JsonValue& v) {
  if (v.is_string()) return v.as_string();
  if (v.is_number()) {
    // Going through a 64-bit integer and back gives one spelling per number, which can then be
    // compared with the node names. A number that does not read as such an integer names no node.
    Int64Text n = parse_decimal_int64(v.number_text());
    if (n.status == IntTextStatus::Ok) return i64_to_string(n.value);
  }
  return std::nullopt;
}

// A node name as a row number: an optional "+" and digits only, within 64 bits.
std::optional<uint64_t> row_number(std::string_view name) {
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    // Both steps need their own check. For 18446744073709551616 the last multiplication still
    // fits, giving ...610, and it is adding the 6 that overflows.
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, static_cast<uint64_t>(c - '0'), &n))
      return std::nullopt;
  }
  return n;
}

// Whether a meaning names a quantity with a direction in its space: a
// vector, a state, a position, a velocity, a displacement or a force, as a
// whole word in any case ("initial vector x(0)", "state x(t)").
bool names_a_direction(std::string_view meaning) {
  static constexpr std::string_view kWords[] = {"vector", "state",        "position", "velocity",
                                                "displacement", "force", "direction"};
  std::string word;
  auto directed = [&] { return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords); };
  for (char c : meaning) {
    if (is_ascii_letter(static_cast<unsigned char>(c))) {
      word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
      continue;
    }
    // A non-letter closes the word, which is then compared whole: "state x(t)" matches at the
    // blank, while "vectors" does not match at all.
    if (directed()) return true;
    word.clear();
  }
  // The last word has no character after it to close it, so a meaning such as "initial velocity"
  // is decided here.
  return directed();
}

}  // namespace

// Keeps, in the order given, the text inputs that read as pairs of one letter in either case:
// "AaBb" gives the genes (A, a) and (B, b), while "AB" is passed over. An accepted input has one
// to eight genes, and punnett_figure relies on there being at least one.
std::vector<GenotypeInput> genotype_inputs(const AnswerView& view) {
  std::vector<GenotypeInput> out;
  for (const auto& [name, value] : view.given) {
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr || f->type != "text") continue;
    std::optional<std::string> text = input_value_text(value);
    if (!text) continue;
    const std::string trimmed(trim_unicode_space(*text));
    // The even length also keeps the read of the second letter of each pair inside the text.
    if (trimmed.size() < 2 || trimmed.size() > 16 || trimmed.size() % 2 != 0) continue;
    GenotypeInput g{name, trimmed, {}};
    bool fits = true;
    for (size_t i = 0; i < trimmed.size() && fits; i += 2) {
      const char a = trimmed[i], b = trimmed[i + 1];
      fits = is_ascii_letter(a) && is_ascii_letter(b) && lower(a) == lower(b);
      g.genes.emplace_back(a, b);
    }
    if (fits) out.push_back(std::move(g));
  }
  return out;
}

// One lower-case letter per gene, so "AaBb" and "aaBB" share the key "ab" and "BbAa" has "ba". The
// first letter is enough because genotype_inputs lets a pair differ only in case.
std::string gene_key(const std::vector<std::pair<char, char>>& genes) {
  std::string out;
  for (const auto& [a, b] : genes) out.push_back(lower(a));
  return out;
}

// The mixed form keeps the order the user typed, so that punnett_figure finds the user's own
// genotype among the three by comparing texts: "aA" gives AA, aA, aa, and "AA" gives AA, Aa, aa.
// Both arguments must be the same letter apart from case.
std::vector<std::string> genotype_texts(char first, char second) {
  const std::string mixed = first == second ? std::string{upper(first), lower(first)} : std::string{first, second};
  return {std::string{upper(first), upper(first)}, mixed, std::string{lower(first), lower(first)}};
}

// Genes count from 0 and the others are written as entered: replacing gene 1 of "AaBb" by "bb"
// gives "Aabb".
std::string replace_gene(const std::vector<std::pair<char, char>>& genes, size_t k, std::string_view text) {
  std::string out;
  for (size_t i = 0; i < genes.size(); ++i) out += i == k ? std::string(text) : gene_text(genes[i]);
  return out;
}

std::vector<std::string> split_trimmed(std::string_view text, std::string_view separators) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the end so that the last piece is closed like the others. Each byte of the
  // separators splits by itself, and blank pieces are dropped: "a, ;b" split at ",; " gives a and
  // b.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && separators.find(text[i]) == std::string_view::npos) continue;
    std::string_view piece = trim_unicode_space(text.substr(start, i - start));
    if (!piece.empty()) out.emplace_back(piece);
    start = i + 1;
  }
  return out;
}

// Needs a main output and at least two genotype inputs over the same genes in the same order. The
// bars and the square are then decided separately, each by the samples left and by how many
// variants gave a value, so the result may hold none, one or both. The bars come first and so have
// first call on the budget.
std::vector<BuiltFigure> punnett_figure(SampleBudget& budget, const AnswerView& view) {
  std::vector<BuiltFigure> figures;
  if (view.main_series.empty()) return figures;
  const std::vector<GenotypeInput> genotypes = genotype_inputs(view);
  if (genotypes.size() < 2) return figures;
  const std::string key = gene_key(genotypes.front().genes);
  // Every genotype is checked, not just the two in the square: inputs such as "AaBb" and "AaCc"
  // have no common genes to line up, and one mismatch means no figure.
  for (const GenotypeInput& g : genotypes)
    if (gene_key(g.genes) != key) return figures;
  const OutputRef& ref = view.main_series.front();
  const std::optional<double> user = output_ref_value(view.outputs, ref);
  const std::string axis_label = output_ref_label(view.outputs, ref);
  const std::string label = strip_parenthetical(axis_label);
  const std::string shown = output_ref_short_name(ref);
  const std::string user_text = user ? sig_text(*user) : std::string();

  // The bars of the last genotype input.
  const GenotypeInput& g = genotypes.back();
  // Of the three genotypes of a gene one is the user's own and needs no new sample, which leaves
  // two per gene: "AaBb" needs 4.
  if (samples_left(budget) >= 2 * g.genes.size()) {
    std::vector<std::string> labels;
    BarSeries bars{"", {}};
    std::vector<size_t> highlighted;
    for (size_t k = 0; k < g.genes.size(); ++k) {
      for (const std::string& t : genotype_texts(g.genes[k].first, g.genes[k].second)) {
        labels.push_back(t);
        // The user's genotype turns up once for every gene, so several bars can be highlighted,
        // all with the value already computed. A value is pushed in either branch, even an empty
        // one, to keep values and labels in step.
        if (t == gene_text(g.genes[k])) {
          highlighted.push_back(labels.size() - 1);
          bars.values.push_back(user);
        } else {
          bars.values.push_back(variant_value(budget, view, {{g.name, replace_gene(g.genes, k, t)}}, ref));
        }
      }
    }
    const size_t present = static_cast<size_t>(std::count_if(bars.values.begin(), bars.values.end(), [](const auto& v) { return v.has_value(); }));
    // A single bar would compare nothing, so at least two variants must have a value.
    if (present >= 2) {
      BarChart chart = bar_chart(labels, {bars}, highlighted, fmt::format("Genotype of one gene of {}", g.name),
                                 axis_label, view.summary);
      figures.push_back(BuiltFigure{
          fmt::format("{} for each genotype of each gene of {}", title_words(capitalize_first(label), 50), g.name),
          std::move(chart.body),
          fmt::format("Each bar: {0} with one gene of {1} changed to the genotype under it, every other gene and input "
                      "as you entered them. Highlighted: your {1} = {2}, which gives {3} = {4}.{5}",
                      decapitalize_first_word(label), g.name, g.text, shown, user_text, chart.key)});
    }
  }

  // The square of the first genes of the first two.
  const GenotypeInput& p = genotypes[0];
  const GenotypeInput& q = genotypes[1];
  // Nine cells less the user's own one leave eight to compute.
  if (samples_left(budget) >= 8) {
    const std::vector<std::string> rows = genotype_texts(p.genes[0].first, p.genes[0].second);
    const std::vector<std::string> cols = genotype_texts(q.genes[0].first, q.genes[0].second);
    // Cells begin as NaN and stay so where a variant has no finite value; the square is drawn only
    // if at least four of the nine are filled.
    std::vector<std::vector<double>> grid(3, std::vector<double>(3, std::nan("")));
    size_t finite = 0;
    for (size_t i = 0; i < 3; ++i) {
      for (size_t j = 0; j < 3; ++j) {
        std::optional<double> v;
        if (rows[i] == gene_text(p.genes[0]) && cols[j] == gene_text(q.genes[0]))
          v = user;
        else
          v = variant_value(budget, view, {{p.name, replace_gene(p.genes, 0, rows[i])}, {q.name, replace_gene(q.genes, 0, cols[j])}},
                            ref);
        if (v && std::isfinite(*v)) {
          grid[i][j] = *v;
          ++finite;
        }
      }
    }
    if (finite >= 4) {
      std::vector<std::string> row_labels, col_labels;
      for (const std::string& r : rows) row_labels.push_back(fmt::format("{} {}", p.name, r));
      for (const std::string& c : cols) col_labels.push_back(fmt::format("{} {}", q.name, c));
      figures.push_back(BuiltFigure{
          fmt::format("{} for every genotype of the first gene of {} and {}", title_words(capitalize_first(label), 40),
                      p.name, q.name),
          heat_cells(grid, row_labels, col_labels, view.summary),
          fmt::format("Each cell: {0} with the first gene of {1} (row) and of {2} (column) as labelled, every other "
                      "gene and input as you entered them (your {1} = {3}, {2} = {4}; {5} = {6}).",
                      decapitalize_first_word(label), p.name, q.name, p.text, q.text, shown, user_text)});
    }
  }
  return figures;
}

// Returns none when there are no edges, too many edges or nodes, or an output row too short to be
// an edge. Coordinates, node values and named nodes are extras: where they do not fit, the drawing
// simply goes without them.
std::optional<BuiltFigure> graph_figure(const AnswerView& view) {
  // 1.-2. The edges, from an edges input or else from outputs named for edges.
  std::vector<GraphEdge> edges;
  std::string source;
  bool from_input = false;
  for (const auto& [name, value] : view.given) {
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr || f->type != "edges") continue;
    std::optional<CoercedInput> c = coerce_figure_input(*f, value);
    if (!c || coerced_tag(*c) != CoercedTag::Edges) continue;
    for (const Edge& e : std::get<std::vector<Edge>>(*c)) edges.push_back(GraphEdge{e.u, e.v, e.weight});
    source = name;
    // The first edges input that coerces ends the search even when it is empty. The flag then
    // stays false, the outputs are tried instead, and the title speaks of a computed graph.
    from_input = !edges.empty();
    break;
  }
  if (edges.empty()) {
    for (const AnswerOutput& o : view.outputs) {
      if (o.name.find("edge") == std::string::npos || !o.value.is_array()) continue;
      const JsonArray& items = o.value.items();
      for (size_t i = 0; i < items.size() && i < kMaxEdges; ++i) {
        // One row that is not a pair refuses the whole figure. Entries after the second are not
        // read, so edges taken from outputs carry no weight.
        if (!items[i].is_array() || items[i].items().size() < 2) return std::nullopt;
        edges.push_back(GraphEdge{edge_end(items[i].items()[0]), edge_end(items[i].items()[1]), std::nullopt});
      }
      source = o.name;
    }
  }
  // 3.-4. Limits and nodes.
  if (edges.empty() || edges.size() > kMaxEdges) return std::nullopt;
  // The order of first appearance becomes the node numbering that positions, labels and per-node
  // values all use below: the edges 2-5 and 7-2 give 2, 5, 7 as nodes 0, 1, 2.
  std::vector<std::string> nodes;
  for (const GraphEdge& e : edges) {
    append_once(nodes, e.from);
    append_once(nodes, e.to);
  }
  if (nodes.size() > kMaxNodes) return std::nullopt;
  const size_t n = nodes.size();

  // 5.-6. Positions: at the coordinates of a two-column matrix input, else on an ellipse.
  std::optional<std::vector<std::pair<double, double>>> points;
  for (const auto& [name, value] : view.given) {
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr || f->type != "matrix") continue;
    std::optional<CoercedInput> c = coerce_figure_input(*f, value);
    if (!c || coerced_tag(*c) != CoercedTag::Matrix) continue;
    const auto& rows = std::get<std::vector<std::vector<double>>>(*c);
    if (rows.empty() || std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() != 2; })) continue;
    std::vector<std::pair<double, double>> at;
    for (const std::string& node : nodes) {
      std::optional<uint64_t> k = row_number(node);
      if (!k || *k >= rows.size()) break;
      at.emplace_back(rows[*k][0], rows[*k][1]);
    }
    // Counts only when every node found its row, as the loop above stops at the first name that is
    // no row number or lies beyond the last row. Rows count from 0, so node "2" takes the third. A
    // later matrix that fits replaces an earlier one.
    if (at.size() == n) points = std::move(at);
  }
  std::vector<std::pair<double, double>> pos;
  if (points) {
    std::vector<double> xs, ys;
    for (const auto& [x, y] : *points) {
      xs.push_back(x);
      ys.push_back(y);
    }
    const PlaneScale s = plane_scale(xs, ys);
    for (const auto& [x, y] : *points) pos.emplace_back(s.px(x), s.py(y));
  } else {
    for (size_t i = 0; i < n; ++i) {
      // Subtracting a quarter turn puts the first node at the top, and the rest follow clockwise
      // because pixel y grows downward. With four nodes the first stands at (300, 56) and the
      // second at (436.25, 165).
      const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n) - std::numbers::pi / 2;
      pos.emplace_back(300 + 136.25 * std::cos(a), 165 + 109 * std::sin(a));
    }
  }
  // Gives n for a name that is not a node, which is what known tests for. The result may index pos
  // without a test only for the ends of edges, since those are in the list by construction.
  auto index_of = [&](const std::string& node) {
    return static_cast<size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
  };
  auto known = [&](const std::string& node) { return index_of(node) < n; };

  // 7. Nodes the answer names, and values per node.
  std::vector<std::string> filled;
  std::optional<std::pair<std::string, std::vector<std::string>>> node_values;
  for (const AnswerOutput& o : view.outputs) {
    if (o.value.is_array()) {
      const JsonArray& items = o.value.items();
      if (items.empty() || items.size() > kMaxNodeList) continue;
      std::vector<std::optional<std::string>> names;
      for (const JsonValue& item : items) names.push_back(node_name(item));
      const bool all_nodes = std::all_of(names.begin(), names.end(), [&](const auto& m) { return m && known(*m); });
      std::optional<std::vector<double>> numbers = json_numbers(items);
      // A list of n numbers is read as one value per node unless its entries are all nodes
      // themselves. With the nodes 0, 1, 2, [0.5, 1, 3] gives values while [2, 0, 1] gives neither
      // values nor filled nodes. The first list that fits is kept.
      if (items.size() == n && numbers && !node_values && !all_nodes) {
        std::vector<std::string> texts;
        for (double x : *numbers) texts.push_back(sig_text(x, 3));
        node_values = std::pair{o.name, std::move(texts)};
      } else if (all_nodes && items.size() < n) {
        // Reached only by lists shorter than the node count, since filling every node would single
        // out none.
        for (const auto& m : names) append_once(filled, *m);
      }
      continue;
    }
    if (!o.value.is_string() && !o.value.is_number()) continue;
    std::optional<std::string> m = node_name(o.value);
    if (!m || !known(*m)) continue;
    // A lone value counts only if the output's name contains one of these words; otherwise a plain
    // count of 3 would fill node 3.
    for (std::string_view word : {"best", "most", "node", "nearest", "farthest"}) {
      if (o.name.find(word) != std::string::npos) {
        // Named twice, it is filled twice: the caption says what the answer said.
        filled.push_back(*m);
        break;
      }
    }
  }

  // 8. Nodes the other inputs name.
  std::vector<std::string> ringed;
  for (const auto& [name, value] : view.given) {
    if (name == source) continue;
    const FigureInput* f = figure_input(view, name);
    if (f == nullptr) continue;
    const std::string text = input_value_text(value).value_or(std::string());
    std::vector<std::string> pieces;
    if (f->type == "text" || f->type == "integer" || f->type == "vector") {
      pieces = split_trimmed(text, ",; ");
    } else if (f->type == "number") {
      const std::string_view whole = trim_unicode_space(text);
      if (!whole.empty()) pieces.emplace_back(whole);
    } else {
      continue;
    }
    // All pieces must be nodes, and fewer than there are nodes. With the nodes 1 to 5, "1, 3"
    // rings two of them and "1, 9" rings none, since an input with one unknown piece is probably
    // not about nodes.
    if (pieces.empty() || pieces.size() >= n || !std::all_of(pieces.begin(), pieces.end(), known)) continue;
    for (const std::string& p : pieces) append_once(ringed, p);
  }

  // 9.-10. The body.
  const double r = n <= 16 ? 13 : 9;
  const std::vector<std::string> node_texts = shorten_labels_apart(nodes, 4);
  std::string body;
  plot_title(body, view.summary);
  bool weights = false;
  // SVG paints in document order, so the edges go in before the circles, which then lie over the
  // line ends.
  for (const GraphEdge& e : edges) {
    const auto [x1, y1] = pos[index_of(e.from)];
    const auto [x2, y2] = pos[index_of(e.to)];
    body += fmt::format(R"(<line class="vqp-k" x1="{}" y1="{}" x2="{}" y2="{}"/>)", f1(x1), f1(y1), f1(x2), f1(y2));
    // Weights are written only up to 30 edges. The flag records that at least one was, because the
    // caption mentions them only then.
    if (edges.size() <= kMaxWeightedEdges && e.weight) {
      body += fmt::format(R"(<text class="vqp-vt" x="{}" y="{}" text-anchor="middle">{}</text>)", f1((x1 + x2) / 2 + 4),
                          f1((y1 + y2) / 2 - 4), escape_svg_text(sig_text(*e.weight)));
      weights = true;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const auto [x, y] = pos[i];
    // The ring is a separate circle 5 wider than the node's own, so a node can be ringed and
    // filled at once.
    if (std::find(ringed.begin(), ringed.end(), nodes[i]) != ringed.end())
      body += fmt::format(R"(<circle class="vqp-k" cx="{}" cy="{}" r="{}"/>)", f1(x), f1(y), f1(r + 5));
    const bool is_filled = std::find(filled.begin(), filled.end(), nodes[i]) != filled.end();
    body += fmt::format(R"(<circle class="{}" cx="{}" cy="{}" r="{}"/><text class="vqp-bt" x="{}" y="{}" text-anchor="middle">{}</text>)",
                        is_filled ? "vqp-d" : "vqp-d4", f1(x), f1(y), svg_plain(r), f1(x), f1(y + 4.5),
                        escape_svg_text(node_texts[i]));
    if (node_values && i < node_values->second.size())
      body += fmt::format(R"(<text class="vqp-vt" x="{}" y="{}" text-anchor="middle">{}</text>)", f1(x), f1(y + r + 15),
                          escape_svg_text(node_values->second[i]));
  }

  // 11.-12. Title and caption.
  std::string title = from_input ? fmt::format("The network of {} ({} nodes, {} edges)", source, n, edges.size())
                                 : fmt::format("The computed {} as a graph", source);
  std::string caption = fmt::format("The {} edges as given{}, drawn {}.", edges.size(),
                                    weights ? " (weights written on them)" : "",
                                    points ? "at the given coordinates" : "with the nodes on a circle");
  if (!filled.empty()) caption += fmt::format(" Filled: nodes named by the answer ({}).", joined(filled, ", "));
  if (!ringed.empty()) caption += fmt::format(" Ringed: nodes named in the inputs ({}).", joined(ringed, ", "));
  if (node_values) caption += fmt::format(" Under each node: its {}.", node_values->first);
  return BuiltFigure{std::move(title), std::move(body), std::move(caption)};
}

// Makes one of two drawings. A matrix input of 3 to 400 two-entry rows is drawn as dots, with
// squares, stars and a line where the data has them. Without one, two-entry vectors become arrows
// from the origin, and at least two non-zero ones are needed, one of them from the answer. An
// edges input rules out both.
std::optional<BuiltFigure> points_figure(const AnswerView& view) {
  struct Vector {
    std::string name;
    double x, y;
    bool answer;
  };
  struct PointSet {
    std::string name;
    std::vector<std::pair<double, double>> points;
  };
  // 1. Vectors and the point set among the inputs.
  std::vector<Vector> vectors;
  std::optional<PointSet> set;
  for (const auto& [name, value] : view.given) {
    std::optional<CoercedInput> c = coerced(view, name, value);
    if (!c) continue;
    if (coerced_tag(*c) == CoercedTag::Vector) {
      const auto& v = std::get<std::vector<double>>(*c);
      if (v.size() == 2) vectors.push_back(Vector{name, v[0], v[1], false});
    } else if (coerced_tag(*c) == CoercedTag::Matrix && !set) {
      const auto& rows = std::get<std::vector<std::vector<double>>>(*c);
      const bool pairs = !rows.empty() && std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() == 2; });
      // A matrix passed over here, for its row count or because the set is already taken, may
      // still appear as squares in step 4.
      if (pairs && rows.size() >= kMinPoints && rows.size() <= kMaxPoints) {
        PointSet s{name, {}};
        for (const auto& r : rows) s.points.emplace_back(r[0], r[1]);
        set = std::move(s);
      }
    }
  }
  for (const auto& [name, value] : view.given) {
    const FigureInput* f = figure_input(view, name);
    if (f != nullptr && f->type == "edges") return std::nullopt;
  }

  if (set) {
    // 3. Labels, one per point.
    const size_t n = set->points.size();
    std::optional<std::pair<std::string, std::vector<std::string>>> labels;
    for (const AnswerOutput& o : view.outputs) {
      // Length is the only link between labels and points: entry i belongs to row i, so a list of
      // another length is passed over. The first output that fits wins, and inputs are tried only
      // after the outputs.
      if (!o.value.is_array() || o.value.items().size() != n) continue;
      const JsonArray& items = o.value.items();
      if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_string() || v.is_number(); }))
        continue;
      std::vector<std::string> texts;
      for (const JsonValue& v : items) texts.push_back(v.is_string() ? v.as_string() : sig_text(json_finite_number(v).value_or(0)));
      labels = std::pair{o.name, std::move(texts)};
      break;
    }
    if (!labels) {
      for (const auto& [name, value] : view.given) {
        std::optional<CoercedInput> c = coerced(view, name, value);
        // The set has at least three rows, so a two-entry vector, which may be drawn as a star,
        // can never be taken for the labels as well.
        if (!c || coerced_tag(*c) != CoercedTag::Vector || std::get<std::vector<double>>(*c).size() != n) continue;
        std::vector<std::string> texts;
        for (double x : std::get<std::vector<double>>(*c)) texts.push_back(sig_text(x));
        labels = std::pair{name, std::move(texts)};
        break;
      }
    }
    // 4. Further point sets, drawn as squares.
    std::vector<PointSet> squares;
    for (const AnswerOutput& o : view.outputs) {
      std::optional<std::vector<std::vector<double>>> m = numeric_matrix(o.value);
      if (!m || m->front().size() != 2) continue;
      PointSet s{o.name, {}};
      for (const auto& r : *m) s.points.emplace_back(r[0], r[1]);
      squares.push_back(std::move(s));
    }
    for (const auto& [name, value] : view.given) {
      // Without this test a set of up to 20 rows would be drawn a second time as squares over its
      // own dots.
      if (name == set->name) continue;
      std::optional<CoercedInput> c = coerced(view, name, value);
      if (!c || coerced_tag(*c) != CoercedTag::Matrix) continue;
      const auto& rows = std::get<std::vector<std::vector<double>>>(*c);
      if (rows.empty() || rows.size() > kMaxInputSquares ||
          std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.size() != 2; }))
        continue;
      PointSet s{name, {}};
      for (const auto& r : rows) s.points.emplace_back(r[0], r[1]);
      squares.push_back(std::move(s));
    }
    // 5. The line w.x + b = 0 and the stars.
    const Vector* w = nullptr;
    std::vector<const Vector*> stars;
    for (const Vector& v : vectors) {
      // A two-entry input named "w" gives the coefficients of the line and is never a star, even
      // when no b is found.
      if (v.name == "w") {
        if (w == nullptr) w = &v;
      } else {
        stars.push_back(&v);
      }
    }
    std::optional<double> b;
    for (const auto& [name, value] : view.given) {
      if (name != "b") continue;
      if (std::optional<std::string> text = input_value_text(value))
        if (std::optional<std::pair<double, std::string>> read = split_number_unit(*text)) b = read->first;
      break;
    }
    // 6. One scale for everything shown.
    std::vector<double> xs, ys;
    auto add = [&](double x, double y) {
      xs.push_back(x);
      ys.push_back(y);
    };
    // Dots, squares and stars set the scale, but w and its line do not: the line is drawn from
    // edge to edge of whatever range results.
    for (const auto& [x, y] : set->points) add(x, y);
    for (const PointSet& s : squares)
      for (const auto& [x, y] : s.points) add(x, y);
    for (const Vector* v : stars) add(v->x, v->y);
    const PlaneScale s = plane_scale(xs, ys, "Second column");
    // 7. The body.
    std::string body;
    draw_axes(body, s.x_axis(), s.y_axis(), "First column", "Second column", view.summary, s.left);
    // Opens a group that the closing tag after the stars ends. Whatever is appended between them
    // is clipped to the plot; the legend comes later and is not.
    body += plot_clip_open(s.left);
    if (w != nullptr && b) {
      std::optional<std::array<double, 4>> line;
      // Solves for y at both ends of the x range: w = (1, 2) and b = -4 give y = 2 at x = 0. When
      // the second coefficient is practically zero the line is upright and is solved for x
      // instead, and when both are there is nothing to divide by and no line.
      if (std::fabs(w->y) > 1e-300)
        line = std::array<double, 4>{s.xlo, -(w->x * s.xlo + *b) / w->y, s.xhi, -(w->x * s.xhi + *b) / w->y};
      else if (std::fabs(w->x) > 1e-300)
        line = std::array<double, 4>{-*b / w->x, s.ylo, -*b / w->x, s.yhi};
      if (line)
        body += fmt::format(R"(<line class="vqp-c4" stroke-dasharray="6 4" x1="{}" y1="{}" x2="{}" y2="{}"/>)",
                            f1(s.px((*line)[0])), f1(s.py((*line)[1])), f1(s.px((*line)[2])), f1(s.py((*line)[3])));
    }
    std::vector<std::string> distinct;
    for (size_t i = 0; i < n; ++i) {
      // The class number follows the order in which labels first appear: b, a, b give 0, 1, 0.
      // Without labels every dot has number 0. The legend below walks the same list, so its
      // swatches match the dots.
      size_t k = 0;
      if (labels) {
        const std::string& l = labels->second[i];
        auto at = std::find(distinct.begin(), distinct.end(), l);
        if (at == distinct.end()) {
          distinct.push_back(l);
          at = distinct.end() - 1;
        }
        k = static_cast<size_t>(at - distinct.begin());
      }
      body += fmt::format(R"(<circle class="{}" cx="{}" cy="{}" r="5"/>)", dot_class(k), f1(s.px(set->points[i].first)),
                          f1(s.py(set->points[i].second)));
    }
    for (const PointSet& q : squares) {
      // Step 4 sets no row limit for sets taken from outputs, so the drawing stops at 40 squares
      // each.
      for (size_t i = 0; i < q.points.size() && i < kSquaresDrawn; ++i)
        body += fmt::format(R"(<rect class="vqp-k" x="{}" y="{}" width="12" height="12"/>)",
                            f1(s.px(q.points[i].first) - 6), f1(s.py(q.points[i].second) - 6));
    }
    for (const Vector* v : stars) {
      const double x = s.px(v->x), y = s.py(v->y);
      // Joins the five tips in steps of two, beginning at the top one, which draws a five-pointed
      // star in a single closed path.
      body += fmt::format(R"(<path class="vqp-m" d="M{},{} L{},{} L{},{} L{},{} L{},{} Z"/>)", f1(x), f1(y - 9), f1(x + 8),
                          f1(y + 6), f1(x - 8), f1(y - 3), f1(x + 8), f1(y - 3), f1(x - 8), f1(y + 6));
    }
    body += "</g>";
    if (labels && distinct.size() <= 4) {
      std::vector<SwatchItem> items;
      for (size_t k = 0; k < distinct.size(); ++k)
        items.push_back(
            SwatchItem{fmt::format("{} {}", labels->first, distinct[k]), std::string(dot_class(k)), SwatchShape::Dot});
      legend_swatch(body, items, view.summary, s.left);
    }
    // 8.-9. Title and caption.
    std::string caption =
        fmt::format("The {} rows of {} as points (first column across, second up)", n, set->name);
    if (labels) caption += fmt::format(", coloured by {}", labels->first);
    caption += ".";
    for (const PointSet& q : squares) caption += fmt::format(" Squares: {} ({} points).", q.name, q.points.size());
    for (const Vector* v : stars) caption += fmt::format(" Star: {} = ({}, {}).", v->name, sig_text(v->x), sig_text(v->y));
    if (w != nullptr && b) caption += " Line: where w.x + b = 0.";
    return BuiltFigure{fmt::format("The points of {} in the plane", set->name), std::move(body), std::move(caption)};
  }

  // 10. Vectors mode: the answer's two-entry vectors after the inputs'.
  // Only a quantity with a direction is an arrow from the origin: a list of
  // two roots, coefficients or fixed points is no point of the plane.
  std::erase_if(vectors, [&](const Vector& v) {
    const FigureInput* f = figure_input(view, v.name);
    return f == nullptr || !names_a_direction(f->meaning);
  });
  for (const AnswerOutput& o : view.outputs) {
    if (!o.value.is_array() || o.value.items().empty() || o.value.items().size() > kMaxPoints) continue;
    if (!names_a_direction(o.label)) continue;
    std::optional<std::vector<double>> xs = json_numbers(o.value.items());
    if (xs && xs->size() == 2) vectors.push_back(Vector{o.name, (*xs)[0], (*xs)[1], true});
  }
  // 11. One unit: that of the first answer vector.
  auto unit_of = [&](const Vector& v) -> std::string {
    if (v.answer) {
      for (const AnswerOutput& o : view.outputs)
        if (o.name == v.name) return o.unit;
      return {};
    }
    const FigureInput* f = figure_input(view, v.name);
    return f != nullptr ? f->unit : std::string();
  };
  auto first_answer = std::find_if(vectors.begin(), vectors.end(), [](const Vector& v) { return v.answer; });
  if (first_answer != vectors.end()) {
    // The unit is copied out before the erase, which moves elements and would leave first_answer
    // referring to another vector. If the first answer is in m, a vector in m/s is dropped, as one
    // scale cannot serve both.
    const std::string unit = unit_of(*first_answer);
    std::erase_if(vectors, [&](const Vector& v) { return unit_of(v) != unit; });
  }
  // 12.-13. Zero vectors are named, not drawn.
  std::vector<std::string> zeros;
  // The names are collected before the erase that removes the vectors, and after the unit filter,
  // so the caption lists only zeros in the shown unit.
  for (const Vector& v : vectors)
    if (v.x == 0 && v.y == 0) zeros.push_back(v.name);
  std::erase_if(vectors, [](const Vector& v) { return v.x == 0 && v.y == 0; });
  if (vectors.size() < 2 || std::none_of(vectors.begin(), vectors.end(), [](const Vector& v) { return v.answer; }))
    return std::nullopt;
  if (vectors.size() > kMaxVectors) vectors.resize(kMaxVectors);
  // 14.-15. Arrows from the origin.
  std::vector<double> xs{0}, ys{0};
  for (const Vector& v : vectors) {
    xs.push_back(v.x);
    ys.push_back(v.y);
  }
  const PlaneScale s = plane_scale(xs, ys, "Second entry");
  std::string body;
  draw_axes(body, s.x_axis(), s.y_axis(), "First entry", "Second entry", view.summary, s.left);
  // Remembers where the first drawing of the axes ends, so that it can be cut out once the label
  // places are known.
  const size_t axes_end = body.size();
  const double ox = s.px(0), oy = s.py(0);
  std::vector<std::string> items;
  // Each label by its arrow's tip: to the right, or ending left of it near
  // the figure's edge, 7 above it; where that would cover a text drawn
  // before or a tip's dot or stand across the plot's frame, the other side,
  // then below the tip, then further above, and left out (the caption names
  // every vector) where none is clear. Of
  // those spots it takes the first that no arrow crosses, else the first
  // clear of texts, and has a halo of the paper.
  std::vector<TextExtent> taken =
      axes_text_extents(s.x_axis(), s.y_axis(), "First entry", "Second entry", view.summary, s.left);
  // Entries before this index are the texts of the axes, and those added later are arrow labels.
  // Both block a new label, but only the latter are handed to the second drawing of the axes.
  const size_t axes_texts = taken.size();
  std::vector<InkSegment> arrows;
  std::vector<MarkDisc> tips;
  // All arrows and tips are gathered before the first label is placed, so that a label also keeps
  // clear of the ones drawn after it.
  for (const Vector& v : vectors) {
    arrows.push_back({ox, oy, s.px(v.x), s.py(v.y)});
    tips.push_back({s.px(v.x), s.py(v.y), 4.5});
  }
  for (size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    static constexpr std::string_view kLines[] = {"vqp-c", "vqp-c2", "vqp-c3"};
    static constexpr std::string_view kDots[] = {"vqp-d", "vqp-d2", "vqp-d3"};
    // The number counts all vectors, not just the answers: after two inputs the first answer has i
    // = 2 and takes the third class.
    const std::string_view line = v.answer ? kLines[i % 3] : "vqp-c4";
    const std::string_view dot = v.answer ? kDots[i % 3] : "vqp-d4";
    const double tx = s.px(v.x), ty = s.py(v.y);
    const std::string label = fmt::format("{} ({}, {})", v.name, sig_text(v.x), sig_text(v.y));
    const double width = class_text_width(label, "vqp-bt");
    // With the tip at 450 and a label 80 wide, the right side would end at 537, past 516, so the
    // left side is tried first.
    const bool start_first = tx + 7 + width <= 516;
    std::vector<LabelSpot> spots;
    // Tries both sides at each height before moving to the next, six spots in all. The two limits
    // keep a label ending left of its tip at least 4 from the figure's left edge, and hold every
    // baseline at 16 or lower down.
    for (double dy : {-7.0, 18.0, -23.0})
      for (bool start : {start_first, !start_first})
        spots.push_back({start ? tx + 7 : std::max(tx - 7, width + 4), std::max(ty + dy, 16.0), start ? "start" : "end"});
    // Off every tip's dot and out of the frame's way.
    const std::optional<LabelSpot> place =
        first_clear_spot(spots, label, "vqp-bt", arrows, [&](const TextExtent& box) {
          return !(box.right > 516) && !meets_any(box, taken) && clear_of_marks(box, tips) &&
                 !frame_strikes(box, s.left);
        });
    // Records the box at once, so that the labels of later vectors avoid this one.
    if (place) taken.push_back(text_extent(label, "vqp-bt", place->x, place->y, place->anchor));
    body += fmt::format(R"(<line class="{}" x1="{}" y1="{}" x2="{}" y2="{}"/><circle class="{}" cx="{}" cy="{}" r="4.5"/>)",
                        line, f1(ox), f1(oy), f1(tx), f1(ty), dot, f1(tx), f1(ty));
    if (place)
      body += fmt::format(R"(<text class="vqp-bt" x="{}" y="{}" text-anchor="{}"{}>{}</text>)", f1(place->x),
                          f1(place->y), place->anchor, label_halo(), escape_svg_text(label));
    items.push_back(fmt::format("{} = ({}, {})", v.name, sig_text(v.x), sig_text(v.y)));
  }
  // The grid stops short of the labels.
  std::string axes;
  draw_axes(axes, s.x_axis(), s.y_axis(), "First entry", "Second entry", view.summary, s.left, 326,
            std::vector<TextExtent>(taken.begin() + static_cast<long>(axes_texts), taken.end()));
  // The cut uses the length of the first axes, as the second drawing may be longer or shorter. The
  // axes stay in front of the arrows in the text and so are painted beneath them.
  body = axes + body.substr(axes_end);
  std::string caption = fmt::format("Each vector drawn from the origin: {} (answers drawn bold).", joined(items, ", "));
  if (!zeros.empty()) caption += fmt::format(" Zero (not drawn): {}.", joined(zeros, ", "));
  return BuiltFigure{"The vectors in the plane", std::move(body), std::move(caption)};
}

}  // namespace vq
