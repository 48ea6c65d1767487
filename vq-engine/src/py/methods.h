#pragma once
// obj.method(args): the methods of numbers, lists, tuples, dicts, sets, strs,
// compiled patterns, matches, expressions and polynomials, chosen by the receiver's kind and then by the
// method's name (byte for byte). The mutating methods change the shared list,
// dict or set that every holder of the receiver sees.
#include <cstddef>
#include <string_view>

#include "py/py.h"

namespace vq {

// The result of receiver.name(*args); Unsupported "method .{}" for a name the
// receiver's kind lacks ("method set.{}" on a set, "re.{}" on a pattern, "str.{}"
// on a str, "Match.{}" on a match, "expression method .{}" on an expression,
// "polynomial method .{}" on a polynomial, "method .{} of a polynomial with
// irrational coefficients" on one with symbolic coefficients), Type "{}() missing an argument" for a missing
// required argument, and the errors of the operations each method calls. A
// failing call leaves the receiver as it was, except dict.update, which keeps the
// pairs assigned before the failure.
PyResult call_method(const PyValue& receiver, std::string_view name, PyArgs args);
// A copy of argument i; Type "{}() missing an argument" filled with `name` when
// there are not more than i arguments.
PyResult method_arg(PyArgs args, size_t i, std::string_view name);

}  // namespace vq
