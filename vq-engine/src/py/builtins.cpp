/*
 * Evaluates subscripts, slices, attributes and sequence built-ins on dynamic values by switching
 * on the kind of the operand. Functions that take any iterable first collect it with iter_values
 * into a local vector and then work on that vector, so they build new values and leave the source
 * as it was. Where the code touches the items of a list, dict or set box directly, it holds a
 * borrow for just that access, shared to read and exclusive to change. Failures travel as results:
 * VQ_TRY hands the first error to the caller. Two float sums live here, a compensated one behind
 * sum() and an exactly rounded one built on a list of partials.
 */
#include "py/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/compensated_sum.h"
#include "symbolic/poly.h"
#include "py/pyfrac.h"
#include "numeric/pympf/values.h"
#include "py/pyre.h"
#include "py/arith.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/text.h"
#include "symbolic/sym.h"

namespace vq {
namespace {

// Continuation bytes have the bit form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them alone.
// For the two bytes C3 A9 of one accented letter, C3 gives C0 and counts, A9 gives 80 and does
// not.
bool is_utf8_lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Counts characters without decoding them, in one pass over the bytes. str_item takes its index
// range from this count and py_len returns it, so len(s) and the valid indexes of s agree.
size_t char_count(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += is_utf8_lead(c);
  return n;
}

// The position 0..n-1 that index i names in a sequence of n items (negative
// counts from the end); Index when it is still outside.
PyResultOf<size_t> resolve_index(const PyValue& i, size_t n) {
  int64_t k = VQ_TRY(py_index(i));
  // A negative index is shifted once. With n = 3, -1 becomes 2, while -4 becomes -1 and fails the
  // range test below.
  if (k < 0) k += static_cast<int64_t>(n);
  // The sign is tested before the cast, because a negative k cast to unsigned would be a huge
  // number.
  if (k < 0 || static_cast<uint64_t>(k) >= n) return py_index_error();
  return static_cast<size_t>(k);
}

PyResult str_item(std::string_view text, const PyValue& i) {
  const size_t at = VQ_TRY(resolve_index(i, char_count(text)));
  size_t cursor = 0;
  // Characters differ in byte length, so the wanted one is reached by decoding and dropping the
  // ones before it. The cost grows with the index.
  for (size_t k = 0; k < at; ++k) char_items_next(text, &cursor);
  // A malformed text may decode to fewer characters than it has lead bytes.
  std::optional<PyValue> c = char_items_next(text, &cursor);
  if (!c) return py_index_error();
  return std::move(*c);
}

PyResult dict_item(const PyValue& dict, const PyValue& key) {
  DictBox& d = dict.dict();
  const std::optional<size_t> at = dict_find(d, key);
  if (!at) return py_key_error(py_repr(key));
  // The borrow is taken after the lookup and the error text are done, and it lasts until the value
  // has been copied into the result.
  SharedBorrow b(d.borrow);
  return d.items[*at].second;
}

// The positions a slice selects among n items.
PyResultOf<std::vector<size_t>> slice_positions(size_t count, std::optional<int64_t> start,
                                                std::optional<int64_t> stop, std::optional<int64_t> step) {
  const int64_t n = static_cast<int64_t>(count);
  const int64_t by = step.value_or(1);
  if (by == 0) return py_value_error("slice step cannot be zero");
  // Shifts a negative bound once by n. The result can still be negative, which is why both
  // branches clamp it afterwards.
  auto from_end = [n](int64_t v) { return v < 0 ? v + n : v; };
  std::vector<size_t> out;
  if (by > 0) {
    // Going up, both bounds are clamped to 0..n, so bounds far outside select fewer items instead
    // of failing. With n = 5, start -3 and no stop, lo is 2 and hi is 5, giving 2, 3, 4.
    const int64_t lo = start ? std::clamp<int64_t>(from_end(*start), 0, n) : 0;
    const int64_t hi = stop ? std::clamp<int64_t>(from_end(*stop), 0, n) : n;
    for (int64_t k = lo; k < hi;) {
      out.push_back(static_cast<size_t>(k));
      // A step near the int64 limit can push k past the range, and signed overflow is undefined.
      // Any such position lies outside the sequence, so the walk is finished.
      if (__builtin_add_overflow(k, by, &k)) break;
    }
  } else {
    // Going down, lo is an exclusive bound, so -1 lets position 0 be selected. With n = 5, no
    // bounds and step -2, the loop gives 4, 2, 0.
    int64_t lo = -1;
    int64_t hi = n - 1;
    if (start) {
      hi = from_end(*start);
      if (hi > n - 1) hi = n - 1;
      // A start that lies before the first item becomes -1, which never exceeds lo, so nothing is
      // selected.
      if (hi < 0) hi = -1;
    }
    // An explicit stop of -1 means the last position, n - 1, and differs from a missing stop,
    // which leaves lo at -1 and runs through position 0.
    if (stop) lo = std::clamp<int64_t>(from_end(*stop), -1, n - 1);
    for (int64_t k = hi; k > lo;) {
      out.push_back(static_cast<size_t>(k));
      if (__builtin_add_overflow(k, by, &k)) break;
    }
  }
  return out;
}

// The step of sum() that works in doubles: Neumaier's compensated sum, so that
// sum([0.1] * 10) is 1.0 as the exact sum of the inputs rounds.
PyResult float_sum(const PyValue& total, const std::vector<PyValue>& items, size_t from) {
  const double start = VQ_TRY(as_f64(total));
  CompensatedSum s{start};
  for (size_t k = from; k < items.size(); ++k) s.add(VQ_TRY(as_f64(items[k])));
  return make_float(s.kept_total());
}

// Adds in up to three phases that share the position k: exact integer addition, then doubles if
// all that remains is real, else py_add from left to right. For [1, 2, 0.5, 0.25] from 0, the
// first phase stops at k = 2 with total 3 and float_sum finishes with 3.75.
PyResult sum_from(PyValue total, const PyValue& iterable) {
  const std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  using arith_detail::is_integer_like;
  using arith_detail::is_real_kind;
  size_t k = 0;
  // Exact while both sides are integers, so big sums keep every digit.
  while (k < items.size() && (total.is(PyKind::Int) || total.is(PyKind::BigInt)) && is_integer_like(items[k])) {
    total = VQ_TRY(py_add(total, items[k]));
    ++k;
  }
  // Covers integer-only input and empty input. For an empty iterable the start value comes back
  // unchanged, whatever its kind.
  if (k == items.size()) return total;
  // The whole remainder is checked before the first double is added, so one item of another kind
  // sends all of it through py_add.
  bool all_real = is_real_kind(total);
  for (size_t j = k; all_real && j < items.size(); ++j) all_real = is_real_kind(items[j]);
  if (all_real) return float_sum(total, items, k);
  for (; k < items.size(); ++k) total = VQ_TRY(py_add(total, items[k]));
  return total;
}

PyValue sym_bool(bool b) { return make_bool(b); }

bool has_free_symbols(const SymExpr& e) {
  std::vector<std::string> names;
  sym_free_symbols(e, names);
  return !names.empty();
}

// Whether a constant expression is zero by its double value. A failed
// evaluation counts as "not zero"; an evaluator that is not available is
// reported instead of being taken for a failure.
PyResult sym_is_zero(const SymExpr& e) {
  if (e.is(SymTag::Number)) return sym_bool(e.num().is_zero());
  // None is the third answer besides True and False: with free symbols left, the expression may be
  // zero for some values and not for others.
  if (has_free_symbols(e)) return make_none();
  PyResultOf<double> x = as_f64(sym_expr_value(e));
  if (!x.ok()) {
    if (x.error().kind == PyErrorKind::Unsupported) return std::move(x).error();
    return sym_bool(false);
  }
  return sym_bool(*x == 0.0);
}

PyValue sym_integer_value(const BigInt& n) { return value_from_bigint_ref(n); }

PyResult sym_attr(const SymExpr& e, std::string_view name) {
  const bool number = e.is(SymTag::Number);
  if (name == "p" || name == "q") {
    if (!number) return py_type_error(std::string("no attribute ") + std::string(name));
    return sym_integer_value(name == "p" ? e.num().num() : e.num().den());
  }
  // An expression that is no power is treated as itself to the power 1, so base and exp together
  // always describe the expression.
  if (name == "exp") return sym_expr_value(e.is(SymTag::Pow) ? e.exponent() : sym_int(1));
  if (name == "base") return sym_expr_value(e.is(SymTag::Pow) ? e.base() : e);
  if (name == "args") {
    std::vector<PyValue> parts;
    switch (e.tag()) {
      case SymTag::Add:
      case SymTag::Mul:
      case SymTag::Pow:
      case SymTag::Func:
        for (const SymExpr& a : e.args()) parts.push_back(sym_expr_value(a));
        break;
      // Tags without operands, such as Number and Symbol, give an empty tuple rather than an
      // error.
      default:
        break;
    }
    return make_tuple(std::move(parts));
  }
  if (name == "is_Add") return sym_bool(e.is(SymTag::Add));
  if (name == "is_Mul") return sym_bool(e.is(SymTag::Mul));
  if (name == "is_Pow") return sym_bool(e.is(SymTag::Pow));
  if (name == "is_Symbol") return sym_bool(e.is(SymTag::Symbol));
  // This asks for the absence of free symbols, not for the Number tag, so a constant power or
  // function call counts too. is_Rational below tests the tag.
  if (name == "is_number") return sym_bool(!has_free_symbols(e));
  if (name == "is_zero") return sym_is_zero(e);
  if (name == "is_Float") return sym_bool(false);
  if (name == "is_Integer" || name == "is_integer") return sym_bool(number && e.num().is_integer());
  if (name == "is_Rational" || name == "is_rational") return sym_bool(number);
  return py_unsupported("expression attribute ." + std::string(name));
}

PyResult poly_attr(const Poly& p, std::string_view name) {
  if (name == "gen") return make_str(p.gen());
  if (name == "is_zero") {
    // Coefficients can sit in two places, the plain list and the optional symbolic one. The
    // polynomial is zero when both hold nothing.
    const bool no_symbolic = !p.sym_coeffs || p.sym_coeffs->items.empty();
    return make_bool(p.coeffs.empty() && no_symbolic);
  }
  return py_unsupported("polynomial attribute ." + std::string(name));
}

// One step of the exact float sum: adds x to the non-overlapping partials,
// keeping only non-zero remainders; gives the new leading value.
double add_to_partials(std::vector<double>& partials, double x) {
  // The list is compacted in place. At most one remainder is written per partial read, so kept
  // never passes the read position and no unread partial is overwritten.
  size_t kept = 0;
  for (double p : partials) {
    double small = p;
    double large = x;
    // The remainder formula below needs the larger magnitude first. With large = 1e16 and small =
    // 1, hi rounds to 1e16 and lo recovers the lost 1 exactly.
    if (std::fabs(x) < std::fabs(p)) std::swap(small, large);
    const double hi = large + small;
    const double lo = small - (hi - large);
    if (lo != 0.0) partials[kept++] = lo;
    x = hi;
  }
  // Cuts off stale entries behind the kept remainders. The new leading value is not in the list
  // yet; the caller has to append it.
  partials.resize(kept);
  return x;
}

// The correctly rounded value of the partials, largest first.
double round_partials(const std::vector<double>& p) {
  size_t n = p.size();
  if (n == 0) return 0.0;
  // Partials are stored with growing magnitude, so reading starts at the back.
  double hi = p[--n];
  double lo = 0.0;
  while (n > 0) {
    const double x = hi;
    const double y = p[--n];
    hi = x + y;
    const double yr = hi - x;
    lo = y - yr;
    // The first inexact addition fixes the result up to rounding. The smaller partials left over
    // can matter only when lo is exactly half a unit in the last place.
    if (lo != 0.0) break;
  }
  // A remainder of the same sign as the next partial means the true sum lies
  // beyond the half-way point that round-to-even would settle downward.
  if (n > 0 && ((lo < 0.0 && p[n - 1] < 0.0) || (lo > 0.0 && p[n - 1] > 0.0))) {
    // Doubling lo tests for an exact tie. With partials 2^-100, 2^-53 and 1, hi is 1 and lo is
    // 2^-53; 1 + 2^-52 is representable, so yr equals y and hi moves up to it. When lo is less
    // than half a unit, the addition rounds, yr differs from y and hi stays.
    const double y = lo * 2.0;
    const double x = hi + y;
    const double yr = x - hi;
    if (y == yr) hi = x;
  }
  return hi;
}

}  // namespace

PyResult get_item(const PyValue& container, const PyValue& i) {
  switch (container.kind()) {
    case PyKind::Str:
      return str_item(container.as_str(), i);
    case PyKind::List: {
      const ListBox& l = container.list();
      SharedBorrow b(container.list().borrow);
      const size_t at = VQ_TRY(resolve_index(i, l.items.size()));
      return l.items[at];
    }
    case PyKind::Tuple: {
      const TupleBox& t = container.tuple();
      const size_t at = VQ_TRY(resolve_index(i, t.items.size()));
      return t.items[at];
    }
    case PyKind::Dict:
      return dict_item(container, i);
    case PyKind::Match: {
      // Subscripting a match is the same as calling its group method with the subscript as the one
      // argument.
      const PyValue args[] = {i};
      return match_method(container, "group", args);
    }
    default:
      return py_type_error("object is not subscriptable");
  }
}

PyStatus py_setitem(const PyValue& container, const PyValue& i, PyValue value) {
  if (container.is(PyKind::List)) {
    ListBox& l = container.list();
    size_t at = 0;
    {
      // The index is resolved under a shared borrow that ends with this block, before the
      // exclusive borrow on the same list begins.
      SharedBorrow b(l.borrow);
      at = VQ_TRY(resolve_index(i, l.items.size()));
    }
    {
      ExclusiveBorrow b(l.borrow);
      // Swapping instead of assigning keeps the old item alive until the exclusive borrow has
      // ended, so its destruction does not run while the list is locked.
      l.items[at].swap(value);
    }
    return Unit{};  // `value` now holds the old item and is released here
  }
  if (container.is(PyKind::Dict)) {
    DictBox& d = container.dict();
    const std::optional<size_t> at = dict_find(d, i);
    // The key is cloned before the exclusive borrow, and only when a new entry is needed. An
    // existing entry keeps its first key: with 1 present, assigning through True replaces the
    // value and leaves the key 1.
    PyValue key = at ? PyValue() : clone_value(i);
    {
      ExclusiveBorrow b(d.borrow);
      if (at) {
        d.items[*at].second.swap(value);
      } else {
        d.items.emplace_back(std::move(key), std::move(value));
      }
    }
    return Unit{};
  }
  return py_type_error("object does not support item assignment");
}

PyResult get_slice(const PyValue& value, std::optional<int64_t> start, std::optional<int64_t> stop,
                   std::optional<int64_t> step) {
  // A str arrives here as one-character strs, so the positions below count characters and a slice
  // cannot cut a multi-byte character in half.
  std::vector<PyValue> items = VQ_TRY(iter_values(value));
  const std::vector<size_t> picks = VQ_TRY(slice_positions(items.size(), start, stop, step));
  if (value.is(PyKind::Str)) {
    std::string text;
    for (size_t k : picks) text += items[k].as_str();
    return make_str_owned(std::move(text));
  }
  std::vector<PyValue> out;
  out.reserve(picks.size());
  for (size_t k : picks) out.push_back(items[k]);
  if (value.is(PyKind::Tuple)) return make_tuple(std::move(out));
  return make_list(std::move(out));
}

PyResult py_len(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Str:
      return make_int(static_cast<int64_t>(char_count(v.as_str())));
    case PyKind::List: {
      SharedBorrow b(v.list().borrow);
      return make_int(static_cast<int64_t>(v.list().items.size()));
    }
    case PyKind::Tuple:
      return make_int(static_cast<int64_t>(v.tuple().items.size()));
    case PyKind::Dict: {
      SharedBorrow b(v.dict().borrow);
      return make_int(static_cast<int64_t>(v.dict().items.size()));
    }
    case PyKind::Set: {
      SharedBorrow b(v.set().borrow);
      return make_int(static_cast<int64_t>(v.set().items.size()));
    }
    default:
      return py_type_error("object has no len()");
  }
}

