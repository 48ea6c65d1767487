// The operators + - * / %, unary minus and +=. Each binary operator hands an
// mpf operand to the multiple-precision library and an expression to the
// symbolic one before it applies its own rows; the integer row comes first in
// code and allocates nothing unless the 64-bit result overflows.
#include "py/arith.h"

#include <cmath>
#include <iterator>
#include <string>
#include <utility>

#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "numeric/pympf/arith.h"
#include "numeric/pympf/values.h"
#include "py/compare.h"
#include "symbolic/sym.h"
#include "symbolic/pysym/bridge.h"

namespace vq {

namespace arith_detail {
PyError unsupported_operand(std::string_view op) { return py_type_error("unsupported operand for " + std::string(op)); }
}  // namespace arith_detail

using namespace arith_detail;

namespace {

enum class Op : uint8_t { Add, Sub, Mul };

std::string_view op_text(Op op) {
  switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
  }
  return "?";
}

// The first two stages of + - * / **: an mpf operand, then an expression or
// polynomial. Nothing when both decline.
std::optional<PyResult> library_stages(const PyValue& a, const PyValue& b, std::string_view op) {
  if (a.is(PyKind::Mpf) || b.is(PyKind::Mpf)) {
    if (std::optional<PyResult> r = mpf_binary_op(a, b, op)) return r;
  }
  return sym_binary_op(a, b, op);
}


bool bigint_pair(const PyValue& a, const PyValue& b) {
  return (a.is(PyKind::BigInt) && is_integer_like(b)) || (b.is(PyKind::BigInt) && is_integer_like(a));
}

std::optional<std::pair<ComplexPair, ComplexPair>> complex_pair(const PyValue& a, const PyValue& b) {
  if (!a.is(PyKind::Complex) && !b.is(PyKind::Complex)) return std::nullopt;
  std::optional<ComplexPair> x = as_complex(a);
  if (!x) return std::nullopt;
  std::optional<ComplexPair> y = as_complex(b);
  if (!y) return std::nullopt;
  return std::pair{*x, *y};
}

// The rational_pair row: f(x, y) on both operands as exact rationals, a
// Fraction operand used in place; nothing when neither is a Fraction or the
// other is no exact number.
template <class F>
std::optional<PyResult> with_rational_pair(const PyValue& a, const PyValue& b, F&& f) {
  if (!a.is(PyKind::Fraction) && !b.is(PyKind::Fraction)) return std::nullopt;
  std::optional<Rational> converted_a;
  std::optional<Rational> converted_b;
  if (!a.is(PyKind::Fraction) && !(converted_a = as_rational(a))) return std::nullopt;
  if (!b.is(PyKind::Fraction) && !(converted_b = as_rational(b))) return std::nullopt;
  return PyResult(f(converted_a ? *converted_a : a.as_fraction(), converted_b ? *converted_b : b.as_fraction()));
}

std::optional<std::pair<double, double>> fraction_float_pair(const PyValue& a, const PyValue& b) {
  bool applies = (a.is(PyKind::Fraction) && b.is(PyKind::Float)) || (a.is(PyKind::Float) && b.is(PyKind::Fraction));
  if (!applies) return std::nullopt;
  PyResultOf<double> x = as_f64(a);
  if (!x.ok()) return std::nullopt;
  PyResultOf<double> y = as_f64(b);
  if (!y.ok()) return std::nullopt;
  return std::pair{*x, *y};
}

// Both operands as doubles, the left converted first so that its error wins.
PyResultOf<std::pair<double, double>> real_pair_values(const PyValue& a, const PyValue& b) {
  double x = VQ_TRY(as_f64(a));
  double y = VQ_TRY(as_f64(b));
  return std::pair{x, y};
}

// A big-integer product, refused before multiplying when its length is
// certain to pass the limit (a product has at least bits(x) + bits(y) - 1 bits).
PyResult checked_product(const BigInt& x, const BigInt& y) {
  if (!x.is_zero() && !y.is_zero() && x.bit_length() + y.bit_length() - 1 > kMaxIntegerBits) {
    return py_unsupported("an integer beyond 64 bits");
  }
  return value_from_bigint_checked(x * y);
}

// The difference of two ints when the 64-bit subtraction overflows.
PyValue sub_i64_exact(int64_t x, int64_t y) { return make_integer(BigInt(x) - BigInt(y)); }

// The exact result of a 64-bit operation that overflowed; kept out of line
// so that the fast paths stay small.
[[gnu::noinline, gnu::cold]] PyValue widened_int_row(Op op, int64_t x, int64_t y) {
  switch (op) {
    case Op::Add: return make_integer(BigInt(x) + BigInt(y));
    case Op::Sub: return sub_i64_exact(x, y);
    case Op::Mul: return make_integer(BigInt(x) * BigInt(y));
  }
  return make_none();
}

inline PyResult small_int_row(Op op, int64_t x, int64_t y) {
  int64_t r;
  bool overflow = false;
  switch (op) {
    case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
    case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
    case Op::Mul: overflow = __builtin_mul_overflow(x, y, &r); break;
  }
  if (overflow) [[unlikely]]
    return widened_int_row(op, x, y);
  return PyValue::from_int(r);
}

PyResult py_binary(Op op, const PyValue& a, const PyValue& b) {
  switch (op) {
    case Op::Add: return py_add(a, b);
    case Op::Sub: return py_sub(a, b);
    case Op::Mul: return py_mul(a, b);
  }
  return unsupported_operand(op_text(op));
}

double float_row(Op op, double x, double y) {
  switch (op) {
    case Op::Add: return x + y;
    case Op::Sub: return x - y;
    case Op::Mul: return x * y;
  }
  return 0.0;
}

// The numeric rows shared by + - *; nothing when no row applies. The operator
// functions test the two commonest pairs (int with int, float with float)
// inline and leave everything else to these out-of-line rows.
std::optional<PyResult> number_rows(Op op, const PyValue& a, const PyValue& b) {
  if (is_small_int(a) && is_small_int(b)) return small_int_row(op, small_int(a), small_int(b));
  if (bigint_pair(a, b)) {
    BigInt x = bigint_of(a);
    BigInt y = bigint_of(b);
    switch (op) {
      case Op::Add: return make_integer(x + y);
      case Op::Sub: return make_integer(x - y);
      case Op::Mul: return checked_product(x, y);
    }
  }
  if (auto c = complex_pair(a, b)) {
    const auto [x, y] = *c;
    switch (op) {
      case Op::Add: return make_complex(x.re + y.re, x.im + y.im);
      case Op::Sub: return make_complex(x.re - y.re, x.im - y.im);
      case Op::Mul: return make_complex(x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re);
    }
  }
  auto exact = [op](const Rational& x, const Rational& y) {
    switch (op) {
      case Op::Add: return make_fraction_with([&] { return x + y; });
      case Op::Sub: return make_fraction_with([&] { return x - y; });
      case Op::Mul: return make_fraction_with([&] { return x * y; });
    }
    return make_none();
  };
  if (std::optional<PyResult> r = with_rational_pair(a, b, exact)) return r;
  // Taken again through the operator as two floats, which counts its own step.
  if (auto f = fraction_float_pair(a, b)) return py_binary(op, make_float(f->first), make_float(f->second));
  return std::nullopt;
}

// The last numeric row of + - *: two real number kinds, at least one a float.
std::optional<PyResult> real_row(Op op, const PyValue& a, const PyValue& b) {
  if (!is_real_kind(a) || !is_real_kind(b)) return std::nullopt;
  PyResultOf<std::pair<double, double>> xy = real_pair_values(a, b);
  if (!xy.ok()) return PyResult(std::move(xy).error());
  return PyResult(make_float(float_row(op, xy->first, xy->second)));
}

const std::vector<PyValue>& items_of(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::List: return v.list().items;
    case PyKind::Set: return v.set().items;
    default: return v.tuple().items;
  }
}

