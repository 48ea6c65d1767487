// Bar charts, values as bars, and answers side by side.
#include "figures/bars.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/unicode.h"
#include "figures/context.h"
#include "figures/figkit.h"
#include "figures/ink.h"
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

// Labels under the bars keep this far apart, and this far inside the
// figure's edges.
constexpr double kLabelGap = 6;
constexpr double kLabelEdge = 4;
// The baselines of the labels under the bars, and of the x label below
// them where some label takes two lines.
constexpr double kLabelBaseline = 298;
constexpr double kSecondLineBaseline = 315;
constexpr double kLowerXLabelBaseline = 336;
// The baselines of values over and under the bars stay within these, so
// that the letters stay inside the plot's frame and clear of its line (a bar
// that runs past the axis's end has its value inside it).
constexpr double kTopValueBaseline = 60;
constexpr double kBottomValueBaseline = kPlotBottom - 4;

// The share of the plot's height over the tallest bar (and under the
// deepest) that its value takes: 4 pixels above the bar, the text's 12,
// and 8 between it and the frame, where the frame's line reads apart.
constexpr double kValueRoomShare = 24.0 / kPlotHeight;

// The margin over the values' span (in the axis's units) that leaves the
// value of the tallest bar its room, the other margin being `other`.
double value_room_margin(double span, double other) {
  return kValueRoomShare * (span + other) / (1 - kValueRoomShare);
}

// The label under each bar (no lines where none is shown), and the short
// forms used, each with the category it stands for, in order of first use.
struct BarLabels {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::pair<std::string, std::string>> key;
  bool two_lines = false;
};

// The text in two lines, split at the blank (or after the hyphen) that
// leaves the wider line narrowest; none where it has no such place.
std::optional<std::pair<std::string, std::string>> split_in_two(std::string_view text, const FigureFont& font) {
  std::optional<std::pair<std::string, std::string>> best;
  double best_width = 0;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '-') continue;
    const std::string first(text.substr(0, text[i] == '-' ? i + 1 : i));
    const std::string second(text.substr(i + 1));
    if (first.empty() || second.empty() || second.front() == ' ') continue;
    const double width = std::max(figure_text_width(first, font), figure_text_width(second, font));
    if (!best || width < best_width) {
      best = std::pair{first, second};
      best_width = width;
    }
  }
  return best;
}

