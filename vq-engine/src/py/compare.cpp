#include "py/compare.h"

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "base/merge_sort.h"
#include "symbolic/poly.h"
#include "py/convert.h"
#include "numeric/pympf.h"

namespace vq {
namespace {

// Comparison walks nested containers recursively; a container that holds
// itself would otherwise recurse until the stack runs out.
constexpr int kMaxCompareDepth = 1000;
thread_local int compare_depth = 0;

struct DepthGuard {
  DepthGuard() { ++compare_depth; }
  ~DepthGuard() { --compare_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool too_deep() const { return compare_depth > kMaxCompareDepth; }
};

PyError too_deep_error() { return py_unsupported("maximum recursion depth exceeded in comparison"); }
PyError unorderable() { return py_type_error("'<' not supported"); }
PyError nan_error() { return py_unsupported("nan"); }

bool is_small_int(PyKind k) { return k == PyKind::Bool || k == PyKind::Int; }
bool is_exact_big(PyKind k) { return k == PyKind::BigInt || k == PyKind::Fraction; }
bool is_real_scalar(PyKind k) { return k == PyKind::Bool || k == PyKind::Int || k == PyKind::Float; }

int64_t small_int(const PyValue& v) { return v.is(PyKind::Bool) ? (v.as_bool() ? 1 : 0) : v.as_int(); }

// as_f64 of a bool, int or float, without the result wrapper.
double scalar_f64(const PyValue& v) {
  if (v.is(PyKind::Float)) return v.as_float();
  return static_cast<double>(small_int(v));  // rounds to nearest, ties to even
}

// The exact value of a double, in a per-thread rational kept between calls
// so that comparing a Fraction with a float does not allocate each time.
mpq_srcptr exact_double(double d) {
  struct Scratch {
    Scratch() { mpq_init(q); }
    ~Scratch() { mpq_clear(q); }
    mpq_t q;
  };
  thread_local Scratch scratch;
  mpq_set_d(scratch.q, d);
  return scratch.q;
}

Ordering order_of(int c) { return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal; }

Ordering double_order(double x, double y) {
  if (x < y) return Ordering::Less;
  if (x > y) return Ordering::Greater;
  if (x == y) return Ordering::Equal;
  return Ordering::Unordered;
}

using u128 = unsigned __int128;
static_assert(GMP_NUMB_BITS == 64, "one-limb magnitudes are read as 64-bit words");

// The magnitude of an integer of at most one limb; false for a longer one.
bool one_limb(mpz_srcptr z, uint64_t& magnitude) {
  const size_t n = mpz_size(z);
  if (n > 1) return false;
  magnitude = n == 0 ? 0 : mpz_getlimbn(z, 0);
  return true;
}

uint64_t magnitude_of(int64_t i) { return i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i); }
int sign_of(int64_t i) { return (i > 0) - (i < 0); }

// Two values of the same sign s given as magnitudes (each a product below
// 2**128, so exact): their order.
int signed_order(int s, u128 x, u128 y) {
  const int mag = x < y ? -1 : x > y;
  return s < 0 ? -mag : mag;
}

// i against n/d, both words of the Fraction at most one limb long: the signs
// decide, else |i|*d against |n|, exact in 128 bits. False for longer words.
bool small_frac_cmp(int64_t i, mpq_srcptr q, int& out) {
  uint64_t n, d;
  if (!one_limb(mpq_numref(q), n) || !one_limb(mpq_denref(q), d)) return false;
  const int si = sign_of(i);
  const int sq = mpq_sgn(q);
  if (si != sq) {
    out = si < sq ? -1 : 1;
    return true;
  }
  out = signed_order(si, static_cast<u128>(magnitude_of(i)) * d, n);
  return true;
}

// a against b for Fractions whose words are at most one limb long: the
// cross products |na|*db and |nb|*da are exact in 128 bits. False otherwise.
bool frac_frac_cmp(mpq_srcptr a, mpq_srcptr b, int& out) {
  uint64_t na, da, nb, db;
  if (!one_limb(mpq_numref(a), na) || !one_limb(mpq_denref(a), da) || !one_limb(mpq_numref(b), nb) ||
      !one_limb(mpq_denref(b), db)) {
    return false;
  }
  const int sa = mpq_sgn(a);
  const int sb = mpq_sgn(b);
  if (sa != sb) {
    out = sa < sb ? -1 : 1;
    return true;
  }
  out = signed_order(sa, static_cast<u128>(na) * db, static_cast<u128>(nb) * da);
  return true;
}

// Whether a Fraction (in lowest terms) equals i: denominator 1, numerator i.
bool frac_equals_int(mpq_srcptr q, int64_t i) {
  uint64_t n, d;
  if (!one_limb(mpq_denref(q), d) || d != 1 || !one_limb(mpq_numref(q), n)) return false;
  return mpq_sgn(q) == sign_of(i) && n == magnitude_of(i);
}

// The Fraction of a value of that kind, read from its box here rather than
// through a call: == of an int and a Fraction is a handful of instructions.
mpq_srcptr fraction_raw(const PyValue& v) { return v.box<FractionBox>().value.raw(); }

// i against a finite double, exactly: a double of magnitude 2**63 or more is
// beyond every int64, and below that its integer part is an exact int64.
int small_double_cmp(int64_t i, double d) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (d >= kTwo63) return -1;
  if (d < -kTwo63) return 1;
  const double whole = std::trunc(d);
  const auto w = static_cast<int64_t>(whole);
  if (i != w) return i < w ? -1 : 1;
  // Same integer part: the fraction of d decides.
  return d > whole ? -1 : d < whole ? 1 : 0;
}

// A number seen exactly, without copying its digits.
struct ExactNum {
  enum Kind { Small, Big, Frac, Finite } kind = Small;
  int64_t i = 0;
  mpz_srcptr z = nullptr;
  mpq_srcptr q = nullptr;
  double d = 0.0;
};

// Compares in the order Small < Big < Frac < Finite of kinds; the caller flips.
int exact_cmp_ordered(const ExactNum& a, const ExactNum& b) {
  switch (a.kind) {
    case ExactNum::Small:
      switch (b.kind) {
        case ExactNum::Small:
          return a.i < b.i ? -1 : a.i > b.i;
        case ExactNum::Big:
          return -mpz_cmp_si(b.z, a.i);
        case ExactNum::Frac: {
          int c;
          if (small_frac_cmp(a.i, b.q, c)) return c;
          return -mpq_cmp_si(b.q, a.i, 1);
        }
        case ExactNum::Finite:
          return small_double_cmp(a.i, b.d);  // exact, unlike converting the int to a double
      }
      break;
    case ExactNum::Big:
      switch (b.kind) {
        case ExactNum::Big:
          return mpz_cmp(a.z, b.z);
        case ExactNum::Frac:
          return -mpq_cmp_z(b.q, a.z);
        case ExactNum::Finite:
          return mpz_cmp_d(a.z, b.d);
        default:
          break;
      }
      break;
    case ExactNum::Frac:
      switch (b.kind) {
        case ExactNum::Frac: {
          int c;
          if (frac_frac_cmp(a.q, b.q, c)) return c;
          return mpq_cmp(a.q, b.q);
        }
        case ExactNum::Finite:
          return mpq_cmp(a.q, exact_double(b.d));
        default:
          break;
      }
      break;
    case ExactNum::Finite:
      return a.d < b.d ? -1 : a.d > b.d;
  }
  return 0;
}

int exact_cmp(const ExactNum& a, const ExactNum& b) {
  if (a.kind <= b.kind) return exact_cmp_ordered(a, b);
  return -exact_cmp_ordered(b, a);
}

enum class ExactStatus { Ok, Nan, NotNumber };

ExactStatus exact_view(const PyValue& v, ExactNum& out) {
  switch (v.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
      out.kind = ExactNum::Small;
      out.i = small_int(v);
      return ExactStatus::Ok;
    case PyKind::BigInt:
      out.kind = ExactNum::Big;
      out.z = v.as_bigint().raw();
      return ExactStatus::Ok;
    case PyKind::Fraction:
      out.kind = ExactNum::Frac;
      out.q = v.as_fraction().raw();
      return ExactStatus::Ok;
    case PyKind::Float:
      if (std::isnan(v.as_float())) return ExactStatus::Nan;
      out.kind = ExactNum::Finite;
      out.d = v.as_float();
      return ExactStatus::Ok;
    default:
      return ExactStatus::NotNumber;
  }
}

// cmp_numbers_exact without its result wrapper; `not_number` is set (and
// Unordered returned) when a side is no number.
Ordering exact_order(const PyValue& a, const PyValue& b, bool& not_number) {
  if (b.is(PyKind::Float) && std::isinf(b.as_float())) return b.as_float() > 0 ? Ordering::Less : Ordering::Greater;
  if (a.is(PyKind::Float) && std::isinf(a.as_float())) return a.as_float() > 0 ? Ordering::Greater : Ordering::Less;
  ExactNum x, y;
  switch (exact_view(a, x)) {
    case ExactStatus::Nan:
      return Ordering::Unordered;
    case ExactStatus::NotNumber:
      not_number = true;
      return Ordering::Unordered;
    case ExactStatus::Ok:
      break;
  }
  switch (exact_view(b, y)) {
    case ExactStatus::Nan:
      return Ordering::Unordered;
    case ExactStatus::NotNumber:
      not_number = true;
      return Ordering::Unordered;
    case ExactStatus::Ok:
      break;
  }
  return order_of(exact_cmp(x, y));
}

// Bool, int, big int, float and Fraction: the kinds whose equality and order
// the exact and double rules settle without looking anywhere else.
bool is_plain_number(PyKind k) { return is_real_scalar(k) || is_exact_big(k); }

// The last two rules of ==: exactly when a big int or a Fraction takes part
// (a side that is no number, or a NaN, is unequal), else as ints or doubles.
bool numbers_equal(const PyValue& a, const PyValue& b) {
  const PyKind ka = a.kind();
  const PyKind kb = b.kind();
  if (is_exact_big(ka) || is_exact_big(kb)) {
    if (ka == PyKind::Fraction && kb == PyKind::Fraction) return a.as_fraction() == b.as_fraction();
    // Fractions are kept in lowest terms: one that is not whole equals no integer.
    const bool a_int = is_small_int(ka) || ka == PyKind::BigInt;
    const bool b_int = is_small_int(kb) || kb == PyKind::BigInt;
    if ((ka == PyKind::Fraction && b_int && !a.as_fraction().is_integer()) ||
        (kb == PyKind::Fraction && a_int && !b.as_fraction().is_integer())) {
      return false;
    }
    bool not_number = false;
    return exact_order(a, b, not_number) == Ordering::Equal;
  }
  if (is_real_scalar(ka) && is_real_scalar(kb)) {
    if (is_small_int(ka) && is_small_int(kb)) return small_int(a) == small_int(b);
    // An int meets a float as its nearest double, as Python's float(n) == x.
    return scalar_f64(a) == scalar_f64(b);
  }
  return false;
}

bool poly_eq(const Poly& a, const Poly& b) {
  if (a.gen() != b.gen()) return false;
  if (a.coeffs.size() != b.coeffs.size()) return false;
  for (size_t i = 0; i < a.coeffs.size(); ++i)
    if (!(a.coeffs[i] == b.coeffs[i])) return false;
  if (!a.sym_coeffs || !b.sym_coeffs) return !a.sym_coeffs && !b.sym_coeffs;
  if (a.sym_coeffs == b.sym_coeffs) return true;
  const auto& x = a.sym_coeffs->items;
  const auto& y = b.sym_coeffs->items;
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (!sym_eq(x[i], y[i])) return false;
  return true;
}

bool seq_eq(const std::vector<PyValue>& a, const std::vector<PyValue>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!py_eq(a[i], b[i])) return false;
  return true;
}

