// Shortening figure texts without cutting a number.
#include "figures/shorten.h"

#include <algorithm>
#include <cctype>

#include "base/unicode.h"

namespace vq {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool name_char(char c) { return letter(c) || digit(c) || c == '_'; }
char at_or_nul(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }
bool ends_in_digit(std::string_view text) { return !text.empty() && digit(text.back()); }

// The end of the decimal numeral starting at `pos` (sign, digits with at most
// one point, exponent, and an "i" that makes it imaginary); none when no
// numeral starts there. A sign counts only where it cannot be an operator:
// at the start, or after anything but a name, a closing bracket or a point.
std::optional<size_t> numeral_end(std::string_view text, size_t pos) {
  size_t i = pos;
  if (text[i] == '+' || text[i] == '-') {
    if (i > 0) {
      const char before = text[i - 1];
      if (name_char(before) || before == ')' || before == ']' || before == '.') return std::nullopt;
    }
    ++i;
  }
  size_t digits = 0;
  while (digit(at_or_nul(text, i))) ++i, ++digits;
  if (at_or_nul(text, i) == '.' && digit(at_or_nul(text, i + 1))) {
    ++i;
    while (digit(at_or_nul(text, i))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const char e = at_or_nul(text, i);
  if (e == 'e' || e == 'E') {
    size_t j = i + 1;
    if (at_or_nul(text, j) == '+' || at_or_nul(text, j) == '-') ++j;
    if (digit(at_or_nul(text, j))) {
      while (digit(at_or_nul(text, j))) ++j;
      i = j;
    }
  }
  if (at_or_nul(text, i) == 'i' && !name_char(at_or_nul(text, i + 1))) ++i;
  return i;
}

bool imaginary(std::string_view text, size_t end) { return end > 0 && text[end - 1] == 'i'; }

// The end of the unit word after a number that ends at `end`: one blank, a
// word that starts like a unit ("m/s", "rad", "1/s", "%"), and then the end
// of the text or of the item (",", ";", ":", ")", "]" or "."). A word that
// more words follow ("12.48 at K") is not a unit.
size_t unit_end(std::string_view text, size_t end) {
  if (at_or_nul(text, end) != ' ') return end;
  const size_t start = end + 1;
  size_t stop = start;
  while (stop < text.size() && text[stop] != ' ') ++stop;
  size_t core = stop;
  while (core > start && std::string_view(",;:)].").find(text[core - 1]) != std::string_view::npos) --core;
  if (core == start) return end;
  const std::string_view word = text.substr(start, core - start);
  const unsigned char first = static_cast<unsigned char>(word[0]);
  const bool unit_like =
      letter(word[0]) || first >= 0x80 || word[0] == '%' || (word.size() > 2 && word.substr(0, 2) == "1/");
  if (!unit_like || word.find_first_of("=(") != std::string_view::npos) return end;
  // The item must end with the word.
  if (core < text.size() && std::string_view(",;:)].").find(text[core]) == std::string_view::npos) return end;
  return core;
}

// Past 17 significant digits, which tell every double apart, a numeral is
// not rounded digit by digit: a text of thousands of digits would take as
// many passes over itself.
constexpr size_t kMostRoundedDigits = 18;

// The numeral's significant digits, counted up to kMostRoundedDigits.
size_t significant_digit_count(std::string_view numeral) {
  std::string digits;
  for (char c : numeral) {
    if (c == 'e' || c == 'E') break;
    if (digit(c)) digits.push_back(c);
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  const size_t last = digits.find_last_not_of('0');
  return std::min(last - first + 1, kMostRoundedDigits);
}

// The number of a text that is the whole of a label: the one number with
// numerals, ending the text (trailing white space aside); none otherwise.
std::optional<TextNumber> label_number(std::string_view text, const std::vector<TextNumber>& numbers) {
  std::optional<TextNumber> found;
  for (const TextNumber& n : numbers) {
    if (n.numerals.empty()) continue;
    if (found) return std::nullopt;
    found = n;
  }
  if (!found) return std::nullopt;
  for (size_t i = found->end; i < text.size(); ++i)
    if (text[i] != ' ') return std::nullopt;
  return found;
}

// The label with its number written with at most `digits` significant
// digits; none when a numeral cannot be rounded there.
std::optional<std::string> label_with_digits(std::string_view text, const TextNumber& number, int digits) {
  std::string out(text.substr(0, number.begin));
  size_t pos = number.begin;
  for (const auto& [begin, end] : number.numerals) {
    out += text.substr(pos, begin - pos);
    std::optional<std::string> rounded = numeral_with_digits(text.substr(begin, end - begin), digits);
    if (!rounded) return std::nullopt;
    out += *rounded;
    pos = end;
  }
  out += text.substr(pos);
  return out;
}

// The label with fewer significant digits in its number, the most that fit
// between `prefix` and `suffix`; none when the text is not a number label or
// no count fits.
std::optional<std::string> fewer_digits(std::string_view prefix, std::string_view text, std::string_view suffix,
                                        const std::function<bool(std::string_view)>& fits) {
  const std::vector<TextNumber> numbers = text_numbers(text);
  const std::optional<TextNumber> number = label_number(text, numbers);
  if (!number) return std::nullopt;
  size_t most = 0;
  for (const auto& [begin, end] : number->numerals)
    most = std::max(most, significant_digit_count(text.substr(begin, end - begin)));
  std::string previous(text);
  for (int digits = static_cast<int>(most) - 1; digits >= 1; --digits) {
    std::optional<std::string> candidate = label_with_digits(text, *number, digits);
    if (!candidate || *candidate == previous) continue;
    previous = *candidate;
    std::string shown = std::string(prefix) + *candidate;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    shown += suffix;
    if (fits(shown)) return shown;
  }
  return std::nullopt;
}

// Where a text divides outside brackets and numbers: its semicolons, its
// commas before a blank, and its first colon before a blank.
struct TextDivisions {
  std::vector<size_t> semicolons;
  std::vector<size_t> commas;
  std::optional<size_t> colon;
};

TextDivisions text_divisions(std::string_view text, const std::vector<TextNumber>& numbers) {
  TextDivisions out;
  int depth = 0;
  size_t number = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    while (number < numbers.size() && numbers[number].end <= i) ++number;
    if (number < numbers.size() && numbers[number].begin <= i) continue;
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    if (depth != 0) continue;
    if (c == ';') out.semicolons.push_back(i);
    if (c == ',' && at_or_nul(text, i + 1) == ' ') out.commas.push_back(i);
    if (c == ':' && at_or_nul(text, i + 1) == ' ' && !out.colon) out.colon = i;
  }
  return out;
}

// The head of the text before byte `at`, without its trailing white space.
std::string_view head_before(std::string_view text, size_t at) {
  std::string_view head = text.substr(0, at);
  while (!head.empty()) {
    size_t last = head.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(head[last]) & 0xC0) == 0x80) --last;
    std::optional<Utf8Scalar> s = utf8_decode(head, last);
    if (!s || !uchar_is_white_space(s->cp)) break;
    head = head.substr(0, last);
  }
  return head;
}

// Whether the head ends with the last digit of a number's numeral, which dots
// written straight after it would seem to continue ("12.48..."). The digits
// that end a name ("lambda_0...") read as a name.
bool ends_in_numeral(std::string_view head, const std::vector<TextNumber>& numbers) {
  if (!ends_in_digit(head)) return false;
  for (const TextNumber& n : numbers)
    if (n.end == head.size() && !n.numerals.empty()) return true;
  return false;
}

// Whether the text ends with a name's subscript digits ("lambda_0"): dots
// after them cannot be read as the rest of a number.
bool ends_in_subscript(std::string_view text) {
  size_t i = text.size();
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
  return i < text.size() && i >= 2 && text[i - 1] == '_' && std::isalpha(static_cast<unsigned char>(text[i - 2]));
}

// A "name = number" item of a text ("lambda721 = 1.311e+11", "y(0) = 2"),
// by byte offsets: its name is the run of characters before " = " back to a
// blank or a separator. Cut inside one, a text shows a name with no number
// ("lambda721 =...") or a name's digits that read as a cut number
// ("lambda721...").
struct NamedNumber {
  size_t begin = 0;
  size_t name_end = 0;
  size_t end = 0;
};

std::vector<NamedNumber> named_numbers(std::string_view text, const std::vector<TextNumber>& numbers) {
  std::vector<NamedNumber> out;
  for (const TextNumber& n : numbers) {
    if (n.numerals.empty()) continue;
    size_t i = n.begin;
    while (i > 0 && text[i - 1] == ' ') --i;
    // "=" alone, not the end of "<=", ">=", "==" or "!=".
    if (i == 0 || text[i - 1] != '=') continue;
    --i;
    if (i > 0 && std::string_view("<>=!").find(text[i - 1]) != std::string_view::npos) continue;
    while (i > 0 && text[i - 1] == ' ') --i;
    const size_t name_end = i;
    while (i > 0 && std::string_view(" ,;:").find(text[i - 1]) == std::string_view::npos) --i;
    if (i < name_end) out.push_back({i, name_end, n.end});
  }
  return out;
}

// Whether a cut at byte `at` falls inside an item that is not the whole
// text. A text that is one item alone keeps the plain cut of its name ("h
// =...").
bool cuts_an_item(std::string_view text, const std::vector<NamedNumber>& items, size_t at) {
  return std::any_of(items.begin(), items.end(), [&](const NamedNumber& item) {
    const bool alone = item.begin == 0 && head_before(text, text.size()).size() == item.end;
    const bool after_subscript = at == item.name_end && ends_in_subscript(text.substr(0, item.name_end));
    return !alone && !after_subscript && item.begin < at && at < item.end;
  });
}

// Whether the head ends with the digits that end an item's name
// ("lambda721"), which dots after them would make read as a cut number.
bool ends_in_item_name_digits(std::string_view head, const std::vector<NamedNumber>& items) {
  return ends_in_digit(head) && !ends_in_subscript(head) && std::any_of(items.begin(), items.end(), [&](const NamedNumber& item) {
           return item.name_end == head.size();
         });
}

// The list's items dropped from the end until the rest fits, ending in the
// separator and " ..." ("x = 1; ...", "1, 2, ..."); the items are separated
// by ";" where the text has one outside brackets and numbers, else by ", "
// unless a ": " there makes the text a heading and its content ("L = 1, h =
// 2: lambda1 = 3" is no list of two items). Where not even the first item
// fits so, that item loses digits when it is a number label. None for a text
// that is not a list.
std::optional<std::string> drop_items(std::string_view text, const TextDivisions& divisions,
                                      const std::function<bool(std::string_view)>& fits) {
  std::vector<size_t> separators = divisions.semicolons;
  if (separators.empty() && !divisions.colon) separators = divisions.commas;
  if (separators.empty()) return std::nullopt;
  const std::string ending = std::string(1, text[separators.front()]) + " ...";
  for (size_t k = separators.size(); k-- > 0;) {
    const std::string_view head = head_before(text, separators[k]);
    if (head.empty()) continue;
    std::string shown = std::string(head) + ending;
    if (fits(shown)) return shown;
  }
  return fewer_digits("", head_before(text, separators.front()), ending, fits);
}

}  // namespace

