// The figure checks of figure_checks.h that measure the request's label over
// curves.
#include "figure_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>

#include "figures/bends.h"
#include "figures/ink.h"
#include "figures/records.h"
#include "figures/text_extent.h"
#include "figure_checks_detail.h"

namespace vq::figcheck {

// ---- The request's label over curves ----

namespace {

// How much of the lines passes under a box.
double length_under(const std::vector<const InkElement*>& lines, const Box& box) {
  double length = 0;
  for (const InkElement* line : lines)
    for (const auto& sub : line->subpaths)
      for (size_t i = 1; i < sub.size(); ++i) {
        // The stretch of the piece inside the box (Liang and Barsky).
        const double x0 = sub[i - 1].first, y0 = sub[i - 1].second;
        const double dx = sub[i].first - x0, dy = sub[i].second - y0;
        double lo = 0, hi = 1;
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
          if (p[k] == 0) {
            outside = q[k] < 0;
            continue;
          }
          const double r = q[k] / p[k];
          if (p[k] < 0)
            lo = std::max(lo, r);
          else
            hi = std::min(hi, r);
          outside = lo > hi;
        }
        if (!outside) length += (hi - lo) * std::hypot(dx, dy);
      }
  return length;
}

}  // namespace

double curve_length_under(const PlotInk& ink, int panel, const Box& frame, const Box& box) {
  return length_under(drawn_curves(ink, panel, frame), box);
}

namespace {

// The box of a text's line as the kit lays labels out: its letters' box
// (an upright text's, from kAscent of its font size over the baseline to
// kDescent under it) raised to kLineAscent.
Box line_box(const Box& letters) {
  const double size = letters.bottom - letters.top;
  return {letters.left, letters.top - (kLineAscent - kAscent) * size, letters.right, letters.bottom};
}

}  // namespace

