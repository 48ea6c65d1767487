#pragma once
// vq-call, the engine's surface for calling its modules by name from tests
// and while debugging: one request per line,
//
//   {"call": "sympy.NAME" | "mpmath.NAME" | "helper:KEY", "args": [...]}
//
// answered by one line {"repr": "..."} with the repr of the result, or
// {"error": KIND, "message": "..."} with the runtime error's kind ("Value",
// "ZeroDivision", ...; "request" for a line that is no such request).
//
// Arguments: a JSON number is an int when its text is an integer and a float
// otherwise; strings, booleans, null and arrays are str, bool, None and list;
// objects build the other values: {"float": "inf"} (any decimal text, "inf",
// "-inf", "nan"), {"expr": TEXT, "names": [...]} (the expression read over
// those names), {"tuple": [...]}, {"dict": {...}}, a nested {"call": ...,
// "args": [...]} and {"op": "+" | "-" | "*" | "/" | "**", "args": [a, b]}.
#include <iosfwd>
#include <string>

#include "base/json.h"

namespace vq {

// The answer object of one request (parsed JSON). Never fails.
JsonValue answer_call_request(const JsonValue& request);

// Answers every line of `in` on `out`, flushed after each line; a line that
// is not JSON gets {"error": "request", "message": <the reader's message>}.
// Never fails.
void answer_call_requests(std::istream& in, std::ostream& out);

// The whole tool: no options; `--help` (or `-h`) prints "usage: vq-call <
// requests" on standard output and returns 0; any other argument gives
// "vq-call: usage: vq-call < requests" on standard error and status 2;
// otherwise 0 after the last line.
int vq_call_main(int argc, char** argv);

}  // namespace vq
