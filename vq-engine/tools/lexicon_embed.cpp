// Build step: reads the WordNet 3.0 database (the index, data and exception
// files and the counts of senses met in tagged text, of the Debian package
// wordnet-base) and writes the question reader's lexicon: every single-word
// lemma and irregular form with its parts of speech, and for a noun what it
// names after a number (a unit of measurement or a span of time, money, the
// general word "unit", or a thing that is counted: an object, an organism, a
// person, a group) and whether the verb spelt the same is the likelier
// reading, as a compact sorted table carried inside the program. The program
// never reads WordNet itself.
//
//   vq-lexicon-embed OUTPUT_DIR WORDNET_DIR
//
// writes OUTPUT_DIR/lexicon.bin and OUTPUT_DIR/lexicon_table.cpp. The table:
// "VQLX", the entry count n (u32, little-endian), then n word offsets (u32)
// into the words, n flags (u16), and the words, each ended by a NUL, in byte
// order. Exits with 1 and a message on standard error when a file cannot be
// read or written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The flags of an entry; the reader's lexicon.cpp reads the same layout.
constexpr uint16_t kNoun = 1, kVerb = 2, kAdjective = 4, kAdverb = 8;
constexpr int kClassShift = 4;  // bits 4-6: what a noun names
enum NounClass : uint8_t { Other = 0, Unit = 1, Counted = 2, Money = 3, GeneralUnit = 4 };
constexpr uint16_t kIrregular = 0x80;    // an irregular form of an adjective or adverb ("better", "further")
constexpr uint16_t kVerbForm = 0x100;    // an irregular past or participle of a verb ("driven", "grown", "running")
constexpr uint16_t kPluralForm = 0x200;  // an irregular plural of a noun ("mice", "feet", "bacteria")
// A noun met less often in tagged text than the verb, adjective or adverb of
// the same spelling ("seal", "hang", "upper", "now").
constexpr uint16_t kRarerNoun = 0x400;
// A noun and a verb whose verb is met in tagged text more often than the
// senses of the noun that name a thing counted, and whose noun names no
// animal or plant: "hang", "hold", "move", "count" (not "seal", "bear",
// "lap" or "plant").
constexpr uint16_t kLikelierVerb = 0x800;

// The classes in the order one sense outranks another: a word with any sense
// that is a unit is a unit ("stone", "cup"), money is counted in its own unit,
// and the general word "unit" names no unit at all.
int rank(NounClass c) {
  switch (c) {
    case Unit: return 4;
    case Money: return 3;
    case GeneralUnit: return 2;
    case Counted: return 1;
    case Other: return 0;
  }
  return 0;
}

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "vq-lexicon-embed: " << message << "\n";
  std::exit(1);
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path + " (install the Debian package wordnet-base)");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string> fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string f; in >> f;) out.push_back(std::move(f));
  return out;
}

// A lemma the reader can meet as one word of a question: it starts with a
// letter and holds only letters, digits, "-", "'" and "." ("p.a.").
bool one_word(const std::string& w) {
  if (w.empty() || w[0] < 'a' || w[0] > 'z') return false;
  return std::all_of(w.begin(), w.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '\'' || c == '.';
  });
}

// The noun synsets with their hypernyms (and instance hypernyms).
struct Nouns {
  std::unordered_map<uint32_t, std::vector<uint32_t>> hypernyms;
  std::unordered_map<std::string, std::vector<uint32_t>> senses;  // lemma -> synsets, most frequent first
  std::unordered_map<std::string, size_t> tagged;                  // lemma -> its senses seen in tagged text
  // How often each sense of a lemma was met in tagged text, by lemma and
  // synset ("seal 2076196").
  std::unordered_map<std::string, size_t> met;
};

// How often each sense was met in WordNet's tagged texts, by sense key
// ("hang%2:35:00::"), from cntlist.rev: "KEY SENSE_NUMBER COUNT" a line.
std::unordered_map<std::string, size_t> read_sense_counts(const std::string& dir) {
  std::unordered_map<std::string, size_t> counts;
  for (const std::string& line : read_lines(dir + "/cntlist.rev")) {
    const std::vector<std::string> f = fields(line);
    if (f.size() == 3) counts[f[0]] += std::stoul(f[2]);
  }
  return counts;
}