std::vector<TextNumber> text_numbers(std::string_view text) {
  std::vector<TextNumber> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (digit(c) && pos > 0 && (letter(text[pos - 1]) || text[pos - 1] == '_')) {
      // The digits that end a name ("lambda12", "x1") are kept whole: cut
      // after "lambda1" they would name another eigenvalue.
      size_t end = pos;
      while (digit(at_or_nul(text, end))) ++end;
      out.push_back(TextNumber{pos, end, {}});
      pos = end;
      continue;
    }
    const bool may_start = digit(c) || c == '.' || c == '+' || c == '-';
    std::optional<size_t> end = may_start ? numeral_end(text, pos) : std::nullopt;
    if (!end) {
      ++pos;
      continue;
    }
    TextNumber number{pos, *end, {{pos, *end}}};
    // "a + bi" and "a - bi" are one complex value.
    if (!imaginary(text, *end)) {
      const std::string_view op = text.substr(*end, 3);
      if ((op == " + " || op == " - ") && *end + 3 < text.size()) {
        const size_t im = *end + 3;
        if (std::optional<size_t> im_end = numeral_end(text, im);
            im_end && imaginary(text, *im_end) && text[im] != '+' && text[im] != '-') {
          number.numerals.push_back({im, *im_end});
          number.end = *im_end;
        }
      }
    }
    number.end = unit_end(text, number.end);
    pos = number.end;
    out.push_back(std::move(number));
  }
  return out;
}

