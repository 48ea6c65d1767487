// The values figure and the roots in the complex plane.
#include "figures/values.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "base/unicode.h"
#include "figures/bars.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/ink.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

constexpr size_t kMaxListEntries = 400;
constexpr size_t kMaxValueLists = 3;
constexpr size_t kMaxBarEntries = 40;
constexpr size_t kMaxStems = 40;
constexpr size_t kMaxDots = 200;

std::string f1(double x) { return svg_fixed1(x); }

bool shows_unit(const std::string& unit) { return !unit.empty() && unit != "1"; }

struct NumberList {
  const AnswerOutput* output;
  std::vector<double> values;
};

bool all_whole(const std::vector<double>& xs) {
  return std::all_of(xs.begin(), xs.end(), [](double x) { return x - std::trunc(x) == 0; });
}

bool rises_strictly(const std::vector<double>& xs) {
  for (size_t i = 1; i < xs.size(); ++i)
    if (!(xs[i] > xs[i - 1])) return false;
  return true;
}

// Names count as similar when equal, when they share their first or last
// three characters, or when both are shorter than three bytes.
bool similar_names(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (a.size() < 3 && b.size() < 3) return true;
  const std::vector<std::string_view> ca = utf8_split_chars(a), cb = utf8_split_chars(b);
  if (ca.size() < 3 || cb.size() < 3) return false;
  const bool head = std::equal(ca.begin(), ca.begin() + 3, cb.begin());
  const bool tail = std::equal(ca.end() - 3, ca.end(), cb.end() - 3);
  return head || tail;
}

bool similar(const NumberList& l, const NumberList& r) {
  return l.values.size() == r.values.size() && l.output->unit == r.output->unit &&
         all_whole(l.values) == all_whole(r.values) && similar_names(l.output->name, r.output->name);
}

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

std::string axis_label(const AnswerView& view, const std::string& name) {
  // Whole: the axis takes a second line where one does not hold it.
  for (const AnswerOutput& o : view.outputs)
    if (o.name == name)
      return capitalize_first(o.label.empty() ? o.name : o.label) + (shows_unit(o.unit) ? fmt::format(" ({})", o.unit) : "");
  return output_ref_label(view.outputs, OutputRef{name, std::nullopt});
}

void widen_and_pad(double& lo, double& hi) {
  if (lo >= hi || !std::isfinite(hi - lo)) {
    const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
    lo -= g;
    hi += g;
  }
  const double m = 0.06 * (hi - lo);
  lo -= m;
  hi += m;
}

BuiltFigure against_grid(const AnswerView& view, const NumberList& x, const std::vector<const NumberList*>& ys) {
  const size_t k = ys.size();
  std::vector<PlotSeries> series;
  double ylo = 0, yhi = 0;
  bool any = false;
  for (const NumberList* y : ys) {
    PlotSeries s{y->output->name, {}};
    for (size_t j = 0; j < y->values.size(); ++j) {
      s.points.push_back(SeriesPoint{true, x.values[j], y->values[j]});
      ylo = any ? std::min(ylo, y->values[j]) : y->values[j];
      yhi = any ? std::max(yhi, y->values[j]) : y->values[j];
      any = true;
    }
    series.push_back(std::move(s));
  }
  const std::string x_label = axis_label(view, x.output->name);
  const std::string y_label = k == 1 ? axis_label(view, ys[0]->output->name) : std::string("Value");
  double xlo = *std::min_element(x.values.begin(), x.values.end());
  double xhi = *std::max_element(x.values.begin(), x.values.end());
  ylo = std::min(ylo, 0.0);
  yhi = std::max(yhi, 0.0);
  widen_and_pad(xlo, xhi);
  widen_and_pad(ylo, yhi);
  const AxisScale yscale = y_axis_scale(ylo, yhi);
  const double left = plot_left_edge(yscale, y_label);
  const AxisScale xs = x_axis_scale(xlo, xhi, false, left);
  std::string body;
  draw_axes(body, xs, yscale, x_label, y_label, view.summary, left);
  const double zero = axis_pixel(yscale, 0);
  for (size_t i = 0; i < k; ++i) {
    body += fmt::format(R"(<path class="{}" d="{}"/>)", line_class(i), series_path_data(series[i].points, xs, yscale));
    // A list longer than that reads as its line: dots on only its first
    // points would say the others are missing.
    const size_t count = series[i].points.size();
    for (size_t j = 0; j < count && count <= kMaxDots; ++j) {
      const double px = axis_pixel(xs, series[i].points[j].x), py = axis_pixel(yscale, series[i].points[j].y);
      if (count <= kMaxStems)
        body += fmt::format(R"(<line class="vqp-g" x1="{0}" y1="{1}" x2="{0}" y2="{2}"/>)", f1(px), f1(zero), f1(py));
      body += fmt::format(R"(<circle class="{}" cx="{}" cy="{}" r="3.5"/>)", dot_class(i), f1(px), f1(py));
    }
  }
  if (k > 1) {
    std::vector<SwatchItem> items;
    for (size_t i = 0; i < k; ++i)
      items.push_back(SwatchItem{series[i].name, std::string(line_class(i)), SwatchShape::Line});
    legend_swatch(body, items, view.summary, left);
  }
  std::vector<std::string> names;
  for (const NumberList* y : ys) names.push_back(y->output->name);
  const std::string y_title =
      k == 1 ? output_ref_title(view.outputs, OutputRef{ys[0]->output->name, std::nullopt}, 50) : y_label;
  std::string title = fmt::format(
      "{} against {}", y_title,
      decapitalize_first_word(output_ref_title(view.outputs, OutputRef{x.output->name, std::nullopt}, 50)));
  std::string caption = fmt::format("The computed {} plotted against {} ({} points, from your inputs).",
                                    joined(names, " and "), x.output->name, x.values.size());
  return BuiltFigure{std::move(title), std::move(body), std::move(caption)};
}

