#pragma once
// Arbitrary-precision integers and exact rationals with value semantics, over
// GMP. Conversions to double round to nearest with ties to even (GMP's own
// mpz_get_d and mpq_get_d truncate, so they are not used for that).
#include <gmp.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vq {

class BigInt {
 public:
  BigInt() { mpz_init(v_); }
  BigInt(int64_t n);  // NOLINT: implicit from machine integers is intended
  BigInt(int n) : BigInt(static_cast<int64_t>(n)) {}
  BigInt(const BigInt& o) { mpz_init_set(v_, o.v_); }
  BigInt(BigInt&& o) noexcept {
    mpz_init(v_);
    mpz_swap(v_, o.v_);
  }
  explicit BigInt(mpz_srcptr z) { mpz_init_set(v_, z); }
  ~BigInt() { mpz_clear(v_); }
  BigInt& operator=(const BigInt& o) {
    mpz_set(v_, o.v_);
    return *this;
  }
  BigInt& operator=(BigInt&& o) noexcept {
    mpz_swap(v_, o.v_);
    return *this;
  }

  // Reads an optional sign and decimal digits; nothing else is accepted.
  static std::optional<BigInt> from_decimal(std::string_view text);
  // 2**k.
  static BigInt pow2(uint64_t k);
  // base**exp by repeated squaring.
  static BigInt pow(const BigInt& base, uint64_t exp);

  mpz_srcptr raw() const { return v_; }
  mpz_ptr raw() { return v_; }

  int sign() const { return mpz_sgn(v_); }
  bool is_zero() const { return mpz_sgn(v_) == 0; }
  bool is_odd() const { return mpz_odd_p(v_); }
  bool fits_i64() const;
  // The value when fits_i64(); otherwise unspecified.
  int64_t to_i64() const;
  // Number of bits of the magnitude (0 for zero).
  uint64_t bit_length() const;
  // Decimal text with a leading '-' for negative values.
  std::string to_decimal() const;
  // Nearest double, ties to even; +-inf beyond the double range.
  double to_double() const;
  BigInt abs() const;

  BigInt operator-() const;
  friend BigInt operator+(const BigInt& a, const BigInt& b);
  friend BigInt operator-(const BigInt& a, const BigInt& b);
  friend BigInt operator*(const BigInt& a, const BigInt& b);
  BigInt& operator+=(const BigInt& b);
  BigInt& operator-=(const BigInt& b);
  BigInt& operator*=(const BigInt& b);
  BigInt operator<<(uint64_t k) const;
  // Arithmetic shift right (floor division by 2**k).
  BigInt operator>>(uint64_t k) const;

  friend bool operator==(const BigInt& a, const BigInt& b) { return mpz_cmp(a.v_, b.v_) == 0; }
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) {
    int c = mpz_cmp(a.v_, b.v_);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

 private:
  mpz_t v_;
};

// Floor division and the remainder with the sign of the divisor (Python's // and %).
// The divisor must not be zero.
BigInt floor_div(const BigInt& a, const BigInt& b);
BigInt floor_mod(const BigInt& a, const BigInt& b);
// Truncating quotient (toward zero); divisor not zero.
BigInt trunc_div(const BigInt& a, const BigInt& b);
BigInt gcd(const BigInt& a, const BigInt& b);
BigInt lcm(const BigInt& a, const BigInt& b);
// Nearest double of num/den, ties to even, with correct subnormal rounding and
// +-inf on overflow. den must not be zero.
double ratio_to_double(const BigInt& num, const BigInt& den);

// An exact rational in lowest terms with a positive denominator.
class Rational {
 public:
  Rational() { mpq_init(v_); }
  Rational(int64_t n);  // NOLINT: implicit from machine integers is intended
  Rational(int n) : Rational(static_cast<int64_t>(n)) {}
  Rational(const BigInt& n);  // NOLINT
  // num/den reduced; den must not be zero.
  Rational(const BigInt& num, const BigInt& den);
  Rational(const Rational& o) {
    mpq_init(v_);
    mpq_set(v_, o.v_);
  }
  Rational(Rational&& o) noexcept {
    mpq_init(v_);
    mpq_swap(v_, o.v_);
  }
  explicit Rational(mpq_srcptr q) {
    mpq_init(v_);
    mpq_set(v_, q);
  }
  ~Rational() { mpq_clear(v_); }
  Rational& operator=(const Rational& o) {
    mpq_set(v_, o.v_);
    return *this;
  }
  Rational& operator=(Rational&& o) noexcept {
    mpq_swap(v_, o.v_);
    return *this;
  }

  // The exact value of a finite double (0.1 has the denominator 2**55).
  static Rational from_double(double x);

  mpq_srcptr raw() const { return v_; }
  mpq_ptr raw() { return v_; }
  BigInt num() const { return BigInt(mpq_numref(v_)); }
  BigInt den() const { return BigInt(mpq_denref(v_)); }
  mpz_srcptr num_raw() const { return mpq_numref(v_); }
  mpz_srcptr den_raw() const { return mpq_denref(v_); }

  int sign() const { return mpq_sgn(v_); }
  bool is_zero() const { return mpq_sgn(v_) == 0; }
  bool is_integer() const { return mpz_cmp_ui(mpq_denref(v_), 1) == 0; }
  bool is_one() const { return mpq_cmp_ui(v_, 1, 1) == 0; }
  // Nearest double, ties to even.
  double to_double() const;
  // "n" for integers, "n/d" otherwise.
  std::string to_string() const;
  Rational abs() const;
  Rational inverse() const;  // must not be zero

  Rational operator-() const;
  friend Rational operator+(const Rational& a, const Rational& b);
  friend Rational operator-(const Rational& a, const Rational& b);
  friend Rational operator*(const Rational& a, const Rational& b);
  // b must not be zero.
  friend Rational operator/(const Rational& a, const Rational& b);
  Rational& operator+=(const Rational& b);
  Rational& operator-=(const Rational& b);
  Rational& operator*=(const Rational& b);

  friend bool operator==(const Rational& a, const Rational& b) { return mpq_equal(a.v_, b.v_) != 0; }
  friend std::strong_ordering operator<=>(const Rational& a, const Rational& b) {
    int c = mpq_cmp(a.v_, b.v_);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }

 private:
  mpq_t v_;
};

}  // namespace vq
