#pragma once
// The panels of the central area: the model page, the four cards of an open
// capability (answer, inputs, explanation, figures), the reading panel and
// the banner of a question that was not read. The central layout places
// them; each draws inside the rectangle it is given, records its regions and
// hands its actions back in the frame's ActionsOut.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette.h"
#include "app/screen_record.h"
#include "automation/action.h"

namespace vq {

struct AppState;
struct CapabilityPage;
struct FrameContext;
struct Reading;

// What the panels of a capability page hand back for one frame: the
// actions they queue, and whether an input was edited.
struct ActionsOut {
  std::vector<Action> actions;
  bool input_edited = false;
};

// The page of a model: a header card (field, name, summary, counts) and a
// card with the topics' capabilities in 1 to 3 columns; a chosen capability
// queues Open. Draws nothing for a model the catalog lacks.
void show_model_page(AppState& state, const Palette& palette, std::string_view model_id, const ScreenRect& page);

// The answer card: heading with the state of the computation, the values
// with a Copy button, the heading and assumptions, or the engine's sentence.
void show_answer_panel(AppState& state, const Palette& palette, const ScreenRect& rect, const CapabilityPage& page,
                       ActionsOut& out);

// The inputs card: heading with Compute and Reset, the Find row, and one
// editor per input; `focus` is the input to give the keyboard focus.
void show_inputs_panel(AppState& state, const Palette& palette, const ScreenRect& rect, CapabilityPage& page,
                       const std::optional<std::string>& focus, ActionsOut& out);

// The explanation card: what the answer means, the typeset formula, the
// purpose and the conditions.
void show_details_panel(AppState& state, const Palette& palette, const ScreenRect& rect, const CapabilityPage& page);

// The figures card: the answer's figures in a grid or behind tabs, each
// drawn again at the width it is shown.
void show_figures_panel(AppState& state, FrameContext& ctx, const Palette& palette, const ScreenRect& rect,
                        CapabilityPage& page, ActionsOut& out);

// The body of the reading panel: the question, how it was read, the reader's
// message and the other readings.
void show_reading_panel(AppState& state, const Palette& palette, const Reading& reading, const CapabilityPage& page,
                        ActionsOut& out);

// The body of the banner of a question no capability read; reports its
// close button and a chosen closest capability (from 1).
void show_not_read_banner(AppState& state, const Palette& palette, bool& close, std::optional<size_t>& chosen);

}  // namespace vq
