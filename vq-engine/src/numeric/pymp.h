#pragma once
// The multiple-precision side of the mpmath work-alike: pi at the working
// precision, expressions evaluated in multiple precision (directly, or as a
// sign and a logarithm so that magnitudes far beyond any exponent range stay
// comparable), the exponential integral E1, numerical integration and fsum.
// Includes MPFR through pympf.h: only the numeric modules include this.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "py/py.h"
#include "py/convert.h"
#include "numeric/pympf.h"
#include "symbolic/sym.h"

namespace vq {

// --- Constants ------------------------------------------------------------

// pi as an mpf rounded to the working precision, cached per thread (32
// precisions, then the cache starts over); nothing in double mode. Never fails.
std::optional<PyValue> mp_pi_value();
// The number of entries in this thread's cache of pi values.
size_t mp_pi_cache_size();
// pi at p bits (whole words), correctly rounded. Never fails.
MpFloat mp_pi_at(uint64_t p);
// e at p bits (whole words), correctly rounded. Never fails.
MpFloat mp_e_at(uint64_t p);
// a**b at p bits by the library's general power (NaN, infinities and zeros as
// the library gives them). Never fails.
MpFloat mp_pow_at(const MpFloat& a, const MpFloat& b, uint64_t p);

// --- Evaluation of expressions --------------------------------------------

// Why a multiple-precision evaluation has no value, in this order.
enum class MpEvalError : uint8_t { ZeroDivisionError, OverflowError, ValueError, NotReal };
// "ZeroDivisionError", "OverflowError", "ValueError" or "NotReal".
std::string_view mp_eval_error_name(MpEvalError e);

template <class T>
using MpEvalResult = BasicResult<T, MpEvalError>;

// s * e**L: s is -1, 0 or +1 (for 0 the number is zero and L is not looked
// at); L may be NaN (undefined) or +infinity (infinite).
struct SignLog {
  int32_t s = 0;
  MpFloat L;
};

// The value bound to a symbol name, or nullptr for a name it does not know. A
// non-owning reference to a callable that outlives the evaluation; the
// pointed-to number must live until the evaluation returns.
class MpLookup {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, MpLookup> && !std::is_function_v<F>)
  MpLookup(const F& f)  // NOLINT: implicit from any callable is intended
      : ctx_(static_cast<const void*>(&f)),
        fn_([](const void* c, std::string_view n) -> const MpFloat* { return (*static_cast<const F*>(c))(n); }) {}
  const MpFloat* operator()(std::string_view name) const { return fn_(ctx_, name); }

 private:
  const void* ctx_;
  const MpFloat* (*fn_)(const void*, std::string_view);
};

// The value of one function kind at p bits: the fixed-point kernels for sin,
// cos and exp where they apply, the library otherwise. ZeroDivisionError for
// csc, cot of a zero sine; NotReal for asin, acos beyond 1 in magnitude and
// log of a negative number (or -0); log(+0) is -infinity. NaN travels on.
MpEvalResult<MpFloat> mp_sym_func(SymFunc kind, const MpFloat& x, uint64_t p);
// (0, zero) for a zero, (+1, NaN) for NaN, (sign, +inf) for an infinity,
// otherwise (sign, ln|x| at p bits). Never fails.
SignLog mp_sign_log(const MpFloat& x, uint64_t p);
// s * e**L at p bits; OverflowError when L is above 100000 (or +infinity). A
// value below e**-100000 is computed as it is (the smallest magnitude of the
// exponent range when it underflows, zero for L = -infinity), keeping its sign.
MpEvalResult<MpFloat> mp_sign_exp(const SignLog& x, uint64_t p);

// The value of e at the working precision W (read once); exact numbers are
// rounded to max(p, 1) bits. Fails as MpEvalError says: ValueError for a
// symbol the lookup does not know, zoo and nan; ZeroDivisionError for zero to
// a negative power; OverflowError for an integer exponent beyond 64 bits;
// NotReal for a negative base under a fractional power and the domain errors
// of mp_sym_func.
MpEvalResult<MpFloat> mpf_eval(const SymExpr& e, MpLookup lookup, uint64_t p);
// The value of e in the one symbol "n" as (sign, ln of the magnitude), every
// step at p bits. Callers pass depth 0; nesting deeper than 65 levels and
// magnitudes beyond e**(e**100000) give OverflowError, another symbol
// ValueError, log(0) ZeroDivisionError, a non-real power or log NotReal.
MpEvalResult<SignLog> mpf_eval_bounded(const SymExpr& e, const MpFloat& n, uint64_t p, uint32_t depth);

// --- Exponential integral -------------------------------------------------

// E1(x) for a real x >= 0: a float in double mode (computed at 64 bits), an mpf
// in extended mode. Type "e1 of a non-number", Unsupported "mpmath.e1 of a
// negative argument (complex)", Unsupported "mpmath.e1 above 300 bits",
// Unsupported "mpmath.e1 series did not converge" or "mpmath.e1 continued
// fraction did not converge", Overflow when the result leaves the exponent range.
PyResult mp_e1(const PyValue& x);

// --- Integration and sums -------------------------------------------------

// An integral in double precision: a complex value and an error estimate;
// and, where the tanh-sinh rule took it, the integral of |f| by the same
// nodes (0 otherwise), the size against which its sums rounded.
struct QuadEstimate {
  ComplexPair value;
  double error = 0.0;
  double size = 0.0;
};

// quad(f, points, method=, maxdegree=, error=): the integral of f over each
// pair of neighbouring points, added. A float, or a complex when the imaginary
// part is not exactly 0; with a truthy error= the tuple (value, error). Type
// "quad needs at least two points"; Type "object is not callable" for an f
// that is no function; the errors of iterating and converting the points and
// maxdegree, and of calling f, unchanged.
PyResult mp_quad(const PyValue& f, const PyValue& points, PyKwargs kwargs);
// quad(f, points) at the working precision by its default rule, as its
// estimate: the value and error mp_quad gives, with the size. Its errors.
PyResultOf<QuadEstimate> mp_quad_estimate(const PyValue& f, const PyValue& points);
// The adaptive Gauss-Kronrod 7/15 integral of f over [a, b], either end
// possibly infinite (b < a negates). Fails with the first error of calling f
// or converting its result, or Type "object is not callable".
PyResultOf<QuadEstimate> quad_interval(const PyValue& f, double a, double b);

// The sum of the numbers at the working precision plus 64 bits, rounded once
// to the working precision: an mpf (0 for no values). Declines in double mode;
// Type "fsum of a non-number" for a value value_to_mpfloat does not take.
std::optional<PyResult> mp_fsum(std::span<const PyValue> values);

// Value "gamma" and Value "factorial": gamma and factorial at a pole or beyond
// the double range.
PyError mp_gamma_error();
PyError mp_factorial_error();

}  // namespace vq
