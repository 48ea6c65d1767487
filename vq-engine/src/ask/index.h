#pragma once
// The question index: the reader's read-only digest of a model document. For
// every capability the words that describe it, in fields weighted by how
// telling a word is where it stands; the rarity (idf) of every word; the
// sorted vocabulary; the documented questions ready for matching; the words of
// every name; the input symbols; and the procedures grouped by the types and
// kinds of their inputs. Built once per engine and model and shared by every
// thread that reads questions or searches capabilities.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask/forms.h"
#include "engine/engine.h"

namespace vq {

// One weighted field of a capability: the distinct content words of its texts.
struct WeightedWords {
  float weight = 0;
  std::unordered_set<std::string> words;
};

// One capability as the index keeps it.
struct IndexedCapability {
  std::string key;
  std::string name;
  std::string topic;                       // "_" read as spaces; "other" or "formulas" when empty
  std::vector<WeightedWords> word_fields;  // 7 for a procedure, 6 for a relation
  std::vector<std::string> snippets;
  std::string formula_text;
  std::string kind;  // "procedure" or "formula"
  // Every word of the capability: its fields' words, its inputs' and
  // outputs' symbols (lower-cased, whole and by "_" parts, normalised) and
  // the content words of its documented questions. A word of these after a
  // number ends the number's words.
  std::unordered_set<std::string> own_words;
};

// The content words of a capability's name, sorted and distinct, with the sum
// of their idf.
struct NameWords {
  std::vector<std::string> words;
  float idf_sum = 0;
};

// (type, kind) pairs of a procedure's inputs, sorted; a full signature ends
// with ("*", "all").
using InputSignature = std::vector<std::pair<std::string, std::string>>;

struct InputSignatureHash {
  size_t operator()(const InputSignature& s) const;
};

struct QuestionIndex {
  std::vector<IndexedCapability> capabilities;  // relations first, then procedures
  std::vector<std::string> vocabulary;          // the keys of idf, in byte order
  std::vector<DocumentedForm> forms;
  std::vector<NameWords> name_words;            // parallel to capabilities
  std::unordered_map<std::string, float> idf;
  std::unordered_set<std::string> input_symbols;  // lower-cased
  std::unordered_set<std::string> symbols;        // of every input and output, as written
  // The shape of every differential equation a documented question (or one of
  // its checks) writes out, with the capabilities that write it.
  std::unordered_map<std::string, std::vector<std::string>> equations;
  std::unordered_map<InputSignature, std::vector<std::string>, InputSignatureHash> signatures;
};

// The idf of a word: 0 when the index does not hold it.
float word_idf(const QuestionIndex& index, const std::string& word);

// The index of the engine's model, built on the first call for this engine and
// model and then shared from a process-wide cache of at most 64 indexes. The
// reference stays valid for as long as it is held. Never fails.
std::shared_ptr<const QuestionIndex> question_index(const Engine& engine);

// A new index of the pack. Never fails.
QuestionIndex build_question_index(const Pack& pack);

// Appends to `fields` one field of the given weight holding the distinct
// content words of all the texts.
void add_weighted_words(std::vector<WeightedWords>& fields, float weight, const std::vector<std::string>& texts);

// The sorted (type, kind) pairs of the inputs (of the required ones only when
// asked); an empty type counts as "number".
InputSignature input_signature(const std::vector<InputSpec>& inputs, bool required_only);

// The keys of the procedures that share the required-input signature of these
// inputs, then those sharing their full signature, each once.
std::vector<std::string> signature_siblings(const QuestionIndex& index, const std::vector<InputSpec>& inputs);

// Whether capability `position` has the word in any of its fields.
bool capability_has_word(const std::vector<IndexedCapability>& capabilities, size_t position, const std::string& word);

}  // namespace vq
