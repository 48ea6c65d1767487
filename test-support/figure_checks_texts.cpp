// The figure checks of figure_checks.h that measure texts: numbers never cut,
// distinct tick labels, the request's mark on the plot, no text over another,
// legends and labels under bars whole, labels crossed by no line without a
// halo, every marked root labelled.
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

// A plain comparison takes any char, including the bytes of a UTF-8 sequence that are negative
// where char is signed, and does not depend on the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Judges the text before an ellipsis by its last character and, for a separator, exponent letter
// or sign, by what stands before that. A head ending in a space is not in a number, so a list such
// as "1, 2, ..." passes while "3.14..." does not.
bool ends_in_number(std::string_view head) {
  if (head.empty()) return false;
  const char last = head.back();
  if (is_digit(last)) return true;
  std::string_view rest = head.substr(0, head.size() - 1);
  // A fraction or a decimal point with its digits still to come.
  if ((last == '/' || last == '.') && !rest.empty() && is_digit(rest.back())) return true;
  // An exponent letter counts only straight after a digit: "2e" breaks off a number, "rate" does
  // not.
  if (last == 'e' || last == 'E') return !rest.empty() && is_digit(rest.back());
  if (last != '-' && last != '+') return false;
  // A sign inside an exponent, as in "1.5e-". The size test comes first because the digit is read
  // two places from the end.
  if (rest.size() >= 2 && (rest.back() == 'e' || rest.back() == 'E') && is_digit(rest[rest.size() - 2])) return true;
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  // Any other sign opens a number only where no operand precedes it. "y = -" leaves "y =" and
  // counts as cut; "x -" leaves "x", so the sign is a subtraction and no digits are lost.
  return rest.empty() || !(std::isalnum(static_cast<unsigned char>(rest.back())) || rest.back() == ')' ||
                           rest.back() == ']');
}

// A point needs a digit after it: ".5" is the rest of a number, a lone "." ends a sentence.
bool starts_in_number(std::string_view tail) {
  return !tail.empty() && (is_digit(tail[0]) || (tail[0] == '.' && tail.size() > 1 && is_digit(tail[1])));
}

// Looks at both sides of each ellipsis in a text and reports a text at most once, however many of
// its numbers are cut.
std::vector<std::string> cut_number_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    const std::string_view s = t.text;
    for (size_t at = 0;;) {
      // npos is the largest size_t, so the minimum is the nearer of the two spellings, and npos
      // only when neither is left.
      const size_t pos = std::min(s.find("...", at), s.find("\xE2\x80\xA6", at));
      if (pos == std::string_view::npos) break;
      at = pos + 3;  // both spellings take three bytes
      if (ends_in_number(s.substr(0, pos)) || starts_in_number(s.substr(at))) {
        faults.push_back("number cut: \"" + t.text + "\"");
        break;
      }
    }
  }
  return faults;
}

// True when strtod consumes the whole text. The empty text needs its own test, since there the end
// pointer equals the start and would pass.
bool is_number_text(const std::string& text) {
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

// Ticks have no axis of their own here, so they are grouped by how they are set: centred labels
// sharing a height form an x axis, labels ending at the same x form a y axis. Labels are compared
// as text, so "1" and "1.0" are distinct.
std::vector<std::string> repeated_tick_faults(const FigureLayout& layout) {
  // The key is panel, axis and the shared coordinate in tenths of a pixel; 290.04 and 290.0 both
  // give 2900 and fall in one group.
  std::map<std::tuple<int, std::string, long>, std::vector<std::string>> axes;
  for (const DrawnText& t : layout.texts) {
    if (t.cls != "vqp-t" || t.rotated || !is_number_text(t.text)) continue;
    if (t.anchor == "middle") axes[{t.panel, "x", std::lround(t.y * 10)}].push_back(t.text);
    if (t.anchor == "end") axes[{t.panel, "y", std::lround(t.x * 10)}].push_back(t.text);
  }
  std::vector<std::string> faults;
  for (const auto& [axis, labels] : axes) {
    // Sorting a copy brings equal labels together for adjacent_find, while the message lists them
    // in the order they were drawn.
    std::vector<std::string> sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) continue;
    std::string list;
    for (const std::string& l : labels) list += (list.empty() ? "" : ", ") + l;
    faults.push_back(std::get<1>(axis) + " tick labels repeat: " + list);
  }
  return faults;
}

std::vector<std::string> mark_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const auto& mark : layout.marks) {
    const double cx = mark.first, cy = mark.second;
    // A mark may lie in any frame of the figure, not just its own panel's. With no frames at all,
    // every mark is a fault.
    const bool inside = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return cx >= f.left - kMarkSlack && cx <= f.right + kMarkSlack && cy >= f.top - kMarkSlack &&
             cy <= f.bottom + kMarkSlack;
    });
    if (!inside) {
      char text[96];
      std::snprintf(text, sizeof text, "mark at (%.1f, %.1f) outside the plot area", cx, cy);
      faults.push_back(text);
    }
  }
  // Only a figure without a single mark is held against its caption; the first promise found is
  // reported and the other is not looked for.
  if (layout.marks.empty()) {
    for (std::string_view promise : {"Marked", "ring marks"}) {
      const size_t at = layout.caption.find(promise);
      if (at == std::string::npos) continue;
      // Quotes up to the end of the sentence. If no ". " follows, the length wraps to a huge value
      // and substr stops at the caption's end, which is why a final full stop is then dropped.
      std::string said = layout.caption.substr(at, layout.caption.find(". ", at) - at);
      if (said.ends_with('.')) said.pop_back();
      faults.push_back("no mark drawn, the caption says \"" + said + "\"");
      break;
    }
  }
  return faults;
}

