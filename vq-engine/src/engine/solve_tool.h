#pragma once
// vq-solve, the engine's request surface for tests and for people debugging
// an answer: computation requests {"key", "inputs", "target"}, one JSON
// object per line, each answered by its Outcome as one line of JSON. The
// engine knows no subject, so the program that links a subject hands over
// the subject's engine as the default model.
#include <iosfwd>
#include <string>

#include "engine/engine.h"

namespace vq {

// Answers every line of `in` on `out`, flushed after each line: a request
// object gets its Outcome's JSON, any other line {"error": "..."} (the JSON
// reader's message, or "a request must be a JSON object"). An object without
// "key" is INVALID_INPUT "a request names its capability under \"key\" and
// gives its inputs under \"inputs\", as in {...}" (a worked example of the
// model), and the worked example of a NEEDS_INPUT message is written as such
// a request ({"key": "k", "inputs": {"a": 1}}), the form this tool reads. With a figures
// folder, each line also takes the window's road to its figures: the solve is
// remembered with its work steps, and for a SOLVED line the figure list of the
// same text is written as {dir}/NNNN.json (NNNN the 1-based line number) and
// each record's document as {dir}/NNNN-{slug}.svg. False when a file could
// not be written (reported on standard error); the answers go on regardless.
bool answer_solve_requests(const Engine& engine, std::istream& in, std::ostream& out,
                           const std::string& figures_dir = {});

// The whole tool: `--model FILE` solves against that document (without
// hooks, so native procedures answer with an internal error); otherwise
// against the engine `builtin` gives, or, when it is null, refuses with
// "no model is built in; give a model document with --model FILE".
// `--figures DIR` writes each solved line's figures into DIR (made when
// missing); `--help` (or `-h`) prints the usage on standard output and returns
// 0. Messages go to standard error as "vq-solve: {}"; returns the exit
// status (2 for a usage error, an unreadable or invalid document or a folder
// that cannot be made; 1 when a figure file could not be written; 0 otherwise).
int vq_solve_main(int argc, char** argv, const Engine& (*builtin)());

}  // namespace vq
