#include "numeric/mpwork.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numeric/mpprec.h"
#include "py/arith.h"
#include "test_values.h"

namespace vq {
namespace mpwork_test {

using testval::PrecisionScope;

enum class Shape { Random, Sparse, Dense, Special, Extreme };

// Bit places where a product or a sum of sparse numbers lands on the
// rounding points of a run at `bits` (the working precision and the guard
// width 64 or more above it).
std::vector<uint64_t> interesting_places(uint64_t bits, uint64_t width) {
  std::vector<uint64_t> places = {0, 1, 2, 62, 63, 64, 65};
  for (uint64_t p : {bits, width, width - bits, bits / 2, width / 2}) {
    for (int64_t d = -2; d <= 2; ++d) {
      if (static_cast<int64_t>(p) + d >= 0) places.push_back(static_cast<uint64_t>(static_cast<int64_t>(p) + d));
    }
  }
  return places;
}

// A number of at most `bits` significant bits: random bits, a few bits set
// (sparse) or all set but a few (dense), with a random sign and an exponent
// near zero; or a special value; or one near the ends of the exponent range.
MpCell operand(std::mt19937_64& rng, gmp_randstate_t state, uint64_t bits, Shape shape,
               const std::vector<uint64_t>& places) {
  MpCell x(bits);
  mpfr_ptr v = x.raw();
  const bool negative = rng() & 1;
  switch (shape) {
    case Shape::Random:
    case Shape::Extreme:
      do {
        mpfr_urandomb(v, state);
      } while (mpfr_zero_p(v));
      break;
    case Shape::Sparse:
    case Shape::Dense: {
      // The bits as an integer of `bits` bits, then scaled into [1/2, 1).
      BigInt n;
      mpz_setbit(n.raw(), bits - 1);
      const int extra = static_cast<int>(rng() % 3);
      for (int i = 0; i < extra; ++i) {
        const uint64_t place = places[rng() % places.size()];
        if (place < bits - 1) mpz_setbit(n.raw(), bits - 1 - place);
      }
      if (shape == Shape::Dense) {
        BigInt ones;
        mpz_setbit(ones.raw(), bits);
        mpz_sub_ui(ones.raw(), ones.raw(), 1);
        mpz_xor(n.raw(), n.raw(), ones.raw());
        mpz_setbit(n.raw(), bits - 1);
      }
      mpfr_set_z_2exp(v, n.raw(), -static_cast<mpfr_exp_t>(bits), MPFR_RNDN);
      break;
    }
    case Shape::Special: {
      switch (rng() % 6) {
        case 0: mpfr_set_zero(v, negative ? -1 : 1); return x;
        case 1: mpfr_set_nan(v); return x;
        case 2: mpfr_set_inf(v, negative ? -1 : 1); return x;
        case 3: mpfr_set_ui(v, 1, MPFR_RNDN); break;
        case 4: mpfr_set_ui(v, 3, MPFR_RNDN); break;
        default: mpfr_set_ui_2exp(v, 1, -static_cast<long>(rng() % 100), MPFR_RNDN); break;
      }
      break;
    }
  }
  if (shape == Shape::Extreme) {
    const int64_t edge = (rng() & 1) ? INT32_MAX - static_cast<int64_t>(rng() % 3) : INT32_MIN + static_cast<int64_t>(rng() % 3);
    mpfr_set_exp(v, static_cast<mpfr_exp_t>(edge));
  } else {
    const int64_t spread = (rng() % 4 == 0) ? 300 : 8;
    mpfr_mul_2si(v, v, static_cast<long>(static_cast<int64_t>(rng() % (2 * spread + 1)) - spread), MPFR_RNDN);
  }
  if (negative) mpfr_neg(v, v, MPFR_RNDN);
  return x;
}

// Equal numbers with equal signs (zeros included), or both NaN.
bool same_number(mpfr_srcptr a, mpfr_srcptr b) {
  if (mpfr_nan_p(a) || mpfr_nan_p(b)) return mpfr_nan_p(a) && mpfr_nan_p(b);
  return mpfr_equal_p(a, b) && mpfr_signbit(a) == mpfr_signbit(b);
}

std::string text(mpfr_srcptr x) {
  char* s = nullptr;
  mpfr_asprintf(&s, "%Ra", x);
  std::string out(s);
  mpfr_free_str(s);
  return out;
}

// Every operation of a run gives, bit for bit, what the runtime's operator
// gives on mpf values at the same working precision: random operands, sparse
// and dense ones whose sums and products land on the rounding points, zeros,
// infinities, NaN and numbers at the ends of the exponent range; operands
// narrower or wider than the run, and results written over an operand.
TEST(MpRun, MatchesTheRuntimeOperatorsBitForBit) {
  std::mt19937_64 rng(83);
  gmp_randstate_t state;
  gmp_randinit_default(state);
  gmp_randseed_ui(state, 83);
  const uint64_t precisions[] = {54, 64, 65, 100, 127, 128, 133, 136, 191, 192, 300, 436, 448, 1000, 1500, 2000};
  const char* names[] = {"+", "-", "*", "/"};
  for (uint64_t bits : precisions) {
    PrecisionScope scope(bits);
    MpRun run(bits);
    const uint64_t width = mp_detail::word_bits(bits + 64);
    const std::vector<uint64_t> places = interesting_places(bits, width);
    for (int trial = 0; trial < 2500; ++trial) {
      auto shape = [&] {
        const unsigned k = rng() % 20;
        if (k < 8) return Shape::Random;
        if (k < 13) return Shape::Sparse;
        if (k < 17) return Shape::Dense;
        if (k < 19) return Shape::Special;
        return Shape::Extreme;
      };
      auto width_of = [&]() -> uint64_t {
        const unsigned k = rng() % 8;
        if (k < 5) return bits;
        if (k < 7) return 1 + rng() % bits;
        return bits + 1 + rng() % 200;
      };
      // One draw to a statement: the arguments of one call are evaluated in
      // an order that differs between compilers.
      auto draw = [&] {
        const uint64_t w = width_of();
        const Shape s = shape();
        return operand(rng, state, w, s, places);
      };
      const MpCell a = draw();
      const MpCell b = rng() % 16 == 0 ? a : draw();
      for (int op = 0; op < 4; ++op) {
        const PyValue va = mp_cell_value(a);
        const PyValue vb = mp_cell_value(b);
        PyResult expected = op == 0 ? py_add(va, vb) : op == 1 ? py_sub(va, vb) : op == 2 ? py_mul(va, vb) : py_truediv(va, vb);
        // Written into a fresh cell, and over the first operand.
        MpCell fresh(64);
        MpCell over = a;
        bool quotient = true;
        switch (op) {
          case 0: run.add(fresh, a, b); run.add(over, over, b); break;
          case 1: run.sub(fresh, a, b); run.sub(over, over, b); break;
          case 2: run.mul(fresh, a, b); run.mul(over, over, b); break;
          default: quotient = run.div(fresh, a, b); if (quotient) (void)run.div(over, over, b); break;
        }
        const std::string label = std::to_string(bits) + " bits: " + text(a.raw()) + " " + names[op] + " " + text(b.raw());
        if (!expected.ok()) {
          EXPECT_EQ(expected.error().kind, PyErrorKind::ZeroDivision) << label;
          EXPECT_FALSE(quotient) << label;
          continue;
        }
        ASSERT_TRUE(quotient) << label;
        ASSERT_TRUE(expected->is(PyKind::Mpf)) << label;
        const mpfr_srcptr want = value_mpf(*expected).raw();
        ASSERT_TRUE(same_number(fresh.raw(), want)) << label << " gave " << text(fresh.raw()) << ", not " << text(want);
        ASSERT_TRUE(same_number(over.raw(), want)) << label << " over its operand gave " << text(over.raw());
      }
    }
  }
  gmp_randclear(state);
}

// The number 2^e1 + 2^e2 + ... in a cell of `bits` bits, exactly (the
// exponents lie within `bits` of each other).
MpCell powers_of_two(uint64_t bits, std::initializer_list<uint64_t> exponents) {
  BigInt n;
  for (uint64_t e : exponents) mpz_setbit(n.raw(), e);
  MpCell x(bits);
  mpfr_set_z(x.raw(), n.raw(), MPFR_RNDN);
  return x;
}

// At a precision of whole words, a product whose top bit is the second of
// its words keeps as its last bit the top bit of the word below the words
// the result is taken from, carried up into the result. Each product here
// has that bit set and is exact or rounded down: a narrow times a wide
// operand (rounded by the general path), two full-width operands whose bits
// between the two rounding points are all zeros (likewise), and two whose
// bits there are mixed (the full products' own shortcut). 1024 bits takes
// the full products' copy for any width.
TEST(MpRun, ProductsAtWholeWordsKeepTheBitFromTheWordBelow) {
  for (uint64_t bits : {128, 192, 256, 1024}) {
    PrecisionScope scope(bits);
    MpRun run(bits);
    const std::pair<MpCell, MpCell> products[] = {
        {powers_of_two(64, {63, 0}), powers_of_two(bits - 63, {bits - 64, 0})},
        {powers_of_two(bits, {64, 0}), powers_of_two(bits, {bits - 65, 0})},
        {powers_of_two(bits, {bits - 1, bits - 65}), powers_of_two(bits, {bits - 1, 1, 0})},
    };
    for (const auto& [a, b] : products) {
      const std::string label = std::to_string(bits) + " bits: " + text(a.raw()) + " * " + text(b.raw());
      MpCell r(64);
      run.mul(r, a, b);
      const PyResult expected = py_mul(mp_cell_value(a), mp_cell_value(b));
      ASSERT_TRUE(expected.ok()) << label;
      EXPECT_TRUE(same_number(r.raw(), value_mpf(*expected).raw())) << label << " gave " << text(r.raw());
      EXPECT_EQ(mpfr_min_prec(r.raw()), static_cast<mpfr_prec_t>(bits)) << label << " gave " << text(r.raw());
    }
  }
}

TEST(MpCell, CopiesAndConversionsKeepEveryBit) {
  PrecisionScope scope(136);
  // A 200-bit value survives a copy into a narrower cell and a trip through a value.
  MpCell wide(200);
  mpfr_const_pi(wide.raw(), MPFR_RNDN);
  MpCell narrow(64);
  mp_cell_copy(narrow, wide);
  EXPECT_TRUE(mpfr_equal_p(narrow.raw(), wide.raw()));
  const PyValue v = mp_cell_value(wide);
  EXPECT_TRUE(mpfr_equal_p(value_mpf(v).raw(), wide.raw()));
  EXPECT_TRUE(mpfr_equal_p(mp_cell_of(v)->raw(), wide.raw()));
  // Widening keeps the value; moving keeps the storage it points into.
  mp_cell_widen(narrow, 400);
  EXPECT_EQ(mpfr_get_prec(narrow.raw()), 400);
  EXPECT_TRUE(mpfr_equal_p(narrow.raw(), wide.raw()));
  std::vector<MpCell> cells;
  for (int i = 0; i < 40; ++i) cells.push_back(mp_cell(i + 0.5));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(mpfr_get_d(cells[i].raw(), MPFR_RNDN), i + 0.5);
  // Numbers, and the kinds that are not.
  EXPECT_EQ(mpfr_get_d(mp_cell_of(make_int(-7))->raw(), MPFR_RNDN), -7.0);
  EXPECT_EQ(mpfr_get_d(mp_cell_of(make_float(0.1))->raw(), MPFR_RNDN), 0.1);
  EXPECT_TRUE(mpfr_zero_p(mp_cell_zero().raw()) && !mpfr_signbit(mp_cell_zero().raw()));
  EXPECT_EQ(mp_cell_of(make_str("1")).error(), py_type_error("cannot create mpf from this value"));
}

}  // namespace mpwork_test
}  // namespace vq
