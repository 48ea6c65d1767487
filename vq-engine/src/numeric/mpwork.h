#pragma once
// Working storage for long runs of mpf arithmetic. A computation that does
// thousands of operations on numbers it never hands out (a matrix series, a
// root-finding sweep) keeps them in MpCells, written in place, instead of a
// new mpf value per result. MpRun does the arithmetic of the runtime's
// operators on them: each result is computed at the operators' guard width
// and rounded once more to the working precision, so every cell holds, bit
// for bit, what py_add, py_sub, py_mul or py_truediv would have given at that
// precision. Only the numeric and helper modules include this (it brings MPFR).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "numeric/pympf.h"
#include "py/py.h"

namespace vq {

// One MPFR number over storage of its own, whose precision is exactly that of
// the last value written into it (not rounded up to whole words): writing a
// result rounds there, and copying a value keeps every bit of it. Up to 512
// bits the significand lives inside the cell, so cells cost no allocation;
// wider storage only ever grows, so a cell reused through a computation
// allocates once.
class MpCell {
 public:
  // NaN at `bits` bits (at least MPFR's smallest precision).
  explicit MpCell(uint64_t bits = 64);
  MpCell(const MpCell& o);
  MpCell(MpCell&& o) noexcept;
  MpCell& operator=(const MpCell& o);
  MpCell& operator=(MpCell&& o) noexcept;
  ~MpCell() = default;

  mpfr_ptr raw() { return v_; }
  mpfr_srcptr raw() const { return v_; }
  // Gives the cell the precision `bits` (its value becomes NaN), growing the
  // storage when it is too small. Never fails.
  void set_precision(mpfr_prec_t bits);
  // The significand's storage: at least as many words as the precision needs.
  mp_limb_t* limbs() { return storage(); }

 private:
  static constexpr size_t kInlineWords = 8;
  mp_limb_t* storage() { return heap_ ? heap_.get() : inline_; }
  // This cell becomes o, whose storage moves or is copied; o is left a NaN.
  void take(MpCell& o);

  mpfr_t v_;
  mp_limb_t inline_[kInlineWords] = {};
  std::unique_ptr<mp_limb_t[]> heap_;
  size_t capacity_ = kInlineWords;  // words of storage()
};

// The arithmetic of mpf values at one working precision above 53 bits (the
// precision in force when the run is made), on cells. A product of regular
// numbers is formed exactly from the significands and rounded twice here; a
// sum whose exact value fits the guard width is rounded once by MPFR (the
// first rounding would be exact); everything else is computed by MPFR at the
// guard width and rounded again. Either way the bits are the operators'.
class MpRun {
 public:
  explicit MpRun(uint64_t bits);
  uint64_t bits() const { return bits_; }

  // r = a op b, rounded as the runtime's operator rounds at the run's
  // precision; r may be a or b. Never fails.
  void add(MpCell& r, const MpCell& a, const MpCell& b);
  void sub(MpCell& r, const MpCell& a, const MpCell& b);
  void mul(MpCell& r, const MpCell& a, const MpCell& b);
  // r = a / b as above; false, with r unchanged, when b is zero (the
  // operator's ZeroDivision).
  [[nodiscard]] bool div(MpCell& r, const MpCell& a, const MpCell& b);
  // r = mpf(numerator of c) / denominator of c as the runtime computes it at
  // the run's precision: the numerator made an mpf, the denominator converted
  // as the other operand of the division. Never fails (a Rational's
  // denominator is never zero).
  void rational(MpCell& r, const Rational& c);

 private:
  // The product of two regular numbers as many words wide as the run, formed
  // and rounded here: false, with r unchanged, when the exponent leaves the
  // thread's range. mul_full_any picks the width's own copy of mul_full.
  bool mul_full_any(MpCell& r, mpfr_srcptr x, mpfr_srcptr y);
  template <size_t kWords>
  bool mul_full(MpCell& r, mpfr_srcptr x, mpfr_srcptr y);
  // Whether the regular x has a significand of one bit (x = ±2^k).
  bool power_of_two(mpfr_srcptr x) const;
  // r = a * 2^exponent with the sign flipped when `negative`, exactly; false,
  // with r unchanged, when a is not regular, is wider than the run or the
  // exponent leaves the thread's range.
  bool scaled(MpCell& r, const MpCell& a, int64_t exponent, bool negative);
  // The exact product of any two numbers: false, with r unchanged, when the
  // operands or the result need MPFR's.
  bool mul_exact(MpCell& r, const MpCell& a, const MpCell& b);
  // Whether the exact a + b and a - b fit the guard width (both regular, or
  // a zero beside a regular number or a zero): then one rounding gives the
  // bits of two. Gives r the run's precision first, and answers false when
  // that would lose an operand's value.
  bool sum_fits_wide(MpCell& r, const MpCell& a, const MpCell& b) const;
  // Rounds the exact magnitude in x (n words, its top bit at 64n - 1 - lead)
  // to the guard width and then to the run's precision, and writes it into r
  // with the sign and exponent; false when the exponent leaves the thread's
  // range.
  bool finish(MpCell& r, bool negative, int64_t exponent, mp_limb_t* x, size_t n, unsigned lead);
  // Writes the run's words of significand, the sign and the exponent into r.
  void commit(MpCell& r, bool negative, int64_t exponent, const mp_limb_t* significand);
  // Adds one unit in the last place of the run's precision to out (the
  // run's words), carrying into the exponent; false when the exponent is
  // then outside the thread's range.
  bool round_up_into(mp_limb_t* out, int64_t* exponent) const;
  // The top words of the magnitude x (n words, top bit at 64n - 1 - lead)
  // moved up by the leading zero into out (the run's words), the bits below
  // the run's precision cleared.
  void top_words(mp_limb_t* out, const mp_limb_t* x, size_t n, unsigned lead) const;
  // r = the guard-width result in wide_ rounded to the run's precision.
  void round_into(MpCell& r);

  uint64_t bits_;
  mpfr_prec_t prec_;
  size_t words_;       // of the run's precision
  unsigned spare_;     // bits of those words below the precision
  mp_limb_t spare_keep_;  // the mask that clears them
  uint64_t wide_bits_; // the guard width, whole words
  int64_t emin_, emax_;
  bool exact_paths_;   // the run is narrow enough for them
  bool full_products_; // and wide enough for mul_full
  // For a product of two full-width significands, by its leading zero: the
  // word and bit of the second rounding's rounding bit, and the masks of the
  // bits between the two roundings' cuts, from first_word up.
  struct ProductCuts {
    size_t round_word = 0;
    mp_limb_t round_mask = 0;
    size_t first_word = 0;
    size_t words = 0;
    mp_limb_t masks[3] = {0, 0, 0};
  };
  ProductCuts product_cuts_[2];
  MpFloat wide_;
};

// x exactly, in as few bits as it needs. Never fails.
MpCell mp_cell(double x);
// +0 (the value of mpf(0)). Never fails.
MpCell mp_cell_zero();
// r = the value of a, every bit kept. Never fails.
void mp_cell_copy(MpCell& r, const MpCell& a);
// Gives x at least `bits` bits of precision, its value unchanged: a sum of
// two numbers of one precision is MPFR's quickest. Never fails.
void mp_cell_widen(MpCell& x, uint64_t bits);
// The value of a bool, int, float or mpf exactly, in as few bits as it needs;
// Type "cannot create mpf from this value" for another kind.
PyResultOf<MpCell> mp_cell_of(const PyValue& v);
// An mpf value holding exactly the cell's value, not rounded to the working
// precision. Never fails.
PyValue mp_cell_value(const MpCell& x);

}  // namespace vq
