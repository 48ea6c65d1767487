// The figure checks of figure_checks.h that measure marks and their labels,
// leaders, the request's ring, keys inside a plot, the frame and arrowheads.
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

// Gives each element the index of its entry in layout.texts, or -1 where it has none. The two
// lists are paired by order alone: the first element with a non-empty text takes entry 0, the next
// takes 1. A change in which texts the layout records must be matched here, or later labels get
// the wrong boxes.
std::vector<int> element_texts(const FigureLayout& layout) {
  std::vector<int> out(layout.elements.size(), -1);
  size_t next = 0;
  for (size_t i = 0; i < layout.elements.size() && next < layout.texts.size(); ++i)
    if (layout.elements[i].tag.starts_with("<text") && !layout.elements[i].text.empty())
      out[i] = static_cast<int>(next++);
  return out;
}

std::vector<bool> clipped_elements(const FigureLayout& layout) {
  std::vector<bool> out(layout.elements.size(), false);
  // One entry for each open group, true where the group has a clip path. Groups without one are
  // pushed too, so that each closing tag takes off its own group.
  std::vector<bool> groups;
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const std::string& tag = layout.elements[i].tag;
    // Read before the tag itself is handled, so an opening group does not count as inside its own
    // clip. Any clipped group further out is enough, however many plain groups lie between.
    const bool inside = std::find(groups.begin(), groups.end(), true) != groups.end();
    out[i] = inside;
    if (tag.starts_with("<g ") || tag == "<g>") groups.push_back(!attribute(tag, "clip-path").empty());
    if (tag.starts_with("</g") && !groups.empty()) groups.pop_back();
  }
  return out;
}

// Gathers circles into marks in two passes: first circles about a common centre, then marks so
// close that they read as one. A mark keeps the centre of its first circle, the largest radius and
// the indices of all its circles, by which labelled_mark finds it again.
std::vector<Mark> layout_marks(const FigureLayout& layout) {
  std::vector<Mark> marks;
  const std::vector<bool> clipped = clipped_elements(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    const Element& e = layout.elements[i];
    if (!e.tag.starts_with("<circle")) continue;
    const std::string cls = attribute(e.tag, "class");
    const double r = number_attribute(e.tag, "r");
    // Written as a negated >=, the test also drops a radius that is not a number, which r <
    // kMarkRadius would let through.
    if (!(cls.starts_with("vqp-d") || cls == "vqp-m" || cls == "vqp-k") || !(r >= kMarkRadius)) continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    // A clipped circle whose centre lies further than its radius beyond the sides of all frames
    // shows nothing, and must not be taken for a mark.
    if (clipped[i] && !std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
          return x >= f.left - r && x <= f.right + r && y >= f.top - r && y <= f.bottom + r;
        }))
      continue;
    // A ring round its dot is one mark.
    const auto same = std::find_if(marks.begin(), marks.end(), [&](const Mark& m) {
      return m.panel == e.panel && std::hypot(m.x - x, m.y - y) <= 0.5;
    });
    if (same != marks.end()) {
      same->r = std::max(same->r, r);
      same->ring = same->ring || cls == "vqp-k";
      same->elements.push_back(i);
    } else {
      marks.push_back({x, y, r, e.panel, cls == "vqp-k", {i}});
    }
  }
  // Marks that read as one, each centre within the other (roots a pixel or
  // two apart, a cycle's point under the request's ring), are one mark.
  for (size_t a = 0; a < marks.size(); ++a)
    for (size_t b = a + 1; b < marks.size();) {
      // The smaller radius decides, so that each centre lies within the other circle. With radii 4
      // and 7, centres 3 apart merge, while centres 5 apart stay two marks.
      if (marks[a].panel == marks[b].panel &&
          std::hypot(marks[a].x - marks[b].x, marks[a].y - marks[b].y) <= std::min(marks[a].r, marks[b].r)) {
        marks[a].r = std::max(marks[a].r, marks[b].r);
        marks[a].ring = marks[a].ring || marks[b].ring;
        marks[a].elements.insert(marks[a].elements.end(), marks[b].elements.begin(), marks[b].elements.end());
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(b));
        // The merged mark may have grown, so the marks after it that were refused are tried again.
        // If its radius rises from 4 to 7, a mark of radius 6 at 5 px, first refused because 5 >
        // 4, now joins it.
        b = a + 1;
      } else {
        ++b;
      }
    }
  return marks;
}

