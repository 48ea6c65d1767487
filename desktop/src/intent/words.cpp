/*
 * Cuts a typed request into words and offers the comparisons made on them. split_request rewrites
 * the punctuation, splits at white space and passes each piece to add_piece, which may part a size
 * or a quantity into several words; each word keeps its typed spelling beside a lower-case form.
 * The stem functions reduce words to short keys, by which the two find_item functions match
 * titles. symbol_like_words picks out names by their typed form and asks read_unit_word to leave
 * units out. Apart from the constant stop words there is no shared state.
 */
#include "intent/words.h"

#include <algorithm>

#include "action/args.h"
#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "intent/units.h"

namespace vq {
namespace {

// The characters of a text with their code points; a byte that starts no
// well-formed sequence is one character of its own.
struct Char {
  // A view into the text given to chars_of, which must outlive the list.
  std::string_view bytes;
  char32_t cp;
};
std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> out;
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    // At least one byte is taken each time, so malformed input cannot stall the loop, and the
    // pieces joined together give the text back.
    size_t len = s ? s->len : 1;
    out.push_back({text.substr(pos, len), s ? s->cp : 0xFFFD});
    pos += len;
  }
  return out;
}

// A comma between digits that groups thousands: a digit before it, exactly
// three digits after it, then the end or a character that is no digit. A
// digit is one byte and no byte of a longer character is one, so the bytes
// around the comma tell it.
bool is_thousands_comma(std::string_view text, size_t pos) {
  // Past the end counts as no digit, so a comma near the end needs no separate check. "1,600" and
  // both commas of "1,234,567" qualify; "1,2" and "1,6000" do not.
  auto digit_at = [&](size_t k) { return k < text.size() && is_ascii_digit(text[k]); };
  return pos > 0 && digit_at(pos - 1) && digit_at(pos + 1) && digit_at(pos + 2) && digit_at(pos + 3) &&
         !digit_at(pos + 4);
}

