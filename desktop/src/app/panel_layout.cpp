/*
 * Turns sizes, counts and form contents into rectangles, column counts and short strings, with no
 * drawing and no state kept between calls. For a capability page, answer_height_estimate gives the
 * height the answer card asks for; plan_central_layout bounds it, then uses best_figure_grid to
 * choose between side-by-side cards and tabs and to trim the figures card. The choice-box
 * functions share one entry numbering, in which an optional input has "default" at 0 and its
 * choices one place later. Several functions return pointers or references into their arguments,
 * which must outlive the result.
 */
#include "app/panel_layout.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/unicode.h"
#include "compute/answer.h"
#include "shell/text.h"
#include "theme/widgets.h"

namespace vq {
namespace {

// clamp(x, low, high) with an upper bound that is never below the lower one.
float clamp_up(float x, float low, float high) { return std::clamp(x, low, std::max(high, low)); }

// The count is in characters and is turned into a byte offset before the cut, so that a character
// of several bytes is not split.
std::string first_chars(std::string_view text, size_t count) {
  return std::string(text.substr(0, utf8_byte_offset(text, count)));
}

}  // namespace

const char* central_layout_name(CentralLayout layout) {
  switch (layout) {
    case CentralLayout::Narrow: return "narrow";
    case CentralLayout::Wide: return "wide";
    case CentralLayout::WideTabs: return "wide, figures and explanation as tabs";
  }
  return "";
}

float answer_height_estimate(const AnswerShape& answer) {
  switch (answer.state) {
    case AnswerShape::State::None: return 150;
    case AnswerShape::State::Unsolved:
      // The integer division rounds up: 70 bytes count as one line and give 130, 71 bytes count as
      // two and give 150, an empty message adds nothing.
      return 110 + 20 * static_cast<float>((answer.message_bytes + 69) / 70);
    case AnswerShape::State::Solved: {
      float first = answer.first_value_chars >= 41 ? 156 : 142;
      // Raising zero rows to one keeps the unsigned subtraction from wrapping round. Three rows
      // with assumptions and a short first value give 142 + 60 + 26 = 228.
      float rows = static_cast<float>(std::max<size_t>(answer.rows, 1) - 1);
      return first + 30 * rows + (answer.assumptions ? 26 : 0);
    }
  }
  return 150;
}

// Tries each column count from 1 to count and keeps the one with the widest figure. Three figures
// of aspect 0.5 in 624 by 400 without a frame get 202.7 in one column (height decides), 306 in two
// and 200 in three (width decides), so the grid is 2 by 2. A count of 0 is treated as 1, and
// aspect must be above 0 because the height limit divides by it.
FigureGrid best_figure_grid(size_t count, float aspect, float width, float height, float frame_width,
                            float frame_height) {
  FigureGrid best;
  bool found = false;
  for (size_t c = 1; c <= std::max<size_t>(count, 1); ++c) {
    size_t r = (std::max<size_t>(count, 1) + c - 1) / c;
    float fc = static_cast<float>(c), fr = static_cast<float>(r);
    float by_width = (width - frame_width - 12 * (fc - 1)) / fc;
    float by_height = ((height - frame_height - 12 * (fr - 1)) / fr - 24) / aspect;
    float w = std::min(by_width, by_height);
    // A later column count replaces the choice only when strictly wider.
    if (!found || w > best.width) {
      // The first candidate is taken whatever its width, so an area too small for its margins
      // still yields a grid, with a negative width.
      best = {c, r, w};
      found = true;
    }
  }
  return best;
}

// The height left below top decides as much as the width: a wide area lower than 600 falls back to
// tabs when its figures would come out too narrow. Rectangles that the chosen layout doesn't use
// keep their default values, so read plan.layout first.
CentralPlan plan_central_layout(const ScreenRect& area, float top, float estimate, size_t figures, float aspect) {
  CentralPlan plan;
  const float W = area.width();
  const float H = area.bottom - top;
  if (W < kWideLayoutWidth) {
    plan.layout = CentralLayout::Narrow;
    // H - 252 leaves 200 for the tab content after the 52 points of gaps and tab row. With H = 600
    // and an estimate of 300 the card gets 0.38 * 600 = 228; with H = 300 the floor of 110 wins
    // and the content shrinks instead.
    float h = std::min(clamp_up(estimate, 130, 0.38f * H), std::max(H - 252, 110.0f));
    plan.answer = {area.left, top, area.right, top + h};
    plan.tabs = {area.left, top + h + 10, area.right, top + h + 44};
    plan.content = {area.left, top + h + 52, area.right, area.bottom};
    return plan;
  }
  float L = std::min(600.0f, std::max(0.42f * W, 360.0f));
  float h = clamp_up(estimate, 140, 0.5f * H);
  plan.answer = {area.left, top, area.left + L, top + h};
  plan.inputs = {area.left, top + h + 14, area.left + L, area.bottom};
  float x = area.left + L + 14;
  float R = area.right - x;
  plan.layout = CentralLayout::Wide;
  // Without figures the card keeps this height: 30% of H, at most 120, which is reached at H =
  // 400.
  float F = std::min(0.3f * H, 120.0f);
  if (figures > 0) {
    // H - 184 keeps 170 points for the details card under the 14-point gap. At H = 500 that gives
    // 316, just under 0.64 * 500 = 320.
    float F0 = std::min(std::max(0.64f * H, 220.0f), std::max(H - 184, 0.0f));
    if (H < 600 && best_figure_grid(figures, aspect, R, F0, 36, 64).width < 250) {
      plan.layout = CentralLayout::WideTabs;
      plan.tabs = {x, top, area.right, top + 32};
      plan.content = {x, top + 40, area.right, area.bottom};
      return plan;
    }
    F = H >= 600 ? std::max(0.64f * H, 220.0f) : F0;
    FigureGrid grid = best_figure_grid(figures, aspect, R, F, 36, 64);
    if (figures == 1 || grid.width >= 250) {
      float rows = static_cast<float>(grid.rows);
      // Cuts the card down to what its rows fill, so that spare height goes to the details below.
      // One figure 400 wide with aspect 0.6 needs 240 + 24 + 64 + 6 = 334. Several figures
      // narrower than 250 skip this and keep the full F.
      F = std::min(F, rows * (grid.width * aspect + 24) + 12 * (rows - 1) + 64 + 6);
    }
  }
  plan.figures = {x, top, area.right, top + F};
  plan.details = {x, top + F + 14, area.right, area.bottom};
  return plan;
}

std::string compute_time_text(double ms) {
  // The ranges are tested before rounding, so 0.999 reads "1.00 ms" and 99.97 reads "100.0 ms".
  std::string time = ms < 1     ? fmt::format("{:.2f} ms", ms)
                     : ms < 100 ? fmt::format("{:.1f} ms", ms)
                                : fmt::format("{} ms", ms);
  return time + " on this computer";
}

std::string shortened_value_text(std::string_view value) {
  constexpr size_t kLimit = 1500;
  if (utf8_count(value) <= kLimit) return std::string(value);
  return first_chars(value, kLimit) + " …";
}

float first_value_size(size_t characters, bool compact) {
  if (characters <= 40) return compact ? 22 : 30;
  return compact ? 15 : 17;
}

size_t input_columns(float available) { return available - 6 >= 820 ? 2 : 1; }

bool input_has_unit_field(std::string_view base_unit) { return !base_unit.empty() && base_unit != "1"; }

// A width of 400 with a unit field gives a label of 168 and a value of 400 - 168 - 6 - 80 - 16 =
// 130. In a very narrow column the minimum widths win, and the editor is then wider than the
// column.
InputEditorWidths input_editor_widths(float available, bool unit_field) {
  constexpr float kSpacing = 6, kUnitField = 74;
  InputEditorWidths w;
  w.label = std::clamp(0.42f * available, 96.0f, 250.0f);
  float left = available - w.label - kSpacing - (unit_field ? kUnitField + kSpacing : 0);
  w.value = std::max(left - 16, 50.0f);
  return w;
}

std::string input_label_text(const CapabilityInput& input) {
  return input.required ? input.meaning : input.meaning + " (optional)";
}

namespace {

// A boolean input's own choices are ignored. The reference points either to the static list or
// into the input, so the input must outlive it.
const std::vector<std::string>& choices_of(const CapabilityInput& input) {
  static const std::vector<std::string> kBoolean{"true", "false"};
  return input.type == "boolean" ? kBoolean : input.choices;
}

}  // namespace

std::vector<std::string> choice_entries(const CapabilityInput& input) {
  std::vector<std::string> entries;
  if (!input.required) entries.emplace_back("default");
  for (const std::string& choice : choices_of(input)) entries.push_back(choice);
  return entries;
}

std::string choice_box_text(const CapabilityInput& input) {
  if (!input.value.empty()) return input.value;
  return input.required ? "choose" : "default";
}

// Undoes the shift made by "default": entry 2 of an optional boolean input is choice 1, "false".
// An entry past the end is not selected.
bool choice_entry_selected(const CapabilityInput& input, size_t entry) {
  if (!input.required) {
    if (entry == 0) return input.value.empty();
    --entry;
  }
  const auto& choices = choices_of(input);
  return entry < choices.size() && choices[entry] == input.value;
}

bool choose_entry(CapabilityInput& input, size_t entry) {
  std::string before = input.value;
  if (!input.required) {
    if (entry == 0) {
      input.value.clear();
      return !before.empty();
    }
    --entry;
  }
  const auto& choices = choices_of(input);
  // An entry past the end leaves the value as it was, and the function then returns false.
  if (entry < choices.size() && choices[entry] != input.value) input.value = choices[entry];
  return input.value != before;
}

std::string find_entry_text(const CapabilityInput& input) { return fmt::format("{}   {}", input.name, input.meaning); }

std::string find_box_text(const CapabilityForm& form) {
  if (!form.target) return {};
  for (const CapabilityInput& input : form.inputs)
    if (input.name == *form.target) return find_entry_text(input);
  return *form.target;
}

// The pointers lead into form.inputs, so that editors can change the values in place; adding or
// removing inputs can leave them dangling.
std::vector<CapabilityInput*> shown_inputs(CapabilityForm& form) {
  std::vector<CapabilityInput*> shown;
  for (CapabilityInput& input : form.inputs)
    if (!form.target || input.name != *form.target) shown.push_back(&input);
  return shown;
}

AskColumn ask_bar_column(float available) {
  AskColumn c;
  c.width = std::min(available, 1040.0f);
  // A bar 1100.1 wide leaves 30.05 on each side, which is rounded to 30.0625. A bar narrower than
  // the column's limit gets no left space.
  c.left = std::round(std::max((available - c.width) / 2, 0.0f) * 32) / 32;
  return c;
}

std::string ask_hint(std::string_view example, float editing_width, bool compact) {
  std::string shown(example);
  if (compact) {
    // A width of 300 gives 40 characters, less 18 makes 22. The tests for a positive width and for
    // n >= 18 keep a negative float from being converted and the subtraction from wrapping; both
    // cases end at the minimum of 20.
    size_t n = editing_width > 0 ? static_cast<size_t>(std::floor(editing_width / 7.4f)) : 0;
    size_t m = n >= 18 ? n - 18 : 0;
    size_t limit = m > 20 ? m : 20;
    if (utf8_count(example) > limit) {
      shown = first_chars(example, limit);
      while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t' || shown.back() == '\n'))
        shown.pop_back();
      shown += "…";
    }
  }
  return "Ask in words, e.g. " + shown;
}

// Keeps the reading's own order, its capability first. The pointers lead into the reading, which
// must outlive the list.
std::vector<const SearchHit*> alternatives_except(const Reading& reading, std::string_view model_id,
                                                  std::string_view key) {
  std::vector<const SearchHit*> others;
  auto keep = [&](const SearchHit& hit) {
    if (hit.model != model_id || hit.key != key) others.push_back(&hit);
  };
  keep(reading.capability);
  for (const SearchHit& hit : reading.alternatives) keep(hit);
  return others;
}

std::string other_reading_label(const SearchHit& hit, std::string_view page_model) {
  if (hit.model == page_model) return hit.name;
  return fmt::format("{} · {}", hit.name, hit.model_name);
}

ReadingShown reading_shown(const Reading& reading, bool is_read, const Answer* answer) {
  const std::string_view outcome = reading.outcome;
  const bool unsettled = outcome.empty() || outcome == "AMBIGUOUS" || outcome == "NEEDS_INPUT";
  ReadingShown shown;
  shown.closest = is_read && unsettled && !reading.has_answer;
  shown.first_word = shown.closest ? "Closest match" : "Read as";
  // Both messages are trimmed before they are compared, so a difference in surrounding white space
  // alone doesn't show the same sentence twice.
  const bool said_below = answer != nullptr && !answer->solved &&
                          trim_white_space(answer->message) == trim_white_space(reading.message);
  shown.message = is_read && !reading.has_answer && !reading.message.empty() && !said_below;
  return shown;
}

std::string stated_value_text(std::string_view name, std::string_view value, std::string_view unit,
                              std::string_view read_as) {
  std::string shown = trim_point_zero(value);
  std::string text = unit.empty() ? fmt::format("{} = {}", name, shown) : fmt::format("{} = {} {}", name, shown, unit);
  if (!read_as.empty()) text += fmt::format(" ({})", read_as);
  return text;
}

bool reading_chips_fit(const std::vector<std::string>& labels, float row_width) {
  float estimate = 0;
  // Labels of 10 and 20 characters take 104 + 174 = 278, so they need a row at least 398 wide.
  for (const std::string& label : labels) estimate += 7 * static_cast<float>(utf8_count(label)) + 34;
  return estimate <= row_width - 120;
}

size_t model_page_columns(float available) {
  float w = available - 6;
  // Written as a negation so that NaN also gives one column; converting it or a negative width to
  // size_t would be undefined.
  if (!(w > 0)) return 1;
  return std::clamp<size_t>(static_cast<size_t>(std::floor(w / 340)), 1, 3);
}

std::string figure_tab_title(std::string_view title) {
  // Titles of 33 or 34 characters stay whole, since cutting them to 32 and an ellipsis would save
  // one character at most.
  if (utf8_count(title) < 35) return std::string(title);
  return first_chars(title, 32) + "…";
}

float enlarged_figure_scale(float screen_width, float screen_height, float width, float height) {
  // The tighter side decides: a 400 by 300 figure on a 1000 by 800 screen gets min(2.15, 1.83) =
  // 1.83. Width and height must not be 0.
  float s = std::min(0.86f * screen_width / width, (0.8f * screen_height - 90) / height);
  return std::max(s, 0.2f);
}

}  // namespace vq
