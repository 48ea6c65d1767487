// One colour per category across an answer's figures.
#include "figures/categories.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

namespace vq {

namespace {

// The colours past the style sheet's four families, as "#rrggbb": amber,
// blue, olive, brown, cyan, red, indigo, yellow and magenta, far enough from
// the families and from each other at a band's 25 % and a cell's 60 % on the
// paper of either theme.
constexpr std::array<std::string_view, kCategoryColours - 4> kOwnColours = {
    "#e8900c", "#2b8bd6", "#94a814", "#8e5a3c", "#0b9fb3", "#c0392b", "#3f4fb0", "#f0c419", "#b03fa8"};

enum Colour : size_t {
  kPink,
  kGreen,
  kViolet,
  kGrey,
  kAmber,
  kBlue,
  kOlive,
  kBrown,
  kCyan,
  kRed,
  kIndigo,
  kYellow,
  kMagenta
};

// Verdicts whose words mean one thing in every answer. Stable is the first
// colour and unstable the grey, as the figures that mark stability by their
// own series draw them (a stable equilibrium or branch in the first colour,
// an unstable one grey); the six regions of the trace-determinant plane
// and the cases of a damped oscillator each take their own, the cases and
// the kinds of roots matching the types they share their roots with (real
// roots: a node; complex: a spiral; imaginary: a center). The seven types
// on the plane's boundaries take the rest, one each, so that a plane that
// meets them all still tells every type apart.
constexpr std::pair<std::string_view, Colour> kFixed[] = {
    {"yes", kPink},
    {"no", kGrey},
    {"stable", kPink},
    {"asymptotically stable", kPink},
    {"unstable", kGrey},
    {"stable (not asymptotically)", kGreen},
    {"neutral", kGreen},
    {"marginal (rho = 1)", kGreen},
    {"linearization inconclusive", kViolet},
    {"stable node", kPink},
    {"stable spiral", kGreen},
    {"saddle", kViolet},
    {"unstable node", kGrey},
    {"unstable spiral", kAmber},
    {"center", kBlue},
    {"degenerate (line of equilibria)", kOlive},
    {"degenerate (shear)", kBrown},
    {"stable degenerate node", kCyan},
    {"degenerate (every point an equilibrium)", kRed},
    {"stable star (proper node)", kIndigo},
    {"unstable degenerate node", kYellow},
    {"unstable star (proper node)", kMagenta},
    {"two distinct real roots", kPink},
    {"overdamped", kPink},
    {"complex conjugate roots", kGreen},
    {"underdamped", kGreen},
    {"one repeated real root", kViolet},
    {"critically damped", kViolet},
    {"undamped", kBlue},
    {"not a damped oscillator", kGrey},
};

// The colours one answer has given its categories, in the order it met them.
using AnswerColours = std::vector<std::pair<std::string, size_t>>;

thread_local AnswerColours* current_answer = nullptr;

std::optional<size_t> given_colour(const AnswerColours& answer, std::string_view category) {
  for (const auto& [text, colour] : answer)
    if (text == category) return colour;
  return std::nullopt;
}

bool colour_given(const AnswerColours& answer, size_t colour) {
  return std::any_of(answer.begin(), answer.end(), [&](const auto& entry) { return entry.second == colour; });
}

}  // namespace

std::optional<size_t> fixed_category_colour(std::string_view category) {
  for (const auto& [text, colour] : kFixed)
    if (text == category) return colour;
  return std::nullopt;
}

std::vector<size_t> category_colours(const std::vector<std::string>& categories) {
  AnswerColours figure_only;
  AnswerColours& answer = current_answer != nullptr ? *current_answer : figure_only;
  std::vector<size_t> colours;
  auto used_here = [&](size_t colour) { return std::find(colours.begin(), colours.end(), colour) != colours.end(); };
  // The fixed colours of the categories still to come that the answer has
  // not met: a new category of no fixed colour leaves them to those, so that
  // "semi-stable" met first takes no colour from "stable" after it.
  auto kept_for_later = [&](size_t colour) {
    for (size_t later = colours.size() + 1; later < categories.size(); ++later)
      if (fixed_category_colour(categories[later]) == colour && !given_colour(answer, categories[later])) return true;
    return false;
  };
  for (const std::string& category : categories) {
    const std::optional<size_t> given = given_colour(answer, category);
    if (given && !used_here(*given)) {
      colours.push_back(*given);
      continue;
    }
    // Its fixed colour, which categories of one meaning share across the
    // figures ("overdamped" and "two distinct real roots"), where no other
    // category of the figure has it. Else the first colour the answer has
    // not given: the families and the rest in order, and for a category of
    // fixed colour the colours of the plane's rarest types first, so that
    // the common categories keep theirs.
    const std::optional<size_t> fixed = fixed_category_colour(category);
    std::optional<size_t> chosen;
    if (fixed && !used_here(*fixed)) chosen = *fixed;
    std::vector<size_t> order;
    if (fixed) order = {kOlive, kBrown};
    for (size_t k = 0; k < kCategoryColours; ++k) order.push_back(k);
    if (!fixed)
      for (size_t k : order)
        if (!chosen && !used_here(k) && !colour_given(answer, k) && !kept_for_later(k)) chosen = k;
    for (size_t k : order)
      if (!chosen && !used_here(k) && !colour_given(answer, k)) chosen = k;
    // An answer of more categories than colours: one the figure does not
    // use yet, else the figure's own position; the answer keeps no colour
    // for it, so that a figure that shows fewer categories can give it one.
    const bool kept = chosen.has_value();
    if (!chosen)
      for (size_t k : order)
        if (!used_here(k)) {
          chosen = k;
          break;
        }
    if (!chosen) chosen = colours.size() % kCategoryColours;
    if (!given && kept) answer.emplace_back(category, *chosen);
    colours.push_back(*chosen);
  }
  return colours;
}

std::string CategoryPaint::attributes() const {
  if (!cls.empty()) return fmt::format(" class=\"{}\"", cls);
  return fmt::format(" fill=\"{}\"", fill);
}

CategoryPaint category_paint(size_t colour) {
  static constexpr std::string_view kClasses[] = {"vqp-b", "vqp-b2", "vqp-b3", "vqp-b4"};
  colour %= kCategoryColours;
  if (colour < 4) return {std::string(kClasses[colour]), {}};
  return {{}, fmt::format("{}99", kOwnColours[colour - 4])};
}

CategoryPaint category_band_paint(size_t colour) {
  static constexpr std::string_view kClasses[] = {"vqp-s", "vqp-s2", "vqp-s3", "vqp-s4"};
  colour %= kCategoryColours;
  if (colour < 4) return {std::string(kClasses[colour]), {}};
  return {{}, fmt::format("{}40", kOwnColours[colour - 4])};
}

CategoryColoursScope::CategoryColoursScope() {
  if (current_answer != nullptr) return;
  outer_ = true;
  current_answer = &colours_;
}

CategoryColoursScope::~CategoryColoursScope() {
  if (outer_) current_answer = nullptr;
}

}  // namespace vq
