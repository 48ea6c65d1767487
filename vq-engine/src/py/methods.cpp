/*
 * Routes a method call by the receiver's kind to the function that knows that kind's methods,
 * which then matches the name. Arguments are passed on unchecked, so each method fetches its own,
 * often through the argument helper here, which turns a missing one into an error.
 */
#include "py/methods.h"

#include <string>

#include "py/methods/tables.h"
#include "py/strmethods.h"
#include "py/pyre.h"

namespace vq {

namespace methods {

// Names only the method, not the receiver's kind; kinds that want a more specific message build
// their own.
PyError lacking_method(std::string_view name) { return py_unsupported("method ." + std::string(name)); }

}  // namespace methods

PyResult method_arg(PyArgs args, size_t i, std::string_view name) {
  if (args.size() <= i) return py_type_error(std::string(name) + "() missing an argument");
  return clone_value(args[i]);
}

PyResult call_method(const PyValue& receiver, std::string_view name, PyArgs args) {
  switch (receiver.kind()) {
    case PyKind::Bool:
    case PyKind::Int:
    case PyKind::BigInt:
    case PyKind::Float:
    case PyKind::Complex:
    case PyKind::Fraction:
      return methods::number_method(receiver, name, args);
    case PyKind::List:
      return methods::list_method(receiver, name, args);
    case PyKind::Tuple:
      return methods::tuple_method(receiver, name, args);
    case PyKind::Dict:
      return methods::dict_method(receiver, name, args);
    case PyKind::Set:
      return methods::set_method(receiver, name, args);
    case PyKind::Str:
      return call_str_method(receiver.as_str(), name, args);
    case PyKind::Regex:
      return pattern_method(receiver, name, args);
    case PyKind::Match:
      return match_method(receiver, name, args);
    case PyKind::Sym:
    case PyKind::Poly:
      return methods::symbolic_method(receiver, name, args);
    // These kinds have no methods, so every name on them ends in the error below.
    case PyKind::None:
    case PyKind::Function:
    case PyKind::Mpf:
      break;
  }
  return methods::lacking_method(name);
}

}  // namespace vq
