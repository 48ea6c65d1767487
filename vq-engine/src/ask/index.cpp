/*
 * Turns a model document into the word tables that question reading and capability search look
 * things up in, and shares the result between threads. Relations and procedures first become
 * capabilities with weighted word fields; word rarity, vocabulary and name sums are derived from
 * those fields, and documented forms, equations, symbols and input signatures are added from the
 * pack. The build order matters, since later tables read earlier ones. Lookups go through a
 * process-wide cache guarded by a mutex and keyed by engine identity and a fingerprint of the
 * model; a finished index is const, so its readers need no lock.
 */
#include "ask/index.h"
#include "ask/words.h"
#include "base/ascii.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>

namespace vq {

namespace {

// Each process keeps the indexes of at most this many engines and models; the
// application has one, so eviction only ever happens to tools and tests.
constexpr size_t kMaxCachedIndexes = 64;

// A fingerprint of what an index is built from, cheap enough for every call:
// the model's name and version, the count of its forms, and the keys, names
// and counts of its capabilities, never the texts of their fields.
class Fingerprint {
 public:
  void bytes(std::string_view s) {
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
  // The closing 0xFF byte, which does not occur in UTF-8, separates neighbouring texts: without it
  // "ab" then "c" would hash like "a" then "bc".
  void text(std::string_view s) {
    bytes(s);
    byte(0xFF);
  }
  // Takes the low byte first by shifting, so the result does not depend on the machine's byte
  // order.
  void count(uint64_t n) {
    for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(n >> (8 * i)));
  }
  uint64_t value() const { return h_; }