PyResult py_contains(const PyValue& container, const PyValue& x) {
  if (container.is(PyKind::Str)) {
    if (!x.is(PyKind::Str)) return py_type_error("a str is required");
    // A byte search is enough because well-formed UTF-8 text can match only at character
    // boundaries. An empty x is found at position 0, so it is contained in any str.
    return make_bool(container.as_str().find(x.as_str()) != std::string_view::npos);
  }
  if (container.is(PyKind::Dict)) return make_bool(dict_find(container.dict(), x).has_value());
  const std::vector<PyValue> items = VQ_TRY(iter_values(container));
  return make_bool(first_equal(items, x).has_value());
}

PyResult py_map(const PyValue& f, const PyValue& iterable) {
  const std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::vector<PyValue> out;
  out.reserve(items.size());
  // The items were collected before the first call, so what f does to the source cannot change
  // which items are visited. The first error ends the loop and drops the results so far.
  for (const PyValue& item : items) out.push_back(VQ_TRY(call_value(f, PyArgs(&item, 1))));
  return make_list(std::move(out));
}

PyResult py_sum(const PyValue& iterable) { return sum_from(make_int(0), iterable); }

PyResult py_sum(const PyValue& iterable, const PyValue& start) { return sum_from(start, iterable); }

PyResult py_zip(const PyValue& a, const PyValue& b) {
  const std::vector<PyValue> left = VQ_TRY(iter_values(a));
  const std::vector<PyValue> right = VQ_TRY(iter_values(b));
  // Both sides have been collected in full by now, so an error while iterating b is reported even
  // when a is empty.
  const size_t n = std::min(left.size(), right.size());
  std::vector<PyValue> out;
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(make_tuple({left[k], right[k]}));
  return make_list(std::move(out));
}

