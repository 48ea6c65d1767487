// The finisher: every procedure result is sorted into the engine's three
// answers and, when it is a result dict, checked by a second computation on
// inputs rebuilt from the coerced map (nothing of the first run is reused).
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "procedures.h"
#include "procedures/toolkit.h"
#include "base/debug_text.h"
#include "base/numtext.h"
#include "engine/typed_numbers.h"
#include "py/builtins.h"
#include "py/compare.h"
#include "py/convert.h"
#include "py/jsonval.h"
#include "py/methods.h"
#include "py/text.h"

namespace vq {

namespace {

constexpr double kEqualBelow = 1e-15;
constexpr double kResidualLimit = 1e-9;

PyValue float_value(double x) { return make_float(x); }

// The dict's value for a key equal to `key`, or None.
PyValue dict_get(const PyValue& dict, const PyValue& key) {
  DictBox& box = dict.dict();
  SharedBorrow read(box.borrow);
  for (const auto& [k, v] : box.items)
    if (py_eq(k, key)) return v;
  return make_none();
}

// A copy of the items of a list or tuple.
std::vector<PyValue> sequence_items(const PyValue& v) {
  if (v.is(PyKind::Tuple)) return v.tuple().items;
  ListBox& box = v.list();
  SharedBorrow read(box.borrow);
  return box.items;
}

bool is_sequence(const PyValue& v) { return v.is(PyKind::List) || v.is(PyKind::Tuple); }

// The inputs as a dict of str symbol -> value, converted afresh from the map.
PyValue rebuild_inputs(const CoercedInputs& inputs) {
  std::vector<std::pair<PyValue, PyValue>> items;
  items.reserve(inputs.size());
  for (const auto& [symbol, input] : inputs) items.emplace_back(make_str(symbol), given_input_value(symbol, input));
  return make_dict(std::move(items));
}

// The row's inputs read back from the rebuilt dict by symbol: a required one
// by subscript (Key error when it is missing), an optional one with its default.
PyResultOf<std::vector<PyValue>> inputs_from_dict(const ProcedureRow& row, const PyValue& rebuilt) {
  std::vector<PyValue> args;
  const size_t n = row.input_count();
  args.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const ProcedureInput& in = row.inputs[i];
    PyValue key = make_str(in.symbol);
    if (in.optional) {
      PyValue fallback = make_str(in.absent_default);
      PyValue get_args[] = {std::move(key), std::move(fallback)};
      args.push_back(VQ_TRY(call_method(rebuilt, "get", get_args)));
    } else {
      args.push_back(VQ_TRY(get_item(rebuilt, key)));
    }
  }
  return args;
}

// The check of the row's variant: the check dict, or for the direct variant
// the residual value itself.
PyResult compute_check(const ProcedureRow& row, const PyValue& rebuilt, const PyValue& first) {
  switch (row.check) {
    case CheckVariant::SecondRun: {
      std::vector<PyValue> args = VQ_TRY(inputs_from_dict(row, rebuilt));
      return row.run(args);
    }
    case CheckVariant::CheckDict: {
      if (row.check_dict == nullptr) return py_other_error("no check function");
      std::vector<PyValue> args = VQ_TRY(inputs_from_dict(row, rebuilt));
      return row.check_dict(args);
    }
    case CheckVariant::DirectResidual:
      if (row.direct_check == nullptr) return py_other_error("no check function");
      return row.direct_check(rebuilt, first);
  }
  return py_other_error("no check");
}

// The largest difference between the first result and the check dict.
PyResult compare_with_check(const PyValue& first, const PyValue& check) {
  if (!check.is(PyKind::Dict)) {
    // Let the runtime word the error of a check that is not a dict.
    VQ_TRY(call_method(check, "items", {}));
    return py_type_error("the check is not a dict");
  }
  std::vector<std::pair<PyValue, PyValue>> items;
  {
    DictBox& box = check.dict();
    SharedBorrow read(box.borrow);
    items = box.items;
  }
  PyValue worst = float_value(0.0);
  for (const auto& [key, value] : items) {
    PyValue d = VQ_TRY(value_difference(dict_get(first, key), value));
    worst = VQ_TRY(max_difference(worst, d));
  }
  return worst;
}

// The residual of the row's check, with the debug lines of a failing check.
double residual_of(const ProcedureRow& row, const PyValue& rebuilt, const PyValue& first) {
  PyResult check = compute_check(row, rebuilt, first);
  PyError check_error;
  if (!check.ok()) {
    if (check.error().kind != PyErrorKind::Unsupported) return 1.0;
    check_error = std::move(check).error();
  } else {
    PyResult residual = row.check == CheckVariant::DirectResidual ? check : compare_with_check(first, *check);
    if (residual.ok()) {
      PyResultOf<double> r = as_f64(*residual);
      if (r.ok()) return *r;
      check_error = std::move(r).error();
    } else {
      check_error = std::move(residual).error();
    }
  }
  if (debug_lines_enabled()) write_debug_line("check error: " + debug_py_error(check_error));
  return std::nan("");
}

}  // namespace

