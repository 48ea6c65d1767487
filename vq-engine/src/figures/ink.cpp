// The lines of a drawing, read back from its text, and the halo of labels.
#include "figures/ink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "figures/records.h"
#include "figures/text_extent.h"
#include "figures/theme.h"

namespace vq {

namespace {

// A circle drawn as an outline is taken as this many straight pieces.
constexpr int kCirclePieces = 32;
// Half the width of the widest line, added around a box that a line must
// not cross.
constexpr double kLineHalfWidth = 1;
// The leader keeps this far from the mark's edge and the label's box.
constexpr double kLeaderGap = 2;
// A label stands at least this much nearer its own mark than any other,
// so that rounding its place to a tenth of a pixel cannot undo it.
constexpr double kNearerMargin = 0.5;
// Marks whose centres lie this close stand at one place (the request's ring
// round its own dot).
constexpr double kCoincident = 0.5;
// How far a line or a mark may reach into the edge of a text's ink without
// running through its letters.
constexpr double kGraze = 0.5;
// The text's place is written to a tenth of a pixel: its ink may come out
// this much further than placed.
constexpr double kWrittenRounding = 0.05;
// Labels away from their marks are tried on a grid this fine, in a figure
// this large, their text this far inside its sides.
constexpr double kSpotStep = 8;
constexpr double kFigureWidth = 520;
constexpr double kFigureHeight = 340;
constexpr double kSideMargin = 4;
// A label a leader away keeps this much room from every line and dot,
// beside the pixel box_crossed allows, so that it does not read as part of
// another line.
constexpr double kLedSpotRoom = 2;
// How much less of the lines a spot further off must cover than the one
// beside its mark before a label moves there: a stroke's length or two.
constexpr double kLessCovered = 6;
// How far the letters of a label keep from the frame's line.
constexpr double kFrameGap = 3;

// The value of an attribute in a start tag; empty when absent.
std::string_view attribute(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const bool starts = at > 0 && tag[at - 1] == ' ';
    const size_t eq = at + name.size();
    if (!starts || eq + 1 >= tag.size() || tag[eq] != '=' || tag[eq + 1] != '"') continue;
    const size_t begin = eq + 2;
    const size_t end = tag.find('"', begin);
    return end == std::string_view::npos ? std::string_view() : tag.substr(begin, end - begin);
  }
  return {};
}

double number_of(std::string_view tag, std::string_view name) {
  const std::string text(attribute(tag, name));
  return text.empty() ? NAN : std::strtod(text.c_str(), nullptr);
}

bool finite_segment(const InkSegment& s) {
  return std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2);
}

// The pieces of a path's data: absolute M, L, H, V and Z; a command the
// figures never write ends the reading.
void path_pieces(std::string_view d, std::vector<InkSegment>& out) {
  double x = 0, y = 0, start_x = 0, start_y = 0;
  bool have_point = false;
  char command = 0;
  size_t i = 0;
  auto skip_separators = [&] {
    while (i < d.size() && (d[i] == ' ' || d[i] == ',' || d[i] == '\t' || d[i] == '\n' || d[i] == '\r')) ++i;
  };
  auto read_number = [&](double& v) {
    skip_separators();
    if (i >= d.size()) return false;
    // The whole number, however many digits a far point's pixel has.
    size_t end = i;
    while (end < d.size()) {
      const char c = d[end];
      const bool sign = (c == '+' || c == '-') && (end == i || d[end - 1] == 'e' || d[end - 1] == 'E');
      if (!(sign || (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E')) break;
      ++end;
    }
    // Read in place, rounded to nearest as strtod reads it; a leading '+',
    // which from_chars does not take, is skipped first.
    const size_t begin = i < end && d[i] == '+' ? i + 1 : i;
    const std::from_chars_result read = std::from_chars(d.data() + begin, d.data() + end, v);
    if (read.ec == std::errc::invalid_argument) return false;
    // Beyond the doubles either way: strtod's infinity or 0.
    if (read.ec == std::errc::result_out_of_range) v = std::strtod(std::string(d.substr(i, end - i)).c_str(), nullptr);
    i = static_cast<size_t>(read.ptr - d.data());
    return true;
  };
  auto line_to = [&](double nx, double ny) {
    if (have_point) {
      const InkSegment s{x, y, nx, ny};
      if (finite_segment(s)) out.push_back(s);
    }
    x = nx;
    y = ny;
    have_point = true;
  };
  while (true) {
    skip_separators();
    if (i >= d.size()) return;
    const char c = d[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      command = c;
      ++i;
      if (command == 'Z') {
        line_to(start_x, start_y);
        continue;
      }
    }
    double a = 0, b = 0;
    switch (command) {
      case 'M':
        if (!read_number(a) || !read_number(b)) return;
        x = start_x = a;
        y = start_y = b;
        have_point = true;
        // Pairs after a move are lines.
        command = 'L';
        break;
      case 'L':
        if (!read_number(a) || !read_number(b)) return;
        line_to(a, b);
        break;
      case 'H':
        if (!read_number(a)) return;
        line_to(a, y);
        break;
      case 'V':
        if (!read_number(a)) return;
        line_to(x, a);
        break;
      default:
        return;
    }
  }
}

// Every start tag of the fragment but those of a clip path's shapes, which
// draw nothing themselves.
template <typename Visit>
void for_each_drawn_tag(std::string_view svg, Visit visit) {
  bool in_clip = false;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) return;
    const std::string_view tag = svg.substr(at, close - at + 1);
    if (tag.starts_with("<clipPath")) in_clip = true;
    if (tag.starts_with("</clipPath")) in_clip = false;
    if (!in_clip) visit(tag);
  }
}

// Whether an element of the class draws a line over the plot: anything but
// the grid, which every label stands on.
bool lined_class(std::string_view cls) { return cls != "vqp-g"; }

}  // namespace

