#pragma once
// vq-ask, the question reader's surface for tests and for people debugging a
// reading: one question per line in, one JSON line out for each. The engine
// knows no subject, so the program that links a subject hands over the
// subject's engine as the default model.
#include <iosfwd>
#include <string>

#include "engine/engine.h"

namespace vq {

// Answers every line of `in` on `out` with the answer record of the question
// as one line of JSON (a blank line too), flushed after each. Never fails.
void answer_questions(const Engine& engine, std::istream& in, std::ostream& out);

// "vq-ask {version}\n" and the credit of the WordNet table the tool carries
// (kWordNetCredit), with its line break.
std::string ask_version_text();

// The whole tool: `--version` (or `-V`) anywhere on the line prints
// ask_version_text on standard output and returns 0, before anything else;
// `--model FILE` reads questions against that document
// (without hooks, so native procedures answer with an internal error);
// otherwise against the engine `builtin` gives, or, when it is null, refuses
// with "no model is built in; give a model document with --model FILE".
// `--help` (or `-h`) prints the usage on standard output and returns 0.
// Messages go to standard error as "vq-ask: {}"; returns the exit status (2 for
// a usage error, an unreadable or invalid document; 0 after the last line).
int vq_ask_main(int argc, char** argv, const Engine& (*builtin)());

}  // namespace vq
