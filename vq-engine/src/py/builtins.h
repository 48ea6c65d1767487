#pragma once
// Subscripts, item assignment, slices, attributes and the built-in functions
// that procedures call on values: len, in, sum, zip, map, enumerate,
// reversed, Fraction(), .real and .imag, and the float helpers atan2,
// copysign and the exactly rounded float sum. Containers are small and keys
// may be any kind, so lookups are linear scans by equality, never hashes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

// container[i]: a one-character str, a list or tuple item, a dict value (Key with
// the repr of i when absent), a match group; Index for an index out of range,
// Type "an integer is required" or Unsupported "an integer beyond 64 bits" for an
// index of another kind, Type "object is not subscriptable" for other containers.
PyResult get_item(const PyValue& container, const PyValue& i);
// container[i] = value on a list or dict in place, seen by every holder; the value
// is dropped when the assignment fails: index errors as get_item, Type "object
// does not support item assignment" for other containers. Nothing changes on failure.
PyStatus py_setitem(const PyValue& container, const PyValue& i, PyValue value);
// value[start:stop:step] as a new str, tuple or list (a list for every other
// iterable); Value "slice step cannot be zero", and the errors of iter_values.
PyResult get_slice(const PyValue& value, std::optional<int64_t> start, std::optional<int64_t> stop,
                   std::optional<int64_t> step);
// len(v) as an int: characters of a str, items of a list, tuple, dict or set;
// Type "object has no len()" for other kinds.
PyResult py_len(const PyValue& v);
// x in container as a bool: a substring of a str (Type "a str is required" for an
// x of another kind), a key of a dict, an item of any other iterable (errors of
// iter_values).
PyResult py_contains(const PyValue& container, const PyValue& x);
// map(f, iterable) as a new list; Type "object is not callable" when f is no
// function and there is an item, the first error of f, the errors of iter_values.
PyResult py_map(const PyValue& f, const PyValue& iterable);
// sum(iterable) starting from the int 0: exact over integers, compensated in
// doubles over real numbers, py_add otherwise; the first error of an addition or
// conversion, the errors of iter_values.
PyResult py_sum(const PyValue& iterable);
// sum(iterable, start); fails like py_sum.
PyResult py_sum(const PyValue& iterable, const PyValue& start);
// zip(a, b) as a new list of 2-tuples, as long as the shorter; errors of iter_values.
PyResult py_zip(const PyValue& a, const PyValue& b);
// enumerate(iterable) as a new list of (int, item) tuples; errors of iter_values.
PyResult py_enumerate(const PyValue& iterable);
// reversed(iterable) as a new list; errors of iter_values.
PyResult py_reversed(const PyValue& iterable);
// Fraction(a) or Fraction(a, b) (later arguments ignored): Type "Fraction() missing
// an argument" without arguments; two arguments exact (Type "unsupported operand
// for Fraction" unless both are integers or Fractions, ZeroDivision for a zero
// denominator); a float exactly (Value "cannot convert NaN to integer ratio",
// Overflow for an infinity); a str by its literal (the errors of
// fraction_from_text); Type "argument should be a string or a Rational instance"
// for other kinds.
PyResult make_fraction(PyArgs args);
// value.name for expressions, polynomials and other kinds; Type "no attribute p"
// or "no attribute q" on an expression that is no number, Unsupported "expression
// attribute .{}" or "polynomial attribute .{}" for other names, Type "'{}' object
// has no attribute '{}'" (type name, attribute name) on every other kind.
PyResult get_attr(const PyValue& value, std::string_view name);
// v.real: the int of a bool, an int, big int or float itself, a complex's real part;
// Type "object has no attribute 'real'" for other kinds (Fraction and mpf included).
PyResult get_real(const PyValue& v);
// v.imag: the int 0 for integers, 0.0 for a float, a complex's imaginary part;
// Type "object has no attribute 'imag'" for other kinds.
PyResult get_imag(const PyValue& v);
// atan2(y, x) as a float; the errors of as_f64, y's first.
PyResult value_atan2(const PyValue& y, const PyValue& x);
// copysign(x, y) as a float (the sign bit of y, so -0.0 counts as negative); the
// errors of as_f64, x's first.
PyResult value_copysign(const PyValue& x, const PyValue& y);
// The exactly rounded float sum of the items (0.0 when empty): an infinity wins,
// opposite infinities or a NaN give NaN, a sum of finite items beyond the double
// range fails with Overflow; the errors of iter_values and as_f64 (the first).
PyResult values_to_floats(const PyValue& iterable);
// The integer of a bool, int or big int; nothing for other kinds.
std::optional<BigInt> int_value_as_bigint(const PyValue& v);

}  // namespace vq