std::vector<InkSegment> path_data_pieces(std::string_view d) {
  std::vector<InkSegment> out;
  path_pieces(d, out);
  return out;
}

std::vector<InkSegment> drawn_lines(std::string_view svg) {
  std::vector<InkSegment> out;
  for_each_drawn_tag(svg, [&](std::string_view tag) {
    if (tag.starts_with("<path ")) {
      if (lined_class(attribute(tag, "class"))) path_pieces(attribute(tag, "d"), out);
    } else if (tag.starts_with("<line ")) {
      const InkSegment s{number_of(tag, "x1"), number_of(tag, "y1"), number_of(tag, "x2"), number_of(tag, "y2")};
      if (lined_class(attribute(tag, "class")) && finite_segment(s)) out.push_back(s);
    } else if (tag.starts_with("<circle ") && attribute(tag, "class").starts_with("vqp-c")) {
      // Only a circle in a line class is an outline; the others are dots.
      const double cx = number_of(tag, "cx"), cy = number_of(tag, "cy"), r = number_of(tag, "r");
      if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r)) return;
      for (int k = 0; k < kCirclePieces; ++k) {
        const double a0 = 2 * M_PI * k / kCirclePieces, a1 = 2 * M_PI * (k + 1) / kCirclePieces;
        out.push_back({cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1)});
      }
    }
  });
  return out;
}

std::vector<InkSegment> drawn_curves(std::string_view svg) {
  std::vector<InkSegment> out;
  for_each_drawn_tag(svg, [&](std::string_view tag) {
    if (!tag.starts_with("<path ") || !attribute(tag, "stroke-dasharray").empty()) return;
    const std::string_view cls = attribute(tag, "class");
    if (cls == "vqp-c" || cls == "vqp-c2" || cls == "vqp-c3") path_pieces(attribute(tag, "d"), out);
  });
  return out;
}

namespace {

double point_piece_distance(double x, double y, const InkSegment& s) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
}

}  // namespace

std::vector<InkSegment> drawn_data_lines(std::string_view svg) {
  std::vector<InkSegment> out;
  for_each_drawn_tag(svg, [&](std::string_view tag) {
    if (!tag.starts_with("<path ") || !attribute(tag, "stroke-dasharray").empty()) return;
    const std::string_view cls = attribute(tag, "class");
    if (cls != "vqp-c" && cls != "vqp-c2" && cls != "vqp-c3" && cls != "vqp-c4") return;
    std::vector<InkSegment> pieces;
    path_pieces(attribute(tag, "d"), pieces);
    if (cls == "vqp-c4" && pieces.size() < 2) return;
    out.insert(out.end(), pieces.begin(), pieces.end());
  });
  return out;
}

bool leader_crosses(const InkSegment& leader, const std::vector<InkSegment>& lines) {
  // Within a line's half width of the leader it meets it as drawn, the
  // places of both written to a tenth of a pixel.
  const double left = std::min(leader.x1, leader.x2) - kLineHalfWidth,
               right = std::max(leader.x1, leader.x2) + kLineHalfWidth,
               top = std::min(leader.y1, leader.y2) - kLineHalfWidth,
               bottom = std::max(leader.y1, leader.y2) + kLineHalfWidth;
  return std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) {
    if (std::max(s.x1, s.x2) < left || std::min(s.x1, s.x2) > right || std::max(s.y1, s.y2) < top ||
        std::min(s.y1, s.y2) > bottom)
      return false;
    return pieces_meet(leader, s) || point_piece_distance(s.x1, s.y1, leader) <= kLineHalfWidth ||
           point_piece_distance(s.x2, s.y2, leader) <= kLineHalfWidth ||
           point_piece_distance(leader.x1, leader.y1, s) <= kLineHalfWidth ||
           point_piece_distance(leader.x2, leader.y2, s) <= kLineHalfWidth;
  });
}

std::vector<TextExtent> drawn_dots(std::string_view svg) {
  std::vector<TextExtent> out;
  for_each_drawn_tag(svg, [&](std::string_view tag) {
    if (!tag.starts_with("<circle ") || attribute(tag, "class").starts_with("vqp-c")) return;
    const double cx = number_of(tag, "cx"), cy = number_of(tag, "cy"), r = number_of(tag, "r");
    if (std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r)) out.push_back({cx - r, cy - r, cx + r, cy + r});
  });
  return out;
}