PyResult py_enumerate(const PyValue& iterable) {
  std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::vector<PyValue> out;
  out.reserve(items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    // Each item is moved out of the local vector once and its slot is not read again.
    out.push_back(make_tuple({make_int(static_cast<int64_t>(k)), std::move(items[k])}));
  }
  return make_list(std::move(out));
}

PyResult py_reversed(const PyValue& iterable) {
  std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::reverse(items.begin(), items.end());
  return make_list(std::move(items));
}

PyResult make_fraction(PyArgs args) {
  if (args.empty()) return py_type_error("Fraction() missing an argument");
  if (args.size() >= 2) {
    std::optional<Rational> num = as_rational(args[0]);
    if (!num) return arith_detail::unsupported_operand("Fraction");
    std::optional<Rational> den = as_rational(args[1]);
    if (!den) return arith_detail::unsupported_operand("Fraction");
    // This test has to come before mpq_div, because GMP aborts the process on a zero divisor
    // instead of returning an error.
    if (den->is_zero()) return py_zero_division();
    Rational q;
    // Division of canonical rationals gives a canonical one, so 6 and 4 yield 3/2. Equality of
    // Fractions in compare.cpp relies on lowest terms.
    mpq_div(q.raw(), num->raw(), den->raw());
    return make_fraction(std::move(q));
  }
  const PyValue& a = args[0];
  // A float is converted by its exact binary value: 0.5 gives 1/2, but 0.1 gives the double
  // nearest to it and not 1/10.
  if (a.is(PyKind::Float)) return make_fraction(VQ_TRY(float_as_integer_ratio(a.as_float())));
  if (a.is(PyKind::Str)) return make_fraction(VQ_TRY(fraction_from_text(a.as_str())));
  std::optional<Rational> q = as_rational(a);
  if (!q) return py_type_error("argument should be a string or a Rational instance");
  return make_fraction(std::move(*q));
}

