/*
 * Looks unit words up by their lower-case form and uses the typed spelling only where capitals
 * change the meaning. read_unit_word settles the milliohm and megohm spellings first, then goes
 * through three tables (fixed symbol, one accepted spelling, symbol as typed), and last tries the
 * forms that may take in the following word. unit_base works on a finished symbol instead, so a
 * symbol added to the tables has a base only if it gets a row there too.
 */
#include "intent/units.h"

#include <string_view>

namespace vq {
namespace {

// Several rows may share a symbol: "v" and "volts" both give "V".
struct FixedUnit {
  std::string_view word;  // lower-case form
  std::string_view symbol;
};

// Words that always give the same symbol, whatever their case.
constexpr FixedUnit kFixedUnits[] = {
    {"ohm", "ohm"}, {"ohms", "ohm"}, {"ω", "ohm"},
    {"kohm", "kohm"}, {"kohms", "kohm"}, {"kω", "kohm"}, {"kilohm", "kohm"}, {"kilohms", "kohm"},
    {"kiloohm", "kohm"}, {"kiloohms", "kohm"},
    {"meg", "Mohm"}, {"megohm", "Mohm"}, {"megohms", "Mohm"}, {"megaohm", "Mohm"}, {"megaohms", "Mohm"},
    {"milliohm", "mohm"}, {"milliohms", "mohm"},
    {"v", "V"}, {"volt", "V"}, {"volts", "V"},
    {"kv", "kV"}, {"kilovolt", "kV"}, {"kilovolts", "kV"},
    // "mv" and "ma" mean milli even when typed "MV" or "MA": nobody sets a
    // megavolt or a megaampere here.
    {"mv", "mV"}, {"millivolt", "mV"}, {"millivolts", "mV"},
    {"uv", "uV"}, {"µv", "uV"}, {"microvolt", "uV"}, {"microvolts", "uV"},
    {"amp", "A"}, {"amps", "A"}, {"ampere", "A"}, {"amperes", "A"},
    {"ma", "mA"}, {"milliamp", "mA"}, {"milliamps", "mA"}, {"milliampere", "mA"}, {"milliamperes", "mA"},
    {"ua", "uA"}, {"µa", "uA"}, {"microamp", "uA"}, {"microamps", "uA"}, {"microampere", "uA"},
    {"microamperes", "uA"},
    {"farad", "F"}, {"farads", "F"},
    {"uf", "uF"}, {"µf", "uF"}, {"microfarad", "uF"}, {"microfarads", "uF"},
    {"nf", "nF"}, {"nanofarad", "nF"}, {"nanofarads", "nF"},
    {"pf", "pF"}, {"picofarad", "pF"}, {"picofarads", "pF"},
    {"henry", "H"}, {"henrys", "H"}, {"henries", "H"},
    {"mh", "mH"}, {"millihenry", "mH"}, {"millihenrys", "mH"}, {"millihenries", "mH"},
    {"uh", "uH"}, {"µh", "uH"}, {"microhenry", "uH"}, {"microhenries", "uH"},
    {"hz", "Hz"}, {"hertz", "Hz"},
    {"khz", "kHz"}, {"kilohertz", "kHz"},
    {"mhz", "MHz"}, {"megahertz", "MHz"},
    {"ghz", "GHz"}, {"gigahertz", "GHz"},
    {"s", "s"}, {"sec", "s"}, {"secs", "s"}, {"second", "s"}, {"seconds", "s"},
    {"ms", "ms"}, {"msec", "ms"}, {"millisecond", "ms"}, {"milliseconds", "ms"},
    {"us", "us"}, {"µs", "us"}, {"microsecond", "us"}, {"microseconds", "us"},
    {"ns", "ns"}, {"nanosecond", "ns"}, {"nanoseconds", "ns"},
    {"w", "W"}, {"watt", "W"}, {"watts", "W"},
    {"kw", "kW"}, {"kilowatt", "kW"}, {"kilowatts", "kW"},
    {"milliwatt", "mW"}, {"milliwatts", "mW"},
    {"°", "deg"}, {"deg", "deg"}, {"degree", "deg"}, {"degrees", "deg"},
    {"rad", "rad"}, {"radian", "rad"}, {"radians", "rad"},
    {"rad/s", "rad/s"},
    {"%", "%"}, {"percent", "%"},
};

// Single letters and short words that are units only in one spelling: the
// article "a" is no ampere, "f" no farad, "h" no henry.
struct CasedUnit {
  std::string_view word;   // lower-case form
  std::string_view typed;  // the one spelling that is a unit
  std::string_view symbol;
};
constexpr CasedUnit kCasedUnits[] = {
    {"a", "A", "A"}, {"na", "nA", "nA"}, {"f", "F", "F"}, {"mf", "mF", "mF"}, {"h", "H", "H"}, {"mw", "mW", "mW"},
};

// Units whose symbol is the word as the user typed it.
constexpr std::string_view kTypedUnits[] = {
    "g",   "j",   "l",   "n",   "kg",  "mg",  "km",  "cm",  "mm",  "kn",   "kj",   "mj",
    "pa",  "ml",  "ev",  "nm",  "lb",  "ft",  "m/s", "mph", "kpa", "mpa",  "bar",  "atm",
    "°c",  "°f",  "mol", "kev", "mev", "rpm", "cal", "kwh", "m/s2", "km/h", "kcal", "m/s^2",
};

// Expects lower-case text. Only the plain ohm words count, so "k" before "kohm" is not joined to
// it.
bool is_ohm_word(std::string_view lower) { return lower == "ohm" || lower == "ohms" || lower == "ω"; }

}  // namespace

std::optional<UnitWord> read_unit_word(const RequestWords& words, size_t p) {
  if (p >= words.size()) return std::nullopt;
  // The lookups go by w; t settles the cases where capitals matter.
  std::string_view w = words[p].lower, t = words[p].typed;
  // Empty at the last word, so the tests for a second word simply fail there.
  std::string_view next = p + 1 < words.size() ? std::string_view(words[p + 1].lower) : std::string_view();
  auto one = [](std::string_view symbol) { return UnitWord{std::string(symbol), 1}; };

  if (w == "mω") {
    // Milliohms written with the sign: no unit rather than a megohm.
    if (t == "mΩ") return std::nullopt;
    return one("Mohm");
  }
  // The first letter as typed tells mega from milli: "MOHM" gives "Mohm", "mohm" stays "mohm".
  if (w == "mohm" || w == "mohms") return one(!t.empty() && t.front() == 'M' ? "Mohm" : "mohm");
  for (const FixedUnit& u : kFixedUnits)
    if (u.word == w) return one(u.symbol);
  // A word found here ends the search even in the wrong spelling: "A" is a unit, "a" gives none.
  for (const CasedUnit& u : kCasedUnits)
    if (u.word == w) return t == u.typed ? std::optional(one(u.symbol)) : std::nullopt;
  // Returns t, not u, so that "MPa" and "mPa" stay different although both match "mpa".
  for (std::string_view u : kTypedUnits)
    if (u == w) return one(t);

  if (w == "per") {
    if (next == "cent") return UnitWord{"%", 2};
    return std::nullopt;
  }
  // "k ohm" uses up two words and gives "kohm"; before another word, or at the end, "k" is a
  // symbol of its own and uses one.
  if (w == "k" || w == "kilo") return is_ohm_word(next) ? UnitWord{"kohm", 2} : one("k");
  // Small "m" stands alone even before "ohm"; capital "M" joins a following ohm word into "Mohm"
  // and is otherwise just "M".
  if (w == "m" && t.size() == 1) {
    if (t == "m") return one("m");
    return is_ohm_word(next) ? UnitWord{"Mohm", 2} : one("M");
  }
  return std::nullopt;
}

std::optional<UnitBase> unit_base(std::string_view symbol) {
  struct Row {
    std::string_view symbol, base;
    // Multiplying by this gives the value in the base unit: 4.7 kohm is 4.7 * 1000 = 4700 ohm.
    double factor;
  };
  // To move between prefixes, multiply by one factor and divide by the other, provided the bases
  // agree: 2200 ohm * 1 / 1000 = 2.2 kohm. Case must be kept, since "mohm" is 0.001 and "Mohm"
  // 1e6.
  static constexpr Row kRows[] = {
      {"A", "A", 1},       {"F", "F", 1},         {"H", "H", 1},        {"V", "V", 1},
      {"W", "W", 1},       {"s", "s", 1},         {"Hz", "Hz", 1},      {"ohm", "ohm", 1},
      {"deg", "deg", 1},   {"rad", "rad", 1},     {"mV", "V", 0.001},   {"kV", "V", 1000},
      {"uV", "V", 1e-6},   {"mA", "A", 0.001},    {"uA", "A", 1e-6},    {"nA", "A", 1e-9},
      {"mF", "F", 0.001},  {"uF", "F", 1e-6},     {"nF", "F", 1e-9},    {"pF", "F", 1e-12},
      {"mH", "H", 0.001},  {"uH", "H", 1e-6},     {"ms", "s", 0.001},   {"us", "s", 1e-6},
      {"ns", "s", 1e-9},   {"mW", "W", 0.001},    {"kW", "W", 1000},    {"kHz", "Hz", 1000},
      {"MHz", "Hz", 1e6},  {"GHz", "Hz", 1e9},    {"mohm", "ohm", 0.001}, {"kohm", "ohm", 1000},
      {"Mohm", "ohm", 1e6},
  };
  for (const Row& r : kRows)
    if (r.symbol == symbol) return UnitBase{std::string(r.base), r.factor};
  return std::nullopt;
}

}  // namespace vq
