// The operations that run a compiled pattern over a text: single matches,
// the enumeration of all matches with its empty-match rules, findall, split,
// sub with template expansion, and the method table of pattern values.
// Every enumeration collects the engine's matches before it builds anything,
// so an engine failure part way leaves nothing half built.
#include <string>

#include "py/text.h"
#include "py/pyre.h"
#include "py/pyre/engine.h"
#include "base/unicode.h"

namespace vq {
namespace {

using Spans = std::vector<ReSpan>;

using re_engine::re_error;

// A character position as a byte offset: below 0 means 0, past the end the end.
size_t byte_offset_of(std::string_view text, int64_t pos) {
  if (pos <= 0) return 0;
  return utf8_byte_offset(text, static_cast<size_t>(pos));
}

// The byte length of the character at offset e; 1 at the end of the text, so
// that an empty match there moves the search past the end.
size_t char_length_at(std::string_view text, size_t e) {
  if (e >= text.size()) return 1;
  auto c = utf8_decode(text, e);
  return c ? c->len : 1;
}

// Every match from `offset`, left to right; an empty match moves the search
// on by one character. With skip_touching_empty (the enumeration from the
// start), an empty match right where the previous reported match ended is
// skipped; from a later start none is.
PyResultOf<std::vector<Spans>> matches_from(const RegexProgram& program, std::string_view text, size_t offset,
                                            bool skip_touching_empty) {
  std::vector<Spans> found;
  Spans spans;
  bool have_previous = false;
  size_t previous_end = 0;
  bool checked = false;
  while (offset <= text.size()) {
    bool hit = VQ_TRY(re_engine::search(program, text, {offset, false, checked}, spans));
    checked = true;
    if (!hit) break;
    const ReSpan whole = spans[0];
    const bool empty = !(whole.end > whole.start);
    if (!(skip_touching_empty && empty && have_previous && whole.start == previous_end)) {
      found.push_back(spans);
      have_previous = true;
      previous_end = whole.end;
    }
    offset = empty ? whole.start + char_length_at(text, whole.start) : whole.end;
  }
  return found;
}

// Every match from the start, with its empty-match rule.
PyResultOf<std::vector<Spans>> all_matches(const RegexProgram& program, std::string_view text) {
  return matches_from(program, text, 0, true);
}

std::string_view span_view(std::string_view text, const ReSpan& s) {
  return s.present ? text.substr(s.start, s.end - s.start) : std::string_view();
}

// The group number named by the digits and the name of "\g<...>": an unsigned
// decimal with an optional "+", within 64 bits.
std::optional<uint64_t> group_number_of(std::string_view name) {
  if (!name.empty() && name.front() == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(n, uint64_t{10}, &n) || __builtin_add_overflow(n, uint64_t(c - '0'), &n))
      return std::nullopt;
  }
  return n;
}

// Appends the replacement of one match. The template is read again for every
// match; its errors surface only once something matched.
PyStatus expand_template(std::string_view tmpl, const CompiledPattern& p, const Spans& spans, std::string_view text,
                         std::string& out) {
  auto append_group = [&](uint64_t g) -> PyStatus {
    if (g > p.groups) return re_error("invalid group reference " + std::to_string(g));
    out += span_view(text, spans[g]);
    return Unit{};
  };
  size_t i = 0;
  const size_t n = tmpl.size();
  while (i < n) {
    char c = tmpl[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 == n) {
      out += '\\';
      break;
    }
    char e = tmpl[i + 1];
    if (e >= '0' && e <= '9') {
      uint64_t g = static_cast<uint64_t>(e - '0');
      i += 2;
      if (i < n && tmpl[i] >= '0' && tmpl[i] <= '9') {
        g = g * 10 + static_cast<uint64_t>(tmpl[i] - '0');
        ++i;
      }
      VQ_TRY(append_group(g));
      continue;
    }
    switch (e) {
      case '\\': out += '\\'; i += 2; continue;
      case 'a': out += '\a'; i += 2; continue;
      case 'f': out += '\f'; i += 2; continue;
      case 'n': out += '\n'; i += 2; continue;
      case 'r': out += '\r'; i += 2; continue;
      case 't': out += '\t'; i += 2; continue;
      case 'v': out += '\v'; i += 2; continue;
      default: break;
    }
    if (e == 'g' && i + 2 < n && tmpl[i + 2] == '<') {
      size_t close = tmpl.find('>', i + 2);
      if (close == std::string_view::npos) return re_error("missing >");
      std::string_view name = tmpl.substr(i + 3, close - (i + 3));
      if (name.empty()) return re_error("missing group name");
      i = close + 1;
      if (auto g = group_number_of(name)) {
        VQ_TRY(append_group(*g));
        continue;
      }
      const ReGroupName* found = nullptr;
      for (const ReGroupName& gn : p.group_names) {
        if (gn.first == name) {
          found = &gn;
          break;
        }
      }
      if (found == nullptr) return re_error("unknown group name '" + std::string(name) + "'");
      VQ_TRY(append_group(found->second));
      continue;
    }
    if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z')) return re_error(std::string("bad escape \\") + e);
    // Any other escaped character is kept with its backslash.
    out += '\\';
    out += e;
    i += 2;
  }
  return Unit{};
}

// Direct callers pass a str; anything else would be read as one.
PyStatus require_str(const PyValue& text) {
  if (!text.is(PyKind::Str)) return py_type_error("a str is required");
  return Unit{};
}

PyResult group_or_none(std::string_view text, const ReSpan& s) {
  if (!s.present) return make_none();
  return re_engine::span_text(text, s);
}

}  // namespace

