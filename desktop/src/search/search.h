#pragma once
// Capability search for the window: the question reader's ranking, with the
// catalog's names and topics, a fixed order, the caller's limit, and a
// one-entry memo that makes the navigation panel's search on every frame a
// copy instead of a run of the reader.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class JsonValue;

// One search result.
struct SearchHit {
  std::string model;       // always "differential_equations"
  std::string key;         // the capability's key
  std::string name;        // its display name
  std::string topic;       // the topic that lists it
  std::string model_name;  // the model's display name from the catalog
  float score = 0;         // the reader's relevance, higher is better; never NaN
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

// The hit of a capability: the catalog's name and topic when the catalog row
// of the model lists the key, else the given name (the key when it is empty)
// and the given topic; the catalog row's display name as the model name (the
// model id without a row).
SearchHit capability_hit(std::string_view model_id, std::string_view key, std::string_view name,
                         std::string_view topic, float score);

// A score of the reader's JSON as a hit keeps it: a number that reads as a
// finite double, narrowed to a float (kept within the float's range); 0 for
// anything else, or when absent.
float hit_score(const JsonValue* score);

// The reader's search: the JSON text of at most `limit` items with "key",
// "name", "topic" and "score".
using CapabilityQuery = std::function<std::string(std::string_view text, size_t limit)>;

// The last search: its trimmed text, its limit and its hits.
class SearchMemo {
 public:
  std::optional<std::vector<SearchHit>> find(std::string_view text, size_t limit) const;
  void keep(std::string_view text, size_t limit, const std::vector<SearchHit>& hits);

 private:
  struct Entry {
    std::string text;
    size_t limit = 0;
    std::vector<SearchHit> hits;
  };
  mutable std::mutex lock_;
  std::optional<Entry> entry_;
};

// The capabilities that match the text, best first (score, then model id,
// then key), at most `limit`; empty for a text of only white space, which
// neither reads nor writes the memo. The reader runs outside the memo's
// lock. Safe on any thread; never fails.
std::vector<SearchHit> search_capabilities(std::string_view text, size_t limit);
// The same with a given memo and reader.
std::vector<SearchHit> search_capabilities(SearchMemo& memo, const CapabilityQuery& query, std::string_view text,
                                           size_t limit);

// The subject's reader: query_capabilities over the subject's engine, built
// on first use.
std::string engine_capability_query(std::string_view text, size_t limit);

}  // namespace vq
