// Bar charts, values as bars, and answers side by side.
#include "figures/bars.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/unicode.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/series.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

constexpr size_t kMaxNamedValues = 30;
constexpr size_t kMaxSideBySide = 12;

std::string f1(double x) { return svg_fixed1(x); }

bool shows_unit(const std::string& unit) { return !unit.empty() && unit != "1"; }

std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : std::string()) + items[i];
  return out;
}

// The value over a bar with 4 significant digits, or fewer where that is
// wider than its room; nothing where not even 1 digit fits.
std::string value_text(double m, double room) {
  for (int digits = 4; digits >= 1; --digits) {
    std::string text = sig_text(m, digits);
    if (class_text_width(text, "vqp-bt") <= room) return text;
  }
  return {};
}

// The labels under the bars, one a category (empty where none is shown):
// every `step`-th category's, cut to `max_chars`, then, where two shown
// neighbours would come closer than 6 pixels, the wider of the two cut a
// character at a time (to no fewer than 4, "a..."), and the outer ones cut to
// stay 4 pixels inside the figure; labels cut to one text are kept apart; a
// label that still meets its left neighbour is left out.
std::vector<std::string> bar_labels(const std::vector<std::string>& categories, double left, double band,
                                    size_t step, size_t max_chars) {
  constexpr double kGap = 6;
  constexpr size_t kMinChars = 4;
  const FigureFont font = class_font("vqp-t");
  const size_t n = categories.size();
  std::vector<std::string> labels(n);
  std::vector<size_t> chars(n, 0);
  std::vector<size_t> shown;
  for (size_t j = 0; j < n; j += step) {
    labels[j] = shorten_text(categories[j], max_chars);
    chars[j] = std::min(utf8_count(categories[j]), max_chars);
    shown.push_back(j);
  }
  auto width = [&](size_t j) { return figure_text_width(labels[j], font); };
  auto centre = [&](size_t j) { return left + (static_cast<double>(j) + 0.5) * band; };
  auto cut = [&](size_t j) {
    if (chars[j] <= kMinChars) return false;
    labels[j] = shorten_text(categories[j], --chars[j]);
    return true;
  };
  for (size_t j : shown)
    while (width(j) / 2 > std::min(centre(j), 520 - centre(j)) - 4 && cut(j)) {
    }
  for (size_t i = 1; i < shown.size(); ++i) {
    const size_t a = shown[i - 1], b = shown[i];
    const double room = centre(b) - centre(a) - kGap;
    while ((width(a) + width(b)) / 2 > room) {
      if (!(width(a) >= width(b) ? cut(a) || cut(b) : cut(b) || cut(a))) break;
    }
  }
  // Different categories cut to one text are cut in the middle instead, in
  // no more room, so that the part that tells them apart shows.
  labels = keep_labels_apart(categories, std::move(labels), font);
  // What still meets its left neighbour is left out.
  size_t last = n;
  for (size_t j : shown) {
    if (last != n && (width(last) + width(j)) / 2 > centre(j) - centre(last) - kGap) {
      labels[j].clear();
      continue;
    }
    last = j;
  }
  return labels;
}

}  // namespace

