// The figure checks of figure_checks.h that read what a figure claims of its
// drawing back from the drawing: paths within the square they are said to
// stop at, a near centre's paths for the turns said, paths that wind
// against their equilibrium's type said to, paths that end on their
// start's dot said to read as closed, an orbit of steps with every step
// asked for and the request's state on it, labels near their marks, grid
// lines short of labels, numbers of one axis or one range in one notation,
// headlines whole, and guides of one look for one thing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "figure_checks.h"
#include "figure_checks_detail.h"
#include "figures/records.h"

namespace vq::figcheck {

namespace {

// How much nearer the kit's box of a label (to DejaVu's full ascent) may
// come to a point than the box of its letters' ink.
constexpr double kAscentSlack = 3;

// The caption without the inputs it sums up at its end.
std::string caption_body(const std::string& caption) { return caption.substr(0, caption.find(" Your inputs: ")); }

// The winding of a drawn line round a pixel point: the turns it makes, and
// the point where it has first turned by `turns_at` turns (none where it
// turns less).
struct DrawnWinding {
  double turns = 0;
  double closest = std::numeric_limits<double>::infinity();
  std::optional<std::pair<double, double>> at;
};
DrawnWinding drawn_winding(const InkElement& line, double mx, double my, double turns_at) {
  DrawnWinding out;
  double angle = 0;
  std::optional<std::pair<double, double>> last;
  for (const auto& sub : line.subpaths)
    for (const auto& [px, py] : sub) {
      out.closest = std::min(out.closest, std::hypot(px - mx, py - my));
      if (last) {
        const double ax = last->first - mx, ay = last->second - my, bx = px - mx, by = py - my;
        angle += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        if (!out.at && std::fabs(angle) >= 2 * std::numbers::pi * turns_at) out.at = std::pair{px, py};
      }
      last = std::pair{px, py};
    }
  out.turns = std::fabs(angle) / (2 * std::numbers::pi);
  return out;
}

// Whether a drawn line comes back onto its start (within the tenth of a
// pixel the places are written to, and a little).
bool drawn_back(const InkElement& line) {
  const auto [x0, y0] = first_point(line);
  const auto [x1, y1] = last_point(line);
  return std::hypot(x1 - x0, y1 - y0) <= 0.15;
}

// The kind of equilibrium a caption says the model gives ("... classifies
// the equilibrium (0, 0) ... as stable spiral"): the words after " as ".
std::string classified_kind(const std::string& caption) {
  const size_t at = caption.find(" classifies ");
  if (at == std::string::npos) return {};
  const size_t as = caption.find(" as ", at);
  if (as == std::string::npos) return {};
  const size_t end = caption.find_first_of(".;(", as + 4);
  return caption.substr(as + 4, end == std::string::npos ? std::string::npos : end - as - 4);
}

// Whether a number text is written with an exponent ("1.5e+04").
bool exponent_notation(std::string_view text) {
  const size_t e = text.find_first_of("eE");
  return e != std::string_view::npos && e > 0 && is_digit(text[e - 1]);
}

// Whether a number text reads as zero in either notation.
bool zero_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '0' || c == '.' || c == '-'; });
}

// The number written at `at` in a text, as written ("-1.5e+04"); empty
// where none starts there.
std::string number_text_at(const std::string& text, size_t at) {
  size_t end = at;
  if (end < text.size() && text[end] == '-') ++end;
  const size_t digits = end;
  while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
  if (end == digits || !std::any_of(text.begin() + static_cast<long>(digits), text.begin() + static_cast<long>(end),
                                    [](char c) { return is_digit(c); }))
    return {};
  if (end + 1 < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && is_digit(text[e])) {
      while (e < text.size() && is_digit(text[e])) ++e;
      end = e;
    }
  }
  return text.substr(at, end - at);
}

// The number written just before `end` in a text (its last character at
// end - 1), as written; empty where none ends there.
std::string number_text_before(const std::string& text, size_t end) {
  size_t start = end;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.' ||
                       ((text[start - 1] == '+' || text[start - 1] == '-') && start >= 2 &&
                        (text[start - 2] == 'e' || text[start - 2] == 'E'))))
    --start;
  if (start > 0 && text[start - 1] == '-') --start;
  const std::string word = text.substr(start, end - start);
  return number_text_at(text, start) == word ? word : std::string();
}

}  // namespace

