#pragma once
// The figures entry: the one door through which callers ask for the figures
// of an answer. A request is JSON text ({"key", "inputs", "target"} with the
// optional "budget", "ms" and "clock"); the answer is the figure list as a
// compact JSON array of records. The computation that just solved the same
// request on this thread leaves its answer in a per-thread cache, so the
// figures start from it instead of solving it again.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "figures/records.h"

namespace vq {

// The most given inputs a figure request passes on.
inline constexpr size_t kMaxFigureInputs = 64;

// A figures request as read: members of another form count as absent.
struct FigureRequest {
  std::string key;
  GivenInputs inputs;  // at most the first 64
  std::optional<std::string> target;
  std::optional<uint64_t> budget;  // a plain non-negative integer within 64 bits
  std::optional<double> ms;        // finite and above 0
  bool clock = true;
};

// The figure request of a parsed request value. Never fails.
FigureRequest figure_request_from_json(const JsonValue& request);

// The figure list of a request text: "[]" for text that is not one JSON
// value, for a request with no solved answer, and when writing fails.
// Never fails.
std::string figures_json(const Engine& engine, std::string_view request_text);

// The records as the figure list text: objects with "slug", "kind",
// "title", "svg", "caption" in that order; "[]" when writing fails.
std::string figure_records_json(const std::vector<FigureRecord>& records);

// Keeps this thread's last solve for the figures that follow it: the request's
// cache key, the answer and its work steps when SOLVED; empties the cache
// otherwise, so a stale answer is never taken for another request.
void remember_solved_request(const JsonValue& request, const Outcome& answer, uint64_t steps);

}  // namespace vq
