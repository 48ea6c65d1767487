#pragma once
// The computation bridge's entry points that the window's frame calls.
#include <string>

namespace vq {

struct AppState;
struct FrameContext;

// Starts a computation of the open capability page for a new generation and
// clears the pending input change; nothing happens on other pages.
void start_compute(AppState& state, FrameContext& ctx);

// Starts reading the ask text as a question for a new reading generation.
void start_reading(AppState& state, FrameContext& ctx);

}  // namespace vq
