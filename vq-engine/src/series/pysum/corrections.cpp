// Exact corrections of the closed forms: runs of terms
// C (-1)**s r**s / (P + Q s)**j added to a summation's constant, the size of
// the constant checked after each. Added one by one, every addition costs
// the size of the constant, and a run of 100,000 terms on a constant of a
// million bits costs seconds. Here the denominators P + Q s are factored by a
// sieve along their progression, and a run is summed over its least common
// denominator: without a ratio, as a sum over the large primes (each in few
// denominators) of fractions with coprime denominators; with one, by halves
// over the least common denominators of the halves. No partial sum is much
// larger than the result.
//
// The checks see the constant after every term. Its size is bounded from
// above by what is known of its denominator (the accumulator's profile) and
// of the terms' magnitudes, and the bound only grows along a run, so every
// term before the bound first passes the limit is safe. A run that is safe to
// its end is kept pending: runs over the same denominators are summed
// together when the constant is settled. A run whose end value is surely too
// large (a lower bound from the exact powers of primes in its denominator)
// fails at once. Otherwise the exact end value is formed; when it is too
// large the run fails as it would have, and else the terms from where the
// bound passed the limit are added one by one with their checks.
#include <gmp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "series/pysum.h"

namespace vq {

namespace {

constexpr uint64_t kMaxCorrectionBits = 1000000;
constexpr uint64_t kMaxPowerBits = 4000000;
// The factors of the terms' denominators are sieved up to this bound; a
// cofactor left above it counts as one factor of its own.
constexpr uint64_t kSieveLimit = uint64_t{1} << 20;
// Denominators up to this size are factored; beyond it a run is added one by one.
constexpr uint64_t kMaxFactored = uint64_t{1} << 62;
// Factors below this are counted in arrays, larger ones in hash maps.
constexpr uint64_t kDenseFactors = uint64_t{1} << 21;
// Bits added to the size bounds for the rounding of their double arithmetic.
constexpr double kBoundSlack = 16.0;

constexpr double kNoMagnitude = -std::numeric_limits<double>::infinity();

using FactorList = std::vector<std::pair<uint64_t, uint32_t>>;  // (factor, exponent), by factor

uint64_t bits_of(mpz_srcptr z) { return mpz_sgn(z) == 0 ? 0 : mpz_sizeinbase(z, 2); }

// log2 |z| for z != 0, to a few units in the last place.
double log2_abs(mpz_srcptr z) {
  long e = 0;
  const double m = mpz_get_d_2exp(&e, z);
  return std::log2(std::fabs(m)) + static_cast<double>(e);
}

// log2 |q|, kNoMagnitude for 0.
double log2_abs(const Rational& q) {
  return q.is_zero() ? kNoMagnitude : log2_abs(q.num_raw()) - log2_abs(q.den_raw());
}

// log2(2**a + 2**b).
double log2_add(double a, double b) {
  if (a < b) std::swap(a, b);
  if (b == kNoMagnitude) return a;
  return a + std::log2(1.0 + std::exp2(b - a));
}

// ---- The steps of a run and the factors of their denominators ----

}  // namespace

// The steps s = first .. last of a run whose denominators P + Q s fit in
// machine words, with the factors of every |P + Q s|.
struct CorrectionSteps {
  BigInt P, Q;
  int64_t first = 0, last = -1;
  int64_t w0 = 0, q = 0;        // P + Q s = w0 + q (s - first)
  std::vector<uint32_t> start;  // the factors of step i are factors[start[i] .. start[i + 1])
  FactorList factors;
  // Every factor up to this bound was sieved out; a cofactor above it is a
  // prime when below its square.
  uint64_t sieve_bound = 0;

  size_t count() const { return static_cast<size_t>(last - first + 1); }
  int64_t w(size_t i) const { return w0 + q * static_cast<int64_t>(i); }
};

namespace {

using Steps = CorrectionSteps;

// The primes up to n.
std::vector<uint32_t> primes_to(uint64_t n) {
  std::vector<uint32_t> out;
  if (n < 2) return out;
  std::vector<bool> composite(n + 1, false);
  for (uint64_t p = 2; p <= n; ++p) {
    if (composite[p]) continue;
    out.push_back(static_cast<uint32_t>(p));
    for (uint64_t m = p * p; m <= n; m += p) composite[m] = true;
  }
  return out;
}

// a**-1 mod m for a coprime to m.
int64_t inverse_mod(int64_t a, int64_t m) {
  int64_t r0 = m, r1 = a % m, t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t k = r0 / r1;
    std::tie(r0, r1) = std::pair(r1, r0 - k * r1);
    std::tie(t0, t1) = std::pair(t1, t0 - k * t1);
  }
  return ((t0 % m) + m) % m;
}

uint64_t isqrt(uint64_t n) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r;
}

