// Reading numeric expression nodes from their JSON form. Each node is an
// object whose first known key decides its kind; the keys are tried in a
// fixed order, so a node carrying several of them means the first.
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/expr.h"
#include "base/numtext.h"

namespace vq {

NumExprBox::NumExprBox(NumExpr e) : p_(std::make_unique<NumExpr>(std::move(e))) {}
NumExprBox::NumExprBox(const NumExprBox& other)
    : p_(other.p_ ? std::make_unique<NumExpr>(*other.p_) : nullptr) {}
NumExprBox& NumExprBox::operator=(const NumExprBox& other) {
  if (this != &other) p_ = other.p_ ? std::make_unique<NumExpr>(*other.p_) : nullptr;
  return *this;
}
NumExprBox::~NumExprBox() = default;

namespace {

constexpr double kE = 2.718281828459045;

NumExpr make(auto node) { return NumExpr{std::move(node)}; }

// The double of a JSON number when it reads as a finite one.
std::optional<double> finite_number(const JsonValue& v) {
  if (!v.is_number()) return std::nullopt;
  std::optional<double> d = parse_decimal_double(v.number_text());
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The two leading numbers of a "q" or "c" list; an element that is not a
// finite number keeps its default rather than failing the node.
std::optional<std::pair<double, double>> number_pair(const JsonValue& list, double first,
                                                     double second) {
  const JsonArray& items = list.items();
  if (items.size() < 2) return std::nullopt;
  return std::pair{finite_number(items[0]).value_or(first),
                   finite_number(items[1]).value_or(second)};
}

std::optional<NumFunc> function_by_name(std::string_view name) {
  static constexpr std::pair<std::string_view, NumFunc> kNames[] = {
      {"sin", NumFunc::Sin},     {"cos", NumFunc::Cos},     {"tan", NumFunc::Tan},
      {"asin", NumFunc::Asin},   {"acos", NumFunc::Acos},   {"atan", NumFunc::Atan},
      {"exp", NumFunc::Exp},     {"expm1", NumFunc::Expm1}, {"log", NumFunc::Log},
      {"log1p", NumFunc::Log1p}, {"Abs", NumFunc::Abs},     {"sinh", NumFunc::Sinh},
      {"cosh", NumFunc::Cosh},   {"tanh", NumFunc::Tanh},   {"LambertW", NumFunc::LambertW},
  };
  for (const auto& [n, f] : kNames)
    if (n == name) return f;
  return std::nullopt;
}

// The branch named by the second LambertW argument, which must be a plain
// number node holding 0 or -1.
BasicResult<NumFunc, std::string> lambert_branch(const JsonValue& arg) {
  const JsonValue* n = arg.find("n");
  if (n == nullptr || !n->is_number()) return std::string("bad LambertW branch");
  std::optional<double> b = parse_decimal_double(n->number_text());
  if (!b) return std::string("bad LambertW branch");
  if (*b == 0) return NumFunc::LambertW;
  if (*b == -1) return NumFunc::LambertWLower;
  return fmt::format("unsupported LambertW branch {}", double_to_shortest(*b));
}

NumExprResult read_function(const JsonValue& f, const JsonValue& a) {
  // A name that is not a text counts as the empty name.
  const std::string& name = f.as_string();
  std::optional<NumFunc> func = function_by_name(name);
  if (!func) return fmt::format("unsupported function {}", name);
  if (*func != NumFunc::LambertW) {
    std::vector<NumExpr> args = VQ_TRY(numexprs_from_json(a));
    return make(NumFunction{*func, std::move(args)});
  }
  if (!a.is_array() || a.items().empty() || a.items().size() > 2)
    return std::string("bad LambertW arguments");
  // The branch is checked before its node is read, so a branch that is not a
  // plain number is reported as a branch; the argument before it still comes first.
  std::vector<NumExpr> args;
  args.push_back(VQ_TRY(numexpr_from_json(a.items()[0])));
  if (a.items().size() == 2) {
    func = VQ_TRY(lambert_branch(a.items()[1]));
    args.push_back(VQ_TRY(numexpr_from_json(a.items()[1])));
  }
  return make(NumFunction{*func, std::move(args)});
}

}  // namespace

NumExprResult numexpr_from_json(const JsonValue& node) {
  if (!node.is_object()) return std::string("an expression node must be an object");

  if (const JsonValue* n = node.find("n")) {
    std::optional<double> d = finite_number(*n);
    if (!d) return std::string("bad number");
    return make(NumNumber{*d});
  }
  if (const JsonValue* k = node.find("k"); k != nullptr && k->is_string()) {
    if (k->as_string() == "e") return make(NumNumber{kE});
    if (k->as_string() == "pi") return make(NumNumber{std::numbers::pi});
    return fmt::format("unknown constant {}", k->as_string());
  }
  if (const JsonValue* q = node.find("q"); q != nullptr && q->is_array()) {
    // A fraction needs both of its parts; a shorter list is not a fraction.
    std::optional<std::pair<double, double>> pq = number_pair(*q, 0, 1);
    if (!pq) return std::string("bad fraction");
    return make(NumFraction{pq->first, pq->second});
  }
  if (const JsonValue* c = node.find("c")) {
    std::optional<std::pair<double, double>> z;
    if (c->is_array()) z = number_pair(*c, 0, 0);
    if (!z) return std::string("bad complex");
    return make(NumComplex{z->first, z->second});
  }
  if (const JsonValue* s = node.find("s")) {
    if (!s->is_string()) return std::string("bad symbol");
    return make(NumSymbol{s->as_string()});
  }
  if (const JsonValue* terms = node.find("+")) {
    std::vector<NumExpr> list = VQ_TRY(numexprs_from_json(*terms));
    return make(NumSum{std::move(list)});
  }
  if (const JsonValue* factors = node.find("*")) {
    std::vector<NumExpr> list = VQ_TRY(numexprs_from_json(*factors));
    return make(NumProduct{std::move(list)});
  }
  if (const JsonValue* parts = node.find("^")) {
    // Every element is read before the count is checked, so a bad element
    // reports itself; of a longer list only the last two count.
    std::vector<NumExpr> list = VQ_TRY(numexprs_from_json(*parts));
    if (list.size() < 2) return std::string("bad power");
    size_t last = list.size() - 1;
    return make(NumPower{NumExprBox(std::move(list[last - 1])), NumExprBox(std::move(list[last]))});
  }
  const JsonValue* f = node.find("f");
  const JsonValue* a = node.find("a");
  if (f != nullptr && a != nullptr) return read_function(*f, *a);
  return std::string("unknown expression node");
}

NumExprListResult numexprs_from_json(const JsonValue& list) {
  if (!list.is_array()) return std::string("bad list");
  std::vector<NumExpr> out;
  out.reserve(list.items().size());
  for (const JsonValue& item : list.items()) out.push_back(VQ_TRY(numexpr_from_json(item)));
  return out;
}

}  // namespace vq
