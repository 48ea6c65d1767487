// Build step: writes the window's two documents, the model data and the
// catalog, from the model's own sources, so that they agree with the model
// document by construction, checks them with the window's readers, and
// writes a C++ source holding their bytes.
//
//   model_data_embed OUTPUT.cpp HEADER.json CATALOG.json FRAGMENT.json...
//
// From each capability fragment's "procedure" come the name, the conditions
// (its assumptions), the outputs, the question (its first documented
// question) and the worked example (its structured example, each value as a
// user would type it); from its optional "display" member the purpose, the
// equation runs, the formula trees and the explanation templates. CATALOG.json
// holds the model's row and its topics with every capability key in display
// order; a key enters the documents once its fragment exists. A fragment
// whose key no topic lists, a malformed display record, a formula tree that
// fails its check, or a repeated member name in any authored object fails the
// build with the file and the reason. The output is rewritten only when its
// text changes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/numtext.h"
#include "data/model_data.h"
#include "engine/explain.h"
#include "math/formula_tree.h"

namespace {

using vq::JsonArray;
using vq::JsonMember;
using vq::JsonObject;
using vq::JsonValue;

struct Failure {
  std::string where;
  std::string message;
};

bool read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first member name repeated inside one object anywhere in the value.
std::optional<std::string> repeated_member(const JsonValue& v) {
  if (v.is_array()) {
    for (const JsonValue& item : v.items())
      if (auto r = repeated_member(item)) return r;
  } else if (v.is_object()) {
    std::set<std::string> names;
    for (const JsonMember& m : v.members()) {
      if (!names.insert(m.name).second) return m.name;
      if (auto r = repeated_member(m.value)) return r;
    }
  }
  return std::nullopt;
}

JsonValue parse_file(const std::string& path) {
  std::string text;
  if (!read_file(path, text)) throw Failure{path, "cannot read"};
  vq::JsonParseResult parsed = vq::json_parse(text);
  if (!parsed.ok()) throw Failure{path, parsed.error()};
  if (auto name = repeated_member(parsed.value)) throw Failure{path, "member \"" + *name + "\" is given twice"};
  return std::move(parsed.value);
}

const JsonValue& member(const JsonValue& object, std::string_view name, const std::string& where) {
  const JsonValue* v = object.find(name);
  if (v == nullptr) throw Failure{where, "needs \"" + std::string(name) + "\""};
  return *v;
}

std::string text_member(const JsonValue& object, std::string_view name, const std::string& where) {
  const JsonValue& v = member(object, name, where);
  if (!v.is_string()) throw Failure{where, "\"" + std::string(name) + "\" must be a text"};
  return v.as_string();
}

// ---- The worked example from solve('key', name=value, ...) ----

class ExampleReader {
 public:
  ExampleReader(std::string text, std::string where) : owned_(std::move(text)), text_(owned_), where_(std::move(where)) {}

  // The inputs in order, each value as a user would type it: texts without
  // their quotes, a list of numbers as "1, 6, 11, 6", a list of lists
  // bracketed as "[[0, 1], [-2, -3]]".
  std::vector<std::pair<std::string, std::string>> read(const std::string& key) {
    expect("solve(");
    if (scalar() != key) fail("names another capability");
    std::vector<std::pair<std::string, std::string>> inputs;
    std::set<std::string> names;
    while (true) {
      skip_space();
      if (peek() == ')') break;
      expect(",");
      skip_space();
      size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
        ++pos_;
      std::string name(text_.substr(start, pos_ - start));
      if (name.empty()) fail("expects an input name");
      if (!names.insert(name).second) fail("gives input " + name + " twice");
      expect("=");
      skip_space();
      std::string value;
      if (peek() == '[') {
        std::vector<std::string> items = list_items();
        bool nested = std::any_of(items.begin(), items.end(), [](const std::string& i) { return i.starts_with("["); });
        value = join(items);
        if (nested) value = "[" + value + "]";
      } else {
        value = scalar();
      }
      inputs.emplace_back(name, value);
    }
    expect(")");
    skip_space();
    if (pos_ != text_.size()) fail("has text after its closing parenthesis");
    return inputs;
  }

