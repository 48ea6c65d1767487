// Loading a model document into a Pack. The walk follows the document's own
// order of sections and stops at the first problem, so a message always names
// the earliest fault; optional fields of the wrong JSON type read as absent.
#include "engine/pack.h"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/numtext.h"
#include "py/text.h"

namespace vq {

namespace {

// Either the loaded value or the message that says why loading failed. VQ_TRY takes the value out
// or makes the enclosing function return the message, which is how the first fault reaches
// load_pack.
template <class T>
using Loaded = BasicResult<T, std::string>;

// --- The three small readers every field goes through -----------------------

std::string text_of(const JsonValue& obj, std::string_view key) {
  const JsonValue* v = obj.find(key);
  // A missing key and an empty text look the same to the caller, so a field that must differ in
  // the two cases has to be looked up directly, as the assumption of a default is.
  return v != nullptr ? v->as_string() : std::string();
}

// Only the text elements of a list count; anything else reads as no texts.
std::vector<std::string> texts_of(const JsonValue& obj, std::string_view key) {
  std::vector<std::string> out;
  if (const JsonValue* v = obj.find(key))
    for (const JsonValue& item : v->items())
      if (item.is_string()) out.push_back(item.as_string());
  // Order and repeats are kept, which matters for the order list of a relation.
  return out;
}

bool bool_of(const JsonValue& obj, std::string_view key, bool absent) {
  const JsonValue* v = obj.find(key);
  // The fallback also covers a value of another type: the text "true" is not a boolean and yields
  // the fallback.
  return v != nullptr && v->is_bool() ? v->as_bool() : absent;
}

// A list of expression nodes that the document must hold.
Loaded<std::vector<NumExpr>> required_exprs(const JsonValue& obj, std::string_view key) {
  const JsonValue* v = obj.find(key);
  // Unlike texts_of, a missing key or a wrong type is an error here and stops the load.
  if (v == nullptr || !v->is_array()) return std::string("expected a list");
  return numexprs_from_json(*v);
}

// A node the document must hold; a missing one fails as a non-object node does.
NumExprResult required_expr(const JsonValue& obj, std::string_view key) {
  const JsonValue* v = obj.find(key);
  return numexpr_from_json(v != nullptr ? *v : JsonValue());
}

// --- Kinds -------------------------------------------------------------------

Loaded<KindSpec> read_kind(const std::string& name, const JsonValue& obj) {
  KindSpec kind;
  kind.name = name;
  kind.unit = text_of(obj, "unit");
  kind.difference = bool_of(obj, "difference", false);
  // Counts the exponents stored so far, not the position in the list: an entry that is not text is
  // skipped without leaving a gap, so the next text takes its slot.
  size_t next = 0;
  if (const JsonValue* dim = obj.find("dim")) {
    for (const JsonValue& entry : dim->items()) {
      if (!entry.is_string()) continue;
      // Guards the write into exps. It comes before the parse, so entries beyond the last base
      // dimension are ignored even when they are malformed.
      if (next == kBaseDimCount) break;
      std::optional<Exponent> e = parse_rational_text(entry.as_string());
      if (!e) return fmt::format("bad dimension of {}", name);
      kind.dim.exps[next++] = *e;
    }
  }
  return kind;
}

// --- Procedures ----------------------------------------------------------------

// An integer bound keeps its digits; any other number must be a finite double
// and is quoted by its shortest text, so messages print it as it would print.
std::optional<InputBound> read_bound(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  const std::string& text = v->number_text();
  // Whole numbers are tried first because a double cannot hold all of them: 9007199254740993
  // becomes 9007199254740992 as a value, while the text keeps the digits as written. A number such
  // as 1.50 takes the second path and is quoted as 1.5.
  Int64Text whole = parse_decimal_int64(text);
  if (whole.status == IntTextStatus::Ok)
    return InputBound{static_cast<double>(whole.value), i64_to_string(whole.value)};
  std::optional<double> d = parse_decimal_double(text);
  // A number too large for a double, such as 1e999, gives no bound at all rather than an infinite
  // one.
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return InputBound{*d, float_repr(*d)};
}

// A length bound must be written as an unsigned whole number; 5.0, 5e0 and -1
// are not lengths.
std::optional<uint64_t> read_length(const JsonValue* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  std::string_view text = v->number_text();
  // from_chars does not accept a leading plus, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Both tests are needed. A number of 2^64 or more sets the error code, while 5.0 parses as 5
  // without an error but stops at the point, short of the end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

InputSpec read_input(const JsonValue& obj) {
  InputSpec in;
  in.symbol = text_of(obj, "symbol");
  in.kind = text_of(obj, "kind");
  in.meaning = text_of(obj, "meaning");
  // An input is required unless the document says false, so a missing or mistyped flag errs
  // towards asking for it.
  in.required = bool_of(obj, "required", true);
  in.type = text_of(obj, "type");
  in.choices = texts_of(obj, "choices");
  in.min = read_bound(obj.find("min"));
  in.max = read_bound(obj.find("max"));
  in.min_length = read_length(obj.find("min_length"));
  in.max_length = read_length(obj.find("max_length"));
  return in;
}

// Reading an output can fail only through its expression. A missing or null one leaves expr unset,
// while any other value must be a valid node.
Loaded<ProcedureOutput> read_output(const JsonValue& obj) {
  ProcedureOutput out;
  out.symbol = text_of(obj, "symbol");
  out.kind = text_of(obj, "kind");
  out.meaning = text_of(obj, "meaning");
  if (const JsonValue* e = obj.find("expr"); e != nullptr && !e->is_null())
    out.expr = VQ_TRY(numexpr_from_json(*e));
  return out;
}

Loaded<ConditionSpec> read_condition(const JsonValue& obj) {
  ConditionSpec c;
  c.text = text_of(obj, "text");
  c.diff = VQ_TRY(required_expr(obj, "diff"));
  // The operator is stored as written; an unknown one does not fail the load.
  c.op = text_of(obj, "op");
  return c;
}

Loaded<ProcedureEquation> read_equation(const JsonValue& obj) {
  // The sides are read in separate statements so that a fault on the left is reported before one
  // on the right.
  NumExpr lhs = VQ_TRY(required_expr(obj, "lhs"));
  NumExpr rhs = VQ_TRY(required_expr(obj, "rhs"));
  return ProcedureEquation{std::move(lhs), std::move(rhs)};
}

// Every element of an optional list through `read`, the first failure winning.
template <class T, class Read>
Loaded<std::vector<T>> read_each(const JsonValue& obj, std::string_view key, Read read) {
  // A missing key gives an empty list, which is not an error. One bad element discards the whole
  // list, since its message is returned instead.
  std::vector<T> out;
  if (const JsonValue* v = obj.find(key))
    for (const JsonValue& item : v->items()) out.push_back(VQ_TRY(read(item)));
  return out;
}

Loaded<ProcedureSpec> read_procedure(const JsonValue& obj) {
  ProcedureSpec p;
  if (const JsonValue* inputs = obj.find("inputs"))
    for (const JsonValue& item : inputs->items()) p.inputs.push_back(read_input(item));
  // The parts that can fail come in the order outputs, conditions, equations. That order decides
  // which message the user sees when several are broken, so moving a line changes it.
  p.outputs = VQ_TRY(read_each<ProcedureOutput>(obj, "outputs", read_output));
  p.conditions = VQ_TRY(read_each<ConditionSpec>(obj, "conditions", read_condition));
  p.equations = VQ_TRY(read_each<ProcedureEquation>(obj, "equations", read_equation));
  p.key = text_of(obj, "key");
  p.name = text_of(obj, "name");
  p.method = text_of(obj, "method");
  p.primary = text_of(obj, "primary");
  p.structured_example = text_of(obj, "structured_example");
  p.topic = text_of(obj, "topic");
  p.assumptions = texts_of(obj, "assumptions");
  p.keywords = texts_of(obj, "keywords");
  p.templates = texts_of(obj, "templates");
  p.questions = texts_of(obj, "questions");
  if (const JsonValue* compared = obj.find("compared")) p.compared = *compared;
  p.native = bool_of(obj, "native", false);
  return p;
}

// --- Relations -----------------------------------------------------------------

// A default's value: a number, or a text holding a decimal number (a sign,
// digits, point and exponent, or inf and nan; no spaces).
Loaded<double> read_default_value(const JsonValue* v, const std::string& relation_key) {
  if (v != nullptr && v->is_number()) {
    // Every JSON number text is a decimal the reader accepts.
    return parse_decimal_double(v->number_text()).value_or(std::nan(""));
  }
  if (v == nullptr || !v->is_string()) return fmt::format("{}: bad default", relation_key);
  // Empty text gets its own message, ahead of the parse that would report it as an invalid
  // literal.
  if (v->as_string().empty()) return std::string("cannot parse float from empty string");
  std::optional<double> d = parse_decimal_double(v->as_string());
  if (!d) return std::string("invalid float literal");
  return *d;
}

Loaded<RelationSymbol> read_symbol(const std::string& name, const JsonValue& obj,
                                   const std::string& relation_key) {
  RelationSymbol s;
  s.name = name;
  // The kind is only a name here and is not looked up among the kinds of the pack, so code that
  // uses it must be ready for a failed lookup.
  s.kind = text_of(obj, "kind");
  s.role = text_of(obj, "role");
  if (s.role.empty()) s.role = "plain";
  s.sign = text_of(obj, "sign");
  // The relation solver restricts only "positive" and "nonnegative", so "any" leaves the value
  // free.
  if (s.sign.empty()) s.sign = "any";
  s.desc = text_of(obj, "desc");
  // A default that is not an object counts as no default, and the quantity must then be given or
  // solved for. Inside an object, a bad value does fail the load.
  if (const JsonValue* d = obj.find("default"); d != nullptr && d->is_object()) {
    SymbolDefault def;
    def.value = VQ_TRY(read_default_value(d->find("value"), relation_key));
    // The unit stays text and is not checked here; apply_defaults reads it at solve time and
    // passes over the default if it cannot.
    def.unit = text_of(*d, "unit");
    // An absent assumption stays distinct from an empty one: apply_defaults writes "default" and
    // the symbol's name for the first and copies the second as it is.
    if (const JsonValue* a = d->find("assumption"); a != nullptr && a->is_string())
      def.assumption = a->as_string();
    def.unless = texts_of(*d, "unless");
    s.default_value = std::move(def);
  }
  return s;
}

Loaded<RelationForm> read_form(const JsonValue& obj) {
  RelationForm f;
  // An alt or variants of the wrong type is dropped, but one of the right type that holds a broken
  // node fails the load. Both are read before the form itself, so their faults are reported first.
  if (const JsonValue* alt = obj.find("alt"); alt != nullptr && alt->is_object())
    f.alt = VQ_TRY(numexpr_from_json(*alt));
  if (const JsonValue* v = obj.find("variants"); v != nullptr && v->is_array())
    f.variants = VQ_TRY(numexprs_from_json(*v));
  f.form = VQ_TRY(required_expr(obj, "form"));
  f.terms = VQ_TRY(required_exprs(obj, "terms"));
  f.bounded_terms = VQ_TRY(required_exprs(obj, "bounded_terms"));
  return f;
}

Loaded<RelationSpec> read_relation(const JsonValue& obj) {
  RelationSpec r;
  // The key is read ahead of the other fields because the messages below quote it. It is moved
  // into the relation only after the last of those uses.
  std::string key = text_of(obj, "key");

  const JsonValue* symbols = obj.find("symbols");
  if (symbols == nullptr || !symbols->is_object()) return std::string("no symbols");
  // The order list, not the symbols object, decides which symbols the relation has and in what
  // sequence. A symbol described but not ordered is left out. Missing quantities are later listed
  // in this sequence.
  for (const std::string& name : texts_of(obj, "order")) {
    const JsonValue* entry = symbols->find(name);
    // A quantity that the relation orders but never describes would leave the
    // solver with a name it cannot place; the document is broken.
    if (entry == nullptr)
      return fmt::format("{}: order names {}, which is not among its symbols", key, name);
    r.symbols.push_back(VQ_TRY(read_symbol(name, *entry, key)));
  }

  const JsonValue* forms = obj.find("forms");
  if (forms == nullptr || !forms->is_object()) return std::string("no forms");
  for (const JsonMember& m : forms->members()) {
    if (!m.value.is_array()) return std::string("bad forms");
    std::vector<RelationForm> list;
    for (const JsonValue& item : m.value.items()) list.push_back(VQ_TRY(read_form(item)));
    // Forms are filed under the name of the quantity they compute, where solve_relation looks them
    // up. If a name occurs twice, try_emplace keeps the first list.
    r.forms.try_emplace(m.name, std::move(list));
  }

  r.key = std::move(key);
  r.name = text_of(obj, "name");
  r.equation = text_of(obj, "equation");
  r.lhs = text_of(obj, "lhs");
  r.assumptions = texts_of(obj, "assumptions");
  r.requires_ = texts_of(obj, "requires");
  r.excludes = texts_of(obj, "excludes");
  // Consistency has to be stated by the document: without the flag, solve_formula withholds every
  // value of this relation.
  r.dimensions_consistent = bool_of(obj, "dimensions_consistent", false);
  r.residual_terms = VQ_TRY(required_exprs(obj, "residual_terms"));
  r.residual_bounded = VQ_TRY(required_exprs(obj, "residual_bounded"));
  r.family = text_of(obj, "family");
  r.examples = texts_of(obj, "examples");
  return r;
}

// --- The whole document ----------------------------------------------------------

Loaded<Pack> read_document(const JsonValue& doc) {
  Pack pack;

  const JsonValue* kinds = doc.find("kinds");
  if (kinds == nullptr || !kinds->is_object()) return std::string("no kinds");
  for (const JsonMember& m : kinds->members()) {
    // The kind is read before the map is asked, so a repeated name with a broken dimension still
    // fails the load, while a valid repeat is ignored in favour of the first.
    KindSpec kind = VQ_TRY(read_kind(m.name, m.value));
    pack.kinds.try_emplace(m.name, std::move(kind));
  }

  const JsonValue* relations = doc.find("relations");
  if (relations == nullptr || !relations->is_array()) return std::string("no relations");
  // Relations keep their order in the document, and one broken relation fails the whole load, so a
  // pack is never returned with some of them left out.
  for (const JsonValue& item : relations->items()) pack.relations.push_back(VQ_TRY(read_relation(item)));

  if (const JsonValue* procedures = doc.find("procedures"))
    for (const JsonValue& item : procedures->items())
      pack.procedures.push_back(VQ_TRY(read_procedure(item)));

  if (const JsonValue* labels = doc.find("labels")) {
    for (const JsonMember& m : labels->members()) {
      const JsonArray& pair = m.value.items();
      // A label needs exactly two entries. Others are skipped silently, which also protects the
      // two index reads below.
      if (pair.size() != 2) continue;
      pack.labels.try_emplace(m.name, LabelSpec{pair[0].as_string(), pair[1].as_string()});
    }
  }

  pack.model = text_of(doc, "model");
  pack.distribution = text_of(doc, "distribution");
  pack.version = text_of(doc, "version");
  if (const JsonValue* terms = doc.find("terms")) pack.terms = *terms;
  if (const JsonValue* forms = doc.find("forms")) pack.forms = forms->items();
  return pack;
}

}  // namespace

PackResult load_pack(std::string_view text) {
  JsonParseResult parsed = json_parse(text);
  if (!parsed.ok()) return parsed.line == 0 ? parsed.message : parsed.error();
  return read_document(parsed.value);
}

}  // namespace vq