// The sense key of a lemma in a synset of a noun (1) or a verb (2): the
// lower-cased lemma, the synset's lexicographer file and the lemma's id in
// it, as two decimal digits each.
std::string lower_lemma(std::string lemma) {
  std::transform(lemma.begin(), lemma.end(), lemma.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lemma;
}

std::string sense_key(const std::string& lemma, int part, const std::string& lex_file, const std::string& lex_id) {
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%%%d:%02lu:%02lu::", part, std::stoul(lex_file),
                std::stoul(lex_id, nullptr, 16));
  return lower_lemma(lemma) + numbers;
}

// The lemmas of a data line's synset with their ids: from field 4 on, each
// word followed by its id.
template <typename F>
void each_lemma(const std::vector<std::string>& f, F&& with_lemma) {
  const size_t words = std::stoul(f[3], nullptr, 16);
  for (size_t w = 0; w < words && 5 + 2 * w < f.size(); ++w) with_lemma(f[4 + 2 * w], f[5 + 2 * w]);
}

// The key of a lemma's sense in Nouns::met.
std::string met_key(const std::string& lemma, uint32_t synset) { return lemma + " " + std::to_string(synset); }

// How often each verb was met in tagged text, all its senses together.
std::unordered_map<std::string, size_t> read_verb_counts(const std::string& dir,
                                                         const std::unordered_map<std::string, size_t>& counts) {
  std::unordered_map<std::string, size_t> verbs;
  for (const std::string& line : read_lines(dir + "/data.verb")) {
    if (line.empty() || line[0] == ' ') continue;
    const std::vector<std::string> f = fields(line);
    if (f.size() < 4) continue;
    each_lemma(f, [&](const std::string& lemma, const std::string& id) {
      auto met = counts.find(sense_key(lemma, 2, f[1], id));
      if (met != counts.end()) verbs[lower_lemma(lemma)] += met->second;
    });
  }
  return verbs;
}

// The number of a lemma's senses seen in WordNet's tagged texts, from an
// index line: the field before the synset offsets.
size_t tagged_senses(const std::vector<std::string>& f) {
  const size_t count = std::stoul(f[2]);
  return f.size() >= count + 2 ? std::stoul(f[f.size() - count - 1]) : 0;
}

Nouns read_nouns(const std::string& dir, const std::unordered_map<std::string, size_t>& counts) {
  Nouns nouns;
  for (const std::string& line : read_lines(dir + "/data.noun")) {
    if (line.empty() || line[0] == ' ') continue;  // the licence at the top
    const std::vector<std::string> f = fields(line);
    if (f.size() < 4) continue;
    const uint32_t offset = static_cast<uint32_t>(std::stoul(f[0]));
    each_lemma(f, [&](const std::string& lemma, const std::string& id) {
      auto met = counts.find(sense_key(lemma, 1, f[1], id));
      if (met != counts.end()) nouns.met[met_key(lower_lemma(lemma), offset)] += met->second;
    });
    const size_t words = std::stoul(f[3], nullptr, 16);
    size_t i = 4 + 2 * words;
    if (i >= f.size()) continue;
    const size_t pointers = std::stoul(f[i++]);
    std::vector<uint32_t>& up = nouns.hypernyms[offset];
    for (size_t p = 0; p < pointers && i + 3 < f.size(); ++p, i += 4)
      if ((f[i] == "@" || f[i] == "@i") && f[i + 2] == "n") up.push_back(static_cast<uint32_t>(std::stoul(f[i + 1])));
  }
  for (const std::string& line : read_lines(dir + "/index.noun")) {
    if (line.empty() || line[0] == ' ') continue;
    const std::vector<std::string> f = fields(line);
    if (f.size() < 4) continue;
    const size_t count = std::stoul(f[2]);
    if (count > f.size()) continue;
    std::vector<uint32_t>& s = nouns.senses[f[0]];
    for (size_t k = f.size() - count; k < f.size(); ++k) s.push_back(static_cast<uint32_t>(std::stoul(f[k])));
    nouns.tagged[f[0]] = tagged_senses(f);
  }
  return nouns;
}