std::vector<std::string> past_region_faults(const FigureLayout& layout) {
  const std::string caption = caption_body(layout.caption);
  // "stop early, where they leave the square |x|, |y| <= 6", "where it
  // leaves the band -2 <= y <= 5".
  std::optional<double> square;
  std::optional<std::pair<double, double>> band;
  for (std::string_view leave : {" leave the square |", " leaves the square |"})
    if (const size_t at = caption.find(leave); at != std::string::npos)
      square = number_after(caption, "| <= ", nullptr, at);
  for (std::string_view leave : {" leave the band ", " leaves the band "})
    if (const size_t at = caption.find(leave); at != std::string::npos) {
      size_t past = 0;
      const std::optional<double> lo = number_after(caption, leave, &past, at);
      const std::optional<double> hi = lo ? number_after(caption, " <= y <= ", nullptr, past) : std::nullopt;
      if (lo && hi) band = std::pair{*lo, *hi};
    }
  if (!square && !band) return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    const auto [x, y] = linear_axes(ink, panel);
    if (!x || !y) continue;
    // How far past the region a drawn point lies, in pixels, beside the
    // rounding of the bound to the 4 digits the caption writes.
    const double ux = std::fabs((x->px1 - x->px0) / (x->v1 - x->v0)),
                 uy = std::fabs((y->px1 - y->px0) / (y->v1 - y->v0));
    double worst = 0;
    std::pair<double, double> worst_at;
    for (const InkElement* line : trajectory_lines(ink, panel, frame))
      for (const auto& sub : line->subpaths)
        for (const auto& [px, py] : sub) {
          const double vx = x->value(px), vy = y->value(py);
          double past = 0;
          if (square) {
            const double bound = *square * (1 + 5e-4);
            past = std::max({past, (std::fabs(vx) - bound) * ux, (std::fabs(vy) - bound) * uy});
          }
          if (band) {
            const double slack = 5e-4 * std::max(std::fabs(band->first), std::fabs(band->second));
            past = std::max({past, (band->first - slack - vy) * uy, (vy - band->second - slack) * uy});
          }
          if (past > worst) {
            worst = past;
            worst_at = {vx, vy};
          }
        }
    if (worst > kPathSlack)
      faults.push_back("a path drawn to (" + sig_text(worst_at.first, 4) + ", " + sig_text(worst_at.second, 4) + "), " +
                       sig_text(worst, 3) + " px past the " +
                       (square ? "square |x|, |y| <= " + sig_text(*square, 4) : "band the caption says it stops at") +
                       ": \"" + caption_head(layout.caption) + "\"");
  }
  return faults;
}

namespace {

// The turns a caption says its paths wind round their equilibrium (" Over
// that time the trajectories wind 0.83 to 1.02 turns round it."); none
// where it says none.
std::optional<std::pair<double, double>> said_turns(const std::string& caption) {
  static const std::string kWind = " wind ";
  for (size_t at = caption.find(kWind); at != std::string::npos; at = caption.find(kWind, at + 1)) {
    size_t past = 0;
    const std::optional<double> lo = number_after(caption, kWind, &past, at);
    if (!lo) continue;
    double hi = *lo;
    if (caption.compare(past, 4, " to ") == 0)
      if (const std::optional<double> v = number_after(caption, " to ", &past, past)) hi = *v;
    if (caption.compare(past, 7, " turns ") == 0 || caption.compare(past, 6, " turn ") == 0) return std::pair{*lo, hi};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> near_centre_turn_faults(const FigureLayout& layout) {
  const std::string caption = caption_body(layout.caption);
  if (!says_trajectories(caption) || layout.marks.empty()) return {};
  // The linearization the caption gives: "Jacobian (trace T, determinant D)".
  const size_t at = caption.find("Jacobian (trace ");
  if (at == std::string::npos) return {};
  const std::optional<double> trace = number_after(caption, "Jacobian (trace ", nullptr, at);
  const std::optional<double> det = number_after(caption, ", determinant ", nullptr, at);
  if (!trace || !det) return {};
  const double omega2 = *det - *trace * *trace / 4;
  if (!(omega2 > 0)) return {};
  const double factor = std::exp(std::fabs(*trace) / 2 * 2 * std::numbers::pi / std::sqrt(omega2));
  if (!(factor <= kNearCentreFactor)) return {};
  const std::optional<std::pair<double, double>> said = said_turns(caption);
  const double lo = said ? said->first : 1, hi = said ? said->second : 1;
  const auto [mx, my] = layout.marks.front();
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame) || drawn_back(*line)) continue;
      const DrawnWinding w = drawn_winding(*line, mx, my, 1);
      // A line that passes within a pixel and a half of the mark winds by
      // what its rounding makes of it, and so does one drawn as a line.
      if (w.closest < 1.5 || straight_within(*line, 1.5)) continue;
      if (w.turns < lo - kTurnSlack || w.turns > hi + kTurnSlack)
        faults.push_back("a near centre's path from " +
                         point_text(first_point(*line).first, first_point(*line).second) + " drawn " +
                         sig_text(w.turns, 3) + " turns round the mark, the caption says " +
                         (said ? sig_text(lo, 3) + " to " + sig_text(hi, 3) : std::string("one")) + ": \"" +
                         caption_head(layout.caption) + "\"");
    }
  return faults;
}

