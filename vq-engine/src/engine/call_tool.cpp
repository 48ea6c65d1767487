// vq-call's argument builder, dispatch by name and request loop.
#include "engine/call_tool.h"

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bignum.h"
#include "base/numtext.h"
#include "base/tool_help.h"
#include "handwritten/handwritten.h"
#include "numeric/mpmath.h"
#include "py/arith.h"
#include "py/text.h"
#include "symbolic/symmod/call.h"
#include "symbolic/symparse.h"

namespace vq {

namespace {

// Turns each JSON request line into one answer line: arguments are built bottom-up into runtime
// values, the named function runs on them, and the repr of its result or a failure object goes
// out. Building is recursive, since a list, tuple, dict, operation or nested call leads back to
// build_value for its parts. The first failure ends the building and travels up as a CallFailure;
// answer_call_request turns it into the answer's "error" and "message". The loop carries nothing
// over from one line to the next.
constexpr int kUsageError = 2;

// A failure to answer: a runtime error by its kind's name, or "request".
struct CallFailure {
  std::string kind;
  std::string message;
};
using Built = BasicResult<PyValue, CallFailure>;

std::string_view error_kind_name(PyErrorKind kind) {
  switch (kind) {
    case PyErrorKind::Value:
      return "Value";
    case PyErrorKind::ZeroDivision:
      return "ZeroDivision";
    case PyErrorKind::Overflow:
      return "Overflow";
    case PyErrorKind::Type:
      return "Type";
    case PyErrorKind::Key:
      return "Key";
    case PyErrorKind::Index:
      return "Index";
    case PyErrorKind::Unsupported:
      return "Unsupported";
    case PyErrorKind::Other:
      return "Other";
  }
  // Reached by a kind that has no case above, so the answer still gets a name.
  return "Other";
}

CallFailure from_error(const PyError& e) { return {std::string(error_kind_name(e.kind)), e.message}; }
CallFailure bad_request(std::string message) { return {"request", std::move(message)}; }

// Brings the runtime's PyError into CallFailure, so that a failed call and a malformed request
// leave the builders by the same path.
Built from_result(PyResult r) {
  if (!r.ok()) return from_error(r.error());
  return std::move(r).value();
}

Built build_call(const JsonValue& request);
Built build_value(const JsonValue& v);

// `what` opens the message, quotes included where the caller passes them: "\"args\"" gives: "args"
// must be an array. Items are built in order and the first one that fails is the one reported.
BasicResult<std::vector<PyValue>, CallFailure> build_values(const JsonValue& array, std::string_view what) {
  if (!array.is_array()) return bad_request(std::string(what) + " must be an array");
  std::vector<PyValue> out;
  out.reserve(array.items().size());
  for (const JsonValue& item : array.items()) out.push_back(VQ_TRY(build_value(item)));
  return out;
}

Built build_number(const std::string& text) {
  // The integer reading has to come first: the double reader would take "3" as well and make it a
  // float. BigInt keeps whole numbers beyond 64 bits exact.
  if (std::optional<BigInt> n = BigInt::from_decimal(text)) return make_integer(std::move(*n));
  std::optional<double> x = parse_decimal_double(text);
  if (!x) return bad_request("cannot read the number " + text);
  return make_float(*x);
}

Built build_expression(const JsonValue& object) {
  // find is dereferenced unchecked, so the caller must have seen "expr" in the object, as
  // build_object does.
  const JsonValue& text = *object.find("expr");
  if (!text.is_string()) return bad_request("\"expr\" must be a string");
  std::vector<std::string> names;
  if (const JsonValue* given = object.find("names")) {
    if (!given->is_array()) return bad_request("\"names\" must be an array of strings");
    for (const JsonValue& name : given->items()) {
      if (!name.is_string()) return bad_request("\"names\" must be an array of strings");
      names.push_back(name.as_string());
    }
  }
  SymTextResult e = parse_expression_text(text.as_string(), names);
  // Reported as "Value", not "request": the request had the right shape, it is the expression's
  // text that could not be read.
  if (!e.ok()) return CallFailure{"Value", e.error()};
  return sym_expr_value(std::move(e).value());
}

Built build_operation(const JsonValue& object) {
  const JsonValue& op = *object.find("op");
  const JsonValue* args = object.find("args");
  if (args == nullptr) return bad_request("an operation needs \"args\"");
  // Both operands are built before the operation's name is looked at, so a bad operand or a wrong
  // count is reported ahead of an unknown operation.
  const std::vector<PyValue> operands = VQ_TRY(build_values(*args, "\"args\""));
  if (operands.size() != 2) return bad_request("an operation takes two arguments");
  const PyValue& a = operands[0];
  const PyValue& b = operands[1];
  const std::string& name = op.as_string();
  if (name == "+") return from_result(py_add(a, b));
  if (name == "-") return from_result(py_sub(a, b));
  if (name == "*") return from_result(py_mul(a, b));
  if (name == "/") return from_result(py_truediv(a, b));
  if (name == "**") return from_result(py_pow(a, b));
  return bad_request("unknown operation " + json_write(op).text);
}

// The keys are tried in a fixed order and the first one present decides: an object with both "op"
// and "expr" is built as an operation and its "expr" is ignored.
Built build_object(const JsonValue& object) {
  if (object.find("call") != nullptr) return build_call(object);
  if (object.find("op") != nullptr) return build_operation(object);
  if (object.find("expr") != nullptr) return build_expression(object);
  if (const JsonValue* f = object.find("float")) {
    // A JSON number is accepted next to decimal text, which gives a way to write whole floats:
    // {"float": 1} is a float, while a bare 1 is an int.
    const std::optional<double> x = f->is_string()   ? parse_decimal_double(f->as_string())
                                    : f->is_number() ? parse_decimal_double(f->number_text())
                                                     : std::nullopt;
    if (!x) return bad_request("\"float\" must be decimal text, \"inf\", \"-inf\" or \"nan\"");
    return make_float(*x);
  }
  if (const JsonValue* t = object.find("tuple")) return make_tuple(VQ_TRY(build_values(*t, "\"tuple\"")));
  if (const JsonValue* d = object.find("dict")) {
    if (!d->is_object()) return bad_request("\"dict\" must be an object");
    std::vector<std::pair<PyValue, PyValue>> items;
    // Keys come from JSON member names and are therefore str; a dict with other keys cannot be
    // written this way. Values may be any argument form.
    for (const JsonMember& m : d->members()) items.emplace_back(make_str(m.name), VQ_TRY(build_value(m.value)));
    return make_dict(std::move(items));
  }
  return bad_request("an argument object needs one of \"float\", \"expr\", \"tuple\", \"dict\", \"call\", \"op\"");
}

Built build_value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      return make_none();
    case JsonKind::Bool:
      return make_bool(v.as_bool());
    case JsonKind::Number:
      return build_number(v.number_text());
    case JsonKind::String:
      return make_str(v.as_string());
    case JsonKind::Array:
      return make_list(VQ_TRY(build_values(v, "a list")));
    case JsonKind::Object:
      return build_object(v);
  }
  return bad_request("unknown JSON value");
}

