#pragma once
// Symbolic expressions: immutable trees in canonical form with shared
// subtrees. Leaves are built directly; sums, products, powers and function
// applications are built only through the canonical constructors, so that
// structural equality is enough to compare two expressions.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "py/py.h"
#include "base/rc.h"

namespace vq {

struct SmallRational;

// Variant tags; their order is the first key of the canonical order.
enum class SymTag : uint8_t { Number, Pi, E, Symbol, Add, Mul, Pow, Func, Zoo, Nan };

// The fifteen functions of a Func node; the numbers order Func nodes.
enum class SymFunc : uint8_t { Sin, Cos, Tan, Sec, Csc, Cot, Asin, Acos, Atan, Sinh, Cosh, Tanh, Exp, Log, Abs };
inline constexpr int kSymFuncCount = 15;

// An exact rational in lowest terms with a positive denominator. Values whose
// numerator and denominator fit in a signed 64-bit word (INT64_MIN excluded,
// so that negation never overflows) are kept in two machine words; larger
// ones in a GMP rational. Every value that fits is kept small, so equal
// values always have equal representations.
class SymNum {
 public:
  SymNum() = default;  // 0
  SymNum(int64_t n);   // NOLINT: implicit from machine integers is intended
  SymNum(int n) : SymNum(static_cast<int64_t>(n)) {}
  explicit SymNum(Rational q);
  explicit SymNum(const BigInt& n);
  // n/d reduced; d must not be zero.
  static SymNum ratio(int64_t n, int64_t d);
  static SymNum ratio(const BigInt& n, const BigInt& d);

  Rational to_rational() const;
  BigInt num() const;
  BigInt den() const;
  bool is_small() const { return !big_; }
  // The small numerator and denominator; meaningful only when is_small().
  int64_t small_num() const { return n_; }
  int64_t small_den() const { return d_; }
  const Rational* big() const { return big_ ? &*big_ : nullptr; }

  int sign() const;
  bool is_zero() const { return !big_ && n_ == 0; }
  bool is_one() const { return !big_ && n_ == 1 && d_ == 1; }
  bool is_minus_one() const { return !big_ && n_ == -1 && d_ == 1; }
  bool is_integer() const;
  // Nearest double, ties to even.
  double to_double() const;
  // "n" for integers, "n/d" otherwise.
  std::string to_string() const;

  SymNum operator-() const;
  SymNum abs() const;
  SymNum inverse() const;  // must not be zero
  friend SymNum operator+(const SymNum& a, const SymNum& b);
  friend SymNum operator-(const SymNum& a, const SymNum& b);
  friend SymNum operator*(const SymNum& a, const SymNum& b);
  friend SymNum operator/(const SymNum& a, const SymNum& b);  // b not zero
  SymNum& operator+=(const SymNum& b) { return *this = *this + b; }
  SymNum& operator*=(const SymNum& b) { return *this = *this * b; }
  friend bool operator==(const SymNum& a, const SymNum& b);
  friend std::strong_ordering operator<=>(const SymNum& a, const SymNum& b);

 private:
  static SymNum from_big(Rational q);
  static SymNum from_small(SmallRational q);
  int64_t n_ = 0, d_ = 1;
  std::optional<Rational> big_;
};

class SymExpr;

// One immutable node. Only the fields of its tag are meaningful.
struct SymNode : RcCounted {
  SymTag tag = SymTag::Number;
  SymFunc func = SymFunc::Sin;  // Func
  SymNum num;                   // Number
  std::string name;             // Symbol
  std::vector<SymExpr> args;    // Add terms, Mul factors, Pow {base, exponent}, Func {argument}
};

class SymExpr {
 public:
  // The number 0.
  SymExpr();
  explicit SymExpr(Rc<SymNode> node) : node_(std::move(node)) {}

  SymTag tag() const { return node_->tag; }
  bool is(SymTag t) const { return node_->tag == t; }
  // The value of a Number as a GMP rational (a copy).
  Rational number() const { return node_->num.to_rational(); }
  // The value of a Number without conversion.
  const SymNum& num() const { return node_->num; }
  const std::string& name() const { return node_->name; }
  SymFunc func() const { return node_->func; }
  // Terms of an Add, factors of a Mul.
  const std::vector<SymExpr>& args() const { return node_->args; }
  const SymExpr& base() const { return node_->args[0]; }
  const SymExpr& exponent() const { return node_->args[1]; }
  const SymExpr& arg() const { return node_->args[0]; }
  const SymNode* node() const { return node_.get(); }