std::vector<std::string> uncounted_turn_faults(const FigureLayout& layout) {
  const std::string caption = caption_body(layout.caption);
  if (!says_trajectories(caption) || layout.marks.empty()) return {};
  const std::optional<std::pair<double, double>> said = said_turns(caption);
  if (!said) return {};
  const auto [mx, my] = layout.marks.front();
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      // On the plot: a line cut at the frame winds as far as it is drawn
      // (its last piece reaches a little past the frame, for the clip).
      const DrawnWinding w = drawn_winding(*line, mx, my, 1);
      // A line that passes through the mark's own pixel winds by what its
      // rounding makes of it.
      if (w.closest < kUncountedTurnsNear) continue;
      if (w.turns < said->first - kTurnSlack || w.turns > said->second + kTurnSlack)
        faults.push_back("a path from " + point_text(first_point(*line).first, first_point(*line).second) +
                         (drawn_back(*line) ? ", back on its start," : leaves_frame(*line, frame) ? ", cut at the frame," : "") +
                         " drawn " + sig_text(w.turns, 3) + " turns round the mark, outside the " +
                         sig_text(said->first, 3) + " to " + sig_text(said->second, 3) + " the caption says: \"" +
                         caption_head(layout.caption) + "\"");
    }
  return faults;
}

namespace {

void pieces_of(const InkElement& e, std::vector<Segment>& out) {
  for (const auto& sub : e.subpaths)
    for (size_t i = 1; i < sub.size(); ++i)
      out.push_back({sub[i - 1].first, sub[i - 1].second, sub[i].first, sub[i].second, e.panel});
}

}  // namespace

std::vector<Segment> data_curve_pieces(const PlotInk& ink) {
  std::vector<Segment> curves;
  for (const InkElement& e : ink.elements) {
    if (e.tag != "path" || e.dashed || e.key || !e.cls.starts_with("vqp-c")) continue;
    size_t points = 0;
    for (const auto& sub : e.subpaths) points += sub.size();
    if (e.cls == "vqp-c4" && points < 3) continue;
    pieces_of(e, curves);
  }
  return curves;
}

std::vector<std::string> leader_across_curve_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Segment> curves = data_curve_pieces(ink);
  std::vector<std::string> faults;
  for (const InkElement& e : ink.elements) {
    if (e.tag != "path" || e.cls != "vqp-f") continue;
    std::vector<Segment> leader;
    pieces_of(e, leader);
    size_t crossed = 0;
    for (const Segment& c : curves)
      crossed += c.panel == e.panel &&
                 std::any_of(leader.begin(), leader.end(), [&](const Segment& l) { return segments_cross(l, c); });
    if (crossed > 0 && !leader.empty())
      faults.push_back("a leader from " + point_text(leader.front().x1, leader.front().y1) + " to " +
                       point_text(leader.back().x2, leader.back().y2) + " crosses " + std::to_string(crossed) +
                       " piece" + (crossed == 1 ? "" : "s") + " of a drawn curve: \"" + caption_head(layout.caption) +
                       "\"");
  }
  return faults;
}

