#pragma once
// Hand-written helpers reached by name. A procedure asks for a helper with a
// key made of a subject model's id, ':' and the helper's name
// ("differential_equations:_fn") and positional argument values; the
// dispatcher finds the model and the helper and returns the helper's result.
// A key without ':' names a helper of the default model, tharnisk.
//
// An argument slot may be empty: it counts as an argument not given, like a
// position past the end of the list.
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "py/py.h"

namespace vq {

// One positional argument of a helper call; empty when not given.
using HelperArg = std::optional<PyValue>;
using HelperArgs = std::span<const HelperArg>;

// The result of the helper that `key` names, called with the arguments.
// Unsupported "no hand-written {model}.{helper}" for an unknown model or a
// helper its model does not have ("helper {}" for the default model), Type
// "{helper}() missing argument {name}" for a required argument not given, and
// every error of the helper unchanged. Keeps no state between calls.
PyResult call_handwritten(std::string_view key, HelperArgs args);
// The same with every argument given, in order.
PyResult call_handwritten(std::string_view key, PyArgs args);
PyResult call_handwritten(std::string_view key, std::initializer_list<PyValue> args);

// True when argument `index` is given.
bool helper_arg_given(HelperArgs args, size_t index);
// A copy of argument `index`; Type "{helper}() missing argument {name}" when
// it is not given.
PyResult fetch_helper_arg(HelperArgs args, size_t index, std::string_view name, std::string_view helper);
// A copy of argument `index`, or None when it is not given. Never fails.
PyValue helper_arg_or_none(HelperArgs args, size_t index);

// The variable names of a names argument, in order and with duplicates: a str
// gives its characters, a list, tuple or set its items, a dict its keys, each
// item a str or a single-symbol expression. Type "object is not iterable" or
// "a variable is expected" at the first item that is not a name.
PyResultOf<std::vector<std::string>> variable_names_from_value(const PyValue& value);
// variable_names_from_value of a given value; t and y when none is given.
PyResultOf<std::vector<std::string>> names_or_default(const HelperArg& value);

}  // namespace vq