std::vector<TextExtent> drawn_texts(std::string_view svg) {
  std::vector<TextExtent> out;
  for (size_t at = svg.find("<text "); at != std::string_view::npos; at = svg.find("<text ", at + 1)) {
    const size_t close = svg.find('>', at);
    const size_t end = svg.find("</text>", at);
    if (close == std::string_view::npos || end == std::string_view::npos || end < close) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    if (!attribute(tag, "transform").empty()) continue;
    const double x = number_of(tag, "x"), y = number_of(tag, "y");
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    std::string_view anchor = attribute(tag, "text-anchor");
    if (anchor.empty()) anchor = "start";
    // The escaped characters are one character each as drawn.
    std::string text;
    const std::string_view content = svg.substr(close + 1, end - close - 1);
    for (size_t i = 0; i < content.size(); ++i) {
      text.push_back(content[i]);
      if (content[i] == '&') i = std::min(content.find(';', i), content.size());
    }
    out.push_back(text_extent(text, attribute(tag, "class"), x, y, anchor));
  }
  return out;
}

bool box_crossed(const TextExtent& box, const std::vector<InkSegment>& lines) {
  const TextExtent grown{box.left - kLineHalfWidth, box.top - kLineHalfWidth, box.right + kLineHalfWidth,
                         box.bottom + kLineHalfWidth};
  return std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) { return segment_meets_box(s, grown); });
}

bool box_run_through(const TextExtent& box, const std::vector<InkSegment>& lines) {
  return std::any_of(lines.begin(), lines.end(), [&](const InkSegment& s) { return segment_meets_box(s, box); });
}

namespace {

// The fractions of the piece from its first end between which it runs
// inside the box (parametric clipping); none where no part of it does.
std::optional<std::pair<double, double>> inside_span(const InkSegment& s, const TextExtent& box) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x1 - box.left, box.right - s.x1, s.y1 - box.top, box.bottom - s.y1};
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0) {
      if (q[k] < 0) return std::nullopt;
      continue;
    }
    const double r = q[k] / p[k];
    if (p[k] < 0) {
      t0 = std::max(t0, r);
    } else {
      t1 = std::min(t1, r);
    }
    if (t0 > t1) return std::nullopt;
  }
  return std::pair{t0, t1};
}

}  // namespace

bool segment_meets_box(const InkSegment& s, const TextExtent& box) { return inside_span(s, box).has_value(); }

double length_under(const TextExtent& box, const std::vector<InkSegment>& lines) {
  double length = 0;
  for (const InkSegment& s : lines) {
    // A piece wholly to one side of the box runs under none of it.
    if (std::max(s.x1, s.x2) < box.left || std::min(s.x1, s.x2) > box.right || std::max(s.y1, s.y2) < box.top ||
        std::min(s.y1, s.y2) > box.bottom)
      continue;
    const double span = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    if (const std::optional<std::pair<double, double>> inside = inside_span(s, box); inside && std::isfinite(span))
      length += (inside->second - inside->first) * span;
  }
  return length;
}

bool label_hides(const TextExtent& box, const std::vector<InkSegment>& lines, const std::vector<TextExtent>& dots) {
  return meets_any(box, dots) || length_under(box, lines) > kHiddenLength;
}

size_t crossing_count(const TextExtent& box, const std::vector<InkSegment>& lines) {
  const TextExtent grown{box.left - kLineHalfWidth, box.top - kLineHalfWidth, box.right + kLineHalfWidth,
                         box.bottom + kLineHalfWidth};
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const InkSegment& s) { return segment_meets_box(s, grown); }));
}

TextExtent clearest_corner(double width, double height, double left, const std::vector<TextExtent>& texts,
                           const std::vector<TextExtent>& dots, const std::vector<InkSegment>& lines) {
  const double inset = 6;
  const double x_right = kPlotRight - inset - width, x_left = left + inset;
  const double y_top = kPlotTop + inset, y_bottom = kPlotBottom - inset - height;
  const TextExtent corners[4] = {{x_right, y_top, x_right + width, y_top + height},
                                 {x_left, y_top, x_left + width, y_top + height},
                                 {x_right, y_bottom, x_right + width, y_bottom + height},
                                 {x_left, y_bottom, x_left + width, y_bottom + height}};
  auto met = [](const TextExtent& box, const std::vector<TextExtent>& boxes) {
    return static_cast<size_t>(
        std::count_if(boxes.begin(), boxes.end(), [&](const TextExtent& b) { return extents_meet(box, b); }));
  };
  // Texts weigh most: a legend over a label hides words, over a line only
  // part of a curve.
  const TextExtent* best = &corners[0];
  std::pair<size_t, size_t> best_cost{SIZE_MAX, SIZE_MAX};
  for (const TextExtent& c : corners) {
    const std::pair<size_t, size_t> cost{met(c, texts), met(c, dots) + crossing_count(c, lines)};
    if (cost < best_cost) {
      best = &c;
      best_cost = cost;
    }
  }
  return *best;
}