// The upper-case initials of the text's words, split at blanks, hyphens
// and underscores ("backward euler" gives "BE"); empty where a word does
// not start with an ASCII letter or digit.
std::string initials(std::string_view text) {
  std::string out;
  bool word_start = true;
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') {
      word_start = true;
      continue;
    }
    if (!word_start) continue;
    word_start = false;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return {};
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// The k-th letter name: "A" to "Z", then "AA", "AB", ...
std::string letter_name(size_t k) {
  std::string out;
  for (size_t n = k + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

// The labels under the bars, one a category at every `step`-th bar, each
// whole: on one line where it fits beside its neighbours (6 pixels apart)
// and within the figure (4 pixels inside). Where two neighbours would come
// closer, the wider gives way: it takes two lines where both fit its room
// better, and otherwise, or where that is still too wide, a short form (all
// labels do where categories repeat): the initials of its words where those
// of every such category fit, differ from each other and from the labels
// written whole, else a letter for every label.
BarLabels bar_labels(const std::vector<std::string>& categories, double left, double band, size_t step) {
  const FigureFont font = class_font("vqp-t");
  const size_t n = categories.size();
  BarLabels out;
  out.lines.resize(n);
  std::vector<size_t> shown;
  for (size_t j = 0; j < n; j += step) shown.push_back(j);
  // How each shown label stands: 0 on one line, 1 on two, 2 in short form.
  std::vector<int> form(n, 0);
  std::vector<std::optional<std::pair<std::string, std::string>>> halves(n);
  for (size_t j : shown) halves[j] = split_in_two(categories[j], font);
  auto width = [&](size_t j) {
    if (form[j] == 0) return figure_text_width(categories[j], font);
    if (form[j] == 1)
      return std::max(figure_text_width(halves[j]->first, font), figure_text_width(halves[j]->second, font));
    // A short form: its initials, or one letter.
    return std::max(figure_text_width(initials(categories[j]), font), figure_text_width("A", font));
  };
  auto centre = [&](size_t j) { return left + (static_cast<double>(j) + 0.5) * band; };
  // The label gives way one step: to two lines where they are narrower, else
  // to its short form. Whether it could.
  auto give_way = [&](size_t j) {
    if (form[j] == 2) return false;
    const double before = width(j);
    ++form[j];
    if (form[j] == 1 && !(halves[j] && width(j) < before)) form[j] = 2;
    return true;
  };
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < shown.size() && !moved; ++i) {
      const size_t b = shown[i];
      if (width(b) / 2 > std::min(centre(b), 520 - centre(b)) - kLabelEdge) {
        moved = give_way(b);
        continue;
      }
      if (i == 0) continue;
      const size_t a = shown[i - 1];
      if ((width(a) + width(b)) / 2 <= centre(b) - centre(a) - kLabelGap) continue;
      moved = width(a) >= width(b) ? give_way(a) || give_way(b) : give_way(b) || give_way(a);
    }
  }
  // Where categories repeat ("unstable", "stable", "unstable", ...) and one
  // takes a short form, they all do: the key then reads as one legend.
  std::vector<std::string> distinct;
  for (size_t j : shown)
    if (std::find(distinct.begin(), distinct.end(), categories[j]) == distinct.end()) distinct.push_back(categories[j]);
  if (distinct.size() < shown.size() && std::any_of(shown.begin(), shown.end(), [&](size_t j) { return form[j] == 2; }))
    for (size_t j : shown) form[j] = 2;
  std::vector<std::string> to_shorten, whole;
  for (size_t j : shown) {
    if (form[j] == 0) {
      out.lines[j] = {categories[j]};
      whole.push_back(categories[j]);
    } else if (form[j] == 1) {
      out.lines[j] = {halves[j]->first, halves[j]->second};
      out.two_lines = true;
    } else if (std::find(to_shorten.begin(), to_shorten.end(), categories[j]) == to_shorten.end()) {
      to_shorten.push_back(categories[j]);
    }
  }
  if (to_shorten.empty()) return out;
  const double room = static_cast<double>(step) * band - kLabelGap;
  auto usable = [&](const std::vector<std::string>& forms) {
    for (size_t a = 0; a < forms.size(); ++a) {
      if (forms[a].empty() || figure_text_width(forms[a], font) > room) return false;
      if (std::find(whole.begin(), whole.end(), forms[a]) != whole.end()) return false;
      for (size_t b = 0; b < a; ++b)
        if (forms[a] == forms[b]) return false;
    }
    return true;
  };
  std::vector<std::string> forms;
  for (const std::string& c : to_shorten) forms.push_back(initials(c));
  if (!usable(forms)) {
    // Letters say nothing of their categories: beside a few of them words
    // would read as other letters' neighbours, so every label takes one.
    to_shorten.clear();
    for (size_t j : shown) {
      out.lines[j].clear();
      if (std::find(to_shorten.begin(), to_shorten.end(), categories[j]) == to_shorten.end())
        to_shorten.push_back(categories[j]);
    }
    out.two_lines = false;
    forms.clear();
    for (size_t k = 0; k < to_shorten.size(); ++k) forms.push_back(letter_name(k));
  }
  for (size_t k = 0; k < to_shorten.size(); ++k) out.key.emplace_back(forms[k], to_shorten[k]);
  for (size_t j : shown) {
    if (!out.lines[j].empty()) continue;
    const auto at = std::find(to_shorten.begin(), to_shorten.end(), categories[j]);
    out.lines[j] = {forms[static_cast<size_t>(at - to_shorten.begin())]};
  }
  return out;
}

}  // namespace