std::vector<std::string> contrary_winding_faults(const FigureLayout& layout) {
  const std::string caption = caption_body(layout.caption);
  if (!says_trajectories(caption) || layout.marks.empty()) return {};
  const std::string kind = classified_kind(caption);
  const bool unstable = kind.starts_with("unstable spiral"), stable = kind.starts_with("stable spiral");
  if (!unstable && !stable) return {};
  const auto [mx, my] = layout.marks.front();
  const PlotInk ink = plot_ink(layout.svg);
  size_t in = 0, out = 0;
  for (const auto& [panel, frame] : ink.frames)
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      // Measured over a turn round the mark, where the line comes round to
      // the side it started on.
      const DrawnWinding w = drawn_winding(*line, mx, my, 1 - kTurnSlack);
      if (!w.at || w.closest < 1.5) continue;
      const auto [sx, sy] = first_point(*line);
      const double change = std::hypot(w.at->first - mx, w.at->second - my) - std::hypot(sx - mx, sy - my);
      in += change < -1;
      out += change > 1;
    }
  if (unstable && in > 0 && out == 0 && caption.find("wind inwards") == std::string::npos)
    return {"all " + std::to_string(in) + " paths measured wind inwards round an unstable spiral unsaid: \"" +
            caption_head(layout.caption) + "\""};
  if (stable && out > 0 && in == 0 && caption.find("wind outwards") == std::string::npos)
    return {"all " + std::to_string(out) + " paths measured wind outwards round a stable spiral unsaid: \"" +
            caption_head(layout.caption) + "\""};
  return {};
}

std::vector<std::string> start_dot_faults(const FigureLayout& layout) {
  const std::string caption = caption_body(layout.caption);
  if (!says_trajectories(caption)) return {};
  if (caption.find("read as closed") != std::string::npos ||
      caption.find("each turn is drawn over the last") != std::string::npos)
    return {};
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (const auto& [panel, frame] : ink.frames) {
    // The starts: the grey dots of 3 pixels.
    std::vector<std::pair<double, double>> starts;
    for (const InkElement& e : ink.elements)
      if (e.panel == panel && e.tag == "circle" && e.cls == "vqp-d4" && std::fabs(e.r - kStartDotRadius) < 0.05)
        starts.emplace_back(e.cx, e.cy);
    for (const InkElement* line : trajectory_lines(ink, panel, frame)) {
      if (leaves_frame(*line, frame) || drawn_back(*line)) continue;
      const std::pair<double, double> start = first_point(*line), end = last_point(*line);
      const auto [sx, sy] = start;
      const auto [ex, ey] = end;
      const bool on_start = std::any_of(starts.begin(), starts.end(), [&](const std::pair<double, double>& s) {
        return std::hypot(s.first - start.first, s.second - start.second) <= 0.15 &&
               std::hypot(s.first - end.first, s.second - end.second) <= kStartDotRadius;
      });
      if (!on_start) continue;
      // A line that has been away: not one that barely moved.
      double farthest = 0;
      for (const auto& sub : line->subpaths)
        for (const auto& [px, py] : sub) farthest = std::max(farthest, std::hypot(px - sx, py - sy));
      if (farthest < 4 * kStartDotRadius) continue;
      faults.push_back("a path from " + point_text(sx, sy) + " ends on its start's dot, " +
                       sig_text(std::hypot(ex - sx, ey - sy), 2) +
                       " px from its start, neither counted as coming back nor said to read as closed: \"" +
                       caption_head(layout.caption) + "\"");
    }
  }
  return faults;
}

std::vector<std::string> stepped_orbit_faults(const FigureLayout& layout) {
  const std::string& caption = layout.caption;
  if (caption.find("stepped by the model's fourth-order system solver") == std::string::npos) return {};
  std::vector<std::string> faults;
  // The steps the request's orbit is said to take, against the request's n.
  size_t past = 0;
  const size_t inputs = caption.find(" Your inputs: ");
  const double asked =
      inputs == std::string::npos
          ? std::numeric_limits<double>::quiet_NaN()
          : number_after(caption, ", n = ", nullptr, inputs).value_or(std::numeric_limits<double>::quiet_NaN());
  const double h = number_after(caption, "with h = ", &past, 0).value_or(std::numeric_limits<double>::quiet_NaN());
  const double drawn = std::isnan(h) ? h : number_after(caption, " (", nullptr, past).value_or(h * 0);
  if (!std::isnan(asked) && !std::isnan(h) && drawn != asked &&
      caption.find(" of the " + sig_text(asked, 17) + " steps") == std::string::npos &&
      caption.find(" (none of the ") == std::string::npos)
    faults.push_back("the orbit with h = " + sig_text(h, 4) + " is said to take " + sig_text(drawn, 17) +
                     " steps of the " + sig_text(asked, 17) + " asked for, unsaid why: \"" + caption_head(caption) +
                     "\"");
  // The request's mark on a state of a drawn run: a dot of one of the runs.
  const PlotInk ink = plot_ink(layout.svg);
  for (const auto& [mx, my] : layout.marks) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const InkElement& e : ink.elements)
      if (e.tag == "circle" && e.cls.starts_with("vqp-d") && e.cls != "vqp-d4" && e.r < kMarkRadius)
        nearest = std::min(nearest, std::hypot(e.cx - mx, e.cy - my));
    if (nearest > kPathSlack)
      faults.push_back("the request's state marked at " + point_text(mx, my) + ", " + sig_text(nearest, 3) +
                       " px from every state drawn: \"" + caption_head(caption) + "\"");
  }
  return faults;
}