NativeResult finish_procedure(const ProcedureRow& row, PyResult result, const CoercedInputs& inputs) {
  if (!result.ok()) {
    PyError error = std::move(result).error();
    if (error.kind == PyErrorKind::Value) return NativeInputError{std::move(error.message)};
    // The runtime's Overflow is a float result beyond the double range (a
    // power, an exponential, an int too large for a float): with finite
    // inputs that passed the procedure's own checks, the inputs drove it
    // there. That is the user's to change, not a defect, and it reads as
    // every procedure's own guard on a result that leaves the range.
    if (error.kind == PyErrorKind::Overflow) return NativeInputError{not_finite_error().message};
    if (debug_lines_enabled()) write_debug_line("internal error: " + debug_py_error(error));
    return NativeFailure{};
  }
  PyValue first = std::move(result).value();
  if (!first.is(PyKind::Dict)) return NativeFailure{};

  NativeAnswered answered;
  {
    DictBox& box = first.dict();
    SharedBorrow read(box.borrow);
    answered.outputs.reserve(box.items.size());
    for (const auto& [key, value] : box.items) answered.outputs.emplace_back(py_str(key), value_to_json(value));
  }

  PyValue rebuilt = rebuild_inputs(inputs);
  answered.residual = residual_of(row, rebuilt, first);
  // NaN fails this test as well.
  if (!(answered.residual <= kResidualLimit) && debug_lines_enabled())
    write_debug_line("check failed: residual " + residual_text(answered.residual));
  return answered;
}

PyResult value_difference(const PyValue& a, const PyValue& b) {
  if (a.is(PyKind::Str) || b.is(PyKind::Str) || a.is(PyKind::Bool) || b.is(PyKind::Bool))
    return float_value(py_eq(a, b) ? 0.0 : 1.0);
  if (is_sequence(a) || is_sequence(b)) {
    if (!is_sequence(a) || !is_sequence(b)) return float_value(1.0);
    std::vector<PyValue> xs = sequence_items(a);
    std::vector<PyValue> ys = sequence_items(b);
    if (xs.size() != ys.size()) return float_value(1.0);
    PyValue worst = float_value(0.0);
    for (size_t i = 0; i < xs.size(); ++i) {
      PyValue d = VQ_TRY(value_difference(xs[i], ys[i]));
      worst = VQ_TRY(max_difference(worst, d));
    }
    return worst;
  }
  if (a.is_none() || b.is_none()) return float_value(a.is_none() && b.is_none() ? 0.0 : 1.0);
  PyResult d = numeric_difference(a, b);
  if (d.ok()) return d;
  const PyError& e = d.error();
  if (e.kind == PyErrorKind::Value || e.kind == PyErrorKind::Type ||
      (e.kind == PyErrorKind::Other && e.message == "TypeError"))
    return float_value(1.0);
  return d;
}

PyResult numeric_difference(const PyValue& a, const PyValue& b) {
  std::optional<ComplexPair> ca = as_complex(a);
  std::optional<ComplexPair> cb = as_complex(b);
  if (!ca || !cb) return py_type_error("unsupported operand for complex");
  PyValue diff = make_complex(ca->re - cb->re, ca->im - cb->im);
  const double d = VQ_TRY(as_f64(VQ_TRY(py_abs(diff))));
  if (std::isnan(d)) return float_value(1.0);
  if (d <= kEqualBelow) return float_value(0.0);
  const double ma = VQ_TRY(as_f64(VQ_TRY(py_abs(make_complex(ca->re, ca->im)))));
  const double mb = VQ_TRY(as_f64(VQ_TRY(py_abs(make_complex(cb->re, cb->im)))));
  // Purely relative: no floor on the scale beyond the test above.
  const double scale = mb > ma ? mb : ma;
  return float_value(d / scale);
}

PyResult max_difference(const PyValue& a, const PyValue& b) {
  const double x = VQ_TRY(as_f64(a));
  const double y = VQ_TRY(as_f64(b));
  // A NaN difference is a comparison that failed; it must not be lost behind a
  // larger finite difference that comes before or after it.
  if (std::isnan(x) || std::isnan(y)) return float_value(std::nan(""));
  return float_value(y > x ? y : x);
}

std::string debug_py_error(const PyError& error) {
  static constexpr std::string_view kNames[] = {"Value", "ZeroDivision", "Overflow", "Type",
                                                "Key",   "Index",        "Unsupported", "Other"};
  std::string out(kNames[static_cast<int>(error.kind)]);
  switch (error.kind) {
    case PyErrorKind::ZeroDivision:
    case PyErrorKind::Overflow:
    case PyErrorKind::Index:
      return out;
    default:
      out += "(\"";
      append_debug_escaped(out, error.message);
      out += "\")";
      return out;
  }
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  append_debug_escaped(out, text);
  out += '"';
  return out;
}

std::string residual_text(double residual) {
  if (std::isnan(residual)) return "NaN";
  if (std::isinf(residual)) return residual > 0 ? "inf" : "-inf";
  std::optional<DecimalDigits> d = shortest_double_digits(residual);
  if (!d || d->digits == "0") return "0";
  std::string out = d->negative ? "-" : "";
  const std::string& digits = d->digits;
  const int n = static_cast<int>(digits.size());
  if (d->exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d->exponent - 1), '0');
    out += digits;
  } else if (d->exponent + 1 >= n) {
    out += digits;
    out.append(static_cast<size_t>(d->exponent + 1 - n), '0');
  } else {
    out.append(digits, 0, static_cast<size_t>(d->exponent + 1));
    out += '.';
    out.append(digits, static_cast<size_t>(d->exponent + 1));
  }
  return out;
}

bool debug_lines_enabled() { return std::getenv("VQ_DEBUG") != nullptr; }

void write_debug_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  // One write per line, so lines of concurrent computations never interleave.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace vq
