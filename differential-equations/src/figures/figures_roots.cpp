// Roots and poles in the complex plane: the root locus of the characteristic
// equation and the poles of a rational function, on one panel.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "figures/figures.h"
#include "figures/panels.h"
#include "figures/text_extent.h"

namespace vq {

namespace {

// The root locus samples this many values of b.
constexpr size_t kLocusSamples = 41;
// The radii of the request's ring and of the other marked roots.
constexpr double kRingRadius = 8;
constexpr double kDotRadius = 6;

std::optional<ComplexValue> first_complex_item(const Outcome& outcome, std::string_view name) {
  const JsonValue* item = find_answer_item(outcome.values, name);
  if (item == nullptr) return std::nullopt;
  return complex_output_value(*item);
}

// The largest minus the smallest finite value; NaN when none is finite.
double finite_span(const std::vector<double>& values) {
  double lo = NAN, hi = NAN;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::isnan(lo) ? v : std::min(lo, v);
    hi = std::isnan(hi) ? v : std::max(hi, v);
  }
  return hi - lo;
}

}  // namespace

std::optional<ComplexValue> complex_output_value(const JsonValue& value) {
  if (value.is_number()) {
    std::optional<double> re = json_finite_number(value);
    if (!re) return std::nullopt;
    return ComplexValue{*re, 0};
  }
  if (!value.is_object()) return std::nullopt;
  const JsonValue* re = value.find("re");
  const JsonValue* im = value.find("im");
  if (re == nullptr || im == nullptr) return std::nullopt;
  std::optional<double> r = json_finite_number(*re);
  std::optional<double> i = json_finite_number(*im);
  if (!r || !i) return std::nullopt;
  return ComplexValue{*r, *i};
}

std::vector<ComplexValue> complex_output_list(const JsonArray& items) {
  std::vector<ComplexValue> out;
  for (const JsonValue& item : items)
    if (std::optional<ComplexValue> z = complex_output_value(item)) out.push_back(*z);
  return out;
}

std::string plane_complex_text(double re, double im) {
  // A NaN imaginary part fails the comparison and keeps the full form.
  if (std::max(std::fabs(re), 1.0) * 1e-12 > std::fabs(im)) return sig_text(re, 4);
  return fmt::format("{} {} {}i", sig_text(re, 4), im < 0 ? "-" : "+", sig_text(std::fabs(im), 4));
}

std::vector<PlaneMarker> pole_markers(const std::vector<ComplexValue>& poles,
                                      const std::vector<ComplexValue>& residues) {
  std::vector<PlaneMarker> out;
  for (size_t i = 0; i < poles.size() && i < residues.size(); ++i)
    out.push_back(PlaneMarker{fmt::format("{} (residue {})", plane_complex_text(poles[i].re, poles[i].im),
                                          plane_complex_text(residues[i].re, residues[i].im)),
                              poles[i].re, poles[i].im, "p", true});
  return out;
}

std::vector<std::string> marker_labels(const std::vector<PlaneMarker>& markers) {
  std::vector<std::string> out;
  for (const PlaneMarker& m : markers) out.push_back(m.label);
  return out;
}

