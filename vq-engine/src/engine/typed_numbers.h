#pragma once
// The numbers of a solve as they were typed. A number reaches a procedure as
// a double, and for nearly every input the double's shortest decimal is the
// text the user typed (0.1, 2.5e-3, 1e20). A text that says more than any
// double holds (2.0000000000000000001, 0.30000000000000001, 8/3 in a number
// field) keeps its own value here, found again by the double it reads as, so
// that a procedure that decides on the exact values of its inputs decides on
// what was typed. Only such texts are kept: the table of an ordinary request
// is empty, and so is that of a double given without text.
//
// The solve of one request keeps its table for as long as its procedure runs
// (the self-check's second run included) through TypedNumbersScope, on the
// thread that solves; a solve started inside it (a figure's run of the
// model) has a table of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bignum.h"
#include "engine/records.h"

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

// The typed values of one solve's given numbers, by the double each reads as.
class TypedNumbers {
 public:
  // Keeps the value of `text` for the double x where the text's value rounds
  // to x and is not the value of x's shortest decimal; a text of another
  // value for the same double makes that double's typed value unknown. A
  // text that reads as 0 is 0.
  // `quotient` lets the text be a quotient, as number fields read them.
  void note(double x, std::string_view text, bool quotient = false);
  // note() for every number a vector or matrix input holds: the items of a
  // list or matrix text (split at ",", ";", white space and brackets) and
  // the numbers and number texts of a JSON value at any depth, each for the
  // double its text reads as.
  void note_items(const InputValue& value);
  // The typed value of a noted number that reads as x; nothing for a double
  // noted with texts of two values, or not noted.
  std::optional<Rational> find(double x) const;
  bool empty() const { return entries_.empty(); }

  // Keeps by its name the typed value of the given number `name`, which
  // reads as x: its text's value where that says more than x's shortest
  // decimal (note() keeps it by the double too), else the shortest
  // decimal's. By the double alone two numbers typed apart that read as one
  // (a1 = 0.30000000000000001, a2 = 0.3) are one, and find() gives neither
  // value; by their names they are two. An empty `text` is a number given
  // as a double.
  void note_input(std::string_view name, double x, std::string_view text = {}, bool quotient = false);
  // The typed value kept for the given number `name` where it reads as x;
  // nothing for a name not kept, or kept for another double.
  std::optional<Rational> find_input(std::string_view name, double x) const;

 private:
  struct Entry {
    uint64_t bits = 0;
    Rational value;
    bool clash = false;
  };
  struct Input {
    std::string name;
    uint64_t bits = 0;
    Rational value;
  };
  void keep(double x, Rational q);
  std::vector<Entry> entries_;
  std::vector<Input> inputs_;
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

// The typed value of a given number of the solve running on this thread that
// reads as x, where its text said more than x's shortest decimal; nothing
// otherwise (the shortest decimal is then the typed value). Never fails.
std::optional<Rational> typed_reading(double x);

// The typed value of the given number `name` of the solve running on this
// thread, where it reads as x and its solve kept it by name (as it does
// where some given text said more than its double): its own text's value
// or x's shortest decimal's, whatever another number of the same double was
// typed as; nothing otherwise. Never fails.
std::optional<Rational> typed_input_reading(std::string_view name, double x);

}  // namespace vq