std::optional<TextExtent> clear_place(double width, double height, double left, const std::vector<TextExtent>& texts,
                                      const std::vector<TextExtent>& dots, const std::vector<InkSegment>& lines) {
  auto clear = [&](const TextExtent& b) {
    return std::none_of(texts.begin(), texts.end(), [&](const TextExtent& t) { return extents_meet(b, t); }) &&
           std::none_of(dots.begin(), dots.end(), [&](const TextExtent& d) { return extents_meet(b, d); }) &&
           !box_crossed(b, lines);
  };
  if (const TextExtent corner = clearest_corner(width, height, left, texts, dots, lines); clear(corner)) return corner;
  const double inset = 6;
  for (double y = kPlotTop + inset; y + height <= kPlotBottom - inset; y += 8)
    for (double x = kPlotRight - inset - width; x >= left + inset; x -= 8)
      if (const TextExtent b{x, y, x + width, y + height}; clear(b)) return b;
  return std::nullopt;
}

std::string_view label_halo() {
  static const std::string halo =
      fmt::format(R"( stroke="{}" stroke-width="3" stroke-linejoin="round" paint-order="stroke")", kFigurePaper);
  return halo;
}

std::optional<InkSegment> leader_piece(double px, double py, double mark_radius, const TextExtent& box, double reach) {
  // The box's nearest point to the mark.
  const double nx = std::clamp(px, box.left, box.right), ny = std::clamp(py, box.top, box.bottom);
  const double dx = nx - px, dy = ny - py;
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (!(distance > reach)) return std::nullopt;
  const double ux = dx / distance, uy = dy / distance;
  const double from = mark_radius + kLeaderGap, to = distance - kLeaderGap;
  if (!(to > from)) return std::nullopt;
  return InkSegment{px + from * ux, py + from * uy, px + to * ux, py + to * uy};
}

std::string leader_line(double px, double py, double mark_radius, const TextExtent& box, double reach) {
  const std::optional<InkSegment> piece = leader_piece(px, py, mark_radius, box, reach);
  if (!piece) return {};
  return fmt::format(R"(<path class="vqp-f" d="M{},{} L{},{}"/>)", svg_fixed1(piece->x1), svg_fixed1(piece->y1),
                     svg_fixed1(piece->x2), svg_fixed1(piece->y2));
}

std::vector<MarkDisc> drawn_marks(std::string_view svg) {
  std::vector<MarkDisc> out;
  for_each_drawn_tag(svg, [&](std::string_view tag) {
    if (!tag.starts_with("<circle ") || attribute(tag, "class").starts_with("vqp-c")) return;
    const double cx = number_of(tag, "cx"), cy = number_of(tag, "cy"), r = number_of(tag, "r");
    if (!std::isfinite(cx) || !std::isfinite(cy) || !(r >= kMarkRadius)) return;
    out.push_back({cx, cy, r});
  });
  // Circles that read as one are one mark, as large as the larger.
  for (size_t a = 0; a < out.size(); ++a)
    for (size_t b = a + 1; b < out.size();) {
      if (same_mark(out[a], out[b])) {
        out[a].r = std::max(out[a].r, out[b].r);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(b));
        b = a + 1;
      } else {
        ++b;
      }
    }
  return out;
}

bool same_mark(const MarkDisc& a, const MarkDisc& b) {
  return std::hypot(a.x - b.x, a.y - b.y) <= std::min(a.r, b.r);
}

namespace {

// The ink of the text whose box this is: its letters rise 0.76 of the font
// size over the baseline, less than the line's ascent the box allows for,
// so the ink spans one font size up from the box's bottom.
TextExtent ink_of(const TextExtent& box) {
  const double size = (box.bottom - box.top) / (kTextAscent + kTextDescent);
  return {box.left, box.bottom - size, box.right, box.bottom};
}

}  // namespace

double mark_gap(const MarkDisc& mark, const TextExtent& box) {
  const double dx = std::max({box.left - mark.x, 0.0, mark.x - box.right});
  const double dy = std::max({box.top - mark.y, 0.0, mark.y - box.bottom});
  return std::sqrt(dx * dx + dy * dy) - mark.r;
}

bool clear_of_marks(const TextExtent& box, const std::vector<MarkDisc>& marks) {
  const TextExtent ink = ink_of(box);
  // A mark that grazes the edge of the ink's box covers no letter.
  return std::all_of(marks.begin(), marks.end(), [&](const MarkDisc& m) { return mark_gap(m, ink) > -kGraze; });
}