std::string bar_chart(const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                      const std::vector<size_t>& emphasised, std::string_view x_label, std::string_view y_label,
                      std::string_view title) {
  // 1.-2. The present values.
  bool any = false;
  double lo = 0, hi = 0;
  for (const BarSeries& s : series) {
    for (size_t j = 0; j < s.values.size() && j < categories.size(); ++j) {
      const std::optional<double>& v = s.values[j];
      if (!v || std::isnan(*v)) continue;
      lo = any ? std::min(lo, *v) : *v;
      hi = any ? std::max(hi, *v) : *v;
      any = true;
    }
  }
  if (categories.empty() || !any) return {};

  // 3. The value axis.
  const bool log = lo > 0 && hi / lo > 10000;
  double bottom, top;
  if (log) {
    // 1.3 times a value beyond 1.38e308 is infinite, and every bar would
    // then be drawn with no height.
    top = std::min(1.3 * hi, std::numeric_limits<double>::max());
    bottom = lo / 1.3;
  } else {
    double t = std::max(hi, 0.0), b = std::min(lo, 0.0);
    if (t <= b || !std::isfinite(t - b)) {
      const double w = b == 0 ? 1.0 : 0.1 * std::fabs(lo);
      t += w;
      b -= w;
    }
    const double margin = 0.06 * (t - b);
    top = t + margin;
    bottom = b - margin;
  }
  const AxisScale y = y_axis_scale(bottom, top, log);
  const double left = plot_left_edge(y, y_label);

  // 4. Axes for the values only.
  std::string out;
  draw_axes(out, std::nullopt, y, x_label, y_label, title, left);

  // 5.-7. The bars.
  const size_t n = categories.size();
  const size_t s = std::max<size_t>(series.size(), 1);
  const double band = (kPlotRight - left) / static_cast<double>(n);
  const double d = std::min(0.78 * band / static_cast<double>(s), 60.0);
  const double zero = log ? kPlotBottom : axis_pixel(y, 0);
  const size_t label_step = std::max<size_t>((n + 13) / 14, 1);
  const bool value_texts = s * n <= 16;
  const size_t label_chars = n < 9 ? 12 : 6;
  // Value texts stand over bars one bar apart (one band with a single series).
  const double value_room = (s > 1 ? d : band) - 2;
  const std::vector<std::string> category_labels = bar_labels(categories, left, band, label_step, label_chars);
  const bool single_emphasis = series.size() == 1 && !emphasised.empty();
  for (size_t j = 0; j < n; ++j) {
    const double cx = left + (static_cast<double>(j) + 0.5) * band;
    for (size_t k = 0; k < series.size(); ++k) {
      if (j >= series[k].values.size() || !series[k].values[j]) continue;
      const double m = *series[k].values[j];
      if (log && m <= 0) continue;
      const double x = cx - static_cast<double>(s) * d / 2 + static_cast<double>(k) * d;
      const double t = log ? (std::log10(m) - std::log10(bottom)) / (std::log10(top) - std::log10(bottom))
                           : (m - bottom) / (top - bottom);
      const double p = kPlotBottom - kPlotHeight * t;
      const double bar_y = std::min(p, zero);
      std::string cls;
      if (single_emphasis)
        cls = std::find(emphasised.begin(), emphasised.end(), j) != emphasised.end() ? "vqp-b" : "vqp-b4";
      else
        cls = bar_class(k);
      out += fmt::format(R"(<rect class="{}" x="{}" y="{}" width="{}" height="{}"/>)", cls, f1(x), f1(bar_y),
                         f1(std::max(d - 1, 1.0)), f1(std::max(std::fabs(p - zero), 0.5)));
      if (value_texts) {
        const double ty = (m >= 0 || log) ? bar_y - 4 : bar_y + std::fabs(p - zero) + 13;
        const std::string text = value_text(m, value_room);
        if (!text.empty())
          out += fmt::format(R"(<text class="vqp-bt" x="{}" y="{}" text-anchor="middle">{}</text>)", f1(x + d / 2),
                             f1(std::max(ty, 55.0)), escape_svg_text(text));
      }
    }
    if (j % label_step == 0 && !category_labels[j].empty()) {
      out += fmt::format(R"(<text class="vqp-t" x="{}" y="298" text-anchor="middle">{}</text>)", f1(cx),
                         escape_svg_text(category_labels[j]));
    }
  }

  // 8. A legend for several series.
  if (series.size() > 1) {
    std::vector<SwatchItem> items;
    for (size_t k = 0; k < series.size(); ++k) items.push_back(SwatchItem{series[k].name, bar_class(k)});
    legend_swatch(out, items);
  }
  return out;
}