// The distance from the mark's rim to the nearest point of the box, negative where they overlap. A
// centre between the left and right sides gives dx = 0, and likewise for dy. A mark of radius 4 at
// (10, 10) and a box from 17 to 40 across and 6 to 14 down give hypot(7, 0) - 4 = 3.
double mark_gap(const Mark& m, const Box& b) {
  const double dx = std::max({b.left - m.x, 0.0, m.x - b.right});
  const double dy = std::max({b.top - m.y, 0.0, m.y - b.bottom});
  return std::hypot(dx, dy) - m.r;
}

std::string point_text(double x, double y) {
  char text[48];
  std::snprintf(text, sizeof text, "(%.1f, %.1f)", x, y);
  return text;
}

// Finds the mark a label belongs to by the order of drawing: circle, then any leader paths, then
// the text. Another element in between breaks the tie and gives nullopt, so code that draws labels
// must keep this order.
std::optional<size_t> labelled_mark(const FigureLayout& layout, const std::vector<Mark>& marks, size_t element) {
  const std::string cls = attribute(layout.elements[element].tag, "class");
  if (cls != "vqp-mt" && cls != "vqp-vt") return std::nullopt;
  size_t j = element;
  while (j > 0 && layout.elements[j - 1].tag.starts_with("<path") &&
         attribute(layout.elements[j - 1].tag, "class") == "vqp-f")
    --j;
  // Without this return j - 1 would wrap round to a huge index.
  if (j == 0) return std::nullopt;
  for (size_t k = 0; k < marks.size(); ++k)
    if (std::find(marks[k].elements.begin(), marks[k].elements.end(), j - 1) != marks[k].elements.end()) return k;
  return std::nullopt;
}

// Tells a name written inside a circle, as in the node of a graph, from a label beside a mark. The
// circle must come directly before the text, share its x exactly and hold its baseline within one
// radius of the centre. mark_label_faults lets such texts pass, since they stand on their circle
// by design.
bool node_name(const FigureLayout& layout, size_t element) {
  if (element == 0 || !layout.elements[element - 1].tag.starts_with("<circle")) return false;
  const std::string_view text = layout.elements[element].tag, circle = layout.elements[element - 1].tag;
  return number_attribute(text, "x") == number_attribute(circle, "cx") &&
         std::fabs(number_attribute(text, "y") - number_attribute(circle, "cy")) < number_attribute(circle, "r");
}

std::vector<std::string> mark_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  const std::vector<int> texts = element_texts(layout);
  for (size_t i = 0; i < layout.elements.size(); ++i) {
    if (texts[i] < 0) continue;
    const DrawnText& t = layout.texts[static_cast<size_t>(texts[i])];
    // The axes' texts stand by their ticks, the title above the plot.
    const bool axis_text = t.cls == "vqp-t" || t.cls == "vqp-l" || (t.cls == "vqp-mt" && t.x == 96 + layout.elements[i].dx && t.y == 20 + layout.elements[i].dy);
    if (t.rotated || axis_text || node_name(layout, i)) continue;
    // The box is drawn in on all sides by the tolerance, so letters that barely touch a mark raise
    // no fault. The label's own mark is tested here like the others.
    const Box inner{t.box.left + kOverlapTolerance, t.box.top + kOverlapTolerance, t.box.right - kOverlapTolerance,
                    t.box.bottom - kOverlapTolerance};
    for (const Mark& m : marks)
      if (m.panel == t.panel && mark_gap(m, inner) < 0)
        faults.push_back("text on a mark: \"" + t.text + "\" over the mark at " + point_text(m.x, m.y));
    const std::optional<size_t> own = labelled_mark(layout, marks, i);
    // A label tied to its mark by a leader may stand further out.
    if (!own || layout.elements[i - 1].tag.starts_with("<path")) continue;
    // Measured from the full box, not the smaller one above. A tie is a fault too: with a gap of 3
    // px to its own mark and 3 px to another, a reader can't tell whose label it is. The i - 1 in
    // the test before is in range, because labelled_mark finds no mark for element 0.
    const double own_gap = mark_gap(marks[*own], t.box);
    for (size_t k = 0; k < marks.size(); ++k)
      if (k != *own && marks[k].panel == t.panel && mark_gap(marks[k], t.box) <= own_gap)
        faults.push_back("label \"" + t.text + "\" of the mark at " + point_text(marks[*own].x, marks[*own].y) +
                         " stands as near the mark at " + point_text(marks[k].x, marks[k].y));
  }
  return faults;
}

