#pragma once
// Expressions evaluated to doubles: by the symbols' values a caller looks up,
// in IEEE arithmetic or as the runtime's float operators and math module
// would give them, with the reasons an evaluation finds no value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "symbolic/sym.h"

namespace vq {

// The value of a variable by its name, or nothing for a name it does not
// know. A non-owning reference to a callable that outlives the evaluation:
// the evaluators call it once per occurrence of a symbol, so it must be cheap.
class VarLookup {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, VarLookup> && !std::is_function_v<F>)
  VarLookup(const F& f)  // NOLINT: implicit from any callable is intended
      : ctx_(static_cast<const void*>(&f)), fn_([](const void* c, std::string_view n, double& out) {
          const std::optional<double> v = (*static_cast<const F*>(c))(n);
          if (v) out = *v;
          return v.has_value();
        }) {}
  std::optional<double> operator()(std::string_view name) const {
    double v;
    return fn_(ctx_, name, v) ? std::optional<double>(v) : std::nullopt;
  }
  // The value through `out`; false for an unknown name. The evaluators' form:
  // no optional crosses the call.
  bool find(std::string_view name, double& out) const { return fn_(ctx_, name, out); }

 private:
  const void* ctx_;
  bool (*fn_)(const void*, std::string_view, double&);
};

// A lookup that knows no name.
inline constexpr auto no_variables = [](std::string_view) -> std::optional<double> { return std::nullopt; };

// Why sym_to_f64 found no value: no finite real value, or not a real number.
enum class SymF64Error : uint8_t { Undefined, NotReal };
// Why an IEEE evaluation failed.
enum class EvalError : uint8_t { ZeroDivision, Overflow, Value, NotReal };

// The values of expressions without symbols, remembered by node while the
// memo lives, for a caller that judges many expressions built from one
// another (the coefficients of a series share most of their nodes): each
// distinct node is evaluated once. The memo keeps the nodes it remembers
// alive, so no address is reused while it lives.
struct SymValueMemo {
  std::unordered_map<const SymNode*, double> values;
  std::vector<SymExpr> kept;
  // Compound nodes evaluated so far, each counted once.
  uint64_t nodes_evaluated = 0;
};

// "ZeroDivisionError", "OverflowError" or "ValueError" ("ValueError" for NotReal too).
std::string_view eval_error_name(EvalError e);

// The value of e; Undefined for an unknown name, zoo, nan, a zero base under a
// negative power, a whole exponent beyond 32 bits, the log of 0 and every
// non-finite result; NotReal for a negative base under a fractional power,
// log of a negative number, asin or acos beyond [-1, 1].
BasicResult<double, SymF64Error> sym_to_f64(const SymExpr& e, VarLookup lookup);
// The IEEE value of e (infinities and NaN are values); Value for an unknown
// name, zoo or nan; ZeroDivision for 0 to a negative power and csc, cot of a
// zero sine; NotReal as in sym_to_f64. Never Overflow.
BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, VarLookup lookup);
// sym_eval_f64 with no symbol values, remembering in the memo the value of
// every node it evaluates. The same value or error as without the memo.
BasicResult<double, EvalError> sym_eval_f64(const SymExpr& e, SymValueMemo& memo);
// The value as the runtime's float operators and math module give it: Value
// for domain errors (never NotReal), ZeroDivision, Overflow for an infinite
// result of finite operands. With exact_sum every sum is rounded once from
// its exact value (Overflow when that leaves the double range).
BasicResult<double, EvalError> sym_eval_pyfloat(const SymExpr& e, VarLookup lookup, bool exact_sum);

// An expression flattened for evaluation at many points: its nodes in the
// order sym_eval_pyfloat walks them, each symbol resolved once to the
// position of its name, every constant already a double. Never changes.
struct FloatProgram {
  struct Step {
    uint8_t op = 0;
    uint8_t func = 0;    // the SymFunc of a function step
    uint8_t flags = 0;   // what a whole power needs to know of its exponent
    uint32_t slot = 0;   // the argument a symbol reads, or a kept part's place
    double value = 0.0;  // a constant, a whole exponent as a double, or the steps a kept part skips
  };
  std::vector<Step> steps;
  uint32_t depth = 0;      // the most values held at once
  uint32_t arguments = 0;  // one past the last argument read
  // The largest parts that read no argument but the first and call a
  // function or take a power: a FloatMemo keeps the value of each from the
  // last evaluation, to be taken again at the same first argument (a time
  // that the stages of a step, or the next step, evaluate again).
  uint32_t kept_parts = 0;
  // Only sums and products of arguments and constants, which cannot fail:
  // such a program runs without the bookkeeping of failures, from its steps
  // with each constant times an argument (and the sum it is added into) made
  // one step.
  bool plain = false;
  std::vector<Step> plain_steps;
  // Any other program's steps as the loops in doubles run them: a constant
  // times an argument made one step, as above, and each common function a
  // step of its own.
  std::vector<Step> threaded_steps;
};

// The program of e over the names (a symbol reads the argument at the first
// position of its name; a symbol not among them fails where it is met).
// Never fails.
FloatProgram float_program(const SymExpr& e, std::span<const std::string> names);
// Whether any step of the program reads the argument at this position.
bool float_program_reads(const FloatProgram& p, uint32_t argument);
// The value of the program at the arguments: the same double and the same
// failure as sym_eval_pyfloat without exact sums, a name without an argument
// (fewer arguments than names) failing with Value.
BasicResult<double, EvalError> run_float_program(const FloatProgram& p, std::span<const double> args);
// The value of run_float_program when it gives a finite one, otherwise NaN:
// the form for loops that take any other outcome again by the general path.
double finite_float_program_value(const FloatProgram& p, std::span<const double> args);

// The values of one program's kept parts at the first argument of the
// evaluation that computed each, for one caller's evaluations of it.
struct FloatMemo {
  explicit FloatMemo(const FloatProgram& p) : firsts(p.kept_parts), values(p.kept_parts), known(p.kept_parts) {}
  std::vector<uint64_t> firsts;  // the first argument's bits
  std::vector<double> values;
  std::vector<uint8_t> known;
};
// finite_float_program_value, each kept part's value taken from the memo
// when the first argument is the one it was computed at (bit for bit) and
// kept there when computed: the same double, since a part reads nothing
// else. The memo must have been made for this program.
double finite_float_program_value(const FloatProgram& p, std::span<const double> args, FloatMemo& memo);

}  // namespace vq
