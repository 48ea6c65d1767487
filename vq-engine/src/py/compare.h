#pragma once
// Equality and ordering of values: ==, <, <=, the three-way order of
// sorted(), min() and max(), and set() by equality. Numbers compare across
// kinds; big ints and Fractions exactly.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "py/py.h"
#include "symbolic/sym.h"

namespace vq {

// Unordered arises only between numbers (a NaN, or a side that is no number).
enum class Ordering : uint8_t { Less, Equal, Greater, Unordered };

// a == b with Python's cross-kind rules; never fails (an error inside counts as unequal).
inline bool py_eq(const PyValue& a, const PyValue& b);
// a < b after one work step; Type "unsupported operand for <" for a set against a
// non-set, and the errors of py_cmp.
inline PyResultOf<bool> py_lt(const PyValue& a, const PyValue& b);
// a <= b after one work step; Type "unsupported operand for <=" for a set against a
// non-set, and the errors of py_cmp.
inline PyResultOf<bool> py_le(const PyValue& a, const PyValue& b);
// The order sorted() uses (never Unordered): Unsupported "nan" or "nan or not a number"
// when a NaN takes part, Type "'<' not supported" for kinds without an order.
PyResultOf<Ordering> py_cmp(const PyValue& a, const PyValue& b);
// Exact order of two numbers of which one may be a big int or Fraction; Unordered for
// a NaN float; Type "unsupported operand for <" for a side that is not a number.
PyResultOf<Ordering> cmp_numbers_exact(const PyValue& a, const PyValue& b);
// Order of two numbers at multiple precision; Unordered when a side is NaN or no number.
Ordering mpf_cmp(const PyValue& a, const PyValue& b);

// sorted(): a new list in ascending order, stable, then reversed when asked; a failed
// comparison counts as "not before" and the last such error is returned after sorting.
PyResult py_sorted(const PyValue& iterable, bool reverse);
// sorted() with a key function (Type "object is not callable" when it is none, checked per
// item); the first error of a key call ends it; comparison errors as py_sorted.
PyResult py_sorted_by_key(const PyValue& iterable, const PyValue& key, bool reverse);
// min() or max() of the items of a single argument, or of the arguments; Value
// "min() arg is an empty sequence" without items (for max too); errors of py_lt end it.
PyResult py_min_max(PyArgs args, bool want_max);
// The values with every item equal (py_eq) to an earlier one removed, order of first
// appearance kept; never fails.
std::vector<PyValue> distinct_values(std::vector<PyValue> values);
// set(iterable): its distinct items in order of first appearance; errors of iter_values.
PyResult make_set(const PyValue& iterable);
// The index of the first item equal to x (py_eq, the item on the left); nothing when
// none is. Never fails.
inline std::optional<size_t> first_equal(const std::vector<PyValue>& items, const PyValue& x);
// The index of the first stored key of the dict equal to key (py_eq, the stored key on
// the left), compared while the dict is borrowed for reading; nothing when none is.
inline std::optional<size_t> dict_find(DictBox& dict, const PyValue& key);

// The comparisons of two ints, two floats or an int and a float are inline so
// that they cost the caller a few instructions; every other pair, and bools,
// go to the full rules out of line.
namespace compare_detail {
// The full rules of ==, and of < and <= after their work step.
bool eq_rows(const PyValue& a, const PyValue& b);
PyResultOf<bool> lt_rows(const PyValue& a, const PyValue& b);
PyResultOf<bool> le_rows(const PyValue& a, const PyValue& b);
// The error of a work step past the limit, kept out of line.
[[gnu::cold]] PyResultOf<bool> work_step_error(PyStatus&& step);
}  // namespace compare_detail

inline bool py_eq(const PyValue& a, const PyValue& b) {
  const unsigned kinds = py_kind_pair(a, b);
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Int)) return a.as_int() == b.as_int();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Float)) return a.as_float() == b.as_float();
  // An int meets a float as its nearest double (the conversion rounds to
  // nearest, ties to even), as Python's float(n) == x does.
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Float)) return static_cast<double>(a.as_int()) == b.as_float();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Int)) return a.as_float() == static_cast<double>(b.as_int());
  return compare_detail::eq_rows(a, b);
}

inline PyResultOf<bool> py_lt(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return compare_detail::work_step_error(std::move(step));
  // Integer order for two ints; as doubles once a float takes part (NaN gives false).
  const unsigned kinds = py_kind_pair(a, b);
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Int)) return a.as_int() < b.as_int();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Float)) return a.as_float() < b.as_float();
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Float)) return static_cast<double>(a.as_int()) < b.as_float();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Int)) return a.as_float() < static_cast<double>(b.as_int());
  return compare_detail::lt_rows(a, b);
}

inline PyResultOf<bool> py_le(const PyValue& a, const PyValue& b) {
  if (PyStatus step = count_work_step(); !step.ok()) [[unlikely]]
    return compare_detail::work_step_error(std::move(step));
  const unsigned kinds = py_kind_pair(a, b);
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Int)) return a.as_int() <= b.as_int();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Float)) return a.as_float() <= b.as_float();
  if (kinds == py_kind_pair(PyKind::Int, PyKind::Float)) return static_cast<double>(a.as_int()) <= b.as_float();
  if (kinds == py_kind_pair(PyKind::Float, PyKind::Int)) return a.as_float() <= static_cast<double>(b.as_int());
  return compare_detail::le_rows(a, b);
}

inline std::optional<size_t> first_equal(const std::vector<PyValue>& items, const PyValue& x) {
  for (size_t k = 0; k < items.size(); ++k)
    if (py_eq(items[k], x)) return k;
  return std::nullopt;
}

inline std::optional<size_t> dict_find(DictBox& dict, const PyValue& key) {
  SharedBorrow read(dict.borrow);
  for (size_t k = 0; k < dict.items.size(); ++k)
    if (py_eq(dict.items[k].first, key)) return k;
  return std::nullopt;
}

}  // namespace vq
