// Expressions evaluated in double precision. The three evaluators walk the
// same tree with the same arithmetic, in the stored order of terms and
// factors; they differ only in what they call a failure, so they share one
// walk instantiated per mode.
#include "symbolic/pysym/eval.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "py/builtins.h"
#include "py/convert.h"

namespace vq {
namespace {

enum class Mode : uint8_t { ToF64, EvalF64, PyFloat };

// Every failure of every mode; each mode reports its own subset.
enum class Fail : uint8_t { Undefined, ZeroDivision, Overflow, Value, NotReal };

// Expressions built step by step (the coefficients of a series, products of
// sums of products) share their subtrees: a few thousand distinct nodes can
// stand for a tree of billions. A walk first evaluates the tree as it is and
// counts the compound nodes it enters; past kPlainWalkNodes it starts again
// remembering the value of every shared node, so that each distinct node is
// evaluated once. Small expressions never pay for the table.
constexpr uint64_t kPlainWalkNodes = 4096;

struct Ctx {
  VarLookup lookup;
  bool exact_sum = false;
  Fail fail = Fail::Value;
  // Compound nodes the plain walk may still enter; at 0 it gives up. A
  // remembering walk keeps it at 1, so that every compound node goes
  // through the table.
  uint64_t budget = kPlainWalkNodes + 1;
  bool gave_up = false;
  // The values of shared nodes, once the walk remembers them; with a
  // caller's memo, of every compound node, kept alive by the memo.
  std::unordered_map<const SymNode*, double>* known = nullptr;
  SymValueMemo* memo = nullptr;
};

constexpr double kE = 2.718281828459045;
constexpr int64_t kExactDoubleInt = int64_t{1} << 53;

// An unknown name, zoo or nan.
template <Mode M>
constexpr Fail kNoValue = M == Mode::ToF64 ? Fail::Undefined : Fail::Value;
// A real operation outside its real domain.
template <Mode M>
constexpr Fail kNotReal = M == Mode::PyFloat ? Fail::Value : Fail::NotReal;
// A division by an exact zero.
template <Mode M>
constexpr Fail kZeroDivision = M == Mode::ToF64 ? Fail::Undefined : Fail::ZeroDivision;

bool fail(Ctx& c, Fail f) {
  c.fail = f;
  return false;
}

// The nearest double of an exact rational. Numerator and denominator that
// are exact doubles need one IEEE division, which rounds correctly; the rest
// goes through GMP.
double number_value(const SymNum& q) {
  if (q.is_small()) {
    const int64_t n = q.small_num();
    const int64_t d = q.small_den();
    if (n >= -kExactDoubleInt && n <= kExactDoubleInt && d <= kExactDoubleInt)
      return static_cast<double>(n) / static_cast<double>(d);
  }
  return q.to_double();
}

bool is_whole(double x) { return std::trunc(x) == x; }  // false for NaN, true for infinities

bool is_half(const SymNum& q) { return q.is_small() && q.small_num() == 1 && q.small_den() == 2; }

bool is_odd(const SymNum& n) { return n.is_small() ? (n.small_num() & 1) != 0 : n.num().is_odd(); }

// What a power needs to know of a whole exponent n, worked out once.
struct WholeExponent {
  double value;       // n as a double
  bool negative;
  bool beyond_exact;  // |n| > 2**53, where the double of n is even whatever n is
  bool odd;
  bool in_int32;      // n fits in 32 bits
};

WholeExponent whole_exponent(const SymNum& n) {
  const double nd = number_value(n);
  return WholeExponent{
      .value = nd,
      .negative = n.sign() < 0,
      .beyond_exact = !(std::fabs(nd) <= static_cast<double>(kExactDoubleInt)),
      .odd = is_odd(n),
      .in_int32 = n.is_small() && n.small_num() >= INT32_MIN && n.small_num() <= INT32_MAX,
  };
}

// b**n for a whole n taken as a double. Beyond 2**53 the double of n is even
// whatever n is, so the sign of a negative base comes from n itself; clamping
// n into 32 bits instead would flip the sign of (-1)**(2**40).
double whole_pow(double b, const WholeExponent& n) {
  if (!n.beyond_exact || !std::signbit(b) || std::isnan(b)) return std::pow(b, n.value);
  const double r = std::pow(-b, n.value);
  return n.odd ? -r : r;
}

// The power steps and the functions on evaluated operands, shared by the
// walk of the tree and the run of its flattened program.
template <Mode M>
bool whole_power(Ctx& c, double b, const WholeExponent& n, double& out) {
  if constexpr (M == Mode::ToF64) {
    if (!n.in_int32) return fail(c, Fail::Undefined);
  }
  if (b == 0.0 && n.negative) return fail(c, kZeroDivision<M>);
  const double r = whole_pow(b, n);
  if constexpr (M == Mode::PyFloat) {
    if (std::isfinite(b) && std::isinf(r)) return fail(c, Fail::Overflow);
  }
  out = r;
  return true;
}

template <Mode M>
bool half_power(Ctx& c, double b, double& out) {
  if (b < 0.0) return fail(c, kNotReal<M>);
  out = std::sqrt(b);
  return true;
}

template <Mode M>
bool real_power(Ctx& c, double b, double y, double& out) {
  if constexpr (M == Mode::ToF64) {
    if (b < 0.0 && !is_whole(y)) return fail(c, Fail::NotReal);
    if (b == 0.0 && y < 0.0) return fail(c, Fail::Undefined);
  } else {
    if (b == 0.0 && y < 0.0) return fail(c, Fail::ZeroDivision);
    if (b < 0.0 && std::isfinite(y) && !is_whole(y)) return fail(c, kNotReal<M>);
  }
  const double r = std::pow(b, y);
  if constexpr (M == Mode::PyFloat) {
    if (std::isfinite(b) && std::isfinite(y) && std::isinf(r)) return fail(c, Fail::Overflow);
  }
  out = r;
  return true;
}

template <Mode M>
bool apply_function(Ctx& c, SymFunc f, double a, double& out) {
  constexpr bool kPy = M == Mode::PyFloat;
  // The math module refuses trigonometric functions of an infinity.
  auto trig_domain = [&] { return !(kPy && std::isinf(a)); };
  switch (f) {
    case SymFunc::Sin:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::sin(a);
      return true;
    case SymFunc::Cos:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::cos(a);
      return true;
    case SymFunc::Tan:
      if (!trig_domain()) return fail(c, Fail::Value);
      out = std::tan(a);
      return true;
    case SymFunc::Sec: {
      if (!trig_domain()) return fail(c, Fail::Value);
      const double k = std::cos(a);
      if (kPy && k == 0.0) return fail(c, Fail::ZeroDivision);
      out = 1.0 / k;
      return true;
    }
    case SymFunc::Csc:
    case SymFunc::Cot: {
      if (!trig_domain()) return fail(c, Fail::Value);
      const double s = std::sin(a);
      if (M != Mode::ToF64 && s == 0.0) return fail(c, Fail::ZeroDivision);
      out = f == SymFunc::Csc ? 1.0 / s : std::cos(a) / s;
      return true;
    }
    case SymFunc::Asin:
    case SymFunc::Acos:
      if (std::fabs(a) > 1.0) return fail(c, kNotReal<M>);
      out = f == SymFunc::Asin ? std::asin(a) : std::acos(a);
      return true;
    case SymFunc::Atan:
      out = std::atan(a);
      return true;
    case SymFunc::Tanh:
      out = std::tanh(a);
      return true;
    case SymFunc::Abs:
      out = std::fabs(a);
      return true;
    case SymFunc::Sinh:
    case SymFunc::Cosh:
    case SymFunc::Exp: {
      const double r = f == SymFunc::Sinh ? std::sinh(a) : f == SymFunc::Cosh ? std::cosh(a) : std::exp(a);
      if (kPy && std::isfinite(a) && std::isinf(r)) return fail(c, Fail::Overflow);
      out = r;
      return true;
    }
    case SymFunc::Log:
      if constexpr (M == Mode::PyFloat) {
        if (a <= 0.0) return fail(c, Fail::Value);
      } else {
        if (a < 0.0) return fail(c, Fail::NotReal);
        if (M == Mode::ToF64 && a == 0.0) return fail(c, Fail::Undefined);
      }
      out = std::log(a);
      return true;
  }
  return fail(c, kNoValue<M>);
}

template <Mode M>
bool eval(const SymExpr& e, Ctx& c, double& out);

template <Mode M>
bool eval_exact_sum(const std::vector<SymExpr>& terms, Ctx& c, double& out) {
  std::vector<PyValue> items;
  items.reserve(terms.size());
  for (const SymExpr& t : terms) {
    double x;
    if (!eval<M>(t, c, x)) return false;
    items.push_back(make_float(x));
  }
  PyResult sum = values_to_floats(make_list(std::move(items)));
  if (!sum.ok()) return fail(c, sum.error().kind == PyErrorKind::Overflow ? Fail::Overflow : Fail::Value);
  PyResultOf<double> x = as_f64(*sum);
  if (!x.ok()) return fail(c, Fail::Value);
  out = *x;
  return true;
}

template <Mode M>
bool eval_sum(const std::vector<SymExpr>& terms, Ctx& c, double& out) {
  if constexpr (M == Mode::PyFloat) {
    if (c.exact_sum) return eval_exact_sum<M>(terms, c, out);
  }
  // Left to right; sym_to_f64 starts from 0, the others from the first term.
  double acc = 0.0;
  size_t i = 0;
  if constexpr (M != Mode::ToF64) {
    if (!eval<M>(terms[0], c, acc)) return false;
    i = 1;
  }
  for (; i < terms.size(); ++i) {
    double t;
    if (!eval<M>(terms[i], c, t)) return false;
    acc += t;
  }
  out = acc;
  return true;
}

template <Mode M>
bool eval_product(const std::vector<SymExpr>& factors, Ctx& c, double& out) {
  double acc = 1.0;
  size_t i = 0;
  if constexpr (M != Mode::ToF64) {
    if (!eval<M>(factors[0], c, acc)) return false;
    i = 1;
  }
  for (; i < factors.size(); ++i) {
    double f;
    if (!eval<M>(factors[i], c, f)) return false;
    acc *= f;
  }
  out = acc;
  return true;
}

template <Mode M>
bool eval_power(const SymExpr& e, Ctx& c, double& out) {
  double b;
  if (!eval<M>(e.base(), c, b)) return false;
  const SymExpr& x = e.exponent();
  if (x.is(SymTag::Number) && x.num().is_integer()) return whole_power<M>(c, b, whole_exponent(x.num()), out);
  if (x.is(SymTag::Number) && is_half(x.num())) return half_power<M>(c, b, out);
  double y;
  if (!eval<M>(x, c, y)) return false;
  return real_power<M>(c, b, y, out);
}

template <Mode M>
bool eval_function(const SymExpr& e, Ctx& c, double& out) {
  double a;
  if (!eval<M>(e.arg(), c, a)) return false;
  return apply_function<M>(c, e.func(), a, out);
}

template <Mode M>
[[gnu::noinline]] bool eval_remembered(const SymExpr& e, Ctx& c, double& out);

template <Mode M>
bool eval_node(const SymExpr& e, Ctx& c, double& out) {
  switch (e.tag()) {
    case SymTag::Number:
      out = number_value(e.num());
      return true;
    case SymTag::Pi:
      out = std::numbers::pi;
      return true;
    case SymTag::E:
      out = kE;
      return true;
    case SymTag::Symbol: {
      if (!c.lookup.find(e.name(), out)) return fail(c, kNoValue<M>);
      return true;
    }
    case SymTag::Add:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_sum<M>(e.args(), c, out);
    case SymTag::Mul:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_product<M>(e.args(), c, out);
    case SymTag::Pow:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_power<M>(e, c, out);
    case SymTag::Func:
      if (--c.budget == 0) [[unlikely]]
        return eval_remembered<M>(e, c, out);
      return eval_function<M>(e, c, out);
    case SymTag::Zoo:
    case SymTag::Nan:
      break;
  }
  return fail(c, kNoValue<M>);
}

template <Mode M>
bool eval(const SymExpr& e, Ctx& c, double& out) {
  if (!eval_node<M>(e, c, out)) return false;
  // sym_to_f64 promises a finite value: an overflowing whole power is
  // undefined like every other non-finite step, so one rule covers all nodes.
  if constexpr (M == Mode::ToF64) {
    if (!std::isfinite(out)) return fail(c, Fail::Undefined);
  }
  return true;
}

// The plain walk ends here when its budget is spent. A remembering walk
// comes here for every compound node: a node's value is a function of the
// node alone (the lookup is fixed for a whole evaluation), and a failure
// ends the evaluation, so a remembered success stands for every later visit.
template <Mode M>
[[gnu::noinline]] bool eval_remembered(const SymExpr& e, Ctx& c, double& out) {
  if (c.known == nullptr) {
    c.gave_up = true;
    return false;
  }
  c.budget = 1;
  const bool remember = c.memo != nullptr || e.node()->refs > 1;
  if (remember) {
    auto found = c.known->find(e.node());
    if (found != c.known->end()) {
      out = found->second;
      return true;
    }
  }
  // Past the table for this node itself; its compound parts come back here.
  c.budget = 2;
  if (!eval_node<M>(e, c, out)) return false;
  c.budget = 1;
  if constexpr (M == Mode::ToF64) {
    if (!std::isfinite(out)) return fail(c, Fail::Undefined);
  }
  if (remember) c.known->emplace(e.node(), out);
  if (c.memo != nullptr) {
    c.memo->kept.push_back(e);
    ++c.memo->nodes_evaluated;
  }
  return true;
}

// The plain walk, and the remembering one when the plain walk gave up.
template <Mode M>
bool eval_root(const SymExpr& e, Ctx& c, double& out) {
  if (eval<M>(e, c, out)) return true;
  if (!c.gave_up) return false;
  std::unordered_map<const SymNode*, double> known;
  c.known = &known;
  c.budget = 1;
  c.gave_up = false;
  c.fail = Fail::Value;
  return eval<M>(e, c, out);
}

// ---- Flattened programs ----

// A program runs with its last value in a register and the values below it
// on a stack. A sum's or product's operand that is a symbol or a constant is
// folded into the step that adds or multiplies it.
enum class ProgramOp : uint8_t {
  Constant,
  Argument,
  NoValue,
  Add,
  Mul,
  AddArgument,
  AddConstant,
  MulArgument,
  MulConstant,
  WholePower,
  HalfPower,
  RealPower,
  Function,
  // A kept part: its value, when the memo holds it for this first argument,
  // instead of the steps up to its KeepEnd; and the step that keeps it.
  KeepBegin,
  KeepEnd,
};

// The flags of a whole power's step: its WholeExponent without the double.
enum : uint8_t { kNegative = 1, kBeyondExact = 2, kOdd = 4, kInInt32 = 8 };

uint8_t exponent_flags(const WholeExponent& n) {
  return static_cast<uint8_t>((n.negative ? kNegative : 0) | (n.beyond_exact ? kBeyondExact : 0) |
                              (n.odd ? kOdd : 0) | (n.in_int32 ? kInInt32 : 0));
}

WholeExponent exponent_of(const FloatProgram::Step& s) {
  return WholeExponent{s.value, (s.flags & kNegative) != 0, (s.flags & kBeyondExact) != 0, (s.flags & kOdd) != 0,
                       (s.flags & kInInt32) != 0};
}

// Emits the steps of e after the order of the tree walk: the operands of a
// node before the node, terms and factors in their stored order, a base
// before its exponent, which a whole or half exponent does not evaluate.
class ProgramBuilder {
 public:
  ProgramBuilder(std::span<const std::string> names, FloatProgram& p) : names_(names), p_(p) {}

