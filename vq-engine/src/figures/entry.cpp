// The figures entry and the per-thread cache of the last solve.
#include "figures/entry.h"

#include <cmath>

#include "base/numtext.h"
#include "figures/planner.h"

namespace vq {

namespace {

// The last solve of this thread, when it was SOLVED.
struct FigureRequestCache {
  // Holds the `request_cache_key` text of the remembered request, which `figures_json` compares
  // with the key of its own request.
  std::string key;
  Outcome answer;
  uint64_t steps = 0;
  // While this is false the other fields carry no answer and must not be read as one.
  bool present = false;
};

FigureRequestCache& thread_cache() {
  // Each thread has its own cache, so no lock is needed, but a figures request on another thread
  // than its solve finds no base answer.
  thread_local FigureRequestCache cache;
  return cache;
}

// A plain non-negative integer of at most 64 bits: digits only, no sign,
// point or exponent.
std::optional<uint64_t> read_budget(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  const std::string& text = v.number_text();
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    // This turns away "-5", "2.5" and "1e3" at their first non-digit.
    if (c < '0' || c > '9') return std::nullopt;
    // The product is checked before the digit is added: 18446744073709551615 is accepted, while
    // the same number ending in 6 overflows on the addition and gives none.
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, static_cast<uint64_t>(c - '0'), &n))
      return std::nullopt;
  }
  return n;
}

std::optional<double> read_ms(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  std::optional<double> x = parse_decimal_double(v.number_text());
  // Zero is refused here, whereas `read_budget` accepts it.
  if (!x || !std::isfinite(*x) || !(*x > 0)) return std::nullopt;
  return x;
}

}  // namespace

FigureRequest figure_request_from_json(const JsonValue& request) {
  SolveRequest solve_request = solve_request_from_json(request);
  FigureRequest out;
  out.key = std::move(solve_request.key);
  out.inputs = std::move(solve_request.inputs);
  // Inputs past the cap are dropped from the end, keeping the first ones in request order.
  if (out.inputs.size() > kMaxFigureInputs) out.inputs.resize(kMaxFigureInputs);
  out.target = std::move(solve_request.target);
  if (const JsonValue* v = request.find("budget")) out.budget = read_budget(*v);
  if (const JsonValue* v = request.find("ms")) out.ms = read_ms(*v);
  // A value that is not a boolean leaves the default of `clock` in place.
  if (const JsonValue* v = request.find("clock"); v != nullptr && v->is_bool()) out.clock = v->as_bool();
  return out;
}

std::string figure_records_json(const std::vector<FigureRecord>& records) {
  JsonArray list;
  list.reserve(records.size());
  for (const FigureRecord& r : records) {
    list.push_back(JsonObject{{"slug", r.slug}, {"kind", r.kind}, {"title", r.title}, {"svg", r.svg},
                              {"caption", r.caption}});
  }
  JsonWriteResult w = json_write(list);
  // A failed write still yields a valid JSON array, the same text as for no figures.
  return w.ok() ? std::move(w.text) : std::string("[]");
}

std::string figures_json(const Engine& engine, std::string_view request_text) {
  JsonParseResult parsed = json_parse(request_text);
  if (!parsed.ok()) return "[]";
  FigureRequest request = figure_request_from_json(parsed.value);
  std::optional<BaseAnswer> base;
  const FigureRequestCache& cache = thread_cache();
  const std::string cache_key = request_cache_key(parsed.value);
  // Without a match `base` stays empty and `build_figures` is called without an earlier answer.
  if (cache.present && !cache_key.empty() && cache.key == cache_key) base = BaseAnswer{cache.answer, cache.steps};
  std::vector<FigureRecord> records = build_figures(engine, request.key, request.inputs, request.target,
                                                    request.budget, request.ms, base, request.clock);
  return figure_records_json(records);
}

void remember_solved_request(const JsonValue& request, const Outcome& answer, uint64_t steps) {
  FigureRequestCache& cache = thread_cache();
  std::string key = request_cache_key(request);
  // A request that cannot be written has no key to be found by.
  if (answer.outcome != "SOLVED" || key.empty()) {
    // The old entry is cleared too, so the cache never offers an answer from before the latest
    // remembered request.
    cache = FigureRequestCache{};
    return;
  }
  // The values fill the fields by position, so they must follow the order of declaration in the
  // struct.
  cache = FigureRequestCache{std::move(key), answer, steps, true};
}

}  // namespace vq
