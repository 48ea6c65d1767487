#pragma once
// A typed question as the window keeps it: read as one capability with the
// values the question stated (a Reading), or read as none, with the closest
// capabilities (an UnreadQuestion). The question reader of the engine does
// the reading; this turns its answer record into what the window shows.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "search/search.h"

namespace vq {

class JsonValue;

// A value the question stated for an input.
struct StatedInput {
  std::string name;
  std::string value;
  std::string unit;     // possibly empty
  std::string read_as{};  // how the reader read it where the number alone does not say: "3 years in months"
  friend bool operator==(const StatedInput&, const StatedInput&) = default;
};

struct Reading {
  SearchHit capability;  // scored by its place among the first 20 search results (0 when not there)
  std::vector<StatedInput> stated;
  std::vector<SearchHit> alternatives;  // at most 6, each once, never the read capability
  std::string outcome;                  // the reader's outcome code; empty when none
  std::string message;
  std::vector<std::string> needs;  // inputs the reader found missing
  std::optional<std::string> target;
  bool has_answer = false;  // the reader computed it (and did not find it ambiguous)
  // The unit of time the stated times and rates were brought to ("minutes"),
  // which results that are times or rates are in; empty when none.
  std::string time_unit{};
};

struct UnreadQuestion {
  std::string message;
  std::vector<SearchHit> closest;  // at most 6
};

// Read (a Reading) or not read (an UnreadQuestion).
using ReadOutcome = std::variant<Reading, UnreadQuestion>;

// What reading a question asks of the engine's question reader.
struct QuestionReader {
  std::function<JsonValue(std::string_view question)> ask;  // the answer record
  CapabilityQuery query;                                     // the reader's capability search
  std::function<std::vector<SearchHit>(std::string_view text, size_t limit)> search;  // the window's search
};

// The subject's question reader (and the window's search).
const QuestionReader& engine_question_reader();

// The question read by the subject's reader; an empty question gives
// UnreadQuestion "Type a question, e.g. one of the worked examples.". Callable
// from any thread; a panic inside the reader is not caught here.
ReadOutcome read_question(std::string_view text);
// The same with a given reader.
ReadOutcome read_question(const QuestionReader& reader, std::string_view text);

// The unread question of a reading that stopped on a panic.
UnreadQuestion stopped_reading();

}  // namespace vq