// The shared width and height are negative for boxes that lie apart, and both must exceed the
// tolerance, so boxes that merely touch do not meet.
bool boxes_meet(const Box& a, const Box& b) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > kOverlapTolerance &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kOverlapTolerance;
}

// Compares each pair of texts once, across panels as well, because all boxes are measured against
// the one figure's width and height.
std::vector<std::string> overlap_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<DrawnText>& t = layout.texts;
  for (size_t i = 0; i < t.size(); ++i) {
    const Box& b = t[i].box;
    if (b.left < -kOverlapTolerance || b.top < -kOverlapTolerance || b.right > layout.width + kOverlapTolerance ||
        b.bottom > layout.height + kOverlapTolerance) {
      char where[96];
      std::snprintf(where, sizeof where, " (%s) at (%.1f, %.1f)-(%.1f, %.1f)", t[i].cls.c_str(), b.left, b.top,
                    b.right, b.bottom);
      faults.push_back("text beyond the figure: \"" + t[i].text + "\"" + where);
    }
    for (size_t j = i + 1; j < t.size(); ++j)
      if (boxes_meet(b, t[j].box))
        faults.push_back("text over text: \"" + t[i].text + "\" (" + t[i].cls + ") and \"" + t[j].text + "\" (" +
                         t[j].cls + ")");
  }
  return faults;
}

// Skips UTF-8 continuation bytes (binary 10xxxxxx), so an accented letter of two bytes counts as
// one character.
size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool has_ellipsis(std::string_view text) {
  return text.find("...") != std::string_view::npos || text.find("\xE2\x80\xA6") != std::string_view::npos;
}

// Splits at the first ellipsis. Spaces before it are dropped from the head, those after it stay in
// the tail: "alpha ...beta" gives "alpha" and "beta". A text without an ellipsis is all head.
std::pair<std::string, std::string> cut_parts(const std::string& text) {
  const size_t dots = std::min(text.find("..."), text.find("\xE2\x80\xA6"));
  if (dots == std::string::npos) return {text, ""};
  std::string head = text.substr(0, dots);
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return {head, text.substr(dots + 3)};
}

// Whether both labels could stand for the same full text. "growth...high" reads like "growth, very
// high", which starts and ends with its parts. When both are cut, the shorter head must begin the
// longer and the shorter tail must end the longer; an empty tail fits any other.
bool reads_alike(const std::string& cut, const std::string& other) {
  const auto [head, tail] = cut_parts(cut);
  const auto [other_head, other_tail] = cut_parts(other);
  const bool heads = other_head.starts_with(head) || head.starts_with(other_head);
  const bool tails = other_tail.ends_with(tail) || tail.ends_with(other_tail);
  if (has_ellipsis(other)) return heads && tails;
  return other.starts_with(head) && other.ends_with(tail);
}

std::vector<std::string> legend_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  const std::vector<DrawnText>& t = layout.texts;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].cls != "vqp-lt" || !has_ellipsis(t[i].text)) continue;
    // Only a label cut at its end has to fill the legend's length; one cut in the middle, with a
    // tail kept, is exempt.
    if (cut_parts(t[i].text).second.empty() && char_count(t[i].text) < kLegendChars)
      faults.push_back("legend label cut short: \"" + t[i].text + "\"");
    // Starts from 0 rather than i + 1: a whole label is skipped by the outer loop, so one drawn
    // earlier is compared only here.
    for (size_t j = 0; j < t.size(); ++j) {
      if (j == i || t[j].cls != "vqp-lt" || t[j].panel != t[i].panel) continue;
      // A pair of cut labels is named once.
      if (has_ellipsis(t[j].text) && j < i) continue;
      if (reads_alike(t[i].text, t[j].text))
        faults.push_back("legend labels read alike: \"" + t[i].text + "\" and \"" + t[j].text + "\"");
    }
  }
  return faults;
}

// Words in the tick class, centred below a frame, are taken as the names under bars; numeric
// labels are ordinary ticks and are left out.
std::vector<std::string> bar_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.cls != "vqp-t" || t.rotated || t.anchor != "middle" || is_number_text(t.text)) continue;
    const bool under = std::any_of(layout.frames.begin(), layout.frames.end(), [&](const Box& f) {
      return t.x >= f.left && t.x <= f.right && t.box.top >= f.bottom;
    });
    if (under && has_ellipsis(t.text)) faults.push_back("label under a bar cut: \"" + t.text + "\"");
  }
  return faults;
}