// Serves the outermost request as well as nested calls. The outermost one does not pass through
// build_object, so "call" is checked here in full.
Built build_call(const JsonValue& request) {
  const JsonValue* call = request.find("call");
  if (call == nullptr || !call->is_string()) return bad_request("a request needs \"call\" as a string");
  std::vector<PyValue> args;
  // Without "args" the function is called with no arguments.
  if (const JsonValue* given = request.find("args")) args = VQ_TRY(build_values(*given, "\"args\""));
  const std::string& name = call->as_string();
  // Each substr count is the length of the prefix just tested, 6 for "sympy." and 7 for the other
  // two; change them together.
  if (name.starts_with("sympy.")) return from_result(sympy_call(std::string_view(name).substr(6), args));
  if (name.starts_with("mpmath.")) return from_result(mpmath_call(std::string_view(name).substr(7), args, {}));
  if (name.starts_with("helper:")) return from_result(call_handwritten(std::string_view(name).substr(7), PyArgs(args)));
  return bad_request("unknown call " + name + " (sympy.NAME, mpmath.NAME or helper:KEY)");
}

void write_line(std::ostream& out, const JsonValue& v) {
  JsonWriteResult w = json_write(v);
  // The right side is evaluated before the assignment, so w.error still holds the first failure
  // when it goes into the replacement answer.
  if (!w.ok()) w = json_write(JsonObject{{"error", "request"}, {"message", "the answer could not be written: " + w.error}});
  // The flush lets a caller that waits for each answer before sending its next request make
  // progress.
  out << w.text << '\n' << std::flush;
}

JsonValue failure_object(const CallFailure& f) { return JsonObject{{"error", f.kind}, {"message", f.message}}; }

}  // namespace

JsonValue answer_call_request(const JsonValue& request) {
  if (!request.is_object()) return failure_object(bad_request("a request must be a JSON object"));
  Built result = build_call(request);
  if (!result.ok()) return failure_object(result.error());
  // Taking the repr can fail on its own even when the call succeeded; that is answered like any
  // other runtime error.
  PyResultOf<std::string> text = py_repr_checked(result.value());
  if (!text.ok()) return failure_object(from_error(text.error()));
  return JsonObject{{"repr", std::move(text).value()}};
}

// One write_line per line read, in order, so answers can be matched to requests by position. A
// line that does not parse is answered and the loop goes on.
void answer_call_requests(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    JsonParseResult parsed = json_parse(line);
    if (!parsed.ok()) {
      write_line(out, failure_object(bad_request(parsed.error())));
      continue;
    }
    write_line(out, answer_call_request(parsed.value));
  }
}

int vq_call_main(int argc, char** argv) {
  // Tested before the argument count, as the count check would otherwise reject `--help` itself.
  if (asks_for_help(argc, argv)) {
    std::cout << "usage: vq-call < requests\n" << std::flush;
    return 0;
  }
  if (argc > 1) {
    std::cerr << "vq-call: usage: vq-call < requests\n";
    return kUsageError;
  }
  // Must run before the first read or write on the standard streams; the paths above that print
  // return without coming here.
  std::ios::sync_with_stdio(false);
  answer_call_requests(std::cin, std::cout);
  return 0;
}

}  // namespace vq
