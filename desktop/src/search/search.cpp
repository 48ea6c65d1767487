/*
 * Answers a search text with ranked capability hits, running the reader only when the last answer
 * cannot serve again. search_capabilities trims the text, asks the memo, and on a miss passes the
 * reader's JSON through hits_of_reader_text, which builds each hit with capability_hit and sorts
 * the list. The cut to the limit comes after the sort, and the result is then kept as the memo's
 * single entry. The overload without a memo shares one memo across the whole program.
 */
#include "search/search.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ask/search.h"
#include "base/json.h"
#include "base/numtext.h"
#include "data/model_store.h"
#include "shell/product.h"
#include "shell/text.h"
#include "subject.h"

namespace vq {
namespace {

// A missing field and a field of another type look the same to the caller: both come back empty.
std::string string_or_empty(const JsonValue& object, std::string_view name) {
  const JsonValue* v = object.find(name);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

// Text that does not parse, or is no array, gives an empty list; an item without a string key is
// dropped alone and the rest are kept.
std::vector<SearchHit> hits_of_reader_text(std::string_view text) {
  std::vector<SearchHit> hits;
  JsonParseResult parsed = json_parse(text);
  if (!parsed.ok() || !parsed.value.is_array()) return hits;
  for (const JsonValue& item : parsed.value.items()) {
    const JsonValue* key = item.find("key");
    if (key == nullptr || !key->is_string()) continue;
    hits.push_back(capability_hit(kModelId, key->as_string(), string_or_empty(item, "name"),
                                  string_or_empty(item, "topic"), hit_score(item.find("score"))));
  }
  // Scores come rounded to three decimals, so ties are common: the key
  // decides among them.
  std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
    // Testing both directions leaves equal scores to the tie-breaks. The order holds only because
    // hit_score never returns NaN, which would compare as a tie with everything.
    if (a.score > b.score) return true;
    if (b.score > a.score) return false;
    if (a.model != b.model) return a.model < b.model;
    return a.key < b.key;
  });
  return hits;
}

SearchMemo& program_memo() {
  static SearchMemo memo;
  return memo;
}

}  // namespace

float hit_score(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return 0;
  std::optional<double> x = parse_decimal_double(v->number_text());
  // 1e39 is finite as a double and passes, then is held to FLT_MAX, about 3.4e38.
  if (!x || !std::isfinite(*x)) return 0;
  // Narrowing a double beyond the float's range is undefined, not infinite.
  return static_cast<float>(std::clamp(*x, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

SearchHit capability_hit(std::string_view model_id, std::string_view key, std::string_view name,
                         std::string_view topic, float score) {
  SearchHit hit;
  hit.model = std::string(model_id);
  hit.key = std::string(key);
  hit.score = score;
  // The row and the capability are looked up separately, so a key the catalog does not list can
  // still get the model's display name.
  const IndexModel* row = find_catalog_model(model_id);
  std::optional<CatalogCapability> listed = find_catalog_capability(model_id, key);
  if (listed) {
    hit.name = listed->entry->name;
    hit.topic = listed->topic->name;
  } else {
    hit.name = name.empty() ? std::string(key) : std::string(name);
    hit.topic = std::string(topic);
  }
  hit.model_name = row != nullptr ? row->display : std::string(model_id);
  return hit;
}

std::optional<std::vector<SearchHit>> SearchMemo::find(std::string_view text, size_t limit) const {
  std::lock_guard<std::mutex> guard(lock_);
  // The limit must match too: a list cut to 5 hits cannot answer a request for 10.
  if (entry_ && entry_->text == text && entry_->limit == limit) return entry_->hits;
  return std::nullopt;
}

void SearchMemo::keep(std::string_view text, size_t limit, const std::vector<SearchHit>& hits) {
  // The copies are made before the lock is taken, so other threads wait only for the move.
  Entry entry{std::string(text), limit, hits};
  std::lock_guard<std::mutex> guard(lock_);
  entry_ = std::move(entry);
}

std::vector<SearchHit> search_capabilities(SearchMemo& memo, const CapabilityQuery& query, std::string_view text,
                                           size_t limit) {
  std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return {};
  if (std::optional<std::vector<SearchHit>> kept = memo.find(trimmed, limit)) return std::move(*kept);
  std::vector<SearchHit> hits = hits_of_reader_text(query(trimmed, limit));
  if (hits.size() > limit) hits.resize(limit);
  // An empty result is kept as well, so a text without matches does not run the reader again.
  memo.keep(trimmed, limit, hits);
  return hits;
}

std::vector<SearchHit> search_capabilities(std::string_view text, size_t limit) {
  return search_capabilities(program_memo(), engine_capability_query, text, limit);
}

std::string engine_capability_query(std::string_view text, size_t limit) {
  return query_capabilities(model_engine(), text, limit);
}

}  // namespace vq
