#include "ask/tokens.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

#include "base/ascii.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {

const std::array<std::string_view, 110> STOP_WORDS = {
    "a",       "an",      "the",     "of",      "in",       "on",      "at",       "to",      "for",
    "and",     "or",      "is",      "are",     "was",      "were",    "be",       "been",    "by",
    "with",    "from",    "as",      "that",    "this",     "these",   "those",    "it",      "its",
    "what",    "which",   "who",     "whom",    "find",     "compute", "calculate", "determine", "given",
    "give",    "using",   "use",     "how",     "does",     "do",      "if",       "when",    "where",
    "there",   "then",    "than",    "into",    "per",      "has",     "have",     "had",     "will",
    "would",   "can",     "could",   "should",  "must",     "we",      "you",      "your",    "our",
    "i",       "me",      "my",      "they",    "their",    "he",      "she",      "his",     "her",
    "them",    "so",      "such",    "each",    "any",      "all",     "some",     "about",   "after",
    "before",  "over",    "under",   "between", "through",  "during",  "out",      "up",      "down",
    "off",     "not",     "no",      "only",    "also",     "very",    "just",     "please",  "evaluate",
    "obtain",  "get",     "whats",   "what's",  "let",      "suppose", "assume",   "consider", "value",
    "result",  "answer"};

namespace {

constexpr size_t kMaxTupleParts = 2000;

bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0x80 && uchar_is_alphabetic(c)); }
bool is_space(char32_t c) { return uchar_is_white_space(c); }

bool is_number_category(char32_t c) {
  if (c < 0x80) return is_ascii_digit(c);
  std::string_view gc = uchar_general_category(c);
  return gc == "Nd" || gc == "Nl" || gc == "No";
}

// The plain character a superscript digit or sign stands for; 0 for any
// other character.
char32_t superscript_plain(char32_t c) {
  switch (c) {
    case 0x2070: return '0';
    case 0x00B9: return '1';
    case 0x00B2: return '2';
    case 0x00B3: return '3';
    case 0x207A: return '+';
    case 0x207B: return '-';
    default: return c >= 0x2074 && c <= 0x2079 ? U'4' + (c - 0x2074) : 0;
  }
}

// Whether the characters end with a digit of a number, not of a word (x2).
bool after_number_digit(const std::vector<char32_t>& out) {
  size_t k = out.size();
  if (k == 0 || !is_ascii_digit(out[k - 1])) return false;
  while (k > 0 && (is_ascii_digit(out[k - 1]) || out[k - 1] == '.')) --k;
  return k == 0 || !(is_letter(out[k - 1]) || out[k - 1] == '_');
}