bool contains_equal(const std::vector<PyValue>& items, const PyValue& x) {
  for (const PyValue& y : items)
    if (py_eq(x, y)) return true;
  return false;
}

// Every element of a equals some element of b. Both sets are borrowed by the caller.
bool all_in(const std::vector<PyValue>& a, const std::vector<PyValue>& b) {
  for (const PyValue& x : a)
    if (!contains_equal(b, x)) return false;
  return true;
}

bool dict_eq(const DictBox& a, const DictBox& b) {
  if (a.items.size() != b.items.size()) return false;
  for (const auto& [k, v] : a.items) {
    bool found = false;
    for (const auto& [k2, v2] : b.items) {
      if (py_eq(k, k2) && py_eq(v, v2)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

// Kept out of line so that the number rows of eq_rows need no stack frame.
[[gnu::noinline]] bool eq_slow(const PyValue& a, const PyValue& b) {
  const PyKind ka = a.kind();
  const PyKind kb = b.kind();
  if (ka == PyKind::None) return kb == PyKind::None;
  if (ka == PyKind::Str && kb == PyKind::Str) return a.as_str() == b.as_str();
  if (ka == PyKind::List && kb == PyKind::List) {
    SharedBorrow ba(a.list().borrow);
    SharedBorrow bb(b.list().borrow);
    return seq_eq(a.list().items, b.list().items);
  }
  if (ka == PyKind::Tuple && kb == PyKind::Tuple) return seq_eq(a.tuple().items, b.tuple().items);
  if (ka == PyKind::Set && kb == PyKind::Set) {
    SharedBorrow ba(a.set().borrow);
    SharedBorrow bb(b.set().borrow);
    return a.set().items.size() == b.set().items.size() && all_in(a.set().items, b.set().items);
  }
  if (ka == PyKind::Poly && kb == PyKind::Poly) return poly_eq(value_poly(a), value_poly(b));
  if (ka == PyKind::Mpf || kb == PyKind::Mpf) return mpf_cmp(a, b) == Ordering::Equal;
  if (ka == PyKind::Poly || kb == PyKind::Poly) return false;
  if (ka == PyKind::Sym || kb == PyKind::Sym) {
    std::optional<SymExpr> x = number_to_sym(a);
    if (!x) return false;
    std::optional<SymExpr> y = number_to_sym(b);
    return y && sym_eq(*x, *y);
  }
  if (ka == PyKind::Dict && kb == PyKind::Dict) {
    SharedBorrow ba(a.dict().borrow);
    SharedBorrow bb(b.dict().borrow);
    return dict_eq(a.dict(), b.dict());
  }
  if (ka == PyKind::Complex || kb == PyKind::Complex) {
    std::optional<ComplexPair> x = as_complex(a);
    std::optional<ComplexPair> y = x ? as_complex(b) : std::nullopt;
    if (x && y) return x->re == y->re && x->im == y->im;
  }
  return numbers_equal(a, b);
}

// Two strs by their bytes, a proper prefix first.
Ordering str_order(std::string_view a, std::string_view b) { return order_of(a.compare(b)); }

PyResultOf<Ordering> seq_order(std::vector<PyValue> a, std::vector<PyValue> b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (!py_eq(a[i], b[i])) return py_cmp(a[i], b[i]);
  }
  return order_of(a.size() < b.size() ? -1 : a.size() > b.size());
}

bool is_le_kind(PyKind k) { return is_real_scalar(k) || k == PyKind::BigInt || k == PyKind::Mpf; }

// Set operands of < and <=: a (proper) subset test, or the operator's error.
std::optional<PyResultOf<bool>> set_order(const PyValue& a, const PyValue& b, bool proper) {
  const bool sa = a.is(PyKind::Set);
  const bool sb = b.is(PyKind::Set);
  if (!sa && !sb) return std::nullopt;
  if (!sa || !sb) return PyResultOf<bool>(py_type_error(proper ? "unsupported operand for <" : "unsupported operand for <="));
  SharedBorrow ba(a.set().borrow);
  SharedBorrow bb(b.set().borrow);
  const auto& x = a.set().items;
  const auto& y = b.set().items;
  if (!all_in(x, y)) return PyResultOf<bool>(false);
  if (!proper) return PyResultOf<bool>(true);
  return PyResultOf<bool>(!all_in(y, x));
}

}  // namespace

namespace compare_detail {

bool eq_rows(const PyValue& a, const PyValue& b) {
  switch (py_kind_pair(a, b)) {
    case py_kind_pair(PyKind::Int, PyKind::Fraction):
      return frac_equals_int(fraction_raw(b), a.as_int());
    case py_kind_pair(PyKind::Fraction, PyKind::Int):
      return frac_equals_int(fraction_raw(a), b.as_int());
    case py_kind_pair(PyKind::Fraction, PyKind::Fraction):
      return mpq_equal(fraction_raw(a), fraction_raw(b)) != 0;
    default:
      break;
  }
  // Numbers need none of the container rules nor the depth guard.
  if (is_plain_number(a.kind()) && is_plain_number(b.kind())) return numbers_equal(a, b);
  DepthGuard depth;
  if (depth.too_deep()) return false;
  return eq_slow(a, b);
}

PyResultOf<bool> work_step_error(PyStatus&& step) { return std::move(step).error(); }

PyResultOf<bool> lt_rows(const PyValue& a, const PyValue& b) {
  const PyKind ka = a.kind();
  const PyKind kb = b.kind();
  if (is_plain_number(ka) && is_plain_number(kb)) {
    if (is_real_scalar(ka) && is_real_scalar(kb)) {
      // Integer order for two ints; as doubles once a float takes part (NaN gives false).
      if (is_small_int(ka) && is_small_int(kb)) return small_int(a) < small_int(b);
      return scalar_f64(a) < scalar_f64(b);
    }
    // A big int or a Fraction takes part: the exact order of sorting, in
    // which a NaN is an error rather than false.
    bool not_number = false;
    const Ordering o = exact_order(a, b, not_number);
    if (o == Ordering::Unordered) return nan_error();
    return o == Ordering::Less;
  }
  if (auto s = set_order(a, b, true)) return std::move(*s);
  if (ka == PyKind::Mpf || kb == PyKind::Mpf) return mpf_cmp(a, b) == Ordering::Less;
  return VQ_TRY(py_cmp(a, b)) == Ordering::Less;
}

PyResultOf<bool> le_rows(const PyValue& a, const PyValue& b) {
  const PyKind ka = a.kind();
  const PyKind kb = b.kind();
  if (is_plain_number(ka) && is_plain_number(kb)) {
    if (is_real_scalar(ka) && is_real_scalar(kb)) {
      if (is_small_int(ka) && is_small_int(kb)) return small_int(a) <= small_int(b);
      return scalar_f64(a) <= scalar_f64(b);
    }
    bool not_number = false;
    const Ordering o = exact_order(a, b, not_number);
    if (o == Ordering::Unordered) return nan_error();
    return o != Ordering::Greater;
  }
  if (auto s = set_order(a, b, false)) return std::move(*s);
  if (is_le_kind(ka) && is_le_kind(kb) && ka != PyKind::BigInt && kb != PyKind::BigInt) {
    // A float or an mpf takes part: compared as doubles, so two mpf values
    // that differ only beyond double precision are <= both ways.
    return as_f64(a).value() <= as_f64(b).value();
  }
  return VQ_TRY(py_cmp(a, b)) != Ordering::Greater;
}

}  // namespace compare_detail

Ordering mpf_cmp(const PyValue& a, const PyValue& b) {
  std::optional<MpFloat> x = value_to_mpfloat(a);
  if (!x) return Ordering::Unordered;
  std::optional<MpFloat> y = value_to_mpfloat(b);
  if (!y) return Ordering::Unordered;
  if (mpfr_nan_p(x->raw()) || mpfr_nan_p(y->raw())) return Ordering::Unordered;
  return order_of(mpfr_cmp(x->raw(), y->raw()));
}

PyResultOf<Ordering> cmp_numbers_exact(const PyValue& a, const PyValue& b) {
  bool not_number = false;
  const Ordering o = exact_order(a, b, not_number);
  if (not_number) return py_type_error("unsupported operand for <");
  return o;
}

PyResultOf<Ordering> py_cmp(const PyValue& a, const PyValue& b) {
  const PyKind ka = a.kind();
  const PyKind kb = b.kind();
  if (is_small_int(ka) && is_small_int(kb)) {
    const int64_t x = small_int(a), y = small_int(b);
    return order_of(x < y ? -1 : x > y);
  }
  if (ka == PyKind::Mpf || kb == PyKind::Mpf) {
    const Ordering o = mpf_cmp(a, b);
    if (o == Ordering::Unordered) return py_unsupported("nan or not a number");
    return o;
  }
  if (ka != PyKind::Sym && kb != PyKind::Sym) {
    if (is_exact_big(ka) || is_exact_big(kb)) {
      const Ordering o = VQ_TRY(cmp_numbers_exact(a, b));
      if (o == Ordering::Unordered) return nan_error();
      return o;
    }
    if (!(is_real_scalar(ka) && is_real_scalar(kb))) {
      if (ka == PyKind::Str && kb == PyKind::Str) return str_order(a.as_str(), b.as_str());
      DepthGuard depth;
      if (ka == PyKind::List && kb == PyKind::List) {
        if (depth.too_deep()) return too_deep_error();
        std::vector<PyValue> x, y;
        {
          SharedBorrow ba(a.list().borrow);
          SharedBorrow bb(b.list().borrow);
          x = a.list().items;
          y = b.list().items;
        }
        return seq_order(std::move(x), std::move(y));
      }
      if (ka == PyKind::Tuple && kb == PyKind::Tuple) {
        if (depth.too_deep()) return too_deep_error();
        return seq_order(a.tuple().items, b.tuple().items);
      }
      return unorderable();
    }
  }
  const double x = VQ_TRY(as_f64(a));
  const double y = VQ_TRY(as_f64(b));
  const Ordering o = double_order(x, y);
  if (o == Ordering::Unordered) return nan_error();
  return o;
}

PyResult py_sorted(const PyValue& iterable, bool reverse) {
  std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::optional<PyError> kept;
  merge_sort(items, [&](const PyValue& x, const PyValue& y) {
    PyResultOf<Ordering> o = py_cmp(x, y);
    if (!o.ok()) {
      kept = std::move(o).error();
      return false;
    }
    return *o == Ordering::Less;
  });
  if (kept) return std::move(*kept);
  if (reverse) std::reverse(items.begin(), items.end());
  return make_list(std::move(items));
}

PyResult py_sorted_by_key(const PyValue& iterable, const PyValue& key, bool reverse) {
  std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  std::vector<std::pair<PyValue, PyValue>> pairs;
  pairs.reserve(items.size());
  for (PyValue& item : items) {
    PyValue k = VQ_TRY(call_value(key, PyArgs(&item, 1)));
    pairs.emplace_back(std::move(k), std::move(item));
  }
  std::optional<PyError> kept;
  const Ordering wanted = reverse ? Ordering::Greater : Ordering::Less;
  merge_sort(pairs, [&](const auto& p, const auto& q) {
    PyResultOf<Ordering> o = py_cmp(p.first, q.first);
    if (!o.ok()) {
      kept = std::move(o).error();
      return false;
    }
    return *o == wanted;
  });
  if (kept) return std::move(*kept);
  std::vector<PyValue> out;
  out.reserve(pairs.size());
  for (auto& p : pairs) out.push_back(std::move(p.second));
  return make_list(std::move(out));
}

PyResult py_min_max(PyArgs args, bool want_max) {
  std::vector<PyValue> collected;
  PyArgs items = args;
  if (args.size() == 1) {
    collected = VQ_TRY(iter_values(args[0]));
    items = PyArgs(collected);
  }
  if (items.empty()) return py_value_error("min() arg is an empty sequence");
  size_t best = 0;
  for (size_t i = 1; i < items.size(); ++i) {
    const bool better = want_max ? VQ_TRY(py_lt(items[best], items[i])) : VQ_TRY(py_lt(items[i], items[best]));
    if (better) best = i;
  }
  return items[best];
}

std::vector<PyValue> distinct_values(std::vector<PyValue> values) {
  std::vector<PyValue> kept;
  kept.reserve(values.size());
  for (PyValue& v : values) {
    if (!contains_equal(kept, v)) kept.push_back(std::move(v));
  }
  return kept;
}

PyResult make_set(const PyValue& iterable) {
  std::vector<PyValue> items = VQ_TRY(iter_values(iterable));
  return make_set_raw(distinct_values(std::move(items)));
}

}  // namespace vq