double point_segment_distance(double x, double y, const Segment& s) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double length2 = dx * dx + dy * dy;
  // t is the place of the point's foot along the segment, held between its two ends. For the
  // segment from (0, 0) to (10, 0) and the point (13, 4), 1.3 becomes 1 and the distance is
  // hypot(3, 4) = 5. A segment of no length would divide by zero, so it is measured as its first
  // point.
  const double t = length2 > 0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

// Each segment's ends must lie on opposite sides of the other's line, which shows as a negative
// product of the two cross products. A zero is no crossing, so segments that share an end, merely
// touch or lie along one line are not counted.
bool segments_cross(const Segment& a, const Segment& b) {
  auto side = [](const Segment& s, double x, double y) { return (s.x2 - s.x1) * (y - s.y1) - (s.y2 - s.y1) * (x - s.x1); };
  return side(a, b.x1, b.y1) * side(a, b.x2, b.y2) < 0 && side(b, a.x1, a.y1) * side(b, a.x2, a.y2) < 0;
}

std::vector<std::string> leader_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<Mark> marks = layout_marks(layout);
  std::vector<Segment> leaders;
  for (const Element& e : layout.elements)
    if (e.tag.starts_with("<path") && attribute(e.tag, "class") == "vqp-f")
      path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, leaders);
  for (size_t i = 0; i < leaders.size(); ++i) {
    const Segment& s = leaders[i];
    // The leader's own label gets no exception, so a leader has to stop before it runs into the
    // letters.
    for (const DrawnText& t : layout.texts)
      if (t.panel == s.panel && segment_crosses(s, t.box)) faults.push_back("leader crosses \"" + t.text + "\"");
    // Starting at i + 1 compares each pair once, and so reports a crossing once.
    for (size_t j = i + 1; j < leaders.size(); ++j)
      if (leaders[j].panel == s.panel && segments_cross(s, leaders[j]))
        faults.push_back("leaders cross at " + point_text(s.x1, s.y1) + " and " + point_text(leaders[j].x1, leaders[j].y1));
    // A leader starts by the rim of its own mark, so marks whose centre is within their radius
    // plus 3 px of the start are passed over. For a mark of radius 5 that reaches 8 px. The others
    // must stay clear of the piece by their radius, less the tolerance.
    for (const Mark& m : marks)
      if (m.panel == s.panel && std::hypot(m.x - s.x1, m.y - s.y1) > m.r + 3 &&
          point_segment_distance(m.x, m.y, s) < m.r - kOverlapTolerance)
        faults.push_back("leader from " + point_text(s.x1, s.y1) + " crosses the mark at " + point_text(m.x, m.y));
  }
  return faults;
}