// The characters of the first 2000 of the text, with the typographic forms
// that people paste from documents turned into the plain ones the scanner reads.
// A power written in superscripts after a digit ("10⁴", "10⁻²") is the power
// written with "^" (10^4, 10^-2): read as the digits before it, 10 would stand
// for ten thousand. A superscript after a letter (x²) stays part of the word.
// `relations` gets the place of each "<" or ">" that, with the "=" after it,
// stands for one "≤" or "≥".
std::vector<char32_t> canonical_chars(std::string_view text, std::vector<size_t>& relations) {
  std::vector<char32_t> out;
  size_t taken = 0;
  bool in_power = false;
  for (size_t pos = 0; pos < text.size() && taken < kMaxQuestionChars; ++taken) {
    char32_t c = 0xFFFD;
    if (std::optional<Utf8Scalar> s = utf8_decode(text, pos)) {
      c = s->cp;
      pos += s->len;
    } else {
      pos += 1;
    }
    if (const char32_t plain = superscript_plain(c); plain != 0 && (in_power || after_number_digit(out))) {
      if (!in_power) out.push_back('^');
      out.push_back(plain);
      in_power = true;
      continue;
    }
    in_power = false;
    switch (c) {
      case 0x00A0: out.push_back(' '); break;
      case 0x00B7: case 0x00D7: case 0x22C5: out.push_back('*'); break;
      case 0x2013: case 0x2014: case 0x2212: out.push_back('-'); break;
      case 0x2018: case 0x2019: case 0x2032: out.push_back('\''); break;
      // Double and triple primes, as y″ is written for y''.
      case 0x2033: out.insert(out.end(), 2, '\''); break;
      case 0x2034: out.insert(out.end(), 3, '\''); break;
      case 0x201C: case 0x201D: out.push_back('"'); break;
      case 0x2264: case 0x2265:
        relations.push_back(out.size());
        out.push_back(c == 0x2264 ? '<' : '>');
        out.push_back('=');
        break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string encode(const std::vector<char32_t>& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) utf8_append(out, chars[i]);
  return out;
}

double read_decimal(std::string_view text) {
  std::optional<double> v = parse_decimal_double(text);
  return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// A tuple part: digits and the characters of a decimal literal only, with at
// least one digit, reading as a number.
bool is_tuple_number(std::string_view part) {
  bool digit = false;
  for (char c : part) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') {
      return false;
    }
  }
  return digit && parse_decimal_double(part).has_value();
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e) {
    std::optional<Utf8Scalar> c = utf8_decode(s, b);
    if (!c || !is_space(c->cp)) break;
    b += c->len;
  }
  while (e > b) {
    size_t start = e - 1;
    while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::optional<Utf8Scalar> c = utf8_decode(s, start);
    if (!c || !is_space(c->cp)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

namespace {

// The parenthesised number tuple starting at `open`, as its rebuilt text and
// the position of its ")"; absent when the parentheses hold anything else.
std::optional<std::pair<std::string, size_t>> number_tuple(const std::vector<char32_t>& c, size_t open) {
  size_t close = open + 1;
  if (close >= c.size()) return std::nullopt;
  while (close < c.size() && c[close] != '(' && c[close] != ')') ++close;
  if (close >= c.size() || c[close] != ')') return std::nullopt;
  std::string inner = encode(c, open + 1, close);
  std::vector<std::string_view> parts = split_at(inner, ',');
  if (parts.size() < 2 || parts.size() > kMaxTupleParts) return std::nullopt;
  std::string text = "(";
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = trim_white_space(parts[i]);
    if (part.empty() || !is_tuple_number(part)) return std::nullopt;
    if (i > 0) text += ", ";
    text += part;
  }
  text += ")";
  return std::make_pair(std::move(text), close);
}

bool sign_belongs_to_number(const std::vector<char32_t>& c, size_t i) {
  if (c[i] != '+' && c[i] != '-') return false;
  bool digit_follows = i + 1 < c.size() &&
                       (is_ascii_digit(c[i + 1]) || (c[i + 1] == '.' && i + 2 < c.size() && is_ascii_digit(c[i + 2])));
  if (!digit_follows) return false;
  if (i == 0) return true;
  char32_t before = c[i - 1];
  if (is_space(before)) return true;
  static constexpr std::u32string_view kOpeners = U"([{,=:;<>";
  return kOpeners.find(before) != std::u32string_view::npos;
}

// The end of the number that starts at i (sign included).
size_t number_end(const std::vector<char32_t>& c, size_t i) {
  const size_t n = c.size();
  if (c[i] == '+' || c[i] == '-') ++i;
  while (i < n && is_ascii_digit(c[i])) ++i;
  if (i + 1 < n && c[i] == '.' && is_ascii_digit(c[i + 1])) {
    ++i;
    while (i < n && is_ascii_digit(c[i])) ++i;
  }
  if (i < n && (c[i] == 'e' || c[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (c[j] == '+' || c[j] == '-')) ++j;
    if (j < n && is_ascii_digit(c[j])) {
      while (j < n && is_ascii_digit(c[j])) ++j;
      // 3e5x is the number 3 and the word e5x: an exponent never runs into a word.
      if (j >= n || !is_letter(c[j])) i = j;
    }
  }
  return i;
}

bool digits_at(const std::vector<char32_t>& c, size_t from, size_t count) {
  if (from + count > c.size()) return false;
  for (size_t k = from; k < from + count; ++k)
    if (!is_ascii_digit(c[k])) return false;
  return true;
}

// A number written with its thousands grouped, as people write them: by
// commas ("5,730", "1,000,000", "12,345.5") or, as SI style does, by single
// spaces ("10 000", "1 500 000.5"). Its end and its text without the marks.
// Only a first group of one to three digits, not starting with 0, followed by
// groups of exactly three digits after one mark each: "0,5" and "2,25" may be
// decimal commas, "1,2,3" a list and "10 50" two numbers, so they stay apart.
enum class GroupMark { Comma, Space };

std::optional<std::pair<size_t, std::string>> grouped_number(const std::vector<char32_t>& c, size_t i, GroupMark mark) {
  const size_t n = c.size();
  auto marks = [&](size_t j) { return j < n && (mark == GroupMark::Comma ? c[j] == ',' : is_space(c[j])); };
  size_t j = i;
  std::string text;
  if (c[j] == '+' || c[j] == '-') text.push_back(static_cast<char>(c[j++]));
  const size_t first = j;
  while (j < n && is_ascii_digit(c[j])) text.push_back(static_cast<char>(c[j++]));
  if (j == first || j - first > 3 || c[first] == '0') return std::nullopt;
  size_t groups = 0;
  while (marks(j) && digits_at(c, j + 1, 3) && !digits_at(c, j + 4, 1)) {
    text += encode(c, j + 1, j + 4);
    j += 4;
    ++groups;
  }
  // "1,000,00" is no number grouped by commas.
  if (groups == 0 || (mark == GroupMark::Comma && marks(j) && digits_at(c, j + 1, 1))) return std::nullopt;
  const size_t end = number_end(c, j);
  text += encode(c, j, end);
  return std::make_pair(end, std::move(text));
}

// A number written times a power of ten ("2.5×10^-3", "2.5*10^-3",
// "2.5 x 10 ^ -3", "2.5·10^(-3)", "2.5 * 10**-3", "2.5 × 10⁻³", whose
// superscripts are a "^" by now) from the end of its mantissa at `m`: its end
// and the exponent's text. Read whole, it is the one number 2.5e-3; read in
// pieces, 2.5 would stand for it.
std::optional<std::pair<size_t, std::string>> times_power_of_ten(const std::vector<char32_t>& c, size_t m) {
  const size_t n = c.size();
  size_t j = m;
  while (j < n && is_space(c[j])) ++j;
  if (j >= n || (c[j] != '*' && c[j] != 'x' && c[j] != 'X')) return std::nullopt;
  ++j;
  while (j < n && is_space(c[j])) ++j;
  if (!(j + 1 < n && c[j] == '1' && c[j + 1] == '0')) return std::nullopt;
  j += 2;
  while (j < n && is_space(c[j])) ++j;
  if (j < n && c[j] == '^') {
    ++j;
  } else if (j + 1 < n && c[j] == '*' && c[j + 1] == '*') {
    j += 2;
  } else {
    return std::nullopt;
  }
  while (j < n && is_space(c[j])) ++j;
  const bool bracket = j < n && c[j] == '(';
  if (bracket) ++j;
  std::string exponent;
  if (j < n && (c[j] == '+' || c[j] == '-')) exponent.push_back(static_cast<char>(c[j++]));
  const size_t digits = j;
  while (j < n && is_ascii_digit(c[j])) exponent.push_back(static_cast<char>(c[j++]));
  if (j == digits) return std::nullopt;
  if (bracket) {
    if (j >= n || c[j] != ')') return std::nullopt;
    ++j;
  }
  // 10^3x or 10^3.5 goes on as something else.
  if (j < n && (is_letter(c[j]) || is_ascii_digit(c[j]) || (c[j] == '.' && j + 1 < n && is_ascii_digit(c[j + 1]))))
    return std::nullopt;
  return std::make_pair(j, std::move(exponent));
}

size_t word_end(const std::vector<char32_t>& c, size_t i) {
  const size_t n = c.size();
  size_t start = i;
  while (i < n) {
    char32_t ch = c[i];
    if (is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '_' || is_letter(ch) || (ch >= 0x80 && is_number_category(ch))) {
      ++i;
    } else if ((ch == '-' || ch == '\'') && i > start && i + 1 < n && is_letter(c[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

// The power of ten a multiplier word stands for: spelt out, or shortened as
// students write it ("2 bn", "5 mil", "3 mn").
std::optional<std::string_view> multiplier_power(std::string word) {
  static constexpr std::pair<std::string_view, std::string_view> kMultipliers[] = {
      {"hundred", "2"}, {"thousand", "3"}, {"million", "6"}, {"billion", "9"}, {"trillion", "12"},
      {"mn", "6"},      {"mil", "6"},      {"bn", "9"}};
  if (word.size() > 3 && word.back() == 's') word.pop_back();
  for (const auto& [name, power] : kMultipliers)
    if (word == name) return power;
  return std::nullopt;
}

// The power of ten a multiplier word after a number stands for ("2 million",
// "1.5 thousand", "2 bn"), with the end of the word; absent when no such word
// follows.
std::optional<std::pair<size_t, std::string_view>> multiplier_word(const std::vector<char32_t>& c, size_t m) {
  const size_t n = c.size();
  size_t j = m;
  while (j < n && is_space(c[j])) ++j;
  if (j >= n || !is_ascii_letter(c[j])) return std::nullopt;
  const size_t end = word_end(c, j);
  if (std::optional<std::string_view> power = multiplier_power(lower_text(encode(c, j, end))))
    return std::make_pair(end, *power);
  return std::nullopt;
}

// A number written in words as students write amounts: "half a million"
// (5e5), "a dozen" (12), "half a dozen" (6), from the word at i. Its end and
// its text; absent for any other words.
std::optional<std::pair<size_t, std::string>> number_in_words(const std::vector<char32_t>& c, size_t i) {
  const size_t n = c.size();
  auto next_word = [&](size_t from) -> std::pair<size_t, std::string> {
    size_t j = from;
    while (j < n && is_space(c[j])) ++j;
    if (j == from || j >= n || !is_ascii_letter(c[j])) return {from, ""};
    const size_t end = word_end(c, j);
    return {end, lower_text(encode(c, j, end))};
  };
  const size_t first_end = word_end(c, i);
  const std::string first = lower_text(encode(c, i, first_end));
  bool half = false;
  size_t end = first_end;
  if (first == "half") {
    auto [article_end, article] = next_word(first_end);
    if (article != "a" && article != "an") return std::nullopt;
    half = true;
    end = article_end;
  } else if (first != "a") {
    return std::nullopt;
  }
  auto [word_end_at, word] = next_word(end);
  if (word == "dozen") return std::make_pair(word_end_at, std::string(half ? "6" : "12"));
  if (!half) return std::nullopt;
  if (std::optional<std::string_view> power = multiplier_power(word); power && !word.ends_with("s"))
    return std::make_pair(word_end_at, "0.5e" + std::string(*power));
  return std::nullopt;
}

QuestionToken make_token(TokenKind kind, std::string text, bool after_space) {
  QuestionToken t;
  t.kind = kind;
  t.lower = lower_text(text);
  t.number = kind == TokenKind::Number ? read_decimal(text) : std::numeric_limits<double>::quiet_NaN();
  t.text = std::move(text);
  t.after_space = after_space;
  return t;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

bool is_stop_word(std::string_view word) {
  for (std::string_view w : STOP_WORDS)
    if (w == word) return true;
  return false;
}

std::string lower_text(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return utf8_lower(text);
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

size_t char_count(std::string_view text) { return utf8_count(text); }

const std::string& typed_text(const QuestionToken& token) { return token.typed.empty() ? token.text : token.typed; }

std::string remove_apostrophes(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word)
    if (c != '\'') out.push_back(c);
  return out;
}

std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

QuestionTokens tokenize_question(std::string_view text) {
  std::vector<size_t> relations;
  const std::vector<char32_t> c = canonical_chars(text, relations);
  const size_t n = c.size();
  QuestionTokens tokens;
  size_t i = 0;
  while (i < n && tokens.size() < kMaxQuestionTokens) {
    char32_t ch = c[i];
    if (is_space(ch)) {
      ++i;
      continue;
    }
    bool after_space = i == 0 || is_space(c[i - 1]);
    if (ch == '(') {
      if (auto tuple = number_tuple(c, i)) {
        QuestionToken t;
        t.kind = TokenKind::Group;
        t.text = tuple->first;
        t.lower = std::move(tuple->first);
        t.number = std::numeric_limits<double>::quiet_NaN();
        t.after_space = after_space;
        tokens.push_back(std::move(t));
        i = tuple->second + 1;
        continue;
      }
    }
    if (ch == '[') {
      size_t depth = 0;
      size_t j = i;
      for (; j < n; ++j) {
        if (c[j] == '[') ++depth;
        if (c[j] == ']' && --depth == 0) break;
      }
      if (j < n) {
        tokens.push_back(make_token(TokenKind::Group, encode(c, i, j + 1), after_space));
        i = j + 1;
        continue;
      }
    }
    bool starts_number = is_ascii_digit(ch) || (ch == '.' && i + 1 < n && is_ascii_digit(c[i + 1])) ||
                         sign_belongs_to_number(c, i);
    if (starts_number) {
      size_t end = number_end(c, i);
      const size_t plain_end = end;
      std::string text = encode(c, i, end);
      if (auto grouped = grouped_number(c, i, GroupMark::Comma)) {
        std::tie(end, text) = std::move(*grouped);
      } else if (auto spaced = grouped_number(c, i, GroupMark::Space)) {
        std::tie(end, text) = std::move(*spaced);
      }
      if (text.find_first_of("eE") == std::string::npos) {
        if (auto power = times_power_of_ten(c, end)) {
          end = power->first;
          text += "e" + power->second;
        } else if (auto multiplier = multiplier_word(c, end)) {
          // 2 million is the one number 2e6; read apart, 2 would stand for it.
          end = multiplier->first;
          text += "e";
          text += multiplier->second;
        }
      }
      tokens.push_back(make_token(TokenKind::Number, std::move(text), after_space));
      // Grouped digits, a power of ten or a multiplier word: the text is not as typed.
      if (end != plain_end) tokens.back().typed = encode(c, i, end);
      i = end;
      continue;
    }
    if (is_ascii_letter(ch) || ch == '_' || is_letter(ch)) {
      if (auto words = number_in_words(c, i)) {
        tokens.push_back(make_token(TokenKind::Number, std::move(words->second), after_space));
        tokens.back().typed = encode(c, i, words->first);
        i = words->first;
        continue;
      }
      size_t end = word_end(c, i);
      tokens.push_back(make_token(TokenKind::Word, encode(c, i, end), after_space));
      i = end;
      continue;
    }
    tokens.push_back(make_token(TokenKind::Symbol, encode(c, i, i + 1), after_space));
    if (std::binary_search(relations.begin(), relations.end(), i)) tokens.back().typed = ch == '<' ? "\u2264" : "\u2265";
    ++i;
  }
  return tokens;
}

std::string normalize_word(std::string_view word) {
  // A lone Greek letter is spelt out, so "ω" in a question meets "omega" in a
  // symbol's name.
  if (std::optional<Utf8Scalar> s = utf8_decode(word, 0); s && s->len == word.size()) {
    switch (s->cp) {
      case 0x03C3: return "sigma";
      case 0x03BC: case 0x00B5: return "mu";
      case 0x03BB: return "lambda";
      case 0x03B1: return "alpha";
      case 0x03B2: return "beta";
      case 0x03C1: return "rho";
      case 0x03B8: return "theta";
      case 0x03C9: return "omega";
      case 0x03B4: case 0x0394: return "delta";
      case 0x03C0: return "pi";
      default: break;
    }
  }
  if (word == "times") return "times";
  size_t n = char_count(word);
  if (n < 4) return std::string(word);
  if (n >= 5 && ends_with(word, "ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
  if (ends_with(word, "s") && !ends_with(word, "ss") && !ends_with(word, "us") && !ends_with(word, "is"))
    return std::string(word.substr(0, word.size() - 1));
  return std::string(word);
}

std::vector<std::string> drop_stop_words(std::string_view text) {
  std::vector<std::string> out;
  for (const QuestionToken& t : tokenize_question(text)) {
    if (t.kind != TokenKind::Word) continue;
    std::string w = remove_apostrophes(t.lower);
    if (!is_stop_word(w)) {
      std::string normal = normalize_word(w);
      if (!is_stop_word(normal)) out.push_back(std::move(normal));
    }
    if (w.find('-') != std::string::npos) {
      for (std::string_view part : split_at(w, '-'))
        if (!part.empty() && !is_stop_word(part)) out.push_back(normalize_word(part));
    }
  }
  return out;
}

std::vector<std::string> question_words(const QuestionTokens& tokens) {
  std::vector<std::string> out;
  for (const QuestionToken& t : tokens) {
    if (t.kind != TokenKind::Word) continue;
    for (std::string_view piece : split_at(t.lower, '-'))
      if (!piece.empty()) out.push_back(remove_apostrophes(piece));
  }
  return out;
}

}  // namespace vq