// The box is shrunk by the tolerance on each side, so a line that grazes the edge of a label does
// not count as crossing it.
bool segment_crosses(const Segment& s, const Box& box) {
  return segment_meets_box(InkSegment{s.x1, s.y1, s.x2, s.y2},
                           TextExtent{box.left + kOverlapTolerance, box.top + kOverlapTolerance,
                                      box.right - kOverlapTolerance, box.bottom - kOverlapTolerance});
}

bool box_holds(const Box& outer, double x, double y) {
  return x >= outer.left && x <= outer.right && y >= outer.top && y <= outer.bottom;
}

// Considers upright labels without a halo whose centre lies in a frame. A backing that holds the
// centre excuses the label, and only lines of the label's own panel are tested.
std::vector<std::string> crossed_label_faults(const FigureLayout& layout) {
  std::vector<std::string> faults;
  for (const DrawnText& t : layout.texts) {
    if (t.rotated || t.halo) continue;
    const double cx = (t.box.left + t.box.right) / 2, cy = (t.box.top + t.box.bottom) / 2;
    const auto holds = [&](const Box& b) { return box_holds(b, cx, cy); };
    if (!std::any_of(layout.frames.begin(), layout.frames.end(), holds)) continue;
    if (std::any_of(layout.backings.begin(), layout.backings.end(), holds)) continue;
    if (std::any_of(layout.lines.begin(), layout.lines.end(),
                    [&](const Segment& s) { return s.panel == t.panel && segment_crosses(s, t.box); }))
      faults.push_back("label crossed by a line without a halo: \"" + t.text + "\" (" + t.cls + ")");
  }
  return faults;
}

// Applies only where both axis titles match exactly; other figures return no faults. It then
// compares the number of labels with the number of roots, matches key entries to tags, and looks
// for gaps in numbered tags.
std::vector<std::string> root_label_faults(const FigureLayout& layout) {
  const auto axis = [&](std::string_view name) {
    return std::any_of(layout.texts.begin(), layout.texts.end(),
                       [&](const DrawnText& t) { return t.cls == "vqp-l" && t.text == name; });
  };
  if (!axis("Real part") || !axis("Imaginary part")) return {};
  const size_t roots = layout.marks.size() + layout.dots.size();
  // The text at exactly (96, 20) is not counted, so it cannot make up for a root without a label.
  const size_t labels = static_cast<size_t>(std::count_if(layout.texts.begin(), layout.texts.end(), [](const DrawnText& t) {
    return (t.cls == "vqp-mt" || t.cls == "vqp-vt") && !(t.x == 96 && t.y == 20);
  }));
  std::vector<std::string> faults;
  if (labels < roots)
    faults.push_back(std::to_string(roots) + " roots marked in the complex plane, " + std::to_string(labels) +
                     " labelled");
  const auto label = [](const DrawnText& t) { return t.cls == "vqp-mt" || t.cls == "vqp-vt"; };
  for (const DrawnText& entry : layout.texts) {
    if (!label(entry)) continue;
    const size_t colon = entry.text.find(": ");
    // A key entry starts with a tag of one to four characters, as "p1: ..." does; a longer lead-in
    // is ordinary wording.
    if (colon == std::string::npos || colon == 0 || colon > 4) continue;
    const std::string tag = entry.text.substr(0, colon);
    if (!std::all_of(tag.begin(), tag.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    if (std::none_of(layout.texts.begin(), layout.texts.end(),
                     [&](const DrawnText& t) { return label(t) && t.text == tag; }))
      faults.push_back("the key lists " + tag + ", no mark is tagged " + tag);
  }
  // Numbered tags ("p2") beside marks: every number before them drawn too,
  // as a tag or heading a whole label ("r1 = ...").
  for (const DrawnText& t : layout.texts) {
    if (!label(t) || t.text.size() > 4) continue;
    // Ends as the index of the first trailing digit: for "p12" it is 1, giving the stem "p" and
    // the number 12. Texts that are all digits or have none are passed over.
    size_t digits = t.text.size();
    while (digits > 0 && is_digit(t.text[digits - 1])) --digits;
    if (digits == 0 || digits == t.text.size() ||
        !std::all_of(t.text.begin(), t.text.begin() + static_cast<std::ptrdiff_t>(digits),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
      continue;
    const std::string stem = t.text.substr(0, digits);
    // "p3" asks for "p1" and "p2"; a tag numbered 1 asks for nothing. The separator after the tag
    // is part of the match, so "r10 = ..." cannot stand in for "r1".
    for (long k = 1; k < std::atol(t.text.c_str() + digits); ++k) {
      const std::string before = stem + std::to_string(k);
      if (std::none_of(layout.texts.begin(), layout.texts.end(), [&](const DrawnText& o) {
            return label(o) && (o.text == before || o.text.starts_with(before + " = ") || o.text.starts_with(before + ": "));
          })) {
        faults.push_back("a mark is tagged " + t.text + ", none " + before);
        // Only the lowest missing number is named for each tag.
        break;
      }
    }
  }
  return faults;
}

}  // namespace vq::figcheck