 private:
  [[noreturn]] void fail(const std::string& message) {
    throw Failure{where_, "structured_example " + message + ": " + std::string(text_)};
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skip_space() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  void expect(std::string_view word) {
    skip_space();
    if (text_.substr(pos_, word.size()) != word) fail("expects \"" + std::string(word) + "\"");
    pos_ += word.size();
  }
  static std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
  }
  // The items of a list, inner lists bracketed.
  std::vector<std::string> list_items() {
    expect("[");
    std::vector<std::string> items;
    skip_space();
    if (peek() == ']') {
      ++pos_;
      return items;
    }
    while (true) {
      skip_space();
      items.push_back(peek() == '[' ? "[" + join(list_items()) + "]" : scalar());
      skip_space();
      if (peek() == ']') {
        ++pos_;
        return items;
      }
      expect(",");
    }
  }
  // A quoted text without its quotes, or a number or word as written.
  std::string scalar() {
    skip_space();
    char c = peek();
    if (c == '\'' || c == '"') {
      size_t close = text_.find(c, pos_ + 1);
      if (close == std::string_view::npos) fail("has an unclosed text");
      std::string value(text_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return value;
    }
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ')' && text_[pos_] != ']' &&
           text_[pos_] != ' ')
      ++pos_;
    if (pos_ == start) fail("expects a value");
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string owned_;
  std::string_view text_;
  std::string where_;
  size_t pos_ = 0;
};

// ---- The display record ----

void check_tree(const JsonValue& tree, const std::string& where, const std::string& what) {
  if (std::optional<std::string> fault = vq::check_formula_tree(tree)) throw Failure{where, what + ": " + *fault};
}

// Checks the members of the fragment's "display" and adds its purpose and
// equation runs to the record; its trees and templates are added later, in
// the record's order.
void add_display_texts(const JsonValue& display, JsonObject& record, const std::string& where) {
  static const std::set<std::string> kKnown = {"purpose", "eq", "math", "cond_math", "explain"};
  if (!display.is_object()) throw Failure{where, "\"display\" must be an object"};
  for (const JsonMember& m : display.members())
    if (!kKnown.count(m.name)) throw Failure{where, "\"display\" has an unknown member \"" + m.name + "\""};

  record.push_back({"purpose", text_member(display, "purpose", where)});
  const JsonValue& eq = member(display, "eq", where);
  if (!eq.is_array() || eq.items().empty()) throw Failure{where, "\"eq\" must be a list of runs"};
  for (const JsonValue& run : eq.items()) {
    bool ok = run.is_array() && run.items().size() == 2 && run.items()[0].is_string() && run.items()[1].is_number();
    vq::Int64Text style = ok ? vq::parse_decimal_int64(run.items()[1].number_text()) : vq::Int64Text{};
    if (style.status != vq::IntTextStatus::Ok || style.value < 0 || style.value > 2)
      throw Failure{where, "every run of \"eq\" must be [text, 0, 1 or 2]"};
  }
  record.push_back({"eq", eq});
}

// ---- The explanation templates ----

// The names a placeholder of the prefix may take: the procedure's inputs for
// "in", its outputs for "out", either for "val", "unit" and "percent".
bool names_entry(const vq::Placeholder& p, const JsonValue& procedure) {
  auto lists = [&](const char* list) {
    const JsonValue* entries = procedure.find(list);
    if (entries == nullptr || !entries->is_array()) return false;
    for (const JsonValue& e : entries->items()) {
      const JsonValue* symbol = e.find("symbol");
      if (symbol != nullptr && symbol->is_string() && symbol->as_string() == p.name) return true;
    }
    return false;
  };
  if (p.prefix == "in") return lists("inputs");
  if (p.prefix == "out") return lists("outputs");
  return lists("inputs") || lists("outputs");
}

// Every placeholder of a template names an input or output of the
// capability: a misspelt one would leave the template, or a case that tests
// it, silently unused.
void check_placeholders(std::string_view text, const JsonValue& procedure, const std::string& where) {
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    std::optional<vq::Placeholder> p = vq::parse_placeholder(text.substr(open + 1));
    if (p && !names_entry(*p, procedure))
      throw Failure{where, "the explanation's placeholder {" + std::string(p->prefix) + ":" + std::string(p->name) +
                               "} names no " + (p->prefix == "in" ? "input" : p->prefix == "out" ? "output" : "input or output")};
  }
}

// A template pair {"short": text, "standard": text}, and for "explain" an
// optional "cases": [{"when": conditions, "short": text, "standard": text}]
// and an optional "compare": [[side, side], ...], the numbers its templates
// compare.
void check_templates(const JsonValue& templates, const JsonValue& procedure, const std::string& where,
                     const std::set<std::string>& members, const char* shape) {
  bool sound = templates.is_object() && templates.find("short") && templates.find("short")->is_string() &&
               templates.find("standard") && templates.find("standard")->is_string();
  if (sound)
    for (const JsonMember& m : templates.members()) sound = sound && members.count(m.name);
  if (!sound) throw Failure{where, shape};
  check_placeholders(templates.find("short")->as_string(), procedure, where);
  check_placeholders(templates.find("standard")->as_string(), procedure, where);
}

void check_explain(const JsonValue& explain, const JsonValue& procedure, const std::string& where) {
  check_templates(explain, procedure, where, {"short", "standard", "cases", "compare"},
                  "\"explain\" must be {\"short\": text, \"standard\": text} with optional \"cases\" and "
                  "\"compare\"");
  if (const JsonValue* compare = explain.find("compare")) {
    if (std::optional<std::string> fault = vq::compared_pairs_fault(*compare)) throw Failure{where, *fault};
    for (const JsonValue& pair : compare->items())
      for (const JsonValue& side : pair.items())
        if (side.is_string()) check_placeholders(side.as_string(), procedure, where);
  }
  const JsonValue* cases = explain.find("cases");
  if (cases == nullptr) return;
  constexpr const char* kCase = "every explanation case must be {\"when\": conditions, \"short\": text, \"standard\": text}";
  if (!cases->is_array() || cases->items().empty()) throw Failure{where, "\"cases\" must be a list of cases"};
  for (const JsonValue& c : cases->items()) {
    check_templates(c, procedure, where, {"when", "short", "standard"}, kCase);
    const JsonValue* when = c.find("when");
    if (when == nullptr) throw Failure{where, kCase};
    if (std::optional<std::string> fault = vq::explanation_case_fault(*when)) throw Failure{where, *fault};
    for (const JsonValue& condition : when->items())
      for (const JsonValue& side : condition.items())
        if (side.is_string()) check_placeholders(side.as_string(), procedure, where);
  }
}

// ---- Documents ----

std::string cpp_bytes(std::string_view name, const std::string& document) {
  std::ostringstream out;
  static constexpr char kHex[] = "0123456789abcdef";
  out << "extern const unsigned char " << name << "[];\n"
      << "extern const size_t " << name << "Size;\n"
      << "const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < document.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    unsigned char c = static_cast<unsigned char>(document[i]);
    out << " 0x" << kHex[c >> 4] << kHex[c & 0xf] << ',';
  }
  out << "\n    0x00};\n"
      << "const size_t " << name << "Size = " << document.size() << ";\n\n";
  return out.str();
}

