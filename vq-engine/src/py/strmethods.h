#pragma once
// The methods of str values ('abc'.upper(), 'a,b'.split(',') ...). Positions,
// lengths and widths count characters; substrings are matched on their UTF-8
// bytes. Character classes and case mappings are Unicode's, not the C locale's.
#include <cstddef>
#include <string_view>

#include "py/py.h"

namespace vq {

// Where a search starts: the start position in characters and the text from
// there on, or the mark that the start lies past the end of the text.
struct StrStart {
  bool beyond_end = false;
  size_t start = 0;
  std::string_view rest;  // a view into the searched text; empty when beyond_end
};

// The str method `name` of `text` applied to positional `args`: a new value;
// Unsupported "str.{}" for a name that is no str method, and the argument
// errors of each method (Type "missing argument", Type "a str is required",
// Type "width", Type "zfill", Type "join", Value "substring not found", the
// py_index errors of widths and starts, the iter_values error of join, and
// those of translate).
PyResult call_str_method(std::string_view text, std::string_view name, PyArgs args);
// Argument i as text (a view into the argument); Type "missing argument" when
// there is none, Type "a str is required" when it is of another kind.
PyResultOf<std::string_view> str_arg(PyArgs args, size_t i);
// The start of a search from argument 1 (absent or None: 0; negative: from the
// end); Unsupported "an integer beyond 64 bits" for a big int, Type "an
// integer is required" for another kind.
PyResultOf<StrStart> resolve_start(std::string_view text, PyArgs args);

}  // namespace vq