bool nearest_to(const TextExtent& box, const MarkDisc& own, const std::vector<MarkDisc>& marks) {
  const TextExtent ink = ink_of(box);
  const double own_gap = mark_gap(own, ink);
  if (!std::all_of(marks.begin(), marks.end(), [&](const MarkDisc& m) {
        return same_mark(m, own) || own_gap + kNearerMargin < mark_gap(m, ink);
      }))
    return false;
  // Marks a few pixels apart read as one mark where the first of them is
  // drawn, as large as the larger (as drawn_marks reads them), and a chain
  // of them as more than one: a label beside the last of a cluster may
  // stand nearer the next mark than the one its own mark is read as. Read
  // so, the label stands nearer the mark that holds its own than any other.
  struct Read {
    MarkDisc disc;
    bool holds_own = false;
  };
  std::vector<Read> read;
  bool own_listed = false;
  for (const MarkDisc& m : marks) {
    const bool is_own = std::hypot(m.x - own.x, m.y - own.y) <= kCoincident;
    own_listed = own_listed || is_own;
    read.push_back({m, is_own});
  }
  if (!own_listed) read.push_back({own, true});
  for (size_t a = 0; a < read.size(); ++a)
    for (size_t b = a + 1; b < read.size();) {
      if (same_mark(read[a].disc, read[b].disc)) {
        read[a].disc.r = std::max(read[a].disc.r, read[b].disc.r);
        read[a].holds_own = read[a].holds_own || read[b].holds_own;
        read.erase(read.begin() + static_cast<std::ptrdiff_t>(b));
        b = a + 1;
      } else {
        ++b;
      }
    }
  const auto holder = std::find_if(read.begin(), read.end(), [](const Read& r) { return r.holds_own; });
  const double read_gap = mark_gap(holder->disc, ink);
  return std::all_of(read.begin(), read.end(),
                     [&](const Read& r) { return r.holds_own || read_gap < mark_gap(r.disc, ink); });
}

bool frame_strikes(const TextExtent& box, double left) {
  const TextExtent ink = ink_of(box);
  // The frame's line within kFrameGap of the letters reads as their edge,
  // the label as cut by it: a label keeps that far from it on either side.
  auto through = [](double lo, double hi, double edge) {
    return lo < edge + (kFrameGap + kWrittenRounding) && hi > edge - (kFrameGap + kWrittenRounding);
  };
  const bool across = ink.right > left && ink.left < kPlotRight;
  const bool along = ink.bottom > kPlotTop && ink.top < kPlotBottom;
  return (across && (through(ink.top, ink.bottom, kPlotTop) || through(ink.top, ink.bottom, kPlotBottom))) ||
         (along && (through(ink.left, ink.right, left) || through(ink.left, ink.right, kPlotRight)));
}

bool line_lies_under(const std::vector<InkSegment>& lower, const std::vector<InkSegment>& upper, double within) {
  if (lower.empty() || upper.empty()) return false;
  // The upper line's box, grown by the reach: a point outside it is seen.
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const InkSegment& s : upper) {
    left = std::min({left, s.x1, s.x2});
    right = std::max({right, s.x1, s.x2});
    top = std::min({top, s.y1, s.y2});
    bottom = std::max({bottom, s.y1, s.y2});
  }
  auto covered = [&](double x, double y) {
    if (x < left - within || x > right + within || y < top - within || y > bottom + within) return false;
    return std::any_of(upper.begin(), upper.end(),
                       [&](const InkSegment& s) { return point_piece_distance(x, y, s) <= within; });
  };
  for (const InkSegment& s : lower) {
    const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    if (!std::isfinite(length)) return false;
    const int steps = std::max(1, static_cast<int>(std::min(length, 4000.0) / 2));
    for (int k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      if (!covered(s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1))) return false;
    }
  }
  return true;
}

std::vector<size_t> lines_covering(const std::vector<InkSegment>& lower,
                                   const std::vector<const std::vector<InkSegment>*>& uppers, double within) {
  if (lower.empty()) return {};
  // Each upper line's box, grown by the reach: a point outside it is not
  // near that line.
  struct Bounds {
    double left, top, right, bottom;
  };
  std::vector<Bounds> boxes;
  for (const std::vector<InkSegment>* upper : uppers) {
    Bounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const InkSegment& s : *upper) {
      box.left = std::min({box.left, s.x1, s.x2});
      box.right = std::max({box.right, s.x1, s.x2});
      box.top = std::min({box.top, s.y1, s.y2});
      box.bottom = std::max({box.bottom, s.y1, s.y2});
    }
    boxes.push_back(box);
  }
  std::vector<bool> taking(uppers.size(), false);
  auto take = [&](double x, double y) {
    for (size_t u = 0; u < uppers.size(); ++u) {
      const Bounds& b = boxes[u];
      if (x < b.left - within || x > b.right + within || y < b.top - within || y > b.bottom + within) continue;
      if (std::any_of(uppers[u]->begin(), uppers[u]->end(),
                      [&](const InkSegment& s) { return point_piece_distance(x, y, s) <= within; })) {
        taking[u] = true;
        return true;
      }
    }
    return false;
  };
  for (const InkSegment& s : lower) {
    const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    if (!std::isfinite(length)) return {};
    const int steps = std::max(1, static_cast<int>(std::min(length, 4000.0) / 2));
    for (int k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      if (!take(s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1))) return {};
    }
  }
  std::vector<size_t> out;
  for (size_t u = 0; u < taking.size(); ++u)
    if (taking[u]) out.push_back(u);
  return out;
}

