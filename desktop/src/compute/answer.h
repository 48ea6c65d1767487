#pragma once
// The window's one road to the engine for computing a capability: the form
// becomes the computation request {"key", "inputs", "target"} as JSON text,
// the engine's request entry answers it with its outcome as JSON text, and
// that text becomes the Answer the answer panel shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "compute/form.h"

namespace vq {

struct Engine;
struct ModelEntry;

// One computed value as the answer panel shows it.
struct AnswerRow {
  std::string name;        // the output's symbol (for a lone main value: the target, or "value")
  std::string label;       // the output's meaning; empty when none is known
  std::string value_text;  // formatted for reading (6 significant digits)
  std::string exact_text;  // every digit the engine wrote: what Copy copies
  std::string unit;        // empty for a dimensionless value
  bool verdict = false;    // a yes or no (true or false)
};

struct Answer {
  std::string outcome;  // the engine's outcome code
  std::string message;  // empty when the engine gave none
  std::vector<AnswerRow> rows;          // main value first; empty unless solved
  std::string heading;                  // "{name}: {equation}", or the name; empty unless solved
  std::vector<std::string> assumptions;  // empty unless solved
  std::optional<std::string> explanation;
  double elapsed = 0;  // milliseconds the engine took for the request
  bool solved = false;
};

// An answer with the request text it was computed from; the compute worker
// hands the text to the figure request and drops it.
struct ComputedAnswer {
  Answer answer;
  std::string request;
};

// Computes the form's capability through the model's engine. Every failure is
// an outcome of the answer; only a panic inside the engine leaves it (the
// calling worker catches it). Keeps the solve in the thread's solved-request
// slot when it is SOLVED (and empties the slot otherwise), so that the
// figures asked next on this thread reuse it.
ComputedAnswer compute_request(const ModelEntry& model, const CapabilityForm& form);

// The request of a form: its compact JSON text {"key", "inputs", "target"},
// where every input with a value (trimmed) that is not the target is sent as
// a string, its unit after a space when it takes one; and the same inputs as
// the explanation shows them, name -> {"value", "unit"}, the value typed (a
// boolean for a boolean input, an integer keeping its digits, a float in its
// shortest form, else the text).
struct ComputeRequest {
  std::string text;
  JsonValue explained_inputs;
};
ComputeRequest build_compute_request(const CapabilityForm& form);

// The answer of the engine's outcome JSON text for the form's request (the
// elapsed time left 0): its code and message, and for a solved one its rows,
// heading, assumptions and the first explanation template that fills.
Answer read_answer(std::string_view model_id, const CapabilityForm& form, std::string_view answer_text,
                   const JsonValue& explained_inputs);

// The engine's request entry: a request text answered by the outcome's JSON
// text; a text that is not JSON gives UNRECOGNIZED_FORMAT "not a JSON
// request: {}" with the reader's message. Fills or empties the thread's
// solved-request slot.
std::string answer_request_text(const Engine& engine, std::string_view request_text);

// The answer of a computation that stopped on a panic: INTERNAL_ERROR "This
// computation stopped unexpectedly. Try other inputs." and nothing else.
Answer stopped_computation_answer();

// The heading shown for an outcome code: "Answer", "More than one reading",
// ..., "Not computed" for any code without its own.
std::string outcome_label(std::string_view code);

// The heading of the answer card: outcome_label of a refused answer, "Answer"
// for a solved one, or "Worked example, not your question" for a solved one
// that a page computed from its worked example in place of a typed question
// it could not read.
std::string answer_title(const Answer& answer, bool worked_example_for_question);
// The line under that heading.
inline constexpr const char* kWorkedExampleNote =
    "Your question was not read in full, so this is the worked example of this capability, not the answer to your "
    "question. Edit the inputs, or ask again in other words.";
// The line over the explanation of that worked example.
inline constexpr const char* kWorkedExampleExplanationNote =
    "This explains the worked example of this capability, not your question.";

// A figure's caption said of the worked example's inputs rather than the
// user's, for the worked example shown in place of a question: "your"
// becomes "the worked example's" ("Your inputs: V = 100" becomes "The worked
// example's inputs: V = 100", "Marked: your V = 100 gives" becomes "Marked:
// the worked example's V = 100 gives") and "you entered" "the worked example
// gives". Whole words only.
std::string worked_example_caption(std::string_view caption);

// A value stated in a question, as value text and unit text.
struct ValueAndUnit {
  std::string value;
  std::string unit;
  friend bool operator==(const ValueAndUnit&, const ValueAndUnit&) = default;
};

// The display text of a JSON value, a string made of a number, white space
// and a unit word split into the number and the unit ("2.5 m/s" gives 2.5 and
// m/s; "2.5m/s" stays whole). Null gives two empty texts; a list of plain
// values gives its items joined by ", "; any other value its compact JSON text.
ValueAndUnit json_value_text_copy(const JsonValue& value);

}  // namespace vq