std::optional<BuiltFigure> entries(const AnswerView& view, const std::vector<const NumberList*>& group) {
  const NumberList& m = *group.front();
  const size_t n = m.values.size();
  std::vector<std::string> categories;
  for (const AnswerOutput& o : view.outputs) {
    if (!o.value.is_array() || o.value.items().size() != n) continue;
    const JsonArray& items = o.value.items();
    if (!std::all_of(items.begin(), items.end(), [](const JsonValue& v) { return v.is_string(); })) continue;
    for (const JsonValue& v : items) categories.push_back(v.as_string());
    break;
  }
  // Entries named by a list of categories ("stable", "unstable") show them
  // in their colours of the answer, as every other figure of it does.
  std::vector<CategoryPaint> paints;
  if (!categories.empty() && group.size() == 1) {
    std::vector<std::string> distinct;
    for (const std::string& c : categories)
      if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
    const std::vector<size_t> colours = category_colours(distinct);
    for (const std::string& c : categories)
      paints.push_back(category_paint(
          colours[static_cast<size_t>(std::find(distinct.begin(), distinct.end(), c) - distinct.begin())]));
  }
  if (categories.empty())
    for (size_t i = 0; i < n; ++i) categories.push_back(std::to_string(i + 1));
  std::string y_label;
  if (group.size() == 1)
    y_label = axis_label(view, m.output->name);
  else
    y_label = shows_unit(m.output->unit) ? fmt::format("Value ({})", m.output->unit) : std::string("Value");
  std::string body, key;
  if (n <= kMaxBarEntries) {
    std::vector<BarSeries> series;
    for (const NumberList* l : group) {
      BarSeries s{l->output->name, {}};
      for (double v : l->values) s.values.push_back(v);
      series.push_back(std::move(s));
    }
    if (all_values_zero(series)) return std::nullopt;
    BarChart chart = bar_chart(categories, series, {}, "Entry", y_label, view.summary, paints);
    body = std::move(chart.body);
    key = std::move(chart.key);
  } else {
    std::vector<PlotSeries> series;
    for (const NumberList* l : group) {
      PlotSeries s{l->output->name, {}};
      for (size_t j = 0; j < n; ++j) s.points.push_back(SeriesPoint{true, static_cast<double>(j + 1), l->values[j]});
      series.push_back(std::move(s));
    }
    // Entries are counted, and a list's values run on from one entry to
    // the next: no line of them breaks.
    ChartShown drawn;
    body = series_figure(series, {}, 1, static_cast<double>(n), "Entry", y_label, SeriesPoint{}, "", view.summary,
                         true, false, false, SeriesAxis{.x_counts = true, .profiles = true}, nullptr, nullptr, &drawn);
    // Entries off the plot, their lines cut at its edge, are counted.
    std::vector<std::string> drawn_names;
    for (const PlotSeries& s : series) drawn_names.push_back(s.name);
    key = hidden_series_text(drawn_names, drawn);
  }
  std::vector<std::string> names;
  for (const NumberList* l : group) names.push_back(l->output->name);
  std::string title = group.size() == 1
                          ? computed_title(output_ref_title(view.outputs, OutputRef{m.output->name, std::nullopt}, 70))
                          : fmt::format("The computed {}", joined(names, ", "));
  std::vector<std::string> shown;
  for (size_t i = 0; i < n && i < 8; ++i) shown.push_back(sig_text(m.values[i]));
  std::string caption = fmt::format("Every entry of {} as computed for your inputs ({} entries{}: {}{}).{}",
                                    joined(names, ", "), n,
                                    group.size() > 1 ? fmt::format(", {} first", m.output->name) : std::string(),
                                    joined(shown, ", "), n > 8 ? ", ..." : "", key);
  return BuiltFigure{std::move(title), std::move(body), std::move(caption)};
}

}  // namespace