std::vector<std::string> far_label_faults(const FigureLayout& layout) {
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  const PlotInk ink = plot_ink(layout.svg);
  std::vector<std::string> faults;
  for (size_t i = 1; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    if (t.rotated || headline(layout, t)) continue;
    // A label led away from its mark: a leader, and the mark before it.
    const Element& leader = layout.elements[i - 1];
    if (!leader.tag.starts_with("<path") || attribute(leader.tag, "class") != "vqp-f") continue;
    size_t j = i - 1;
    std::optional<size_t> own;
    for (size_t k = 0; k < marks.size() && j > 0; ++k)
      if (std::find(marks[k].elements.begin(), marks[k].elements.end(), j - 1) != marks[k].elements.end()) own = k;
    if (!own) continue;
    const Mark& m = marks[*own];
    const Box* frame = nullptr;
    for (const auto& [panel, f] : ink.frames)
      if (panel == t.panel && box_holds(grown(f, 1), m.x, m.y)) frame = &f;
    if (frame == nullptr) continue;
    const Box& b = t.box;
    const double dx = std::max({b.left - m.x, 0.0, m.x - b.right}), dy = std::max({b.top - m.y, 0.0, m.y - b.bottom});
    const double reach = std::hypot(dx, dy);
    const bool inside =
        b.left >= frame->left && b.right <= frame->right && b.top >= frame->top && b.bottom <= frame->bottom;
    if (inside) {
      // The kit measures a label's box to its font's full ascent, a few
      // pixels above the letters' ink.
      if (reach > kLeaderReach + kAscentSlack)
        faults.push_back("label \"" + t.text + "\" stands " + sig_text(reach, 3) + " px from its mark at " +
                         point_text(m.x, m.y) + " inside the plot");
      continue;
    }
    // Beside the plot: its leader crosses no line drawn.
    std::vector<Segment> own_pieces;
    path_segments(attribute(leader.tag, "d"), leader.dx, leader.dy, leader.panel, own_pieces);
    size_t crossed = 0;
    for (const Segment& s : layout.lines) {
      if (s.panel != t.panel) continue;
      const bool itself = std::any_of(own_pieces.begin(), own_pieces.end(), [&](const Segment& o) {
        return std::fabs(o.x1 - s.x1) < 0.05 && std::fabs(o.y1 - s.y1) < 0.05 && std::fabs(o.x2 - s.x2) < 0.05 &&
               std::fabs(o.y2 - s.y2) < 0.05;
      });
      if (itself) continue;
      crossed +=
          std::any_of(own_pieces.begin(), own_pieces.end(), [&](const Segment& o) { return segments_cross(o, s); });
    }
    if (crossed > 0)
      faults.push_back("label \"" + t.text + "\" beside the plot, " + sig_text(reach, 3) + " px from its mark at " +
                       point_text(m.x, m.y) + ", its leader crossing " + std::to_string(crossed) + " piece" +
                       (crossed == 1 ? "" : "s") + " of line");
  }
  return faults;
}

std::vector<std::string> grid_label_faults(const FigureLayout& layout) {
  // The grid lines, in document pixels.
  std::vector<Segment> grid;
  for (const Element& e : layout.elements)
    if (e.tag.starts_with("<line") && attribute(e.tag, "class") == "vqp-g")
      grid.push_back({e.dx + number_attribute(e.tag, "x1"), e.dy + number_attribute(e.tag, "y1"),
                      e.dx + number_attribute(e.tag, "x2"), e.dy + number_attribute(e.tag, "y2"), e.panel});
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    const bool label = ((t.cls == "vqp-mt" && !headline(layout, t)) || t.cls == "vqp-vt" || t.cls == "vqp-bt");
    if (!label || t.rotated) continue;
    const size_t crossing = static_cast<size_t>(std::count_if(
        grid.begin(), grid.end(), [&](const Segment& s) { return s.panel == t.panel && segment_crosses(s, t.box); }));
    if (crossing > 0)
      faults.push_back("label \"" + t.text + "\" at " + point_text(t.box.left, t.box.top) + " is crossed by " +
                       std::to_string(crossing) + " grid line" + (crossing == 1 ? "" : "s"));
  }
  return faults;
}

