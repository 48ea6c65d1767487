// Methods of dicts. Keys are found by a linear scan with py_eq (stored key
// first), so 1, 1.0 and True are one key. The dict is read while keys are
// compared and written only afterwards.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/builtins.h"
#include "py/compare.h"
#include "py/methods.h"
#include "py/methods/tables.h"
#include "py/text.h"

namespace vq::methods {

namespace {

using Pairs = std::vector<std::pair<PyValue, PyValue>>;

PyValue dict_value_at(DictBox& dict, size_t k) {
  SharedBorrow read(dict.borrow);
  return dict.items[k].second;
}

Pairs dict_snapshot(DictBox& dict) {
  SharedBorrow read(dict.borrow);
  return dict.items;
}

PyResult dict_pop(DictBox& dict, PyArgs args) {
  PyValue key = VQ_TRY(method_arg(args, 0, "pop"));
  std::optional<size_t> k = dict_find(dict, key);
  if (!k) {
    if (args.size() >= 2) return clone_value(args[1]);
    return py_key_error(py_repr(key));
  }
  std::pair<PyValue, PyValue> removed;
  {
    ExclusiveBorrow write(dict.borrow);
    removed = std::move(dict.items[*k]);
    dict.items.erase(dict.items.begin() + static_cast<std::ptrdiff_t>(*k));
  }
  return std::move(removed.second);
}

PyResult dict_update(const PyValue& receiver, PyArgs args) {
  PyValue other = VQ_TRY(method_arg(args, 0, "update"));
  if (!other.is(PyKind::Dict)) return py_unsupported("dict.update with a non-dict");
  // The pairs are copied before any assignment, so a dict updated with itself
  // assigns each pair onto itself and ends as it was.
  Pairs pairs = dict_snapshot(other.dict());
  for (auto& [key, value] : pairs) VQ_TRY(py_setitem(receiver, key, std::move(value)));
  return make_none();
}

}  // namespace

PyResult dict_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  DictBox& dict = receiver.dict();
  if (name == "get") {
    PyValue key = VQ_TRY(method_arg(args, 0, name));
    if (auto k = dict_find(dict, key)) return dict_value_at(dict, *k);
    return args.size() >= 2 ? clone_value(args[1]) : make_none();
  }
  if (name == "pop") return dict_pop(dict, args);
  if (name == "setdefault") {
    PyValue key = VQ_TRY(method_arg(args, 0, name));
    if (auto k = dict_find(dict, key)) return dict_value_at(dict, *k);
    PyValue fallback = VQ_TRY(method_arg(args, 1, name));
    VQ_TRY(py_setitem(receiver, key, fallback));
    return fallback;
  }
  if (name == "update") return dict_update(receiver, args);
  if (name == "keys" || name == "values" || name == "items") {
    SharedBorrow read(dict.borrow);
    std::vector<PyValue> out;
    out.reserve(dict.items.size());
    for (const auto& [key, value] : dict.items) {
      if (name == "keys")
        out.push_back(key);
      else if (name == "values")
        out.push_back(value);
      else
        out.push_back(make_tuple({key, value}));
    }
    return make_list(std::move(out));
  }
  if (name == "copy") return make_dict(dict_snapshot(dict));
  if (name == "clear") {
    Pairs dropped;
    {
      ExclusiveBorrow write(dict.borrow);
      dropped.swap(dict.items);
    }
    return make_none();
  }
  return lacking_method(name);
}

}  // namespace vq::methods