// Concatenation of two lists or two tuples; item values are shared.
PyValue concat_items(const PyValue& a, const PyValue& b) {
  std::vector<PyValue> items;
  if (a.is(PyKind::List)) {
    SharedBorrow ra(a.list().borrow);
    SharedBorrow rb(b.list().borrow);
    items.reserve(a.list().items.size() + b.list().items.size());
    items.insert(items.end(), a.list().items.begin(), a.list().items.end());
    items.insert(items.end(), b.list().items.begin(), b.list().items.end());
    return make_list(std::move(items));
  }
  items.reserve(a.tuple().items.size() + b.tuple().items.size());
  items.insert(items.end(), a.tuple().items.begin(), a.tuple().items.end());
  items.insert(items.end(), b.tuple().items.begin(), b.tuple().items.end());
  return make_tuple(std::move(items));
}

bool list_or_set(const PyValue& v) { return v.is(PyKind::List) || v.is(PyKind::Set); }

BorrowState& borrow_of(const PyValue& v) { return v.is(PyKind::List) ? v.list().borrow : v.set().borrow; }

// a - b for lists and sets: always a set, in the left's order.
PyValue set_difference(const PyValue& a, const PyValue& b) {
  std::vector<PyValue> kept;
  {
    SharedBorrow ra(borrow_of(a));
    SharedBorrow rb(borrow_of(b));
    const std::vector<PyValue>& right = items_of(b);
    for (const PyValue& x : items_of(a)) {
      if (!first_equal(right, x)) kept.push_back(x);
    }
  }
  return make_set_raw(distinct_values(std::move(kept)));
}

