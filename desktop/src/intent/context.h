#pragma once
// The intent context: the recognisers' picture of the window, built from the
// window-state snapshot once per request and advanced by every action that an
// earlier clause plans, so that "open the logistic equation and set r to 2"
// finds r although the capability is not open yet. The context also teaches
// itself what the snapshot cannot know: the inputs of a capability a plan
// opens, and the titles of the figures its answer would get.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/action.h"

namespace vq {

class JsonValue;
struct CapData;

// One input of the open capability as the recognisers see it.
struct IntentInput {
  std::string symbol;
  std::string meaning;
  std::string value;  // the value text shown now
  std::string unit;
  std::string type;  // "number", "integer", "boolean", "choice", or another type name
  std::vector<std::string> choices;
  bool has_unit = false;
  friend bool operator==(const IntentInput&, const IntentInput&) = default;
};

// One value of the shown answer.
struct IntentAnswerValue {
  std::string symbol, meaning, value, unit;
  friend bool operator==(const IntentAnswerValue&, const IntentAnswerValue&) = default;
};

// One listed search result: its display name and its "model/capability" path.
struct IntentSearchResult {
  std::string name, open;
  friend bool operator==(const IntentSearchResult&, const IntentSearchResult&) = default;
};

// One capability the search finds, with what the open request compares with
// its words and the score that ranks it.
struct IntentSearchHit {
  std::string key;         // the capability's key
  std::string name;        // its display name
  std::string topic;
  std::string model_name;  // the model's display name
  std::string model_id;
  float score = 0;
};

// An input of a capability's form as a page opens it from the worked example.
struct PlannedInput {
  std::string symbol;
  std::string meaning;
  std::string value;
  std::string unit;
  std::string default_unit;  // empty, or "1", for no unit
  std::string type;
  std::vector<std::string> choices;
};

// A capability's form as a page opens it: its inputs in page order and the
// output it finds, when it has a choice of outputs.
struct PlannedCapability {
  std::vector<PlannedInput> inputs;
  std::optional<std::string> target;
};

// What intent recognition asks of the computation bridge. Every member may be
// left empty: the context then learns nothing from it.
struct IntentBridge {
  // The capability search for a text, best first, at most `limit` hits.
  std::function<std::vector<IntentSearchHit>(std::string_view text, size_t limit)> search;
  // This model's capability with that key as a page would open it; none when
  // the model data has no such capability.
  std::function<std::optional<PlannedCapability>(std::string_view key)> find_capability;
  // The titles of the figures of the capability's answer computed with the
  // form's values, in order; none when the answer is not solved. Called on a
  // helper thread with a large stack, which it may block.
  std::function<std::optional<std::vector<std::string>>(std::string_view key, const PlannedCapability& form)>
      figure_titles;
};

struct IntentContext {
  std::optional<uint64_t> current_figure;
  std::optional<uint64_t> enlarged_figure;
  std::string view;  // "model" or "capability" from a snapshot; "home" or "model" after a planned Home or Open
  std::string capability_name;
  std::vector<IntentInput> inputs;
  std::string answer_state;
  std::vector<IntentAnswerValue> answer_values;
  std::string answer_message;
  std::vector<std::string> figure_titles;
  std::string search_text;
  std::vector<IntentSearchResult> search_results;
  std::vector<std::string> other_readings;
  std::vector<std::string> closest;
  std::vector<std::string> regions;  // the named regions on screen now
  std::string app_version;
  std::vector<std::string> path_names;
  std::optional<std::string> model_id;
  std::optional<std::string> open_path;  // "model/capability"
  std::optional<std::string> explanation_text;
  std::optional<std::string> last_input;  // the input of the last Set planned in this request
  bool find_offered = false;
  bool figure_titles_stale = false;  // recompute before use
  bool figures_one_at_a_time = false;
  bool dark = true;
  bool about_open = false;
  bool reading_shown = false;
  bool page_changed = false;  // an earlier clause changed the page: `regions` no longer hold
  bool tabs = false;

  // The services the context learns from; not part of the picture.
  const IntentBridge* bridge = nullptr;
};

// The display text of a JSON value: null gives "", a string itself, any
// other value its compact JSON text.
std::string json_value_text(const JsonValue& value);

// The context of a window-state snapshot; missing keys and values of other
// kinds give empty texts and lists, none and false. Never fails.
IntentContext intent_context_from_snapshot(const JsonValue& snapshot, const IntentBridge* bridge);

// The context as it will be once the action has run.
void advance_intent_context(IntentContext& context, const Action& action);

// Rewrites the context for a capability that a planned action opens: its
// name, and its inputs with the worked example's values (the output it finds
// left out); answer and figures emptied, the titles marked for recomputation.
void capability_context_for_intent(IntentContext& context, std::string_view model_id, std::string_view key);

// When the titles are marked, unmarks them and recomputes them from the
// capability's answer with the context's input values; an answer that is not
// solved, or a computation that fails, leaves them as they were.
void figure_titles_for_intent(IntentContext& context);

// The text before the first "/" and the text after it; none without a "/".
std::optional<std::pair<std::string, std::string>> split_path(std::string_view text);

// This model's data of the capability; none for another model or an unknown key.
const CapData* capability_data_of_path(std::string_view model_id, std::string_view key);

}  // namespace vq