// The characters are decoded as they are rewritten, never gathered into a
// list: a long request would hold a record per byte.
std::string rewrite_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t pos = 0; pos < text.size();) {
    std::optional<Utf8Scalar> s = utf8_decode(text, pos);
    size_t len = s ? s->len : 1;
    char32_t c = s ? s->cp : 0xFFFD;
    if (c == ',') {
      // A grouping comma is dropped, which joins "1,600" into "1600"; any other becomes a word of
      // its own.
      if (!is_thousands_comma(text, pos)) out += " , ";
    } else if (c == '!' || c == '"' || c == '(' || c == ')' || c == ';' || c == '?' || c == U'\u201c' ||
               c == U'\u201d') {
      // Curly double quotes are the typed double quote of another keyboard:
      // “next figure” must read as "next figure" does.
      if (c == U'\u201c' || c == U'\u201d') c = '"';
      out += ' ';
      out += static_cast<char>(c);
      out += ' ';
    } else if (c == '=') {
      // The spaces make "r=5" three words.
      out += " = ";
    } else if (c == U'\u00d7') {
      // Gives "1600×1000" the same three words that split_size_piece makes of "1600x1000".
      out += " x ";
    } else if (c == U'\u2013' || c == U'\u2014') {
      out += ' ';
    } else if (c == U'\u2018' || c == U'\u2019') {
      // Lets a curly "it’s" match the stop word, which is spelled with the straight apostrophe.
      out += '\'';
    } else {
      // Copies the original bytes, so a malformed byte passes through unchanged and not as U+FFFD.
      out.append(text.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

// "1600x1000": digits, one "x" or "X" after the first character, digits.
bool split_size_piece(std::string_view piece, RequestWords& out) {
  // Searching from index 1 guarantees a digit before the "x"; "x10" is no size. A second "x" fails
  // the digit test below, and out is untouched until all tests have passed.
  size_t x = piece.find_first_of("xX", 1);
  if (x == std::string_view::npos || x + 1 >= piece.size()) return false;
  for (size_t i = 0; i < piece.size(); ++i)
    if (i != x && !is_ascii_digit(piece[i])) return false;
  out.push_back(request_word(std::string(piece.substr(0, x))));
  out.push_back(request_word("x"));
  out.push_back(request_word(std::string(piece.substr(x + 1))));
  return true;
}

// Whether a character may follow a number written against it as its unit.
bool is_unit_char(const Char& c) {
  if (c.cp < 0x80) return is_ascii_letter(static_cast<char>(c.cp)) || c.cp == '/' || c.cp == '%';
  // The degree sign is no letter, so the alphabetic test would miss it.
  return (c.cp > 0xA9 && uchar_is_alphabetic(c.cp)) || c.cp == 0xB0 || c.cp == 0xB5 || c.cp == 0x3A9;
}

// "120ohm", "5kg", "10%": a number followed by unit characters only.
bool split_quantity_piece(std::string_view piece, RequestWords& out) {
  size_t i = 0;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
  while (i < piece.size() && (is_ascii_digit(piece[i]) || piece[i] == '.')) ++i;
  // An exponent is taken only if digits follow the "e": "2e3ohm" splits into "2e3" and "ohm",
  // while "5eV" keeps its "e" for the unit.
  if (i < piece.size() && (piece[i] == 'e' || piece[i] == 'E')) {
    size_t k = i + 1;
    if (k < piece.size() && (piece[k] == '+' || piece[k] == '-')) ++k;
    size_t digits = k;
    while (k < piece.size() && is_ascii_digit(piece[k])) ++k;
    if (k > digits) i = k;
  }
  std::string_view number = piece.substr(0, i), rest = piece.substr(i);
  // A bare number has no rest and a plain word no number; both are left for add_piece to store
  // whole.
  if (rest.empty() || !looks_numeric(number)) return false;
  for (const Char& c : chars_of(rest))
    if (!is_unit_char(c)) return false;
  out.push_back(request_word(std::string(number)));
  out.push_back(request_word(std::string(rest)));
  return true;
}

void add_piece(std::string_view piece, RequestWords& out) {
  // The full stop goes before the quotes, so that "'answer'." loses both. Only one stop is
  // removed, and inner apostrophes, as in "it's", remain.
  if (utf8_count(piece) > 1 && piece.back() == '.') piece.remove_suffix(1);
  while (!piece.empty() && piece.front() == '\'') piece.remove_prefix(1);
  while (!piece.empty() && piece.back() == '\'') piece.remove_suffix(1);
  if (piece.empty() || piece == ".") return;
  if (split_size_piece(piece, out) || split_quantity_piece(piece, out)) return;
  out.push_back(request_word(std::string(piece)));
}

bool is_symbol_like(const std::string& t) {
  // At most six bytes, starting with a letter.
  if (t.empty() || t.size() > 6 || !is_ascii_letter(t[0])) return false;
  bool digit = false;
  int capitals = 0;
  for (char c : t) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
    digit = digit || is_ascii_digit(c);
    capitals += c >= 'A' && c <= 'Z';
  }
  // A digit or two capitals are needed: "R1" and "VCC" pass, "Hello" does not.
  if (!digit && !(t.size() > 1 && capitals >= 2)) return false;
  // Units look like symbols too ("mA" has a capital, "kV" one): not symbols.
  return !read_unit_word(RequestWords{request_word(t)}, 0);
}

}  // namespace

RequestWord request_word(std::string typed) {
  // Must come before typed is moved from.
  std::string lower = utf8_lower(typed);
  return RequestWord{std::move(lower), std::move(typed)};
}

RequestWords split_request(std::string_view text) {
  // The pieces are views into this string, so it has to live until the loop ends; the words hold
  // copies. "R1=120ohm, please" gives "R1", "=", "120", "ohm", "," and "please".
  std::string rewritten = rewrite_characters(trim_ws(text));
  std::vector<std::string_view> pieces = split_ws(rewritten);
  RequestWords words;
  words.reserve(pieces.size());  // most pieces are one word
  for (std::string_view piece : pieces) add_piece(piece, words);
  return words;
}

// Categories that begin with N are the numbers, so digits of other scripts count as well.
bool is_alphanumeric(char32_t cp) { return uchar_is_alphabetic(cp) || uchar_general_category(cp)[0] == 'N'; }

// Unlike is_alphanumeric, this refuses digits.
bool is_word_letter(char32_t cp) {
  if (cp < 0x80) return is_ascii_letter(static_cast<char>(cp));
  return cp > 0xA9 && uchar_is_alphabetic(cp);
}

// Trims the ends, lowers the case, drops a plural "s" and keeps six characters, so "Resistors,"
// and "resistance" both become "resist".
std::string word_stem(std::string_view text) {
  std::vector<Char> cs = chars_of(text);
  size_t begin = 0, end = cs.size();
  while (begin < end && !is_alphanumeric(cs[begin].cp)) ++begin;
  while (end > begin && !is_alphanumeric(cs[end - 1].cp)) --end;
  std::string core;
  for (size_t i = begin; i < end; ++i) core.append(cs[i].bytes);
  std::string lower = utf8_lower(core);
  // Short words and a double "s" are spared: "gas" and "glass" stay whole.
  if (lower.size() > 3 && lower.back() == 's' && lower[lower.size() - 2] != 's') lower.pop_back();
  return lower.substr(0, utf8_byte_offset(lower, 6));
}

// Any character that is neither letter nor number separates, so "low-pass" gives "low" and "pass",
// and no stem is empty.
std::vector<std::string> text_stems(std::string_view text) {
  std::vector<std::string> stems;
  std::string piece;
  for (const Char& c : chars_of(text)) {
    if (is_alphanumeric(c.cp)) {
      piece.append(c.bytes);
    } else if (!piece.empty()) {
      stems.push_back(word_stem(piece));
      piece.clear();
    }
  }
  if (!piece.empty()) stems.push_back(word_stem(piece));
  return stems;
}

// Splits at hyphens alone and keeps empty parts: "a--b" gives three stems, the middle one empty.
std::vector<std::string> hyphen_stems(std::string_view text) {
  std::vector<std::string> stems;
  for (size_t start = 0;;) {
    size_t dash = text.find('-', start);
    stems.push_back(word_stem(text.substr(start, dash == std::string_view::npos ? dash : dash - start)));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return stems;
}

// Compares exactly, so a list meant for lower-case words must itself be in lower case.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool some_word_is(const RequestWords& words, std::initializer_list<std::string_view> list) {
  for (const RequestWord& w : words)
    if (is_one_of(w.lower, list)) return true;
  return false;
}

// Single spaces between the words let the result be compared with fixed phrases, however the
// request was spaced.
std::string lower_phrase(const RequestWords& words) {
  std::string out;
  for (const RequestWord& w : words) {
    if (!out.empty()) out += ' ';
    out += w.lower;
  }
  return out;
}

// Gives the index of the first word of the first match: "of the" in "picture of the answer" is 1.
// The phrase must be in lower case with single spaces.
std::optional<size_t> find_phrase(const RequestWords& words, std::string_view phrase) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t space = phrase.find(' ', start);
    parts.push_back(phrase.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  if (parts.size() > words.size()) return std::nullopt;
  for (size_t i = 0; i + parts.size() <= words.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < parts.size() && same; ++k) same = words[i + k].lower == parts[k];
    if (same) return i;
  }
  return std::nullopt;
}