bool cuts_a_number(const std::vector<TextNumber>& numbers, size_t at) {
  for (const TextNumber& n : numbers)
    if (n.begin < at && at < n.end) return true;
  return false;
}

std::optional<std::string> numeral_with_digits(std::string_view numeral, int digits) {
  if (digits < 1) digits = 1;
  std::string_view rest = numeral;
  std::string sign;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    sign = std::string(1, rest.front());
    rest.remove_prefix(1);
  }
  std::string unit_i;
  if (!rest.empty() && rest.back() == 'i') {
    unit_i = "i";
    rest.remove_suffix(1);
  }
  // Mantissa digits, where the point stands among them, and the exponent.
  std::string mantissa;
  long point = -1;
  long exponent = 0;
  size_t i = 0;
  for (; i < rest.size() && rest[i] != 'e' && rest[i] != 'E'; ++i) {
    if (rest[i] == '.') {
      point = static_cast<long>(mantissa.size());
    } else {
      mantissa.push_back(rest[i]);
    }
  }
  if (i < rest.size()) {
    std::string_view e = rest.substr(i + 1);
    bool negative = false;
    if (!e.empty() && (e.front() == '+' || e.front() == '-')) {
      negative = e.front() == '-';
      e.remove_prefix(1);
    }
    for (char c : e) exponent = std::min<long>(exponent * 10 + (c - '0'), 100000);
    if (negative) exponent = -exponent;
  }
  if (point < 0) point = static_cast<long>(mantissa.size());
  const size_t first = mantissa.find_first_not_of('0');
  if (first == std::string::npos) return std::string(numeral);  // zero
  // The significant digits, and the decimal exponent of the first of them.
  std::string sig = mantissa.substr(first);
  long e10 = point - static_cast<long>(first) - 1 + exponent;
  sig.erase(sig.find_last_not_of('0') + 1);
  if (sig.size() <= static_cast<size_t>(digits)) return std::string(numeral);
  const std::string dropped = sig.substr(static_cast<size_t>(digits));
  if (dropped == "5") return std::nullopt;
  sig.resize(static_cast<size_t>(digits));
  if (dropped.front() >= '5') {
    size_t k = sig.size();
    while (k > 0 && sig[k - 1] == '9') sig[--k] = '0';
    if (k == 0) {
      sig.insert(sig.begin(), '1');
      sig.pop_back();
      ++e10;
    } else {
      ++sig[k - 1];
    }
  }
  sig.erase(sig.find_last_not_of('0') + 1);
  // Written as the "g" format writes `digits` significant digits.
  std::string out = sign;
  if (e10 < -4 || e10 >= digits) {
    out.push_back(sig[0]);
    if (sig.size() > 1) out += "." + sig.substr(1);
    out += e10 < 0 ? "e-" : "e+";
    const long mag = e10 < 0 ? -e10 : e10;
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
  } else if (e10 < 0) {
    out += "0." + std::string(static_cast<size_t>(-e10 - 1), '0') + sig;
  } else {
    const size_t int_len = static_cast<size_t>(e10) + 1;
    if (sig.size() < int_len) sig.append(int_len - sig.size(), '0');
    out += sig.substr(0, int_len);
    if (sig.size() > int_len) out += "." + sig.substr(int_len);
  }
  return out + unit_i;
}

