// How the figure checks of figure_checks.h read a figure's document: its
// tags, texts, paths and frames, and the ink and axes of its plots.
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

// Walks the path data one command at a time. x and y hold the current point without the offset,
// and dx and dy are added only to the points put out. "M0 0H10V5Z" with an offset of (2, 3) gives
// (2, 3), (12, 3), (12, 8), (2, 3). Only M, L, H, V and Z in capitals are read: at another letter,
// or a number that is lacking, the walk stops and returns the points read so far.
std::vector<std::vector<std::pair<double, double>>> path_subpaths(const std::string& d, double dx, double dy) {
  std::vector<std::vector<std::pair<double, double>>> out;
  double x = 0, y = 0, sx = 0, sy = 0;
  char command = 0;
  const char* p = d.c_str();
  // Reads one number and moves p past it. Where none stands, p has moved past blanks and commas
  // only, and the false ends the walk in the branches below.
  auto number = [&](double& v) {
    while (*p == ' ' || *p == ',') ++p;
    char* end = nullptr;
    v = std::strtod(p, &end);
    if (end == p) return false;
    p = end;
    return true;
  };
  while (true) {
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '\0') return out;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
      // Kept from one pass to the next, so that numbers with no letter before them repeat the last
      // command.
      command = *p++;
      if (command == 'Z') {
        // Closed: the current point is the subpath's start again.
        if (!out.empty() && !out.back().empty()) out.back().push_back(out.back().front());
        // H and V set one coordinate and take the other from the current point, so both must be
        // back at the start before a command that follows the Z.
        x = sx;
        y = sy;
        continue;
      }
    }
    double a = 0, b = 0;
    if (command == 'M' && number(a) && number(b)) {
      out.push_back({{a + dx, b + dy}});
      x = sx = a;
      y = sy = b;
      // Further pairs after an M are line ends: "M0 0 5 5" draws a line to (5, 5).
      command = 'L';
      continue;
    }
    // A line before the first M has no subpath to join.
    if (out.empty()) return out;
    if (command == 'L' && number(a) && number(b)) {
      x = a;
      y = b;
    } else if (command == 'H' && number(a)) {
      x = a;
    } else if (command == 'V' && number(a)) {
      y = a;
    } else {
      return out;
    }
    out.back().push_back({x + dx, y + dy});
  }
}

// Adds to `out` without clearing it, so that a caller can gather several paths. A subpath of n
// points gives n - 1 segments, and one of a single point gives none; separate subpaths are not
// joined.
void path_segments(const std::string& d, double dx, double dy, int panel, std::vector<Segment>& out) {
  for (const auto& points : path_subpaths(d, dx, dy))
    for (size_t i = 1; i < points.size(); ++i)
      out.push_back({points[i - 1].first, points[i - 1].second, points[i].first, points[i].second, panel});
}

// The key takes in the blank before the name and the quote after it, so that asking for "x" does
// not find "cx" or "x1". The value comes back as written, entities and all. An attribute that is
// absent and one that is empty both give an empty string.
std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  const size_t start = at + key.size();
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

// `otherwise` stands in only for an absent or empty attribute. Text that does not begin with a
// number reads as 0, and what follows a number is passed over: "12px" gives 12.
double number_attribute(std::string_view tag, std::string_view name, double otherwise) {
  const std::string text = attribute(tag, name);
  return text.empty() ? otherwise : std::strtod(text.c_str(), nullptr);
}

// Decodes in a single pass and never reads its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". Tags inside the content are dropped and their inner text kept; an entity that is not in
// the table stays as written.
std::string decoded_text(std::string_view content) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] == '<') {
      // Leaves i on the '>' for the loop to step past. Without the min, an unclosed tag would set
      // i to npos, and the loop's increment would wrap it round to 0 and begin again.
      i = std::min(content.find('>', i), content.size());
      continue;
    }
    const auto entity = std::find_if(std::begin(kEntities), std::end(kEntities),
                                     [&](const auto& e) { return content.substr(i).starts_with(e.first); });
    if (entity == std::end(kEntities)) {
      out.push_back(content[i]);
    } else {
      out.push_back(entity->second);
      i += entity->first.size() - 1;
    }
  }
  return out;
}

