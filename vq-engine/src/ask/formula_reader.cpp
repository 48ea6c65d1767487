// Reading a question against formula relations: the question analysed once
// (refused wordings, situations, stated values, the asked quantity's label),
// then each candidate relation read by its symbols' kinds, roles and words.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "ask/readers.h"
#include "ask/values.h"
#include "ask/words.h"
#include "base/numtext.h"
#include "py/text.h"

namespace vq {

namespace {

// A wording of one word at least this long also matches the question words
// it begins ("negative" matches "negatively"); shorter ones only whole words.
constexpr size_t kMinPrefixWording = 6;

// Reads a missing key and a terms value that is not an object alike, as null, so callers need one
// test for both.
const JsonValue* terms_member(const Pack& pack, std::string_view key) {
  return pack.terms.is_object() ? pack.terms.find(key) : nullptr;
}

// The result is a reference, either into the pack or to one static empty array, so callers can
// loop over a missing or mistyped list as over an empty one. It must not be used after the pack is
// gone.
const JsonArray& terms_list(const Pack& pack, std::string_view key) {
  static const JsonArray kEmpty;
  const JsonValue* v = terms_member(pack, key);
  return v != nullptr && v->is_array() ? v->items() : kEmpty;
}

// A member of another type counts as absent, so a number where a string belongs gives the
// fallback.
std::string member_text(const JsonValue& object, std::string_view name, std::string fallback) {
  const JsonValue* v = object.find(name);
  return v != nullptr && v->is_string() ? v->as_string() : fallback;
}

// A hit does not stop the reading: it leaves one note per entry found, and read_relation later
// copies the notes into the doubts of each reading it returns.
void refused_wordings(const Pack& pack, std::string_view key, bool prefix_rule, FormulaQuestion& q) {
  for (const JsonValue& entry : terms_list(pack, key)) {
    if (!entry.is_string()) continue;
    std::vector<std::string> phrase = phrase_words(entry.as_string());
    bool found = found_in(phrase, q.words);
    // The prefix test is a second chance for one-word entries only; a phrase of two words or more
    // has to be found whole. The size check inside the lambda comes first because a shorter
    // question word cannot begin with the wording.
    if (!found && prefix_rule && phrase.size() == 1 && phrase[0].size() >= kMinPrefixWording && !q.words.empty()) {
      const std::string& p = phrase[0];
      found = std::any_of(q.words.begin(), q.words.end(),
                          [&](const std::string& w) { return w.size() >= p.size() && w.compare(0, p.size(), p) == 0; });
    }
    if (found) q.notes.push_back("the wording '" + entry.as_string() + "' is not read by this reader");
  }
}

const KindSpec* find_kind(const Pack& pack, const std::string& name) {
  auto it = pack.kinds.find(name);
  return it == pack.kinds.end() ? nullptr : &it->second;
}

// The words of a relation symbol's description and of the labels that name
// its kind and role.
WordSet symbol_vocabulary(const Pack& pack, const RelationSymbol& s) {
  WordSet words = content_word_set(s.desc);
  for (const auto& [phrase, label] : pack.labels)
    if (label.kind == s.kind && label.role == s.role)
      for (std::string& w : drop_stop_words(phrase)) words.insert(std::move(w));
  return words;
}

// Two kinds of failure are kept apart here. An empty result drops the relation, as when no symbol
// has the asked kind or a stated value finds no place; doubts and needs keep the reading and
// record what is uncertain or still missing.
std::optional<QuestionReading> read_relation(const Pack& pack, const QuestionIndex& index, const FormulaQuestion& q,
                                             const RelationSpec& relation, float score) {
  if (!q.label_match) return std::nullopt;
  QuestionReading r;
  r.capability = relation.key;

  // The asked symbol: the one of the label's kind and role ("plain" takes any
  // role), or among several the one whose description says most of the asked words.
  const LabelMatch& label = *q.label_match;
  std::vector<const RelationSymbol*> asked;
  for (const RelationSymbol& s : relation.symbols)
    if (s.kind == label.kind && (label.role == "plain" || s.role == label.role)) asked.push_back(&s);
  if (asked.empty()) return std::nullopt;
  const RelationSymbol* target = asked[0];
  if (asked.size() > 1) {
    std::vector<std::pair<size_t, const RelationSymbol*>> counted;
    for (const RelationSymbol* s : asked) {
      WordSet desc = content_word_set(s->desc);
      // Counts the distinct asked words that occur in this symbol's description; asked_set and
      // desc hold normalised words without stop words, so the two compare directly.
      size_t shared = 0;
      for (const std::string& w : q.asked_set) shared += desc.count(w);
      counted.emplace_back(shared, s);
    }
    std::stable_sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // The best symbol must share at least one word and lead alone. Counts of 2, 1, 0 choose the
    // first symbol; 2, 2, 1 or 0, 0 drop the relation rather than pick by position. Index 1 exists
    // because this branch has two symbols or more.
    if (counted[0].first == 0 || counted[0].first == counted[1].first) return std::nullopt;
    target = counted[0].second;
  }
  r.target = target->name;

  // A required situation that is not stated costs a doubt, while an excluded one that is stated
  // ends the reading just below. Tags are stored with underscores, so they are spoken with spaces
  // in the doubt.
  for (const std::string& tag : relation.requires_) {
    if (q.stated_tags.count(tag) != 0) continue;
    std::string spoken = tag;
    std::replace(spoken.begin(), spoken.end(), '_', ' ');
    r.doubts.push_back("the situation '" + spoken + "' is not stated");
  }
  for (const std::string& tag : relation.excludes)
    if (q.stated_tags.count(tag) != 0) return std::nullopt;

  // What is left after taking out the target are the symbols that can receive values. The columns
  // of the score matrix follow this order, so it must not change until the assignment has been
  // read back.
  std::vector<const RelationSymbol*> given;
  for (const RelationSymbol& s : relation.symbols)
    if (s.name != target->name) given.push_back(&s);

  // Rows are stated values and columns are the given symbols. A cell keeps 0.0 when the symbol's
  // kind is unknown to the pack or has another dimension than the value.
  ScoreMatrix scores(q.stated_values.size(), std::vector<float>(given.size(), 0.0f));
  for (size_t v = 0; v < q.stated_values.size(); ++v) {
    const StatedValue& value = q.stated_values[v];
    // Counted over the whole row before scoring, since the bonus below depends on how many given
    // symbols could take this value by dimension.
    size_t same_dimension_symbols = 0;
    for (const RelationSymbol* g : given) {
      const KindSpec* kind = find_kind(pack, g->kind);
      if (kind != nullptr && kind->dim == value.dimension) ++same_dimension_symbols;
    }
    for (size_t c = 0; c < given.size(); ++c) {
      const KindSpec* kind = find_kind(pack, given[c]->kind);
      if (kind == nullptr || !(kind->dim == value.dimension)) continue;
      float s = context_score(value.context, symbol_vocabulary(pack, *given[c]), index.idf);
      // With a single candidate the dimension alone is strong evidence, so a context score of 0.3
      // becomes 1.3, and a value whose nearby words say nothing still scores 1.0. With two
      // candidates the words must tell them apart.
      if (same_dimension_symbols == 1) s = s + 1.0f;
      scores[v][c] = s;
    }
  }
  ValueAssignment assignment = assign_values(scores, 1.25f);
  // A stated value that fits no symbol, or two alike, means the relation does
  // not read this question.
  if (!assignment.free_rows.empty()) return std::nullopt;
  std::map<std::string, InputValue> placed;
  // Turns row and column numbers back into symbol names; the map is also what later steps consult
  // to see which symbols are already filled.
  for (const auto& [row, column] : assignment.pairs) placed[given[column]->name] = InputValue(q.stated_values[row].text);

  // Wordings that imply a value fill in after the stated values, so a number given in the question
  // wins over an implied one. Here the role must match exactly: an entry without a role fits
  // symbols whose role is "plain", unlike a label, where "plain" takes any role.
  for (const JsonValue& entry : terms_list(pack, "implied")) {
    if (!entry.is_object()) continue;
    const JsonValue* phrase = entry.find("phrase");
    if (phrase == nullptr || !phrase->is_string() || !found_in(phrase_words(phrase->as_string()), q.words)) continue;
    const std::string kind = member_text(entry, "kind", "");
    const std::string role = member_text(entry, "role", "plain");
    for (const RelationSymbol* g : given) {
      if (g->kind != kind || g->role != role || placed.count(g->name) != 0) continue;
      // A value that is not a number reads as NaN, written "nan".
      double x = std::numeric_limits<double>::quiet_NaN();
      const JsonValue* value = entry.find("value");
      if (value != nullptr && value->is_number())
        if (std::optional<double> d = parse_decimal_double(value->number_text())) x = *d;
      placed[g->name] = InputValue(float_repr(x) + " " + member_text(entry, "unit", ""));
      // One entry fills one symbol, the first free one that fits; a second symbol of the same kind
      // and role needs another matching entry.
      break;
    }
  }

  // A symbol without a value is needed when it has no default, or when a stated situation is among
  // those that rule its default out. Otherwise it is left out of both needs and inputs.
  for (const RelationSymbol* g : given) {
    if (placed.count(g->name) != 0) continue;
    bool needed = !g->default_value.has_value();
    if (!needed)
      for (const std::string& tag : g->default_value->unless)
        if (q.stated_tags.count(tag) != 0) needed = true;
    if (needed) r.needs.push_back(g->name);
  }
  // Walks the relation's own symbols rather than the map, so inputs come out in the order the
  // relation declares them and not sorted by name.
  for (const RelationSymbol& s : relation.symbols) {
    auto it = placed.find(s.name);
    if (it != placed.end()) r.inputs.emplace_back(s.name, it->second);
  }
  r.score = score;
  r.doubts.insert(r.doubts.end(), q.notes.begin(), q.notes.end());

  // Asked words that the label did not cover should at least belong to the target's description,
  // kind or role. Kind and role names are split at "_" and normalised to compare with the loose
  // words.
  WordSet vocabulary = content_word_set(target->desc);
  for (std::string_view part : split_at(target->kind, '_')) vocabulary.insert(normalize_word(part));
  for (std::string_view part : split_at(target->role, '_')) vocabulary.insert(normalize_word(part));
  for (const std::string& w : q.loose_words) {
    if (vocabulary.count(w) != 0 || is_collection_word(w)) continue;
    r.doubts.push_back("the asked '" + w + "' is not part of " + target->desc);
    // One such doubt is enough; as loose_words is sorted, the word it names is the same on every
    // run.
    break;
  }
  return r;
}

}  // namespace

// The order of steps matters: tags come from the context phrases and from the stated values, and
// the check of role_default_tags reads both. The label comes later, and the loose words last
// because they are what the label leaves over.
FormulaQuestion analyse_formula_question(const Pack& pack, const QuestionTokens& tokens) {
  FormulaQuestion q;
  q.words = question_words(tokens);

  refused_wordings(pack, "unsupported", false, q);
  refused_wordings(pack, "sign", true, q);
  refused_wordings(pack, "refine", true, q);

  for (const JsonValue& entry : terms_list(pack, "context")) {
    if (!entry.is_object()) continue;
    if (found_in(phrase_words(member_text(entry, "phrase", "")), q.words)) q.stated_tags.insert(member_text(entry, "tag", ""));
  }

  for (size_t i = 0; i < tokens.size();) {
    const QuestionToken& t = tokens[i];
    if (t.kind == TokenKind::Group) {
      q.notes.push_back("a list of values");
      ++i;
      continue;
    }
    // A number right after "^" is an exponent and not a stated quantity, so it is passed over.
    if (t.kind != TokenKind::Number || (i > 0 && tokens[i - 1].text == "^")) {
      ++i;
      continue;
    }
    StatedValue value;
    size_t extent = 0;
    value.text = t.text;
    if (std::optional<UnitReading> unit = read_unit_after(tokens, i)) {
      value.text += " " + unit->text;
      value.dimension = unit->unit.dims;
      extent = unit->tokens;
    }
    value.context = context_words(tokens, i, extent);
    q.stated_values.push_back(std::move(value));
    // Steps over the number and the tokens of its unit, so digits inside a unit are not read as
    // further values: a number at position 4 with a unit of 3 tokens continues at 8.
    i += extent + 1;
  }

  // Members map a kind's name to a tag, and a stated value of that kind's dimension sets the tag
  // without any wording for it. Dimensionless kinds are skipped, since a bare number says nothing
  // about the situation.
  if (const JsonValue* kind_tags = terms_member(pack, "kind_tags"); kind_tags != nullptr && kind_tags->is_object()) {
    for (const JsonMember& m : kind_tags->members()) {
      const KindSpec* kind = find_kind(pack, m.name);
      if (kind == nullptr || is_dimensionless(kind->dim)) continue;
      bool stated = std::any_of(q.stated_values.begin(), q.stated_values.end(),
                                [&](const StatedValue& v) { return v.dimension == kind->dim; });
      if (stated) q.stated_tags.insert(m.value.is_string() ? m.value.as_string() : std::string());
    }
  }

  for (const JsonValue& entry : terms_list(pack, "role_default_tags")) {
    std::string tag = entry.is_string() ? entry.as_string() : std::string();
    if (q.stated_tags.count(tag) != 0) q.notes.push_back("the wording sets which state a stated quantity belongs to");
  }

  auto [start, end] = request_span(tokens);
  // A label may begin with "how" ("how long", "how far").
  if (start < tokens.size() && tokens[start].lower == "how") q.asked_list.push_back("how");
  // Hyphenated words are split so that "half-life" can match a label written as two words. The
  // list keeps the order of the question, which phrase matching needs; asked_set below is the
  // normalised form for counting shared words.
  for (const std::string& w : asked_words(tokens))
    for (std::string_view part : split_at(w, '-'))
      if (!part.empty()) q.asked_list.emplace_back(part);
  for (const std::string& w : q.asked_list) {
    std::string normal = normalize_word(w);
    if (!is_stop_word(normal)) q.asked_set.insert(std::move(normal));
  }

  std::vector<std::pair<const std::string*, const LabelSpec*>> labels;
  for (const auto& [phrase, label] : pack.labels) labels.emplace_back(&phrase, &label);
  // Sorting makes the outcome independent of the order in which the pack holds its labels: among
  // equally long labels of the same kind and role, the first in this order supplies the words that
  // are later taken off as explained.
  std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
    return std::tie(*a.first, a.second->kind, a.second->role) < std::tie(*b.first, b.second->kind, b.second->role);
  });
  std::optional<LabelMatch> best;
  size_t length = 0;
  bool ambiguous = false;
  // The longest label found wins. Equal lengths with a different kind or role are ambiguous until
  // a longer one clears it: one-word labels A and B clash, then a two-word C is taken alone. Once
  // length is above 0, best is set, so the comparison below can read it.
  for (const auto& [phrase, label] : labels) {
    std::vector<std::string> p = phrase_words(*phrase);
    if (p.empty() || p.size() > q.asked_list.size() || p.size() < length || !found_in(p, q.asked_list)) continue;
    if (p.size() > length) {
      best = LabelMatch{label->kind, label->role, std::move(p)};
      // Read from best because p has just been moved from.
      length = best->words.size();
      ambiguous = false;
    } else if (label->kind != best->kind || label->role != best->role) {
      ambiguous = true;
    }
  }
  // An ambiguous label counts as none, and read_relation then returns nothing for every candidate.
  if (!ambiguous) q.label_match = std::move(best);

  WordSet label_words;
  if (q.label_match)
    for (const std::string& w : q.label_match->words) label_words.insert(normalize_word(w));
  for (const std::string& w : q.asked_set)
    if (label_words.count(w) == 0) q.loose_words.push_back(w);
  std::sort(q.loose_words.begin(), q.loose_words.end());
  return q;
}

// The question is analysed once and shared by the candidates, whose order the readings keep.
// Positions in the candidates refer to index.capabilities, so index and candidates must belong
// together; a candidate that is not among the pack's relations is skipped.
FormulaReadings read_question_for_formulas(const Pack& pack, const QuestionIndex& index, const QuestionTokens& tokens,
                                           const std::vector<CapabilityScore>& candidates) {
  FormulaQuestion q = analyse_formula_question(pack, tokens);
  FormulaReadings out;
  for (const CapabilityScore& c : candidates) {
    const RelationSpec* relation = find_capability(pack.relations, index.capabilities[c.position].key);
    if (relation == nullptr) continue;
    if (std::optional<QuestionReading> r = read_relation(pack, index, q, *relation, c.score))
      out.readings.push_back(std::move(*r));
  }
  if (!q.label_match) q.notes.push_back("the asked quantity is not named");
  // Moved only after the loop, because each reading copies the notes from q.
  out.notes = std::move(q.notes);
  return out;
}

}  // namespace vq