bool pieces_meet(const InkSegment& a, const InkSegment& b) {
  auto side = [](const InkSegment& s, double x, double y) {
    return (s.x2 - s.x1) * (y - s.y1) - (s.y2 - s.y1) * (x - s.x1);
  };
  // Pieces on one line meet only where they overlap.
  const bool boxes_overlap = std::max(std::min(a.x1, a.x2), std::min(b.x1, b.x2)) <=
                                 std::min(std::max(a.x1, a.x2), std::max(b.x1, b.x2)) &&
                             std::max(std::min(a.y1, a.y2), std::min(b.y1, b.y2)) <=
                                 std::min(std::max(a.y1, a.y2), std::max(b.y1, b.y2));
  return boxes_overlap && side(a, b.x1, b.y1) * side(a, b.x2, b.y2) <= 0 &&
         side(b, a.x1, a.y1) * side(b, a.x2, a.y2) <= 0;
}

bool leader_clear(const InkSegment& leader, const MarkDisc& own, const std::vector<TextExtent>& texts,
                  const std::vector<InkSegment>& leaders, const std::vector<MarkDisc>& marks) {
  for (const TextExtent& t : texts)
    if (segment_meets_box(leader, t)) return false;
  for (const InkSegment& other : leaders)
    if (pieces_meet(leader, other)) return false;
  for (const MarkDisc& m : marks)
    if (!same_mark(m, own) && segment_meets_box(leader, {m.x - m.r, m.y - m.r, m.x + m.r, m.y + m.r})) return false;
  return true;
}