 private:
  Rc<SymNode> node_;
};

// Leaf constructors.
SymExpr sym_number(Rational q);
SymExpr sym_num(SymNum q);
SymExpr sym_int(int64_t n);
SymExpr sym_pi();
SymExpr sym_e();
SymExpr sym_symbol(std::string_view name);
SymExpr sym_zoo();
SymExpr sym_nan();
// Builds a node of a compound tag from parts already in canonical form. Only
// the canonical constructors call this.
SymExpr sym_raw_node(SymTag tag, std::vector<SymExpr> args, SymFunc func = SymFunc::Sin);

// --- Work ---------------------------------------------------------------

namespace sym_detail {
extern thread_local uint64_t work_steps;
}  // namespace sym_detail

// The symbolic work done on this thread so far: one step per compound node
// built, per argument it is built with and per pair of compound nodes
// compared, and per machine word of every exact number beyond a word. It only grows. A caller that bounds the work of a
// computation reads it before and after; the count is the same on every
// machine for the same computation.
inline uint64_t sym_work_steps() { return sym_detail::work_steps; }

// --- Order, equality, free symbols ---------------------------------------

// The canonical total order: by tag, then numbers by value, names by bytes,
// sums and products lexicographically, powers by base then exponent,
// functions by kind then argument. Never fails.
std::strong_ordering sym_cmp(const SymExpr& a, const SymExpr& b);
// Structural equality (sym_cmp is equal); shared parts compare equal at once.
bool sym_eq(const SymExpr& a, const SymExpr& b);
// Appends to `names` the symbol names of e not already there, in order of
// first appearance (depth first, stored order). Never fails.
void sym_free_symbols(const SymExpr& e, std::vector<std::string>& names);
// True when e holds no symbol (pi, zoo and nan are constant).
bool sym_is_constant(const SymExpr& e);
// True only for the Number 1.
bool sym_is_one(const SymExpr& e);

// --- Canonical sum and product (never fail: nan and zoo propagate) --------

// The canonical sum; an empty list gives 0.
SymExpr sym_add(std::vector<SymExpr> terms);
// The canonical product; an empty list gives 1.
SymExpr sym_mul(std::vector<SymExpr> factors);
// sym_mul of [a, b].
SymExpr sym_mul2(SymExpr a, SymExpr b);
// sym_mul of [-1, a].
SymExpr sym_neg(SymExpr a);
// (c, t) with e = c*t: the rational coefficient of a term and the rest.
std::pair<SymNum, SymExpr> split_coefficient(const SymExpr& e);
// c*t for a t with no leading number, built directly (no re-sorting).
SymExpr scale_term(const SymNum& c, SymExpr t);

// --- Powers and function application (never fail) ------------------------

// Largest bit size of an exact rational power; beyond it the power stays a
// Pow node (the runtime's own integer limit).
inline constexpr uint64_t kSymMaxPowerBits = 4194304;

// The canonical power base**exponent.
SymExpr sym_pow(SymExpr base, SymExpr exponent);
// a * b**-1.
SymExpr sym_div(SymExpr a, SymExpr b);
// x**(1/2).
SymExpr sym_sqrt(SymExpr x);
// The exact power of two rationals with integer roots taken out; nothing when
// the exponent is out of range, the base negative under a root, or the
// result would exceed kSymMaxPowerBits.
std::optional<SymExpr> rational_pow_exact(const SymNum& base, const SymNum& exponent);
// (A, r) with n = A**q * r for n >= 1 and q >= 2, by trial division below
// 100000 and a final exact q-th root test.
std::pair<BigInt, BigInt> split_perfect_power(const BigInt& n, uint64_t q);
// The canonical application of a function to an argument.
SymExpr sym_apply(SymFunc kind, SymExpr argument);
// sin(k*pi) for k a multiple of 1/6 or 1/4; nothing otherwise.
std::optional<SymExpr> sin_of_pi_multiple(const SymNum& k);
// The negation of e when e is the one of the pair {e, -e} written with its
// sign taken out; nothing when e is already the preferred form.
std::optional<SymExpr> try_negate(const SymExpr& e);
// True when e's coefficient, or for a sum its first non-number term's, is negative.
bool has_leading_minus(const SymExpr& e);
SymNum rational_abs(const SymNum& c);

// The payload of an expression value.
struct SymBox : PyBox {
  explicit SymBox(SymExpr e) : expr(std::move(e)) {}
  SymExpr expr;
};
inline const SymExpr& value_sym(const PyValue& v) { return v.box<SymBox>().expr; }
// Wraps an expression as a runtime value; cannot fail.
PyValue sym_expr_value(SymExpr e);

}  // namespace vq