bool is_count(const PyValue& v) { return v.is(PyKind::Int) || v.is(PyKind::BigInt); }

PyResult repeat_str(std::string_view text, const PyValue& count) {
  int64_t n = VQ_TRY(py_index(count));
  if (n < 1 || text.empty()) return make_str("");
  uint64_t size = 0;
  if (__builtin_mul_overflow(uint64_t{text.size()}, static_cast<uint64_t>(n), &size) || size > kMaxRepeatBytes) {
    return py_unsupported("a str beyond " + std::to_string(kMaxRepeatBytes) + " bytes");
  }
  std::string out;
  out.reserve(size);
  for (int64_t i = 0; i < n; ++i) out.append(text);
  return make_str_owned(std::move(out));
}

PyResult repeat_list(const PyValue& list, const PyValue& count) {
  int64_t n = VQ_TRY(py_index(count));
  SharedBorrow read(list.list().borrow);
  const std::vector<PyValue>& items = list.list().items;
  if (n < 1 || items.empty()) return make_list({});
  uint64_t size = 0;
  if (__builtin_mul_overflow(uint64_t{items.size()}, static_cast<uint64_t>(n), &size) || size > kMaxRepeatItems) {
    return py_unsupported("a list beyond " + std::to_string(kMaxRepeatItems) + " items");
  }
  std::vector<PyValue> out;
  out.reserve(size);
  for (int64_t i = 0; i < n; ++i) out.insert(out.end(), items.begin(), items.end());
  return make_list(std::move(out));
}

}  // namespace

