#pragma once
// The words written with a number a question states: a unit of time after it
// ("90 minutes", "3 h", "18 mo", "2d", "250 ms"), several of them summed ("1
// hr 30 min"), a rate per a unit of time ("0.5 per month", "4% per hour", "5%
// a year", "3% p.a.", "0.4 hr^-1") or a flow ("5 L/min"), a percent written as
// a word ("5 percent"), thousands written as a "k" joined to the digits
// ("10k"), a volume or a mass ("100 gallons", "80 grams"), a noun that says
// what the number counts ("500 bacteria", "10 deer", "90 degrees"), the words
// that say it is about so much ("1000 approx") or bound it ("500 max"), and
// the words that end them: the next given, a connector, a word of the
// capability, an asking word, a verb, adjective or adverb ("starting",
// "driven", "now"). A unit the reader does not convert ("3 furlongs"), a word
// that changes the amount ("10 more"), a noun of another kind and a word no
// lexicon knows leave the number unread. Also the words before a number that
// bound it ("up to 10") or say it is about so much ("about 10"), the words
// before it that make it a doubling time or a half-life ("doubles every 5
// years", "a half-life of 3 days"), the words that say a quantity decays, and
// the inputs and results these qualify. Pure functions of their arguments;
// nothing is cached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ask/tokens.h"
#include "engine/pack.h"
#include "engine/records.h"

