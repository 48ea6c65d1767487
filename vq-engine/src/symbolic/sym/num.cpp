// Exact rationals of expressions: two machine words while both parts fit,
// GMP beyond. Every small operation checks overflow and widens.
#include <climits>
#include <numeric>

#include "symbolic/sym.h"

namespace vq {

namespace {

using i128 = __int128;

bool fits_small(i128 v) { return v > INT64_MIN && v <= INT64_MAX; }

uint64_t uabs(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// Both parts of a non-big value as GMP integers.
void set_rational(mpq_ptr q, int64_t n, int64_t d) { mpq_set_si(q, n, static_cast<unsigned long>(d)); }

}  // namespace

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
  if (mpz_fits_slong_p(n) && mpz_fits_slong_p(d)) {
    long nv = mpz_get_si(n);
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
  if (n == INT64_MIN || d == INT64_MIN) return ratio(BigInt(n), BigInt(d));
  if (d < 0) {
    n = -n;
    d = -d;
  }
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
  return ratio(d_, n_);
}

SymNum operator+(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) {
    if (a.d_ == 1 && b.d_ == 1) {
      int64_t s;
      if (!__builtin_add_overflow(a.n_, b.n_, &s) && s != INT64_MIN) return SymNum(s);
    } else {
      // With g = gcd(da, db), the sum na*(db/g) + nb*(da/g) over da*db/g can
      // only share factors of g with its denominator.
      int64_t g = static_cast<int64_t>(std::gcd(static_cast<uint64_t>(a.d_), static_cast<uint64_t>(b.d_)));
      i128 t = static_cast<i128>(a.n_) * (b.d_ / g) + static_cast<i128>(b.n_) * (a.d_ / g);
      int64_t tm = static_cast<int64_t>(t % g);
      int64_t g2 = static_cast<int64_t>(std::gcd(uabs(tm), static_cast<uint64_t>(g)));
      i128 n = t / g2;
      i128 d = static_cast<i128>(a.d_ / g) * (b.d_ / g2);
      if (fits_small(n) && fits_small(d)) {
        SymNum r;
        r.n_ = static_cast<int64_t>(n);
        r.d_ = n == 0 ? 1 : static_cast<int64_t>(d);
        return r;
      }
    }
  }
  return SymNum::from_big(a.to_rational() + b.to_rational());
}

SymNum operator-(const SymNum& a, const SymNum& b) { return a + (-b); }

SymNum operator*(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) {
    int64_t g1 = static_cast<int64_t>(std::gcd(uabs(a.n_), static_cast<uint64_t>(b.d_)));
    int64_t g2 = static_cast<int64_t>(std::gcd(uabs(b.n_), static_cast<uint64_t>(a.d_)));
    int64_t n, d;
    if (!__builtin_mul_overflow(a.n_ / g1, b.n_ / g2, &n) && !__builtin_mul_overflow(a.d_ / g2, b.d_ / g1, &d) &&
        n != INT64_MIN) {
      SymNum r;
      r.n_ = n;
      r.d_ = n == 0 ? 1 : d;
      return r;
    }
  }
  return SymNum::from_big(a.to_rational() * b.to_rational());
}

SymNum operator/(const SymNum& a, const SymNum& b) { return a * b.inverse(); }

bool operator==(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) return a.n_ == b.n_ && a.d_ == b.d_;
  if (a.big_ && b.big_) return *a.big_ == *b.big_;
  return false;  // a value that fits is always kept small
}

std::strong_ordering operator<=>(const SymNum& a, const SymNum& b) {
  if (!a.big_ && !b.big_) {
    if (a.d_ == b.d_) return a.n_ <=> b.n_;
    i128 l = static_cast<i128>(a.n_) * b.d_;
    i128 r = static_cast<i128>(b.n_) * a.d_;
    return l < r ? std::strong_ordering::less : l > r ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  return a.to_rational() <=> b.to_rational();
}

SymNum rational_abs(const SymNum& c) { return c.abs(); }

}  // namespace vq