// First collects the stems, then looks at each ring among them. A stem is a path of one upright
// piece whose second end lies within half a pixel of a mark, across and down, so a path drawn from
// the mark to the axis is not found.
std::vector<std::string> ring_faults(const FigureLayout& layout) {
  const std::vector<Mark> marks = layout_marks(layout);
  struct Stem {
    double x = 0;
    size_t mark = 0;
    int panel = 0;
  };
  std::vector<Stem> stems;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<path") || !attribute(e.tag, "class").starts_with("vqp-c")) continue;
    std::vector<Segment> pieces;
    path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, pieces);
    // A stem of a value next to zero may be a single point.
    if (pieces.size() != 1 || std::fabs(pieces[0].x1 - pieces[0].x2) > 0.05) continue;
    for (size_t k = 0; k < marks.size(); ++k)
      if (marks[k].panel == e.panel && std::fabs(marks[k].x - pieces[0].x2) <= 0.5 &&
          std::fabs(marks[k].y - pieces[0].y2) <= 0.5)
        stems.push_back({pieces[0].x2, k, e.panel});
  }
  std::vector<std::string> faults;
  for (size_t k = 0; k < marks.size(); ++k) {
    const Mark& ring = marks[k];
    if (!ring.ring) continue;
    // Starting from the infinities lets the first stem of the panel set both ends of the range.
    double lo = INFINITY, hi = -INFINITY;
    size_t count = 0;
    const Stem* nearest = nullptr;
    for (const Stem& s : stems) {
      if (s.panel != ring.panel) continue;
      ++count;
      lo = std::min(lo, s.x);
      hi = std::max(hi, s.x);
      if (s.mark == k) nearest = &s;
    }
    // A ring passes if its panel has fewer than two stems, if it lies over 1 px outside the range
    // of the stems, or if it has a stem of its own. Past this line nearest is therefore null, and
    // the loop below starts its search afresh.
    if (count < 2 || ring.x < lo - 1 || ring.x > hi + 1 || (nearest != nullptr && nearest->mark == k)) continue;
    for (const Stem& s : stems)
      if (s.panel == ring.panel &&
          (nearest == nullptr || std::hypot(marks[s.mark].x - ring.x, marks[s.mark].y - ring.y) <
                                     std::hypot(marks[nearest->mark].x - ring.x, marks[nearest->mark].y - ring.y)))
        nearest = &s;
    // nearest can be read here because at least two stems in this panel were counted, and the
    // first of them fills the null pointer. It points into stems, which must not grow after the
    // first loop.
    faults.push_back("the request's ring at " + point_text(ring.x, ring.y) + " sits on no stem; the nearest stem's mark is at " +
                     point_text(marks[nearest->mark].x, marks[nearest->mark].y));
  }
  return faults;
}

// Unlike layout_marks, this takes circles of any radius and merges none of them, since a key's box
// hides a small point as well as a large one. A circle is kept as the square around it, so a box
// that meets just a corner of that square counts as meeting the dot.
std::vector<std::pair<Box, int>> layout_dots(const FigureLayout& layout) {
  std::vector<std::pair<Box, int>> out;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<circle") || attribute(e.tag, "class").starts_with("vqp-c")) continue;
    const double x = e.dx + number_attribute(e.tag, "cx"), y = e.dy + number_attribute(e.tag, "cy");
    const double r = number_attribute(e.tag, "r");
    out.push_back({{x - r, y - r, x + r, y + r}, e.panel});
  }
  return out;
}

std::vector<std::string> key_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<std::pair<Box, int>> dots = layout_dots(layout);
  auto inside = [](const Box& outer, const Box& b) {
    return b.left >= outer.left - kOverlapTolerance && b.right <= outer.right + kOverlapTolerance &&
           b.top >= outer.top - kOverlapTolerance && b.bottom <= outer.bottom + kOverlapTolerance;
  };
  for (const Box& key : layout.backings) {
    // The centre of the key decides which plot it is in. A key whose centre is in no frame lies
    // outside the plots and is not measured.
    const auto frame = std::find_if(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return box_holds(f, (key.left + key.right) / 2, (key.top + key.bottom) / 2);
    });
    if (frame == layout.frames.end()) continue;
    // What a box covers: lines through it (the key's own keys, short
    // level strokes inside it, aside) and dots.
    auto covered = [&](const Box& box) {
      size_t n = 0;
      for (const Segment& s : layout.lines) {
        const Box piece{std::min(s.x1, s.x2), std::min(s.y1, s.y2), std::max(s.x1, s.x2), std::max(s.y1, s.y2)};
        // All three conditions are needed to know the key's own strokes from the plot: a level
        // piece of a curve that runs out of the box, or is longer than kKeyStroke, is still
        // counted. The count is of pieces, so one curve that passes under the key in three pieces
        // adds 3.
        const bool own_key = s.y1 == s.y2 && piece.right - piece.left <= kKeyStroke && inside(key, piece);
        if (!own_key && segment_crosses(s, box)) ++n;
      }
      for (const auto& [dot, panel] : dots)
        if (!inside(key, dot) && boxes_meet(dot, box)) ++n;
      return n;
    };
    const size_t under = covered(key);
    if (under != 0)
      faults.push_back("key at " + point_text(key.left, key.top) + " covers " + std::to_string(under) +
                       " lines and dots");
  }
  return faults;
}