namespace arith_detail {

PyResult work_step_error(PyStatus&& step) { return std::move(step).error(); }

PyResult add_rows(const PyValue& a, const PyValue& b) {
  if (std::optional<PyResult> r = library_stages(a, b, "+")) return std::move(*r);
  if (std::optional<PyResult> r = number_rows(Op::Add, a, b)) return std::move(*r);
  if (std::optional<PyResult> r = real_row(Op::Add, a, b)) return std::move(*r);
  if (a.is(PyKind::Str) && b.is(PyKind::Str)) {
    std::string text;
    text.reserve(a.as_str().size() + b.as_str().size());
    text.append(a.as_str());
    text.append(b.as_str());
    return make_str_owned(std::move(text));
  }
  if ((a.is(PyKind::List) && b.is(PyKind::List)) || (a.is(PyKind::Tuple) && b.is(PyKind::Tuple))) {
    return concat_items(a, b);
  }
  return unsupported_operand("+");
}

PyResult sub_rows(const PyValue& a, const PyValue& b) {
  if (std::optional<PyResult> r = library_stages(a, b, "-")) return std::move(*r);
  if (list_or_set(a) && list_or_set(b)) return set_difference(a, b);
  if (std::optional<PyResult> r = number_rows(Op::Sub, a, b)) return std::move(*r);
  if (std::optional<PyResult> r = real_row(Op::Sub, a, b)) return std::move(*r);
  return unsupported_operand("-");
}

PyResult mul_rows(const PyValue& a, const PyValue& b) {
  if (std::optional<PyResult> r = library_stages(a, b, "*")) return std::move(*r);
  if (std::optional<PyResult> r = number_rows(Op::Mul, a, b)) return std::move(*r);
  if (a.is(PyKind::Str) && is_count(b)) return repeat_str(a.as_str(), b);
  if (is_count(a) && b.is(PyKind::Str)) return repeat_str(b.as_str(), a);
  if (a.is(PyKind::List) && is_count(b)) return repeat_list(a, b);
  if (is_count(a) && b.is(PyKind::List)) return repeat_list(b, a);
  if (std::optional<PyResult> r = real_row(Op::Mul, a, b)) return std::move(*r);
  return unsupported_operand("*");
}

PyResult truediv_rows(const PyValue& a, const PyValue& b) {
  if (std::optional<PyResult> r = library_stages(a, b, "/")) return std::move(*r);
  if (auto c = complex_pair(a, b)) {
    ComplexPair q = VQ_TRY(complex_div(c->first, c->second));
    return make_complex(q.re, q.im);
  }
  auto exact_quotient = [](const Rational& x, const Rational& y) -> PyResult {
    if (y.is_zero()) return py_zero_division();
    return make_fraction_with([&] { return x / y; });
  };
  if (std::optional<PyResult> r = with_rational_pair(a, b, exact_quotient)) return std::move(*r);
  if (auto f = fraction_float_pair(a, b)) return py_truediv(make_float(f->first), make_float(f->second));
  if (bigint_pair(a, b)) {
    BigInt den = bigint_of(b);
    if (den.is_zero()) return py_zero_division();
    const BigInt num = bigint_of(a);
    double x = ratio_to_double(num, den);
    if (std::isinf(x)) return py_overflow();
    // A zero quotient keeps the sign of the division, as with small ints (0 / -5 is -0.0).
    if (x == 0.0) x = (num.sign() < 0) != (den.sign() < 0) ? -0.0 : 0.0;
    return make_float(x);
  }
  if (is_real_kind(a) && is_real_kind(b)) {
    // The divisor is converted and tested first, so a zero divisor wins over
    // a dividend that cannot be converted.
    double y = VQ_TRY(as_f64(b));
    if (y == 0.0) return py_zero_division();
    double x = VQ_TRY(as_f64(a));
    return make_float(x / y);
  }
  return unsupported_operand("/");
}

}  // namespace arith_detail

PyResult py_mod(const PyValue& a, const PyValue& b) {
  if (is_small_int(a) && is_small_int(b)) {
    int64_t x = small_int(a);
    int64_t y = small_int(b);
    if (y == 0) return py_zero_division();
    // INT64_MIN % -1 overflows in the machine instruction; its remainder is 0.
    if (y == -1) return PyValue::from_int(0);
    int64_t r = x % y;
    if (r != 0 && ((r < 0) != (y < 0))) r += y;
    return PyValue::from_int(r);
  }
  if (bigint_pair(a, b)) {
    BigInt y = bigint_of(b);
    if (y.is_zero()) return py_zero_division();
    return make_integer(floor_mod(bigint_of(a), y));
  }
  auto exact_remainder = [](const Rational& x, const Rational& y) -> PyResult {
    if (y.is_zero()) return py_zero_division();
    Rational ratio = x / y;
    BigInt whole = floor_div(ratio.num(), ratio.den());
    return make_fraction(x - y * Rational(whole));
  };
  if (std::optional<PyResult> r = with_rational_pair(a, b, exact_remainder)) return std::move(*r);
  if (auto f = fraction_float_pair(a, b)) {
    double r = VQ_TRY(float_mod(f->first, f->second));
    return make_float(r);
  }
  if (is_real_kind(a) && is_real_kind(b)) {
    auto [x, y] = VQ_TRY(real_pair_values(a, b));
    double r = VQ_TRY(float_mod(x, y));
    return make_float(r);
  }
  return unsupported_operand("%");
}