namespace vq {

// A unit of time the reader brings stated times and rates to. The units of
// one family convert exactly (an hour is 60 minutes, a year 12 months); a
// month or a year in days is a matter of the calendar, so the families do not
// mix.
enum class TimeFamily : uint8_t { Clock, Calendar };
struct TimeUnit {
  std::string_view singular;
  std::string_view plural;
  TimeFamily family;
  int64_t size;  // in seconds on the clock, in months on the calendar
};

// The unit of time a lower-cased word names: "hours", "hr", "h", "d", "yrs",
// "mo", "month", "fortnight", "ms"; null for any other word.
const TimeUnit* time_unit_word(std::string_view lower);

// The unit of time named by its plural ("minutes"); null for any other text.
const TimeUnit* time_unit_named(std::string_view plural);

// The seconds every capability of mechanics or circuits counts time in.
const TimeUnit& seconds_unit();

// Whether the unit is shorter than a second (a millisecond, a microsecond),
// which the reader brings to a longer unit but never takes as the unit of a
// question's times.
bool below_a_second(const TimeUnit& unit);

// A unit of a volume or a mass that the reader reads and converts.
enum class AmountKind : uint8_t { Volume, Mass };
struct AmountUnit {
  std::string_view word;  // lower-cased: "gallons", "l", "kg", "m^3"
  AmountKind kind;
  std::string_view si;    // its size in cubic metres or kilograms, exactly: "0.003785411784"
};

// The unit of a volume or a mass that a lower-cased word names; null for any
// other word.
const AmountUnit* amount_unit_word(std::string_view lower);

// The symbol of the unit table that a unit of a mass, a length or a
// pressure spelt out stands for ("kilograms" kg, "metres" m, "feet" ft,
// "atmospheres" atm), so that a number with it is said to have a unit
// however it is spelt; empty for any other word.
std::string_view spelled_unit_symbol(std::string_view lower);

// The amount typed ("1", "2e3") in the unit `from`, in the unit `to` of the
// same kind: exact, rounded once.
double amount_in(const std::string& typed, const AmountUnit& from, const AmountUnit& to);

// What a noun after a number says it is.
enum class NumberNoun : uint8_t {
  None,
  Count,        // "500 bacteria", "10 deer", "9990 people": a count, never a fraction
  Temperature,  // "90 degrees": only a temperature
  Amount,       // "200 grams", "100 gallons": a mass or a volume, in `amount_unit`
};

// Why the words after a number leave it unread.
enum class UnreadWhy : uint8_t {
  Word,   // a word this reader does not read with a number: "10 more", "mintues"
  Unit,   // a unit it does not convert: "3 furlongs", "2 stone"
  Bound,  // a bound: "500 max", "10 at most"
};

// A further part of a time written in several units ("30 min" of "1 hr 30
// min"), in a smaller unit of the same family than the part before it.
struct TimePart {
  std::string number;  // as typed
  const TimeUnit* unit = nullptr;
};

// What the words right after a number make of it.
struct NumberQualifier {
  size_t extent = 0;     // the tokens after the number that belong to it
  bool percent = false;  // "%", "percent" or "per cent"
  int time_power = 0;    // 1: a time in `unit`; -1: a rate per `unit`; 0: neither
  const TimeUnit* unit = nullptr;  // of a time in several parts, the smallest
  std::string written;   // the words as written after the number: "minutes", "% per hour"
  // Words that qualify the number in a way this reader does not read
  // ("decades", "per gram", "more", "max"), whole as typed ("°F", "N s/m");
  // the number is then read as nothing.
  std::optional<std::string> unread;
  UnreadWhy unread_why = UnreadWhy::Word;
  // The words after it that say it is about so much ("approx"); empty when none.
  std::string approximate;
  // The "k" or "K" joined to the digits of thousands ("10k"); empty when none.
  std::string thousands;
  // The parts of a time written in several units after its first ("1 hr 30
  // min" has "30 min"); `unit` is then the last, the smallest.
  std::vector<TimePart> parts;
  const TimeUnit* first_unit = nullptr;  // the unit of its first part, when it has others
  // What a flow carries ("L" of "5 L/min", "litres" of "5 litres per
  // minute"); empty for a rate of no amount.
  std::string amount;
  NumberNoun noun = NumberNoun::None;
  std::string noun_text;  // the noun as written ("degrees")
  const AmountUnit* amount_unit = nullptr;  // of an Amount: the unit of its volume or mass
  // The tokens after the number, from the first, that a unit the unit table
  // reads spans when it is no time ("2 kg", "5 L"); 0 when none.
  size_t unit_tokens = 0;
  // The place after the number of a word that says how it holds and ends its
  // clause ("80 exactly,", "80 measured;"); 0 when none. It is no word of
  // what the question asks.
  size_t how_word = 0;
  // The tokens after the number read with it: its qualifiers, its unit and
  // the words passed over ("gallon" of "100 gallon tank", "degree kitchen" of
  // "20 degree kitchen"); 0 when none.
  size_t read_words = 0;
};

// The qualifier of the number whose last token (a fraction's denominator) is
// at `last`: the words that qualify it, then every word after them up to the
// word that ends them (word_after_number). `names` holds the normalised words
// of the capability the number is read for ("99.9% susceptible", "b=2
// hopf"). A word that names the next given ("t = 5 h = 0.1", "n 10 h 0.1")
// qualifies nothing. Never fails.
NumberQualifier qualifier_after(const QuestionTokens& tokens, size_t last,
                                const std::unordered_set<std::string>& names = {});

// What a word after a number, and after the words that qualify it, is to it.
enum class AfterNumber : uint8_t {
  Ends,         // the number's words stop before it: a connector ("and", "with"), a word of
                // the capability, an asking word ("find"), a verb, an adjective or an
                // adverb ("grows", "starting", "driven", "now", "largest")
  Passed,       // read with the number and passed over: what it counts ("deer", "people",
                // "dollars", "units") or measures ("degrees", "grams", "gallons")
  Approximate,  // it says the number is about so much: "approx", "roughly", "or so"
  Bound,        // it bounds the number: "max", "tops", "at most", "or more"
  Unit,         // a unit the reader does not convert: "furlongs", "cups", "aeons"
  Unread,       // a word that changes the amount ("more", "apiece"), a noun of
                // another kind ("gravity"), a word no lexicon knows ("mintues")
};
struct WordAfterNumber {
  AfterNumber what = AfterNumber::Unread;
  NumberNoun noun = NumberNoun::None;       // of a Passed noun
  const AmountUnit* amount_unit = nullptr;  // of an Amount noun
  size_t words = 1;                         // the words it spans: "dies off", "at most", "or so"
  bool how = false;  // an Ends that is a verb, adjective or adverb: how the number holds ("exactly")
};
// `first`: the word stands right after the number (and its percent), where
// it names what the number counts or measures.
WordAfterNumber word_after_number(const QuestionTokens& tokens, size_t position,
                                  const std::unordered_set<std::string>& names = {}, bool first = false);

// The words right before the number at `position` that bound it ("up to",
// "at least", "no more than", "a maximum of", "just under", "t = over"), or
// the symbols of a relation in place of "=" ("K ≤ 1000", "t >= 9", "t = >10":
// a bound; "≠": what the number is not; "⩾", "≃", "~=", ":=", "→", "= -":
// a relation this reader does not read), or the words that say it is about
// so much ("about", "roughly", "~", "≈").
struct WordsBefore {
  enum Kind : uint8_t { None, Bound, Unequal, Relation, Approximate } kind = None;
  std::string written;  // as typed: "up to", "~", "≤"
  size_t first = 0;     // the token of the first word
};
WordsBefore words_before_number(const QuestionTokens& tokens, size_t position);

// The number a question types with its qualifier, as an exact text: "10e3"
// for "10k", the sum "90" in minutes for "1 hr 30 min"; the typed text itself
// when the qualifier changes nothing. Absent when it cannot be read (a time
// in several parts after a number that is no decimal or quotient).
std::optional<std::string> qualified_text(const std::string& typed, const NumberQualifier& q);

// A doubling time or a half-life, by the words before a number.
enum class Characteristic : uint8_t { None, Doubling, Halving };
struct CharacteristicTime {
  Characteristic kind = Characteristic::None;
  bool every = false;  // "doubles every", "halves every": the words say it of the quantity itself
  std::string phrase;  // the words as written: "doubles every", "half-life of"
  size_t first = 0;    // the token of the phrase's first word
};

// What the words before the number at `position` make of it: "doubles every
// 5", "halves in mass every 3", "a doubling time of 5", "the half-life is 3",
// "half-life: 3"; None otherwise.
CharacteristicTime characteristic_before(const QuestionTokens& tokens, size_t position);

// Whether the question says its quantity decays, decreases or is lost ("dies
// off", "depreciates", "is eliminated", "wears off"), and says nothing of
// growth or increase.
bool says_decay(const QuestionTokens& tokens);

// Whether the question says its quantity grows or increases.
bool says_growth(const QuestionTokens& tokens);

// Whether the word at `position` is one of the words, or begins one of the
// phrases, that say what a quantity does: grows, dies off, doubles, halves,
// remains, reaches, ...
bool is_change_word(const QuestionTokens& tokens, size_t position);

// Whether the lower-cased word is a connector, a unit of time, a noun of what
// is counted or measured, or another word that qualifies a number, which the
// reader reads wherever it stands.
bool is_number_word(std::string_view lower);

// Whether the input takes only the SI units of mechanics and circuits (a
// mass, a spring constant, a drag coefficient, the gravitational
// acceleration, a resistance), so that its capability counts time in seconds.
bool takes_si_units(const InputSpec& input);

// Whether the input is a fraction ("initial susceptible fraction").
bool is_fraction_input(const InputSpec& input);

// Whether the input is a temperature.
bool is_temperature_input(const InputSpec& input);

// Whether the input counts or measures an amount of something: a population,
// a carrying capacity, an amount, a volume, a harvest, an initial or target
// value of the quantity modelled. A count ("10 deer") or a volume or a mass ("100
// gallons") may be written with it.
bool counts_amount(const InputSpec& input);

// Whether the input is a volume, which takes a volume but no mass.
bool is_volume_input(const InputSpec& input);

// Whether the input is a rate whose sign tells growth from decay (y = y0
// e^(kt)): its meaning names a rate, and its meaning or an assumption of the
// procedure lets it be negative.
bool is_signed_rate(const ProcedureSpec& procedure, const InputSpec& input);

// The input that holds a half-life (Halving) or a doubling time (Doubling),
// by its meaning; null when the procedure has none.
const InputSpec* characteristic_input(const ProcedureSpec& procedure, Characteristic kind);

// The unit of time in which an input counts, by the unit its meaning names
// in the plural ("number of years"); null when it names none.
const TimeUnit* counted_time_unit(const InputSpec& input);

// Whether a result's meaning describes a time (1: "age", "time to reach",
// "half-life") or a rate (-1: "rate constant", "cooling constant"); 0 for
// anything else.
int time_power_of_meaning(std::string_view meaning);

// A time or a rate that a question states in a unit of time, as placed on
// an input.
struct TimedValue {
  std::string symbol;
  size_t position = 0;  // the number's token: the order of the question
  std::string typed;    // the value as the question states it: "90", "0.04" for 4%, "8/3"
  int power = 0;        // 1: a time; -1: a rate
  const TimeUnit* unit = nullptr;
  std::string words;    // the qualifying words: "minutes", "per hour"
  std::string written;  // all the question says of it: "90 minutes", "4% per hour", "doubles every 5 years"
  // Doubling or Halving: the time is a doubling time or a half-life that the
  // input takes as the rate ln 2 / time or -ln 2 / time, per the time's unit.
  Characteristic characteristic = Characteristic::None;
  bool parts = false;   // a time written in several units, summed in `unit`
};

// The stated times and rates brought to one unit of time.
struct TimesInOneUnit {
  const TimeUnit* unit = nullptr;  // null when they could not be
  GivenInputs values;              // each input's value in that unit, in the order given
  std::vector<std::pair<std::string, std::string>> notes;  // how each was read: "3 years in months"
  std::optional<std::string> doubt;  // why they could not be, naming two units
};

// The values in one unit: the unit `fixed` when the capability counts time in
// one (seconds), else the unit of the first rate stated, else the smallest
// unit stated; each value converted exactly and rounded once; a doubling time
// or half-life turned into its rate. Times on the clock and on the calendar
// are not brought together, nor a time on the calendar to seconds: then no
// unit, no value and a doubt.
TimesInOneUnit times_in_one_unit(const std::vector<TimedValue>& timed, const TimeUnit* fixed = nullptr);

// The unit of a result in the unit of time the question's times and rates
// were brought to, by its meaning: "minutes" for a time, "per minute" for a
// rate; absent for a result that is neither.
std::optional<std::string> result_time_unit(std::string_view meaning, const TimeUnit& unit);

// Notes of how stated values were read, by input symbol, in the order added.
using ReadNotes = std::vector<std::pair<std::string, std::string>>;

// Appends the note to the input's notes, after a ", " when it has some.
void add_read_note(ReadNotes& notes, const std::string& symbol, std::string_view note);

// Whether a given value is a number above zero.
bool is_positive_value(const InputValue& value);

// The signed rates among the inputs stated positive, made negative when the
// question says its quantity decays; each gets the note "a decay". The
// value's typed digits are kept.
void read_decay_signs(const ProcedureSpec& procedure, const QuestionTokens& tokens, GivenInputs& inputs,
                      ReadNotes& notes);

}  // namespace vq
