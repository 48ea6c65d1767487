// Requests to search the capabilities ("search for damped oscillators",
// "look up heat") and to open a model or a capability ("open the logistic
// equation", "go to the model"), the last two members of the cascade.
#include "intent/open_search.h"

#include <fmt/format.h>

#include <algorithm>

#include "action/args.h"
#include "base/unicode.h"
#include "data/model_store.h"
#include "intent/cascade.h"
#include "intent/inputs.h"

namespace vq {
namespace {

constexpr std::string_view kThisModel = "differential_equations";

size_t word_count(std::string_view phrase) { return static_cast<size_t>(std::count(phrase.begin(), phrase.end(), ' ')) + 1; }

// The words after the claimed ones, without "?".
RequestWords rest_after(const RequestWords& words, size_t consumed) {
  RequestWords rest;
  for (size_t i = consumed; i < words.size(); ++i)
    if (words[i].lower != "?") rest.push_back(words[i]);
  return rest;
}

void drop_leading(RequestWords& words, std::initializer_list<std::string_view> fillers) {
  size_t n = 0;
  while (n < words.size() && is_one_of(words[n].lower, fillers)) ++n;
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
}

// The stems a hit's text offers the query's words: those of its
// letter-and-digit pieces and, for a word that a mark inside it cuts into
// pieces, the whole word's. A query word keeps an inner apostrophe ("euler's"
// stems to "euler'"), so "open Euler's method" must find "Euler's method". A
// word of one piece has that piece's stem as its own, so it is stemmed once.
std::vector<std::string> hit_stems(std::string_view text) {
  std::vector<std::string> stems;
  for (std::string_view word : split_ws(text)) {
    std::vector<std::string> pieces = text_stems(word);
    if (pieces.size() > 1) stems.push_back(word_stem(word));
    for (std::string& piece : pieces) stems.push_back(std::move(piece));
  }
  return stems;
}

// A name compared with a query: lower case, "-" and "_" as spaces.
std::string normalised(std::string_view text) {
  std::string out = utf8_lower(text);
  std::replace(out.begin(), out.end(), '-', ' ');
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// Whether every symbol is the name of one of the capability's inputs.
bool has_inputs_named(const IntentBridge* bridge, const IntentSearchHit& hit, std::span<const std::string> symbols) {
  if (hit.model_id != kThisModel || !bridge || !bridge->find_capability) return false;
  std::optional<PlannedCapability> form = bridge->find_capability(hit.key);
  if (!form) return false;
  return std::all_of(symbols.begin(), symbols.end(), [&](const std::string& symbol) {
    return std::any_of(form->inputs.begin(), form->inputs.end(),
                       [&](const PlannedInput& in) { return lower_ascii(in.symbol) == lower_ascii(symbol); });
  });
}

}  // namespace

std::optional<LeadingPhrase> leading_phrase(const RequestWords& words, std::initializer_list<std::string_view> table) {
  std::optional<LeadingPhrase> claim;
  size_t index = 0;
  for (std::string_view phrase : table) {
    if (find_phrase(words, phrase) == size_t{0}) {
      if (!claim)
        claim = LeadingPhrase{index, word_count(phrase)};
      else
        claim->consumed = std::max(claim->consumed, word_count(phrase));
    }
    ++index;
  }
  return claim;
}

RecogniserResult recognize_search(const RequestWords& words) {
  std::optional<LeadingPhrase> claim = leading_phrase(
      words, {"search for", "search", "look for", "look up", "lookup", "find me", "search the app for", "is there",
              "are there", "where is", "where are", "show me capabilities for", "show me capabilities about",
              "find capabilities for", "find capabilities about", "capabilities for", "capabilities about", "find"});
  if (!claim) return Declines{};
  // "find" alone asks for a value, never for a search.
  if (words[0].lower == "find" && claim->consumed == 1) return Declines{};
  RequestWords rest = rest_after(words, claim->consumed);
  drop_leading(rest, {"a", "an", "on", "to", "the", "for", "any", "some", "with", "about", "stuff", "things", "related",
                      "anything", "something", "capability", "capabilities"});
  return PlanPiece{{act::Search{typed_phrase(rest)}}, std::nullopt};
}

RecogniserResult recognize_open(const RequestWords& words, std::span<const std::string> later_symbols,
                                const IntentBridge* bridge) {
  std::optional<LeadingPhrase> claim =
      leading_phrase(words, {"open up", "open", "go to", "take me to", "show me", "show", "bring up", "load", "launch",
                             "navigate to", "switch to", "i want", "jump to", "start", "use", "pull up", "display"});
  if (!claim) return Declines{};
  RequestWords rest = rest_after(words, claim->consumed);
  drop_leading(rest, {"the", "an", "up", "my", "a"});
  RequestWords kept;
  for (const RequestWord& w : rest)
    if (!is_one_of(w.lower, {"capability", "calculator", "page", "one", "model", "tool", "app", "screen", "please",
                             "section", "topic"}))
      kept.push_back(w);
  if (kept.empty()) return Declines{};
  std::string query = typed_phrase(kept);

  // A model by its name or id, before any capability.
  std::string wanted = normalised(query);
  for (const IndexModel& row : catalog_models())
    if (normalised(row.display) == wanted || normalised(row.id) == wanted)
      return PlanPiece{{act::Open{row.id, std::nullopt}}, std::nullopt};
  // "show me a bigger figure" is about a figure, not a capability.
  if (some_word_is(words, {"zoom", "bigger", "larger", "smaller", "enlarged", "fullscreen"})) return Declines{};

  std::vector<std::string> query_stems;
  for (const RequestWord& w : kept)
    for (std::string& stem : hyphen_stems(w.lower))
      if (!stem.empty()) query_stems.push_back(std::move(stem));
  std::vector<IntentSearchHit> hits;
  if (bridge && bridge->search) hits = bridge->search(query, 12);
  if (hits.size() > 12) hits.resize(12);

  // Hits that cover at least two thirds of the query's words.
  std::vector<const IntentSearchHit*> survivors;
  for (const IntentSearchHit& hit : hits) {
    std::vector<std::string> stems = hit_stems(fmt::format("{} {} {} {}", hit.name, hit.key, hit.topic, hit.model_name));
    size_t count = static_cast<size_t>(std::count_if(query_stems.begin(), query_stems.end(), [&](const std::string& s) {
      return std::find(stems.begin(), stems.end(), s) != stems.end();
    }));
    if (3 * count >= 2 * query_stems.size()) survivors.push_back(&hit);
  }
  if (survivors.empty()) return Reply{fmt::format("no capability matches \"{}\" (try search)", query)};

  // The symbols that later clauses set pick the capability that has them.
  std::vector<const IntentSearchHit*> candidates;
  for (const IntentSearchHit* hit : survivors)
    if (later_symbols.empty() || has_inputs_named(bridge, *hit, later_symbols)) candidates.push_back(hit);
  bool filtered = !later_symbols.empty() && candidates.size() < survivors.size();
  if (candidates.empty()) candidates = survivors;

  const IntentSearchHit& first = *candidates[0];
  bool clear_lead = false;
  if (candidates.size() >= 2) {
    // Compared in 32-bit floats; a NaN score never leads clearly.
    float bar = 0.8f * first.score;
    clear_lead = candidates[1]->score < bar;
  }
  if (candidates.size() == 1 || clear_lead || filtered)
    return PlanPiece{{act::Open{first.model_id, first.key}}, std::nullopt};
  std::string names;
  for (size_t i = 0; i < candidates.size() && i < 4; ++i) names += (i ? "; " : "") + candidates[i]->name;
  return PlanPiece{{act::Search{query}},
                   fmt::format("Several capabilities match \"{}\": {}. The search shows them; say \"choose 1\" (or "
                               "another number).",
                               query, names)};
}

}  // namespace vq
