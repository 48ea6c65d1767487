/*
 * Ranks the capabilities of an index against words and returns the best as JSON. A typed query is
 * cut to a bounded length and split into words, expand_word turns each word into a list of
 * vocabulary words with strengths, and score_capabilities sums what those lists earn in each
 * capability's fields. query_capabilities then adds bonuses for names and keys, sorts again and
 * writes the items. A capability's position links its score to its entries in both `capabilities`
 * and `name_words`, so those two must stay in step.
 */
#include "ask/search.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/json.h"
#include "base/unicode.h"

namespace vq {

namespace {

// Applied after sorting by strength, so the weakest matches are the ones dropped.
constexpr size_t kMaxMatchesPerWord = 40;
// Edit distances compare only this many leading characters of two words,
// which bounds the work per pair.
constexpr size_t kEditPrefix = 40;
constexpr size_t kMaxQueryChars = 200;
constexpr size_t kMaxQueryWords = 12;
constexpr size_t kMaxSnippetChars = 160;

// Works on code points rather than bytes, so that replacing one accented letter counts as one
// edit.
std::vector<char32_t> leading_chars(std::string_view word) {
  std::vector<char32_t> chars = utf8_scalars(word);
  if (chars.size() > kEditPrefix) chars.resize(kEditPrefix);
  return chars;
}

// The Levenshtein distance when it is at most `limit`; limit + 1 otherwise.
size_t bounded_edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b, size_t limit) {
  const size_t m = a.size();
  const size_t n = b.size();
  // The distance is at least the difference in length, so such pairs need no table. The larger
  // size comes first in the subtraction because size_t would wrap below zero.
  if ((m > n ? m - n : n - m) > limit) return limit + 1;
  // One row serves for the whole table: row[i] still holds the previous row's value until it is
  // overwritten, and `diagonal` keeps the previous row's value at i - 1.
  std::vector<size_t> row(m + 1);
  for (size_t i = 0; i <= m; ++i) row[i] = i;
  for (size_t j = 1; j <= n; ++j) {
    size_t diagonal = row[0];
    row[0] = j;
    size_t smallest = row[0];
    for (size_t i = 1; i <= m; ++i) {
      size_t above = row[i];
      size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[i] = std::min({above + 1, row[i - 1] + 1, substitution});
      diagonal = above;
      smallest = std::min(smallest, row[i]);
    }
    // Once a whole row exceeds the limit the distance can no longer come down.
    if (smallest > limit) return limit + 1;
  }
  return row[m];
}

// Equal strengths fall back to the word itself, so which matches survive the cut does not depend
// on the order of the vocabulary.
bool stronger(const WordMatch& a, const WordMatch& b) {
  if (a.strength != b.strength) return a.strength > b.strength;
  return a.word < b.word;
}

void sort_scores(const QuestionIndex& index, std::vector<CapabilityScore>& scores) {
  std::stable_sort(scores.begin(), scores.end(), [&](const CapabilityScore& a, const CapabilityScore& b) {
    if (a.score != b.score) return a.score > b.score;
    return index.capabilities[a.position].key < index.capabilities[b.position].key;
  });
}

std::string first_chars(std::string_view text, size_t count) {
  return std::string(text.substr(0, utf8_byte_offset(text, count)));
}

// Takes the first snippet text that shares a word with the matches, or the formula text when none
// does. The ellipsis comes on top of the limit, so a cut text has 161 characters.
std::string snippet(const IndexedCapability& c, const std::unordered_set<std::string>& matched) {
  const std::string* chosen = &c.formula_text;
  if (!matched.empty()) {
    for (const std::string& text : c.snippets) {
      std::vector<std::string> words = drop_stop_words(text);
      if (std::any_of(words.begin(), words.end(), [&](const std::string& w) { return matched.count(w) != 0; })) {
        chosen = &text;
        break;
      }
    }
  }
  std::string out = first_chars(*chosen, kMaxSnippetChars);
  if (char_count(*chosen) > kMaxSnippetChars) out += "\u2026";
  return out;
}

}  // namespace

