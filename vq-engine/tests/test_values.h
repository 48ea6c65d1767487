#pragma once
// Short builders for the values that tables of cases are written in, and the
// texts those cases compare against: one copy for every runtime test.
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "numeric/mpprec.h"
#include "py/py.h"
#include "py/text.h"
#include "numeric/pympf.h"
#include "symbolic/sym.h"

namespace vq::testval {

inline PyValue i(int64_t n) { return make_int(n); }
inline PyValue b(bool v) { return make_bool(v); }
inline PyValue f(double x) { return make_float(x); }
inline PyValue c(double re, double im) { return make_complex(re, im); }
inline PyValue s(const char* t) { return make_str(t); }
inline PyValue none() { return make_none(); }
inline PyValue big(const BigInt& n) { return make_integer(n); }
// An int written in decimal digits ("-123456789012345678901234567890").
inline PyValue big(const char* decimal) { return make_integer(*BigInt::from_decimal(decimal)); }
inline PyValue pow2(uint64_t k) { return make_integer(BigInt::pow2(k)); }
inline PyValue frac(int64_t n, int64_t d) { return make_fraction(Rational(BigInt(n), BigInt(d))); }
inline PyValue frac(const BigInt& n, const BigInt& d) { return make_fraction(Rational(n, d)); }
inline PyValue list(std::vector<PyValue> items) { return make_list(std::move(items)); }
inline PyValue tuple(std::vector<PyValue> items) { return make_tuple(std::move(items)); }
inline PyValue set(std::vector<PyValue> items) { return make_set_raw(std::move(items)); }
inline PyValue dict(std::vector<std::pair<PyValue, PyValue>> items) { return make_dict(std::move(items)); }
inline PyValue sym(SymExpr e) { return sym_expr_value(std::move(e)); }
inline PyValue mpf_value(MpFloat x) { return PyValue::from_box(PyKind::Mpf, new MpfBox(std::move(x))); }
// A double widened exactly to a 64-bit mpf.
inline PyValue mpf_of(double d) {
  MpFloat x(64);
  mpfr_set_d(x.raw(), d, MPFR_RNDN);
  return mpf_value(std::move(x));
}

// Same double, the sign of a zero included; any NaN equals any NaN.
inline bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Distance in units in the last place, on the ordered line of doubles.
inline int64_t ulps_between(double a, double b) {
  auto ordered = [](double x) {
    int64_t n;
    std::memcpy(&n, &x, sizeof n);
    return n < 0 ? INT64_MIN - n : n;
  };
  int64_t d = ordered(a) - ordered(b);
  return d < 0 ? -d : d;
}

// Sets the working precision for one test and puts the previous one back at
// its end, so that no test leaks its precision into the next.
struct PrecisionScope {
  explicit PrecisionScope(uint64_t bits) : previous(mp_set_precision(bits)) {}
  ~PrecisionScope() { mp_restore_precision(previous); }
  uint64_t previous;
};

// What a case compares: a value's text, or the error's debug text. Each test
// takes the one `show` it needs with a using-declaration.

// The repr alone.
namespace plain {
inline std::string show(const PyResult& r) { return r.ok() ? py_repr(*r) : r.error().debug_text(); }
}  // namespace plain

// "kind repr", so that an int 6 and a float 6.0 never pass for each other.
namespace typed {
inline std::string show(const PyResult& r) {
  if (!r.ok()) return r.error().debug_text();
  return std::string(py_type_name(r->kind())) + " " + py_repr(*r);
}
}  // namespace typed

// "kind repr" with big ints marked apart from ints, for the operations whose
// answer must stay in 64 bits where it fits.
namespace sized {
inline std::string show(const PyResult& r) {
  if (!r.ok()) return r.error().debug_text();
  std::string kind = r->is(PyKind::BigInt) ? "bigint" : std::string(py_type_name(r->kind()));
  return kind + " " + py_repr(*r);
}
}  // namespace sized

}  // namespace vq::testval
