#pragma once
// What the panels work out before they draw: the places of the central
// area's cards, the figure grid, the sizes of answer values and input
// editors, and the small texts built from numbers (timings, counts, stated
// values, shortened hints). None of it touches the toolkit, so every rule
// can be checked with plain numbers.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/screen_record.h"
#include "compute/form.h"
#include "compute/reading.h"

namespace vq {

struct Answer;

// ---- Central layout ----

inline constexpr float kWideLayoutWidth = 880;

enum class CentralLayout { Narrow, Wide, WideTabs };

// "narrow", "wide" or "wide, figures and explanation as tabs".
const char* central_layout_name(CentralLayout layout);

// What the estimate of the answer card's height reads of the answer.
struct AnswerShape {
  enum class State { None, Unsolved, Solved };
  State state = State::None;
  size_t message_bytes = 0;      // of an unsolved answer's message
  size_t rows = 0;               // value rows of a solved answer
  size_t first_value_chars = 0;  // characters of the first row's value text
  bool assumptions = false;
};

// The height the answer card asks for: 150 without an answer; 110 + 20 per
// started 70 bytes of an unsolved answer's message; 142 (156 when the first
// value has 41 characters or more) + 30 per further row, + 26 with
// assumptions, for a solved one.
float answer_height_estimate(const AnswerShape& answer);

// Where the cards of a capability page go. `area` is the central area's free
// rectangle (its top unused), `top` the height the cards start at (after the
// page's header and reading panel); `figures` the number of figure slots and
// `aspect` the first one's height over its width.
struct CentralPlan {
  CentralLayout layout = CentralLayout::Narrow;
  ScreenRect answer;
  ScreenRect inputs;   // wide layouts
  ScreenRect figures;  // wide layout
  ScreenRect details;  // wide layout
  ScreenRect tabs;     // the tab row: narrow and tabbed layouts
  ScreenRect content;  // the tab's panel: narrow and tabbed layouts
};
CentralPlan plan_central_layout(const ScreenRect& area, float top, float answer_estimate, size_t figures,
                                float aspect);

// The widest figure a grid gives to `count` figures of that aspect in an area
// `width` by `height`, after the margins the area's own frame takes
// (`frame_width` and `frame_height`) and the 24 points of each cell's title:
// for c columns and r = ceil(count / c) rows, min((width − frame_width − 12
// (c − 1)) / c, ((height − frame_height − 12 (r − 1)) / r − 24) / aspect).
// Fewer columns win ties.
struct FigureGrid {
  size_t columns = 1;
  size_t rows = 1;
  float width = 0;  // of one figure
};
FigureGrid best_figure_grid(size_t count, float aspect, float width, float height, float frame_width = 0,
                            float frame_height = 0);

// ---- Answer card ----

// "{} on this computer" around the elapsed milliseconds: two decimals below
// 1, one below 100, else the shortest text that reads back as the number.
std::string compute_time_text(double milliseconds);

// A value text of more than 1500 characters cut to its first 1500 and " …".
std::string shortened_value_text(std::string_view value);

// The size of the first row's value: 30 (compact 22) for at most 40
// characters, 17 (compact 15) for more.
float first_value_size(size_t characters, bool compact);

// The first value row is laid out compactly in a card lower than this.
inline constexpr float kCompactAnswerHeight = 170;

// ---- Inputs card ----

// Inputs a row: 2 when the rows' width less 6 is at least 820, else 1.
size_t input_columns(float available);
// An input takes a unit field unless its unit is empty or "1".
bool input_has_unit_field(std::string_view base_unit);
// The editor of an input in a column `available` wide: the label column
// (0.42 of it, between 96 and 250) and the value field's width (what is left
// after the label, the unit field with its spacing and 16 points, at least 50).
struct InputEditorWidths {
  float label = 0;
  float value = 0;
};
InputEditorWidths input_editor_widths(float available, bool unit_field);
// The header row shows its hint only when it is wider than this.
inline constexpr float kInputsHintWidth = 420;

// The label of an input's editor: its meaning, with " (optional)" when the
// input is not required.
std::string input_label_text(const CapabilityInput& input);
// The entries of an input's choice box: "default" first for an optional
// input, then its choices ("true" and "false" for a boolean input).
std::vector<std::string> choice_entries(const CapabilityInput& input);
// What an input's choice box shows: its value, or "choose" (required) or
// "default" (optional) while the value is empty.
std::string choice_box_text(const CapabilityInput& input);
// Whether an entry is shown selected: "default" while the value is empty,
// a choice equal to the value.
bool choice_entry_selected(const CapabilityInput& input, size_t entry);
// Chooses the entry: "default" empties the value, a choice becomes it.
// True when the value changed.
bool choose_entry(CapabilityInput& input, size_t entry);

// An entry of the Find list: "{name}   {meaning}".
std::string find_entry_text(const CapabilityInput& input);
// What the Find box shows: the entry of the target input, the target's own
// text when it names no input, nothing without a target.
std::string find_box_text(const CapabilityForm& form);
// The inputs the rows show: all but the target.
std::vector<CapabilityInput*> shown_inputs(CapabilityForm& form);

// ---- Ask bar ----

// The ask bar's column and its left space in a bar `available` wide.
struct AskColumn {
  float width = 0;
  float left = 0;  // to 1/32 point
};
AskColumn ask_bar_column(float available);

// "Ask in words, e.g. {}" with the example; in the compact bar the example is
// cut to fit an editing area `editing_width` wide (about 7.4 points a
// character, less 18, at least 20 characters) and ends with "…".
std::string ask_hint(std::string_view example, float editing_width, bool compact);

// ---- Reading panel ----

// The reading's capability followed by its alternatives, without the one of
// that model and key (compared byte for byte).
std::vector<const SearchHit*> alternatives_except(const Reading& reading, std::string_view model_id,
                                                  std::string_view key);
// The label of another reading: its name, with its model's name after " · "
// when it belongs to another model than the page's.
std::string other_reading_label(const SearchHit& hit, std::string_view page_model);

// How a question's reading is shown beside the page it opened, in the reading
// panel and in the window's state alike: its first word, "Closest match"
// for a reading of this page that the reader did not answer (no outcome,
// AMBIGUOUS or NEEDS_INPUT) and "Read as" for any other; and whether the
// reader's message stands beside it, which it does for a reading of this
// page that was not answered, unless the refused answer below (`answer`,
// null when none) already says it.
struct ReadingShown {
  bool closest = false;  // "Closest match" rather than "Read as"
  const char* first_word = "Read as";
  bool message = false;
};
ReadingShown reading_shown(const Reading& reading, bool is_read, const Answer* answer);
// "{} = {} {}" (or "{} = {}" without a unit), whole numbers without ".0",
// followed by " ({})" with how the reader read it, when it says.
std::string stated_value_text(std::string_view name, std::string_view value, std::string_view unit,
                              std::string_view read_as = {});
// Whether chips with these labels fit in a row `row_width` wide: 7 points a
// character and 34 a chip against the width less 120.
bool reading_chips_fit(const std::vector<std::string>& labels, float row_width);

// ---- Model page ----

// Topic columns on a page `available` wide: one per 340 points of the width
// less 6, at least 1, at most 3.
size_t model_page_columns(float available);

// ---- Figures ----

// Titles of 35 characters or more are cut to 32 and "…" on their tabs.
std::string figure_tab_title(std::string_view title);
// The scale of an enlarged figure `width` by `height` on a screen
// `screen_width` by `screen_height`: 0.86 of the screen's width, 0.8 of its
// height less 90, never below 0.2.
float enlarged_figure_scale(float screen_width, float screen_height, float width, float height);

}  // namespace vq
