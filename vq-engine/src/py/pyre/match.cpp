// Match values: the spans of one match over the text it was found in, and the
// methods that read them. Spans are kept as byte offsets; the methods that
// report positions count characters, as Python does.
#include <string>

#include "py/pyre.h"
#include "py/pyre/engine.h"
#include "base/unicode.h"

namespace vq {
namespace {

// A group argument: a name of the pattern, or an int from 0 to groups. Every
// other value, bool and big int included, is an Index error.
PyResultOf<size_t> resolve_group(const MatchValue& m, const PyValue& g) {
  if (g.is(PyKind::Str)) {
    for (const auto& [name, number] : m.group_names)
      if (name == g.as_str()) return size_t{number};
    return py_index_error();
  }
  if (g.is(PyKind::Int)) {
    int64_t i = g.as_int();
    if (i >= 0 && static_cast<uint64_t>(i) < m.spans.size()) return static_cast<size_t>(i);
  }
  return py_index_error();
}

// The text of a group, or None when it took no part.
PyValue group_value(const MatchValue& m, size_t g) {
  const ReSpan& s = m.spans[g];
  if (!s.present) return make_none();
  return re_engine::span_text(m.subject(), s);
}

PyValue group_or_default(const MatchValue& m, size_t g, const PyValue& fallback) {
  if (!m.spans[g].present) return clone_value(fallback);
  return re_engine::span_text(m.subject(), m.spans[g]);
}

PyResult method_group(const MatchValue& m, PyArgs args) {
  if (args.empty()) return group_value(m, 0);
  if (args.size() == 1) {
    size_t g = VQ_TRY(resolve_group(m, args[0]));
    return group_value(m, g);
  }
  std::vector<PyValue> items;
  items.reserve(args.size());
  for (const PyValue& a : args) {
    size_t g = VQ_TRY(resolve_group(m, a));
    items.push_back(group_value(m, g));
  }
  return make_tuple(std::move(items));
}

PyResult method_position(const MatchValue& m, std::string_view name, PyArgs args) {
  size_t g = 0;
  if (!args.empty()) g = VQ_TRY(resolve_group(m, args[0]));
  auto [start, end] = match_char_span(m, g);
  if (name == "start") return make_int(start);
  if (name == "end") return make_int(end);
  return make_tuple({make_int(start), make_int(end)});
}

}  // namespace

namespace re_engine {

PyValue make_match(const CompiledPattern& p, std::vector<ReSpan> spans, const PyValue& text) {
  auto* m = new MatchValue();
  m->spans = std::move(spans);
  m->group_names = p.group_names;
  m->text = text;
  return PyValue::from_box(PyKind::Match, m);
}

PyValue span_text(std::string_view text, const ReSpan& span) {
  if (!span.present) return make_str("");
  return make_str(text.substr(span.start, span.end - span.start));
}

}  // namespace re_engine

std::pair<int64_t, int64_t> match_char_span(const MatchValue& m, size_t g) {
  const ReSpan& s = m.spans[g];
  if (!s.present) return {-1, -1};
  std::string_view text = m.subject();
  return {static_cast<int64_t>(utf8_char_index(text, s.start)), static_cast<int64_t>(utf8_char_index(text, s.end))};
}

PyResult match_method(const PyValue& match, std::string_view name, PyArgs args) {
  const MatchValue& m = value_match(match);
  if (name == "group") return method_group(m, args);
  if (name == "groups") {
    PyValue fallback = args.empty() ? make_none() : clone_value(args[0]);
    std::vector<PyValue> items;
    for (size_t g = 1; g < m.spans.size(); ++g) items.push_back(group_or_default(m, g, fallback));
    return make_tuple(std::move(items));
  }
  if (name == "groupdict") {
    PyValue fallback = args.empty() ? make_none() : clone_value(args[0]);
    std::vector<std::pair<PyValue, PyValue>> items;
    for (const auto& [group_name, number] : m.group_names)
      items.emplace_back(make_str(group_name), group_or_default(m, number, fallback));
    return make_dict(std::move(items));
  }
  if (name == "start" || name == "end" || name == "span") return method_position(m, name, args);
  return py_unsupported("Match." + std::string(name));
}

}  // namespace vq