// The roots a noun's hypernyms may reach, as bits.
enum Root : uint16_t {
  RUnit = 1,
  RMoney = 2,
  RTimeUnit = 4,
  RTimePeriod = 8,
  RPhysical = 16,
  RGroup = 32,
  RProcess = 64,
  ROrganism = 128,
  RPerson = 256,
};

struct Roots {
  std::map<uint32_t, uint16_t> own;  // synset -> its own root bit
  uint32_t unit = 0;
  uint32_t period = 0;
};

uint32_t first_sense(const Nouns& nouns, const std::string& lemma) {
  auto it = nouns.senses.find(lemma);
  if (it == nouns.senses.end() || it->second.empty()) fail("WordNet has no noun '" + lemma + "'");
  return it->second.front();
}

uint16_t reached(const Nouns& nouns, const Roots& roots, uint32_t synset, std::unordered_map<uint32_t, uint16_t>& memo) {
  if (auto m = memo.find(synset); m != memo.end()) return m->second;
  memo[synset] = 0;  // a cycle, which WordNet does not have, stops here
  uint16_t bits = 0;
  if (auto own = roots.own.find(synset); own != roots.own.end()) bits |= own->second;
  if (auto up = nouns.hypernyms.find(synset); up != nouns.hypernyms.end())
    for (uint32_t h : up->second) bits |= reached(nouns, roots, h, memo);
  memo[synset] = bits;
  return bits;
}

// The fewest hypernym steps from the synset up to `root`; a large number
// when it does not reach it.
size_t steps_up(const Nouns& nouns, uint32_t synset, uint32_t root, std::unordered_map<uint32_t, size_t>& memo) {
  constexpr size_t kNever = 1000;
  if (synset == root) return 0;
  if (auto m = memo.find(synset); m != memo.end()) return m->second;
  memo[synset] = kNever;
  size_t best = kNever;
  if (auto up = nouns.hypernyms.find(synset); up != nouns.hypernyms.end())
    for (uint32_t h : up->second) best = std::min(best, steps_up(nouns, h, root, memo) + 1);
  memo[synset] = best;
  return best;
}

struct Memos {
  std::unordered_map<uint32_t, uint16_t> roots;
  std::unordered_map<uint32_t, size_t> below_period;
};

// `rarer`: the lemma is met more often as a verb, an adjective or an adverb.
NounClass class_of(const Nouns& nouns, const Roots& roots, uint32_t synset, bool rarer, Memos& memo) {
  const uint16_t bits = reached(nouns, roots, synset, memo.roots);
  if (bits & RMoney) return Money;
  if (synset == roots.unit) return GeneralUnit;
  if (bits & (RUnit | RTimeUnit)) return Unit;
  // A span of time named by its length is one ("decade", "aeon", "moment"),
  // within two steps of a time period; an occasion that lasts one is not
  // ("turn" of a shift, "heartbeat" of an instant, "Thursday"), nor a sense of
  // a word met mostly as a verb or an adjective ("run", "pass", "full").
  if ((bits & RTimePeriod) && !rarer && steps_up(nouns, synset, roots.period, memo.below_period) <= 2) return Unit;
  // A thing, an organism, a substance or a group is counted; a process
  // ("gravity", "reaction") is not.
  if ((bits & (RPhysical | RGroup)) && !(bits & RProcess)) return Counted;
  return Other;
}