PyResult py_neg(const PyValue& a) {
  switch (a.kind()) {
    case PyKind::Bool: return PyValue::from_int(a.as_bool() ? -1 : 0);
    case PyKind::Int:
      if (a.as_int() == INT64_MIN) return make_integer(-BigInt(a.as_int()));
      return PyValue::from_int(-a.as_int());
    case PyKind::BigInt: return make_integer(-a.as_bigint());
    case PyKind::Float: return PyValue::from_float(-a.as_float());
    case PyKind::Complex: return make_complex(-a.re(), -a.im());
    case PyKind::Fraction: return make_fraction(-a.as_fraction());
    case PyKind::Sym: return sym_expr_value(sym_neg(value_sym(a)));
    case PyKind::Poly: return poly_value(poly_neg(value_poly(a)));
    case PyKind::Mpf: {
      MpFloat x(value_mpf(a));
      mpfr_neg(x.raw(), x.raw(), MPFR_RNDN);
      return mpf_result_value(std::move(x));
    }
    default: return unsupported_operand("unary -");
  }
}

PyResult py_iadd(const PyValue& target, const PyValue& b) {
  if (target.is(PyKind::List) && (b.is(PyKind::List) || b.is(PyKind::Tuple))) {
    // Copied before the target is opened for writing, so that a list extended
    // by itself doubles instead of meeting its own write borrow.
    std::vector<PyValue> copies;
    if (b.is(PyKind::List)) {
      SharedBorrow read(b.list().borrow);
      copies = b.list().items;
    } else {
      copies = b.tuple().items;
    }
    list_extend_values(target.list(), std::move(copies));
    return target;
  }
  return py_add(target, b);
}

BigInt bigint_range_product(int64_t a, int64_t b) {
  if (b < a) return BigInt(1);
  uint64_t span = static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
  if (span > 15) {
    // Balanced halves keep the big multiplications between similar sizes.
    int64_t m = static_cast<int64_t>(static_cast<uint64_t>(a) + span / 2);
    return bigint_range_product(a, m) * bigint_range_product(m + 1, b);
  }
  BigInt r(1);
  bool negative = false;
  for (uint64_t k = 0; k <= span; ++k) {
    int64_t factor = static_cast<int64_t>(static_cast<uint64_t>(a) + k);
    if (factor == 0) return BigInt(0);
    if (factor < 0) negative = !negative;
    uint64_t magnitude = factor < 0 ? 0 - static_cast<uint64_t>(factor) : static_cast<uint64_t>(factor);
    mpz_mul_ui(r.raw(), r.raw(), magnitude);
  }
  return negative ? -r : r;
}

void list_extend_values(ListBox& list, std::vector<PyValue> values) {
  ExclusiveBorrow write(list.borrow);
  list.items.insert(list.items.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

PyResultOf<double> float_mod(double x, double y) {
  if (y == 0.0) return py_zero_division();
  double m = std::fmod(x, y);
  if (m == 0.0) return std::copysign(0.0, y);
  if ((y < 0) != (m < 0)) return m + y;
  return m;
}

PyResultOf<ComplexPair> complex_div(ComplexPair a, ComplexPair b) {
  const double abs_re = std::fabs(b.re);
  const double abs_im = std::fabs(b.im);
  if (abs_re >= abs_im) {
    if (b.re == 0.0) return py_zero_division();
    const double r = b.im / b.re;
    const double d = b.re + b.im * r;
    return ComplexPair{(a.re + a.im * r) / d, (a.im - a.re * r) / d};
  }
  if (abs_im >= abs_re) {
    const double r = b.re / b.im;
    const double d = b.re * r + b.im;
    return ComplexPair{(a.re * r + a.im) / d, (a.im * r - a.re) / d};
  }
  return ComplexPair{std::nan(""), std::nan("")};
}

}  // namespace vq
