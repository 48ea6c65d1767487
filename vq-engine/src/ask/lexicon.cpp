#include "ask/lexicon.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace vq {

namespace {

// The flags of an entry, as vq-lexicon-embed writes them.
constexpr uint16_t kNoun = 1, kVerb = 2, kAdjective = 4, kAdverb = 8;
constexpr int kClassShift = 4;
constexpr uint16_t kIrregular = 0x80, kVerbForm = 0x100, kPluralForm = 0x200, kRarerNoun = 0x400,
                   kLikelierVerb = 0x800;

// The table as laid out in the carried bytes: a count, the words' offsets,
// the flags (two bytes each) and the NUL-ended words in byte order.
struct Table {
  uint32_t count = 0;
  const unsigned char* offsets = nullptr;
  const unsigned char* flags = nullptr;
  const char* words = nullptr;
  size_t words_size = 0;
};

uint32_t read_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The carried table, checked once; an ill-formed one reads as empty, so that
// every word is unknown rather than read from bytes out of range.
const Table& table() {
  static const Table t = [] {
    Table out;
    const LexiconBytes b = lexicon_bytes();
    if (b.size < 8 || std::memcmp(b.data, "VQLX", 4) != 0) return out;
    const uint64_t count = read_u32(b.data + 4);
    const uint64_t head = 8 + count * 6;
    if (head > b.size) return out;
    out.count = static_cast<uint32_t>(count);
    out.offsets = b.data + 8;
    out.flags = b.data + 8 + count * 4;
    out.words = reinterpret_cast<const char*>(b.data + head);
    out.words_size = b.size - head;
    if (out.words_size == 0 || out.words[out.words_size - 1] != '\0') return Table{};
    return out;
  }();
  return t;
}

// The word of entry i; an offset out of range reads as the empty word. The
// words end with a NUL, so every word in range ends within the table.
std::string_view word_at(const Table& t, uint32_t i) {
  const uint32_t offset = read_u32(t.offsets + 4 * i);
  return offset < t.words_size ? std::string_view(t.words + offset) : std::string_view();
}

uint16_t flags_at(const Table& t, uint32_t i) {
  return static_cast<uint16_t>(t.flags[2 * i] | t.flags[2 * i + 1] << 8);
}

// The flags of the word, when the table holds it.
std::optional<uint16_t> find(std::string_view word) {
  const Table& t = table();
  uint32_t lo = 0, hi = t.count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int c = word_at(t, mid).compare(word);
    if (c == 0) return flags_at(t, mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

NounKind kind_of(uint16_t flags) {
  switch ((flags >> kClassShift) & 7) {
    case 1: return NounKind::Unit;
    case 2: return NounKind::Counted;
    case 3: return NounKind::Money;
    case 4: return NounKind::GeneralUnit;
    default: return NounKind::None;
  }
}

int rank(NounKind k) {
  switch (k) {
    case NounKind::Unit: return 4;
    case NounKind::Money: return 3;
    case NounKind::GeneralUnit: return 2;
    case NounKind::Counted: return 1;
    case NounKind::None: return 0;
  }
  return 0;
}

void add_noun(LexicalWord& w, uint16_t flags) {
  w.known = w.noun = true;
  const NounKind k = kind_of(flags);
  if (rank(k) > rank(w.noun_kind)) w.noun_kind = k;
  w.rarer_noun = w.rarer_noun || (flags & kRarerNoun) != 0;
  w.likelier_verb = w.likelier_verb || (flags & kLikelierVerb) != 0;
}

// An ending and what replaces it to give a base form.
struct Ending {
  std::string_view suffix;
  std::string_view base;
};

// The regular endings of nouns, verbs and adjectives, each tried on its own.
constexpr std::array<Ending, 8> kNounEndings = {
    {{"s", ""}, {"ses", "s"}, {"xes", "x"}, {"zes", "z"}, {"ches", "ch"}, {"shes", "sh"}, {"men", "man"}, {"ies", "y"}}};
constexpr std::array<Ending, 8> kVerbEndings = {
    {{"s", ""}, {"ies", "y"}, {"es", "e"}, {"es", ""}, {"ed", "e"}, {"ed", ""}, {"ing", "e"}, {"ing", ""}}};
constexpr std::array<Ending, 4> kAdjectiveEndings = {{{"er", ""}, {"est", ""}, {"er", "e"}, {"est", "e"}}};

template <size_t N, typename F>
void each_base(std::string_view word, const std::array<Ending, N>& endings, F&& with_base) {
  std::string base;
  for (const Ending& e : endings) {
    if (word.size() <= e.suffix.size() || !word.ends_with(e.suffix)) continue;
    base.assign(word.substr(0, word.size() - e.suffix.size()));
    base += e.base;
    if (std::optional<uint16_t> flags = find(base)) with_base(*flags, base, e.suffix);
  }
}

}  // namespace

LexicalWord lexical_word(std::string_view lower) {
  LexicalWord w;
  if (lower.empty()) return w;
  bool verb_base = false;  // a verb's own base form ("feed"), whatever its endings say
  if (std::optional<uint16_t> flags = find(lower)) {
    verb_base = (*flags & kVerb) != 0 && (*flags & kVerbForm) == 0;
    w.known = true;
    if (*flags & kNoun) add_noun(w, *flags);
    w.verb = (*flags & kVerb) != 0;
    w.adjective = (*flags & kAdjective) != 0;
    w.adverb = (*flags & kAdverb) != 0;
    // "better", "further": an irregular comparative; "best" is none.
    w.comparative = (*flags & kIrregular) != 0 && lower.ends_with("er");
    w.plural = (*flags & kPluralForm) != 0;
    w.participle = (*flags & kVerbForm) != 0;
  }
  each_base(lower, kNounEndings, [&](uint16_t flags, std::string_view, std::string_view) {
    if (!(flags & kNoun)) return;
    add_noun(w, flags);
    w.plural = true;
  });
  each_base(lower, kVerbEndings, [&](uint16_t flags, std::string_view base, std::string_view suffix) {
    if (!(flags & kVerb)) return;
    w.known = w.verb = true;
    // A base of a letter or two is a chance match ("bed" is no form of "be"),
    // and a verb of its own is no form of another ("feed" of "fee").
    if (suffix != "s" && suffix != "es" && suffix != "ies" && base.size() >= 3 && !verb_base) w.participle = true;
  });
  const bool own_adjective = w.adjective;
  each_base(lower, kAdjectiveEndings, [&](uint16_t flags, std::string_view, std::string_view suffix) {
    if (!(flags & kAdjective)) return;
    w.known = w.adjective = true;
    // "larger" compares; "later" and "upper", words of their own, do not.
    if (suffix == "er" && !own_adjective) w.comparative = true;
  });
  return w;
}

}  // namespace vq