void put(std::map<std::string, uint16_t>& table, const std::string& word, uint16_t bits) {
  uint16_t& flags = table[word];
  const NounClass old_class = static_cast<NounClass>((flags >> kClassShift) & 7);
  const NounClass new_class = static_cast<NounClass>((bits >> kClassShift) & 7);
  const NounClass best = rank(new_class) > rank(old_class) ? new_class : old_class;
  flags = static_cast<uint16_t>(((flags | bits) & ~(7 << kClassShift)) | (best << kClassShift));
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

void append_u32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: vq-lexicon-embed OUTPUT_DIR WORDNET_DIR");
  const std::string out_dir = argv[1];
  const std::string dir = argv[2];

  const std::unordered_map<std::string, size_t> counts = read_sense_counts(dir);
  const Nouns nouns = read_nouns(dir, counts);
  const std::unordered_map<std::string, size_t> verbs_met = read_verb_counts(dir, counts);
  Roots roots;
  roots.unit = first_sense(nouns, "unit_of_measurement");
  roots.own[roots.unit] = RUnit;
  roots.own[first_sense(nouns, "monetary_unit")] = RMoney;
  roots.own[first_sense(nouns, "time_unit")] = RTimeUnit;
  roots.period = first_sense(nouns, "time_period");
  roots.own[roots.period] = RTimePeriod;
  roots.own[first_sense(nouns, "physical_entity")] = RPhysical;
  roots.own[first_sense(nouns, "group")] = RGroup;
  roots.own[first_sense(nouns, "organism")] = ROrganism;
  roots.own[first_sense(nouns, "person")] = RPerson;
  // The process that is a physical entity, not the first sense ("procedure").
  const uint32_t physical = first_sense(nouns, "physical_entity");
  for (uint32_t sense : nouns.senses.at("process")) {
    const std::vector<uint32_t>& up = nouns.hypernyms.at(sense);
    if (std::find(up.begin(), up.end(), physical) != up.end()) roots.own[sense] = RProcess;
  }
  Memos memo;

  // The verbs, adjectives and adverbs, with their senses seen in tagged
  // text, the most of the three for each word.
  std::unordered_map<std::string, size_t> other_tagged;
  for (const char* pos : {"verb", "adj", "adv"})
    for (const std::string& line : read_lines(dir + "/index." + pos)) {
      if (line.empty() || line[0] == ' ') continue;
      const std::vector<std::string> f = fields(line);
      if (f.size() < 4) continue;
      size_t& most = other_tagged[f[0]];
      most = std::max(most, tagged_senses(f));
    }

  // word -> flags; the classes of a noun's senses, the best of them kept.
  std::map<std::string, uint16_t> table;
  std::unordered_map<std::string, uint16_t> noun_flags;  // of each noun lemma, for its irregular forms
  for (const auto& [lemma, senses] : nouns.senses) {
    // Whether the word is met more often as a verb, an adjective or an adverb
    // than as a noun ("hangs", "seals", "upper"): the reader weighs that
    // where a form may be either.
    const auto other = other_tagged.find(lemma);
    const bool rarer = other != other_tagged.end() && other->second > nouns.tagged.at(lemma);
    NounClass best = Other;
    size_t counted_met = 0;  // the senses that name a thing counted, as often as they were met
    size_t period_met = 0;   // the senses that are a span of time by their length
    bool period = false;
    bool living = false;     // a sense names an animal or a plant
    for (uint32_t s : senses) {
      const NounClass c = class_of(nouns, roots, s, rarer, memo);
      const uint16_t bits = reached(nouns, roots, s, memo.roots);
      const auto met = nouns.met.find(met_key(lemma, s));
      const size_t times = met == nouns.met.end() ? 0 : met->second;
      if (c == Unit && !(bits & (RUnit | RTimeUnit))) {
        period = true;
        period_met += times;
        continue;
      }
      if (rank(c) > rank(best)) best = c;
      if (c == Counted || c == Money) counted_met += times;
      living = living || ((bits & ROrganism) && !(bits & RPerson));
    }
    // A span of time by its length is a unit of the word, unless the word
    // names a thing counted more often: "flowers" are plants, not the prime
    // of life.
    if (period && !(counted_met > period_met) && rank(Unit) > rank(best)) best = Unit;
    // After a number a word that may be either is read as what it most often
    // is: the verb of "0.8 hangs on a spring", the thing counted in "10
    // laps". An animal or a plant is what a number before it counts, however
    // often its verb is met ("10 seals", "5 bears", "20 ducks").
    const auto verb = verbs_met.find(lemma);
    const bool likelier_verb = !living && verb != verbs_met.end() && verb->second > counted_met;
    const uint16_t bits = static_cast<uint16_t>(kNoun | (best << kClassShift) | (rarer ? kRarerNoun : 0) |
                                                (likelier_verb ? kLikelierVerb : 0));
    noun_flags[lemma] = bits;
    if (one_word(lemma)) put(table, lemma, bits);
  }
  const std::array<std::pair<const char*, uint16_t>, 3> others = {
      {{"verb", kVerb}, {"adj", kAdjective}, {"adv", kAdverb}}};
  for (const auto& [pos, bit] : others)
    for (const std::string& line : read_lines(dir + "/index." + pos)) {
      if (line.empty() || line[0] == ' ') continue;
      const std::vector<std::string> f = fields(line);
      if (!f.empty() && one_word(f[0])) put(table, f[0], bit);
    }
  // Irregular forms take the part of speech of their exception list, and a
  // noun's form the class of its base ("feet" of "foot", "mice" of "mouse").
  // A verb's irregular forms are its past and participles ("driven",
  // "running"), but for the few in "-s" ("has", "gasses") and those listed
  // as a base too.
  const std::array<std::pair<const char*, uint16_t>, 4> exceptions = {
      {{"noun", kNoun | kPluralForm}, {"verb", kVerb}, {"adj", kAdjective | kIrregular}, {"adv", kAdverb | kIrregular}}};
  for (const auto& [pos, bit] : exceptions)
    for (const std::string& line : read_lines(dir + "/" + pos + ".exc")) {
      const std::vector<std::string> f = fields(line);
      if (f.size() < 2 || !one_word(f[0])) continue;
      if (bit & kNoun)
        for (size_t k = 1; k < f.size(); ++k)
          if (auto base = noun_flags.find(f[k]); base != noun_flags.end()) put(table, f[0], base->second);
      // A form listed as its own base too ("bed", "feed") is no past form only.
      const bool own_base = std::find(f.begin() + 1, f.end(), f[0]) != f.end();
      put(table, f[0], bit == kVerb && f[0].back() != 's' && !own_base ? kVerb | kVerbForm : bit);
    }

  std::string offsets, flags, words;
  for (const auto& [word, bits] : table) {
    append_u32(offsets, static_cast<uint32_t>(words.size()));
    flags.push_back(static_cast<char>(bits & 0xff));
    flags.push_back(static_cast<char>(bits >> 8));
    words += word;
    words.push_back('\0');
  }
  std::string bin = "VQLX";
  append_u32(bin, static_cast<uint32_t>(table.size()));
  bin += offsets + flags + words;

  const std::string bin_path = out_dir + "/lexicon.bin";
  {
    std::ofstream out(bin_path, std::ios::binary);
    if (!out.write(bin.data(), static_cast<std::streamsize>(bin.size()))) fail("cannot write " + bin_path);
  }
  // The bytes' fingerprint is part of the code, so that no compiler cache
  // hands back an object that carries older bytes.
  char fingerprint[32];
  std::snprintf(fingerprint, sizeof fingerprint, "0x%016llxull", static_cast<unsigned long long>(fnv1a(bin)));
  std::string cpp =
      "// Generated by vq-lexicon-embed from the WordNet 3.0 files under " + dir + ". Do not edit.\n"
      "#include \"ask/lexicon.h\"\n\n"
      "__asm__(\".pushsection .rodata.vq_lexicon,\\\"a\\\"\\n\"\n"
      "        \".balign 16\\n.globl vq_lexicon_begin\\n.hidden vq_lexicon_begin\\nvq_lexicon_begin:\\n\"\n"
      "        \".incbin \\\"" + bin_path + "\\\"\\n\"\n"
      "        \".globl vq_lexicon_end\\n.hidden vq_lexicon_end\\nvq_lexicon_end:\\n\"\n"
      "        \".popsection\\n\");\n"
      "extern \"C\" const unsigned char vq_lexicon_begin[];\n"
      "extern \"C\" const unsigned char vq_lexicon_end[];\n\n"
      "namespace vq {\n\n"
      "LexiconBytes lexicon_bytes() {\n"
      "  return {vq_lexicon_begin, static_cast<size_t>(vq_lexicon_end - vq_lexicon_begin), " + fingerprint + "};\n"
      "}\n\n"
      "}  // namespace vq\n";
  const std::string cpp_path = out_dir + "/lexicon_table.cpp";
  std::string old;
  if (std::ifstream in(cpp_path); in) {
    std::ostringstream s;
    s << in.rdbuf();
    old = s.str();
  }
  if (old != cpp) {
    std::ofstream out(cpp_path);
    if (!(out << cpp)) fail("cannot write " + cpp_path);
  }
  return 0;
}