std::optional<BuiltFigure> values_figure(const AnswerView& view) {
  std::vector<NumberList> lists;
  for (const AnswerOutput& o : view.outputs) {
    if (!o.value.is_array()) continue;
    const JsonArray& items = o.value.items();
    if (items.size() < 2 || items.size() > kMaxListEntries) continue;
    if (std::optional<std::vector<double>> xs = json_numbers(items)) lists.push_back(NumberList{&o, std::move(*xs)});
  }
  if (lists.empty()) return std::nullopt;
  for (const NumberList& x : lists) {
    if (x.values.size() < 4 || !rises_strictly(x.values)) continue;
    std::vector<const NumberList*> ys;
    for (const NumberList& y : lists) {
      if (ys.size() >= kMaxValueLists) break;
      if (y.output->name == x.output->name || y.values.size() != x.values.size() || all_whole(y.values)) continue;
      ys.push_back(&y);
    }
    if (!ys.empty()) return against_grid(view, x, ys);
  }
  std::vector<const NumberList*> group;
  for (const NumberList& l : lists) {
    if (group.size() >= kMaxValueLists) break;
    if (similar(l, lists.front())) group.push_back(&l);
  }
  return entries(view, group);
}

std::string complex_roots_figure(const std::vector<RootTrack>& tracks, const std::vector<RootMark>& roots,
                                 bool unit_circle, std::string_view title, std::vector<std::string>* named_alone) {
  // 1. The extent, with the origin (and the unit circle) always inside.
  std::vector<double> xs, ys;
  for (const RootTrack& t : tracks)
    for (const auto& [re, im] : t.points) {
      xs.push_back(re);
      ys.push_back(im);
    }
  for (const RootMark& r : roots) {
    xs.push_back(r.re);
    ys.push_back(r.im);
  }
  xs.push_back(0);
  ys.push_back(0);
  if (unit_circle) {
    xs.insert(xs.end(), {-1, 1});
    ys.insert(ys.end(), {-1, 1});
  }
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

  // 2. Equal scales: one unit takes as many pixels across as up, across the
  // plot area's width beside the y tick labels.
  const double span = std::max({xmax - xmin, ymax - ymin, 1e-300});
  const double cx = (xmax + xmin) / 2, cy = (ymax + ymin) / 2;
  const double h = 0.58 * span;
  auto widen = [](double& lo, double& hi) {
    if (hi <= lo || !std::isfinite(hi - lo)) {
      const double g = lo == 0 ? 1.0 : 0.1 * std::fabs(lo);
      lo -= g;
      hi += g;
    }
  };
  double ylo = cy - h, yhi = cy + h;
  widen(ylo, yhi);
  const AxisScale y = y_axis_scale(ylo, yhi);
  const double left = plot_left_edge(y, "Imaginary part");
  const double width = kPlotRight - left;
  double xlo = cx - h * width / 234, xhi = cx + h * width / 234;
  widen(xlo, xhi);
  const AxisScale x = x_axis_scale(xlo, xhi, false, left);

  // 3.-7. Axes, the circle and the tracks inside the clip.
  std::string out;
  draw_axes(out, x, y, "Real part", "Imaginary part", title, left);
  const size_t axes_end = out.size();
  out += plot_clip_open(left);
  if (unit_circle) {
    out += fmt::format(R"(<circle class="vqp-c4" stroke-dasharray="5 4" cx="{}" cy="{}" r="{}"/>)",
                       f1(axis_pixel(x, 0)), f1(axis_pixel(y, 0)), f1(std::fabs(axis_pixel(x, 1) - axis_pixel(x, 0))));
  }
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::vector<SeriesPoint> points;
    for (const auto& [re, im] : tracks[i].points) points.push_back(SeriesPoint{true, re, im});
    const std::string d = series_path_data(points, x, y);
    if (!d.empty()) out += fmt::format(R"(<path class="{}" d="{}"/>)", line_class(i), d);
  }
  out += "</g>";

  // 8. The roots, outside the clip so a marker at the edge is drawn whole.
  // A label reads to the right of its root, or to its left where it would
  // run past the figure's edge, one row lower for each root before it (so
  // the labels of coinciding roots stand one under another); where it would
  // cover a text drawn before or a root's mark, stand as near another root
  // as its own or across the plot's frame, it tries the other side, then
  // the rows above and below, taking the first of those spots that no line
  // crosses, else the nearest spot a leader away that no line comes near
  // (led_label_spot: near the root, else anywhere in the plot, else beside
  // it), else the first clear of them. Where none is clear it stands
  // further out (outward_spots), clear of texts and of the roots' marks and
  // away from lines where it can be, its leader line running over no text,
  // mark or other leader: every root keeps its label. Where a label that
  // went far to keep off the lines leaves a later root no spot (its long
  // leader crossing them all), the roots are labelled again, each further-out
  // label at the nearest clear spot whatever lines cross it (it has a halo).
  const std::vector<InkSegment> lines = drawn_lines(out);
  const std::vector<InkSegment> data_lines = drawn_data_lines(out);
  const std::vector<TextExtent> axes_texts = axes_text_extents(x, y, "Real part", "Imaginary part", title, left);
  std::vector<MarkDisc> marks;
  for (const RootMark& r : roots) marks.push_back({axis_pixel(x, r.re), axis_pixel(y, r.im), 6});
  auto within_figure = [](const TextExtent& box) {
    return box.left >= 4 && box.right <= 516 && box.top >= 0 && box.bottom <= 340;
  };
  // The roots' marks and labels, and whether every root has its label.
  auto label_roots = [&](bool outward_shuns_lines) {
    std::string drawn;
    std::vector<TextExtent> taken = axes_texts;
    std::vector<InkSegment> leaders;
    bool all_labelled = true;
    std::vector<std::string> by_name;
    for (size_t j = 0; j < roots.size(); ++j) {
      const RootMark& r = roots[j];
      const double px = axis_pixel(x, r.re);
      const double py = axis_pixel(y, r.im);
      const MarkDisc own{px, py, 6};
      // The spot for a label of the root, and whether a line crosses it.
      auto spot_for = [&](const std::string& label) -> std::pair<std::optional<LabelSpot>, bool> {
        const bool end_first = px + 9 + class_text_width(label, "vqp-mt") > 516;
        const double row = py - 8 + 16 * static_cast<double>(j);
        std::vector<LabelSpot> beside;
        for (double ty : {row, row - 16, row + 16, row - 32, row + 32})
          for (bool end : {end_first, !end_first})
            beside.push_back({end ? px - 9 : px + 9, ty, end ? "end" : "start"});
        // Then level with the root and in rows above and below it, beside it
        // or over and under it, where those keep clear of the lines.
        const double level = py + (kTextAscent - kTextDescent) / 2 * class_font("vqp-mt").size;
        for (double ty : {level, level - 16, level + 16, level - 32, level + 32}) {
          for (bool end : {end_first, !end_first})
            beside.push_back({end ? px - 10 : px + 10, ty, end ? "end" : "start"});
          if (std::fabs(ty - level) > 16) beside.push_back({px, ty, "middle"});
        }
        auto clear = [&](const TextExtent& box) {
          return within_figure(box) && !meets_any(box, taken) && clear_of_marks(box, marks) &&
                 !frame_strikes(box, left);
        };
        std::optional<LabelSpot> place = first_clear_spot(beside, label, "vqp-mt", lines, [&](const TextExtent& box) {
          return clear(box) && nearest_to(box, own, marks);
        });
        // Every spot beside the root lies on a line: a clear spot a leader
        // away, where one is near, else anywhere in the plot, else beside it,
        // so that the label hides none of the tracks.
        if (place && box_crossed(text_extent(label, "vqp-mt", place->x, place->y, place->anchor), lines))
          for (const LedReach reach : {LedReach::Near, LedReach::Figure})
            if (std::optional<LabelSpot> led =
                    led_label_spot(own, label, "vqp-mt", left, taken, lines, leaders, marks, {}, data_lines, reach)) {
              place = led;
              break;
            }
        if (!place && std::isfinite(px) && std::isfinite(py))
          place = first_clear_spot(
              outward_spots(px, py, 12), label, "vqp-mt", outward_shuns_lines ? lines : std::vector<InkSegment>{},
              [&](const TextExtent& box) {
                if (!clear(box) || box_crossed(box, leaders)) return false;
                const std::optional<InkSegment> leader = leader_piece(px, py, 6, box, 12);
                // Inside the plot within a leader's reach of the root;
                // beside it with a leader that crosses no line.
                const bool inside = box.left >= left && box.right <= kPlotRight && box.top >= kPlotTop &&
                                    box.bottom <= kPlotBottom;
                const double gx = std::max({box.left - px, 0.0, px - box.right});
                const double gy = std::max({box.top - py, 0.0, py - box.bottom});
                if (inside && std::hypot(gx, gy) > kLeaderReach) return false;
                if (!inside && leader && std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) {
                      return pieces_meet(*leader, s);
                    }))
                  return false;
                return leader ? leader_clear(*leader, own, taken, leaders, marks) : nearest_to(box, own, marks);
              });
        const bool crossed =
            place && box_crossed(text_extent(label, "vqp-mt", place->x, place->y, place->anchor), lines);
        return {place, crossed};
      };
      // A label that no spot holds clear of the lines names its root alone,
      // where that finds a clear spot: the caption gives its value.
      std::string label = fmt::format("{} = {}", r.name, complex_text(r.re, r.im));
      auto [place, crossed] = spot_for(label);
      if (crossed && !r.name.empty())
        if (const auto [named, named_crossed] = spot_for(r.name); named && !named_crossed) {
          place = named;
          label = r.name;
          by_name.push_back(r.name);
        }
      drawn += fmt::format(R"(<circle class="vqp-m" cx="{}" cy="{}" r="6"/>)", f1(px), f1(py));
      if (!place) {
        all_labelled = false;
        continue;
      }
      // A label that stands away from its root is tied to it.
      taken.push_back(text_extent(label, "vqp-mt", place->x, place->y, place->anchor));
      if (const std::optional<InkSegment> leader = leader_piece(px, py, 6, taken.back(), 12))
        leaders.push_back(*leader);
      drawn += leader_line(px, py, 6, taken.back(), 12);
      drawn += fmt::format(R"(<text class="vqp-mt" x="{}" y="{}"{}{}>{}</text>)", f1(place->x), f1(place->y),
                           place->anchor == "start" ? "" : fmt::format(R"( text-anchor="{}")", place->anchor),
                           label_halo(), escape_svg_text(label));
    }
    taken.erase(taken.begin(), taken.begin() + static_cast<long>(axes_texts.size()));
    return std::tuple{std::move(drawn), all_labelled, std::move(by_name), std::move(taken)};
  };
  auto [drawn, all_labelled, by_name, labels] = label_roots(true);
  if (!all_labelled) {
    auto [nearer, nearer_all, nearer_by_name, nearer_labels] = label_roots(false);
    if (nearer_all) {
      drawn = std::move(nearer);
      by_name = std::move(nearer_by_name);
      labels = std::move(nearer_labels);
    }
  }
  if (named_alone != nullptr) *named_alone = std::move(by_name);
  // The grid stops short of the labels.
  std::string axes;
  draw_axes(axes, x, y, "Real part", "Imaginary part", title, left, 326, labels);
  out = axes + out.substr(axes_end) + drawn;
  return out;
}

}  // namespace vq
