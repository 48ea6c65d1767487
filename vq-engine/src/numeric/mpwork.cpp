#include "numeric/mpwork.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vq {
namespace {

constexpr uint64_t kWordBits = 64;
constexpr mp_limb_t kTopBit = mp_limb_t{1} << 63;
// The widest operand (and guard width) the exact paths take, in words; wider
// numbers go through MPFR.
constexpr size_t kMaxWords = 24;

mpfr_prec_t cell_bits(uint64_t bits) {
  return static_cast<mpfr_prec_t>(std::max<uint64_t>(bits, MPFR_PREC_MIN));
}

size_t words_for(mpfr_prec_t bits) { return (static_cast<size_t>(bits) + kWordBits - 1) / kWordBits; }

size_t words_of(mpfr_srcptr x) { return words_for(mpfr_get_prec(x)); }

const mp_limb_t* significand(mpfr_srcptr x) { return static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x)); }

// A cell holding x exactly in as few bits as its value needs: a short value
// (a small integer coefficient, a double) then costs a short product.
MpCell exact_cell(mpfr_srcptr x) {
  MpCell r(mpfr_regular_p(x) ? static_cast<uint64_t>(mpfr_min_prec(x)) : MPFR_PREC_MIN);
  mpfr_set(r.raw(), x, MPFR_RNDN);
  return r;
}

bool bit_at(const mp_limb_t* x, uint64_t i) { return (x[i / kWordBits] >> (i % kWordBits)) & 1; }

// Whether any bit of x in [lo, hi) is set.
bool any_bit(const mp_limb_t* x, uint64_t lo, uint64_t hi) {
  if (lo >= hi) return false;
  const size_t first = lo / kWordBits;
  const size_t last = (hi - 1) / kWordBits;
  const mp_limb_t low_mask = ~mp_limb_t{0} << (lo % kWordBits);
  const unsigned top = (hi - 1) % kWordBits;
  const mp_limb_t high_mask = top == 63 ? ~mp_limb_t{0} : (mp_limb_t{1} << (top + 1)) - 1;
  if (first == last) return (x[first] & low_mask & high_mask) != 0;
  if ((x[first] & low_mask) != 0 || (x[last] & high_mask) != 0) return true;
  for (size_t i = first + 1; i < last; ++i) {
    if (x[i] != 0) return true;
  }
  return false;
}

enum class BitRun { Zeros, Ones, Mixed };

// Whether the bits of x in [lo, hi) (hi > lo) are all zeros, all ones or
// neither.
BitRun bit_run(const mp_limb_t* x, uint64_t lo, uint64_t hi) {
  bool zeros = true;
  bool ones = true;
  for (uint64_t i = lo; i < hi && (zeros || ones);) {
    const unsigned b = i % kWordBits;
    const uint64_t count = std::min<uint64_t>(kWordBits - b, hi - i);
    const mp_limb_t mask = count == kWordBits ? ~mp_limb_t{0} : ((mp_limb_t{1} << count) - 1) << b;
    const mp_limb_t bits = x[i / kWordBits] & mask;
    zeros = zeros && bits == 0;
    ones = ones && bits == mask;
    i += count;
  }
  if (zeros) return BitRun::Zeros;
  return ones ? BitRun::Ones : BitRun::Mixed;
}

// The exact magnitude in x[0..n) has its top bit at 64n - 1 - lead (lead is
// 0 or 1); the bits below `floor` count as zero (an earlier rounding dropped
// them). Rounds it to `bits` significant bits, to nearest with ties to even,
// and sets *drop to the count of low bits that no longer count (the bits
// themselves are left as they are). True when the rounding carried into a
// new top bit: x then holds only that bit, at 64n - 1, and the exponent
// grows by one.
bool round_at(mp_limb_t* x, size_t n, unsigned lead, uint64_t bits, uint64_t floor, uint64_t* drop) {
  const uint64_t total = n * kWordBits - lead;
  *drop = floor;
  if (total <= bits) return false;
  const uint64_t cut = total - bits;
  *drop = cut;
  if (!bit_at(x, cut - 1)) return false;
  if (!bit_at(x, cut) && !any_bit(x, floor, cut - 1)) return false;  // a tie, already even
  const size_t word = cut / kWordBits;
  // Adding at bit `cut` carries upward only; what lies below it is dropped.
  const mp_limb_t carry =
      mpn_add_1(x + word, x + word, static_cast<mp_size_t>(n - word), mp_limb_t{1} << (cut % kWordBits));
  if (lead == 0 ? carry != 0 : (x[n - 1] & kTopBit) != 0) {
    x[n - 1] = kTopBit;  // every kept bit was one and is zero now
    return true;
  }
  return false;
}

}  // namespace