// The factors of |P + Q s| for s = first .. last by a sieve along the
// progression; nothing when the values leave machine words. Runs over the
// same steps follow one another (one per order of a pole), so the last
// factorization is kept in `last_factored`.
std::shared_ptr<const Steps> factor_steps(std::shared_ptr<const Steps>& last_factored, const BigInt& P,
                                          const BigInt& Q, int64_t first, int64_t last) {
  if (last_factored && last_factored->P == P && last_factored->Q == Q && last_factored->first == first &&
      last_factored->last == last)
    return last_factored;
  auto t = std::make_shared<Steps>();
  t->P = P;
  t->Q = Q;
  t->first = first;
  t->last = last;
  const BigInt w_first = P + Q * BigInt(first);
  const BigInt w_last = P + Q * BigInt(last);
  const BigInt limit(static_cast<int64_t>(kMaxFactored));
  for (const BigInt* x : {&w_first, &w_last, &Q})
    if (!x->fits_i64() || x->abs() > limit) return nullptr;
  t->w0 = w_first.to_i64();
  t->q = Q.to_i64();
  const size_t n = t->count();
  std::vector<uint64_t> rest(n);
  uint64_t largest = 0;
  for (size_t i = 0; i < n; ++i) {
    const int64_t w = t->w(i);
    if (w == 0) return nullptr;
    rest[i] = static_cast<uint64_t>(w < 0 ? -w : w);
    largest = std::max(largest, rest[i]);
  }
  struct Found {
    uint32_t index;
    uint32_t exponent;
    uint64_t factor;
  };
  std::vector<Found> found;
  found.reserve(n * 4);
  t->sieve_bound = std::min(kSieveLimit, isqrt(largest));
  for (uint32_t p : primes_to(t->sieve_bound)) {
    const auto ip = static_cast<int64_t>(p);
    const int64_t r = ((t->w0 % ip) + ip) % ip;
    const int64_t qp = ((t->q % ip) + ip) % ip;
    size_t i0 = 0, step = p;
    if (qp == 0) {
      if (r != 0) continue;
      step = 1;
    } else {
      i0 = static_cast<size_t>(((ip - r) % ip) * inverse_mod(qp, ip) % ip);
    }
    for (size_t i = i0; i < n; i += step) {
      uint32_t e = 0;
      while (rest[i] % p == 0) {
        rest[i] /= p;
        ++e;
      }
      if (e > 0) found.push_back({static_cast<uint32_t>(i), e, p});
    }
  }
  for (size_t i = 0; i < n; ++i)
    if (rest[i] > 1) found.push_back({static_cast<uint32_t>(i), 1, rest[i]});
  // By step, each step's factors in the order found: the primes ascending,
  // then the cofactor, which is larger than every prime sieved.
  t->start.assign(n + 1, 0);
  for (const Found& f : found) ++t->start[f.index + 1];
  for (size_t i = 0; i < n; ++i) t->start[i + 1] += t->start[i];
  t->factors.resize(found.size());
  std::vector<uint32_t> fill(t->start.begin(), t->start.end() - 1);
  for (const Found& f : found) t->factors[fill[f.index]++] = {f.factor, f.exponent};
  last_factored = t;
  return t;
}

// ---- Runs summed over common denominators ----

// Runs with one P, Q, ratio and sign pattern, over the union of their
// steps: the term of step s is a(s) (-1)**s ratio**s / (scale w(s)**J), J the
// largest order, where a(s) = sum over the orders j of c_j w(s)**(J - j) and
// the integers c_j / scale add up the runs' C_j of that step.
struct TermGroup {
  std::shared_ptr<const Steps> steps;
  bool alternate = false;
  bool geometric = false;
  BigInt u = BigInt(1), v = BigInt(1);  // ratio = u / v
  int64_t J = 1;
  BigInt scale = BigInt(1);
  struct Segment {
    size_t begin, end;                // step indices
    std::vector<BigInt> coefficients;  // c_1 .. c_J
    bool single = false;              // only c_J is nonzero: a(s) = c_J
  };
  std::vector<Segment> segments;
};

TermGroup make_group(std::shared_ptr<const Steps> steps, const std::vector<const CorrectionRun*>& runs) {
  TermGroup g;
  g.steps = std::move(steps);
  const CorrectionRun& model = *runs.front();
  g.alternate = model.alternate;
  g.geometric = !model.ratio.is_one();
  g.u = model.ratio.num();
  g.v = model.ratio.den();
  for (const CorrectionRun* r : runs)
    for (const auto& [j, C] : r->parts) {
      if (C.is_zero()) continue;
      g.J = std::max(g.J, j);
      g.scale = lcm(g.scale, C.den());
    }
  // Segments between the ends of the runs' ranges.
  std::vector<int64_t> cuts;
  for (const CorrectionRun* r : runs) {
    cuts.push_back(r->first);
    cuts.push_back(r->last + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const Steps& t = *g.steps;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    TermGroup::Segment seg{static_cast<size_t>(cuts[k] - t.first), static_cast<size_t>(cuts[k + 1] - t.first),
                           std::vector<BigInt>(static_cast<size_t>(g.J)), false};
    for (const CorrectionRun* r : runs) {
      if (r->first > cuts[k] || r->last < cuts[k + 1] - 1) continue;
      for (const auto& [j, C] : r->parts)
        if (!C.is_zero()) seg.coefficients[static_cast<size_t>(j - 1)] += C.num() * trunc_div(g.scale, C.den());
    }
    seg.single = std::all_of(seg.coefficients.begin(), seg.coefficients.end() - 1,
                             [](const BigInt& c) { return c.is_zero(); });
    g.segments.push_back(std::move(seg));
  }
  return g;
}

// The product of factor**exponent over the list.
BigInt product_of_powers(const FactorList& list) {
  std::vector<BigInt> chunks;
  uint64_t acc = 1;
  for (const auto& [f, e] : list) {
    for (uint32_t k = 0; k < e; ++k) {
      uint64_t next;
      if (__builtin_mul_overflow(acc, f, &next)) {
        chunks.emplace_back();
        mpz_set_ui(chunks.back().raw(), acc);
        next = f;
      }
      acc = next;
    }
  }
  if (acc != 1 || chunks.empty()) {
    chunks.emplace_back();
    mpz_set_ui(chunks.back().raw(), acc);
  }
  // Pairwise products keep the operands of each multiplication balanced.
  while (chunks.size() > 1) {
    std::vector<BigInt> next;
    next.reserve(chunks.size() / 2 + 1);
    for (size_t i = 0; i + 1 < chunks.size(); i += 2) next.push_back(chunks[i] * chunks[i + 1]);
    if (chunks.size() % 2 == 1) next.push_back(std::move(chunks.back()));
    chunks = std::move(next);
  }
  return std::move(chunks[0]);
}

// The sum over steps [a, c) of a(s) (-1)**s ratio**(s - s_a) / w(s)**J as
// N / (v**(c - a - 1) * product of the denominator's factors).
struct PartialSum {
  BigInt N;
  FactorList den;
};

// Short ranges are summed term by term over the product of their
// denominators, which is only a little larger than their least common
// multiple and needs no factor lists on the way.
constexpr size_t kBlock = 16;

// a(s) of step i with its sign: (-1)**s when alternating, and the sign that
// the J-th power of a negative w(s) gives.
void step_numerator(const TermGroup& g, const TermGroup::Segment& seg, size_t i, BigInt& out) {
  const Steps& t = *g.steps;
  const int64_t s = t.first + static_cast<int64_t>(i);
  const int64_t w = t.w(i);
  if (seg.single) {
    mpz_set(out.raw(), seg.coefficients.back().raw());
  } else {
    // Horner: a = sum of c_j w**(J - j).
    mpz_set_ui(out.raw(), 0);
    for (const BigInt& cj : seg.coefficients) {
      mpz_mul_si(out.raw(), out.raw(), static_cast<long>(w));
      mpz_add(out.raw(), out.raw(), cj.raw());
    }
  }
  if ((g.alternate && s % 2 != 0) != (w < 0 && g.J % 2 != 0)) mpz_neg(out.raw(), out.raw());
}

PartialSum block_sum(const TermGroup& g, size_t& segment, size_t a, size_t c) {
  const Steps& t = *g.steps;
  PartialSum out;
  BigInt D(1), wj, v_power(1), numerator, scratch;
  FactorList all;
  // From the last term back: X_i = a_i / w_i**J + ratio X_(i+1).
  for (size_t i = c; i-- > a;) {
    while (g.segments[segment].begin > i) --segment;
    while (g.segments[segment].end <= i) ++segment;
    step_numerator(g, g.segments[segment], i, numerator);
    const int64_t w = t.w(i);
    mpz_ui_pow_ui(wj.raw(), static_cast<unsigned long>(w < 0 ? -w : w), static_cast<unsigned long>(g.J));
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k)
      all.emplace_back(t.factors[k].first, t.factors[k].second * static_cast<uint32_t>(g.J));
    if (i + 1 == c) {
      mpz_set(out.N.raw(), numerator.raw());
    } else {
      // N' = a v**(m+1) D + u N w**J over v**(m+1) D w**J.
      if (g.geometric) {
        mpz_mul(v_power.raw(), v_power.raw(), g.v.raw());
        mpz_mul(out.N.raw(), out.N.raw(), g.u.raw());
        mpz_mul(scratch.raw(), v_power.raw(), D.raw());
      } else {
        mpz_set(scratch.raw(), D.raw());
      }
      mpz_mul(out.N.raw(), out.N.raw(), wj.raw());
      mpz_addmul(out.N.raw(), numerator.raw(), scratch.raw());
    }
    mpz_mul(D.raw(), D.raw(), wj.raw());
  }
  // D is the product of the w**J: their factors with the exponents added.
  std::sort(all.begin(), all.end());
  for (const auto& [f, e] : all) {
    if (!out.den.empty() && out.den.back().first == f) {
      out.den.back().second += e;
    } else {
      out.den.emplace_back(f, e);
    }
  }
  return out;
}