// Takes the first translate and the first rotate, each by itself: "translate(30,40) rotate(-90)"
// gives 30, 40 and -90. The 10 and the 7 are the lengths of the two words with their brackets. A
// translate with one number gives dy 0, and a centre given to rotate is not read.
Transform parse_transform(const std::string& text) {
  Transform t;
  if (const size_t at = text.find("translate("); at != std::string::npos) {
    char* end = nullptr;
    t.dx = std::strtod(text.c_str() + at + 10, &end);
    while (*end == ',' || *end == ' ') ++end;
    t.dy = std::strtod(end, nullptr);
  }
  if (const size_t at = text.find("rotate("); at != std::string::npos) t.rotate = std::strtod(text.c_str() + at + 7, nullptr);
  return t;
}

// Works out the box in the text's own directions, u along the line and v across it, then turns it
// onto the page. A middle anchor at x = 100 with width 40 has lead 20 and spans 80 to 120. Only
// quarter turns are told apart; at another angle the box is that of upright text.
Box text_box(double x, double y, double width, double size, std::string_view anchor, double rotate) {
  const double lead = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
  // Along the line: from -lead to width - lead; across it: from -ascent to
  // +descent (down the page when upright).
  const double u0 = -lead, u1 = width - lead, v0 = -kAscent * size, v1 = kDescent * size;
  // At -90 the text runs up the page, so u counts against y and the ascent lies to the left: a
  // start anchor at y = 200 with width 40 spans 160 to 200. At 90 both directions are reversed.
  if (std::fabs(rotate + 90) < 1e-9) return {x + v0, y - u1, x + v1, y - u0};
  if (std::fabs(rotate - 90) < 1e-9) return {x - v1, y + u0, x - v0, y + u1};
  return {x + u0, y + v0, x + u1, y + v1};
}

