#pragma once
// The English lexicon the question reader reads the words after a number
// with: the parts of speech of a word in any of its regular or irregular
// forms ("hangs", "driven", "larger", "feet"), and what a noun names: a unit
// of measurement or a span of time ("furlongs", "cups", "aeons"), money
// ("dollars"), the general word "unit", or a thing that is counted (an
// object, an organism, a person, a group: "deer", "balloons", "students",
// "cattle"). Built at build time from WordNet 3.0 (the Debian package
// wordnet-base) into a sorted table carried inside the program; looking a word
// up is a few binary searches, with no state, no failure, any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vq {

// What a noun names, when a number stands before it.
enum class NounKind : uint8_t {
  None,         // not a noun, or one of another kind ("gravity", "iterations")
  Unit,         // a unit of measurement or a span of time: "furlongs", "stone", "decades"
  Counted,      // a thing counted: "deer", "trees", "people", "balloons"
  Money,        // a unit of money, counted as things are: "dollars", "euros"
  GeneralUnit,  // "units": no unit in particular
};

// A word as the lexicon reads it.
struct LexicalWord {
  bool known = false;  // the word or a base form of it is in the lexicon
  bool noun = false;
  bool verb = false;
  bool adjective = false;
  bool adverb = false;
  NounKind noun_kind = NounKind::None;  // of its noun senses, the one that says most
  // An adjective or adverb only in a comparative form ("larger", "better",
  // "further"), which compares an amount with another.
  bool comparative = false;
  // The noun is met less often than the verb, adjective or adverb spelt the
  // same ("seal", "hang", "upper", "now").
  bool rarer_noun = false;
  // The verb spelt the same is met more often than the noun's senses that
  // name a thing counted, and the noun names no animal or plant: "hangs",
  // "holds", "moves" (not "seals", "bears", "laps", "plants").
  bool likelier_verb = false;
  // A noun in the plural, by a regular ending ("seals", "laps") or an
  // irregular one ("mice", "feet").
  bool plural = false;
  // A verb's participle or past: "-ing" or "-ed" of a verb ("starting",
  // "measured") or an irregular form ("driven", "grown", "running").
  bool participle = false;
};

// The lexicon's reading of a lower-cased word: the word itself, its
// irregular forms (from the lexicon's exception lists) and the forms that
// the regular endings make of a base ("-s", "-es", "-ies", "-ed", "-ing",
// "-er", "-est"), each taken for the part of speech that ending belongs to.
// A noun's class is that of all its senses, however rare the noun.
// A word of no known form gives `known` false. Never fails.
LexicalWord lexical_word(std::string_view lower);

// The carried table: its bytes and the fingerprint of their content.
struct LexiconBytes {
  const unsigned char* data;
  size_t size;
  uint64_t fingerprint;
};
LexiconBytes lexicon_bytes();

}  // namespace vq