  void emit(const SymExpr& e) {
    if (std::optional<FloatProgram::Step> leaf = leaf_step(e, ProgramOp::Argument, ProgramOp::Constant))
      return push(*leaf);
    if (!in_kept_part_ && worth_keeping(e)) return emit_kept(e);
    switch (e.tag()) {
      case SymTag::Add:
      case SymTag::Mul: {
        const bool sum = e.is(SymTag::Add);
        emit(e.args()[0]);
        for (size_t i = 1; i < e.args().size(); ++i) {
          const SymExpr& operand = e.args()[i];
          if (std::optional<FloatProgram::Step> leaf =
                  sum ? leaf_step(operand, ProgramOp::AddArgument, ProgramOp::AddConstant)
                      : leaf_step(operand, ProgramOp::MulArgument, ProgramOp::MulConstant)) {
            replace(*leaf);
          } else {
            emit(operand);
            pop({.op = op(sum ? ProgramOp::Add : ProgramOp::Mul)});
          }
        }
        return;
      }
      case SymTag::Pow: {
        emit(e.base());
        const SymExpr& x = e.exponent();
        if (x.is(SymTag::Number) && x.num().is_integer()) {
          const WholeExponent n = whole_exponent(x.num());
          return replace({.op = op(ProgramOp::WholePower), .flags = exponent_flags(n), .value = n.value});
        }
        if (x.is(SymTag::Number) && is_half(x.num())) return replace({.op = op(ProgramOp::HalfPower)});
        emit(x);
        return pop({.op = op(ProgramOp::RealPower)});
      }
      case SymTag::Func:
        emit(e.arg());
        return replace({.op = op(ProgramOp::Function), .func = static_cast<uint8_t>(e.func())});
      default:
        // zoo and nan, and a symbol outside the names.
        return push({.op = op(ProgramOp::NoValue)});
    }
  }