// Goes through the tags in document order and sorts what is drawn into frames, backings, marks,
// dots, lines and texts, in pixels of the whole figure. The order of the branches matters, since a
// tag goes to the first that fits: a frame filled with the paper colour counts as a frame and not
// as a backing.
FigureLayout figure_layout(std::string_view svg) {
  FigureLayout layout;
  layout.svg = std::string(svg);
  TagScope scope;
  const std::string_view root = svg.substr(0, svg.find('>'));
  const double root_size = number_attribute(root, "font-size", 12);
  layout.width = number_attribute(root, "width", 520);
  layout.height = number_attribute(root, "height", 340);
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    // Copied before scope.follow takes the tag in, so the offsets and panel are those in force
    // ahead of this tag.
    const TagScope::Group g = scope.group();
    auto content = [&](std::string_view end_tag) {
      const size_t end = svg.find(end_tag, close);
      return svg.substr(close + 1, end == std::string_view::npos ? 0 : end - close - 1);
    };
    // Every tag is kept here, closing tags too, whether or not a branch below has a use for it.
    layout.elements.push_back({std::string(tag), g.dx, g.dy, g.panel, tag.starts_with("<text") ? decoded_text(content("</text>")) : ""});
    if (scope.follow(tag)) {
      // A group or a clip path.
    } else if (tag.starts_with("<desc")) {
      layout.caption = decoded_text(content("</desc>"));
    } else if (tag.starts_with("<rect") && (scope.in_clip || attribute(tag, "class") == "vqp-f")) {
      // Both the clip's rectangle and the drawn frame land here, so a plot that has both gives two
      // entries in `frames`.
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      layout.frames.push_back({x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")});
    } else if (tag.starts_with("<rect") && attribute(tag, "fill") == kPaper) {
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      layout.backings.push_back({x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class") == "vqp-m") {
      layout.marks.push_back({g.dx + number_attribute(tag, "cx"), g.dy + number_attribute(tag, "cy")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class").starts_with("vqp-d") &&
               number_attribute(tag, "r") == 6) {
      // A vqp-d circle of another radius matches no later branch and is found only in `elements`.
      layout.dots.push_back({g.dx + number_attribute(tag, "cx"), g.dy + number_attribute(tag, "cy")});
    } else if (tag.starts_with("<circle") && attribute(tag, "class").starts_with("vqp-c")) {
      // An outline, as 32 straight pieces.
      const double cx = g.dx + number_attribute(tag, "cx"), cy = g.dy + number_attribute(tag, "cy");
      const double r = number_attribute(tag, "r");
      // The chords stay within about 0.005 of the radius from the true circle: less than half a
      // pixel for a radius of 100.
      for (int k = 0; k < 32; ++k) {
        const double a0 = 2 * M_PI * k / 32, a1 = 2 * M_PI * (k + 1) / 32;
        layout.lines.push_back(
            {cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), g.panel});
      }
    } else if (tag.starts_with("<path") && !scope.in_clip && attribute(tag, "class") != "vqp-g") {
      path_segments(attribute(tag, "d"), g.dx, g.dy, g.panel, layout.lines);
    } else if (tag.starts_with("<line") && attribute(tag, "class") != "vqp-g") {
      layout.lines.push_back({g.dx + number_attribute(tag, "x1"), g.dy + number_attribute(tag, "y1"),
                              g.dx + number_attribute(tag, "x2"), g.dy + number_attribute(tag, "y2"), g.panel});
    } else if (tag.starts_with("<text")) {
      DrawnText t;
      t.cls = attribute(tag, "class");
      t.text = decoded_text(content("</text>"));
      t.anchor = attribute(tag, "text-anchor");
      if (t.anchor.empty()) t.anchor = "start";
      const Transform turn = parse_transform(attribute(tag, "transform"));
      // x and y are added without being turned, so the sum is the anchor of a rotated text only
      // where its place is given by the translate and its x and y are 0.
      t.x = g.dx + turn.dx + number_attribute(tag, "x");
      t.y = g.dy + turn.dy + number_attribute(tag, "y");
      t.rotated = turn.rotate != 0;
      t.panel = g.panel;
      t.halo = attribute(tag, "paint-order") == "stroke" && attribute(tag, "stroke") == kPaper &&
               number_attribute(tag, "stroke-width") >= 2;
      // A text without a font-size of its own falls back on the root's. The width and the box then
      // both use the font that class_font returns, so the two agree.
      const FigureFont font = class_font(t.cls, number_attribute(tag, "font-size", root_size));
      t.box = text_box(t.x, t.y, figure_text_width(t.text, font), font.size, t.anchor, turn.rotate);
      if (!t.text.empty()) layout.texts.push_back(std::move(t));
    }
  }
  return layout;
}

// Keeps document order and repeated texts. The class must match as a whole, so a text carrying a
// second class name is not found.
std::vector<std::string> texts_of_class(const FigureLayout& layout, std::string_view cls) {
  std::vector<std::string> out;
  for (const DrawnText& t : layout.texts)
    if (t.cls == cls) out.push_back(t.text);
  return out;
}

// Works in two steps: the walk over the tags gathers frames, grid lines, drawn elements and tick
// labels, and only then are the labels matched to grid lines. A label may stand in the document
// before its line, so matching during the walk could miss it.
PlotInk plot_ink(std::string_view svg) {
  PlotInk ink;
  const std::string_view root = svg.substr(0, svg.find('>'));
  ink.id = attribute(root, "aria-labelledby");
  // Takes the "-t" off the title's id: "fig3-t" becomes "fig3".
  if (ink.id.ends_with("-t")) ink.id.resize(ink.id.size() - 2);
  TagScope scope;
  struct Label {
    int panel;
    bool x;
    double along;  // x of an x tick's label, y of a y tick's baseline
    double value;
  };
  std::vector<Label> tick_labels;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    const TagScope::Group g = scope.group();
    const std::string cls = attribute(tag, "class");
    if (scope.follow(tag) || scope.in_clip) {
      continue;
    } else if (tag.starts_with("<rect") && cls == "vqp-f") {
      const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
      ink.frames.push_back({g.panel, {x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")}});
    } else if (tag.starts_with("<line") && cls == "vqp-g") {
      const double x1 = g.dx + number_attribute(tag, "x1"), x2 = g.dx + number_attribute(tag, "x2");
      const double y1 = g.dy + number_attribute(tag, "y1");
      // An upright grid line marks a tick of the x axis, and a level one a tick of the y axis.
      // Both ends add the same offset, so equal attributes compare equal exactly.
      const bool x_tick = x1 == x2;
      auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                               [&](const PlotAxis& a) { return a.panel == g.panel && a.x == x_tick; });
      // The axis is made by whichever comes first, a grid line or the axis label; the branch for
      // labels below does the same.
      if (axis == ink.axes.end()) axis = ink.axes.insert(ink.axes.end(), PlotAxis{g.panel, x_tick, {}, {}});
      // A grid line drawn in pieces (stopping short of a label) is one line.
      const double px = x_tick ? x1 : y1;
      if (std::none_of(axis->ticks.begin(), axis->ticks.end(), [&](const AxisTick& t) { return t.px == px; }))
        axis->ticks.push_back({px, std::nullopt});
    } else if (tag.starts_with("<text") && (cls == "vqp-t" || cls == "vqp-l")) {
      const size_t end = svg.find("</text>", close);
      const std::string text = decoded_text(svg.substr(close + 1, end == std::string_view::npos ? 0 : end - close - 1));
      const Transform turn = parse_transform(attribute(tag, "transform"));
      const std::string anchor = attribute(tag, "text-anchor");
      const double x = g.dx + turn.dx + number_attribute(tag, "x"), y = g.dy + turn.dy + number_attribute(tag, "y");
      if (cls == "vqp-l") {
        // An axis label that is not turned belongs to the x axis, a turned one to the y axis.
        const bool x_label = turn.rotate == 0;
        auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                                 [&](const PlotAxis& a) { return a.panel == g.panel && a.x == x_label; });
        if (axis == ink.axes.end()) axis = ink.axes.insert(ink.axes.end(), PlotAxis{g.panel, x_label, {}, {}});
        // A label wrapped onto two lines reads as one.
        axis->label = axis->label.empty() ? text : axis->label + " " + text;
      } else if (turn.rotate == 0 && is_number_text(text) && (anchor == "middle" || anchor == "end")) {
        // The anchor tells the axes apart: x tick labels are centred on their line, y tick labels
        // end beside theirs. Taking 5 from a y label's baseline gives the height of its line, so a
        // baseline at 105 looks for a line at 100.
        tick_labels.push_back({g.panel, anchor == "middle", anchor == "middle" ? x : y - 5, std::strtod(text.c_str(), nullptr)});
      }
    } else if (tag.starts_with("<line") && cls.starts_with("vqp-c")) {
      // A straight line drawn as a line element (the vectors of the points
      // figure) is a path of one segment.
      InkElement e;
      e.tag = "path";
      e.cls = cls;
      e.dashed = !attribute(tag, "stroke-dasharray").empty();
      e.panel = g.panel;
      e.subpaths = {{{g.dx + number_attribute(tag, "x1"), g.dy + number_attribute(tag, "y1")},
                     {g.dx + number_attribute(tag, "x2"), g.dy + number_attribute(tag, "y2")}}};
      ink.elements.push_back(std::move(e));
    } else if (tag.starts_with("<path") || tag.starts_with("<circle") || tag.starts_with("<rect")) {
      InkElement e;
      e.tag = tag.starts_with("<path") ? "path" : tag.starts_with("<circle") ? "circle" : "rect";
      e.cls = cls;
      e.fill = attribute(tag, "fill");
      e.dashed = !attribute(tag, "stroke-dasharray").empty();
      e.panel = g.panel;
      // A shape is a legend key when the legend's text follows it with nothing between, not even a
      // blank.
      e.key = svg.substr(close + 1).starts_with("<text class=\"vqp-lt\"");
      if (e.tag == "path") {
        e.subpaths = path_subpaths(attribute(tag, "d"), g.dx, g.dy);
        // A vqp-d path straight after a vqp-c path is taken as the head of an arrow, and the
        // earlier path as its shaft. This must run before the head itself is added, while back()
        // is still the shaft. Grid lines and texts never enter `elements`, so they do not part the
        // two.
        if (cls.starts_with("vqp-d") && !ink.elements.empty() && ink.elements.back().tag == "path" &&
            ink.elements.back().cls.starts_with("vqp-c"))
          ink.elements.back().arrow_shaft = true;
      } else if (e.tag == "circle") {
        e.cx = g.dx + number_attribute(tag, "cx");
        e.cy = g.dy + number_attribute(tag, "cy");
        e.r = number_attribute(tag, "r");
      } else {
        const double x = g.dx + number_attribute(tag, "x"), y = g.dy + number_attribute(tag, "y");
        e.rect = {x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")};
      }
      ink.elements.push_back(std::move(e));
    }
  }
  // Each tick label names the grid line nearest it: a y label stands 5
  // below its line, an x label under it (moved inward at the figure's edge).
  for (PlotAxis& axis : ink.axes) std::sort(axis.ticks.begin(), axis.ticks.end(), [](const AxisTick& a, const AxisTick& b) { return a.px < b.px; });
  for (const Label& l : tick_labels) {
    auto axis = std::find_if(ink.axes.begin(), ink.axes.end(),
                             [&](const PlotAxis& a) { return a.panel == l.panel && a.x == l.x; });
    // An axis known only from its label has no ticks, and its tick labels are dropped.
    if (axis == ink.axes.end() || axis->ticks.empty()) continue;
    AxisTick* nearest = &axis->ticks.front();
    for (AxisTick& t : axis->ticks)
      if (std::fabs(t.px - l.along) < std::fabs(nearest->px - l.along)) nearest = &t;
    // A label with no line within reach is dropped and leaves the ticks without a value. A y label
    // sought at 100 names a line at 100.5 but not one at 102. Where two labels reach the same
    // line, the later one in the document holds.
    if (std::fabs(nearest->px - l.along) <= (l.x ? 40 : 1)) nearest->value = l.value;
  }
  return ink;
}

Box grown(const Box& b, double by) { return {b.left - by, b.top - by, b.right + by, b.bottom + by}; }

// Tells whether an element puts visible data inside the frame, with half a pixel allowed around
// it. The class decides what counts as data, and dashed paths are left out. Each kind of element
// has its own test: a path by its segments, a circle by its centre, and a rectangle by its
// overlap.
bool draws_data(const InkElement& e, const Box& frame) {
  const Box inside = grown(frame, 0.5);
  if (e.tag == "path") {
    if (e.dashed || !(e.cls.starts_with("vqp-c") || e.cls.starts_with("vqp-d") || e.cls == "vqp-m")) return false;
    for (const auto& sub : e.subpaths)
      for (size_t i = 1; i < sub.size(); ++i) {
        const InkSegment s{sub[i - 1].first, sub[i - 1].second, sub[i].first, sub[i].second};
        // A segment of no length is passed over, so a path that stays on one point does not count
        // as data.
        if ((s.x1 != s.x2 || s.y1 != s.y2) &&
            segment_meets_box(s, TextExtent{inside.left, inside.top, inside.right, inside.bottom}))
          return true;
      }
    return false;
  }
  if (e.tag == "circle") {
    if (!(e.cls.starts_with("vqp-d") || e.cls == "vqp-m")) return false;
    // The box grows by the radius too, so a dot centred outside the frame still counts when its
    // edge reaches in.
    return box_holds(grown(inside, e.r), e.cx, e.cy);
  }
  const bool cell = e.cls.starts_with("vqp-b") || e.cls.starts_with("vqp-h") || e.cls.starts_with("vqp-s");
  const double w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
  // A cell of exactly 12 by 10 is not counted, wherever it lies.
  if (!cell || (w == 12 && h == 10)) return false;
  // A bar of a value 0, drawn half a pixel high at most, shows nothing.
  if (w <= 0.5 || h <= 0.5) return false;
  // A vqp-s rectangle as tall as the frame, to within a pixel, is a band behind the lines: in a
  // frame 234 high, heights from 233 up are left out.
  if (e.cls.starts_with("vqp-s") && h >= frame.bottom - frame.top - 1) return false;
  // The overlap must have some width and height; a cell that only touches the edge of the grown
  // frame does not count.
  return std::min(e.rect.right, inside.right) > std::max(e.rect.left, inside.left) &&
         std::min(e.rect.bottom, inside.bottom) > std::max(e.rect.top, inside.top);
}

// The head ends at the first full stop followed by a blank, so the point in "2.5" does not cut it,
// and the stop itself is dropped. A caption without such a stop is taken whole.
std::string caption_head(const std::string& caption) {
  std::string head = caption.substr(0, caption.find(". "));
  if (char_count(head) > 80) head = head.substr(0, 77) + "...";
  return head;
}

// Searches the caption once for each form, so labels from "The label" sentences come before those
// from "The labels" ones, whatever their order in the text. The blank that opens each form means
// that a sentence at the very start of the caption is not matched.
std::vector<std::string> said_left_out_labels(const std::string& caption) {
  std::vector<std::string> out;
  for (std::string_view head : {" The label \"", " The labels \""})
    for (size_t at = caption.find(head); at != std::string::npos; at = caption.find(head, at + 1)) {
      const size_t end = caption.find(" left out", at);
      if (end == std::string::npos) continue;
      // Every quoted text up to the verb.
      for (size_t open = caption.find('"', at); open != std::string::npos && open < end;) {
        // Quotes are taken in pairs, and a pair that closes after the verb is no label. Going on
        // from the quote after `close` keeps the words between two labels, such as "and", from
        // being read as one.
        const size_t close = caption.find('"', open + 1);
        if (close == std::string::npos || close > end) break;
        out.push_back(caption.substr(open + 1, close - open - 1));
        open = caption.find('"', close + 1);
      }
    }
  return out;
}

}  // namespace vq::figcheck
