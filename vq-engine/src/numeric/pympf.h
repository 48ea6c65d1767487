#pragma once
// Multiple-precision binary floats and the mpf value kind. MPFR stays behind
// this header: only the numeric modules include it. Every value the engine
// keeps is an MpFloat, whose significand is a whole number of 64-bit words
// (the working cells of numeric/mpwork.h, exactly as wide as their precision,
// only live through one computation), and every operation rounds to nearest
// with ties to even.
#include <mpfr.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/bignum.h"
#include "py/py.h"

namespace vq {

static_assert(GMP_NUMB_BITS == 64, "significands are handled as 64-bit words");

namespace mp_detail {
inline thread_local bool thread_ready = false;
// Sets this thread's exponent range (signed 32-bit exponents) and arranges for
// MPFR's caches to be freed when the thread ends.
void setup_thread();
inline void ensure_thread() {
  if (!thread_ready) setup_thread();
}
// `bits` rounded up to whole 64-bit words, at least one word.
inline mpfr_prec_t word_bits(uint64_t bits) {
  uint64_t words = bits / 64 + (bits % 64 != 0);
  return static_cast<mpfr_prec_t>((words == 0 ? 1 : words) * 64);
}
}  // namespace mp_detail

// One multiple-precision binary float held by value. Its precision is the
// width of its significand storage, a whole number of 64-bit words.
class MpFloat {
 public:
  // NaN whose width is `bits` rounded up to whole words.
  explicit MpFloat(uint64_t bits = 64) {
    mp_detail::ensure_thread();
    mpfr_init2(v_, mp_detail::word_bits(bits));
  }
  MpFloat(const MpFloat& o) {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_set(v_, o.v_, MPFR_RNDN);
  }
  MpFloat(MpFloat&& o) noexcept {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_swap(v_, o.v_);
  }
  ~MpFloat() { mpfr_clear(v_); }
  MpFloat& operator=(const MpFloat& o) {
    if (this != &o) {
      mpfr_set_prec(v_, mpfr_get_prec(o.v_));
      mpfr_set(v_, o.v_, MPFR_RNDN);
    }
    return *this;
  }
  MpFloat& operator=(MpFloat&& o) noexcept {
    mpfr_swap(v_, o.v_);
    return *this;
  }

  mpfr_ptr raw() { return v_; }
  mpfr_srcptr raw() const { return v_; }
  uint64_t precision() const { return static_cast<uint64_t>(mpfr_get_prec(v_)); }

 private:
  mpfr_t v_;
};

// The payload of an mpf value.
struct MpfBox : PyBox {
  explicit MpfBox(MpFloat v) : x(std::move(v)) {}
  MpFloat x;
};
inline const MpFloat& value_mpf(const PyValue& v) { return v.box<MpfBox>().x; }

// Holds the thread's constants cache (MPFR's own cache of pi, e, ln 2, ...)
// for the length of one library call that may use it: decimal reading,
// general powers, constants, logarithms, exponentials, trigonometric and
// hyperbolic functions. A second borrow while one is held stops the program.
class MpConstsBorrow {
 public:
  MpConstsBorrow();
  ~MpConstsBorrow();
  MpConstsBorrow(const MpConstsBorrow&) = delete;
  MpConstsBorrow& operator=(const MpConstsBorrow&) = delete;
};

// A number as an MpFloat at max(64, working precision) bits: bool, int and
// float exactly, big int and Fraction correctly rounded (a Fraction as its
// rounded numerator divided by its rounded denominator), an mpf as a copy not
// rounded again; absent for every other kind.
std::optional<MpFloat> value_to_mpfloat(const PyValue& v);
// Decimal text (sign, digits with an optional point, an exponent after "e" or
// "E"; "inf" and "nan" in any case) correctly rounded to `bits`; NaN for any
// other text, trailing characters included.
MpFloat mpfloat_from_decimal(std::string_view text, uint64_t bits);
// x with its significand rounded to `bits` bits, ties to even, the storage
// width kept; a carry past the largest exponent gives an infinity. NaN, the
// infinities, zero, 0 bits and widths not above `bits` come back unchanged.
MpFloat mpfloat_round(MpFloat x, uint64_t bits);
// In double mode a float of mpf_to_f64(x); in extended mode an mpf of x rounded
// to the working precision. Never fails.
PyValue mpf_result_value(MpFloat x);
// The nearest double: the top word rounded to 53 bits with ties to even, then
// scaled by powers of two (results in the subnormal range round a second time).
// Zero gives +0.0; beyond the double range an infinity. Never fails.
double mpf_to_f64(mpfr_srcptr x);
inline double mpf_to_f64(const MpFloat& x) { return mpf_to_f64(x.raw()); }

// Kinds of fixed-point constants.
inline constexpr int kFixedLn2 = 0;        // ln 2 with 32 guard bits
inline constexpr int kFixedHalfPi = 1;     // pi/2 with 32 guard bits
inline constexpr int kFixedHalfPiWide = 2; // pi/2 with 96 guard bits
// The constant of `kind` as a fixed-point integer for precision `bits`:
// floor(ln 2 * 2**(bits+32)), floor(pi * 2**(bits+32)) >> 1 or
// floor(pi * 2**(bits+96)) >> 1, cached per thread (64 entries, then the cache
// starts over). Absent for another kind or a precision beyond any context's.
std::optional<BigInt> mp_fixed_constant(int kind, uint64_t bits);
// The number of entries in this thread's fixed-point constants cache.
size_t mp_fixed_constant_cache_size();

}  // namespace vq