bool looks_numeric(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  // Accepts ".5" but not "5.", and refuses a second sign.
  if (text.empty() || !(is_ascii_digit(text.front()) || text.front() == '.') || text.back() == '.') return false;
  // The first character rules out the words inf and nan.
  return parse_decimal_double(text).has_value();
}

// The size must equal the number of entries: too small does not compile, and too large adds empty
// strings, which would make an empty word a stop word.
const std::array<std::string_view, 37> kStopWords = {
    "the",   "a",     "an",     "of",    "for",       "to",      "my",   "this", "that", "its",
    "it's",  "please", "value", "me",    "on",        "in",      "at",   "is",   "be",   "and",
    "now",   "input", "field",  "box",   "number",    "parameter", "setting", "so", "with", "by",
    "some",  "just",  "again",  "there", "here",      "your",    "one",
};

bool is_request_stop_word(std::string_view lower) {
  for (std::string_view w : kStopWords)
    if (w == lower) return true;
  return false;
}

// Keeps the typed spelling, the order and any duplicates.
std::vector<std::string> symbol_like_words(const RequestWords& clause) {
  std::vector<std::string> symbols;
  for (const RequestWord& w : clause)
    if (is_symbol_like(w.typed)) symbols.push_back(w.typed);
  return symbols;
}

std::vector<std::string> symbol_like_words(const std::vector<RequestWords>& clauses) {
  std::vector<std::string> symbols;
  for (const RequestWords& clause : clauses)
    for (std::string& symbol : symbol_like_words(clause)) symbols.push_back(std::move(symbol));
  return symbols;
}

// The stems must be the same in number and order; among equal titles the first wins.
std::optional<size_t> find_item_by_stems(const std::vector<std::string>& titles, const std::vector<std::string>& stems) {
  for (size_t i = 0; i < titles.size(); ++i)
    if (text_stems(titles[i]) == stems) return i;
  return std::nullopt;
}

std::optional<size_t> find_item_with_stems(const std::vector<std::string>& titles,
                                           const std::vector<std::string>& stems) {
  // Without this an empty list would match the first title, since nothing would be left to fail.
  if (stems.empty()) return std::nullopt;
  for (size_t i = 0; i < titles.size(); ++i) {
    std::vector<std::string> have = text_stems(titles[i]);
    bool all = true;
    // Order and extra title words do not matter: "divide" and "voltag" find "Voltage divider",
    // which find_item_by_stems would refuse in that order.
    for (const std::string& s : stems) all = all && std::find(have.begin(), have.end(), s) != have.end();
    if (all) return i;
  }
  return std::nullopt;
}

}  // namespace vq
