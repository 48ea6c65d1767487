// Exact rationals of expressions: two machine words while both parts fit,
// GMP beyond. Every small operation checks overflow and widens.
#include <climits>
#include <numeric>

#include "base/small_rational.h"
#include "symbolic/sym.h"

namespace vq {

namespace {

using i128 = __int128;

// Keeps each rational in one of two forms, a reduced pair n_/d_ with positive d_ or a GMP value in
// big_, and moves between them as results grow or shrink. Sums and products try the small helpers
// first and fall back to GMP when those report failure; from_big then narrows whatever fits again.
// Equality depends on this single form per value. INT64_MIN is kept out of the small form, so a
// small numerator can always be negated.
uint64_t uabs(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Both parts of a non-big value as GMP integers.
void set_rational(mpq_ptr q, int64_t n, int64_t d) { mpq_set_si(q, n, static_cast<unsigned long>(d)); }

SmallRational small_of(const SymNum& x) { return {x.small_num(), x.small_den()}; }

}  // namespace

// Stores the parts unchecked, so q must already be in lowest terms with a positive denominator.
SymNum SymNum::from_small(SmallRational q) {
  SymNum r;
  r.n_ = q.num;
  r.d_ = q.den;
  return r;
}

SymNum::SymNum(int64_t n) {
  if (n == INT64_MIN) {
    big_.emplace(n);
  } else {
    n_ = n;
  }
}

SymNum::SymNum(Rational q) { *this = from_big(std::move(q)); }
SymNum::SymNum(const BigInt& n) { *this = from_big(Rational(n)); }

SymNum SymNum::from_big(Rational q) {
  SymNum r;
  mpz_srcptr n = q.num_raw();
  mpz_srcptr d = q.den_raw();
  // Arithmetic beyond machine words costs by the words of its result.
  sym_detail::work_steps += 1 + mpz_size(n) + mpz_size(d);
  if (mpz_fits_slong_p(n) && mpz_fits_slong_p(d)) {
    long nv = mpz_get_si(n);
    // LONG_MIN passes the fit test but stays big, as in the int64_t constructor. The denominator
    // is positive and needs no such check.
    if (nv != LONG_MIN) {
      r.n_ = nv;
      r.d_ = mpz_get_si(d);
      return r;
    }
  }
  r.big_.emplace(std::move(q));
  return r;
}

SymNum SymNum::ratio(int64_t n, int64_t d) {
  // Neither part could be negated below if it were INT64_MIN, so these go through GMP.
  if (n == INT64_MIN || d == INT64_MIN) return ratio(BigInt(n), BigInt(d));
  if (d < 0) {
    n = -n;
    d = -d;
  }
  // Dividing by the gcd makes the form unique: ratio(6, -4) becomes -6/4, g is 2, and -3/2 is
  // stored. Zero ends as 0/1, since gcd(0, d) is d. d must not be zero.
  int64_t g = static_cast<int64_t>(std::gcd(uabs(n), static_cast<uint64_t>(d)));
  SymNum r;
  r.n_ = n / g;
  r.d_ = d / g;
  return r;
}

SymNum SymNum::ratio(const BigInt& n, const BigInt& d) { return from_big(Rational(n, d)); }

Rational SymNum::to_rational() const {
  if (big_) return *big_;
  Rational q;
  set_rational(q.raw(), n_, d_);
  return q;
}

BigInt SymNum::num() const { return big_ ? big_->num() : BigInt(n_); }
BigInt SymNum::den() const { return big_ ? big_->den() : BigInt(d_); }

int SymNum::sign() const {
  if (big_) return big_->sign();
  return (n_ > 0) - (n_ < 0);
}

bool SymNum::is_integer() const { return big_ ? big_->is_integer() : d_ == 1; }

double SymNum::to_double() const { return big_ ? big_->to_double() : to_rational().to_double(); }

std::string SymNum::to_string() const {
  if (big_) return big_->to_string();
  return d_ == 1 ? std::to_string(n_) : std::to_string(n_) + "/" + std::to_string(d_);
}

SymNum SymNum::operator-() const {
  if (big_) return from_big(-*big_);
  SymNum r;
  r.n_ = -n_;
  r.d_ = d_;
  return r;
}

SymNum SymNum::abs() const { return sign() < 0 ? -*this : *this; }

SymNum SymNum::inverse() const {
  if (big_) return from_big(big_->inverse());
  return from_small(small_rational_inverse(small_of(*this)));
}

SymNum operator+(const SymNum& a, const SymNum& b) {
  // The big_ tests must come first, because small_of reads the machine words, which hold the value
  // only when big_ is empty.
  if (SmallRational sum; !a.big_ && !b.big_ && small_rational_sum(small_of(a), small_of(b), sum))
    return SymNum::from_small(sum);
  // The result may narrow again: 2**63 is big, but adding -1 gives 2**63 - 1, which from_big
  // stores small.
  return SymNum::from_big(a.to_rational() + b.to_rational());
}

SymNum operator-(const SymNum& a, const SymNum& b) { return a + (-b); }

SymNum operator*(const SymNum& a, const SymNum& b) {
  if (SmallRational product; !a.big_ && !b.big_ && small_rational_product(small_of(a), small_of(b), product))
    return SymNum::from_small(product);
  return SymNum::from_big(a.to_rational() * b.to_rational());
}

// Goes through the inverse, so b must not be zero.
SymNum operator/(const SymNum& a, const SymNum& b) { return a * b.inverse(); }

bool operator==(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) return a.n_ == b.n_ && a.d_ == b.d_;
  if (a.big_ && b.big_) return *a.big_ == *b.big_;
  return false;  // a value that fits is always kept small
}

std::strong_ordering operator<=>(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) {
    if (a.d_ == b.d_) return a.n_ <=> b.n_;
    // Cross-multiplying keeps the order because denominators are positive: 1/2 against 2/3
    // compares 3 with 4. Each product of two 64-bit parts fits in 128 bits.
    i128 l = static_cast<i128>(a.n_) * b.d_;
    i128 r = static_cast<i128>(b.n_) * a.d_;
    return l < r ? std::strong_ordering::less : l > r ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  return a.to_rational() <=> b.to_rational();
}

SymNum rational_abs(const SymNum& c) { return c.abs(); }

}  // namespace vq