namespace {

// The box grown by `by` pixels on every side.
TextExtent grown_by(const TextExtent& box, double by) {
  return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// The lines of a stretch of the figure's rows, kept by bands of 16 rows, so
// that a box looks only at those that pass its own rows.
class LineBands {
 public:
  LineBands(double top, double bottom)
      : first_(std::floor(top / kBand)),
        bands_(static_cast<size_t>(std::floor(bottom / kBand) - first_) + 1) {}

  void add(const InkSegment& s) {
    for (size_t b = band(std::min(s.y1, s.y2)); b <= band(std::max(s.y1, s.y2)); ++b) bands_[b].push_back(s);
  }

  // Whether a line crosses the box grown by a line's half width.
  bool cross(const TextExtent& room) const {
    const TextExtent grown = grown_by(room, kLineHalfWidth);
    for (size_t b = band(grown.top); b <= band(grown.bottom); ++b)
      for (const InkSegment& s : bands_[b])
        if (std::max(s.x1, s.x2) >= grown.left && std::min(s.x1, s.x2) <= grown.right && segment_meets_box(s, grown))
          return true;
    return false;
  }

 private:
  static constexpr double kBand = 16;
  size_t band(double y) const {
    return static_cast<size_t>(std::clamp(std::floor(y / kBand) - first_, 0.0, double(bands_.size() - 1)));
  }
  double first_;
  std::vector<std::vector<InkSegment>> bands_;
};

// Whether a label's box stands within kLeaderReach of its mark, where a
// reader follows its leader back.
bool within_reach(const MarkDisc& own, const TextExtent& box) {
  const double dx = std::max({box.left - own.x, 0.0, own.x - box.right});
  const double dy = std::max({box.top - own.y, 0.0, own.y - box.bottom});
  return std::hypot(dx, dy) <= kLeaderReach;
}

// The spots of spots_around for a text `width` pixels wide that rises
// `above` its baseline and falls `below` it, those only whose box lies
// within `reach` of (px, py), nearest first.
std::vector<LabelSpot> spots_within(double px, double py, double width, double above, double below, double reach) {
  std::vector<std::pair<double, LabelSpot>> scored;
  for (double y = kSpotStep * 2; y <= kFigureHeight - kSpotStep / 2; y += kSpotStep) {
    const double dy = std::max({y - above - py, 0.0, py - y - below});
    if (dy > reach) continue;
    for (double x = kSideMargin; x + width <= kFigureWidth - kSideMargin; x += kSpotStep) {
      const double dx = std::max({x - px, 0.0, px - x - width});
      if (dx * dx + dy * dy <= reach * reach) scored.push_back({dx * dx + dy * dy, LabelSpot{x, y, "start"}});
    }
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LabelSpot> spots;
  spots.reserve(scored.size());
  for (const auto& [distance, spot] : scored) spots.push_back(spot);
  return spots;
}

// Whether a label's box away from the mark `own` stands as a label a
// leader away must, whatever lines run under it: it keeps kLedSpotRoom
// from every leader drawn before and `dot_room` from every dot, covers no
// text and no mark, stands out of the frame's way and nearer its mark than
// any other, and its leader, where it has one, runs over no text, no other
// mark and no leader (leader_clear).
bool led_spot_clear(const TextExtent& box, const MarkDisc& own, double left, const std::vector<TextExtent>& texts,
                    const std::vector<InkSegment>& leaders, const std::vector<MarkDisc>& marks,
                    const std::vector<TextExtent>& dots, double dot_room) {
  const TextExtent room = grown_by(box, kLedSpotRoom);
  if (meets_any(grown_by(box, dot_room), dots) || box_crossed(room, leaders) || meets_any(box, texts) ||
      !clear_of_marks(box, marks) || frame_strikes(box, left) || !nearest_to(box, own, marks))
    return false;
  const std::optional<InkSegment> leader = leader_piece(own.x, own.y, own.r, box, own.r + 6);
  return !leader || leader_clear(*leader, own, texts, leaders, marks);
}

}  // namespace

std::vector<LabelSpot> spots_around(double px, double py, std::string_view text, std::string_view cls) {
  const FigureFont font = class_font(cls);
  return spots_within(px, py, figure_text_width(text, font), kTextAscent * font.size, kTextDescent * font.size,
                      std::numeric_limits<double>::infinity());
}

std::optional<LabelSpot> led_label_spot(const MarkDisc& own, std::string_view text, std::string_view cls, double left,
                                        const std::vector<TextExtent>& texts, const std::vector<InkSegment>& lines,
                                        const std::vector<InkSegment>& leaders, const std::vector<MarkDisc>& marks,
                                        const std::vector<TextExtent>& dots, const std::vector<InkSegment>& across,
                                        LedReach reach_of) {
  const bool anywhere = reach_of != LedReach::Near;
  if (!std::isfinite(own.x) || !std::isfinite(own.y)) return std::nullopt;
  const FigureFont font = class_font(cls);
  const double w = figure_text_width(text, font);
  const double above = kTextAscent * font.size, below = kTextDescent * font.size;
  // Only the lines and dots that pass near the mark can lie under a label
  // within reach of it (anywhere in the figure: all of them).
  const double margin = kLedSpotRoom + kLineHalfWidth + 1;
  const TextExtent reach =
      anywhere ? TextExtent{-margin, -margin, kFigureWidth + margin, kFigureHeight + margin}
               : TextExtent{own.x - kLeaderReach - w - margin, own.y - kLeaderReach - above - margin,
                            own.x + kLeaderReach + w + margin, own.y + kLeaderReach + above + margin};
  std::vector<InkSegment> near;
  for (const InkSegment& s : lines)
    if (std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2) &&
        std::max(s.x1, s.x2) >= reach.left && std::min(s.x1, s.x2) <= reach.right &&
        std::max(s.y1, s.y2) >= reach.top && std::min(s.y1, s.y2) <= reach.bottom)
      near.push_back(s);
  std::vector<TextExtent> near_dots;
  for (const TextExtent& d : dots)
    if (extents_meet(d, reach)) near_dots.push_back(d);
  // So do only the lines of data there cross a leader to it.
  std::vector<InkSegment> near_across;
  for (const InkSegment& s : across)
    if (std::max(s.x1, s.x2) >= reach.left && std::min(s.x1, s.x2) <= reach.right &&
        std::max(s.y1, s.y2) >= reach.top && std::min(s.y1, s.y2) <= reach.bottom)
      near_across.push_back(s);
  LineBands bands(reach.top, reach.bottom);
  for (const InkSegment& s : near) bands.add(s);
  const double farthest = reach_of == LedReach::Figure ? std::numeric_limits<double>::infinity() : kLeaderReach;
  const std::vector<LabelSpot> spots = spots_within(own.x, own.y, w, above, below, farthest);
  // Inside the plot first, within a leader's reach, where a label reads
  // with its mark; beside the plot only after, its leader crossing no line.
  for (const bool outside : {false, true}) {
    for (const LabelSpot& spot : spots) {
      const TextExtent box{spot.x, spot.y - above, spot.x + w, spot.y + below};
      const bool inside =
          box.left >= left && box.right <= kPlotRight && box.top >= kPlotTop && box.bottom <= kPlotBottom;
      // Beside the plot, in its rows: over it, in the band of the headline
      // and the legend, a label reads as part of the title, and under it as
      // part of the x axis's label.
      const bool in_figure = box.left >= kSideMargin && box.right <= kFigureWidth - kSideMargin &&
                             box.top >= kPlotTop && box.bottom <= kPlotBottom;
      if (outside ? (reach_of != LedReach::Figure || inside || !in_figure) : !inside) continue;
      if (!outside && !within_reach(own, box)) continue;
      // Its leader crosses no line of data, inside the plot as beside it
      // (one across a curve reads as another line of the plot), and beside
      // it no line at all; looked at first, as round a mark ringed by curves
      // it rules out most spots at once.
      if (const std::optional<InkSegment> leader = leader_piece(own.x, own.y, own.r, box, own.r + 6))
        if (leader_crosses(*leader, near_across) ||
            (outside &&
             std::any_of(near.begin(), near.end(), [&](const InkSegment& s) { return pieces_meet(*leader, s); })))
          continue;
      if (bands.cross(grown_by(box, kLedSpotRoom)) ||
          !led_spot_clear(box, own, left, texts, leaders, marks, near_dots, kLedSpotRoom))
        continue;
      return spot;
    }
  }
  return std::nullopt;
}

std::optional<LabelSpot> free_label_spot(const MarkDisc& own, std::string_view text, std::string_view cls,
                                         double left, const std::vector<TextExtent>& texts,
                                         const std::vector<InkSegment>& lines, const std::vector<InkSegment>& leaders,
                                         const std::vector<MarkDisc>& marks, const std::vector<TextExtent>& dots) {
  if (!std::isfinite(own.x) || !std::isfinite(own.y)) return std::nullopt;
  const FigureFont font = class_font(cls);
  const double w = figure_text_width(text, font);
  const double above = kTextAscent * font.size, below = kTextDescent * font.size;
  // Every row of the figure, and a band above it.
  LineBands bands(-16, kFigureHeight);
  for (const InkSegment& s : lines)
    if (std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2)) bands.add(s);
  // Within two leaders' reach: further off, over the rest of the plot, it
  // reads as a label of what it stands by.
  for (const LabelSpot& spot : spots_within(own.x, own.y, w, above, below, 2 * kLeaderReach)) {
    const TextExtent box{spot.x, spot.y - above, spot.x + w, spot.y + below};
    if (box.left < left || box.right > kPlotRight || box.top < kPlotTop || box.bottom > kPlotBottom) continue;
    const TextExtent room = grown_by(box, kLedSpotRoom);
    if (bands.cross(room) || meets_any(room, dots) || box_crossed(room, leaders) || meets_any(box, texts) ||
        !clear_of_marks(box, marks) || frame_strikes(box, left) || !nearest_to(box, own, marks))
      continue;
    return spot;
  }
  return std::nullopt;
}