// Whether the frame of a plot runs through a box.
bool struck_by_frame(const Box& b, const std::vector<Box>& frames) {
  // An edge strikes the box when the box reaches past it on both sides by more than the tolerance.
  // The top and bottom edges are tried where the box shares some of the frame's width, the left
  // and right ones where it shares some of its height. Text that ends at an edge, or lies wholly
  // inside or outside, is not struck.
  return std::any_of(frames.begin(), frames.end(), [&](const Box& f) {
    const bool across = b.right > f.left + kOverlapTolerance && b.left < f.right - kOverlapTolerance;
    const bool along = b.bottom > f.top + kOverlapTolerance && b.top < f.bottom - kOverlapTolerance;
    auto through = [&](double lo, double hi, double edge) {
      return lo < edge - kOverlapTolerance && hi > edge + kOverlapTolerance;
    };
    return (across && (through(b.top, b.bottom, f.top) || through(b.top, b.bottom, f.bottom))) ||
           (along && (through(b.left, b.right, f.left) || through(b.left, b.right, f.right)));
  });
}

std::vector<std::string> frame_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts)
    if (!t.rotated && struck_by_frame(t.box, layout.frames))
      faults.push_back("text struck through by the frame: \"" + t.text + "\" (" + t.cls + ")");
  return faults;
}

std::vector<std::string> arrow_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const Element& e : layout.elements) {
    if (!e.tag.starts_with("<path") || !attribute(e.tag, "class").starts_with("vqp-d")) continue;
    std::vector<Segment> pieces;
    path_segments(attribute(e.tag, "d"), e.dx, e.dy, e.panel, pieces);
    // An arrowhead is known by its three pieces: tip to corner, corner to corner, and back to the
    // tip. The path must start at the tip, because the first point is read as the tip and the
    // middle of the second piece as the base.
    if (pieces.size() != 3) continue;
    const double tip_x = pieces[0].x1, tip_y = pieces[0].y1;
    const double base_x = (pieces[1].x1 + pieces[1].x2) / 2, base_y = (pieces[1].y1 + pieces[1].y2) / 2;
    if (!std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) { return box_holds(f, tip_x, tip_y); }))
      continue;
    // The length runs from the tip to the middle of the base, not along a side. A tip at (10, 0)
    // with corners at (2, -3) and (2, 3) has its base at (2, 0) and measures 8 px.
    const double length = std::hypot(tip_x - base_x, tip_y - base_y);
    if (length < kArrowLength) {
      char text[96];
      std::snprintf(text, sizeof text, "arrow of %.1f px at (%.1f, %.1f)", length, tip_x, tip_y);
      faults.push_back(text);
    }
  }
  return faults;
}

std::vector<std::string> mark_and_key_faults(std::string_view svg) {
  const FigureLayout layout = figure_layout(svg);
  std::vector<std::string> faults;
  // The layout is built once and shared by the checks, and the faults come out in the order of
  // this list. The checks need one common signature, or the type of the list can't be deduced. The
  // strings may be moved out, as each returned vector is a temporary that lives until its loop
  // ends.
  for (auto check : {mark_label_faults, leader_faults, ring_faults, key_faults, frame_faults, arrow_faults})
    for (std::string& f : check(layout)) faults.push_back(std::move(f));
  return faults;
}

}  // namespace vq::figcheck