PlanePanel complex_plane_panel(const std::vector<std::vector<ComplexValue>>& paths,
                               const std::vector<PlaneMarker>& markers, std::string_view title) {
  // 1. Every point, then 0 (the origin stays in view).
  std::vector<double> reals, imags;
  for (const std::vector<ComplexValue>& path : paths)
    for (const ComplexValue& z : path) {
      reals.push_back(z.re);
      imags.push_back(z.im);
    }
  for (const PlaneMarker& m : markers) {
    reals.push_back(m.re);
    imags.push_back(m.im);
  }
  reals.push_back(0);
  imags.push_back(0);

  // 2. One span for both directions.
  const double re_span = finite_span(reals);
  const double im_span = finite_span(imags);
  double s = std::isnan(im_span) ? re_span : std::max(re_span, im_span);
  s = std::max(s, 1e-9);

  // 3. Room above and below the real axis.
  imags.push_back(0.15 * s);
  imags.push_back(-0.15 * s);

  // 4.-5. Equal scales, with dashed axes through the origin.
  Plot plot = plot_fitted(reals, imags, "Real part", "Imaginary part", title);
  const VisibleRange r = plot_visible_range(plot);
  plot_dashed_curve(plot, {{r.x_left, 0}, {r.x_right, 0}}, 3);
  plot_dashed_curve(plot, {{0, r.y_bottom}, {0, r.y_top}}, 3);

  // 6. The paths.
  for (size_t i = 0; i < paths.size() && i < 2; ++i) {
    std::vector<PlotPoint> points;
    for (const ComplexValue& z : paths[i]) points.push_back({z.re, z.im});
    plot_curve(plot, points, i == 0 ? 0 : 2);
  }

  // 7. The user's marker, a ring, then the others, dots, each followed by
  // its label. Every mark is known before the first label is placed, so
  // that each label keeps off the marks drawn after it too. A label stands
  // beside its mark, on the side away from the plot's nearer edge first,
  // then above or below it, then over or under it, where it covers no text
  // and no mark and stands nearer its mark than any other, and no line (a
  // path, an axis) crosses it. The marks whose labels find no such spot
  // (marks packed closer than their labels are wide, or lines all round)
  // come last: a key gives their whole labels, placed first where it covers
  // least, and each of them has its tag beside it. Every marked root keeps
  // its label, whole.
  const double per_px_x = (plot.x_axis.hi - plot.x_axis.lo) / (plot.x_axis.px_to - plot.x_axis.px_from);
  const double per_px_y = (plot.y_axis.hi - plot.y_axis.lo) / (plot.y_axis.px_to - plot.y_axis.px_from);
  auto radius_of = [](size_t k) { return k == 0 ? kRingRadius : kDotRadius; };
  for (size_t k = 0; k < markers.size(); ++k) {
    const auto [px, py] = plot_to_px(plot, markers[k].re, markers[k].im);
    plot.marks_to_come.push_back({px, py, radius_of(k)});
  }
  // The mark k, followed by its label when it finds a spot (or, without a
  // tag, further out); the mark is taken back where the label is not placed.
  auto mark_with_label = [&](size_t k, const std::string& label, bool further_out) {
    const PlaneMarker& m = markers[k];
    const double r = radius_of(k);
    const std::string_view cls = k == 0 ? "vqp-mt" : "vqp-vt";
    const size_t before = plot.overlay_layer.size();
    if (k == 0) {
      plot_user_marker(plot, m.re, m.im, "");
    } else {
      plot_mark_dot(plot, m.re, m.im, 1, r);
    }
    if (label.empty()) return true;
    // The spots in pixels from the mark's centre, as data points: beside it
    // with the text's middle at the mark's, and over and under it.
    const double size = class_font(cls).size;
    const double centred = (kTextAscent - kTextDescent) / 2 * size, under = kTextAscent * size;
    auto at = [&](double dx, double dy, std::string_view anchor) {
      return LabelAt{{m.re + dx * per_px_x, m.im + dy * per_px_y}, anchor};
    };
    const bool left_first = axis_pixel(plot.x_axis, m.re) > 330;
    std::vector<LabelAt> spots;
    for (bool left : {left_first, !left_first}) {
      const double sign = left ? -1 : 1;
      const std::string_view anchor = left ? "end" : "start";
      spots.push_back(at(sign * (r + 4), centred, anchor));
      spots.push_back(at(sign * (r + 2), -(r + 4), anchor));
      spots.push_back(at(sign * (r + 2), r + 2 + under, anchor));
    }
    spots.push_back(at(0, -(r + 4), "middle"));
    spots.push_back(at(0, r + 4 + under, "middle"));
    // The request's label keeps to the plot's rows, where it reads as no
    // part of the title or the x axis's label.
    if (plot_mark_label(plot, m.re, m.im, r, spots, cls, label, further_out, k == 0, true)) return true;
    plot.overlay_layer.resize(before);
    return false;
  };
  // A tag placed last may find every spot round its mark taken by the long
  // labels of marks further off (a mark boxed in between the labels of a
  // conjugate pair): the layout then starts again with the tags that found
  // no place drawn first, beside their marks, and the other labels keep off
  // them. Each round puts at least one more tag first, so it ends. Whether
  // a mark takes a tag is known only then: numbered tags are named by the
  // marks' order first, then, where the marks that took them were others,
  // laid out once more by their order among those.
  const Plot unlabelled = plot;
  std::vector<std::string> tags;
  for (size_t k = 0; k < markers.size(); ++k)
    tags.push_back(markers[k].numbered_tag ? fmt::format("{}{}", markers[k].tag, k + 1) : markers[k].tag);
  double height = 340;
  // A mark that alone would take a tag has its whole label further out
  // instead, with a leader to it, where the figure has room: a key of one
  // line says less than the label itself.
  std::optional<size_t> lone;
  auto lay_out = [&](std::vector<size_t>& tagged) {
    std::vector<bool> tag_first(markers.size(), false);
    for (size_t round = 0; round <= markers.size(); ++round) {
      plot = unlabelled;
      tagged.clear();
      for (size_t k = 0; k < markers.size(); ++k)
        if (tag_first[k] && !mark_with_label(k, tags[k], true)) mark_with_label(k, "", false);
      for (size_t k = 0; k < markers.size(); ++k) {
        const PlaneMarker& m = markers[k];
        if (tag_first[k]) {
          tagged.push_back(k);
          continue;
        }
        if (mark_with_label(k, m.label, m.tag.empty() || lone == k)) continue;
        if (m.tag.empty()) {
          mark_with_label(k, "", false);
          continue;
        }
        tagged.push_back(k);
      }
      std::vector<std::string> key;
      for (size_t k : tagged)
        key.push_back(markers[k].label.starts_with(tags[k] + " = ") ? markers[k].label
                                                                     : fmt::format("{}: {}", tags[k], markers[k].label));
      height = plot_key(plot, key, "vqp-vt");
      bool all_placed = true;
      for (size_t k : tagged) {
        if (tag_first[k] || mark_with_label(k, tags[k], true)) continue;
        mark_with_label(k, "", false);
        tag_first[k] = true;
        all_placed = false;
      }
      if (all_placed) break;
    }
  };
  std::vector<size_t> tagged;
  lay_out(tagged);
  if (tagged.size() == 1) {
    lone = tagged.front();
    lay_out(tagged);
  }
  bool renamed = false;
  for (size_t i = 0; i < tagged.size(); ++i) {
    const PlaneMarker& m = markers[tagged[i]];
    if (!m.numbered_tag) continue;
    const std::string tag = fmt::format("{}{}", m.tag, i + 1);
    renamed = renamed || tag != tags[tagged[i]];
    tags[tagged[i]] = tag;
  }
  if (renamed) lay_out(tagged);
  return {plot_finish(plot), height};
}

