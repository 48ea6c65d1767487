#pragma once
// The subject's own figures: the dispatcher behind the engine's figure hook,
// the table of builders by capability key, and the routines the builders
// share. Every builder reads the request and its answer through the figure
// context, runs the model again through it for every further point, draws
// with the plot kit and finishes one record, or gives nothing.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/records.h"

namespace vq {

// ---- The dispatcher ----

// The figure hook: the figures of the context's capability key (compared
// byte for byte) in table order; nothing for any other key. Never fails.
void build_native_figures(std::vector<FigureRecord>& out, FigureContext& context);

// One builder: the context and the variant word of its table row (a method
// name, a profile name or a flag word; empty for most). Gives one finished
// record or nothing.
using FigureBuilder = std::optional<FigureRecord> (*)(FigureContext& context, std::string_view variant);

struct FigureCall {
  std::string_view key;
  FigureBuilder build;
  std::string_view variant;
};

// The table: per capability key, its builder calls in drawing order.
std::span<const FigureCall> figure_calls();

// ---- Shared reading and drawing ----

// A number input as the figures read it: the answer's SI value of that name
// when the first such entry is finite, else the user's input when it is
// exactly one finite number; none otherwise.
std::optional<double> figure_number_input(const FigureContext& context, std::string_view name);

// The smallest and largest finite y over both lists; none without one.
std::optional<std::pair<double, double>> finite_y_range(const std::vector<PlotPoint>& first,
                                                        const std::vector<PlotPoint>& second);
// The smallest and largest finite x of one list; none without one.
std::optional<std::pair<double, double>> finite_x_range(const std::vector<PlotPoint>& points);
// A stem from the axis to every point, with a dot of radius 4 on top.
void draw_stems(Plot& plot, const std::vector<PlotPoint>& points);
// The y of the first `limit` points with 4 significant digits.
std::vector<std::string> leading_value_texts(const std::vector<PlotPoint>& points, size_t limit);
// The text followed by ", ...".
std::string append_ellipsis(std::string_view text);
// The texts joined by the separator.
std::string join_texts(const std::vector<std::string>& texts, std::string_view separator);

// ---- Complex values of outputs ----

struct ComplexValue {
  double re = 0;
  double im = 0;
};

// A marked point of a complex-plane panel; the first of a list is the user's.
struct PlaneMarker {
  std::string label;
  double re = 0;
  double im = 0;
};

// A JSON number, or an object whose "re" and "im" are JSON numbers, with
// every part finite; none otherwise.
std::optional<ComplexValue> complex_output_value(const JsonValue& value);
// The elements that read as complex values, in order.
std::vector<ComplexValue> complex_output_list(const JsonArray& items);
// The real part alone when |im| < max(|re|, 1) * 1e-12, else "re + im i"
// ("3 - 2i"), each part with 4 significant digits.
std::string plane_complex_text(double re, double im);
// One marker per pole labelled "{pole} (residue {residue})"; both lists of
// one length.
std::vector<PlaneMarker> pole_markers(const std::vector<ComplexValue>& poles,
                                      const std::vector<ComplexValue>& residues);
// The markers' labels in order.
std::vector<std::string> marker_labels(const std::vector<PlaneMarker>& markers);
// The complex plane at one scale across and up, with dashed axes through
// the origin, up to two root paths, the user's marker and the other markers
// with alternating labels. Never fails.
std::string complex_plane_panel(const std::vector<std::vector<ComplexValue>>& paths,
                                const std::vector<PlaneMarker>& markers, std::string_view title);

// ---- Builders ----

std::optional<FigureRecord> root_locus_figure(FigureContext& context, std::string_view variant);

}  // namespace vq
