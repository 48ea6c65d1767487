/*
 * Turns the answer record a question reader gives for a typed question into either a Reading or an
 * UnreadQuestion. The trimmed question is asked once, and the record's "capability" decides the
 * branch: a string there leads to a Reading filled from the record's other members, anything else
 * to a list of closest capabilities and a message. The reader's functions come in as a
 * QuestionReader, so the engine's reader and a given one take the same path.
 */
#include "compute/reading.h"

#include "ask/ask.h"
#include "base/json.h"
#include "compute/answer.h"
#include "shell/product.h"
#include "shell/text.h"
#include "subject.h"

namespace vq {
namespace {

constexpr size_t kMostAlternatives = 6;
constexpr size_t kMostClosest = 6;
constexpr size_t kScoredResults = 20;

// A missing member and one that is not a string both give an empty string, so callers cannot tell
// either from a member that is really empty.
std::string string_or_empty(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.find(name);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// The read capability's score among the first results of a search for the
// question; 0 when it is not among them.
float reading_score(const QuestionReader& reader, std::string_view question, const std::string& key) {
  JsonParseResult parsed = json_parse(reader.query(question, kScoredResults));
  if (!parsed.ok() || !parsed.value.is_array()) return 0;
  for (const JsonValue& item : parsed.value.items()) {
    const JsonValue* k = item.find("key");
    // An item without a string key is passed over, not taken as the end of the results.
    if (k == nullptr || !k->is_string() || k->as_string() != key) continue;
    return hit_score(item.find("score"));
  }
  return 0;
}

// Keeps the record's order and leaves in repeats and even the read capability itself;
// read_question filters them for a Reading. Each hit has score 0, as no search ranked it.
std::vector<SearchHit> alternatives_of(const JsonValue& record) {
  std::vector<SearchHit> hits;
  const JsonValue* list = record.find("alternatives");
  if (list == nullptr) return hits;
  for (const JsonValue& item : list->items()) {
    const JsonValue* key = item.find("capability");
    if (key == nullptr || !key->is_string()) continue;
    hits.push_back(capability_hit(kModelId, key->as_string(), string_or_empty(item, "name"), "", 0));
  }
  return hits;
}

}  // namespace

const QuestionReader& engine_question_reader() {
  // Built on the first call, which C++ makes safe across threads, and kept until the program ends,
  // so the returned reference stays valid.
  static const QuestionReader reader{
      [](std::string_view question) { return ask_question(model_engine(), question); },
      engine_capability_query,
      [](std::string_view text, size_t limit) { return search_capabilities(text, limit); },
  };
  return reader;
}

ReadOutcome read_question(std::string_view text) { return read_question(engine_question_reader(), text); }

ReadOutcome read_question(const QuestionReader& reader, std::string_view text) {
  std::string_view question = trim_white_space(text);
  // Text of white space alone ends here too, before the reader is asked.
  if (question.empty()) return UnreadQuestion{"Type a question, e.g. one of the worked examples.", {}};
  JsonValue record = reader.ask(question);

  const JsonValue* capability = record.find("capability");
  if (capability != nullptr && capability->is_string()) {
    const std::string& key = capability->as_string();
    Reading reading;
    reading.capability = capability_hit(kModelId, key, string_or_empty(record, "name"), "",
                                        reading_score(reader, question, key));
    const JsonValue* request = record.find("request");
    // Inputs inside "request" win over the record's own, even when they are an empty object; the
    // record's are used only when the request has no "inputs" object.
    const JsonValue* stated = nullptr;
    if (request != nullptr && request->is_object()) {
      const JsonValue* inputs = request->find("inputs");
      if (inputs != nullptr && inputs->is_object()) stated = inputs;
    }
    if (stated == nullptr) {
      const JsonValue* inputs = record.find("inputs");
      if (inputs != nullptr && inputs->is_object()) stated = inputs;
    }
    if (stated != nullptr) {
      const JsonValue* read_as = record.find("read_as");
      for (const JsonMember& m : stated->members()) {
        ValueAndUnit text = json_value_text_copy(m.value);
        std::string note = read_as != nullptr && read_as->is_object() ? string_or_empty(*read_as, m.name) : "";
        reading.stated.push_back(StatedInput{m.name, std::move(text.value), std::move(text.unit), std::move(note)});
      }
    }
    if (request != nullptr) {
      const JsonValue* target = request->find("target");
      if (target != nullptr && target->is_string()) reading.target = target->as_string();
    }
    for (SearchHit& hit : alternatives_of(record)) {
      // The limit counts hits already kept, not entries looked at. With A read and A, B, B, C
      // listed, B and C are kept and two places of the six are used up.
      if (reading.alternatives.size() == kMostAlternatives) break;
      auto same = [&](const SearchHit& other) { return other.model == hit.model && other.key == hit.key; };
      if (same(reading.capability)) continue;
      bool taken = false;
      for (const SearchHit& other : reading.alternatives) taken = taken || same(other);
      if (!taken) reading.alternatives.push_back(std::move(hit));
    }
    reading.time_unit = string_or_empty(record, "time_unit");
    reading.outcome = string_or_empty(record, "outcome");
    const JsonValue* answer = record.find("answer");
    // Needs the outcome set above. An "answer" of JSON null counts as none, and an ambiguous
    // outcome hides an answer that is present.
    reading.has_answer = reading.outcome != "AMBIGUOUS" && answer != nullptr && !answer->is_null();
    reading.message = string_or_empty(record, "message");
    if (const JsonValue* needs = record.find("needs"))
      for (const JsonValue& need : needs->items())
        if (need.is_string()) reading.needs.push_back(need.as_string());
    return reading;
  }

  UnreadQuestion unread;
  unread.closest = alternatives_of(record);
  // The window's search runs only when the record lists no usable alternative.
  if (unread.closest.empty()) unread.closest = reader.search(question, kMostClosest);
  // The record's own list has no limit: of eight alternatives the first six stay.
  if (unread.closest.size() > kMostClosest) unread.closest.resize(kMostClosest);
  // The reader's own sentence where it says why the question was not read:
  // which capabilities it could be, or a question it refused whole (too
  // long, not text) that other words would not mend.
  std::string outcome = string_or_empty(record, "outcome");
  std::string message = string_or_empty(record, "message");
  // Both parts must hold: an ambiguous outcome with an empty message still gets the general
  // sentence, so the message is never blank.
  if ((outcome == "AMBIGUOUS" || outcome == "INVALID_INPUT") && !message.empty())
    unread.message = std::move(message);
  else
    unread.message =
        "No model reads this question. Try other words, use a worked example's wording, or search on the left.";
  return unread;
}

// Asks no reader and runs no search, so the closest list is empty.
UnreadQuestion stopped_reading() { return {"Reading this question stopped unexpectedly. Try other words.", {}}; }

}  // namespace vq