std::optional<FigureRecord> root_locus_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1. The coefficients.
  const std::optional<double> a = figure_number_input(context, "a");
  const std::optional<double> b = figure_number_input(context, "b");
  const std::optional<double> c = figure_number_input(context, "c");
  if (!a || !b || !c) return std::nullopt;

  // 2.-3. The request's roots and their kind.
  const std::optional<ComplexValue> r1 = first_complex_item(context.answer, "r1");
  const std::optional<ComplexValue> r2 = first_complex_item(context.answer, "r2");
  if (!r1 || !r2) return std::nullopt;
  const std::string roots_type = answer_output_text(context.answer.values, "roots_type").value_or("");

  // 4. b from 0 to past the double root at 2 sqrt(ac), on the side of the
  // request's sign.
  const double span_b = 2 * std::fabs(*b);
  const double double_root = 4 * std::sqrt(std::fabs(*a * *c));
  const double m = std::isnan(double_root) ? span_b : std::max(span_b, double_root);
  const double j = std::max(m, 1.0);
  const bool non_negative = *b >= 0;
  std::vector<double> samples =
      non_negative ? sample_grid(0, j, kLocusSamples, false) : sample_grid(-j, 0, kLocusSamples, false);
  // The double root itself, where the complex pair meets the real axis and
  // splits: both paths pass through it, as they do, rather than each joining
  // its last complex sample straight to a real root of its own.
  const double meeting = non_negative ? 2 * std::sqrt(*a * *c) : -2 * std::sqrt(*a * *c);
  if (std::isfinite(meeting) && std::fabs(meeting) > 0 && std::fabs(meeting) < j &&
      std::find(samples.begin(), samples.end(), meeting) == samples.end()) {
    samples.push_back(meeting);
    std::sort(samples.begin(), samples.end());
  }

  // 5. One run per value of b.
  std::vector<ComplexValue> path_a, path_b;
  for (double v : samples) {
    std::optional<Outcome> run = resolve_with_numbers(context, {{"b", v}});
    if (!run) continue;
    const std::optional<ComplexValue> s1 = first_complex_item(*run, "r1");
    const std::optional<ComplexValue> s2 = first_complex_item(*run, "r2");
    if (!s1 || !s2) continue;
    path_a.push_back(*s1);
    path_b.push_back(*s2);
  }

  // 6. Too few points to trace a path.
  if (path_a.size() < 3) return std::nullopt;

  // 7.-8. The body.
  std::string t1 = plane_complex_text(r1->re, r1->im);
  std::string t2 = plane_complex_text(r2->re, r2->im);
  // Two real roots close together, with the digits that tell them apart
  // (distinct, not repeated).
  if (t1.find('i') == std::string::npos && t2.find('i') == std::string::npos) {
    const std::pair<std::string, std::string> told = texts_told_apart(r1->re, r2->re, 4);
    t1 = told.first;
    t2 = told.second;
  }
  const std::vector<PlaneMarker> markers = {{"r1 = " + t1, r1->re, r1->im, "r1"}, {"r2 = " + t2, r2->re, r2->im, "r2"}};
  // b with the digits that tell it from the double root's b = 2 sqrt(ac),
  // where the roots' kind turns.
  const std::string b_text = std::isfinite(meeting) ? text_told_apart(*b, {meeting}, 4) : sig_text(*b, 4);
  // The headline gives both roots, or where they do not fit its line a
  // conjugate pair as one with its sign either way, else their kind: it is
  // never cut.
  std::string panel_title = fmt::format("b = {}: r = {}, {}", b_text, t1, t2);
  const bool conjugates = r1->im != 0 && r1->re == r2->re && r1->im == -r2->im;
  if (!title_fits(panel_title) && conjugates)
    panel_title = fmt::format("b = {}: r = {} \u00b1 {}i", b_text, sig_text(r1->re, 4), sig_text(std::fabs(r1->im), 4));
  if (!title_fits(panel_title) && !roots_type.empty()) panel_title = fmt::format("b = {}: {}", b_text, roots_type);
  const PlanePanel panel = complex_plane_panel({path_a, path_b}, markers, panel_title);

  // 9.-10. Caption and record.
  const std::string caption = fmt::format(
      "Roots of the characteristic equation a r^2 + b r + c = 0 with a = {}, c = {} for {} values of b from 0 to "
      "{}, all from the model: complex pairs while b is small, meeting on the real axis and splitting. Marked: the "
      "request b = {}, roots {} and {} ({}).",
      sig_text(*a, 4), sig_text(*c, 4), samples.size(), sig_text(non_negative ? j : -j, 4), b_text, t1, t2,
      roots_type);
  return finish_native_figure(context, "complex", "Root locus of the characteristic equation as b varies", caption,
                              panel.body, panel.height);
}