std::vector<std::string> hidden_curve_faults(const FigureLayout& layout) {
  const PlotInk ink = plot_ink(layout.svg);
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  // Every dot drawn, the small ones of a series' points too, which a label
  // would hide as it hides a curve.
  std::vector<Box> dots;
  const std::vector<bool> clipped = clipped_elements(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& e = layout.elements[i];
    if (!e.tag.starts_with("<circle")) continue;
    const double r = number_attribute(e.tag, "r");
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    if (clipped[i] && !std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
          return x >= f.left - r && x <= f.right + r && y >= f.top - r && y <= f.bottom + r;
        }))
      continue;
    if (std::none_of(marks.begin(), marks.end(), [&](const Mark& m) {
          return std::find(m.elements.begin(), m.elements.end(), i) != m.elements.end();
        }))
      dots.push_back({x - r, y - r, x + r, y + r});
  }
  // The legends' keys, which a label or its leader would cover as it covers
  // their texts.
  std::vector<Box> keys;
  for (const InkElement& e : ink.elements) {
    if (!e.key) continue;
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    auto take = [&](double x, double y) {
      b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    };
    for (const auto& sub : e.subpaths)
      for (const auto& [x, y] : sub) take(x, y);
    if (e.tag == "circle") {
      take(e.cx - e.r, e.cy - e.r);
      take(e.cx + e.r, e.cy + e.r);
    }
    if (e.tag == "rect") {
      take(e.rect.left, e.rect.top);
      take(e.rect.right, e.rect.bottom);
    }
    if (b.left <= b.right) keys.push_back(grown(b, kStrokeHalfWidth));
  }
  std::vector<std::string> faults;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    // The request's mark: its ring, or its green dot ("vqp-m") alone.
    if (!own || !(marks[*own].ring || std::any_of(marks[*own].elements.begin(), marks[*own].elements.end(),
                                                   [&](size_t e) {
                                                     return attribute(layout.elements[e].tag, "class") == "vqp-m";
                                                   })))
      continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    // The box of its letters, and the pixel of a line's own half width,
    // less the tenth of a pixel each place is written to: a line drawn just
    // that pixel beside the letters was placed clear of them.
    const Box ink_box = grown(t.box, 1 - kWrittenPlace);
    for (const auto& [panel, frame] : ink.frames) {
      if (panel != t.panel) continue;
      const double hidden = curve_length_under(ink, panel, frame, ink_box);
      if (hidden <= kHiddenCurveLength) continue;
      // A spot anywhere in the figure (on a grid of 8 pixels) where the
      // label, standing in its line's box with the room a label led away
      // keeps and kFreeSpotSpare more, would cover no curve, dot, key, text
      // or mark and stand clear of the frame's line: without one, the label
      // has nowhere better to go.
      const double size = t.box.bottom - t.box.top;  // the font's, for an upright text
      const double w = t.box.right - t.box.left;
      const Mark& m = marks[*own];
      // The lines a free spot keeps off: the curves, and the grey lines
      // drawn solid and dashed (a fourth series, guides, a field of
      // directions), which a label would cover too.
      std::vector<const InkElement*> lines = drawn_curves(ink, panel, frame);
      for (const InkElement& e : ink.elements)
        if (e.panel == panel && e.tag == "path" && !e.key && !e.arrow_shaft && e.cls == "vqp-c4") lines.push_back(&e);
      // What a text or key takes, with the spare pixel; the tolerance
      // boxes_meet and segment_crosses allow is taken back.
      auto taken = [&](const Box& box) { return grown(box, kFreeSpotSpare + kOverlapTolerance); };
      // What the label hides of every line, the grey of a fourth series and
      // guides included, as the spots are weighed.
      const double hidden_lines = length_under(lines, ink_box);
      // The pieces of the curves, which no leader crosses.
      std::vector<Segment> curves;
      for (const InkElement* e : drawn_curves(ink, panel, frame))
        for (const auto& sub : e->subpaths)
          for (size_t k = 1; k < sub.size(); ++k)
            curves.push_back({sub[k - 1].first, sub[k - 1].second, sub[k].first, sub[k].second, panel});
      bool clear_spot = false;
      Box spot;
      // Where no spot is clear, the spot inside the plot under which the
      // curves run the shortest way.
      double least = INFINITY;
      Box least_spot;
      for (double y = 16; y <= layout.height - 4 && !clear_spot; y += 8)
        for (double x = 4; x + w <= layout.width - 4 && !clear_spot; x += 8) {
          const Box letters{x, y - kAscent * size, x + w, y + kDescent * size};
          const Box b = line_box(letters);
          if (b.top < 0 || b.bottom > layout.height) continue;
          // Above the plot a label reads as part of the title, under it as
          // part of the x axis's label.
          if (b.top < frame.top || b.bottom > frame.bottom) continue;
          const Box room = grown(b, kLabelRoom + kFreeSpotSpare);
          if (struck_by_frame(letters, layout.frames) ||
              std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
                const std::optional<double> gap = frame_line_gap(letters, f);
                return gap && *gap < kLabelFrameRoom + kFreeSpotSpare;
              }))
            continue;
          const double under = length_under(lines, grown(room, kStrokeHalfWidth));
          if (std::any_of(dots.begin(), dots.end(), [&](const Box& d) { return boxes_meet(taken(d), room); }) ||
              std::any_of(keys.begin(), keys.end(), [&](const Box& k) { return boxes_meet(taken(k), b); }))
            continue;
          if (std::any_of(layout.texts.begin(), layout.texts.end(), [&](const DrawnText& o) {
                return &o != &t && boxes_meet(taken(o.rotated ? o.box : line_box(o.box)), b);
              }))
            continue;
          if (std::any_of(marks.begin(), marks.end(), [&](const Mark& o) {
                return boxes_meet(taken(Box{o.x - o.r, o.y - o.r, o.x + o.r, o.y + o.r}), room);
              }))
            continue;
          // The spot reads as the mark's: nearer it than any other mark,
          // and a leader from it to the mark would cross no text or mark.
          if (std::any_of(marks.begin(), marks.end(),
                          [&](const Mark& o) { return &o != &m && mark_gap(o, b) < mark_gap(m, b); }))
            continue;
          const Segment leader{m.x, m.y, std::clamp(m.x, b.left, b.right), std::clamp(m.y, b.top, b.bottom), panel};
          // Nor would that leader cross a curve beyond the mark's own ring:
          // a leader across a line reads as another line of the plot.
          const double off = m.r + 2, length = std::hypot(leader.x2 - leader.x1, leader.y2 - leader.y1);
          if (length > off) {
            const Segment beyond{leader.x1 + (leader.x2 - leader.x1) * off / length,
                                 leader.y1 + (leader.y2 - leader.y1) * off / length, leader.x2, leader.y2, panel};
            if (std::any_of(curves.begin(), curves.end(), [&](const Segment& c) { return segments_cross(beyond, c); }))
              continue;
          }
          if (std::any_of(layout.texts.begin(), layout.texts.end(),
                          [&](const DrawnText& o) {
                            return &o != &t && segment_crosses(leader, taken(o.rotated ? o.box : line_box(o.box)));
                          }) ||
              std::any_of(keys.begin(), keys.end(), [&](const Box& k) { return segment_crosses(leader, taken(k)); }) ||
              std::any_of(marks.begin(), marks.end(), [&](const Mark& o) {
                return &o != &m && point_segment_distance(o.x, o.y, leader) < o.r + kFreeSpotSpare;
              }))
            continue;
          if (under > 0) {
            const bool inside = b.left >= frame.left && b.right <= frame.right && b.top >= frame.top &&
                                b.bottom <= frame.bottom;
            const double lines_under = length_under(lines, grown(b, kStrokeHalfWidth));
            if (inside && lines_under < least) {
              least = lines_under;
              least_spot = letters;
            }
            continue;
          }
          clear_spot = true;
          spot = letters;
        }
      if (clear_spot) {
        faults.push_back("the request's label \"" + t.text + "\" hides " + sig_text(hidden, 3) +
                         " px of curves while a spot clear of them is free at " + point_text(spot.left, spot.bottom));
      } else if (hidden_lines > 2 * least + kHiddenCurveSpare) {
        faults.push_back("the request's label \"" + t.text + "\" hides " + sig_text(hidden_lines, 3) +
                         " px of lines while a spot in the plot at " + point_text(least_spot.left, least_spot.bottom) +
                         " hides " + sig_text(least, 3));
      }
    }
  }
  return faults;
}

std::vector<std::string> label_over_line_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    // Labels in bold beside a plot's marks (a phase line's equilibria) are
    // labels of marks too; beside bars and in tables they are values.
    const bool in_plot = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return t.box.left >= f.left && t.box.right <= f.right && t.box.top >= f.top && t.box.bottom <= f.bottom;
    });
    const bool label = t.cls == "vqp-mt" || t.cls == "vqp-vt" || (t.cls == "vqp-bt" && in_plot);
    if (!label || t.rotated || headline(layout, t)) continue;
    const size_t crossing = static_cast<size_t>(std::count_if(
        layout.lines.begin(), layout.lines.end(),
        [&](const Segment& s) { return s.panel == t.panel && segment_crosses(s, t.box); }));
    if (crossing > 0)
      faults.push_back("label \"" + t.text + "\" at " + point_text(t.box.left, t.box.top) + " is crossed by " +
                       std::to_string(crossing) + " piece" + (crossing == 1 ? "" : "s") + " of line");
  }
  return faults;
}

}  // namespace vq::figcheck