 private:
  // One step of 64-bit FNV-1a: exclusive-or first, then multiply. The product wraps, which
  // unsigned arithmetic defines.
  void byte(unsigned char b) {
    h_ ^= b;
    h_ *= 0x100000001b3ULL;
  }
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

// The order of the calls is part of the result. A new field that changes what the index holds
// without touching any value hashed here would leave a cached index in use for the same engine.
uint64_t model_fingerprint(const Pack& pack) {
  Fingerprint f;
  f.text(pack.model);
  f.text(pack.version);
  f.count(pack.forms.size());
  for (const RelationSpec& r : pack.relations) f.text(r.key);
  for (const ProcedureSpec& p : pack.procedures) {
    f.text(p.key);
    f.text(p.name);
    f.count(p.templates.size());
    f.count(p.inputs.size());
  }
  return f.value();
}

struct CacheEntry {
  uint64_t engine = 0;
  uint64_t fingerprint = 0;
  std::shared_ptr<const QuestionIndex> index;
};

struct IndexCache {
  std::mutex lock;
  std::deque<CacheEntry> entries;  // oldest first
};

// A function-local static is constructed on the first call, and the language makes that
// construction happen once even when threads arrive together.
IndexCache& index_cache() {
  static IndexCache cache;
  return cache;
}

// Every word of each procedure, for the reader of the words after a number.
void add_own_words(QuestionIndex& index, const Pack& pack) {
  for (IndexedCapability& c : index.capabilities) {
    if (c.kind != "procedure") continue;
    for (const WeightedWords& field : c.word_fields) c.own_words.insert(field.words.begin(), field.words.end());
    const ProcedureSpec* p = find_capability(pack.procedures, c.key);
    if (p == nullptr) continue;
    // A symbol such as "flow_rate" goes in whole and as "flow" and "rate", lower-cased before
    // normalising, so a question may name it either way.
    auto symbol = [&](const std::string& s) {
      const std::string lowered = lower_text(s);
      c.own_words.insert(normalize_word(lowered));
      for (std::string_view part : split_at(lowered, '_'))
        if (!part.empty()) c.own_words.insert(normalize_word(part));
    };
    for (const InputSpec& in : p->inputs) symbol(in.symbol);
    for (const ProcedureOutput& out : p->outputs) symbol(out.symbol);
    for (const DocumentedForm& form : index.forms) {
      if (form.key != c.key) continue;
      for (const QuestionToken& w : form.tokens)
        if (w.kind == TokenKind::Word) add_content_word(c.own_words, remove_apostrophes(w.lower));
    }
  }
}

// Weights fall from the name (4.0) through key, family and symbol descriptions to assumptions
// (0.7). An empty family still adds its field, which keeps the number and order of fields the same
// for every relation.
IndexedCapability relation_entry(const RelationSpec& r) {
  IndexedCapability c;
  add_weighted_words(c.word_fields, 4.0f, {r.name});
  add_weighted_words(c.word_fields, 3.5f, {underscores_as_spaces(r.key)});
  add_weighted_words(c.word_fields, 2.0f, {underscores_as_spaces(r.family)});
  std::vector<std::string> symbols;
  for (const RelationSymbol& s : r.symbols) symbols.push_back(s.desc + " " + underscores_as_spaces(s.kind));
  add_weighted_words(c.word_fields, 1.5f, symbols);
  add_weighted_words(c.word_fields, 1.0f, r.examples);
  add_weighted_words(c.word_fields, 0.7f, r.assumptions);
  c.key = r.key;
  c.name = r.name;
  c.topic = r.family.empty() ? "formulas" : underscores_as_spaces(r.family);
  c.snippets = r.examples;
  c.snippets.push_back(r.equation);
  c.formula_text = r.equation;
  c.kind = "formula";
  return c;
}

// Built like relation_entry with a keyword field added, which makes seven fields. Templates and
// documented questions share one field and, followed by the method, serve as the snippets.
IndexedCapability procedure_entry(const ProcedureSpec& p) {
  IndexedCapability c;
  add_weighted_words(c.word_fields, 4.0f, {p.name});
  add_weighted_words(c.word_fields, 3.5f, {underscores_as_spaces(p.key)});
  add_weighted_words(c.word_fields, 3.0f, p.keywords);
  add_weighted_words(c.word_fields, 2.0f, {underscores_as_spaces(p.topic)});
  std::vector<std::string> meanings;
  for (const InputSpec& in : p.inputs) meanings.push_back(in.meaning);
  for (const ProcedureOutput& out : p.outputs) meanings.push_back(out.meaning);
  add_weighted_words(c.word_fields, 1.5f, meanings);
  std::vector<std::string> examples = p.templates;
  examples.insert(examples.end(), p.questions.begin(), p.questions.end());
  add_weighted_words(c.word_fields, 1.0f, examples);
  add_weighted_words(c.word_fields, 0.7f, {p.method});
  c.key = p.key;
  c.name = p.name;
  c.topic = p.topic.empty() ? "other" : underscores_as_spaces(p.topic);
  c.snippets = examples;
  c.snippets.push_back(p.method);
  c.formula_text = p.method;
  c.kind = "procedure";
  return c;
}

}  // namespace

// Mixes type and kind in order, so two signatures hash alike only reliably when both were sorted
// the same way; equality of the map key compares them in order too.
size_t InputSignatureHash::operator()(const InputSignature& s) const {
  size_t h = s.size();
  std::hash<std::string> hash;
  for (const auto& [type, kind] : s) {
    h = h * 31 + hash(type);
    h = h * 31 + hash(kind);
  }
  return h;
}

float word_idf(const QuestionIndex& index, const std::string& word) {
  auto it = index.idf.find(word);
  return it == index.idf.end() ? 0.0f : it->second;
}

// A word that occurs in several of the texts is kept once, and a field is appended even when no
// words remain, so positions in the field list stay fixed.
void add_weighted_words(std::vector<WeightedWords>& fields, float weight, const std::vector<std::string>& texts) {
  WeightedWords field;
  field.weight = weight;
  for (const std::string& text : texts)
    for (std::string& w : drop_stop_words(text)) field.words.insert(std::move(w));
  fields.push_back(std::move(field));
}

// Sorting makes the declared order of inputs irrelevant, while duplicates stay: two plain numbers
// give two equal pairs and do not match a procedure with one.
InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only) {
  InputSignature pairs;
  for (const InputSpec& in : inputs) {
    if (required_only && !in.required) continue;
    pairs.emplace_back(in.type.empty() ? "number" : in.type, in.kind);
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

std::vector<std::string> signature_siblings(const QuestionIndex& index, const std::vector<InputSpec>& inputs) {
  std::vector<std::string> keys;
  InputSignature full = input_signature(inputs, false);
  // The marker is added after sorting, exactly as build_question_index does it; a change to one
  // side alone would make the full lookup miss. It also keeps a full signature from being taken
  // for a required-only one.
  full.emplace_back("*", "all");
  for (const InputSignature& signature : {input_signature(inputs, true), full}) {
    auto it = index.signatures.find(signature);
    if (it == index.signatures.end()) continue;
    // A procedure whose inputs are all required is listed under both signatures, so keys already
    // collected are skipped and the required-only matches stay in front.
    for (const std::string& key : it->second)
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  return keys;
}

bool capability_has_word(const std::vector<IndexedCapability>& capabilities, size_t position, const std::string& word) {
  for (const WeightedWords& field : capabilities[position].word_fields)
    if (field.words.count(word) != 0) return true;
  return false;
}

namespace {

void add_equations_of(QuestionIndex& index, const std::string& key, const JsonValue* question) {
  if (question == nullptr || !question->is_string()) return;
  const QuestionTokens tokens = tokenize_question(question->as_string());
  for (const std::pair<size_t, size_t>& range : written_equations(tokens)) {
    // The lookup creates an empty list for a shape seen for the first time. The check below it
    // keeps one key per shape even when a question and its checks write the same equation.
    std::vector<std::string>& keys = index.equations[equation_shape(tokens, range)];
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
}

// The equations a documented question of a capability and its checks write.
void add_equations(QuestionIndex& index, const JsonValue& entry) {
  const JsonValue* key = entry.find("key");
  if (key == nullptr || !key->is_string() || key->as_string().empty()) return;
  add_equations_of(index, key->as_string(), entry.find("q"));
  if (const JsonValue* checks = entry.find("checks"); checks != nullptr && checks->is_array())
    for (const JsonValue& check : checks->items()) add_equations_of(index, key->as_string(), check.find("q"));
}

}  // namespace

// Relations go in before procedures, and everything that refers to a capability by position relies
// on that order staying as it is.
QuestionIndex build_question_index(const Pack& pack) {
  QuestionIndex index;
  for (const RelationSpec& r : pack.relations) index.capabilities.push_back(relation_entry(r));
  for (const ProcedureSpec& p : pack.procedures) index.capabilities.push_back(procedure_entry(p));

  std::unordered_map<std::string, uint32_t> df;
  for (const IndexedCapability& c : index.capabilities) {
    // The fields are merged into one set first, so a word found in both name and key raises the
    // count of its capability by one and not by two.
    std::unordered_set<std::string> all;
    for (const WeightedWords& field : c.word_fields) all.insert(field.words.begin(), field.words.end());
    for (const std::string& w : all) ++df[w];
  }
  // Rarity in 32-bit floats, step by step: ln(N / df + 1).
  const float n = static_cast<float>(std::max<size_t>(index.capabilities.size(), 1));
  // With 10 capabilities, a word found in 2 gets ln(6), about 1.79, and one found in all 10 gets
  // ln(2), about 0.69. As count cannot exceed n, a known word stays above 0, which sets it apart
  // from the 0 that word_idf gives for an unknown one.
  for (const auto& [word, count] : df) {
    float quotient = n / static_cast<float>(count);
    float sum = quotient + 1.0f;
    index.idf.emplace(word, std::log(sum));
  }
  index.vocabulary.reserve(index.idf.size());
  for (const auto& entry : index.idf) index.vocabulary.push_back(entry.first);
  // The hash map yields its keys in no fixed order, so the vocabulary has to be sorted here.
  std::sort(index.vocabulary.begin(), index.vocabulary.end());

  for (const JsonValue& entry : pack.forms)
    if (std::optional<DocumentedForm> form = read_documented_form(pack, entry)) index.forms.push_back(std::move(*form));

  // Equations are read from the raw entries, so a form that read_documented_form turned down can
  // still contribute them.
  for (const JsonValue& entry : pack.forms) add_equations(index, entry);
  add_own_words(index, pack);

  // Every symbol of a relation counts as an input, since any of them may be given while another is
  // asked. Outputs of procedures are left out here and enter only the symbols set below.
  for (const RelationSpec& r : pack.relations)
    for (const RelationSymbol& s : r.symbols) index.input_symbols.insert(lower_text(s.name));
  for (const ProcedureSpec& p : pack.procedures)
    for (const InputSpec& in : p.inputs) index.input_symbols.insert(lower_text(in.symbol));
  for (const RelationSpec& r : pack.relations)
    for (const RelationSymbol& s : r.symbols) index.symbols.insert(s.name);
  for (const ProcedureSpec& p : pack.procedures) {
    for (const InputSpec& in : p.inputs) index.symbols.insert(in.symbol);
    for (const ProcedureOutput& out : p.outputs) index.symbols.insert(out.symbol);
  }

  // Pushes one entry per capability, empty names included, to keep name_words parallel to
  // capabilities. Duplicates are removed before summing so that a repeated word does not count
  // twice.
  for (const IndexedCapability& c : index.capabilities) {
    NameWords name;
    name.words = drop_stop_words(c.name);
    std::sort(name.words.begin(), name.words.end());
    name.words.erase(std::unique(name.words.begin(), name.words.end()), name.words.end());
    for (const std::string& w : name.words) name.idf_sum += word_idf(index, w);
    index.name_words.push_back(std::move(name));
  }

  // Files each procedure under two signatures, required inputs alone and all inputs with the
  // marker, which is what signature_siblings looks up.
  for (const ProcedureSpec& p : pack.procedures) {
    index.signatures[input_signature(p.inputs, true)].push_back(p.key);
    InputSignature full = input_signature(p.inputs, false);
    full.emplace_back("*", "all");
    index.signatures[full].push_back(p.key);
  }
  return index;
}

// A hit returns shared ownership, so the caller's index outlives its eviction from the cache.
std::shared_ptr<const QuestionIndex> question_index(const Engine& engine) {
  const uint64_t identity = engine.identity.value;
  const uint64_t fingerprint = model_fingerprint(engine.pack);
  IndexCache& cache = index_cache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const CacheEntry& e : cache.entries)
      if (e.engine == identity && e.fingerprint == fingerprint) return e.index;
  }
  // Built without the lock, so a slow build never holds up other lookups; two
  // threads that miss together both build, and later lookups find the older.
  auto index = std::make_shared<const QuestionIndex>(build_question_index(engine.pack));
  std::lock_guard<std::mutex> hold(cache.lock);
  // Room is made before the new entry goes in, which keeps the size at 64 or below. The oldest
  // entry leaves first, however recently it was used, because a hit does not move entries.
  if (cache.entries.size() >= kMaxCachedIndexes) cache.entries.pop_front();
  cache.entries.push_back({identity, fingerprint, index});
  return index;
}

}  // namespace vq