// Powers of the ratio's numerator and denominator by exponent: the halves
// of one level have at most two lengths.
struct RatioPowers {
  const TermGroup& g;
  std::unordered_map<size_t, BigInt> of_u, of_v;
  const BigInt& u(size_t k) { return power(of_u, g.u, k); }
  const BigInt& v(size_t k) { return power(of_v, g.v, k); }
  static const BigInt& power(std::unordered_map<size_t, BigInt>& known, const BigInt& x, size_t k) {
    auto found = known.find(k);
    if (found == known.end()) found = known.emplace(k, BigInt::pow(x, k)).first;
    return found->second;
  }
};

PartialSum sum_range(const TermGroup& g, RatioPowers& powers, size_t& segment, size_t a, size_t c) {
  if (c - a <= kBlock) return block_sum(g, segment, a, c);
  const size_t b = a + (c - a) / 2;
  PartialSum left = sum_range(g, powers, segment, a, b);
  PartialSum right = sum_range(g, powers, segment, b, c);
  // The common denominator takes each factor to the larger exponent; each
  // side is scaled by what it lacks.
  PartialSum out;
  out.den.reserve(left.den.size() + right.den.size());
  FactorList raise_left, raise_right;
  size_t x = 0, y = 0;
  while (x < left.den.size() || y < right.den.size()) {
    if (y == right.den.size() || (x < left.den.size() && left.den[x].first < right.den[y].first)) {
      raise_right.push_back(left.den[x]);
      out.den.push_back(left.den[x++]);
    } else if (x == left.den.size() || right.den[y].first < left.den[x].first) {
      raise_left.push_back(right.den[y]);
      out.den.push_back(right.den[y++]);
    } else {
      const auto [f, el] = left.den[x++];
      const uint32_t er = right.den[y++].second;
      if (el < er) raise_left.emplace_back(f, er - el);
      if (er < el) raise_right.emplace_back(f, el - er);
      out.den.emplace_back(f, std::max(el, er));
    }
  }
  BigInt l = left.N * product_of_powers(raise_left);
  BigInt r = right.N * product_of_powers(raise_right);
  if (g.geometric) {
    // The right half's powers of the ratio start b - a steps later.
    l *= powers.v(c - b);
    r *= powers.u(b - a);
  }
  out.N = l + r;
  return out;
}

// The least common multiple S of the J-th powers of the small parts of the
// denominators of steps [a, c): the primes sieved, up to the square root of
// the largest denominator, each to its largest power.
BigInt small_part_multiple(const TermGroup& g, size_t a, size_t c) {
  const Steps& t = *g.steps;
  std::unordered_map<uint64_t, uint32_t> small_powers;
  for (size_t i = a; i < c; ++i)
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) {
      const auto [f, e] = t.factors[k];
      if (f > t.sieve_bound) continue;
      uint32_t& have = small_powers[f];
      have = std::max(have, e * static_cast<uint32_t>(g.J));
    }
  FactorList small_list(small_powers.begin(), small_powers.end());
  std::sort(small_list.begin(), small_list.end());
  return product_of_powers(small_list);
}