MpCell::MpCell(uint64_t bits) { set_precision(cell_bits(bits)); }

MpCell::MpCell(const MpCell& o) {
  set_precision(mpfr_get_prec(o.v_));
  mpfr_set(v_, o.v_, MPFR_RNDN);
}

MpCell::MpCell(MpCell&& o) noexcept { take(o); }

MpCell& MpCell::operator=(const MpCell& o) {
  if (this != &o) mp_cell_copy(*this, o);
  return *this;
}

MpCell& MpCell::operator=(MpCell&& o) noexcept {
  if (this != &o) take(o);
  return *this;
}

void MpCell::take(MpCell& o) {
  v_[0] = o.v_[0];
  if (o.heap_) {
    // The number keeps pointing into the storage it moves with.
    heap_ = std::move(o.heap_);
    capacity_ = o.capacity_;
    o.capacity_ = kInlineWords;
    mpfr_custom_init_set(o.v_, MPFR_NAN_KIND, 0, MPFR_PREC_MIN, o.inline_);
  } else {
    heap_.reset();
    capacity_ = kInlineWords;
    std::copy(o.inline_, o.inline_ + words_for(mpfr_get_prec(o.v_)), inline_);
    mpfr_custom_move(v_, inline_);
  }
}

void MpCell::set_precision(mpfr_prec_t bits) {
  const size_t words = words_for(bits);
  if (words > capacity_) {
    heap_ = std::make_unique<mp_limb_t[]>(words);
    capacity_ = words;
  }
  mpfr_custom_init_set(v_, MPFR_NAN_KIND, 0, bits, storage());
}

// The runtime's operators compute 64 bits above the working precision, in
// whole words, and round the result to the working precision afterwards: two
// roundings, which the run keeps so that its cells match the operators' values.
MpRun::MpRun(uint64_t bits)
    : bits_(bits),
      prec_(cell_bits(bits)),
      words_(words_for(cell_bits(bits))),
      spare_(static_cast<unsigned>(words_ * kWordBits - static_cast<uint64_t>(prec_))),
      spare_keep_(spare_ == 0 ? ~mp_limb_t{0} : ~((mp_limb_t{1} << spare_) - 1)),
      wide_(std::max<uint64_t>(bits, 53) + 64) {
  mp_detail::ensure_thread();
  wide_bits_ = static_cast<uint64_t>(mpfr_get_prec(wide_.raw()));
  emin_ = mpfr_get_emin();
  emax_ = mpfr_get_emax();
  exact_paths_ = words_ + 2 <= kMaxWords;
  // Where the two roundings of a product of two full-width significands
  // fall, for a product whose top bit is the top of its 2n words (lead 0)
  // or the one below (lead 1). A one-word run's products are no wider than
  // its guard width, so they take the general path.
  full_products_ = exact_paths_ && 2 * words_ * kWordBits - 1 > wide_bits_;
  for (unsigned lead = 0; full_products_ && lead < 2; ++lead) {
    ProductCuts& c = product_cuts_[lead];
    const uint64_t total = 2 * words_ * kWordBits - lead;
    const uint64_t wide_cut = total - wide_bits_;
    const uint64_t cut = total - static_cast<uint64_t>(prec_);
    c.round_word = (cut - 1) / kWordBits;
    c.round_mask = mp_limb_t{1} << ((cut - 1) % kWordBits);
    // The bits in [wide_cut, cut - 1), word by word.
    c.first_word = wide_cut / kWordBits;
    c.words = 0;
    for (uint64_t i = wide_cut; i < cut - 1;) {
      const unsigned b = i % kWordBits;
      const uint64_t count = std::min<uint64_t>(kWordBits - b, cut - 1 - i);
      c.masks[c.words++] = count == kWordBits ? ~mp_limb_t{0} : ((mp_limb_t{1} << count) - 1) << b;
      i += count;
    }
  }
}