bool all_values_zero(const std::vector<BarSeries>& series) {
  return std::all_of(series.begin(), series.end(), [](const BarSeries& s) {
    return std::all_of(s.values.begin(), s.values.end(), [](const std::optional<double>& v) { return !v || *v == 0; });
  });
}

BarChart bar_chart(const std::vector<std::string>& categories, const std::vector<BarSeries>& series,
                   const std::vector<size_t>& emphasised, std::string_view x_label, std::string_view y_label,
                   std::string_view title, const std::vector<CategoryPaint>& category_paints) {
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

  // 3. The value axis, with room over the tallest bar (and under the
  // deepest) for its value, clear of the frame.
  const bool value_texts = std::max<size_t>(series.size(), 1) * categories.size() <= 16;
  const bool log = lo > 0 && hi / lo > 10000;
  double bottom, top;
  if (log) {
    // 1.3 times a value beyond 1.38e308 is infinite, and every bar would
    // then be drawn with no height.
    top = std::min(1.3 * hi, std::numeric_limits<double>::max());
    bottom = lo / 1.3;
    if (value_texts) {
      const double span = std::log10(hi) - std::log10(lo), below = std::log10(1.3);
      const double above = std::max(std::log10(1.3), value_room_margin(span, below));
      top = std::min(std::pow(10.0, std::log10(hi) + above), std::numeric_limits<double>::max());
    }
  } else {
    // With its margins the axis must span a finite double, or no bar would
    // have a height: a value past a quarter of the largest double reaches
    // the plot's edge.
    constexpr double kWidestEnd = std::numeric_limits<double>::max() / 4;
    double t = std::min(std::max(hi, 0.0), kWidestEnd), b = std::max(std::min(lo, 0.0), -kWidestEnd);
    if (t <= b || !std::isfinite(t - b)) {
      const double w = b == 0 ? 1.0 : 0.1 * std::fabs(lo);
      t += w;
      b -= w;
    }
    const double margin = 0.06 * (t - b);
    double over = margin, under = margin;
    // A value of 0 is written over its bar of no height.
    const bool room_over = value_texts && hi >= 0, room_under = value_texts && lo < 0;
    if (room_over && room_under) {
      over = under = std::max(margin, kValueRoomShare * (t - b) / (1 - 2 * kValueRoomShare));
    } else if (room_over) {
      over = std::max(margin, value_room_margin(t - b, under));
    } else if (room_under) {
      under = std::max(margin, value_room_margin(t - b, over));
    }
    top = std::min(t + over, std::numeric_limits<double>::max());
    bottom = std::max(b - under, -std::numeric_limits<double>::max());
  }
  const AxisScale y = y_axis_scale(bottom, top, log);
  const double left = plot_left_edge(y, y_label);

  // 4. Axes for the values only; the x label moves lower where labels
  // under the bars take two lines.
  const size_t n = categories.size();
  const double band = (kPlotRight - left) / static_cast<double>(n);
  const size_t label_step = std::max<size_t>((n + 13) / 14, 1);
  const BarLabels labels = bar_labels(categories, left, band, label_step);
  std::string out;
  const double x_label_baseline = labels.two_lines ? kLowerXLabelBaseline : 326;
  draw_axes(out, std::nullopt, y, x_label, y_label, title, left, x_label_baseline);
  const size_t axes_end = out.size();
  std::vector<TextExtent> value_boxes;

  // 5.-7. The bars.
  const size_t s = std::max<size_t>(series.size(), 1);
  const double d = std::min(0.78 * band / static_cast<double>(s), 60.0);
  const double zero = log ? kPlotBottom : axis_pixel(y, 0);
  // Value texts stand over bars one bar apart (one band with a single series).
  const double value_room = (s > 1 ? d : band) - 2;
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
      const double p = std::clamp(kPlotBottom - kPlotHeight * t, kPlotTop, kPlotBottom);
      const double bar_y = std::min(p, zero);
      std::string paint;
      if (series.size() == 1 && j < category_paints.size())
        paint = category_paints[j].attributes();
      else if (single_emphasis)
        paint = fmt::format(" class=\"{}\"",
                            std::find(emphasised.begin(), emphasised.end(), j) != emphasised.end() ? "vqp-b" : "vqp-b4");
      else
        paint = fmt::format(" class=\"{}\"", bar_class(k));
      out += fmt::format(R"(<rect{} x="{}" y="{}" width="{}" height="{}"/>)", paint, f1(x), f1(bar_y),
                         f1(std::max(d - 1, 1.0)), f1(std::max(std::fabs(p - zero), 0.5)));
      if (value_texts) {
        // Over a bar, or under one that hangs below zero, kept inside the
        // plot so that its frame runs through no value.
        const double ty = (m >= 0 || log) ? bar_y - 4 : bar_y + std::fabs(p - zero) + 13;
        const std::string text = value_text(m, value_room);
        const double baseline = std::clamp(ty, kTopValueBaseline, kBottomValueBaseline);
        if (!text.empty()) {
          out += fmt::format(R"(<text class="vqp-bt" x="{}" y="{}" text-anchor="middle"{}>{}</text>)", f1(x + d / 2),
                             f1(baseline), label_halo(), escape_svg_text(text));
          value_boxes.push_back(text_extent(text, "vqp-bt", x + d / 2, baseline, "middle"));
        }
      }
    }
    for (size_t line = 0; line < labels.lines[j].size(); ++line)
      out += fmt::format(R"(<text class="vqp-t" x="{}" y="{}" text-anchor="middle">{}</text>)", f1(cx),
                         svg_plain(line == 0 ? kLabelBaseline : kSecondLineBaseline),
                         escape_svg_text(labels.lines[j][line]));
  }

  // The grid stops short of the values over the bars.
  if (!value_boxes.empty()) {
    std::string axes;
    draw_axes(axes, std::nullopt, y, x_label, y_label, title, left, x_label_baseline, value_boxes);
    out = axes + out.substr(axes_end);
  }

  // 8. A legend for several series.
  if (series.size() > 1) {
    std::vector<SwatchItem> items;
    for (size_t k = 0; k < series.size(); ++k) items.push_back(SwatchItem{series[k].name, bar_class(k)});
    legend_swatch(out, items, title, left);
  }
  std::string key;
  for (const auto& [form, category] : labels.key) key += fmt::format("{}{} = {}", key.empty() ? "" : ", ", form, category);
  if (!key.empty()) key = fmt::format(" Under the bars: {}.", key);
  return BarChart{std::move(out), std::move(key)};
}