std::optional<std::string> number_label_with_digits(std::string_view text, int digits) {
  const std::optional<TextNumber> number = label_number(text, text_numbers(text));
  if (!number) return std::nullopt;
  for (int d = std::max(digits, 1); d >= 1; --d)
    if (std::optional<std::string> shown = label_with_digits(text, *number, d)) return shown;
  return std::nullopt;
}

int number_label_digits(std::string_view text) {
  const std::optional<TextNumber> number = label_number(text, text_numbers(text));
  if (!number) return 0;
  size_t most = 0;
  for (const auto& [begin, end] : number->numerals)
    most = std::max(most, significant_digit_count(text.substr(begin, end - begin)));
  return static_cast<int>(most);
}

std::optional<std::string> shorten_to_fit(std::string_view text, const std::function<bool(std::string_view)>& fits) {
  if (fits(text)) return std::string(text);
  const std::vector<TextNumber> numbers = text_numbers(text);
  const std::vector<NamedNumber> items = named_numbers(text, numbers);
  // Character starts; a cut keeps the first k characters, never more than
  // three fewer than the text has, as the dots take three.
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const std::optional<Utf8Scalar> s = utf8_decode(text, i);
    i += s ? s->len : 1;
  }
  const size_t count = starts.size();
  starts.push_back(text.size());
  const size_t most = count >= 3 ? count - 3 : 0;

  // 1. The plain cut, where it leaves every number whole. A longer head is
  // never narrower, so the longest that fits is found by halving.
  auto plain = [&](size_t k) { return std::string(head_before(text, starts[k])) + "..."; };
  std::optional<size_t> longest;
  if (fits(plain(0))) {
    size_t lo = 0, hi = most;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo + 1) / 2;
      if (fits(plain(mid))) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    // Dots straight after digits would seem to continue them ("12.48...",
    // "lambda14..."), and a name without its number ("lambda14 =...") says
    // nothing: such a cut gives way to the forms below, where one fits.
    longest = lo;
    if (!cuts_a_number(numbers, starts[lo]) && !cuts_an_item(text, items, starts[lo]) &&
        !ends_in_digit(head_before(text, starts[lo])))
      return plain(lo);
  }
  // 2. A number label with fewer digits, also after a heading ("L = 1, h =
  // 2: lambda1 = 3.142").
  if (std::optional<std::string> shown = fewer_digits("", text, "", fits)) return shown;
  const TextDivisions divisions = text_divisions(text, numbers);
  if (divisions.colon) {
    const size_t content = *divisions.colon + 2;
    if (std::optional<std::string> shown = fewer_digits(text.substr(0, content), text.substr(content), "", fits))
      return shown;
  }
  // 3. A list without its trailing items.
  if (std::optional<std::string> shown = drop_items(text, divisions, fits)) return shown;
  // 4. The head before the number the cut would fall in, or before the
  // whole "name = number" item where its number has no room for one digit
  // ("L = 0.006252, dirichlet-neumann: ..."); dots after a number, or after
  // the separator that ends an item, stand apart from it.
  if (!longest) return std::nullopt;
  for (size_t k = *longest + 1; k-- > 0;) {
    if (cuts_a_number(numbers, starts[k]) || cuts_an_item(text, items, starts[k])) continue;
    const std::string_view head = head_before(text, starts[k]);
    if (ends_in_item_name_digits(head, items)) continue;
    const bool apart =
        ends_in_numeral(head, numbers) || head.ends_with(',') || head.ends_with(';') || head.ends_with(':');
    std::string shown = std::string(head) + (apart ? " ..." : "...");
    if (fits(shown)) return shown;
  }
  return std::nullopt;
}