// Each vocabulary entry is taken by the first test it passes: equal (1.0), beginning with the word
// (0.85 or 0.7), or within the edit limit (0.65 or 0.5). Words of up to six characters allow one
// edit, longer ones two; below four characters edits are not tried.
std::vector<WordMatch> expand_word(const std::vector<std::string>& vocabulary, std::string_view word, bool prefix_boost) {
  const size_t n = char_count(word);
  const size_t limit = n <= 6 ? 1 : 2;
  const float prefix_strength = prefix_boost ? 0.85f : 0.7f;
  const std::vector<char32_t> query = n >= 4 ? leading_chars(word) : std::vector<char32_t>{};
  std::vector<WordMatch> matches;
  for (const std::string& v : vocabulary) {
    if (v == word) {
      matches.push_back({v, 1.0f});
      continue;
    }
    bool prefix_allowed = n >= 3 || (n == 2 && prefix_boost);
    if (prefix_allowed && v.size() > word.size() && std::string_view(v).substr(0, word.size()) == word) {
      matches.push_back({v, prefix_strength});
      continue;
    }
    if (n >= 4) {
      size_t d = bounded_edit_distance(query, leading_chars(v), limit);
      // The distance can be 0 here for two different words that agree in their first 40
      // characters; they get 0.65, not the strength of an exact match.
      if (d <= limit) matches.push_back({v, d <= 1 ? 0.65f : 0.5f});
    }
  }
  if (matches.size() > 1) std::stable_sort(matches.begin(), matches.end(), stronger);
  if (matches.size() > kMaxMatchesPerWord) matches.resize(kMaxMatchesPerWord);
  return matches;
}

std::vector<CapabilityScore> score_capabilities(const QuestionIndex& index,
                                                const std::vector<std::vector<WordMatch>>& lists) {
  std::vector<CapabilityScore> scores;
  if (index.capabilities.empty() || lists.empty()) return scores;
  for (size_t c = 0; c < index.capabilities.size(); ++c) {
    float total = 0.0f;
    for (const std::vector<WordMatch>& list : lists) {
      float best = 0.0f;
      for (const WordMatch& m : list) {
        const float f = word_idf(index, m.word);
        for (const WeightedWords& field : index.capabilities[c].word_fields) {
          if (field.words.count(m.word) == 0) continue;
          const float candidate = field.weight * m.strength * f;
          // Taking the maximum lets a query word count once per capability, however many fields or
          // similar spellings it hits.
          best = std::max(best, candidate);
        }
      }
      total = total + best;
    }
    // Capabilities without a field match are dropped here, before the name bonus, which therefore
    // cannot bring one in.
    if (total > 0.0f) scores.push_back({c, total});
  }
  std::unordered_set<std::string> exact;
  for (const std::vector<WordMatch>& list : lists)
    for (const WordMatch& m : list)
      if (m.strength >= 1.0f) exact.insert(m.word);
  for (CapabilityScore& s : scores) {
    const NameWords& name = index.name_words[s.position];
    // Skips names without weight, which would otherwise divide by zero below.
    if (!(name.idf_sum > 0.0f)) continue;
    float covered = 0.0f;
    for (const std::string& u : name.words)
      if (exact.count(u) != 0) covered = covered + word_idf(index, u);
    // Only exact matches count, weighted by rarity: with name words of idf 2 and 1 and only the
    // first matched, the bonus is 4 * 2 / 3, about 2.67.
    s.score = s.score + 4.0f * covered / name.idf_sum;
  }
  sort_scores(index, scores);
  return scores;
}