void MpRun::round_into(MpCell& r) {
  if (mpfr_get_prec(r.raw()) != prec_) r.set_precision(prec_);
  mpfr_set(r.raw(), wide_.raw(), MPFR_RNDN);
}

void MpRun::commit(MpCell& r, bool negative, int64_t exponent, const mp_limb_t* significand) {
  if (mpfr_get_prec(r.raw()) != prec_) r.set_precision(prec_);
  mp_limb_t* out = r.limbs();
  for (size_t i = 0; i < words_; ++i) out[i] = significand[i];
  mpfr_custom_init_set(r.raw(), negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, exponent, prec_, out);
}

bool MpRun::round_up_into(mp_limb_t* out, int64_t* exponent) const {
  if (mpn_add_1(out, out, static_cast<mp_size_t>(words_), mp_limb_t{1} << spare_) != 0) {
    // Every kept bit was one: the value is the next power of two.
    out[words_ - 1] = kTopBit;
    ++*exponent;
  }
  return *exponent >= emin_ && *exponent <= emax_;
}

bool MpRun::finish(MpCell& r, bool negative, int64_t exponent, mp_limb_t* x, size_t n, unsigned lead) {
  mp_limb_t out[kMaxWords];
  // Usually one look decides both roundings: when the bits between the two
  // rounding points are neither all zeros nor all ones, the first rounding
  // can neither reach the second one's rounding bit nor leave a tie there, so
  // the result is the exact value rounded once, by that bit.
  const uint64_t total = n * kWordBits - lead;
  if (total > wide_bits_) {
    const uint64_t wide_cut = total - wide_bits_;
    const uint64_t cut = total - static_cast<uint64_t>(prec_);
    if (bit_run(x, wide_cut, cut - 1) == BitRun::Mixed) {
      top_words(out, x, n, lead);
      if (bit_at(x, cut - 1) ? !round_up_into(out, &exponent) : exponent < emin_ || exponent > emax_) return false;
      commit(r, negative, exponent, out);
      return true;
    }
  }
  uint64_t dropped = 0;
  if (round_at(x, n, lead, wide_bits_, 0, &dropped)) {
    ++exponent;
    lead = 0;
  }
  if (round_at(x, n, lead, static_cast<uint64_t>(prec_), dropped, &dropped)) {
    ++exponent;
    lead = 0;
  }
  if (exponent < emin_ || exponent > emax_) return false;
  // The significand is the top words of x moved up by the leading zero, with
  // every bit below the run's precision cleared.
  top_words(out, x, n, lead);
  commit(r, negative, exponent, out);
  return true;
}

void MpRun::top_words(mp_limb_t* out, const mp_limb_t* x, size_t n, unsigned lead) const {
  if (n > words_) {
    const mp_limb_t* top = x + (n - words_);
    if (lead == 0) {
      std::copy(top, top + words_, out);
    } else {
      // Each word takes its new low bit from the word below it, the lowest
      // from the word below the top ones (there is one: n > words_).
      const mp_limb_t* below = x + (n - words_ - 1);
      for (size_t i = 0; i < words_; ++i) out[i] = (top[i] << 1) | (below[i] >> 63);
    }
  } else {
    // A short magnitude: zero words below it.
    const size_t pad = words_ - n;
    std::fill(out, out + pad, mp_limb_t{0});
    std::copy(x, x + n, out + pad);
    if (lead != 0) mpn_lshift(out, out, static_cast<mp_size_t>(words_), 1);
  }
  if (spare_ != 0) out[0] &= ~((mp_limb_t{1} << spare_) - 1);
}