std::optional<std::string> shorten_by_words(std::string_view text, const std::function<bool(std::string_view)>& fits) {
  std::optional<std::string> shown = shorten_to_fit(text, fits);
  if (!shown || *shown == text) return shown;
  // Where shorten_to_fit cut: its head, without the dots and the blank
  // before them.
  std::string_view head = *shown;
  if (!head.ends_with("...")) return shown;
  head.remove_suffix(3);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  const bool same_head = text.substr(0, head.size()) == head;
  // Inside a word, or inside a term whose operator leaves its operand
  // behind ("3*...", "(-1763/...").
  const bool mid_word = same_head && !head.empty() && head.size() < text.size() &&
                        (word_char(head.back()) || std::string_view("/.*^_").find(head.back()) != std::string_view::npos) &&
                        text[head.size()] != ' ';
  if (!mid_word) return shown;
  // The longest head that ends at a blank, after a whole word, with room
  // for its dots.
  for (size_t at = head.size(); at-- > 0;) {
    if (text[at] != ' ') continue;
    std::string_view words = text.substr(0, at);
    while (!words.empty() && words.back() == ' ') words.remove_suffix(1);
    if (words.empty()) break;
    const char last = words.back();
    if (last == '=' || last == '+' || last == '-' || last == '*' || last == '/' || last == '^' || last == '(') continue;
    // Dots straight after digits would seem to continue them.
    const bool apart = last == ',' || last == ';' || last == ':' || (last >= '0' && last <= '9');
    std::string candidate = std::string(words) + (apart ? " ..." : "...");
    if (fits(candidate)) return candidate;
  }
  return shown;
}

}  // namespace vq