// n / d with n and d already coprime and d > 0, without another gcd.
Rational reduced(BigInt n, BigInt d) {
  mpq_t q;
  mpq_init(q);
  mpz_swap(mpq_numref(q), n.raw());
  mpz_swap(mpq_denref(q), d.raw());
  Rational out(q);
  mpq_clear(q);
  return out;
}

// The sum over the steps [a, c) of a group without a ratio whose every
// cofactor is a prime: each w(s) = small(s) * big(s), small(s) made of the
// primes sieved (at most the square root of the largest w) and big(s) a
// larger prime or 1. With S the least common multiple of the small(s)**J,
// the sum is the sum over the big primes p of B_p / p**J plus B_1, where B_p
// adds a(s) S / small(s)**J over the steps with big(s) = p, all over S.
// Distinct primes need no common factors found: the fractions are summed by
// halves over the products of their denominators, which are their least
// common multiples, each reduced first by the powers of p that divide B_p;
// the sum is then reduced by its gcd with S, which is small.
Rational coprime_group_sum(const TermGroup& g, size_t a, size_t c) {
  const Steps& t = *g.steps;
  const auto J = static_cast<uint32_t>(g.J);
  const BigInt S = small_part_multiple(g, a, c);

  // a(s) S / small(s)**J, gathered by big prime into B_p.
  std::vector<std::pair<uint64_t, BigInt>> primes;  // (p, B_p)
  std::unordered_map<uint64_t, size_t> slot_of;
  BigInt whole(0), numerator, small_power, share, factor_power;
  size_t segment = 0;
  for (size_t i = a; i < c; ++i) {
    while (g.segments[segment].end <= i) ++segment;
    step_numerator(g, g.segments[segment], i, numerator);
    uint64_t big = 1;
    mpz_set_ui(small_power.raw(), 1);
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) {
      const auto [f, e] = t.factors[k];
      if (f > t.sieve_bound) {
        big = f;
      } else {
        mpz_ui_pow_ui(factor_power.raw(), f, e * J);
        mpz_mul(small_power.raw(), small_power.raw(), factor_power.raw());
      }
    }
    mpz_divexact(share.raw(), S.raw(), small_power.raw());
    mpz_mul(share.raw(), share.raw(), numerator.raw());
    if (big == 1) {
      mpz_add(whole.raw(), whole.raw(), share.raw());
      continue;
    }
    const auto [found, fresh] = slot_of.try_emplace(big, primes.size());
    if (fresh) {
      primes.emplace_back(big, share);
    } else {
      mpz_add(primes[found->second].second.raw(), primes[found->second].second.raw(), share.raw());
    }
  }
  // Each fraction B_p / p**J in lowest terms: p divides B_p at most a few
  // times, and a B_p of 0 drops out.
  std::vector<std::pair<BigInt, BigInt>> fractions;
  fractions.reserve(primes.size());
  for (auto& [p, b] : primes) {
    if (b.is_zero()) continue;
    uint32_t left = J;
    while (left > 0 && mpz_divisible_ui_p(b.raw(), p)) {
      mpz_divexact_ui(b.raw(), b.raw(), p);
      --left;
    }
    BigInt d;
    mpz_ui_pow_ui(d.raw(), p, left);
    fractions.emplace_back(std::move(b), std::move(d));
  }
  // Their sum by halves: the denominators are coprime, so the product of
  // the two halves' is the least common one and the sum stays in lowest
  // terms against every big prime.
  auto halves = [&](auto&& self, size_t lo, size_t hi) -> std::pair<BigInt, BigInt> {
    if (hi - lo == 1) return std::move(fractions[lo]);
    const size_t mid = lo + (hi - lo) / 2;
    auto [n1, d1] = self(self, lo, mid);
    auto [n2, d2] = self(self, mid, hi);
    return {n1 * d2 + n2 * d1, d1 * d2};
  };
  BigInt N = std::move(whole), D(1);
  if (!fractions.empty()) {
    auto [n, d] = halves(halves, 0, fractions.size());
    N = N * d + n;
    D = std::move(d);
  }
  // What is left to cancel is in S times the scale, small beside N.
  BigInt small_den = S * g.scale;
  const BigInt common = gcd(N, small_den);
  mpz_divexact(N.raw(), N.raw(), common.raw());
  mpz_divexact(small_den.raw(), small_den.raw(), common.raw());
  if (N.is_zero()) return Rational(0);
  return reduced(std::move(N), D * small_den);
}

// The group's exact sum over the steps [a, c).
Rational group_sum(const TermGroup& g, size_t a, size_t c) {
  if (a >= c) return Rational(0);
  const Steps& t = *g.steps;
  // Every cofactor is a prime when the sieve went to the square root of
  // the largest denominator.
  uint64_t largest = 0;
  for (size_t i = 0; i < t.count(); ++i) {
    const int64_t w = t.w(i);
    largest = std::max(largest, static_cast<uint64_t>(w < 0 ? -w : w));
  }
  if (!g.geometric && t.sieve_bound == isqrt(largest)) return coprime_group_sum(g, a, c);
  // With a ratio, or a cofactor that may not be a prime, by halves.
  size_t segment = 0;
  RatioPowers powers{g, {}, {}};
  PartialSum ps = sum_range(g, powers, segment, a, c);
  BigInt num = std::move(ps.N);
  BigInt den = product_of_powers(ps.den) * g.scale;
  if (g.geometric) {
    const auto s_a = static_cast<uint64_t>(t.first + static_cast<int64_t>(a));
    num *= BigInt::pow(g.u, s_a);
    den *= BigInt::pow(g.v, s_a + (c - a - 1));
  }
  return Rational(num, den);
}

// ---- One by one ----

