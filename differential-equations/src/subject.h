#pragma once
// The differential-equations subject as the engine sees it: its engine object
// (the model document it carries, loaded once, with the subject's two hooks),
// the procedure runner behind the procedure hook, and the guards that give
// every procedure the same answers at the edges of floating point.
#include <string_view>

#include "engine/engine.h"
#include "py/py.h"

namespace vq {

// ---- The subject's engine ----

// The subject's Engine, built on the first call from any thread (the carried
// document loaded, the procedure and figure hooks set) and shared read-only
// afterwards. A document that does not load stops the program with "the
// bundled model data is valid: {message}"; a later call would try again.
const Engine& model_engine();

// The model document carried inside the program, as JSON text. Never fails.
std::string_view embedded_model_document();

// ---- The procedure runner ----

// The procedure hook: matches the capability key byte for byte, hands the
// coerced inputs to its procedure in the document's input order and returns
// what the capability's finisher makes of the result. Failure for an unknown
// key, for a capability whose procedure is not built into this program, and
// for a required input missing from the map.
NativeResult run_native_procedure(std::string_view key, const CoercedInputs& inputs);

// True when `key` is one of the subject's 77 capability keys (byte for byte).
bool is_capability_key(std::string_view key);

// ---- Guards ----

// None when every element of the list or iterable is an int, big int or float
// with a finite value (none at all passes too); Value "every input must be a
// finite number" at the first that is not, or the error of iter_values.
PyResult require_finite_inputs(const PyValue& values);
// The number rounded to 12 significant digits as a float (zero of either sign
// as 0.0), a complex number part by part; Value "the result is not finite (it
// overflows)" for an infinite or NaN value or part, or the conversion's error.
PyResult finite_result(const PyValue& v);
// e**x as a float (0.0 when it underflows); Value "the result overflows
// (exponent too large)" when it exceeds the double range, or math.exp's error.
PyResult checked_exp(const PyValue& x);
// The value unchanged, or 0.0 when it is below 1e-13 times the sum of the
// terms' magnitudes; Value "the result is lost to cancellation between large
// terms (ill-conditioned inputs)" when that sum exceeds 1e5 * max(1, |value|).
// A NaN value or sum passes unchanged; errors of iter_values, abs and sum.
PyResult cancellation_guard(const PyValue& value, const PyValue& terms);
// This thread's symbol x (or y) as an expression value, made on the first
// request on the thread. Never fails.
PyValue module_symbol_x();
PyValue module_symbol_y();

}  // namespace vq
