// Canonical powers: special values, trivial exponents and bases, powers of E
// and of absolute values, exact powers of rationals with integer roots taken
// out, integer powers of exponentials, powers and products.
#include <algorithm>
#include <cmath>
#include <vector>

#include "symbolic/sym.h"

namespace vq {

namespace {

bool is_number(const SymExpr& e) { return e.is(SymTag::Number); }

bool is_even_integer(const SymNum& e) {
  if (!e.is_integer()) return false;
  if (e.is_small()) return e.small_num() % 2 == 0;
  return mpz_even_p(e.big()->num_raw()) != 0;
}

// log2 of the larger of |numerator| and denominator.
double magnitude_log2(const SymNum& q) {
  auto log2_of = [](const BigInt& z) {
    if (z.is_zero()) return 0.0;
    long exp = 0;
    double m = mpz_get_d_2exp(&exp, z.raw());
    return static_cast<double>(exp) + std::log2(std::fabs(m));
  };
  return std::max(log2_of(q.num()), log2_of(q.den()));
}

// True when base**m, with m the magnitude of the exponent, stays within the
// bit limit. Without this bound a chain such as ((10**8)**8)**8... builds
// numbers of gigabytes.
bool within_power_limit(const SymNum& base, uint64_t m) {
  return magnitude_log2(base) * static_cast<double>(m) <= static_cast<double>(kSymMaxPowerBits);
}

// (num/den)**m for m >= 0, exact; the parts stay coprime.
SymNum pow_exact(const SymNum& q, uint64_t m) {
  BigInt n = BigInt::pow(q.num(), m);
  BigInt d = BigInt::pow(q.den(), m);
  return SymNum::ratio(n, d);
}

// base**k for a signed k; base is not zero when k < 0.
SymNum pow_signed(const SymNum& base, int64_t k) {
  uint64_t m = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  return pow_exact(k < 0 ? base.inverse() : base, m);
}

SymExpr number_pow_node(const BigInt& base, const SymNum& exponent) {
  return sym_raw_node(SymTag::Pow, {sym_num(SymNum(base)), sym_num(exponent)});
}

}  // namespace

namespace {

// Trial division looks at the factors below this bound.
constexpr uint64_t kTrialBound = 100000;

// The primes below kTrialBound, in order, and their product.
struct SmallPrimes {
  std::vector<uint32_t> primes;
  BigInt product;
};

const SmallPrimes& small_primes() {
  static const SmallPrimes table = [] {
    SmallPrimes t;
    std::vector<bool> composite(kTrialBound, false);
    for (uint64_t d = 2; d < kTrialBound; ++d) {
      if (composite[d]) continue;
      t.primes.push_back(static_cast<uint32_t>(d));
      for (uint64_t m = d * d; m < kTrialBound; m += d) composite[m] = true;
    }
    mpz_primorial_ui(t.product.raw(), kTrialBound - 1);
    return t;
  }();
  return table;
}

}  // namespace

std::pair<BigInt, BigInt> split_perfect_power(const BigInt& n, uint64_t q) {
  BigInt a(1);
  BigInt r = n;
  // Only a prime below the bound can take out a q-th power: a composite's
  // prime factors go before it, and it never divides what they leave. And
  // only one that divides n can: the primes that divide both n and their
  // product (without their powers) are the ones tried, in order, and once
  // every one of them is out nothing further divides.
  const SmallPrimes& small = small_primes();
  BigInt common;
  mpz_gcd(common.raw(), r.raw(), small.product.raw());
  for (const uint32_t d : small.primes) {
    if (mpz_cmp_ui(common.raw(), 1) == 0) break;
    if (mpz_cmp_ui(r.raw(), static_cast<uint64_t>(d) * d) < 0) break;
    // Once d**q exceeds r no larger d can divide it either; without this
    // stop a huge q (1000**(1/1000000007)) would build d**q of gigabytes.
    uint64_t dbits = 64 - static_cast<uint64_t>(__builtin_clzll(d));
    if (static_cast<unsigned __int128>(dbits - 1) * q >= r.bit_length()) break;
    if (!mpz_divisible_ui_p(common.raw(), d)) continue;
    mpz_divexact_ui(common.raw(), common.raw(), d);
    BigInt dq = BigInt::pow(BigInt(static_cast<int64_t>(d)), q);
    while (mpz_divisible_p(r.raw(), dq.raw())) {
      mpz_divexact(r.raw(), r.raw(), dq.raw());
      a *= BigInt(static_cast<int64_t>(d));
    }
  }
  // r < 2**q has no q-th root above 1; otherwise test for an exact root.
  if (r > BigInt(1) && r.bit_length() > q) {
    BigInt s;
    if (mpz_root(s.raw(), r.raw(), q) != 0) {
      a *= s;
      r = BigInt(1);
    }
  }
  return {a, r};
}

std::optional<SymExpr> rational_pow_exact(const SymNum& base, const SymNum& exponent) {
  if (exponent.is_integer()) {
    BigInt nb = exponent.num();
    if (!nb.fits_i64()) return std::nullopt;
    int64_t n = nb.to_i64();
    if (base.is_zero()) return n > 0 ? sym_int(0) : sym_zoo();
    if (base.is_one()) return sym_int(1);
    if (base.is_minus_one()) return sym_int(n % 2 == 0 ? 1 : -1);
    uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    if (!within_power_limit(base, m)) return std::nullopt;
    return sym_num(pow_signed(base, n));
  }

  BigInt p = exponent.num();
  BigInt qb = exponent.den();
  if (base.is_zero()) return p.sign() > 0 ? sym_int(0) : sym_zoo();
  if (base.sign() < 0) return std::nullopt;  // (-8)**(1/3) stays a power
  if (qb.bit_length() > 32) return std::nullopt;
  uint64_t q = static_cast<uint64_t>(qb.to_i64());
  BigInt kb = floor_div(p, qb);
  if (!kb.fits_i64()) return std::nullopt;
  int64_t k = kb.to_i64();
  uint64_t r = static_cast<uint64_t>((p - kb * qb).to_i64());  // 0 < r < q
  uint64_t km = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  if (!within_power_limit(base, km + 1)) return std::nullopt;

  SymNum c = pow_signed(base, k);
  auto [big_a, rest_a] = split_perfect_power(base.num(), q);
  auto [big_b, rest_b] = split_perfect_power(base.den(), q);
  c = c * SymNum::ratio(BigInt::pow(big_a, r), BigInt::pow(big_b, r));

  SymNum frac = SymNum::ratio(BigInt(static_cast<int64_t>(r)), qb);
  std::vector<SymExpr> leftovers;
  if (rest_a != BigInt(1)) leftovers.push_back(number_pow_node(rest_a, frac));
  if (rest_b != BigInt(1)) leftovers.push_back(number_pow_node(rest_b, -frac));
  if (leftovers.empty()) return sym_num(c);
  if (leftovers.size() == 1) return scale_term(c, leftovers[0]);
  // The two leftovers go in canonical (base) order, as any later product
  // would put them, so that rebuilding the product gives the same form.
  if (sym_cmp(leftovers[1], leftovers[0]) < 0) std::swap(leftovers[0], leftovers[1]);
  return scale_term(c, sym_raw_node(SymTag::Mul, std::move(leftovers)));
}

SymExpr sym_pow(SymExpr base, SymExpr exponent) {
  if (base.is(SymTag::Nan) || exponent.is(SymTag::Nan)) return sym_nan();
  if (is_number(exponent) && exponent.num().is_zero()) return sym_int(1);
  if (is_number(exponent) && exponent.num().is_one()) return base;
  if (sym_is_one(base)) return sym_int(1);
  if (base.is(SymTag::E)) return sym_apply(SymFunc::Exp, std::move(exponent));
  if (base.is(SymTag::Zoo)) {
    if (!is_number(exponent)) return sym_nan();
    return exponent.num().sign() > 0 ? sym_zoo() : sym_int(0);
  }
  if (is_number(exponent)) {
    const SymNum& e = exponent.num();
    if (base.is(SymTag::Func) && base.func() == SymFunc::Abs && is_even_integer(e))
      return sym_pow(base.arg(), std::move(exponent));
    if (base.is(SymTag::Pow) && e == SymNum::ratio(1, 2) && is_number(base.exponent())) {
      const SymNum& k = base.exponent().num();
      // sqrt(x**2) is Abs(x) only for a base that may be negative; a
      // constant such as pi**2 keeps its root.
      if (k.sign() > 0 && is_even_integer(k) && !sym_is_constant(base.base()))
        return sym_pow(sym_apply(SymFunc::Abs, base.base()), sym_num(k * SymNum::ratio(1, 2)));
    }
    if (is_number(base)) {
      if (auto exact = rational_pow_exact(base.num(), e)) return *exact;
      if (base.num().is_zero()) return e.sign() > 0 ? sym_int(0) : sym_zoo();
    } else if (e.is_integer()) {
      if (base.is(SymTag::Func) && base.func() == SymFunc::Exp)
        return sym_apply(SymFunc::Exp, sym_mul2(base.arg(), exponent));
      if (base.is(SymTag::Pow)) return sym_pow(base.base(), sym_mul2(base.exponent(), exponent));
      if (base.is(SymTag::Mul)) {
        std::vector<SymExpr> fs;
        fs.reserve(base.args().size());
        for (const SymExpr& f : base.args()) fs.push_back(sym_pow(f, exponent));
        return sym_mul(std::move(fs));
      }
    }
  }
  return sym_raw_node(SymTag::Pow, {std::move(base), std::move(exponent)});
}

SymExpr sym_div(SymExpr a, SymExpr b) { return sym_mul({std::move(a), sym_pow(std::move(b), sym_int(-1))}); }

SymExpr sym_sqrt(SymExpr x) { return sym_pow(std::move(x), sym_num(SymNum::ratio(1, 2))); }

}  // namespace vq
