// Expressions compiled into function values. The closure keeps the
// expression, and a per-thread registry remembers which expression stands
// behind each live function value, so that a derivative routine can
// differentiate the expression exactly instead of by differences.
#include "symbolic/pysym/compile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "numeric/mpprec.h"
#include "py/convert.h"
#include "numeric/pymp.h"
#include "numeric/pympf.h"
#include "symbolic/pysym/eval.h"

namespace vq {
namespace {

struct RegistryEntry {
  SymExpr expr;
  // Does not keep the function alive: an entry is live while this can lock.
  std::weak_ptr<const CompiledExpr> function;
  std::vector<std::string> names;
};

// Values never leave their thread, and so neither do compiled functions.
thread_local std::vector<RegistryEntry> registry;

// The callable inside a compiled function value; lookups recognise a
// compiled function by this type and its closure by identity.
struct CompiledCall {
  std::shared_ptr<const CompiledExpr> closure;
  PyResult operator()(PyArgs args) const { return call_compiled(*closure, args); }
};

bool is_live(const RegistryEntry& e) { return !e.function.expired(); }

// A full registry leaves the function unregistered rather than growing
// without bound; dead entries are cleared only when one is found.
void register_compiled(const std::shared_ptr<const CompiledExpr>& c) {
  auto dead = std::find_if_not(registry.begin(), registry.end(), is_live);
  if (dead == registry.end()) {
    if (registry.size() >= kCompiledRegistryLimit) return;
  } else {
    registry.erase(std::remove_if(dead, registry.end(), [](const RegistryEntry& e) { return !is_live(e); }),
                   registry.end());
  }
  registry.push_back(RegistryEntry{c->expr, c, c->names});
}

// "ComplexInfinity" or "NaN" for the first zoo or nan met depth first.
std::optional<std::string_view> undefined_part_name(const SymExpr& e) {
  switch (e.tag()) {
    case SymTag::Zoo:
      return "ComplexInfinity";
    case SymTag::Nan:
      return "NaN";
    case SymTag::Add:
    case SymTag::Mul:
    case SymTag::Pow:
    case SymTag::Func:
      for (const SymExpr& a : e.args()) {
        if (std::optional<std::string_view> w = undefined_part_name(a)) return w;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

PyError not_defined_there(EvalError e) {
  return py_value_error("the expression is not defined there (" + std::string(eval_error_name(e)) + ")");
}

PyError not_real_there() { return py_value_error("the expression is not real there"); }

// The value of the name at its first position among names, if an argument
// was given for that position.
struct PositionalLookup {
  const std::vector<std::string>& names;
  const double* values;
  size_t count;
  std::optional<double> operator()(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i < count ? std::optional<double>(values[i]) : std::nullopt;
    }
    return std::nullopt;
  }
};

PyResult call_multiple_precision(const CompiledExpr& c, PyArgs args) {
  std::vector<MpFloat> values;
  values.reserve(args.size());
  for (const PyValue& a : args) {
    std::optional<MpFloat> x = value_to_mpfloat(a);
    if (!x) return py_type_error("a number is required");
    values.push_back(std::move(*x));
  }
  auto lookup = [&](std::string_view name) -> const MpFloat* {
    for (size_t i = 0; i < c.names.size(); ++i) {
      if (c.names[i] == name) return i < values.size() ? &values[i] : nullptr;
    }
    return nullptr;
  };
  MpEvalResult<MpFloat> r = mpf_eval(c.expr, lookup, c.prec);
  if (r.ok()) return mpf_result_value(std::move(*r));
  if (r.error() == MpEvalError::NotReal) return not_real_there();
  return py_value_error("the expression is not defined there (" + std::string(mp_eval_error_name(r.error())) + ")");
}

}  // namespace

PyResult call_compiled(const CompiledExpr& c, PyArgs args) {
  if (c.mp && mp_extended_mode()) return call_multiple_precision(c, args);
  // Most compiled functions take one to three arguments: keep them off the heap.
  std::array<double, 8> inline_values;
  std::vector<double> heap_values;
  double* values = inline_values.data();
  if (args.size() > inline_values.size()) {
    heap_values.resize(args.size());
    values = heap_values.data();
  }
  for (size_t i = 0; i < args.size(); ++i) values[i] = VQ_TRY(as_f64(args[i]));
  BasicResult<double, EvalError> r = [&]() -> BasicResult<double, EvalError> {
    if (!c.mp) return run_float_program(c.program, std::span<const double>(values, args.size()));
    const PositionalLookup lookup{c.names, values, args.size()};
    return sym_eval_f64(c.expr, lookup);
  }();
  if (r.ok()) return make_float(*r);
  if (r.error() == EvalError::NotReal && c.mp) return not_real_there();
  return not_defined_there(r.error());
}

PyResult compile_expression(const SymExpr& e, std::vector<std::string> names, bool mp) {
  std::vector<std::string> free;
  sym_free_symbols(e, free);
  for (const std::string& s : free) {
    if (std::find(names.begin(), names.end(), s) == names.end()) return py_value_error("unexpected variable " + s);
  }
  if (std::optional<std::string_view> w = undefined_part_name(e))
    return py_value_error("cannot evaluate " + std::string(*w));
  FloatProgram program = mp ? FloatProgram{} : float_program(e, names);
  auto closure =
      std::make_shared<const CompiledExpr>(CompiledExpr{std::move(names), e, current_mp_prec(), mp, std::move(program)});
  register_compiled(closure);
  return make_function(CompiledCall{std::move(closure)});
}

std::optional<CompiledSource> compiled_registry_lookup(const PyValue& f) {
  if (!f.is(PyKind::Function)) return std::nullopt;
  const CompiledCall* call = f.function().call.target<CompiledCall>();
  if (call == nullptr) return std::nullopt;
  for (const RegistryEntry& e : registry) {
    std::shared_ptr<const CompiledExpr> live = e.function.lock();
    if (live && live == call->closure) return CompiledSource{e.expr, e.names};
  }
  return std::nullopt;
}

}  // namespace vq
