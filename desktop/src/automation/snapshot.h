#pragma once
// The window-state snapshot: one JSON object that says what the window shows
// now (application, window, page and path, search, navigation rows, ask box,
// unread question, model page or the open capability's reading, answer,
// inputs, figures, explanation and enlarged figure, About box, idle flag and
// named regions). The state step writes it, every control-mode report
// carries it, and intent recognition sees the window only through it.
#include <cstddef>

#include "base/json.h"

namespace vq {

struct AppState;
struct FrameContext;
struct SearchHit;

// The snapshot of the window as the state and the last frame's records hold
// it; reads only.
JsonValue state_snapshot(const AppState& state, const FrameContext& ctx);

// A capability of a list (search results, closest capabilities, other
// readings) at its 0-based position: "index", "name", "model", "topic",
// "open".
JsonValue capability_item(const SearchHit& hit, size_t position);

// A 32-bit float as the snapshot writes it: the shortest text that reads
// back as the same float, with ".0" when whole; null when not finite.
JsonValue json_float32(float value);

}  // namespace vq
