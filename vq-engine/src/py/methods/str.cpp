// str.translate: the one str method that looks values up in a dict, so it
// lives with the container methods rather than with the text methods.
#include <cstdint>
#include <optional>
#include <string>

#include "py/compare.h"
#include "py/methods.h"
#include "py/methods/tables.h"
#include "base/unicode.h"

namespace vq::methods {

namespace {

bool is_scalar_value(int64_t v) { return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// The value the table maps the code point to, or nothing when no key equals it.
std::optional<PyValue> table_lookup(DictBox& table, char32_t cp) {
  const std::optional<size_t> k = dict_find(table, make_int(static_cast<int64_t>(cp)));
  if (!k) return std::nullopt;
  SharedBorrow read(table.borrow);
  return table.items[*k].second;
}

}  // namespace

PyResult str_translate(std::string_view text, PyArgs args) {
  PyValue table = VQ_TRY(method_arg(args, 0, "translate"));
  if (text.empty()) return make_str("");
  if (!table.is(PyKind::Dict)) return py_type_error("unsupported operand for translate");
  std::string out;
  for (char32_t cp : utf8_scalars(text)) {
    std::optional<PyValue> mapped = table_lookup(table.dict(), cp);
    if (!mapped) {
      utf8_append(out, cp);
      continue;
    }
    switch (mapped->kind()) {
      case PyKind::None:
        break;
      case PyKind::Int:
        if (!is_scalar_value(mapped->as_int())) return py_value_error("chr() arg not in range");
        utf8_append(out, static_cast<char32_t>(mapped->as_int()));
        break;
      case PyKind::Str:
        out += mapped->as_str();
        break;
      default:
        return py_type_error("character mapping must return integer, None or str");
    }
  }
  return make_str_owned(std::move(out));
}

}  // namespace vq::methods