BarChart single_series_bar_chart(const std::vector<std::string>& categories, const BarSeries& series,
                                 std::optional<size_t> highlight, std::string_view x_label, std::string_view y_label,
                                 std::string_view title) {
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
    if (keys.size() < minimum || all_values_zero({bars})) continue;
    const std::string y_label = output_ref_label(view.outputs, OutputRef{o.name, std::nullopt});
    BarChart chart = bar_chart(keys, {bars}, {}, "", y_label, view.summary);
    const std::string base = strip_parenthetical(y_label);
    return BuiltFigure{computed_title(output_ref_title(view.outputs, OutputRef{o.name, std::nullopt}, 70)),
                       std::move(chart.body),
                       fmt::format("{} for your inputs: {}.{}", capitalize_first(base), joined(items, ", "), chart.key)};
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
  if (all_values_zero({bars})) return std::nullopt;
  const std::string y_label = shows_unit(unit) ? fmt::format("Value ({})", unit) : std::string("Value");
  BarChart chart = bar_chart(names, {bars}, {}, "", y_label, view.summary);
  std::string title, head;
  if (group.size() == 1) {
    title = computed_title(output_ref_title(view.outputs, OutputRef{group[0]->name, std::nullopt}, 70));
    head = "The answer";
  } else {
    title = "The computed values side by side";
    head = "Every answer of one unit";
  }
  return BuiltFigure{std::move(title), std::move(chart.body),
                     fmt::format("{} for your inputs: {}.{}", head, joined(items, "; "), chart.key)};
}

}  // namespace vq
