#pragma once
// Expressions compiled into function values that numerical routines call,
// and the per-thread registry that finds the expression behind such a value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "py/py.h"
#include "symbolic/pysym/eval.h"
#include "symbolic/sym.h"

namespace vq {

// The closure of a compiled expression's function value.
struct CompiledExpr {
  std::vector<std::string> names;  // argument i is the value of names[i]
  SymExpr expr;
  uint64_t prec = 53;  // working precision when compiled
  bool mp = false;     // evaluate in multiple precision when the thread is in extended mode
  FloatProgram program;  // expr over names, flattened for the double path without mp
};

// Most entries the per-thread registry of compiled expressions keeps.
inline constexpr size_t kCompiledRegistryLimit = 4096;

// A function value that evaluates e at its positional arguments (one per
// name, surplus ignored), registered for compiled_registry_lookup while it
// lives. Value "unexpected variable {}" for a symbol not among names, Value
// "cannot evaluate {}" (ComplexInfinity or NaN) when e holds zoo or nan.
// A call fails with the float conversion's error of an argument, Value "the
// expression is not defined there ({error name})", or with mp Value "the
// expression is not real there".
PyResult compile_expression(const SymExpr& e, std::vector<std::string> names, bool mp);
// Evaluates a compiled expression at the arguments; fails as the calls of
// compile_expression's function values do.
PyResult call_compiled(const CompiledExpr& c, PyArgs args);

struct CompiledSource {
  SymExpr expr;
  std::vector<std::string> names;
};
// The expression and names behind a live function value made by
// compile_expression on this thread; nothing for any other value and for one
// the full registry did not take.
std::optional<CompiledSource> compiled_registry_lookup(const PyValue& f);

}  // namespace vq