// Steps [from, to] added term by term with the run's checks.
PyStatus add_one_by_one(SumAccumulator& acc, const CorrectionRun& run, int64_t from, int64_t to) {
  if (to < from) return Unit{};
  Rational p = run.ratio.is_one() ? Rational(1) : VQ_TRY(rational_pow_i64(run.ratio, from));
  for (int64_t s = from; s <= to; ++s) {
    if (s > from) p *= run.ratio;
    if (run.check_power && rational_size_bits(p) > kMaxPowerBits)
      return summation_unsupported("a power too large to hold exactly");
    const BigInt w = run.P + run.Q * BigInt(s);
    const Rational signed_power = run.alternate && s % 2 != 0 ? -p : p;
    for (const auto& [j, C] : run.parts) {
      if (run.check_offset_power) VQ_TRY(rational_pow_i64(Rational(w, run.Q), j));
      acc.constant += C * signed_power / Rational(BigInt::pow(w, static_cast<uint64_t>(j)));
      if (run.checked) VQ_TRY(check_correction_size(acc.constant));
    }
  }
  return Unit{};
}

// ---- Magnitudes ----

// The unit roundoff of long double.
constexpr long double kLongUnit = LDBL_EPSILON / 2;

// q in extended precision, to a few units in its last place; infinite
// beyond its range.
long double to_long_double(const Rational& q) {
  if (q.is_zero()) return 0.0L;
  auto top = [](mpz_srcptr z, long& shift) {
    const auto bits = static_cast<long>(mpz_sizeinbase(z, 2));
    shift = std::max(0L, bits - 64);
    mpz_t t;
    mpz_init(t);
    mpz_tdiv_q_2exp(t, z, static_cast<mp_bitcnt_t>(shift));
    uint64_t m = 0;
    mpz_export(&m, nullptr, -1, sizeof m, 0, 0, t);
    mpz_clear(t);
    return static_cast<long double>(m);
  };
  long num_shift = 0, den_shift = 0;
  const long double n = top(q.num_raw(), num_shift);
  const long double d = top(q.den_raw(), den_shift);
  const long double r = std::ldexp(n / d, static_cast<int>(num_shift - den_shift));
  return q.sign() < 0 ? -r : r;
}

// The run's steps [0, n) numerically: their sum in extended precision with
// compensated addition and a bound on its error (not finite when a value
// leaves the range), and log2 of a bound on the sum of their magnitudes.
struct RunNumbers {
  long double value = 0.0L, error = 0.0L;
  double log2_magnitude = kNoMagnitude;
};

RunNumbers run_numbers(const CorrectionRun& run, const Steps& t, size_t n) {
  RunNumbers out;
  const bool geometric = !run.ratio.is_one();
  const long double ratio = to_long_double(run.ratio);
  const double log2_ratio = geometric ? log2_abs(run.ratio) : 0.0;
  long double sum = 0.0L, compensation = 0.0L, spread = 0.0L;
  double top = kNoMagnitude, scaled = 0.0;
  int64_t j_max = 0;
  for (const auto& [j, C] : run.parts) {
    if (C.is_zero()) continue;
    j_max = std::max(j_max, j);
    const long double c = to_long_double(C);
    const double log2_c = log2_abs(C);
    long double ratio_power = 1.0L;
    for (size_t i = 0; i < n; ++i) {
      const int64_t s = run.first + static_cast<int64_t>(i);
      const auto w = static_cast<long double>(t.w(i));
      // The magnitude by logarithms, which no coefficient overflows.
      const double log2_term =
          log2_c + static_cast<double>(s) * log2_ratio - static_cast<double>(j) * std::log2(std::fabs(static_cast<double>(w)));
      if (log2_term > top) {
        scaled = scaled * std::exp2(top - log2_term) + 1.0;
        top = log2_term;
      } else {
        scaled += std::exp2(log2_term - top);
      }
      long double wj = w;
      for (int64_t k = 1; k < j; ++k) wj *= w;
      long double x = c / wj;
      if (geometric) {
        // A power computed afresh every 64 steps, products in between.
        ratio_power = i % 64 == 0 ? std::pow(ratio, static_cast<long double>(s)) : ratio_power * ratio;
        x *= ratio_power;
      }
      if (run.alternate && s % 2 != 0) x = -x;
      // Neumaier's compensated sum: the error stays a few units of the
      // largest partial sums whatever the number of terms.
      const long double next = sum + x;
      compensation += std::fabs(sum) >= std::fabs(x) ? (sum - next) + x : (x - next) + sum;
      sum = next;
      spread += std::fabs(x);
    }
  }
  if (scaled > 0) out.log2_magnitude = top + std::log2(scaled) + 1e-6;
  out.value = sum + compensation;
  // Each term is within j + 88 units of its value (the j - 1 products, the
  // power of the ratio and up to 63 products after it, the quotient and the
  // coefficient), the compensated sum within 4 more.
  out.error = static_cast<long double>(j_max + 92) * kLongUnit * spread;
  if (!std::isfinite(out.value) || !std::isfinite(out.error)) out.error = HUGE_VALL;
  return out;
}

// ---- The denominator profile and the size bound ----

// log2 of the profile's bound on the denominator.
double profile_bits(const DenominatorProfile& profile) {
  double bits = profile.other_bits;
  for (const auto& [f, e] : profile.prime_powers) bits += static_cast<double>(e) * std::log2(static_cast<double>(f));
  for (const auto& [v, e] : profile.ratio_powers) bits += static_cast<double>(e) * log2_abs(v.raw());
  return bits;
}

// Brings the profile up to the settled constant's denominator: a factor it
// gained since the profile last saw it counts in full.
void reconcile_profile(SumAccumulator& acc) {
  DenominatorProfile& profile = acc.profile;
  if (mpz_cmp(acc.constant.den_raw(), profile.known_den.raw()) == 0) return;
  const BigInt den = acc.constant.den();
  const BigInt gained = trunc_div(den, gcd(den, profile.known_den));
  if (!(gained == BigInt(1))) profile.other_bits += static_cast<double>(bits_of(gained.raw()));
  profile.known_den = den;
}