std::optional<FigureRecord> poles_figure(FigureContext& context, std::string_view /*variant*/) {
  // 1.-3. F as entered, and the model's poles with a residue each.
  const std::optional<std::string> f = context_input_text(context, "F");
  if (!f) return std::nullopt;
  const JsonValue* poles_item = find_answer_item(context.answer.values, "poles");
  const JsonValue* residues_item = find_answer_item(context.answer.values, "residues");
  if (poles_item == nullptr || residues_item == nullptr || !poles_item->is_array() || !residues_item->is_array())
    return std::nullopt;
  const std::vector<ComplexValue> poles = complex_output_list(poles_item->items());
  const std::vector<ComplexValue> residues = complex_output_list(residues_item->items());
  if (poles.empty() || poles.size() != residues.size()) return std::nullopt;

  // 4.-7. The poles labelled with their residues, the first one the user's.
  const std::vector<PlaneMarker> markers = pole_markers(poles, residues);
  const PlanePanel panel =
      complex_plane_panel({}, markers, formula_headline(fmt::format("F(s) = {}", *f), "The poles of F(s)"));
  const std::string caption =
      fmt::format("The poles of F(s) = {} returned by the model, drawn in the complex plane with the residue of each: {}.",
                  *f, join_texts(marker_labels(markers), "; "));
  return finish_native_figure(context, "complex", "Poles of the rational function in the complex plane", caption,
                              panel.body, panel.height);
}

}  // namespace vq