bool MpRun::mul_exact(MpCell& r, const MpCell& a, const MpCell& b) {
  mpfr_srcptr x = a.raw();
  mpfr_srcptr y = b.raw();
  if (!mpfr_regular_p(x) || !mpfr_regular_p(y) || words_ + 1 > kMaxWords) return false;
  const size_t nx = words_of(x);
  const size_t ny = words_of(y);
  if (nx > kMaxWords || ny > kMaxWords) return false;
  mp_limb_t product[2 * kMaxWords];
  if (x == y) {
    mpn_sqr(product, significand(x), static_cast<mp_size_t>(nx));
  } else if (nx == ny) {
    mpn_mul_n(product, significand(x), significand(y), static_cast<mp_size_t>(nx));
  } else if (nx > ny) {
    mpn_mul(product, significand(x), static_cast<mp_size_t>(nx), significand(y), static_cast<mp_size_t>(ny));
  } else {
    mpn_mul(product, significand(y), static_cast<mp_size_t>(ny), significand(x), static_cast<mp_size_t>(nx));
  }
  const size_t n = nx + ny;
  // Both significands lie in [1/2, 1), so their product in [1/4, 1): its top
  // bit may be the second of the product's words.
  const unsigned lead = (product[n - 1] & kTopBit) == 0 ? 1 : 0;
  const int64_t exponent = static_cast<int64_t>(mpfr_get_exp(x)) + mpfr_get_exp(y) - lead;
  return finish(r, mpfr_signbit(x) != mpfr_signbit(y), exponent, product, n, lead);
}

bool MpRun::sum_fits_wide(MpCell& r, const MpCell& a, const MpCell& b) const {
  mpfr_srcptr x = a.raw();
  mpfr_srcptr y = b.raw();
  int64_t span = 0;
  if (mpfr_regular_p(x) && mpfr_regular_p(y)) {
    // The exact sum or difference has no bit above max(ex, ey) + 1 and none
    // below the lower of the operands' last bits.
    const int64_t ex = mpfr_get_exp(x);
    const int64_t ey = mpfr_get_exp(y);
    span = std::max(ex, ey) + 1 -
           std::min(ex - static_cast<int64_t>(mpfr_get_prec(x)), ey - static_cast<int64_t>(mpfr_get_prec(y)));
  } else if (mpfr_zero_p(x) && (mpfr_zero_p(y) || mpfr_regular_p(y))) {
    span = mpfr_get_prec(y);  // the exact result is y, or a zero
  } else if (mpfr_zero_p(y) && mpfr_regular_p(x)) {
    span = mpfr_get_prec(x);
  } else {
    return false;  // an infinity or NaN
  }
  if (span > static_cast<int64_t>(wide_bits_)) return false;
  // r takes the run's precision, unless that would lose an operand's value.
  if (mpfr_get_prec(r.raw()) != prec_) {
    if (&r == &a || &r == &b) return false;
    r.set_precision(prec_);
  }
  return true;
}