PyResult get_attr(const PyValue& value, std::string_view name) {
  if (value.is(PyKind::Sym)) return sym_attr(value_sym(value), name);
  if (value.is(PyKind::Poly)) return poly_attr(value_poly(value), name);
  std::string message = "'";
  message += py_type_name(value.kind());
  message += "' object has no attribute '";
  message += name;
  message += '\'';
  return py_type_error(std::move(message));
}

PyResult get_real(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      // A bool is turned into an int, while the numeric kinds below are returned as they are.
      return make_int(v.as_bool() ? 1 : 0);
    case PyKind::Int:
    case PyKind::BigInt:
    case PyKind::Float:
      return v;
    case PyKind::Complex:
      return make_float(v.re());
    default:
      return py_type_error("object has no attribute 'real'");
  }
}

PyResult get_imag(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt:
      return make_int(0);
    case PyKind::Float:
      return make_float(0.0);
    case PyKind::Complex:
      return make_float(v.im());
    default:
      return py_type_error("object has no attribute 'imag'");
  }
}

PyResult value_atan2(const PyValue& y, const PyValue& x) {
  // The order of the two conversions decides which error is reported when both operands are
  // unsuitable.
  const double yy = VQ_TRY(as_f64(y));
  const double xx = VQ_TRY(as_f64(x));
  return make_float(std::atan2(yy, xx));
}

