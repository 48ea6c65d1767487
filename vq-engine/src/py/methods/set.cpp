// Methods of sets. Members are kept in insertion order and compared with
// py_eq; every method works on a snapshot of the members and stores a whole
// new member vector at the end, so a set may be combined with itself.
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

using Items = std::vector<PyValue>;

bool contains(const Items& items, const PyValue& x) { return first_equal(items, x).has_value(); }

void store_members(SetBox& set, Items members) {
  {
    ExclusiveBorrow write(set.borrow);
    members.swap(set.items);
  }
  // `members` now holds the old vector and is dropped here, after the write.
}

PyResult set_unsupported(std::string_view name) { return py_unsupported("method set." + std::string(name)); }

// The methods whose arguments are iterables, each already turned into its items.
PyResult combine(SetBox& set, const Items& members, std::string_view name, PyArgs raw,
                 const std::vector<Items>& args) {
  if (name == "pop") {
    if (members.empty()) return py_key_error("'pop from an empty set'");
    Items rest(members.begin() + 1, members.end());
    store_members(set, std::move(rest));
    return members.front();
  }
  if (name == "copy") return make_set_raw(members);
  if (name == "clear") {
    store_members(set, {});
    return make_none();
  }
  if (name == "union" || name == "update") {
    Items out = members;
    for (const Items& arg : args)
      for (const PyValue& x : arg)
        if (!contains(out, x)) out.push_back(x);
    if (name == "union") return make_set_raw(std::move(out));
    store_members(set, std::move(out));
    return make_none();
  }
  if (name == "intersection" || name == "intersection_update" || name == "difference" ||
      name == "difference_update") {
    bool keep_common = name.starts_with("intersection");
    Items out;
    for (const PyValue& m : members) {
      bool keep = true;
      for (const Items& arg : args) {
        if (contains(arg, m) != keep_common) {
          keep = false;
          break;
        }
      }
      if (keep) out.push_back(m);
    }
    if (!name.ends_with("_update")) return make_set_raw(std::move(out));
    store_members(set, std::move(out));
    return make_none();
  }
  if (name == "symmetric_difference" || name == "issubset" || name == "isdisjoint" || name == "issuperset") {
    VQ_TRY(method_arg(raw, 0, name));
    const Items& other = args[0];
    if (name == "issubset") {
      for (const PyValue& m : members)
        if (!contains(other, m)) return make_bool(false);
      return make_bool(true);
    }
    if (name == "isdisjoint") {
      for (const PyValue& m : members)
        if (contains(other, m)) return make_bool(false);
      return make_bool(true);
    }
    if (name == "issuperset") {
      for (const PyValue& x : other)
        if (!contains(members, x)) return make_bool(false);
      return make_bool(true);
    }
    Items out;
    for (const PyValue& m : members)
      if (!contains(other, m)) out.push_back(m);
    for (PyValue& x : distinct_values(other))
      if (!contains(members, x)) out.push_back(std::move(x));
    return make_set_raw(std::move(out));
  }
  return set_unsupported(name);
}

}  // namespace

PyResult set_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  SetBox& set = receiver.set();
  Items members;
  {
    SharedBorrow read(set.borrow);
    members = set.items;
  }
  if (name == "add") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    if (!contains(members, x)) {
      members.push_back(std::move(x));
      store_members(set, std::move(members));
    }
    return make_none();
  }
  if (name == "discard" || name == "remove") {
    PyValue x = VQ_TRY(method_arg(args, 0, name));
    std::optional<size_t> k = first_equal(members, x);
    if (!k) {
      if (name == "remove") return py_key_error(py_repr(x));
      return make_none();
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(*k));
    store_members(set, std::move(members));
    return make_none();
  }
  // Every argument is taken as an iterable before the name is looked at, so
  // a wrong argument is reported even for a name the set lacks.
  std::vector<Items> converted;
  converted.reserve(args.size());
  for (const PyValue& arg : args) converted.push_back(VQ_TRY(iter_values(arg)));
  return combine(set, members, name, args, converted);
}

}  // namespace vq::methods
