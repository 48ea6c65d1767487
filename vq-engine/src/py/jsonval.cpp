/*
 * Converts in both directions by switching on a tag or kind. On the way out, one recursive walk
 * sends the contents of each container back through the same switch one level deeper, and a value
 * with no JSON form becomes null instead of an error. Lists, sets and dicts stay under a shared
 * borrow while their contents are walked, so nothing called from the walk may write to them. On
 * the way in no recursion is needed, since an input nests at most two levels deep.
 */
#include "py/jsonval.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "engine/typed_numbers.h"
#include "symbolic/poly.h"
#include "numeric/pympf.h"
#include "py/convert.h"
#include "py/text.h"
#include "symbolic/sym.h"
#include "symbolic/symprint.h"

namespace vq {
namespace {

// A list or dict may hold itself; past the depth the JSON writer refuses
// anyway, a container is written as null instead of recursing without end.
constexpr int kMaxValueDepth = kJsonMaxDepth;

// Declared ahead because the container helpers and this function call each other.
JsonValue to_json(const PyValue& v, int depth);

// The caller has already checked `depth` against the cap and holds any borrow the items need.
// Items are one level deeper than their container: with a cap of N, containers at depths 0 to N-1
// are written and one at depth N becomes null, while a plain number or string at depth N is still
// written.
JsonValue items_to_json(std::span<const PyValue> items, int depth) {
  JsonArray out;
  out.reserve(items.size());
  for (const PyValue& item : items) out.push_back(to_json(item, depth + 1));
  return out;
}

JsonValue dict_to_json(DictBox& d, int depth) {
  SharedBorrow b(d.borrow);
  JsonObject out;
  // Maps each written name to its index in `out`. Distinct keys can share a str(): {1: "a", "1":
  // "b"} has two entries but gives the single member "1": "b".
  std::unordered_map<std::string, size_t> position;
  for (const auto& [key, value] : d.items) {
    std::string name = py_str(key);
    JsonValue converted = to_json(value, depth + 1);
    // `name` is copied into the map here, which leaves it intact for the move into the member
    // below.
    auto [it, fresh] = position.try_emplace(name, out.size());
    if (fresh) {
      out.push_back(JsonMember{std::move(name), std::move(converted)});
    } else {
      out[it->second].value = std::move(converted);  // the later value, in the earlier place
    }
  }
  return out;
}

// The expression's float when it has no symbols and evaluates to one, else
// its printed form.
// Doubles in the JSON of values: a zero of either sign is written 0.0.
JsonValue double_json(double x) { return json_number_from_double(x == 0 ? 0.0 : x); }

JsonValue sym_to_json(const PyValue& v) {
  const SymExpr& e = value_sym(v);
  std::vector<std::string> names;
  sym_free_symbols(e, names);
  if (names.empty()) {
    // A failed conversion is not reported; it falls through to the printed form.
    PyResultOf<double> x = as_f64(v);
    if (x.ok()) return double_json(*x);
  }
  return JsonValue(sym_display(e));
}

JsonValue to_json(const PyValue& v, int depth) {
  switch (v.kind()) {
    case PyKind::None:
    case PyKind::Function:
    case PyKind::Regex:
    case PyKind::Match:
      return JsonValue();
    case PyKind::Bool:
      return JsonValue(v.as_bool());
    case PyKind::Int:
      return json_number_from_i64(v.as_int());
    case PyKind::BigInt: {
      PyResultOf<std::string> digits = int_to_decimal(v.as_bigint());
      if (!digits.ok()) return JsonValue();
      // The digits are stored as number text and never pass through a double, so 2**70 stays
      // 1180591620717411303424.
      return JsonValue(JsonNumber{std::move(*digits)});
    }
    case PyKind::Float:
      // An output that carries the digits of the value it stands for is
      // written with them (1.0000000000000000000125 for 1.0).
      if (std::optional<std::string> digits = carried_digits(v)) return JsonValue(JsonNumber{std::move(*digits)});
      return double_json(v.as_float());
    case PyKind::Complex: {
      JsonObject parts;
      parts.push_back(JsonMember{"re", double_json(v.re())});
      parts.push_back(JsonMember{"im", double_json(v.im())});
      return parts;
    }
    case PyKind::Fraction:
      return double_json(v.as_fraction().to_double());
    case PyKind::Mpf:
      return double_json(mpf_to_f64(value_mpf(v)));
    case PyKind::Str:
      return JsonValue(v.as_str());
    case PyKind::List: {
      // This check is what ends the walk of a list that holds itself, which would otherwise
      // recurse until the stack ran out.
      if (depth >= kMaxValueDepth) return JsonValue();
      SharedBorrow b(v.list().borrow);
      return items_to_json(v.list().items, depth);
    }
    case PyKind::Tuple:
      if (depth >= kMaxValueDepth) return JsonValue();
      return items_to_json(v.tuple().items, depth);
    case PyKind::Set: {
      if (depth >= kMaxValueDepth) return JsonValue();
      SharedBorrow b(v.set().borrow);
      return items_to_json(v.set().items, depth);
    }
    case PyKind::Dict:
      if (depth >= kMaxValueDepth) return JsonValue();
      return dict_to_json(v.dict(), depth);
    case PyKind::Sym:
      return sym_to_json(v);
    case PyKind::Poly:
      return JsonValue(sym_display(poly_to_sym(value_poly(v))));
  }
  return JsonValue();
}

PyValue edge_value(const Edge& e) {
  std::vector<PyValue> parts{make_str(e.u), make_str(e.v)};
  // Tests whether a weight is present, not its value: a weight of 0.0 still gives a triple, and an
  // edge without one gives a pair.
  if (e.weight) parts.push_back(make_float(*e.weight));
  return make_tuple(std::move(parts));
}

}  // namespace

PyValue value_from_input(const CoercedInput& input) {
  // The tag must name the alternative the variant holds, since std::get throws on a mismatch.
  switch (coerced_tag(input)) {
    case CoercedTag::Number:
      return make_float(std::get<double>(input));
    case CoercedTag::Integer:
      return make_int(std::get<int64_t>(input));
    case CoercedTag::Text:
      return make_str(std::get<std::string>(input));
    case CoercedTag::Boolean:
      return make_bool(std::get<bool>(input));
    case CoercedTag::Vector:
      return float_list_value(std::get<std::vector<double>>(input));
    case CoercedTag::Matrix: {
      const auto& rows = std::get<std::vector<std::vector<double>>>(input);
      std::vector<PyValue> out;
      out.reserve(rows.size());
      for (const auto& row : rows) out.push_back(float_list_value(row));
      return make_list(std::move(out));
    }
    case CoercedTag::Edges: {
      const auto& edges = std::get<std::vector<Edge>>(input);
      std::vector<PyValue> out;
      out.reserve(edges.size());
      for (const Edge& e : edges) out.push_back(edge_value(e));
      return make_list(std::move(out));
    }
  }
  return make_none();
}

// The outermost value is at depth 0, so each value in a sequence gets the full depth allowance.
JsonValue value_to_json(const PyValue& v) { return to_json(v, 0); }

std::vector<JsonValue> values_to_json(std::span<const PyValue> values) {
  std::vector<JsonValue> out;
  out.reserve(values.size());
  for (const PyValue& v : values) out.push_back(value_to_json(v));
  return out;
}

}  // namespace vq