PyResult re_match(const CompiledPattern& p, ReMode mode, const PyValue& text, int64_t pos) {
  VQ_TRY(require_str(text));
  std::string_view t = text.as_str();
  const size_t s = byte_offset_of(t, pos);
  const RegexProgram* program = p.search_form.get();
  bool anchored = false;
  if (s == 0) {
    if (mode == ReMode::Match) program = p.match_form.get();
    if (mode == ReMode::Fullmatch) program = p.fullmatch_form.get();
  } else if (mode != ReMode::Search) {
    // The leftmost match counts only when it starts at s; asking the engine for
    // a match at s gives that same match, without scanning the rest of the text.
    if (mode == ReMode::Fullmatch) program = p.end_anchored_form.get();
    anchored = true;
  }
  Spans spans;
  bool hit = VQ_TRY(re_engine::search(*program, t, {s, anchored, false}, spans));
  if (!hit) return make_none();
  return re_engine::make_match(p, std::move(spans), text);
}

PyResult re_findall(const CompiledPattern& p, const PyValue& text, int64_t pos) {
  VQ_TRY(require_str(text));
  std::string_view t = text.as_str();
  const size_t s = byte_offset_of(t, pos);
  std::vector<Spans> found =
      s == 0 ? VQ_TRY(all_matches(*p.search_form, t)) : VQ_TRY(matches_from(*p.search_form, t, s, false));
  std::vector<PyValue> items;
  items.reserve(found.size());
  for (const Spans& spans : found) {
    if (p.groups == 0) {
      items.push_back(re_engine::span_text(t, spans[0]));
    } else if (p.groups == 1) {
      items.push_back(re_engine::span_text(t, spans[1]));
    } else {
      std::vector<PyValue> parts;
      parts.reserve(p.groups);
      for (uint32_t g = 1; g <= p.groups; ++g) parts.push_back(re_engine::span_text(t, spans[g]));
      items.push_back(make_tuple(std::move(parts)));
    }
  }
  return make_list(std::move(items));
}

PyResult re_split(const CompiledPattern& p, const PyValue& text, int64_t maxsplit) {
  VQ_TRY(require_str(text));
  std::string_view t = text.as_str();
  std::vector<Spans> found = VQ_TRY(all_matches(*p.search_form, t));
  std::vector<PyValue> pieces;
  size_t last = 0;
  int64_t splits = 0;
  for (const Spans& spans : found) {
    if (maxsplit > 0 && splits >= maxsplit) break;
    pieces.push_back(make_str(t.substr(last, spans[0].start - last)));
    for (uint32_t g = 1; g <= p.groups; ++g) pieces.push_back(VQ_TRY(group_or_none(t, spans[g])));
    last = spans[0].end;
    ++splits;
  }
  pieces.push_back(make_str(t.substr(last)));
  return make_list(std::move(pieces));
}

PyResult re_sub(const CompiledPattern& p, const PyValue& repl, const PyValue& text) {
  VQ_TRY(require_str(text));
  std::string_view t = text.as_str();
  std::vector<Spans> found = VQ_TRY(all_matches(*p.search_form, t));
  if (found.empty()) return make_str(t);
  if (!repl.is(PyKind::Str) && !repl.is(PyKind::Function)) return py_type_error("repl must be a str or a function");
  std::string out;
  out.reserve(t.size());
  size_t last = 0;
  for (Spans& spans : found) {
    const ReSpan whole = spans[0];
    out += t.substr(last, whole.start - last);
    if (repl.is(PyKind::Str)) {
      VQ_TRY(expand_template(repl.as_str(), p, spans, t, out));
    } else {
      PyValue m = re_engine::make_match(p, spans, text);
      PyValue r = VQ_TRY(call_value(repl, PyArgs(&m, 1)));
      out += VQ_TRY(py_str_checked(r));
    }
    last = whole.end;
  }
  out += t.substr(last);
  return make_str_owned(std::move(out));
}

PyResultOf<std::vector<std::pair<size_t, size_t>>> re_match_spans(const CompiledPattern& p, std::string_view text) {
  std::vector<Spans> found = VQ_TRY(all_matches(*p.search_form, text));
  std::vector<std::pair<size_t, size_t>> out;
  out.reserve(found.size());
  for (const Spans& spans : found) out.emplace_back(spans[0].start, spans[0].end);
  return out;
}

PyResult pattern_method(const PyValue& pattern, std::string_view name, PyArgs args) {
  const CompiledPattern& p = value_pattern(pattern);
  const bool is_match_kind = name == "match" || name == "search" || name == "fullmatch";
  if (!is_match_kind && name != "findall" && name != "split" && name != "sub")
    return py_unsupported("re." + std::string(name));
  const size_t needed = name == "sub" ? 2 : 1;
  if (args.size() < needed) return py_type_error(std::string(name) + "()");
  const PyValue& text = args[needed - 1];
  if (!text.is(PyKind::Str)) return py_type_error("a str is required");
  if (name == "sub") return re_sub(p, args[0], text);
  int64_t number = 0;
  if (args.size() > 1) number = VQ_TRY(py_index(args[1]));
  if (name == "findall") return re_findall(p, text, number);
  if (name == "split") return re_split(p, text, number);
  ReMode mode = name == "match" ? ReMode::Match : name == "search" ? ReMode::Search : ReMode::Fullmatch;
  return re_match(p, mode, text, number);
}

}  // namespace vq