std::optional<LabelSpot> least_covering_spot(const MarkDisc& own, std::string_view text, std::string_view cls,
                                             double left, const std::vector<TextExtent>& texts,
                                             const std::vector<InkSegment>& lines,
                                             const std::vector<InkSegment>& leaders,
                                             const std::vector<MarkDisc>& marks, const std::vector<TextExtent>& dots,
                                             const std::optional<TextExtent>& current,
                                             const std::vector<InkSegment>& across) {
  if (!std::isfinite(own.x) || !std::isfinite(own.y)) return std::nullopt;
  auto covered_by = [&](const TextExtent& box) { return length_under(grown_by(box, kLineHalfWidth), lines); };
  // A label over a dot hides what the dot marks, as no length of line under
  // another spot does: where the label would stand on one, any spot clear
  // of the dots is taken, the one the lines run the shortest way under;
  // so is any where it has no spot of its own.
  const bool on_dot = current && meets_any(*current, dots);
  const double under = !current || on_dot ? std::numeric_limits<double>::infinity() : covered_by(*current);
  const FigureFont font = class_font(cls);
  const double w = figure_text_width(text, font);
  const double above = kTextAscent * font.size, below = kTextDescent * font.size;
  // A spot within reach, and a leader to it, lie within this box round the
  // mark: only the lines there run under the one or across the other.
  const double reach = kLeaderReach + w + above + below + kLineHalfWidth;
  auto near_of = [&](const std::vector<InkSegment>& all) {
    std::vector<InkSegment> out;
    for (const InkSegment& s : all)
      if (std::max(s.x1, s.x2) >= own.x - reach && std::min(s.x1, s.x2) <= own.x + reach &&
          std::max(s.y1, s.y2) >= own.y - reach && std::min(s.y1, s.y2) <= own.y + reach)
        out.push_back(s);
    return out;
  };
  const std::vector<InkSegment> near_lines = near_of(lines), near_across = near_of(across);
  std::optional<LabelSpot> best;
  double least = under - kLessCovered;
  for (const LabelSpot& spot : spots_within(own.x, own.y, w, above, below, kLeaderReach)) {
    const TextExtent box{spot.x, spot.y - above, spot.x + w, spot.y + below};
    if (box.left < left || box.right > kPlotRight || box.top < kPlotTop || box.bottom > kPlotBottom) continue;
    // Its leader crosses no line of data on its way (looked at first: round
    // a mark ringed by curves it rules out most spots at once).
    const std::optional<InkSegment> leader = leader_piece(own.x, own.y, own.r, box, own.r + 6);
    if (leader && leader_crosses(*leader, near_across)) continue;
    const double covered = length_under(grown_by(box, kLineHalfWidth), near_lines);
    // The dots are kept off by the bare box, not with the room a leader's
    // label keeps elsewhere: where lines lie everywhere, a spot that close
    // to a dot still reads clear of it, and turning it down leaves the
    // label where it would stand otherwise, over the lines and often over
    // the dots themselves.
    if (!(covered < least) || !led_spot_clear(box, own, left, texts, leaders, marks, dots, 0)) continue;
    // Off a dot, or where it had no spot, the label is tied to its mark by
    // a leader a reader sees: one that runs under a curve all the way
    // leaves the label standing by itself, where it reads as another
    // point's.
    if ((on_dot || !current) && leader && line_lies_under({*leader}, near_lines, kLineHalfWidth)) continue;
    best = spot;
    least = covered;
  }
  return best;
}

}  // namespace vq