void MpRun::add(MpCell& r, const MpCell& a, const MpCell& b) {
  // When the guard width holds the exact sum, its rounding there is exact and
  // MPFR's one rounding to the run's precision gives the bits of two.
  if (sum_fits_wide(r, a, b)) {
    mpfr_add(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
    return;
  }
  mpfr_add(wide_.raw(), a.raw(), b.raw(), MPFR_RNDN);
  round_into(r);
}

void MpRun::sub(MpCell& r, const MpCell& a, const MpCell& b) {
  if (sum_fits_wide(r, a, b)) {
    mpfr_sub(r.raw(), a.raw(), b.raw(), MPFR_RNDN);
    return;
  }
  mpfr_sub(wide_.raw(), a.raw(), b.raw(), MPFR_RNDN);
  round_into(r);
}

template <size_t kWords>
bool MpRun::mul_full(MpCell& r, mpfr_srcptr x, mpfr_srcptr y) {
  // The common widths are compiled apart (kWords), so that the loops over
  // the words unroll; 0 takes the run's width.
  const size_t n = kWords != 0 ? kWords : words_;
  if (n == 0) __builtin_unreachable();  // a run has at least one word
  mp_limb_t product[2 * kMaxWords];
  if (x == y) {
    mpn_sqr(product, significand(x), static_cast<mp_size_t>(n));
  } else {
    mpn_mul_n(product, significand(x), significand(y), static_cast<mp_size_t>(n));
  }
  // Both significands lie in [1/2, 1), so their product in [1/4, 1).
  const unsigned lead = (product[2 * n - 1] & kTopBit) == 0 ? 1 : 0;
  const ProductCuts& c = product_cuts_[lead];
  int64_t exponent = static_cast<int64_t>(mpfr_get_exp(x)) + mpfr_get_exp(y) - lead;
  const bool negative = mpfr_signbit(x) != mpfr_signbit(y);
  // When the bits between the two rounding points are neither all zeros nor
  // all ones, the first rounding can neither reach the second one's rounding
  // bit nor leave a tie there: the result is the product rounded once, by
  // that bit. Otherwise the general path rounds twice.
  mp_limb_t any = 0;
  bool ones = true;
  for (size_t i = 0; i < c.words; ++i) {
    const mp_limb_t bits = product[c.first_word + i] & c.masks[i];
    any |= bits;
    ones = ones && bits == c.masks[i];
  }
  if (any == 0 || ones) return finish(r, negative, exponent, product, 2 * n, lead);
  // The kept bits are the top words, moved up past a leading zero, plus one
  // unit when the rounding bit is set; a carry out of them leaves the next
  // power of two. Both choices go without branches: they are coin flips.
  mp_limb_t out[kMaxWords];
  const mp_limb_t* top = product + n;
  const mp_limb_t* below = product + (n - 1);  // each top word's lower neighbour
  const mp_limb_t low_in = mp_limb_t{0} - lead;  // all ones when lead is 1
  for (size_t i = 0; i < n; ++i) out[i] = (top[i] << lead) | ((below[i] >> 63) & low_in);
  out[0] &= spare_keep_;
  const mp_limb_t up = (product[c.round_word] & c.round_mask) != 0 ? 1 : 0;
  mp_limb_t carry = up << spare_;
  out[0] += carry;
  carry = out[0] < carry ? 1 : 0;
  for (size_t i = 1; carry != 0 && i < n; ++i) {
    out[i] += 1;
    carry = out[i] == 0 ? 1 : 0;
  }
  if (carry != 0) {
    out[n - 1] = kTopBit;
    ++exponent;
  }
  if (exponent < emin_ || exponent > emax_) return false;
  if (mpfr_get_prec(r.raw()) != prec_) r.set_precision(prec_);
  mp_limb_t* stored = r.limbs();
  for (size_t i = 0; i < n; ++i) stored[i] = out[i];
  mpfr_custom_init_set(r.raw(), negative ? -MPFR_REGULAR_KIND : MPFR_REGULAR_KIND, exponent, prec_, stored);
  return true;
}

bool MpRun::mul_full_any(MpCell& r, mpfr_srcptr x, mpfr_srcptr y) {
  switch (words_) {
    case 2: return mul_full<2>(r, x, y);
    case 3: return mul_full<3>(r, x, y);
    case 4: return mul_full<4>(r, x, y);
    case 5: return mul_full<5>(r, x, y);
    case 6: return mul_full<6>(r, x, y);
    case 7: return mul_full<7>(r, x, y);
    case 8: return mul_full<8>(r, x, y);
    default: return mul_full<0>(r, x, y);
  }
}

bool MpRun::power_of_two(mpfr_srcptr x) const {
  const size_t n = words_of(x);
  const mp_limb_t* m = significand(x);
  if (m[n - 1] != kTopBit) return false;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (m[i] != 0) return false;
  }
  return true;
}

bool MpRun::scaled(MpCell& r, const MpCell& a, int64_t exponent, bool negative) {
  mpfr_srcptr x = a.raw();
  if (!mpfr_regular_p(x) || mpfr_get_prec(x) > prec_) return false;
  exponent += mpfr_get_exp(x);
  if (exponent < emin_ || exponent > emax_) return false;
  // The value fits the run's precision: its words at the top, zeros below.
  const size_t k = words_of(x);
  const mp_limb_t* m = significand(x);
  mp_limb_t out[kMaxWords];
  for (size_t i = 0; i < words_; ++i) out[i] = i + k >= words_ ? m[i + k - words_] : 0;
  commit(r, negative != mpfr_signbit(x), exponent, out);
  return true;
}

