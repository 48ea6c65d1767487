#pragma once
// The words that qualify a number a question states: a unit of time after it
// ("90 minutes", "3 h"), a rate per a unit of time ("0.5 per month", "4% per
// hour", "5% a year"), a percent written as a word ("5 percent"), the words
// before it that make it a doubling time or a half-life ("doubles every 5
// years", "a half-life of 3 days"), and the qualifying words this reader does
// not read ("3 decades", "0.2 per capita"), which leave the number unread. Also
// the words that say a quantity decays, and the inputs and results these
// qualify. Pure functions of their arguments; nothing is cached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The unit of time a lower-cased word names: "hours", "hr", "h", "yrs",
// "month", "annum"; null for any other word.
const TimeUnit* time_unit_word(std::string_view lower);

// What the words right after a number make of it.
struct NumberQualifier {
  size_t extent = 0;     // the tokens after the number that belong to it
  bool percent = false;  // "%", "percent" or "per cent"
  int time_power = 0;    // 1: a time in `unit`; -1: a rate per `unit`; 0: neither
  const TimeUnit* unit = nullptr;
  std::string written;   // the words as written after the number: "minutes", "% per hour"
  // Words that qualify the number in a way this reader does not read
  // ("decades", "per capita"); the number is then read as nothing.
  std::optional<std::string> unread;
};

// The qualifier of the number whose last token (a fraction's denominator) is
// at `last`. A word that names the next given ("t = 5 h = 0.1", "n 10 h 0.1")
// qualifies nothing. Never fails.
NumberQualifier qualifier_after(const QuestionTokens& tokens, size_t last);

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

// Whether the question says its quantity decays, decreases or is lost, and
// says nothing of growth or increase.
bool says_decay(const QuestionTokens& tokens);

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
};

// The stated times and rates brought to one unit of time.
struct TimesInOneUnit {
  const TimeUnit* unit = nullptr;  // null when they could not be
  GivenInputs values;              // each input's value in that unit, in the order given
  std::vector<std::pair<std::string, std::string>> notes;  // how each was read: "3 years in months"
  std::optional<std::string> doubt;  // why they could not be, naming two units
};

// The values in one unit: the unit of the first rate stated, else the
// smallest unit stated, each value converted exactly and rounded once; a
// doubling time or half-life turned into its rate. Times on the clock and on
// the calendar are not brought together: then no unit, no value and a doubt.
TimesInOneUnit times_in_one_unit(const std::vector<TimedValue>& timed);

// Notes of how stated values were read, by input symbol, in the order added.
using ReadNotes = std::vector<std::pair<std::string, std::string>>;

// Appends the note to the input's notes, after a ", " when it has some.
void add_read_note(ReadNotes& notes, const std::string& symbol, std::string_view note);

// The signed rates among the inputs stated positive, made negative when the
// question says its quantity decays; each gets the note "a decay". The
// value's typed digits are kept.
void read_decay_signs(const ProcedureSpec& procedure, const QuestionTokens& tokens, GivenInputs& inputs,
                      ReadNotes& notes);

}  // namespace vq
