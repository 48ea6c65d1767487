#pragma once
// Figure texts shortened to their room without ever cutting a number. A cut
// number shows the reader another number ("2.946..." for 294641.66), so a
// number is kept whole: its sign, digits, point and exponent ("-2.719e+04"),
// a complex value written "a + bi", the unit word that ends its item
// ("3.141 rad"), and the digits that end a name ("lambda12"). A text too long
// for its room is shortened as shorten_text would cut it wherever that cut
// leaves every number whole; otherwise the one number a label shows loses
// significant digits ("b = 0.001385" becomes "b = 0.00139"), a list loses
// whole trailing items ("x = 1;  y = 2" becomes "x = 1; ..."), and any other
// text ends after the last whole number or word that fits ("y' = 2*t + ..."),
// before the whole of a "name = number" item whose number has no room for
// one digit ("L = 1, dirichlet-neumann: ...", never "... lambda721...").
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vq {

// One number of a text, by byte offsets: [begin, end) spans everything kept
// whole with it; `numerals` are the decimal numerals in it that fewer digits
// rewrite (none for the digits that end a name, which are never rounded).
struct TextNumber {
  size_t begin = 0;
  size_t end = 0;
  std::vector<std::pair<size_t, size_t>> numerals;
};

// The numbers of a text in order. Never fails.
std::vector<TextNumber> text_numbers(std::string_view text);

// Whether a cut at byte `at` falls inside one of the numbers (after its
// first byte and before its end).
bool cuts_a_number(const std::vector<TextNumber>& numbers, size_t at);

// The numeral ("-0.0013852928", "1.495e+05", "5.718i") with at most `digits`
// significant digits, written as sig_text writes numbers ("-0.001385",
// "1.5e+05"); unchanged when it has no more digits. None when the digits it
// drops are exactly a half ("1.235" to 3 digits): the numeral may itself be
// rounded, so either neighbour could be the right one.
std::optional<std::string> numeral_with_digits(std::string_view numeral, int digits);

// The number label with at most `digits` significant digits in its number
// (fewer where a numeral cannot be rounded to that many: see
// numeral_with_digits); none when the text is not a number label.
std::optional<std::string> number_label_with_digits(std::string_view text, int digits);

// The most significant digits of the number of a number label, counted up
// to 18 (0 for any other text).
int number_label_digits(std::string_view text);

// The text itself when `fits` accepts it; else the longest shortened form
// that `fits` accepts (see the top of this header); none when not even "..."
// fits. `fits` must accept every head of a text it accepts (a count of
// characters or a width). Never fails.
std::optional<std::string> shorten_to_fit(std::string_view text, const std::function<bool(std::string_view)>& fits);

// As shorten_to_fit, but a text it would cut inside a word (a title's
// "Characteristic polynomial coeff...", "(prop...") or inside a term
// ("(-1763/...", "3*...") ends instead after its last whole word that fits,
// the words split at blanks ("Characteristic polynomial...", "(s - (7/4))*
// (s^2 + ..."), not after an operator or "=" that leaves its operand
// behind; where no whole word fits, as shorten_to_fit shortens. Never fails.
std::optional<std::string> shorten_by_words(std::string_view text, const std::function<bool(std::string_view)>& fits);

}  // namespace vq
