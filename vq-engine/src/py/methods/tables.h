#pragma once
// The per-kind method tables behind call_method; only call_method calls them.
#include <string_view>

#include "py/py.h"

namespace vq::methods {

PyResult number_method(const PyValue& receiver, std::string_view name, PyArgs args);
PyResult list_method(const PyValue& receiver, std::string_view name, PyArgs args);
PyResult tuple_method(const PyValue& receiver, std::string_view name, PyArgs args);
PyResult dict_method(const PyValue& receiver, std::string_view name, PyArgs args);
PyResult set_method(const PyValue& receiver, std::string_view name, PyArgs args);
PyResult str_translate(std::string_view text, PyArgs args);
// The methods of an expression or polynomial receiver.
PyResult symbolic_method(const PyValue& receiver, std::string_view name, PyArgs args);
// Unsupported "method .{}" filled with the name.
PyError lacking_method(std::string_view name);

}  // namespace vq::methods
