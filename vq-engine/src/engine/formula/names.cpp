// Quantity names of a relation: loose names resolved to one symbol, and the
// short texts that list a relation's quantities in messages.
#include <fmt/format.h>

#include "engine/formula.h"
#include "base/num.h"
#include "base/unicode.h"

namespace vq {
namespace {

// Works byte by byte, which leaves UTF-8 text intact as long as from and to are ASCII, as they are
// in the calls here.
std::string replace_char(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

// The one symbol among those `pick` accepts; several or none give nothing,
// because a loose name must designate a single quantity.
template <class Pick>
std::optional<std::string> single_symbol(const std::vector<SymbolSpec>& symbols, Pick pick,
                                         size_t* count = nullptr) {
  // The loop runs on after the first match, because a second one must void the result. The
  // optional count lets a caller tell "none" from "several", which the absent result alone does
  // not.
  const SymbolSpec* found = nullptr;
  size_t n = 0;
  for (const SymbolSpec& s : symbols) {
    if (pick(s)) {
      ++n;
      if (found == nullptr) found = &s;
    }
  }
  if (count != nullptr) *count = n;
  if (n == 1) return found->name;
  return std::nullopt;
}

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

// Returns a pointer into the vector, so it is good only while the vector is alive and unchanged.
// With duplicate names the first one wins.
const SymbolSpec* find_symbol(const std::vector<SymbolSpec>& symbols, std::string_view name) {
  for (const SymbolSpec& s : symbols) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string kind_unit_text(const Pack& pack, std::string_view kind) {
  auto it = pack.kinds.find(std::string(kind));
  return it == pack.kinds.end() ? std::string() : it->second.unit;
}

std::string kind_words(std::string_view kind) { return replace_char(kind, '_', ' '); }

std::string symbol_label(const SymbolSpec& symbol) {
  return symbol.desc.empty() ? kind_words(symbol.kind) : symbol.desc;
}

std::optional<std::string> resolve_quantity_name(const std::vector<SymbolSpec>& symbols,
                                                 const Pack& pack, std::string_view name) {
  // The exact name is tried before the slash is looked for, so a symbol whose own name contains
  // "/" can still be reached.
  if (const SymbolSpec* s = find_symbol(symbols, name)) return s->name;

  // "kind/role" is an explicit address: it is compared as written and never
  // falls back to the looser steps, so a typo cannot land on another quantity.
  if (size_t slash = name.find('/'); slash != std::string_view::npos) {
    // The split is at the first slash: "length/inner" asks for kind length and role inner, and
    // "length/" for role plain. Neither part is trimmed or lowercased.
    std::string_view kind = name.substr(0, slash);
    std::string_view role = name.substr(slash + 1);
    if (role.empty()) role = "plain";
    return single_symbol(symbols,
                         [&](const SymbolSpec& s) { return s.kind == kind && s.role == role; });
  }

  // One input gives two keys: " Flow_Rate " becomes "flow rate" for labels and descriptions, and
  // "flow_rate" for kinds.
  const std::string q = replace_char(utf8_lower(trim_unicode_space(name)), '_', ' ');
  const std::string kind_key = replace_char(q, ' ', '_');
  // If several symbols share the kind, the search goes on, as a label or a description may still
  // single one out.
  if (auto by_kind = single_symbol(symbols, [&](const SymbolSpec& s) { return s.kind == kind_key; }))
    return by_kind;

  // The map is searched with the normalized text, so a label is found only if its key is in lower
  // case, with blanks for underscores.
  if (auto label = pack.labels.find(q); label != pack.labels.end()) {
    const LabelSpec& l = label->second;
    size_t count = 0;
    auto by_role = single_symbol(
        symbols, [&](const SymbolSpec& s) { return s.kind == l.kind && s.role == l.role; }, &count);
    // Several symbols with the label's kind and role make the name ambiguous, and by_role is then
    // empty. Only when there is none is the role dropped and the kind tried alone. Either way a
    // known label ends the search before descriptions are compared.
    if (by_role || count > 1) return by_role;
    return single_symbol(symbols, [&](const SymbolSpec& s) { return s.kind == l.kind; });
  }

  return single_symbol(symbols, [&](const SymbolSpec& s) {
    // Without the test for an empty description, a blank name would match a symbol that has none.
    return !s.desc.empty() && utf8_lower(s.desc) == q;
  });
}

std::string quantity_list(const RelationSpec& relation, const Pack& pack) {
  std::vector<std::string> items;
  for (const SymbolSpec& s : relation.symbols) {
    // The plain role is left out: a plain length L in m reads "L (length, m)", one with role inner
    // "L (length/inner, m)".
    std::string role = s.role == "plain" ? std::string() : fmt::format("/{}", s.role);
    items.push_back(fmt::format("{} ({}{}, {})", s.name, kind_words(s.kind), role,
                                kind_unit_text(pack, s.kind)));
  }
  return join(items, ", ");
}

std::vector<std::string> needs_list(const std::vector<std::string>& names,
                                    const RelationSpec& relation, const Pack& pack) {
  std::vector<std::string> items;
  for (const std::string& name : names) {
    const SymbolSpec* s = find_symbol(relation.symbols, name);
    if (s == nullptr) {
      // An unknown name still yields an entry, so the result keeps the length and order of names.
      items.push_back(fmt::format("{} (, )", name));
      continue;
    }
    items.push_back(fmt::format("{} ({}, {})", name, s->desc.empty() ? s->kind : s->desc,
                                kind_unit_text(pack, s->kind)));
  }
  return items;
}

std::vector<std::string> example_arguments(const std::vector<SymbolSpec>& symbols,
                                           std::string_view leave_out, const Pack& pack) {
  std::vector<std::string> items;
  for (const SymbolSpec& s : symbols) {
    if (s.name == leave_out) continue;
    items.push_back(fmt::format("{}='... {}'", s.name, kind_unit_text(pack, s.kind)));
  }
  return items;
}

}  // namespace vq