std::string query_capabilities(const QuestionIndex& index, std::string_view query, size_t limit) {
  const std::string q = first_chars(query, kMaxQueryChars);
  bool typing = true;
  if (!q.empty()) {
    std::vector<char32_t> chars = utf8_scalars(q);
    // White space at the end means the last word is finished, so it is no longer favoured as a
    // beginning.
    if (uchar_is_white_space(chars.back())) typing = false;
  }
  std::vector<std::string> words;
  for (const QuestionToken& t : tokenize_question(q)) {
    if (t.kind != TokenKind::Word) continue;
    if (words.size() == kMaxQueryWords) break;
    words.push_back(remove_apostrophes(t.lower));
  }
  std::vector<std::vector<WordMatch>> lists;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // The word being typed may still grow into a longer word, so a stop word
    // there is matched as a beginning.
    const bool last = i + 1 == words.size() && typing;
    if (is_stop_word(w) && !last) continue;
    lists.push_back(expand_word(index.vocabulary, normalize_word(w), last));
    // A hyphenated word is searched whole and by its parts, each part adding a list, and so a
    // share of the score, of its own.
    if (w.find('-') != std::string::npos)
      for (std::string_view part : split_at(w, '-'))
        if (part.size() >= 2) lists.push_back(expand_word(index.vocabulary, normalize_word(part), false));
  }
  std::vector<CapabilityScore> scores = score_capabilities(index, lists);
  if (scores.empty()) return "[]";

  std::unordered_map<std::string, float> best_strength;
  std::unordered_set<std::string> matched;
  for (const std::vector<WordMatch>& list : lists) {
    for (const WordMatch& m : list) {
      // A word not seen before starts at 0, so the maximum needs no separate first case.
      float& best = best_strength[m.word];
      best = std::max(best, m.strength);
      matched.insert(m.word);
    }
  }
  const std::string trimmed = lower_text(trim_white_space(q));
  std::string as_key = trimmed;
  // Lets a key with underscores be found by the same words typed with spaces.
  std::replace(as_key.begin(), as_key.end(), ' ', '_');
  for (CapabilityScore& s : scores) {
    const NameWords& name = index.name_words[s.position];
    if (!name.words.empty()) {
      float sum = 0.0f;
      for (const std::string& u : name.words) {
        auto it = best_strength.find(u);
        sum = sum + (it == best_strength.end() ? 0.0f : it->second);
      }
      // The mean strength over the name's words, times 3. Here inexact matches count too: one
      // exact word and one at 0.85 in a name of two give 3 * 1.85 / 2 = 2.775.
      s.score = s.score + 3.0f * sum / static_cast<float>(name.words.size());
    }
    if (!trimmed.empty()) {
      const IndexedCapability& c = index.capabilities[s.position];
      // The whole key earns 10 and a part of the name 3, never both. The name test needs three
      // characters, since shorter text would occur in many names.
      if (lower_text(c.key) == as_key) {
        s.score = s.score + 10.0f;
      } else if (char_count(trimmed) >= 3 && lower_text(c.name).find(trimmed) != std::string::npos) {
        s.score = s.score + 3.0f;
      }
    }
  }
  // The bonuses above may have changed the order that score_capabilities left.
  sort_scores(index, scores);

  JsonArray items;
  for (size_t i = 0; i < scores.size() && i < limit; ++i) {
    const IndexedCapability& c = index.capabilities[scores[i].position];
    // Rounded for output only, after sorting, so items showing equal scores may still be ordered
    // by a smaller difference.
    double rounded = std::round(static_cast<double>(scores[i].score) * 1000.0) / 1000.0;
    items.push_back(JsonObject{{"key", c.key},
                               {"name", c.name},
                               {"kind", c.kind},
                               {"topic", c.topic},
                               {"score", json_number_from_double(rounded)},
                               {"snippet", snippet(c, matched)}});
  }
  JsonWriteResult w = json_write(JsonValue(std::move(items)));
  // A failed write gives the same empty list as a query without matches, so callers cannot tell
  // them apart.
  return w.ok() ? w.text : "[]";
}

std::string query_capabilities(const Engine& engine, std::string_view query, size_t limit) {
  return query_capabilities(*question_index(engine), query, limit);
}

}  // namespace vq
