#pragma once
// The forgiving readers of typed expressions: school notation (2x, sin^2(x),
// x², [x+1]) rewritten into Python syntax and read over the names a caller
// allows. Each returns a canonical expression or one English sentence that
// says why not; a sentence that quotes the text quotes what the caller passed.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "py/pyre.h"
#include "base/rc.h"
#include "symbolic/sym.h"
#include "symbolic/symparse.h"

namespace vq {

// The expression a person typed, over the allowed names (e and pi are the
// constants unless allowed); fails with "the expression is missing or too
// long", "cannot read the expression {}", "the expression is too complex",
// "unsupported syntax in {}", "unknown name {} (this capability uses {})",
// "division by zero in the expression", "exponents are limited to 64 in size"
// or "the expression is undefined".
SymTextResult read_user_expression(std::string_view text, std::span<const std::string> names);

// A function typed for the subject helpers (forcing terms, transforms) over
// the allowed names, with sinh, cosh and tanh; fails with "the expression is
// missing", "cannot read the expression {}: {}" (the strict reader's message
// or "unbalanced parentheses") or "the expression is undefined".
SymTextResult read_math_text(std::string_view text, std::span<const std::string> names);

// "cannot read the expression {}: {}" with the repr of the text; never fails.
std::string cannot_read_message(std::string_view text, std::string_view inner);

// |value| of a symbol-free expression that has a finite real double value;
// nothing otherwise. Never fails.
std::optional<double> exponent_magnitude(const SymExpr& e);

// The text with every match of a constant pattern replaced by the template
// (\1 for group 1); the text unchanged when the substitution fails. A pattern
// that does not compile is a defect and throws std::logic_error.
std::string re_replace_fixed(std::string_view pattern, std::string_view replacement, std::string_view text);
// The thread's compilation of a constant pattern; a pattern that does not
// compile is a defect and throws std::logic_error.
Rc<CompiledPattern> re_compile_fixed(std::string_view pattern);

// The text with each match of a constant pattern (a run of letters) replaced
// by word_text(match, whether "(" follows it), the text between matches kept;
// the text unchanged when matching fails. A pattern that does not compile is
// a defect and throws std::logic_error.
std::string rewrite_words(const std::string& text, std::string_view pattern,
                          const std::function<std::string(std::string_view, bool)>& word_text);
// The letters of a word as a product of one-letter names: "xyz" gives "x*y*z".
// Never fails.
std::string letter_product(std::string_view word);

// True when complex infinity or nan occurs anywhere in e; never fails.
bool sym_has_zoo_or_nan(const SymExpr& e);

// The text with every occurrence of `from` (not empty) replaced by `to`, left to right; never fails.
std::string replace_every(std::string_view text, std::string_view from, std::string_view to);
// The byte offset of the ")" that closes the "(" at `open`, counting depth;
// nothing when the text ends first.
std::optional<size_t> closing_parenthesis(std::string_view text, size_t open);

}  // namespace vq
