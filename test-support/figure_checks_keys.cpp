// The figure checks of figure_checks.h that measure legend keys that look like
// what they stand for, the colours of categories across an answer's figures,
// and titles cut only between words.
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

// A path passes when it is one stroke "M x,y L x,y" with both ends at the same height and at most
// 16 wide. "M4,10 L20,10" is exactly 16 wide and passes. sscanf would also accept the start of a
// longer path, so a space anywhere after the first L, as in "M4,10 L9,10 L20,10", refuses it.
bool short_level_line(const std::string& d) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (std::sscanf(d.c_str(), "M%lf,%lf L%lf,%lf", &x1, &y1, &x2, &y2) != 4) return false;
  return y1 == y2 && std::fabs(x2 - x1) <= 16 && d.find(' ', d.find('L')) == std::string::npos;
}

// Goes through the tags in document order and lists the shapes that carry paint, with the class,
// fill and dash that legend_key_faults compares later. A shape becomes a key by what directly
// follows it in the text of the SVG, so the order of writing matters here.
std::vector<PaintedMark> painted_marks(std::string_view svg) {
  std::vector<PaintedMark> marks;
  TagScope scope;
  for (size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const size_t close = svg.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view tag = svg.substr(at, close - at + 1);
    if (scope.follow(tag) || scope.in_clip) continue;
    // A closing tag such as "</g>" has its slash at place 1, so its name comes out empty and fails
    // the list of shapes below. The tag ends in ">", so the search finds an end.
    const size_t name_end = tag.find_first_of(" />", 1);
    const std::string name(tag.substr(1, name_end - 1));
    if (name != "rect" && name != "path" && name != "line" && name != "circle" && name != "polyline" &&
        name != "polygon")
      continue;
    PaintedMark m;
    m.panel = scope.group().panel;
    m.tag = name;
    m.cls = attribute(tag, "class");
    m.fill = attribute(tag, "fill");
    m.dash = attribute(tag, "stroke-dasharray");
    m.opacity = attribute(tag, "fill-opacity");
    // These shapes stay out of the list altogether, so none of them can count as the drawn thing a
    // key stands for.
    if (m.cls == "vqp-f" || m.cls == "vqp-g" || m.fill == kPaper) continue;
    // A key is painted as a series or a category is (the request's marker
    // beside a legend text is none).
    const bool series_paint = m.cls.empty() ? !m.fill.empty()
                                            : m.cls.starts_with("vqp-b") || m.cls.starts_with("vqp-s") ||
                                                  m.cls.starts_with("vqp-c") || m.cls.starts_with("vqp-d");
    // The legend text must begin at the very next character after the shape's tag. Even a line
    // break between the two would leave the shape an ordinary mark.
    const std::string_view next = svg.substr(close + 1);
    if (series_paint && next.starts_with("<text class=\"vqp-lt\"")) {
      const bool square = name == "rect" && attribute(tag, "width") == "12" && attribute(tag, "height") == "10";
      const bool line = name == "path" && short_level_line(attribute(tag, "d"));
      const bool dot = name == "circle" && number_attribute(tag, "r") <= 4.5;
      if (square || line || dot) {
        m.key = true;
        const size_t text_close = next.find('>');
        m.label = decoded_text(next.substr(text_close + 1, next.find("</text>") - text_close - 1));
      }
    }
    marks.push_back(std::move(m));
  }
  return marks;
}

// For each key a mark that is no key itself must exist in the same panel with the same class. Keys
// can't vouch for one another, so two identical keys with nothing drawn give two faults.
std::vector<std::string> legend_key_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  for (const PaintedMark& key : marks) {
    if (!key.key) continue;
    const bool square = key.tag == "rect", dot = key.tag == "circle";
    const bool drawn = std::any_of(marks.begin(), marks.end(), [&](const PaintedMark& m) {
      if (m.key || m.panel != key.panel || m.cls != key.cls) return false;
      // A square's paint may fill a disc too: the request's ring filled
      // with its own category.
      if (square)
        return (m.tag == "rect" || m.tag == "path" || m.tag == "polygon" || m.tag == "circle") &&
               m.fill == key.fill && m.opacity == key.opacity;
      if (dot) return m.tag == "circle";
      // The dash must agree as well as the class: a solid key has an empty dash and is not matched
      // by a dashed curve of the same class. Lengths are not compared, since a key is a short
      // sample of its line.
      return (m.tag == "path" || m.tag == "line" || m.tag == "polyline") && m.dash == key.dash;
    });
    if (drawn) continue;
    const std::string paint = (key.cls.empty() ? std::string() : "class " + key.cls) +
                              (key.fill.empty() ? std::string() : " fill " + key.fill) +
                              (key.dash.empty() ? std::string() : " dashed " + key.dash);
    faults.push_back("the key of \"" + key.label + "\" (" + (square ? "a square" : dot ? "a dot" : "a line") + ", " +
                     paint + ") looks like nothing drawn");
  }
  return faults;
}