void MpRun::mul(MpCell& r, const MpCell& a, const MpCell& b) {
  mpfr_srcptr x = a.raw();
  mpfr_srcptr y = b.raw();
  if (exact_paths_ && mpfr_regular_p(x) && mpfr_regular_p(y)) {
    // A factor 2^k moves the other's exponent: exactly its value, when that
    // fits the run's precision, whatever the roundings.
    if (power_of_two(x) && scaled(r, b, mpfr_get_exp(x) - 1, mpfr_signbit(x))) return;
    if (power_of_two(y) && scaled(r, a, mpfr_get_exp(y) - 1, mpfr_signbit(y))) return;
    const bool full = full_products_ && words_of(x) == words_ && words_of(y) == words_;
    if (full ? mul_full_any(r, x, y) : mul_exact(r, a, b)) return;
  }
  mpfr_mul(wide_.raw(), x, y, MPFR_RNDN);
  round_into(r);
}

bool MpRun::div(MpCell& r, const MpCell& a, const MpCell& b) {
  if (mpfr_zero_p(b.raw())) return false;
  // A divisor 2^k moves the dividend's exponent.
  if (exact_paths_ && mpfr_regular_p(b.raw()) && power_of_two(b.raw()) && scaled(r, a, 1 - mpfr_get_exp(b.raw()), mpfr_signbit(b.raw()))) return true;
  mpfr_div(wide_.raw(), a.raw(), b.raw(), MPFR_RNDN);
  round_into(r);
  return true;
}

void MpRun::rational(MpCell& r, const Rational& c) {
  // mpf(n) and the converted divisor are first rounded to the conversion
  // width, max(64, precision) in whole words (exact for 64-bit integers);
  // mpf(n) is then rounded to the precision.
  const mpfr_prec_t conversion = static_cast<mpfr_prec_t>(mp_detail::word_bits(std::max<uint64_t>(64, bits_)));
  MpCell numerator(conversion);
  MpCell denominator(conversion);
  mpfr_set_z(numerator.raw(), c.num_raw(), MPFR_RNDN);
  mpfr_set_z(denominator.raw(), c.den_raw(), MPFR_RNDN);
  MpCell mpf_numerator(static_cast<uint64_t>(prec_));
  mpfr_set(mpf_numerator.raw(), numerator.raw(), MPFR_RNDN);
  (void)div(r, mpf_numerator, denominator);
}

MpCell mp_cell(double x) {
  MpCell r(64);
  mpfr_set_d(r.raw(), x, MPFR_RNDN);
  return exact_cell(r.raw());
}

MpCell mp_cell_zero() {
  MpCell r(64);
  mpfr_set_zero(r.raw(), 1);
  return r;
}

void mp_cell_copy(MpCell& r, const MpCell& a) {
  if (&r == &a) return;
  if (mpfr_get_prec(r.raw()) != mpfr_get_prec(a.raw())) r.set_precision(mpfr_get_prec(a.raw()));
  mpfr_set(r.raw(), a.raw(), MPFR_RNDN);
}

void mp_cell_widen(MpCell& x, uint64_t bits) {
  if (static_cast<uint64_t>(mpfr_get_prec(x.raw())) >= bits) return;
  MpCell wider(bits);
  mpfr_set(wider.raw(), x.raw(), MPFR_RNDN);  // exact: more bits than the value has
  x = std::move(wider);
}

PyResultOf<MpCell> mp_cell_of(const PyValue& v) {
  switch (v.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::Float:
      // 64 bits hold every int and double exactly.
      return exact_cell(value_to_mpfloat(v)->raw());
    case PyKind::Mpf:
      return exact_cell(value_mpf(v).raw());
    default:
      return py_type_error("cannot create mpf from this value");
  }
}

PyValue mp_cell_value(const MpCell& x) {
  MpFloat f(static_cast<uint64_t>(mpfr_get_prec(x.raw())));
  mpfr_set(f.raw(), x.raw(), MPFR_RNDN);  // exact: whole words hold at least as many bits
  return PyValue::from_box(PyKind::Mpf, new MpfBox(std::move(f)));
}

}  // namespace vq
