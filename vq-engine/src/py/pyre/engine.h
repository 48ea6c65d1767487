#pragma once
// The matching engine as the pattern module's own files see it: compile a
// translated pattern and search from a byte offset. The engine's headers stay
// inside engine.cpp.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "py/pyre.h"

namespace vq::re_engine {

// Where a program's matches must lie: anywhere, starting at the search
// offset, ending at the end of the text, or both.
enum class Anchoring { None, Start, End, Both };
// A program for the translated pattern, or Other "re.error: {}" with the
// engine's description.
PyResultOf<RegexProgramPtr> compile(std::string_view translated, Anchoring anchoring);
// The number of capture groups, the whole match not counted.
uint32_t capture_count(const RegexProgram& program);
// The named groups in number order.
std::vector<ReGroupName> group_names(const RegexProgram& program);

// Other "re.error: {detail}", the pattern module's one error kind.
PyError re_error(std::string detail);

// How one search runs.
struct SearchFrom {
  size_t offset = 0;       // a character boundary of the text; the text before it stays visible
  bool anchored = false;   // the match must start exactly at the offset
  bool text_checked = false;  // the text is known to be valid UTF-8 already
};
// Fills `spans` (capture_count + 1 entries) with the leftmost match starting
// at or after the offset and returns true; false when there is none; Other
// "re.error: {}" when the engine fails, a reached match, depth or memory limit
// included.
PyResultOf<bool> search(const RegexProgram& program, std::string_view text, SearchFrom from,
                        std::vector<ReSpan>& spans);

// A new match value over `text` (a str value) with these spans and the pattern's names.
PyValue make_match(const CompiledPattern& p, std::vector<ReSpan> spans, const PyValue& text);
// The text of a span as a new str; the empty str for a group that took no part.
PyValue span_text(std::string_view text, const ReSpan& span);

}  // namespace vq::re_engine