// Walks steps [0, n) into the profile: each step's denominator factors and
// ratio power. Returns the first step after which the bound on the size of
// the constant passes the limit (n when none); log2_magnitude bounds the
// magnitude of the constant all along.
size_t walk_bound(SumAccumulator& acc, const CorrectionRun& run, const Steps& t, size_t n, double log2_magnitude) {
  DenominatorProfile& profile = acc.profile;
  int64_t j_max = 0;
  for (const auto& [j, C] : run.parts) {
    if (C.is_zero()) continue;
    j_max = std::max(j_max, j);
    profile.other_bits += static_cast<double>(bits_of(C.den_raw()));
  }
  int64_t* ratio_exponent = nullptr;
  double log2_v = 0.0;
  if (!run.ratio.is_one()) {
    const BigInt v = run.ratio.den();
    auto found = std::find_if(profile.ratio_powers.begin(), profile.ratio_powers.end(),
                              [&](const auto& entry) { return entry.first == v; });
    if (found == profile.ratio_powers.end()) {
      profile.ratio_powers.emplace_back(v, 0);
      found = profile.ratio_powers.end() - 1;
    }
    ratio_exponent = &found->second;
    log2_v = log2_abs(v.raw());
  }
  double den_bits = profile_bits(profile);
  // The exponents of the small factors are kept in an array while walking.
  uint64_t largest = 0;
  for (size_t i = 0; i < n; ++i)
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) largest = std::max(largest, t.factors[k].first);
  const uint64_t dense = std::min(largest, kDenseFactors) + 1;
  std::vector<uint32_t> exponents(dense, 0);
  for (const auto& [f, e] : profile.prime_powers)
    if (f < dense) exponents[f] = e;
  size_t crossing = n;
  for (size_t i = 0; i < n; ++i) {
    const int64_t s = run.first + static_cast<int64_t>(i);
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) {
      const auto [f, e] = t.factors[k];
      const auto wanted = static_cast<uint32_t>(e * j_max);
      uint32_t& have = f < dense ? exponents[f] : profile.prime_powers[f];
      if (wanted > have) {
        den_bits += static_cast<double>(wanted - have) * std::log2(static_cast<double>(f));
        have = wanted;
      }
    }
    if (ratio_exponent != nullptr && s > *ratio_exponent) {
      den_bits += static_cast<double>(s - *ratio_exponent) * log2_v;
      *ratio_exponent = s;
    }
    // size = bits(numerator) + bits(denominator), the numerator at most
    // |value| * denominator.
    const double size = den_bits + 1 + std::max(0.0, log2_magnitude + den_bits + 1) + kBoundSlack;
    if (crossing == n && run.checked && size > static_cast<double>(kMaxCorrectionBits)) crossing = i;
  }
  for (uint64_t f = 2; f < dense; ++f)
    if (exponents[f] != 0) profile.prime_powers[f] = exponents[f];
  return crossing;
}

// ---- A lower bound on the size of the end value ----

uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t m) {
  if (m <= UINT32_MAX) return a * b % m;  // a, b < m: the product fits
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

uint64_t pow_mod(uint64_t a, uint64_t k, uint64_t m) {
  uint64_t r = 1 % m;
  a %= m;
  for (; k > 0; k >>= 1) {
    if (k & 1) r = mul_mod(r, a, m);
    a = mul_mod(a, a, m);
  }
  return r;
}

// The top powers of one prime among the steps' denominators: the largest
// exponent e met, and the sum mod p of the terms whose denominator holds p**e,
// each multiplied by p**(e j), kept as a fraction num/den mod p.
struct TopPower {
  uint32_t e = 0;
  uint64_t num = 0, den = 1;
};

// A lower bound on the size of the constant after steps [0, n) of the run,
// or 0 when nothing is known. A prime p whose top power p**e in the run's
// denominators does not cancel (the sum of those terms, times p**(e j_max),
// is nonzero mod p), and that divides nothing else of the sum (not the
// coefficients nor the ratio, nor the constant's denominator to that power),
// divides the end value's denominator exactly e j_max times; the numerator is
// the value times the denominator. `numbers` are the run's, `start_value`
// and `start_error` the constant's before it, in doubles.
double end_size_lower_bound(const SumAccumulator& acc, const CorrectionRun& run, const Steps& t, size_t n,
                            const RunNumbers& numbers, long double start_value, long double start_error) {
  int64_t j_max = 0;
  const Rational* top = nullptr;
  BigInt dens(1);
  for (const auto& [j, C] : run.parts) {
    if (C.is_zero()) continue;
    if (j > j_max) {
      j_max = j;
      top = &C;
    }
    dens *= C.den();
  }
  if (top == nullptr) return 0.0;
  const DenominatorProfile& profile = acc.profile;
  const auto j = static_cast<uint64_t>(j_max);
  const bool geometric = !run.ratio.is_one();
  const BigInt u = run.ratio.num(), v = run.ratio.den();

  // The top powers, walking the steps' factors.
  uint64_t largest = 0;
  for (size_t i = 0; i < n; ++i)
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) largest = std::max(largest, t.factors[k].first);
  const uint64_t dense = std::min(largest, kDenseFactors) + 1;
  std::vector<TopPower> small(dense);
  std::unordered_map<uint64_t, TopPower> large;
  const uint64_t prime_below = t.sieve_bound < kSieveLimit ? UINT64_MAX : t.sieve_bound * t.sieve_bound;
  for (size_t i = 0; i < n; ++i) {
    const int64_t s = run.first + static_cast<int64_t>(i);
    const int64_t w = t.w(i);
    const auto magnitude = static_cast<uint64_t>(w < 0 ? -w : w);
    for (uint32_t k = t.start[i]; k < t.start[i + 1]; ++k) {
      const auto [f, e] = t.factors[k];
      if (f >= prime_below) continue;
      TopPower& tp = f < dense ? small[f] : large[f];
      if (e < tp.e) continue;
      if (e > tp.e) tp = TopPower{e, 0, 1};
      // sign * u**s / (v**s * (w / f**e)**j) mod f
      uint64_t rest = magnitude;
      for (uint32_t r = 0; r < e; ++r) rest /= f;
      uint64_t term_den = pow_mod(rest % f, j, f);
      uint64_t term_num = 1;
      if (geometric) {
        // u**s / v**s, the exponent reduced by Fermat: f does not divide u
        // or v when it counts.
        const auto k = static_cast<uint64_t>(s) % (f - 1);
        term_num = pow_mod(mpz_fdiv_ui(u.raw(), f), k, f);
        term_den = mul_mod(term_den, pow_mod(mpz_fdiv_ui(v.raw(), f), k, f), f);
      }
      const bool negative = (run.alternate && s % 2 != 0) != (w < 0 && j % 2 != 0);
      if (negative) term_num = (f - term_num) % f;
      tp.num = (mul_mod(tp.num, term_den, f) + mul_mod(term_num, tp.den, f)) % f;
      tp.den = mul_mod(tp.den, term_den, f);
    }
  }

  double den_bits = 0.0;
  uint32_t e_max = 0;
  auto count = [&](uint64_t f, const TopPower& tp) {
    if (tp.e == 0 || tp.num == 0 || tp.den == 0) return;
    if (mpz_fdiv_ui(top->num_raw(), f) == 0 || mpz_fdiv_ui(dens.raw(), f) == 0) return;
    if (geometric && (mpz_fdiv_ui(u.raw(), f) == 0 || mpz_fdiv_ui(v.raw(), f) == 0)) return;
    for (const auto& [pv, ev] : profile.ratio_powers)
      if (ev > 0 && mpz_fdiv_ui(pv.raw(), f) == 0) return;
    const auto known = profile.prime_powers.find(f);
    if (known != profile.prime_powers.end() && known->second >= tp.e * j) return;
    den_bits += static_cast<double>(tp.e * j) * std::log2(static_cast<double>(f));
    e_max = std::max(e_max, tp.e);
  };
  for (uint64_t f = 2; f < dense; ++f) count(f, small[f]);
  for (const auto& [f, tp] : large) count(f, tp);
  // A prime of the constant's unexplained factor may cancel a top power:
  // each such prime costs that factor at least one power of itself.
  den_bits -= static_cast<double>(j * e_max) * profile.other_bits + kBoundSlack;
  // A prime p of the ratio's denominator v divides the term of step s
  // s v_p(v) + j v_p(w(s)) times; when one step holds the most, the sum
  // holds as many, unless the constant's denominator holds as many too.
  if (geometric && run.parts.size() == 1) {
    BigInt rest = v;
    for (uint32_t p : primes_to(1 << 16)) {
      if (mpz_cmp_ui(rest.raw(), 1) == 0) break;
      uint64_t a = 0;
      while (mpz_divisible_ui_p(rest.raw(), p)) {
        mpz_divexact_ui(rest.raw(), rest.raw(), p);
        ++a;
      }
      if (a == 0 || mpz_fdiv_ui(top->num_raw(), p) == 0 || mpz_fdiv_ui(dens.raw(), p) == 0) continue;
      uint64_t most = 0;
      size_t holders = 0;
      for (size_t i = 0; i < n; ++i) {
        uint64_t in_w = 0;
        int64_t w = t.w(i);
        while (w % static_cast<int64_t>(p) == 0) {
          w /= static_cast<int64_t>(p);
          ++in_w;
        }
        const uint64_t times = static_cast<uint64_t>(run.first + static_cast<int64_t>(i)) * a + j * in_w;
        if (times > most) {
          most = times;
          holders = 1;
        } else if (times == most) {
          ++holders;
        }
      }
      uint64_t known = 0;
      if (const auto f = profile.prime_powers.find(p); f != profile.prime_powers.end()) known += f->second;
      for (const auto& [pv, ev] : profile.ratio_powers) {
        BigInt q = pv;
        while (ev > 0 && mpz_divisible_ui_p(q.raw(), p)) {
          mpz_divexact_ui(q.raw(), q.raw(), p);
          known += static_cast<uint64_t>(ev);
        }
      }
      if (holders != 1 || known >= most) continue;
      // The unexplained factor would need (most - known) powers of p.
      if (profile.other_bits >= static_cast<double>(most - known) * std::log2(static_cast<double>(p))) continue;
      den_bits += static_cast<double>(most) * std::log2(static_cast<double>(p));
    }
  }
  if (den_bits <= 0) return 0.0;
  // The numerator is at least 1, and |value| times the denominator.
  const long double value = start_value + numbers.value;
  const long double low = std::fabs(value) - start_error - numbers.error;
  const double numerator_bits =
      low > 0 && std::isfinite(low) ? static_cast<double>(std::log2(low)) + den_bits : 1.0;
  return den_bits + std::max(1.0, numerator_bits);
}

// ---- Powers of the ratio ----

// The bits of x**s for x >= 1.
uint64_t power_bits(const BigInt& x, uint64_t s) {
  const uint64_t b = bits_of(x.raw());
  if (b <= 1 || s == 0) return 1;
  if (mpz_popcount(x.raw()) == 1) return (b - 1) * s + 1;
  const double f = static_cast<double>(s) * log2_abs(x.raw());
  const double nearest = std::round(f);
  if (std::fabs(f - nearest) > 1e-6) return static_cast<uint64_t>(std::floor(f)) + 1;
  BigInt p = BigInt::pow(x, s);
  return bits_of(p.raw());
}