PyResult value_copysign(const PyValue& x, const PyValue& y) {
  const double xx = VQ_TRY(as_f64(x));
  const double yy = VQ_TRY(as_f64(y));
  return make_float(std::copysign(xx, yy));
}

// Feeds finite items one by one into add_to_partials, which keeps the running sum without loss,
// and rounds once at the end with round_partials.
PyResult values_to_floats(const PyValue& iterable) {
  const std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::vector<double> partials;
  // Infinities and NaN never enter the partials: their arithmetic there
  // would turn [inf, 1.0] into NaN. They are summed on the side and win.
  double special_sum = 0.0;
  // Infinities are also summed on their own, so that after the loop a NaN from opposite infinities
  // can be told from a NaN item.
  double inf_sum = 0.0;
  for (const PyValue& item : items) {
    const double x = VQ_TRY(as_f64(item));
    if (!std::isfinite(x)) {
      if (std::isinf(x)) inf_sum += x;
      special_sum += x;
      continue;
    }
    const double hi = add_to_partials(partials, x);
    // Finite items whose running sum leaves the double range: no float is right.
    if (!std::isfinite(hi)) return py_overflow();
    // The leading value goes to the back, which keeps the growing order that round_partials reads.
    // A zero is left out because it carries nothing.
    if (hi != 0.0) partials.push_back(hi);
  }
  // A sum of infinities and NaNs is never 0.0, so a zero here proves that no such item was met.
  if (special_sum != 0.0) {
    // Opposite infinities leave inf_sum NaN; a NaN item leaves special_sum NaN.
    if (std::isnan(inf_sum)) return make_float(inf_sum);
    return make_float(special_sum);
  }
  return make_float(round_partials(partials));
}

// The result is a separate BigInt owned by the caller, also when v already holds a big int. Floats
// and Fractions give nothing, even when their value is whole.
std::optional<BigInt> int_value_as_bigint(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
      return BigInt(int64_t{v.as_bool() ? 1 : 0});
    case PyKind::Int:
      return BigInt(v.as_int());
    case PyKind::BigInt:
      return v.as_bigint();
    default:
      return std::nullopt;
  }
}

}  // namespace vq
