// Methods of lists (with the deque- and set-like names they also answer) and of
// tuples. The list is only read while its items are compared and is taken for
// writing after every comparison and conversion is done, so a list may be
// passed to its own methods or contain itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "py/compare.h"
#include "py/methods.h"
#include "py/methods/tables.h"
#include "py/text.h"

namespace vq::methods {

namespace {

std::optional<size_t> list_find(ListBox& list, const PyValue& x) {
  SharedBorrow read(list.borrow);
  return first_equal(list.items, x);
}

size_t list_size(ListBox& list) {
  SharedBorrow read(list.borrow);
  return list.items.size();
}

std::vector<PyValue> list_snapshot(ListBox& list) {
  SharedBorrow read(list.borrow);
  return list.items;
}

// Removes item k and hands it back; the caller drops it after the write has ended.
PyValue list_take(ListBox& list, size_t k) {
  ExclusiveBorrow write(list.borrow);
  PyValue out = std::move(list.items[k]);
  list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(k));
  return out;
}

void list_insert(ListBox& list, size_t k, PyValue x) {
  ExclusiveBorrow write(list.borrow);
  list.items.insert(list.items.begin() + static_cast<std::ptrdiff_t>(k), std::move(x));
}

void list_append_all(ListBox& list, std::vector<PyValue> xs) {
  ExclusiveBorrow write(list.borrow);
  for (PyValue& x : xs) list.items.push_back(std::move(x));
}

PyResult index_of(const std::vector<PyValue>& items, const PyValue& x) {
  if (auto k = first_equal(items, x)) return make_int(static_cast<int64_t>(*k));
  return py_value_error(py_repr(x) + " is not in list");
}

PyResult count_of(const std::vector<PyValue>& items, const PyValue& x) {
  int64_t count = 0;
  for (const PyValue& item : items)
    if (py_eq(item, x)) ++count;
  return make_int(count);
}

PyResult list_pop(ListBox& list, PyArgs args) {
  // An empty list fails before its argument is looked at.
  int64_t n = static_cast<int64_t>(list_size(list));
  if (n == 0) return py_index_error();
  int64_t at = n - 1;
  if (!args.empty()) {
    at = VQ_TRY(py_index(args[0]));
    if (at < 0) at += n;
    if (at < 0 || at >= n) return py_index_error();
  }
  return list_take(list, static_cast<size_t>(at));
}

PyResult list_insert_at(ListBox& list, PyArgs args) {
  PyValue pos = VQ_TRY(method_arg(args, 0, "insert"));
  PyValue x = VQ_TRY(method_arg(args, 1, "insert"));
  int64_t i = VQ_TRY(py_index(pos));
  int64_t n = static_cast<int64_t>(list_size(list));
  if (i < 0) i = std::max<int64_t>(i + n, 0);
  if (i > n) i = n;
  list_insert(list, static_cast<size_t>(i), std::move(x));
  return make_none();
}

// Appends each item unless an item of the list, or one appended before it in
// this call, equals it.
PyResult list_update(ListBox& list, PyArgs args) {
  PyValue source = VQ_TRY(method_arg(args, 0, "update"));
  std::vector<PyValue> incoming = VQ_TRY(iter_values(source));
  std::vector<PyValue> seen = list_snapshot(list);
  size_t before = seen.size();
  for (PyValue& x : incoming)
    if (!first_equal(seen, x)) seen.push_back(std::move(x));
  std::vector<PyValue> added(std::make_move_iterator(seen.begin() + static_cast<std::ptrdiff_t>(before)),
                             std::make_move_iterator(seen.end()));
  list_append_all(list, std::move(added));
  return make_none();
}

}  // namespace

PyResult list_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  ListBox& list = receiver.list();
  if (name == "append" || name == "appendleft") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    list_insert(list, name == "append" ? list_size(list) : 0, std::move(x));
    return make_none();
  }
  if (name == "extend") {
    PyValue source = VQ_TRY(method_arg(args, 0, name));
    // Taken as a snapshot first, so a list extended by itself doubles once.
    std::vector<PyValue> items = VQ_TRY(iter_values(source));
    list_append_all(list, std::move(items));
    return make_none();
  }
  if (name == "insert") return list_insert_at(list, args);
  if (name == "pop") return list_pop(list, args);
  if (name == "popleft") {
    if (list_size(list) == 0) return py_index_error();
    return list_take(list, 0);
  }
  if (name == "remove" || name == "discard") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    std::optional<size_t> k = list_find(list, x);
    if (!k) {
      if (name == "remove") return py_value_error("list.remove(x): x not in list");
      return make_none();
    }
    PyValue removed = list_take(list, *k);
    return make_none();
  }
  if (name == "add") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    if (!list_find(list, x)) list_insert(list, list_size(list), std::move(x));
    return make_none();
  }
  if (name == "update") return list_update(list, args);
  if (name == "index" || name == "count") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    SharedBorrow read(list.borrow);
    return name == "index" ? index_of(list.items, x) : count_of(list.items, x);
  }
  if (name == "reverse") {
    ExclusiveBorrow write(list.borrow);
    std::reverse(list.items.begin(), list.items.end());
    return make_none();
  }
  if (name == "copy") return make_list(list_snapshot(list));
  if (name == "clear") {
    std::vector<PyValue> dropped;
    {
      ExclusiveBorrow write(list.borrow);
      dropped.swap(list.items);
    }
    return make_none();
  }
  return lacking_method(name);
}

PyResult tuple_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  if (name == "index" || name == "count") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    const std::vector<PyValue>& items = receiver.tuple().items;
    return name == "index" ? index_of(items, x) : count_of(items, x);
  }
  return lacking_method(name);
}

}  // namespace vq::methods
