#pragma once
// A recorded run made to look as if a person used the window: the pointer
// travels to the element a step works on and clicks it, searches and
// questions are typed word by word, and an input off screen is brought into
// view before its value changes.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame_context.h"
#include "automation/action.h"
#include "base/result.h"
#include "compute/form.h"
#include "record/recorder.h"

namespace vq {

struct AppState;
struct AutomationRun;
struct ScriptStep;

// The texts in which the text is typed: at most 14, each ending at a word
// end (a space, or the end of the text), the last being the whole text.
std::vector<std::string> typing_prefixes(std::string_view text);
// The text up to word end number `word` (from 1) of the word ends given.
std::string typed_prefix(std::string_view text, const std::vector<size_t>& word_ends, size_t word);

// Video seconds of a whole typed text, shared by its prefixes.
inline constexpr float kTypingSeconds = 1.6f;
// How long an input brought into view is shown before it is set.
inline constexpr float kShowFirstSeconds = 0.4f;

// The frames of one click, counted from the frame count `first` when it
// starts: the pointer moves over `moving` frames, the ring around the
// element shows from `click` to `ring_end` (exclusive), and the ripple is
// recorded over `ripple` frames after the movement.
struct ClickTiming {
  uint64_t moving = 0;
  uint64_t click = 0;
  uint64_t ring_end = 0;
  uint64_t ripple = 0;
};
ClickTiming click_timing(uint32_t fps, uint64_t first);

// The pointer after `i` of `n` frames of its eased travel.
NormPoint pointer_along(NormPoint start, NormPoint target, uint64_t i, uint64_t n);

// Where the pointer starts when the recording has not shown it yet.
inline constexpr NormPoint kPointerHome{0.5f, 0.62f};

// Records one frame; the recorder's own by default.
using FrameRecording = std::function<BasicResult<Unit, std::string>(Recorder&)>;

// Moves the pointer onto the element of the action and clicks it, recording
// the frames. Nothing happens without the pointer option or when the element
// is not on screen; the region's error otherwise.
BasicResult<Unit, std::string> animate_click(Recorder& recorder, const AppState& state, const FrameContext& ctx,
                                             const Action& action, const FrameRecording& record = {});

// A box of window pixels (x, y, w, h) as fractions of the frame (a size of
// 0 counts as 1), kept inside the frame: a window resized during the
// recording may name boxes beyond it.
NormRect frame_fractions(const std::array<float, 4>& box, uint32_t frame_width, uint32_t frame_height);

// The first input whose symbol equals the given one with ASCII letters
// compared without case.
const CapabilityInput* find_input_ignoring_case(const std::vector<CapabilityInput>& inputs, std::string_view symbol);

// The symbol, kept only when the step's element is not on screen and the
// step has not been prepared already.
std::optional<std::string> needs_show_first(std::optional<std::string> symbol, const AutomationRun& run,
                                            const AppState& state, const ScriptStep& step);

}  // namespace vq