std::string write_json(const JsonValue& v, const std::string& where) {
  vq::JsonWriteResult w = vq::json_write(v, vq::JsonStyle::Compact);
  if (!w.ok()) throw Failure{where, w.error};
  return w.text;
}

int run(int argc, char** argv) {
  if (argc < 4) throw Failure{"usage", "model_data_embed OUTPUT.cpp HEADER.json CATALOG.json FRAGMENT.json..."};
  const std::string output = argv[1], header_path = argv[2], catalog_path = argv[3];
  std::vector<std::string> fragments(argv + 4, argv + argc);
  std::sort(fragments.begin(), fragments.end(),
            [](const std::string& a, const std::string& b) { return base_name(a) < base_name(b); });

  JsonValue header = parse_file(header_path);
  const std::string model_id = text_member(header, "model", header_path);
  JsonValue catalog = parse_file(catalog_path);
  if (text_member(catalog, "id", catalog_path) != model_id)
    throw Failure{catalog_path, "\"id\" must be the model's, " + model_id};

  // Topic of every key, in catalog order.
  std::map<std::string, size_t> topic_of;
  const JsonValue& topics = member(catalog, "topics", catalog_path);
  for (size_t t = 0; t < topics.items().size(); ++t) {
    const JsonValue& topic = topics.items()[t];
    text_member(topic, "name", catalog_path);
    for (const JsonValue& key : member(topic, "caps", catalog_path).items()) {
      if (!key.is_string()) throw Failure{catalog_path, "topic capabilities must be keys"};
      if (!topic_of.emplace(key.as_string(), t).second)
        throw Failure{catalog_path, "capability " + key.as_string() + " is listed twice"};
    }
  }

  // The records of the capabilities that exist, by key.
  std::map<std::string, JsonValue> records, explains;
  for (const std::string& path : fragments) {
    JsonValue fragment = parse_file(path);
    const JsonValue& procedure = member(fragment, "procedure", path);
    const std::string key = text_member(procedure, "key", path);
    if (!topic_of.count(key)) throw Failure{path, "capability " + key + " is in no topic of " + catalog_path};

    JsonObject record;
    record.push_back({"name", text_member(procedure, "name", path)});
    record.push_back({"kind", "procedure"});
    const JsonValue& assumptions = member(procedure, "assumptions", path);
    const JsonValue* display = fragment.find("display");
    if (display != nullptr) add_display_texts(*display, record, path);
    record.push_back({"conditions", assumptions});
    JsonArray outputs;
    for (const JsonValue& o : member(procedure, "outputs", path).items())
      outputs.push_back(JsonObject{{"symbol", text_member(o, "symbol", path)},
                                   {"meaning", text_member(o, "meaning", path)},
                                   {"unit", ""}});
    record.push_back({"outputs", std::move(outputs)});
    const JsonValue& questions = member(procedure, "questions", path);
    record.push_back({"question", questions.items().empty() ? JsonValue("") : questions.items()[0]});
    if (display != nullptr) {
      const JsonValue* math = display->find("math");
      if (math == nullptr) throw Failure{path, "\"display\" needs \"math\""};
      check_tree(*math, path, "math");
      record.push_back({"math", *math});
      if (const JsonValue* cond_math = display->find("cond_math")) {
        if (!cond_math->is_array() || cond_math->items().size() != assumptions.items().size())
          throw Failure{path, "\"cond_math\" needs one tree or null per assumption"};
        for (const JsonValue& tree : cond_math->items())
          if (!tree.is_null()) check_tree(tree, path, "cond_math");
        record.push_back({"cond_math", *cond_math});
      }
      if (const JsonValue* explain = display->find("explain")) {
        check_explain(*explain, procedure, path);
        explains[key] = *explain;
      }
    }
    JsonObject example;
    ExampleReader reader(text_member(procedure, "structured_example", path), path);
    for (auto& [name, value] : reader.read(key)) example.push_back({name, JsonArray{JsonValue(value), JsonValue("")}});
    record.push_back({"example", std::move(example)});
    records[key] = std::move(record);
  }

  // Both documents in catalog order; a topic none of whose capabilities
  // exist yet is left out.
  JsonArray data_topics, catalog_topics;
  JsonObject caps;
  for (const JsonValue& topic : topics.items()) {
    JsonArray keys, entries;
    for (const JsonValue& key : member(topic, "caps", catalog_path).items()) {
      auto it = records.find(key.as_string());
      if (it == records.end()) continue;
      keys.push_back(key);
      entries.push_back(JsonArray{key, *it->second.find("name"), JsonValue("procedure")});
      caps.push_back({key.as_string(), it->second});
    }
    if (keys.empty()) continue;
    const JsonValue& name = member(topic, "name", catalog_path);
    data_topics.push_back(JsonObject{{"name", name}, {"caps", std::move(keys)}});
    catalog_topics.push_back(JsonObject{{"name", name}, {"caps", std::move(entries)}});
  }
  JsonObject explain;
  for (auto& [key, entry] : explains) explain.push_back({key, entry});  // ascending keys

  const JsonValue display_name = member(catalog, "display", catalog_path);
  const JsonValue field = member(catalog, "field", catalog_path), summary = member(catalog, "summary", catalog_path);
  const JsonValue version = member(header, "version", header_path);
  JsonValue model_data = JsonObject{{"id", model_id},
                                    {"dist", member(header, "distribution", header_path)},
                                    {"display", display_name},
                                    {"field", field},
                                    {"summary", summary},
                                    {"version", version},
                                    {"topics", std::move(data_topics)},
                                    {"caps", std::move(caps)},
                                    {"explain", std::move(explain)}};
  JsonValue catalog_document = JsonArray{JsonObject{{"id", model_id},
                                                    {"display", display_name},
                                                    {"field", field},
                                                    {"summary", summary},
                                                    {"version", version},
                                                    {"topics", std::move(catalog_topics)}}};

  const std::string data_text = write_json(model_data, "model data");
  const std::string catalog_text = write_json(catalog_document, "catalog");
  auto read_back = vq::read_model_data(data_text);
  if (!read_back.ok()) throw Failure{"assembled model data", read_back.error()};
  if (read_back->caps.size() != records.size()) throw Failure{"assembled model data", "lost a capability"};
  auto catalog_back = vq::read_catalog(catalog_text);
  if (!catalog_back.ok()) throw Failure{"assembled catalog", catalog_back.error()};

  const std::string source = "// Generated by model_data_embed from differential-equations/model; do not edit.\n"
                             "#include <cstddef>\n\nnamespace vq {\n\n" +
                             cpp_bytes("kEmbeddedModelData", data_text) + cpp_bytes("kEmbeddedCatalog", catalog_text) +
                             "}  // namespace vq\n";
  std::string old;
  if (read_file(output, old) && old == source) return 0;
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source;
  if (!out) throw Failure{output, "cannot write"};
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "model_data_embed: %s: %s\n", f.where.c_str(), f.message.c_str());
    return 1;
  }
}
