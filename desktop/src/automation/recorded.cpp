/*
 * Computes the timing and positions that make a recorded run look hand-driven, and records the
 * frames of a click. animate_click finds the element through widget_id and find_region, plans the
 * frames with click_timing, then moves the recorder's pointer along pointer_along one frame at a
 * time before the ripple. The recorder carries the state between clicks: its pointer is where the
 * next movement starts, and its frame count is the clock for the ring and ripple.
 */
#include "automation/recorded.h"

#include <algorithm>
#include <cmath>

#include "action/args.h"
#include "app/state.h"
#include "automation/regions.h"
#include "automation/run.h"
#include "record/frame.h"

namespace vq {

namespace {
constexpr size_t kMostPrefixes = 14;
}

std::string typed_prefix(std::string_view text, const std::vector<size_t>& word_ends, size_t word) {
  // `word` counts from 1; at() throws for 0 or for a number past the last word end.
  size_t end = word_ends.at(word - 1);
  return std::string(text.substr(0, end));
}

std::vector<std::string> typing_prefixes(std::string_view text) {
  std::vector<size_t> ends;
  // Each space is an end of its own and is left out of its prefix: "heat flow" gives ends 4 and 9,
  // so "heat" and then the whole text. An empty text gives one empty prefix.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == ' ') ends.push_back(i);
  ends.push_back(text.size());
  size_t m = ends.size();
  size_t n = std::min(m, kMostPrefixes);
  std::vector<std::string> prefixes;
  prefixes.reserve(n);
  // j * m / n rounded up spreads the words evenly and lands on m at j = n. With 20 words and 14
  // prefixes the first ones end at words 2, 3 and 5, the last at 20; up to 14 words, each gets its
  // own prefix.
  for (size_t j = 1; j <= n; ++j) prefixes.push_back(typed_prefix(text, ends, (j * m + n - 1) / n));
  return prefixes;
}

ClickTiming click_timing(uint32_t fps, uint64_t first) {
  ClickTiming t;
  // At least one frame, so that the movement loop in animate_click runs and brings the pointer to
  // the target.
  t.moving = std::max<uint64_t>(1, frames_for_seconds(fps, 0.7f));
  // The ring appears halfway through the movement. With first 100, 21 moving frames and 42 for the
  // ring, click is 110 and ring_end 163.
  t.click = first + t.moving / 2;
  t.ring_end = first + t.moving + frames_for_seconds(fps, 1.4f);
  t.ripple = frames_for_seconds(fps, 0.35f);
  return t;
}

NormPoint pointer_along(NormPoint start, NormPoint target, uint64_t i, uint64_t n) {
  float t = std::min(1.0f, static_cast<float>(i) / static_cast<float>(n));
  // Smoothstep easing, slow at both ends: a quarter of the time covers about 0.16 of the way, half
  // the time exactly half.
  float e = t * t * (3 - 2 * t);
  return NormPoint{start.x + (target.x - start.x) * e, start.y + (target.y - start.y) * e};
}

BasicResult<Unit, std::string> animate_click(Recorder& recorder, const AppState& state, const FrameContext& ctx,
                                             const Action& action, const FrameRecording& record) {
  if (!recorder.show_pointer) return Unit{};
  std::optional<std::string> id = widget_id(state, action);
  if (!id) return Unit{};
  // widget_id has already found the region by name, so the error left to pass on is a region
  // outside the window.
  std::array<float, 4> box = VQ_TRY(find_region(state, ctx, *id));
  // An empty `record` stands for record_frame. The reference keeps the chosen function alive until
  // the end of the call.
  const FrameRecording& frame = record ? record : FrameRecording(record_frame);
  float width = recorder.frame_width == 0 ? 1.0f : static_cast<float>(recorder.frame_width);
  float height = recorder.frame_height == 0 ? 1.0f : static_cast<float>(recorder.frame_height);
  // A text box is clicked towards the end of its text, anything else at its
  // centre.
  bool text_box = std::holds_alternative<act::Search>(action) || std::holds_alternative<act::Ask>(action);
  float fx = text_box ? 0.86f : 0.5f;
  float fy = text_box ? 0.6f : 0.5f;
  // A text box at 100,50 sized 200 by 40 in a 1000 by 500 frame gives the target 0.272, 0.148.
  NormPoint target{(box[0] + fx * box[2]) / width, (box[1] + fy * box[3]) / height};
  NormPoint start = recorder.pointer.value_or(kPointerHome);
  ClickTiming timing = click_timing(recorder.fps, recorder.frames);
  NormRect element{box[0] / width, box[1] / height, box[2] / width, box[3] / height};
  // Set before the first frame is recorded, because the ring starts while the pointer is still
  // moving.
  recorder.highlight = Highlight{element, timing.click, timing.ring_end};
  recorder.pointer_target = element;
  for (uint64_t i = 1; i <= timing.moving; ++i) {
    recorder.pointer = pointer_along(start, target, i, timing.moving);
    VQ_TRY(frame(recorder));
  }
  // The ripple starts at the frame count reached after the movement, so this must follow the loop
  // above.
  recorder.click = ClickRipple{target, recorder.frames};
  for (uint64_t i = 0; i < timing.ripple; ++i) VQ_TRY(frame(recorder));
  return Unit{};
}

NormRect frame_fractions(const std::array<float, 4>& box, uint32_t frame_width, uint32_t frame_height) {
  float width = frame_width == 0 ? 1.0f : static_cast<float>(frame_width);
  float height = frame_height == 0 ? 1.0f : static_cast<float>(frame_height);
  // NaN needs its own test, as clamp would hand it through.
  auto inside = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  float x0 = inside(box[0] / width), y0 = inside(box[1] / height);
  // Clamping the corners and not the size cuts off what lies outside: x 900 and width 200 in a
  // frame of 1000 become 0.9 and 0.1.
  float x1 = inside((box[0] + box[2]) / width), y1 = inside((box[1] + box[3]) / height);
  return NormRect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The result points into `inputs` and is valid as long as that vector is unchanged; null when
// nothing matches.
const CapabilityInput* find_input_ignoring_case(const std::vector<CapabilityInput>& inputs, std::string_view symbol) {
  std::string wanted = lower_ascii(symbol);
  for (const CapabilityInput& input : inputs)
    if (lower_ascii(input.name) == wanted) return &input;
  return nullptr;
}

std::optional<std::string> needs_show_first(std::optional<std::string> symbol, const AutomationRun& run,
                                            const AppState& state, const ScriptStep& step) {
  if (!symbol) return std::nullopt;
  if (widget_id(state, step.action)) return std::nullopt;
  // A step already prepared is not sent back again, even if its element is still off screen.
  if (run.prepared_step == run.step_text) return std::nullopt;
  return symbol;
}

}  // namespace vq
