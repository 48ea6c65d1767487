#pragma once
// The runtime's `re` work-alike: patterns in Python's syntax, rewritten where
// the matching engine reads a construct differently, compiled once per thread
// and run over UTF-8 texts. Positions that users see count characters; spans
// inside a match are byte offsets into the text it was found in. Every engine
// failure, a runaway search included, is an Other error "re.error: {}".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "py/py.h"
#include "base/rc.h"

namespace vq {

// One program of the matching engine; its layout stays inside pyre/.
struct RegexProgram;
struct RegexProgramFree {
  void operator()(RegexProgram* p) const;
};
using RegexProgramPtr = std::unique_ptr<RegexProgram, RegexProgramFree>;

// A group name and its group number (1 and up).
using ReGroupName = std::pair<std::string, uint32_t>;

// The payload of a compiled-pattern value; immutable once built.
struct CompiledPattern : PyBox {
  RegexProgramPtr search_form;        // T
  RegexProgramPtr match_form;         // \A(?:T)
  RegexProgramPtr fullmatch_form;     // \A(?:T)\z
  RegexProgramPtr end_anchored_form;  // (?:T)\z
  std::string pattern;                // as the caller wrote it, before translation
  std::vector<ReGroupName> group_names;  // named groups in number order
  uint32_t groups = 0;                   // capture groups, the whole match not counted
};

// The span of one group: byte offsets, and whether the group took part.
struct ReSpan {
  bool present = false;
  size_t start = 0;
  size_t end = 0;
};

// The payload of a match value; immutable.
struct MatchValue : PyBox {
  std::vector<ReSpan> spans;              // groups + 1 entries, entry 0 the whole match
  std::vector<ReGroupName> group_names;   // the pattern's, in number order
  PyValue text;                           // the str searched, shared with the caller's value
  std::string_view subject() const { return text.as_str(); }
};

inline const CompiledPattern& value_pattern(const PyValue& v) { return v.box<CompiledPattern>(); }
inline const MatchValue& value_match(const PyValue& v) { return v.box<MatchValue>(); }

// Translation and compilation.
// The pattern rewritten for the engine; a trailing lone backslash fails with
// Other "re.error: bad escape (end of pattern)", and a call of a group or of
// the whole pattern, which Python does not have, with Python's error
// ("re.error: bad escape \g at position 2" for "||\g<0>").
PyResultOf<std::string> re_translate(std::string_view pattern);
// The thread's compiled pattern for this text (the same object on every call
// of one thread); Other "re.error: {}" with the engine's description when a
// form does not compile, and the cache is then left alone.
PyResultOf<Rc<CompiledPattern>> re_compile(std::string_view pattern);
// A compiled-pattern value (kind re.Pattern) holding the pattern; cannot fail.
PyValue pattern_value(Rc<CompiledPattern> p);

// Operations. `text` must be a str value (else Type "a str is required");
// `pos` counts characters (below 0 means 0, past the end means the end).
// Engine failures are Other "re.error: {}".
enum class ReMode { Match, Search, Fullmatch };
// A match value, or None when nothing matches.
PyResult re_match(const CompiledPattern& p, ReMode mode, const PyValue& text, int64_t pos);
// A list with one item per match: the whole match, group 1's text, or a tuple of all groups.
PyResult re_findall(const CompiledPattern& p, const PyValue& text, int64_t pos);
// A list of the pieces between matches and of the groups' texts (None for a
// group that took no part); maxsplit 0 or below sets no limit.
PyResult re_split(const CompiledPattern& p, const PyValue& text, int64_t maxsplit);
// A new str with every match replaced by the template or by py_str of a
// function's result; a bad template fails with Other "re.error: {}", another
// kind of repl with Type "repl must be a str or a function" (only when
// something matched); a function's own error is returned unchanged.
PyResult re_sub(const CompiledPattern& p, const PyValue& repl, const PyValue& text);
// The byte spans of every whole match, left to right; builds no value.
PyResultOf<std::vector<std::pair<size_t, size_t>>> re_match_spans(const CompiledPattern& p, std::string_view text);

// Method calls. `pattern_method` serves a compiled pattern's match, search,
// fullmatch, findall, split and sub: Type "{}()" without its text, Type "a str
// is required" for another kind of text, the py_index errors of a position,
// Unsupported "re.{}" for any other name.
PyResult pattern_method(const PyValue& pattern, std::string_view name, PyArgs args);
// A match value's group, groups, groupdict, start, end and span: Index for a
// group that is no name or number of the pattern, Unsupported "Match.{}" for
// any other name.
PyResult match_method(const PyValue& match, std::string_view name, PyArgs args);
// The (start, end) of group g in characters, (-1, -1) when it took no part;
// g must be 0..groups.
std::pair<int64_t, int64_t> match_char_span(const MatchValue& m, size_t g);

// Drops an error on purpose (a failed optional reading) and gives the empty
// optional in its place; cannot fail.
inline std::nullopt_t py_error_to_none(PyError&& e) {
  PyError dropped(std::move(e));
  return std::nullopt;
}

}  // namespace vq