std::string single_series_bar_chart(const std::vector<std::string>& categories, const BarSeries& series,
                                    std::optional<size_t> highlight, std::string_view x_label,
                                    std::string_view y_label, std::string_view title) {
  std::vector<size_t> emphasised;
  if (highlight) emphasised.push_back(*highlight);
  return bar_chart(categories, {series}, emphasised, x_label, y_label, title);
}

std::optional<BuiltFigure> named_values_figure(const AnswerView& view, size_t minimum) {
  for (const AnswerOutput& o : view.outputs) {
    if (!o.value.is_object()) continue;
    if (o.value.find("re") != nullptr && o.value.find("im") != nullptr) continue;
    const JsonObject& members = o.value.members();
    if (members.size() < minimum || members.size() > kMaxNamedValues) continue;
    std::vector<std::string> keys;
    BarSeries bars{o.name, {}};
    std::vector<std::string> items;
    for (const JsonMember& m : members) {
      std::optional<double> x = json_finite_number(m.value);
      if (!x) continue;
      keys.push_back(m.name);
      bars.values.push_back(*x);
      items.push_back(fmt::format("{} {}", m.name, sig_text(*x)));
    }
    if (keys.size() < minimum) continue;
    const std::vector<std::string> categories = shorten_labels_apart(keys, 10);
    const std::string y_label = output_ref_label(view.outputs, OutputRef{o.name, std::nullopt});
    const std::string body = bar_chart(categories, {bars}, {}, "", y_label, view.summary);
    const std::string base = strip_parenthetical(y_label);
    return BuiltFigure{computed_title(base), body,
                       fmt::format("{} for your inputs: {}.", capitalize_first(base), joined(items, ", "))};
  }
  return std::nullopt;
}

std::optional<BuiltFigure> side_by_side_figure(const AnswerView& view, size_t minimum) {
  // Groups of numeric answers by unit, in order of the unit's first answer.
  std::vector<std::string> units;
  std::vector<std::vector<const AnswerOutput*>> groups;
  for (const AnswerOutput& o : view.outputs) {
    if (!json_finite_number(o.value)) continue;
    auto at = std::find(units.begin(), units.end(), o.unit);
    if (at == units.end()) {
      units.push_back(o.unit);
      groups.emplace_back();
      at = units.end() - 1;
    }
    groups[static_cast<size_t>(at - units.begin())].push_back(&o);
  }
  if (groups.empty()) return std::nullopt;
  size_t chosen = 0;
  for (size_t i = 1; i < groups.size(); ++i)
    if (groups[i].size() > groups[chosen].size()) chosen = i;
  const std::vector<const AnswerOutput*>& group = groups[chosen];
  if (group.size() < minimum) return std::nullopt;
  const std::string& unit = units[chosen];

  std::vector<std::string> names, items;
  BarSeries bars{"", {}};
  for (size_t i = 0; i < group.size() && i < kMaxSideBySide; ++i) {
    const AnswerOutput& o = *group[i];
    const double x = *json_finite_number(o.value);
    names.push_back(o.name);
    bars.values.push_back(x);
    items.push_back(fmt::format("{} ({}) = {}", o.name, o.label.empty() ? o.name : o.label, sig_text(x)));
  }
  const std::string y_label = shows_unit(unit) ? fmt::format("Value ({})", unit) : std::string("Value");
  const std::string body = bar_chart(shorten_labels_apart(names, 12), {bars}, {}, "", y_label, view.summary);
  std::string title, head;
  if (group.size() == 1) {
    title = computed_title(strip_parenthetical(output_ref_label(view.outputs, OutputRef{group[0]->name, std::nullopt})));
    head = "The answer";
  } else {
    title = "The computed values side by side";
    head = "Every answer of one unit";
  }
  return BuiltFigure{std::move(title), body, fmt::format("{} for your inputs: {}.", head, joined(items, "; "))};
}

}  // namespace vq
