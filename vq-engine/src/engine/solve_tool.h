#pragma once
// vq-solve, the engine's request surface for tests and for people debugging
// an answer: computation requests {"key", "inputs", "target"}, one JSON
// object per line, each answered by its Outcome as one line of JSON. The
// engine knows no subject, so the program that links a subject hands over
// the subject's engine as the default model.
#include <iosfwd>

#include "engine/engine.h"

namespace vq {

// Answers every line of `in` on `out`, flushed after each line: a request
// object gets its Outcome's JSON, any other line {"error": "..."} (the JSON
// reader's message, or "a request must be a JSON object"). Never fails.
void answer_solve_requests(const Engine& engine, std::istream& in, std::ostream& out);

// The whole tool: `--model FILE` solves against that document (without
// hooks, so native procedures answer with an internal error); otherwise
// against the engine `builtin` gives, or, when it is null, refuses with
// "no model is built in; give a model document with --model FILE". Messages go
// to standard error as "vq-solve: {}"; returns the exit status (2 for a usage
// error, an unreadable or invalid document; 0 after the last line).
int vq_solve_main(int argc, char** argv, const Engine& (*builtin)());

}  // namespace vq
