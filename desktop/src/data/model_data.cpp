/*
 * Reads model data and catalog JSON into typed records, stopping at the first fault and returning
 * it as text. The public readers parse the text, or take a parsed value, and go down through one
 * reader per kind of record. Records with fixed fields share read_record, which handles unknown,
 * repeated and missing members, while maps keyed by free names walk their members themselves.
 * Readers fill an output reference and may leave it half filled on a fault, so the public
 * functions return the data only when no fault came back.
 */
#include "data/model_data.h"

#include <fmt/format.h>

#include <bitset>

#include "base/numtext.h"

namespace vq {
namespace {

// A reader's fault, or nothing.
using Fault = std::optional<std::string>;

// Gives texts such as "invalid type for `eq`: expected a list"; it is also used for wrong lengths
// and ranges, with the expectation worded to suit.
std::string wrong_type(std::string_view field, std::string_view expected) {
  return fmt::format("invalid type for `{}`: expected {}", field, expected);
}

// Walks the members of a record: each member named in `fields` is handed to
// `read` with its index, a second one of the same name is a fault, others are
// skipped. Afterwards every field whose bit is set in `required` must have
// been seen.
template <class Read>
Fault read_record(const JsonValue& v, std::string_view record, std::initializer_list<std::string_view> fields,
                  std::bitset<16> required, Read&& read) {
  if (!v.is_object()) return wrong_type(record, "an object");
  // Bit i stands for the i-th name in `fields`, here and in `required`, so a list may hold at most
  // 16 names and reordering it means changing the mask and the caller's switch too.
  std::bitset<16> seen;
  for (const JsonMember& m : v.members()) {
    size_t index = 0;
    for (std::string_view f : fields) {
      if (f == m.name) break;
      ++index;
    }
    // An index equal to the list's size means the name was not found. Such a member may even
    // appear twice, as its value is never looked at.
    if (index == fields.size()) continue;
    if (seen[index]) return fmt::format("duplicate field `{}` in {}", m.name, record);
    seen[index] = true;
    // Faults inside the members come up in document order and before any missing field, which is
    // only looked for once all members are read.
    if (Fault f = read(index, m.value)) return f;
  }
  size_t index = 0;
  for (std::string_view f : fields) {
    if (required[index] && !seen[index]) return fmt::format("missing field `{}` in {}", f, record);
    ++index;
  }
  return std::nullopt;
}

// Null is a fault here, unlike in read_optional_text, and `out` keeps its value when the type is
// wrong.
Fault read_text(const JsonValue& v, std::string_view field, std::string& out) {
  if (!v.is_string()) return wrong_type(field, "a text");
  out = v.as_string();
  return std::nullopt;
}

// A text that null leaves absent.
Fault read_optional_text(const JsonValue& v, std::string_view field, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  // Read into a local first, so that a wrong type leaves `out` as it was.
  std::string text;
  if (Fault f = read_text(v, field, text)) return f;
  out = std::move(text);
  return std::nullopt;
}

// Checks only that the value is a list; the elements are left to the caller, and an empty list
// passes.
Fault read_list(const JsonValue& v, std::string_view field) {
  return v.is_array() ? Fault() : wrong_type(field, "a list");
}

// [text, style] with the style an integer from 0 to 255 written as such
// (1.0 and 1e0 are not).
Fault read_run(const JsonValue& v, EquationRun& out) {
  if (!v.is_array() || v.items().size() != 2) return wrong_type("eq", "runs of two elements");
  if (Fault f = read_text(v.items()[0], "eq", out.text)) return f;
  const JsonValue& style = v.items()[1];
  Int64Text n = style.is_number() ? parse_decimal_int64(style.number_text()) : Int64Text{};
  // The range is checked before the cast to uint8_t, which would turn 256 into 0.
  if (n.status != IntTextStatus::Ok || n.value < 0 || n.value > 255)
    return wrong_type("eq", "a run style from 0 to 255");
  out.style = static_cast<uint8_t>(n.value);
  return std::nullopt;
}

// The mask 0 requires nothing, so an empty object is a valid output; a field that is present must
// still be a text.
Fault read_output(const JsonValue& v, Output& out) {
  return read_record(v, "an output", {"symbol", "meaning", "unit"}, 0, [&](size_t i, const JsonValue& value) {
    switch (i) {
      case 0: return read_text(value, "symbol", out.symbol);
      case 1: return read_text(value, "meaning", out.meaning);
      default: return read_text(value, "unit", out.unit);
    }
  });
}

// The mask 1 is bit 0, so only `when` is required. It is stored as the JSON list it is, with no
// check of its elements.
Fault read_explain_case(const JsonValue& v, ExplainCase& out) {
  return read_record(v, "an explanation case", {"when", "short", "standard"}, 1,
                     [&](size_t i, const JsonValue& value) -> Fault {
    switch (i) {
      case 0:
        if (Fault f = read_list(value, "when")) return f;
        out.when = value;
        return std::nullopt;
      case 1: return read_optional_text(value, "short", out.short_text);
      default: return read_optional_text(value, "standard", out.standard);
    }
  });
}

// No field is required. `cases` is index 2 and falls to the default branch; its entries are added
// to out.cases without clearing it, so `out` must be a fresh Explain, as read_explains passes.
Fault read_explain(const JsonValue& v, Explain& out) {
  return read_record(v, "an explanation", {"short", "standard", "cases", "compare"}, 0,
                     [&](size_t i, const JsonValue& value) -> Fault {
    switch (i) {
      case 0: return read_optional_text(value, "short", out.short_text);
      case 1: return read_optional_text(value, "standard", out.standard);
      case 3:
        if (Fault f = read_list(value, "compare")) return f;
        out.compare = value;
        return std::nullopt;
      default:
        if (Fault f = read_list(value, "cases")) return f;
        for (const JsonValue& c : value.items()) {
          ExplainCase one;
          if (Fault f = read_explain_case(c, one)) return f;
          out.cases.push_back(std::move(one));
        }
        return std::nullopt;
    }
  });
}

// Each member maps a name to a pair of texts, such as "a": ["2.5", "m"]; a bare number 2.5 in the
// pair is a fault. A repeated name is no fault here, unlike in read_record: the later pair
// replaces the earlier one.
Fault read_example(const JsonValue& v, TextMap<ExampleValue>& out) {
  if (!v.is_object()) return wrong_type("example", "an object");
  for (const JsonMember& m : v.members()) {
    const JsonValue& pair = m.value;
    if (!pair.is_array() || pair.items().size() != 2) return wrong_type("example", "pairs of two elements");
    ExampleValue value;
    if (Fault f = read_text(pair.items()[0], "example", value.value)) return f;
    if (Fault f = read_text(pair.items()[1], "example", value.unit)) return f;
    out.insert_or_assign(m.name, std::move(value));
  }
  return std::nullopt;
}

// Only `name`, bit 0 of the mask, is required; other absent fields keep what `out` held. The case
// numbers follow the order of the names above, with `example`, index 10, in the default branch.
Fault read_cap(const JsonValue& v, CapData& out) {
  return read_record(v, "a capability",
                     {"name", "kind", "purpose", "eq", "conditions", "outputs", "question", "math", "cond_math",
                      "target", "example"},
                     1, [&](size_t i, const JsonValue& value) -> Fault {
    switch (i) {
      case 0: return read_text(value, "name", out.name);
      case 1: return read_text(value, "kind", out.kind);
      case 2: return read_text(value, "purpose", out.purpose);
      case 3: {
        if (Fault f = read_list(value, "eq")) return f;
        out.eq.clear();
        // Each run is read in place in a new last element, so a fault leaves a partly filled one
        // behind; read_caps drops the whole capability then.
        for (const JsonValue& item : value.items())
          if (Fault f = read_run(item, out.eq.emplace_back())) return f;
        return std::nullopt;
      }
      case 4:
        if (Fault f = read_list(value, "conditions")) return f;
        // The conditions are kept as raw JSON values, of whatever type they are.
        out.conditions = value.items();
        return std::nullopt;
      case 5: {
        if (Fault f = read_list(value, "outputs")) return f;
        out.outputs.clear();
        for (const JsonValue& item : value.items())
          if (Fault f = read_output(item, out.outputs.emplace_back())) return f;
        return std::nullopt;
      }
      case 6: return read_text(value, "question", out.question);
      case 7:
        // Null means absent; any other value is kept as it is, without a check of its shape.
        if (value.is_null()) out.math.reset();
        else out.math = value;
        return std::nullopt;
      case 8:
        if (Fault f = read_list(value, "cond_math")) return f;
        out.cond_math.clear();
        // A null element becomes an empty entry instead of being dropped, so the others keep their
        // positions: [null, x] gives two entries, the second holding x.
        for (const JsonValue& item : value.items())
          out.cond_math.push_back(item.is_null() ? std::nullopt : std::optional<JsonValue>(item));
        return std::nullopt;
      case 9: return read_optional_text(value, "target", out.target);
      default: return read_example(value, out.example);
    }
  });
}

Fault read_caps(const JsonValue& v, TextMap<CapData>& out) {
  if (!v.is_object()) return wrong_type("caps", "an object");
  for (const JsonMember& m : v.members()) {
    CapData cap;
    // The key is added to the fault, since the inner text does not tell which entry failed:
    // "missing field `name` in a capability (capability k)". Of two entries with the same key the
    // later one stays, but both must read without a fault.
    if (Fault f = read_cap(m.value, cap)) return fmt::format("{} (capability {})", *f, m.name);
    out.insert_or_assign(m.name, std::move(cap));
  }
  return std::nullopt;
}

// Works as read_caps does, key in the fault and later entry kept, but an empty object is a valid
// entry here.
Fault read_explains(const JsonValue& v, TextMap<Explain>& out) {
  if (!v.is_object()) return wrong_type("explain", "an object");
  for (const JsonMember& m : v.members()) {
    Explain e;
    if (Fault f = read_explain(m.value, e)) return fmt::format("{} (explanation {})", *f, m.name);
    out.insert_or_assign(m.name, std::move(e));
  }
  return std::nullopt;
}

// An entry is a list, not an object, so position decides: key, name, kind, all texts and exactly
// three.
Fault read_catalog_capability(const JsonValue& v, IndexCapability& out) {
  if (!v.is_array() || v.items().size() != 3) return wrong_type("caps", "entries of three elements");
  if (Fault f = read_text(v.items()[0], "caps", out.key)) return f;
  if (Fault f = read_text(v.items()[1], "caps", out.name)) return f;
  return read_text(v.items()[2], "caps", out.kind);
}

// Both fields are required, though `caps` may be an empty list.
Fault read_topic(const JsonValue& v, IndexTopic& out) {
  return read_record(v, "a topic", {"name", "caps"}, 0b11, [&](size_t i, const JsonValue& value) -> Fault {
    if (i == 0) return read_text(value, "name", out.name);
    if (Fault f = read_list(value, "caps")) return f;
    out.caps.clear();
    for (const JsonValue& item : value.items())
      if (Fault f = read_catalog_capability(item, out.caps.emplace_back())) return f;
    return std::nullopt;
  });
}

// All six bits are set, so a row lacking any of the fields is a fault, and so is a null in place
// of a text.
Fault read_catalog_row(const JsonValue& v, IndexModel& out) {
  return read_record(v, "a catalog row", {"id", "display", "field", "summary", "version", "topics"}, 0b111111,
                     [&](size_t i, const JsonValue& value) -> Fault {
                       switch (i) {
                         case 0: return read_text(value, "id", out.id);
                         case 1: return read_text(value, "display", out.display);
                         case 2: return read_text(value, "field", out.field);
                         case 3: return read_text(value, "summary", out.summary);
                         case 4: return read_text(value, "version", out.version);
                         default: {
                           if (Fault f = read_list(value, "topics")) return f;
                           out.topics.clear();
                           for (const JsonValue& item : value.items())
                             if (Fault f = read_topic(item, out.topics.emplace_back())) return f;
                           return std::nullopt;
                         }
                       }
                     });
}

}  // namespace

BasicResult<ModelData, std::string> read_model_data(std::string_view text) {
  JsonParseResult parsed = json_parse(text);
  if (!parsed.ok()) return parsed.error();
  ModelData data;
  // The mask 0b10101 sets bits 0, 2 and 4: `id`, `display` and `caps` must be there, while `dist`,
  // `version` and `explain` may be missing and then keep their initial values.
  Fault f = read_record(parsed.value, "the model data", {"id", "dist", "display", "version", "caps", "explain"},
                        0b10101, [&](size_t i, const JsonValue& value) -> Fault {
                          switch (i) {
                            case 0: return read_text(value, "id", data.id);
                            case 1: return read_text(value, "dist", data.dist);
                            case 2: return read_text(value, "display", data.display);
                            case 3: return read_text(value, "version", data.version);
                            case 4: data.caps.clear(); return read_caps(value, data.caps);
                            default: data.explain.clear(); return read_explains(value, data.explain);
                          }
                        });
  if (f) return std::move(*f);
  return data;
}

// Applies the rules of the `caps` member of the model data to an object that is already parsed,
// for a caller that has only that part.
BasicResult<TextMap<CapData>, std::string> read_cap_data(const JsonValue& caps) {
  TextMap<CapData> out;
  if (Fault f = read_caps(caps, out)) return std::move(*f);
  return out;
}

BasicResult<std::vector<IndexModel>, std::string> read_catalog(std::string_view text) {
  JsonParseResult parsed = json_parse(text);
  if (!parsed.ok()) return parsed.error();
  if (!parsed.value.is_array()) return wrong_type("the catalog", "a list");
  std::vector<IndexModel> rows;
  // One faulty row fails the whole catalog, and the rows read before it are dropped; an empty list
  // gives an empty catalog.
  for (const JsonValue& item : parsed.value.items())
    if (Fault f = read_catalog_row(item, rows.emplace_back())) return std::move(*f);
  return rows;
}

}  // namespace vq
