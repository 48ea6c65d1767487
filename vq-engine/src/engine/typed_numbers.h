#pragma once
// The numbers of a solve as they were typed. A number reaches a procedure as
// a double, and for nearly every input the double's shortest decimal is the
// text the user typed (0.1, 2.5e-3, 1e20). A text that says more than any
// double holds (2.0000000000000000001, 0.30000000000000001, 8/3 in a number
// field) keeps its own value here, by the input it was typed for, and the
// float handed to the procedure for that input carries the mark of its
// place, so that a procedure that decides on the exact values of its inputs
// decides on what was typed for each, whatever another input of the same
// double was typed as. Only such texts are kept: the table of an ordinary
// request is empty, and so is that of a double given without text.
//
// The solve of one request keeps its table for as long as its procedure runs
// (the self-check's second run included) through TypedNumbersScope, on the
// thread that solves; a solve started inside it (a figure's run of the
// model) has a table of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "engine/coerce.h"
#include "engine/records.h"
#include "py/py.h"

namespace vq {

// The exact value of a number text as typed: after white space is dropped, an
// optional "+", "-" or U+2212, digits with an optional point and an optional
// exponent ("1.", ".5", "1e5"), "_" allowed between digits; or, where
// `quotient` is set, two such numbers joined by "/" ("8/3", "0.5/3"). Nothing
// for any other text, a zero denominator, or an exponent beyond 100000.
std::optional<Rational> typed_text_value(std::string_view text, bool quotient = false);

// Whether a JSON number's text says more than the double x it reads as: a
// finite nonzero x whose shortest decimal's value is not the text's
// (2.0000000000000000001). False for a text that does not read as x, and
// for an x of 0 (1e-400). Never fails.
bool json_number_beyond_double(std::string_view text, double x);
// The same for a number text as typed_text_value reads it, a quotient too
// where `quotient` is set ("8/3" says more than 2.6666666666666665).
bool number_text_beyond_double(std::string_view text, double x, bool quotient);

// The typed values of one solve's given numbers, each kept for its place:
// the name of its input, and for an item of a vector or matrix input its
// position among the items (row by row). Two numbers typed apart that read
// as one double (a1 = 0.30000000000000001, a2 = 0.3) are two places, and
// each keeps its own value; a double alone tells nothing.
class TypedNumbers {
 public:
  TypedNumbers();
  // Keeps the value of `text` for the given number at (name, position),
  // which reads as x, where the text's value rounds to x and is not the
  // value of x's shortest decimal; nothing for any other text (that
  // decimal is then the typed value). `quotient` lets the text be a
  // quotient, as number fields read them. A number field's position is 0.
  void note(std::string_view name, size_t position, double x, std::string_view text, bool quotient = false);
  // The typed value kept for the given number at (name, position) where it
  // reads as x; nothing where none was kept, or one for another double.
  std::optional<Rational> find(std::string_view name, size_t position, double x) const;
  bool empty() const { return entries_.empty(); }

  // The mark that a float the procedure is handed as the given number at
  // (name, position) carries, so that its typed value is found again from
  // the value itself wherever the procedure takes it; 0 where nothing was
  // kept for that place and double.
  uint32_t place_of(std::string_view name, size_t position, double x) const;
  // The typed value of a place_of mark of this table where x is its double.
  std::optional<Rational> find_place(uint32_t place, double x) const;

  // The mark of a float output x that stands for a value whose decimal
  // `digits` say more than x (1.0000000000000000000125 for 1.0); the solve
  // keeps the digits for the answer it writes. 0 past the marks a table has
  // room for.
  uint32_t keep_digits(double x, std::string digits) const;
  // The digits kept for a keep_digits mark of this table where x is its
  // double.
  std::optional<std::string> find_digits(uint32_t place, double x) const;

 private:
  struct Entry {
    std::string name;
    size_t position = 0;
    uint64_t bits = 0;
    Rational value;
  };
  struct Digits {
    uint64_t bits = 0;
    std::string text;
  };
  const Entry* entry(std::string_view name, size_t position, double x) const;
  // Tells this table's marks from those of another solve's table.
  uint32_t serial_ = 0;
  std::vector<Entry> entries_;
  // The outputs' digits, noted while the procedure runs on the solve's
  // thread.
  mutable std::vector<Digits> digits_;
};

// While alive, `numbers` are the typed numbers of the solve running on this
// thread; the table in force before comes back when it ends. The table must
// outlive the scope.
class TypedNumbersScope {
 public:
  explicit TypedNumbersScope(const TypedNumbers& numbers);
  ~TypedNumbersScope();
  TypedNumbersScope(const TypedNumbersScope&) = delete;
  TypedNumbersScope& operator=(const TypedNumbersScope&) = delete;

 private:
  const TypedNumbers* saved_;
};

// The value a procedure is handed for its input `name` (value_from_input's),
// each float marked with its place where the solve running on this thread
// kept a typed value for it. Never fails.
PyValue given_input_value(std::string_view name, const CoercedInput& input);

// The typed value of a float handed to the procedure of the solve running on
// this thread as a given number whose text said more than its shortest
// decimal (or a copy of one); nothing for every other value, whose typed
// value is its shortest decimal. Never fails.
std::optional<Rational> typed_reading(const PyValue& x);

// An output x of the procedure of the solve running on this thread that
// stands for a value its double cannot tell from a number it is compared
// with (a damping ratio of 1.0000000000000000000125 beside 1): a float x
// that carries `digits`, a decimal text of that value which reads as x and
// says more than x's shortest decimal, for the answer to write. Plain x where
// no solve runs, or the text is no such decimal. Never fails.
PyValue float_with_digits(double x, std::string digits);
// The digits an output float carries (float_with_digits) for the solve
// running on this thread; nothing for any other value. Never fails.
std::optional<std::string> carried_digits(const PyValue& x);

}  // namespace vq