std::vector<std::string> mixed_tick_notation_faults(const FigureLayout& layout) {
  // The number labels of each axis: an x axis's share their baseline and
  // are centred, a y axis's end at one x.
  struct AxisTexts {
    int panel;
    bool x;
    double at;
    std::vector<std::string> texts;
  };
  std::vector<AxisTexts> axes;
  for (const DrawnText& t : layout.texts) {
    if (t.cls != "vqp-t" || t.rotated || !is_number_text(t.text)) continue;
    const bool x = t.anchor == "middle";
    if (!x && t.anchor != "end") continue;
    const double at = x ? t.y : t.x;
    auto axis = std::find_if(axes.begin(), axes.end(), [&](const AxisTexts& a) {
      return a.panel == t.panel && a.x == x && std::fabs(a.at - at) < 0.5;
    });
    if (axis == axes.end()) axis = axes.insert(axes.end(), AxisTexts{t.panel, x, at, {}});
    axis->texts.push_back(t.text);
  }
  std::vector<std::string> faults;
  for (const AxisTexts& a : axes) {
    std::string plain, exponent;
    for (const std::string& text : a.texts) {
      if (zero_text(text)) continue;
      (exponent_notation(text) ? exponent : plain) = text;
    }
    if (!plain.empty() && !exponent.empty())
      faults.push_back(std::string(a.x ? "an x" : "a y") + " axis writes \"" + plain + "\" beside \"" + exponent +
                       "\"");
  }
  return faults;
}

std::vector<std::string> mixed_caption_notation_faults(const std::string& caption) {
  const std::string body = caption_body(caption);
  std::vector<std::string> faults;
  static const std::string kTo = " to ";
  for (size_t at = body.find(kTo); at != std::string::npos; at = body.find(kTo, at + 1)) {
    const std::string before = number_text_before(body, at), after = number_text_at(body, at + kTo.size());
    if (before.empty() || after.empty() || zero_text(before) || zero_text(after)) continue;
    if (exponent_notation(before) != exponent_notation(after))
      faults.push_back("the range \"" + before + " to " + after + "\" is written in two notations: \"" +
                       caption_head(caption) + "\"");
  }
  return faults;
}

std::vector<std::string> any_cut_headline_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts)
    if (headline(layout, t) && has_ellipsis(t.text)) faults.push_back("the headline \"" + t.text + "\" is cut short");
  return faults;
}

std::vector<std::string> alike_guide_faults(const FigureLayout& layout) {
  // The dashed guides of each panel by their paint: closed (a circle) or
  // open (a line).
  struct Paint {
    int panel;
    std::string cls, dash;
    bool closed = false, open = false;
  };
  std::vector<Paint> paints;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<path")) continue;
    const std::string dash = attribute(e.tag, "stroke-dasharray");
    if (dash.empty()) continue;
    const std::string cls = attribute(e.tag, "class");
    for (const auto& sub : path_subpaths(attribute(e.tag, "d"), e.dx, e.dy)) {
      if (sub.size() < 2) continue;
      const bool closed = sub.size() > 8 &&
                          std::hypot(sub.front().first - sub.back().first, sub.front().second - sub.back().second) < 1;
      auto p = std::find_if(paints.begin(), paints.end(),
                            [&](const Paint& q) { return q.panel == e.panel && q.cls == cls && q.dash == dash; });
      if (p == paints.end()) p = paints.insert(paints.end(), Paint{e.panel, cls, dash});
      (closed ? p->closed : p->open) = true;
    }
  }
  std::vector<std::string> faults;
  for (const Paint& p : paints)
    if (p.closed && p.open)
      faults.push_back("a closed guide and a line drawn alike (" + p.cls + ", dashes " + p.dash + "): \"" +
                       caption_head(layout.caption) + "\"");
  return faults;
}

}  // namespace vq::figcheck
