#pragma once
// The differential-equations subject as the engine sees it: its engine object
// (the model document it carries, loaded once, with the subject's two hooks),
// the procedure runner behind the procedure hook, and the module symbols.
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

// ---- Module symbols ----

// This thread's symbol x (or y) as an expression value, made on the first
// request on the thread. Never fails.
PyValue module_symbol_x();
PyValue module_symbol_y();

}  // namespace vq
