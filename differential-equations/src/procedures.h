#pragma once
// The procedures of the subject's capabilities and the finisher every result
// passes through. A capability is one row: its key, its inputs in the model
// document's order, its procedure function and how its result is checked by a
// second computation. The finisher turns the procedure's result into the
// engine's NativeResult with the largest difference between the result and
// that check as the residual.
//
// Adding a capability: write its procedure in a file under procedures/ and
// define its row there with VQ_PROCEDURE_ROW(key) at the start of a line; the
// build finds the row and the dispatcher reaches it by its key. Until a key has a row the
// dispatcher answers Failure for it.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "py/py.h"

namespace vq {

// One input of a capability as the procedure takes it. An optional input
// that was not given is passed as the str `absent_default`.
struct ProcedureInput {
  constexpr ProcedureInput() = default;
  // A required input.
  constexpr ProcedureInput(const char* required_symbol) : symbol(required_symbol) {}  // NOLINT: rows list symbols
  // An optional input with the str it takes when it was not given.
  constexpr ProcedureInput(std::string_view optional_symbol, std::string_view default_text)
      : symbol(optional_symbol), optional(true), absent_default(default_text) {}

  std::string_view symbol;
  bool optional = false;
  std::string_view absent_default;
};

// The procedure function (or a check function taking the same inputs) behind
// a uniform call: the converted inputs in order, taken over.
using ProcedureCall = PyResult (*)(std::span<PyValue> args);
// A check that gives the residual itself from the rebuilt inputs dict and the
// first result dict.
using DirectResidualCheck = PyResult (*)(const PyValue& inputs, const PyValue& outputs);

enum class CheckVariant {
  SecondRun,       // the procedure again; its result dict is the check dict
  CheckDict,       // a check function with the procedure's inputs gives the check dict
  DirectResidual,  // a check function gives the residual itself
};

inline constexpr size_t kMaxProcedureInputs = 8;

struct ProcedureRow {
  std::string_view key;
  // In the document's order; the list ends at the first empty symbol.
  std::array<ProcedureInput, kMaxProcedureInputs> inputs;
  ProcedureCall run = nullptr;
  CheckVariant check = CheckVariant::SecondRun;
  ProcedureCall check_dict = nullptr;          // CheckVariant::CheckDict
  DirectResidualCheck direct_check = nullptr;  // CheckVariant::DirectResidual

  size_t input_count() const {
    size_t n = 0;
    while (n < inputs.size() && !inputs[n].symbol.empty()) ++n;
    return n;
  }
};

// Defines the row of a capability so that the build's row scan finds it; use
// at namespace scope in namespace vq: VQ_PROCEDURE_ROW(key){"key", ...};
#define VQ_PROCEDURE_ROW(key)                    \
  extern const ProcedureRow procedure_row_##key; \
  const ProcedureRow procedure_row_##key

// Every row built into this program (generated at build time from the
// VQ_PROCEDURE_ROW definitions), in no particular order. Never fails.
std::span<const ProcedureRow* const> procedure_rows();
// The row of `key`, or nullptr when no procedure of that key is built in.
const ProcedureRow* find_procedure_row(std::string_view key);

namespace procedure_detail {
template <class... A>
constexpr size_t arity(PyResult (*)(A...)) {
  return sizeof...(A);
}
}  // namespace procedure_detail

// The uniform call of a procedure function taking one PyValue per input:
// Other "procedure called with {n} inputs" when the count differs.
template <auto Fn>
PyResult call_procedure(std::span<PyValue> args) {
  constexpr size_t n = procedure_detail::arity(Fn);
  if (args.size() != n) return py_other_error("procedure called with " + std::to_string(args.size()) + " inputs");
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return Fn(std::move(args[I])...);
  }(std::make_index_sequence<n>{});
}

// ---- The finisher ----

// The NativeResult of a procedure's result: a Value error becomes the input
// error with its message, any other error or a result that is not a dict a
// Failure; a dict becomes its outputs (str(key), JSON of value) in order with
// the residual of the row's check. A check that cannot be computed gives the
// residual 1.0 (NaN for an Unsupported error or a failing comparison). With
// VQ_DEBUG set, writes "internal error: {}", "check error: {}" and "check
// failed: residual {}" lines to standard error. Never fails.
NativeResult finish_procedure(const ProcedureRow& row, PyResult result, const CoercedInputs& inputs);
// The difference of an output of the first result and of the check: 0.0 or
// 1.0 for texts, bools, None and sequences of different shapes, the largest
// element difference for sequences (NaN when any is NaN), else
// numeric_difference; numeric errors of kind Value, Type or Other "TypeError"
// count as 1.0, other errors are returned.
PyResult value_difference(const PyValue& a, const PyValue& b);
// |a - b| of two numbers as complex numbers relative to the larger modulus:
// 0.0 up to 1e-15, 1.0 when the difference is NaN; Type "unsupported operand
// for complex" for a value that is not a number, Overflow when a modulus
// overflows.
PyResult numeric_difference(const PyValue& a, const PyValue& b);
// The larger of two differences, NaN when either is NaN, so that a value the
// check could not confirm is never outweighed by a later finite one. Errors of
// as_f64.
PyResult max_difference(const PyValue& a, const PyValue& b);
// The debug text of an error: its kind's name, then for the kinds with a
// message the message in parentheses and double quotes, escaped. Never fails.
std::string debug_py_error(const PyError& error);
// The text in double quotes with quotes, backslashes and control characters
// escaped by a backslash. Never fails.
std::string debug_quoted(std::string_view text);
// The residual as the debug line writes it: the shortest decimal digits
// without an exponent ("1", "0.000000002"), "NaN", "inf" or "-inf".
std::string residual_text(double residual);
// True when the environment variable VQ_DEBUG exists, whatever its value.
bool debug_lines_enabled();
// Writes one line (a newline is added) to standard error in one write when
// VQ_DEBUG is set. Never fails.
void write_debug_line(std::string_view line);

}  // namespace vq