std::vector<std::string> alike_legend_faults(std::string_view svg) {
  const std::vector<PaintedMark> marks = painted_marks(svg);
  std::vector<std::string> faults;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (!marks[i].key) continue;
    for (size_t j = i + 1; j < marks.size(); ++j)
      if (marks[j].key && marks[j].panel == marks[i].panel && marks[j].label == marks[i].label) {
        faults.push_back("two legend labels read \"" + marks[i].label + "\"");
        // Stopping at the first later twin gives one fault per repeated key: three keys with one
        // label give two faults, the first against the second and the second against the third.
        break;
      }
  }
  return faults;
}

std::string key_colour(const PaintedMark& key) {
  static constexpr std::string_view kFamilies[] = {"#e0306f", "#18a874", "#7a5cf0", "#8a8794"};
  const std::string& c = key.cls;
  // The size is tested first because c[4] is read in the same condition. A bare "vqp-b" takes the
  // first family, and "vqp-c3" takes kFamilies['3' - '1'], the third. Any other ending falls
  // through to the fill.
  if (c.size() >= 5 && c.starts_with("vqp-") && std::string_view("bscd").find(c[4]) != std::string_view::npos) {
    if (c.size() == 5) return std::string(kFamilies[0]);
    if (c.size() == 6 && c[5] >= '2' && c[5] <= '4') return std::string(kFamilies[c[5] - '1']);
  }
  // Seven characters hold "#rrggbb", so whatever follows them in a fill makes no second colour. A
  // shorter fill is joined to the class, which keeps differently painted keys apart.
  return key.fill.size() >= 7 ? key.fill.substr(0, 7) : c + key.fill;
}

// The last ": " decides, so "2020: region: north" gives "north". A colon without a space after it
// splits nothing.
std::string key_category(const std::string& label) {
  const size_t colon = label.rfind(": ");
  return colon == std::string::npos ? label : label.substr(colon + 2);
}

std::vector<std::string> category_colour_faults(
    const std::vector<std::pair<std::string, std::string>>& slug_and_svg) {
  // emplace leaves an entry that exists as it is, so a colour stays tied to the first figure that
  // showed it. Two colours within a single figure count too, and the message then names that slug
  // twice.
  std::map<std::string, std::map<std::string, std::string>> colours;  // category: colour: first slug
  for (const auto& [slug, svg] : slug_and_svg)
    for (const PaintedMark& m : painted_marks(svg))
      if (m.key) colours[key_category(m.label)].emplace(key_colour(m), slug);
  std::vector<std::string> faults;
  for (const auto& [category, seen] : colours) {
    if (seen.size() < 2) continue;
    std::string where;
    for (const auto& [colour, slug] : seen) where += (where.empty() ? "" : ", ") + colour + " in " + slug;
    faults.push_back("\"" + category + "\" shows " + std::to_string(seen.size()) + " colours: " + where);
  }
  return faults;
}

// Each "..." in the title is judged by the text before it, and the first fault found ends the
// check, so the result holds at most one message.
std::vector<std::string> title_cut_faults(const std::string& title, const std::vector<std::string>& words,
                                          bool brackets) {
  for (size_t at = title.find("..."); at != std::string::npos; at = title.find("...", at + 3)) {
    const std::string head = title.substr(0, at);
    // A list shortened after a whole item is a fair cut, and the tests for brackets, numbers and
    // words are all passed over for it.
    if (head.ends_with(", ")) continue;
    int open = 0;
    // Opening brackets add one and closing ones take one off, without regard to their kind. "f(x)
    // on [0, 1" ends at 1, so a cut there falls inside brackets.
    for (char c : head) open += c == '(' || c == '[' ? 1 : c == ')' || c == ']' ? -1 : 0;
    if (brackets && open > 0) return {"title cut inside brackets: \"" + title + "\""};
    if (ends_in_number(head)) return {"title cut inside a number: \"" + title + "\""};
    // Walks back over the letters, digits and underscores that touch the dots. "speed of the
    // par..." leaves "par", which must stand in words exactly, case included. A head that ends in
    // a space or a punctuation mark leaves nothing to test.
    size_t start = head.size();
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(head[start - 1])) || head[start - 1] == '_')) --start;
    const std::string last = head.substr(start);
    if (!last.empty() && std::find(words.begin(), words.end(), last) == words.end())
      return {"title cut inside a word: \"" + title + "\""};
  }
  return {};
}

std::vector<std::string> words_of(const std::vector<std::string>& texts) {
  std::vector<std::string> words;
  for (const std::string& text : texts) {
    std::string word;
    // The added space ends the last word, which would otherwise be lost when a text stops on a
    // letter. Words are made of the same characters that title_cut_faults walks back over, and the
    // two must stay alike for its lookup to work.
    for (char c : text + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        word.push_back(c);
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
  }
  // unique removes equal neighbours, so the sort has to come first.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

}  // namespace vq::figcheck
