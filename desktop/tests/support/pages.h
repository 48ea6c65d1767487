#pragma once
// Test support for the panels: capability pages opened from the carried
// model (no computation started), answers and readings built in place, and
// lookups of what a frame painted and recorded.
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "automation/action.h"
#include "compute/compute.h"
#include "data/model_store.h"
#include "harness.h"

namespace vq::testing {

inline constexpr const char* kModel = "differential_equations";

// Opens the capability's page with its worked example, computing nothing.
inline CapabilityPage& open_page(Harness& h, std::string_view key) {
  FrameContext ctx;
  ctx.now = h.now();
  open_capability(h.state(), ctx, kModel, key, false);
  return std::get<CapabilityPage>(h.state().page);
}

inline CapabilityPage& page_of(Harness& h) { return std::get<CapabilityPage>(h.state().page); }

// The keys of every capability of the carried model, in catalog order.
inline std::vector<std::string> capability_keys() {
  std::vector<std::string> keys;
  for (const IndexTopic& topic : catalog_models().front().topics)
    for (const IndexCapability& cap : topic.caps) keys.push_back(cap.key);
  return keys;
}

inline AnswerRow answer_row(std::string name, std::string value, std::string unit = "", std::string label = "") {
  AnswerRow row;
  row.name = std::move(name);
  row.label = std::move(label);
  row.value_text = value;
  row.exact_text = std::move(value);
  row.unit = std::move(unit);
  return row;
}

inline Answer solved_answer(std::vector<AnswerRow> rows, double elapsed = 1) {
  Answer a;
  a.outcome = "SOLVED";
  a.solved = true;
  a.rows = std::move(rows);
  a.elapsed = elapsed;
  return a;
}

inline Answer unsolved_answer(std::string outcome, std::string message) {
  Answer a;
  a.outcome = std::move(outcome);
  a.message = std::move(message);
  return a;
}

inline SearchHit hit(std::string key, std::string name, std::string model = kModel,
                     std::string model_name = "Differential Equations") {
  SearchHit h;
  h.model = std::move(model);
  h.key = std::move(key);
  h.name = std::move(name);
  h.model_name = std::move(model_name);
  return h;
}

inline std::vector<std::string> action_texts(const std::vector<Action>& actions) {
  std::vector<std::string> out;
  for (const Action& a : actions) out.push_back(format_action(a));
  return out;
}

// The painted runs with exactly this text.
inline std::vector<DrawnText> painted(const Harness& h, std::string_view text) {
  std::vector<DrawnText> found;
  for (const DrawnText& t : h.texts())
    if (t.text == text) found.push_back(t);
  return found;
}
inline bool was_painted(const Harness& h, std::string_view text) { return !painted(h, text).empty(); }
// Whether some painted run starts with the text.
inline bool painted_starting(const Harness& h, std::string_view start) {
  for (const DrawnText& t : h.texts())
    if (t.text.rfind(start, 0) == 0) return true;
  return false;
}

// The centre of a recorded region.
inline std::pair<float, float> centre_of(const Harness& h, const std::string& region) {
  const ScreenRect& r = h.record().regions.at(region);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
// Clicks at (x, y) after a frame with the pointer there, as a pointer
// that moves onto a control before it clicks; the actions the click queued
// stay queued.
inline void point_and_click(Harness& h, float x, float y) {
  h.move_pointer(x, y);
  h.frame();
  h.click_and_keep(x, y);
}
// The same in the middle of a region, where the frame before the click
// records it (the first frames of a window may still move things).
inline void click_region(Harness& h, const std::string& region) {
  h.frame();
  auto [x, y] = centre_of(h, region);
  h.move_pointer(x, y);
  h.frame();
  std::tie(x, y) = centre_of(h, region);
  h.click_and_keep(x, y);
}

}  // namespace vq::testing