// The first s in [first, last] with ratio**s beyond kMaxPowerBits, or last + 1.
int64_t first_power_too_large(const CorrectionRun& run) {
  const BigInt u = run.ratio.num().abs(), v = run.ratio.den();
  auto too_large = [&](int64_t s) {
    const auto k = static_cast<uint64_t>(s);
    return power_bits(u, k) + power_bits(v, k) > kMaxPowerBits;
  };
  int64_t lo = std::max<int64_t>(run.first, 0), hi = run.last + 1;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (too_large(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The constant in extended precision with a bound on the error, pending
// runs included.
std::pair<long double, long double> constant_numbers(const SumAccumulator& acc) {
  const long double c = to_long_double(acc.constant);
  if (!std::isfinite(c)) return {0.0L, HUGE_VALL};
  return {c + acc.pending.value, std::fabs(c) * 8 * kLongUnit + acc.pending.error};
}

double constant_log2_magnitude(const SumAccumulator& acc) {
  return log2_add(log2_abs(acc.constant) + 1e-6, acc.pending.log2_magnitude);
}

bool same_terms(const CorrectionRun& a, const CorrectionRun& b) {
  return a.P == b.P && a.Q == b.Q && a.ratio == b.ratio && a.alternate == b.alternate;
}

}  // namespace

PyStatus check_correction_size(const Rational& q) {
  if (rational_size_bits(q) > kMaxCorrectionBits)
    return summation_unsupported("a finite correction too large to hold exactly");
  return Unit{};
}

void settle_corrections(SumAccumulator& acc) {
  std::vector<CorrectionRun>& runs = acc.pending.runs;
  if (runs.empty()) return;
  // Runs over the same denominators and signs form one group; each group's
  // sum goes over the union of its runs' steps.
  std::vector<bool> done(runs.size(), false);
  Rational total;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (done[i]) continue;
    std::vector<const CorrectionRun*> members;
    int64_t first = runs[i].first, last = runs[i].last;
    for (size_t k = i; k < runs.size(); ++k) {
      if (done[k] || !same_terms(runs[i], runs[k])) continue;
      done[k] = true;
      members.push_back(&runs[k]);
      first = std::min(first, runs[k].first);
      last = std::max(last, runs[k].last);
    }
    std::shared_ptr<const Steps> steps = factor_steps(acc.pending.last_factored, runs[i].P, runs[i].Q, first, last);
    // A pending run was factored when it was added, so its union is too
    // unless the gap between runs leaves machine words: then one by one.
    if (!steps) {
      for (const CorrectionRun* r : members) {
        CorrectionRun unchecked = *r;
        unchecked.checked = false;
        unchecked.check_power = false;
        (void)add_one_by_one(acc, unchecked, unchecked.first, unchecked.last);
      }
      continue;
    }
    const TermGroup g = make_group(std::move(steps), members);
    total += group_sum(g, 0, g.steps->count());
  }
  acc.constant += total;
  std::shared_ptr<const Steps> kept = std::move(acc.pending.last_factored);
  acc.pending = PendingCorrections{};
  acc.pending.last_factored = std::move(kept);
  acc.profile.known_den = acc.constant.den();
}

PyStatus add_corrections(SumAccumulator& acc, const CorrectionRun& run) {
  if (run.last < run.first) return Unit{};
  reconcile_profile(acc);
  std::shared_ptr<const Steps> steps = factor_steps(acc.pending.last_factored, run.P, run.Q, run.first, run.last);
  if (!steps || (!run.ratio.is_one() && run.first < 0)) {
    // Beyond machine words the terms are added as they come, and the
    // profile knows nothing more than the denominator's size.
    settle_corrections(acc);
    const PyStatus status = add_one_by_one(acc, run, run.first, run.last);
    acc.profile = DenominatorProfile{};
    acc.profile.other_bits = static_cast<double>(bits_of(acc.constant.den_raw()));
    acc.profile.known_den = acc.constant.den();
    return status;
  }
  const Steps& t = *steps;
  // Before a power of the ratio grows too large, only the steps below it
  // are added; the power then fails, unless a correction failed first.
  int64_t last = run.last;
  bool power_fails = false;
  if (run.check_power && !run.ratio.is_one()) {
    const int64_t s = first_power_too_large(run);
    if (s <= run.last) {
      last = s - 1;
      power_fails = true;
    }
  }
  const auto n = static_cast<size_t>(last - run.first + 1);
  const RunNumbers numbers = run_numbers(run, t, n);
  const auto [start_value, start_error] = constant_numbers(acc);
  // A run whose end value is surely too large fails before anything is
  // built: the check after its last term would fail, if none before it did.
  if (run.checked && end_size_lower_bound(acc, run, t, n, numbers, start_value, start_error) >
                         static_cast<double>(kMaxCorrectionBits))
    return summation_unsupported("a finite correction too large to hold exactly");
  const double log2_magnitude = log2_add(constant_log2_magnitude(acc), numbers.log2_magnitude);
  const size_t crossing = walk_bound(acc, run, t, n, log2_magnitude);
  if (crossing == n) {
    // No check can fail: the run waits to be summed with others.
    if (n > 0) {
      CorrectionRun kept = run;
      kept.last = last;
      acc.pending.runs.push_back(std::move(kept));
      acc.pending.value += numbers.value;
      acc.pending.error += numbers.error;
      acc.pending.log2_magnitude = log2_add(acc.pending.log2_magnitude, numbers.log2_magnitude);
    }
  } else {
    // Every step before `crossing` is safe. The end value decides whether
    // the run fails for good; otherwise the rest is checked one by one.
    settle_corrections(acc);
    CorrectionRun kept = run;
    kept.last = last;
    const TermGroup g = make_group(steps, {&kept});
    const Rational middle = acc.constant + group_sum(g, 0, crossing);
    VQ_TRY(check_correction_size(middle + group_sum(g, crossing, n)));
    acc.constant = middle;
    VQ_TRY(add_one_by_one(acc, run, run.first + static_cast<int64_t>(crossing), last));
    acc.profile.known_den = acc.constant.den();
  }
  if (power_fails) return summation_unsupported("a power too large to hold exactly");
  return Unit{};
}

}  // namespace vq