 private:
  static uint8_t op(ProgramOp o) { return static_cast<uint8_t>(o); }

  // The step that reads a symbol among the names or a constant, as `argument`
  // or `constant`; nothing for any other node.
  std::optional<FloatProgram::Step> leaf_step(const SymExpr& e, ProgramOp argument, ProgramOp constant) {
    switch (e.tag()) {
      case SymTag::Number:
        return FloatProgram::Step{.op = op(constant), .value = number_value(e.num())};
      case SymTag::Pi:
        return FloatProgram::Step{.op = op(constant), .value = std::numbers::pi};
      case SymTag::E:
        return FloatProgram::Step{.op = op(constant), .value = kE};
      case SymTag::Symbol:
        for (size_t i = 0; i < names_.size(); ++i) {
          if (names_[i] != e.name()) continue;
          const uint32_t slot = static_cast<uint32_t>(i);
          if (slot + 1 > p_.arguments) p_.arguments = slot + 1;
          return FloatProgram::Step{.op = op(argument), .slot = slot};
        }
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // What a node reads: only the first argument (or none), and whether it
  // calls a function or takes a power somewhere. Found once per node.
  struct Reads {
    bool first_only = true;
    bool costly = false;
  };
  Reads reads(const SymExpr& e) {
    if (auto found = reads_.find(e.node()); found != reads_.end()) return found->second;
    Reads r;
    switch (e.tag()) {
      case SymTag::Number:
      case SymTag::Pi:
      case SymTag::E:
        break;
      case SymTag::Symbol:
        r.first_only = !names_.empty() && names_[0] == e.name();
        break;
      case SymTag::Add:
      case SymTag::Mul:
        for (const SymExpr& a : e.args()) {
          const Reads part = reads(a);
          r.first_only = r.first_only && part.first_only;
          r.costly = r.costly || part.costly;
        }
        break;
      case SymTag::Pow: {
        const Reads base = reads(e.base()), exponent = reads(e.exponent());
        r.first_only = base.first_only && exponent.first_only;
        r.costly = true;
        break;
      }
      case SymTag::Func:
        r.first_only = reads(e.arg()).first_only;
        r.costly = true;
        break;
      default:
        // zoo and nan fail wherever they are met.
        r.first_only = false;
        break;
    }
    reads_.emplace(e.node(), r);
    return r;
  }

  bool worth_keeping(const SymExpr& e) {
    const Reads r = reads(e);
    return r.first_only && r.costly;
  }

  // The part's steps between a KeepBegin that skips them and the KeepEnd
  // that keeps their value.
  void emit_kept(const SymExpr& e) {
    const uint32_t part = p_.kept_parts++;
    const size_t begin = p_.steps.size();
    p_.steps.push_back({.op = op(ProgramOp::KeepBegin), .slot = part});
    in_kept_part_ = true;
    emit(e);
    in_kept_part_ = false;
    p_.steps.push_back({.op = op(ProgramOp::KeepEnd), .slot = part});
    const uint64_t skipped = p_.steps.size() - begin - 1;
    p_.steps[begin].value = std::bit_cast<double>(skipped);
  }

  // A step that adds a value, one that takes two and leaves one, and one
  // that replaces the last value.
  void push(FloatProgram::Step s) {
    p_.steps.push_back(s);
    ++held_;
    if (held_ > p_.depth) p_.depth = held_;
  }
  void pop(FloatProgram::Step s) {
    p_.steps.push_back(s);
    --held_;
  }
  void replace(FloatProgram::Step s) { p_.steps.push_back(s); }

  std::span<const std::string> names_;
  FloatProgram& p_;
  uint32_t held_ = 0;
  bool in_kept_part_ = false;
  std::unordered_map<const SymNode*, Reads> reads_;
};

// With kChecked an argument that was not given fails where it is read;
// without, every argument the program reads is there. The last value lives
// in a register: the steps that may fail compute into a temporary.
template <Mode M, bool kChecked>
[[gnu::always_inline]] inline bool run_program(const FloatProgram& p, std::span<const double> args, Ctx& c, double* stack, double& out) {
  double last = 0.0;     // the last value
  double* below = stack;  // one past the values under it
  for (const FloatProgram::Step& s : p.steps) {
    if constexpr (kChecked) {
      const auto o = static_cast<ProgramOp>(s.op);
      if ((o == ProgramOp::Argument || o == ProgramOp::AddArgument || o == ProgramOp::MulArgument) &&
          s.slot >= args.size())
        return fail(c, kNoValue<M>);
    }
    switch (static_cast<ProgramOp>(s.op)) {
      case ProgramOp::Constant:
        *below++ = last;
        last = s.value;
        break;
      case ProgramOp::Argument:
        *below++ = last;
        last = args[s.slot];
        break;
      case ProgramOp::NoValue:
        return fail(c, kNoValue<M>);
      case ProgramOp::Add:
        last = *--below + last;
        break;
      case ProgramOp::Mul:
        last = *--below * last;
        break;
      case ProgramOp::AddArgument:
        last = last + args[s.slot];
        break;
      case ProgramOp::AddConstant:
        last = last + s.value;
        break;
      case ProgramOp::MulArgument:
        last = last * args[s.slot];
        break;
      case ProgramOp::MulConstant:
        last = last * s.value;
        break;
      case ProgramOp::WholePower: {
        double r;
        if (!whole_power<M>(c, last, exponent_of(s), r)) return false;
        last = r;
        break;
      }
      case ProgramOp::HalfPower: {
        double r;
        if (!half_power<M>(c, last, r)) return false;
        last = r;
        break;
      }
      case ProgramOp::RealPower: {
        const double b = *--below;
        double r;
        if (!real_power<M>(c, b, last, r)) return false;
        last = r;
        break;
      }
      case ProgramOp::Function: {
        double r;
        if (!apply_function<M>(c, static_cast<SymFunc>(s.func), last, r)) return false;
        last = r;
        break;
      }
      case ProgramOp::KeepBegin:
      case ProgramOp::KeepEnd:
        // Only the threaded run keeps parts.
        break;
    }
  }
  out = last;
  return true;
}

template <Mode M>
bool run_program(const FloatProgram& p, std::span<const double> args, Ctx& c, double* stack, double& out) {
  if (args.size() >= p.arguments) return run_program<M, false>(p, args, c, stack, out);
  return run_program<M, true>(p, args, c, stack, out);
}

// Values held on the machine stack; a deeper program takes the heap.
constexpr uint32_t kProgramStackDepth = 32;

EvalError to_eval_error(Fail f) {
  switch (f) {
    case Fail::ZeroDivision:
      return EvalError::ZeroDivision;
    case Fail::Overflow:
      return EvalError::Overflow;
    case Fail::NotReal:
      return EvalError::NotReal;
    case Fail::Undefined:
    case Fail::Value:
      break;
  }
  return EvalError::Value;
}

// The steps of a plain program as run_plain_program takes them: those of
// ProgramOp, and a constant times an argument as one step, pushed or added
// to the last value. A constant followed by a product with an argument
// computes c * x, and a sum right after it adds that product to the value
// below, so the fused steps make the same operations in the same order.
enum class PlainOp : uint8_t {
  Constant,
  Argument,
  Add,
  Mul,
  AddArgument,
  AddConstant,
  MulArgument,
  MulConstant,
  ConstantTimesArgument,
  AddConstantTimesArgument,
};

// A plain program's steps with its constants times arguments fused.
std::vector<FloatProgram::Step> plain_steps(const std::vector<FloatProgram::Step>& steps) {
  auto op_of = [](size_t i, const std::vector<FloatProgram::Step>& v) { return static_cast<ProgramOp>(v[i].op); };
  auto step = [](PlainOp op, const FloatProgram::Step& s) {
    FloatProgram::Step out = s;
    out.op = static_cast<uint8_t>(op);
    return out;
  };
  std::vector<FloatProgram::Step> out;
  for (size_t i = 0; i < steps.size(); ++i) {
    const FloatProgram::Step& s = steps[i];
    if (op_of(i, steps) == ProgramOp::Constant && i + 1 < steps.size() &&
        op_of(i + 1, steps) == ProgramOp::MulArgument) {
      FloatProgram::Step fused = step(PlainOp::ConstantTimesArgument, s);
      fused.slot = steps[i + 1].slot;
      ++i;
      if (i + 1 < steps.size() && op_of(i + 1, steps) == ProgramOp::Add) {
        fused.op = static_cast<uint8_t>(PlainOp::AddConstantTimesArgument);
        ++i;
      }
      out.push_back(fused);
      continue;
    }
    switch (op_of(i, steps)) {
      case ProgramOp::Constant: out.push_back(step(PlainOp::Constant, s)); break;
      case ProgramOp::Argument: out.push_back(step(PlainOp::Argument, s)); break;
      case ProgramOp::Add: out.push_back(step(PlainOp::Add, s)); break;
      case ProgramOp::Mul: out.push_back(step(PlainOp::Mul, s)); break;
      case ProgramOp::AddArgument: out.push_back(step(PlainOp::AddArgument, s)); break;
      case ProgramOp::AddConstant: out.push_back(step(PlainOp::AddConstant, s)); break;
      case ProgramOp::MulArgument: out.push_back(step(PlainOp::MulArgument, s)); break;
      case ProgramOp::MulConstant: out.push_back(step(PlainOp::MulConstant, s)); break;
      default: break;  // not in a plain program
    }
  }
  return out;
}

// A plain program with every argument and a shallow stack, as run_program
// runs it, from its plain steps. Each step's code ends in a jump of its own
// to the next step's: the processor then predicts a step's successor from
// that step's history, where the one shared jump of a switch is mispredicted
// at nearly every step. The value when finite, else NaN.
double run_plain_program(const FloatProgram& p, std::span<const double> args) {
  // In the order of PlainOp.
  static_assert(static_cast<int>(PlainOp::AddConstantTimesArgument) == 9);
  static const void* const kNext[] = {&&constant,     &&argument,     &&add,
                                      &&mul,          &&add_argument, &&add_constant,
                                      &&mul_argument, &&mul_constant, &&constant_times_argument,
                                      &&add_constant_times_argument};
  double stack[kProgramStackDepth];
  double last = 0.0;      // the last value
  double* below = stack;  // one past the values under it
  const FloatProgram::Step* s = p.plain_steps.data();
  const FloatProgram::Step* const end = s + p.plain_steps.size();
  if (s == end) goto done;
  goto* kNext[s->op];
constant:
  *below++ = last;
  last = s->value;
  if (++s == end) goto done;
  goto* kNext[s->op];
argument:
  *below++ = last;
  last = args[s->slot];
  if (++s == end) goto done;
  goto* kNext[s->op];
add:
  last = *--below + last;
  if (++s == end) goto done;
  goto* kNext[s->op];
mul:
  last = *--below * last;
  if (++s == end) goto done;
  goto* kNext[s->op];
add_argument:
  last = last + args[s->slot];
  if (++s == end) goto done;
  goto* kNext[s->op];
add_constant:
  last = last + s->value;
  if (++s == end) goto done;
  goto* kNext[s->op];
mul_argument:
  last = last * args[s->slot];
  if (++s == end) goto done;
  goto* kNext[s->op];
mul_constant:
  last = last * s->value;
  if (++s == end) goto done;
  goto* kNext[s->op];
constant_times_argument:
  *below++ = last;
  last = s->value * args[s->slot];
  if (++s == end) goto done;
  goto* kNext[s->op];
add_constant_times_argument:
  last = last + s->value * args[s->slot];
  if (++s == end) goto done;
  goto* kNext[s->op];
done:
  return std::isfinite(last) ? last : std::numeric_limits<double>::quiet_NaN();
}

// The steps of any other program as run_threaded_program takes them: those
// of ProgramOp, a constant times an argument fused as in PlainOp, and the
// sine, cosine and exponential each a step of its own.
enum class ThreadedOp : uint8_t {
  Constant,
  Argument,
  NoValue,
  Add,
  Mul,
  AddArgument,
  AddConstant,
  MulArgument,
  MulConstant,
  ConstantTimesArgument,
  AddConstantTimesArgument,
  WholePower,
  HalfPower,
  RealPower,
  Sin,
  Cos,
  Exp,
  Function,
  KeepBegin,
  KeepEnd,
};

ThreadedOp threaded_op(const FloatProgram::Step& s) {
  switch (static_cast<ProgramOp>(s.op)) {
    case ProgramOp::Constant: return ThreadedOp::Constant;
    case ProgramOp::Argument: return ThreadedOp::Argument;
    case ProgramOp::NoValue: return ThreadedOp::NoValue;
    case ProgramOp::Add: return ThreadedOp::Add;
    case ProgramOp::Mul: return ThreadedOp::Mul;
    case ProgramOp::AddArgument: return ThreadedOp::AddArgument;
    case ProgramOp::AddConstant: return ThreadedOp::AddConstant;
    case ProgramOp::MulArgument: return ThreadedOp::MulArgument;
    case ProgramOp::MulConstant: return ThreadedOp::MulConstant;
    case ProgramOp::WholePower: return ThreadedOp::WholePower;
    case ProgramOp::HalfPower: return ThreadedOp::HalfPower;
    case ProgramOp::RealPower: return ThreadedOp::RealPower;
    case ProgramOp::Function:
      switch (static_cast<SymFunc>(s.func)) {
        case SymFunc::Sin: return ThreadedOp::Sin;
        case SymFunc::Cos: return ThreadedOp::Cos;
        case SymFunc::Exp: return ThreadedOp::Exp;
        default: return ThreadedOp::Function;
      }
    case ProgramOp::KeepBegin: return ThreadedOp::KeepBegin;
    case ProgramOp::KeepEnd: return ThreadedOp::KeepEnd;
  }
  return ThreadedOp::NoValue;
}

// A program's threaded steps. A kept part's first step skips to the step
// after its last one, counted again among the fused steps.
std::vector<FloatProgram::Step> threaded_steps(const std::vector<FloatProgram::Step>& steps) {
  auto op_of = [&](size_t i) { return static_cast<ProgramOp>(steps[i].op); };
  std::vector<FloatProgram::Step> out;
  std::vector<size_t> position(steps.size() + 1);  // of each step among the threaded ones
  for (size_t i = 0; i < steps.size(); ++i) {
    position[i] = out.size();
    FloatProgram::Step t = steps[i];
    if (op_of(i) == ProgramOp::Constant && i + 1 < steps.size() && op_of(i + 1) == ProgramOp::MulArgument) {
      t.op = static_cast<uint8_t>(ThreadedOp::ConstantTimesArgument);
      t.slot = steps[i + 1].slot;
      position[++i] = out.size();
      if (i + 1 < steps.size() && op_of(i + 1) == ProgramOp::Add) {
        t.op = static_cast<uint8_t>(ThreadedOp::AddConstantTimesArgument);
        position[++i] = out.size();
      }
    } else {
      t.op = static_cast<uint8_t>(threaded_op(steps[i]));
    }
    out.push_back(t);
  }
  position[steps.size()] = out.size();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (op_of(i) != ProgramOp::KeepBegin) continue;
    const size_t end = i + std::bit_cast<uint64_t>(steps[i].value);
    out[position[i]].value = std::bit_cast<double>(static_cast<uint64_t>(position[end] - position[i]));
  }
  return out;
}

// A program that is not plain, with every argument and a shallow stack, as
// run_program runs it in the runtime's float mode, from its threaded steps,
// each ending in a jump of its own to the next (see run_plain_program); a
// memo, when given, keeps its kept parts. The value when finite, else NaN.
double run_threaded_program(const FloatProgram& p, std::span<const double> args, FloatMemo* memo) {
  // In the order of ThreadedOp.
  static_assert(static_cast<int>(ThreadedOp::KeepEnd) == 19);
  static const void* const kNext[] = {
      &&constant,     &&argument,     &&no_value,    &&add,        &&mul,
      &&add_argument, &&add_constant, &&mul_argument, &&mul_constant, &&constant_times_argument,
      &&add_constant_times_argument, &&whole_power, &&half_power, &&real_power, &&sin,
      &&cos,          &&exp,          &&function,    &&keep_begin, &&keep_end};
  constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
  double stack[kProgramStackDepth];
  double last = 0.0;      // the last value
  double* below = stack;  // one past the values under it
  double r;
  // A kept part reads the first argument, so a memo needs one.
  if (args.empty()) memo = nullptr;
  const uint64_t first = memo != nullptr ? std::bit_cast<uint64_t>(args[0]) : 0;
  const FloatProgram::Step* s = p.threaded_steps.data();
  const FloatProgram::Step* const end = s + p.threaded_steps.size();
#define VQ_NEXT_STEP      \
  if (++s == end) goto done; \
  goto* kNext[s->op]
  if (s == end) goto done;
  goto* kNext[s->op];
constant:
  *below++ = last;
  last = s->value;
  VQ_NEXT_STEP;
argument:
  *below++ = last;
  last = args[s->slot];
  VQ_NEXT_STEP;
no_value:
  return kNoValue;
add:
  last = *--below + last;
  VQ_NEXT_STEP;
mul:
  last = *--below * last;
  VQ_NEXT_STEP;
add_argument:
  last = last + args[s->slot];
  VQ_NEXT_STEP;
add_constant:
  last = last + s->value;
  VQ_NEXT_STEP;
mul_argument:
  last = last * args[s->slot];
  VQ_NEXT_STEP;
mul_constant:
  last = last * s->value;
  VQ_NEXT_STEP;
constant_times_argument:
  *below++ = last;
  last = s->value * args[s->slot];
  VQ_NEXT_STEP;
add_constant_times_argument:
  last = last + s->value * args[s->slot];
  VQ_NEXT_STEP;
whole_power: {
  // The failure's kind is not needed here, only that there is one.
  Ctx c{no_variables};
  if (!whole_power<Mode::PyFloat>(c, last, exponent_of(*s), r)) return kNoValue;
}
  last = r;
  VQ_NEXT_STEP;
half_power: {
  Ctx c{no_variables};
  if (!half_power<Mode::PyFloat>(c, last, r)) return kNoValue;
}
  last = r;
  VQ_NEXT_STEP;
real_power: {
  Ctx c{no_variables};
  if (!real_power<Mode::PyFloat>(c, *--below, last, r)) return kNoValue;
}
  last = r;
  VQ_NEXT_STEP;
sin:
  // The math module refuses trigonometric functions of an infinity.
  if (std::isinf(last)) return kNoValue;
  last = std::sin(last);
  VQ_NEXT_STEP;
cos:
  if (std::isinf(last)) return kNoValue;
  last = std::cos(last);
  VQ_NEXT_STEP;
exp:
  r = std::exp(last);
  if (std::isfinite(last) && std::isinf(r)) return kNoValue;
  last = r;
  VQ_NEXT_STEP;
function: {
  Ctx c{no_variables};
  if (!apply_function<Mode::PyFloat>(c, static_cast<SymFunc>(s->func), last, r)) return kNoValue;
}
  last = r;
  VQ_NEXT_STEP;
keep_begin:
  if (memo != nullptr && memo->known[s->slot] && memo->firsts[s->slot] == first) {
    *below++ = last;
    last = memo->values[s->slot];
    s += std::bit_cast<uint64_t>(s->value);
  }
  VQ_NEXT_STEP;
keep_end:
  if (memo != nullptr) {
    memo->firsts[s->slot] = first;
    memo->values[s->slot] = last;
    memo->known[s->slot] = 1;
  }
  VQ_NEXT_STEP;
#undef VQ_NEXT_STEP
done:
  return std::isfinite(last) ? last : kNoValue;
}

}  // namespace

std::string_view eval_error_name(EvalError e) {
  switch (e) {
    case EvalError::ZeroDivision:
      return "ZeroDivisionError";
    case EvalError::Overflow:
      return "OverflowError";
    case EvalError::Value:
    case EvalError::NotReal:
      break;
  }
  return "ValueError";
}

BasicResult<double, SymF64Error> sym_to_f64(const SymExpr& e, VarLookup lookup) {
  Ctx c{lookup};
  double out;
  if (eval_root<Mode::ToF64>(e, c, out)) return out;
  return c.fail == Fail::NotReal ? SymF64Error::NotReal : SymF64Error::Undefined;
}

BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, VarLookup lookup) {
  Ctx c{lookup};
  double out;
  if (eval_root<Mode::EvalF64>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, SymValueMemo& memo) {
  Ctx c{no_variables};
  c.known = &memo.values;
  c.memo = &memo;
  c.budget = 1;
  double out;
  if (eval<Mode::EvalF64>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

BasicResult<double, EvalError> sym_eval_pyfloat(const SymExpr& e, VarLookup lookup, bool exact_sum) {
  Ctx c{lookup, exact_sum};
  double out;
  if (eval_root<Mode::PyFloat>(e, c, out)) return out;
  return to_eval_error(c.fail);
}

FloatProgram float_program(const SymExpr& e, std::span<const std::string> names) {
  FloatProgram p;
  ProgramBuilder(names, p).emit(e);
  p.plain = std::all_of(p.steps.begin(), p.steps.end(), [](const FloatProgram::Step& s) {
    switch (static_cast<ProgramOp>(s.op)) {
      case ProgramOp::Constant:
      case ProgramOp::Argument:
      case ProgramOp::Add:
      case ProgramOp::Mul:
      case ProgramOp::AddArgument:
      case ProgramOp::AddConstant:
      case ProgramOp::MulArgument:
      case ProgramOp::MulConstant:
        return true;
      default:
        return false;
    }
  });
  if (p.plain)
    p.plain_steps = plain_steps(p.steps);
  else
    p.threaded_steps = threaded_steps(p.steps);
  return p;
}

bool float_program_reads(const FloatProgram& p, uint32_t argument) {
  return std::any_of(p.steps.begin(), p.steps.end(), [&](const FloatProgram::Step& s) {
    switch (static_cast<ProgramOp>(s.op)) {
      case ProgramOp::Argument:
      case ProgramOp::AddArgument:
      case ProgramOp::MulArgument:
        return s.slot == argument;
      default:
        return false;
    }
  });
}

double finite_float_program_value(const FloatProgram& p, std::span<const double> args, FloatMemo& memo) {
  if (p.kept_parts > 0 && p.depth < kProgramStackDepth && args.size() >= p.arguments)
    return run_threaded_program(p, args, &memo);
  return finite_float_program_value(p, args);
}

double finite_float_program_value(const FloatProgram& p, std::span<const double> args) {
  // The common case, a shallow program with every argument, threaded; the
  // rest as run_float_program.
  if (p.depth < kProgramStackDepth && args.size() >= p.arguments)
    return p.plain ? run_plain_program(p, args) : run_threaded_program(p, args, nullptr);
  if (const BasicResult<double, EvalError> r = run_float_program(p, args); r.ok() && std::isfinite(*r)) return *r;
  return std::numeric_limits<double>::quiet_NaN();
}

BasicResult<double, EvalError> run_float_program(const FloatProgram& p, std::span<const double> args) {
  Ctx c{no_variables};
  double out;
  bool ok;
  // The first step puts a value under the first one.
  if (p.depth < kProgramStackDepth) {
    double stack[kProgramStackDepth];
    ok = run_program<Mode::PyFloat>(p, args, c, stack, out);
  } else {
    std::vector<double> stack(p.depth + 1);
    ok = run_program<Mode::PyFloat>(p, args, c, stack.data(), out);
  }
  if (ok) return out;
  return to_eval_error(c.fail);
}

}  // namespace vq
