#include "py/strmethods.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "base/copy_bytes.h"
#include "base/unicode.h"
#include "py/methods/tables.h"

namespace vq {

namespace {

// Results above this many bytes are refused with Overflow: a width or a
// replacement count taken from user data must not turn into an allocation
// that ends the program.
constexpr size_t kMaxResultBytes = size_t{1} << 30;

// Whether `base` bytes followed by `count` pieces of `unit` bytes stay within the bound.
bool result_fits(size_t base, uint64_t count, size_t unit) {
  return base <= kMaxResultBytes && count <= (kMaxResultBytes - base) / std::max<size_t>(unit, 1);
}

// One character of a text; a byte that starts no well-formed sequence counts
// as one character, as everywhere else in the engine, and has no properties.
struct Char {
  char32_t cp = 0;
  size_t len = 0;
  bool valid = false;
};

// Inlined into every character loop, where its ASCII branch is the loop.
[[gnu::always_inline]] inline Char char_at(std::string_view text, size_t pos) {
  if (auto s = utf8_decode(text, pos)) [[likely]]
    return {s->cp, s->len, true};
  return {0xFFFD, 1, false};
}

bool is_space(const Char& c) { return c.valid && uchar_is_white_space(c.cp); }
bool is_alpha(const Char& c) { return c.valid && uchar_is_alphabetic(c.cp); }
bool is_upper(const Char& c) { return c.valid && uchar_is_uppercase(c.cp); }
bool is_lower(const Char& c) { return c.valid && uchar_is_lowercase(c.cp); }

template <class Word>
Word word_at(std::string_view text, size_t pos) {
  Word w;
  std::memcpy(&w, text.data() + pos, sizeof w);
  return w;
}

PyError str_required() { return py_type_error("a str is required"); }

PyValue str_value(std::string text) { return make_str_owned(std::move(text)); }

// Lists of pieces start with room for this many, as most splits give a few.
constexpr size_t kPiecesReserved = 12;

PyValue str_list(const std::vector<std::string_view>& pieces) {
  std::vector<PyValue> items;
  items.reserve(pieces.size());
  for (std::string_view p : pieces) items.push_back(make_str(p));
  return make_list(std::move(items));
}

PyValue position_value(size_t pos) { return make_int(static_cast<int64_t>(pos)); }

// The whole text when no start argument is read.
StrStart whole_text(std::string_view text) { return StrStart{false, 0, text}; }

// ---- Case mapping ----

// The text after its first character (of `first_len` bytes), lower-cased with
// the first character still in view, so that a capital sigma that ends a word
// of two letters ("ΑΣ") still takes its final form.
std::string lower_after_first(std::string_view text, size_t first_len) {
  std::string whole = utf8_lower(text);
  std::string first = utf8_lower(text.substr(0, first_len));
  if (whole.compare(0, first.size(), first) == 0) return whole.substr(first.size());
  return utf8_lower(text.substr(first_len));
}

std::string capitalize_text(std::string_view text) {
  if (text.empty()) return {};
  Char c = char_at(text, 0);
  std::string out = c.valid ? uchar_upper_full(c.cp) : std::string(text.substr(0, c.len));
  out += lower_after_first(text, c.len);
  return out;
}

PyResult m_capitalize(std::string_view text, PyArgs) { return str_value(capitalize_text(text)); }

PyResult m_title(std::string_view text, PyArgs) {
  // Only the space starts a word: "it's" and "hello-world" stay one word each.
  std::string out;
  size_t from = 0;
  while (true) {
    size_t sp = text.find(' ', from);
    out += capitalize_text(text.substr(from, sp == std::string_view::npos ? std::string_view::npos : sp - from));
    if (sp == std::string_view::npos) break;
    out += ' ';
    from = sp + 1;
  }
  return str_value(std::move(out));
}

// An ASCII text mapped straight into the new str.
PyValue ascii_mapped(std::string_view text, void (*map)(std::string_view, char*)) {
  char* bytes = nullptr;
  PyValue v = make_str_buffer(text.size(), &bytes);
  map(text, bytes);
  return v;
}

PyResult m_lower(std::string_view text, PyArgs) {
  if (all_ascii(text)) return ascii_mapped(text, ascii_lower_into);
  return str_value(utf8_lower(text));
}
PyResult m_upper(std::string_view text, PyArgs) {
  if (all_ascii(text)) return ascii_mapped(text, ascii_upper_into);
  return str_value(utf8_upper(text));
}

// ---- Tests of character classes ----

// The test is a template argument so that it is inlined: the loop over ASCII
// text is then a lookup in the character table per byte.
template <bool (*pred)(const Char&)>
bool all_chars(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const Char c = char_at(text, pos);
    if (!pred(c)) return false;
    pos += c.len;
  }
  return true;
}

PyResult m_isalpha(std::string_view text, PyArgs) {
  return make_bool(!text.empty() && all_chars<is_alpha>(text));
}
PyResult m_isascii(std::string_view text, PyArgs) {
  return make_bool(all_ascii(text));
}
PyResult m_isdigit(std::string_view text, PyArgs) {
  return make_bool(!text.empty() && std::all_of(text.begin(), text.end(), [](char b) { return b >= '0' && b <= '9'; }));
}
PyResult m_isspace(std::string_view text, PyArgs) {
  return make_bool(!text.empty() && all_chars<is_space>(text));
}

// Cased-ness counts alphabetic characters, so a title-case letter such as
// U+01C5 (alphabetic, neither upper nor lower) passes both tests.
template <bool (*forbidden)(const Char&)>
PyResult cased_test(std::string_view text) {
  bool any_alpha = false;
  for (size_t pos = 0; pos < text.size();) {
    Char c = char_at(text, pos);
    if (forbidden(c)) return make_bool(false);
    any_alpha = any_alpha || is_alpha(c);
    pos += c.len;
  }
  return make_bool(any_alpha);
}
PyResult m_islower(std::string_view text, PyArgs) { return cased_test<is_upper>(text); }
PyResult m_isupper(std::string_view text, PyArgs) { return cased_test<is_lower>(text); }

// ---- Searching ----

// The optional start of find, index and count: read only from two arguments on.
PyResultOf<StrStart> search_start(std::string_view text, PyArgs args) {
  if (args.size() < 2) return whole_text(text);
  return resolve_start(text, args);
}

// The character position of the first occurrence of sub at or after the start; nothing when none.
PyResultOf<std::optional<size_t>> find_position(std::string_view text, PyArgs args) {
  std::string_view sub = VQ_TRY(str_arg(args, 0));
  StrStart st = VQ_TRY(search_start(text, args));
  if (st.beyond_end) return std::optional<size_t>();
  size_t at = st.rest.find(sub);
  if (at == std::string_view::npos) return std::optional<size_t>();
  return std::optional<size_t>(st.start + utf8_char_index(st.rest, at));
}

PyResult m_find(std::string_view text, PyArgs args) {
  std::optional<size_t> pos = VQ_TRY(find_position(text, args));
  return pos ? position_value(*pos) : make_int(-1);
}

PyResult m_index(std::string_view text, PyArgs args) {
  std::optional<size_t> pos = VQ_TRY(find_position(text, args));
  if (!pos) return py_value_error("substring not found");
  return position_value(*pos);
}

PyResult m_count(std::string_view text, PyArgs args) {
  std::string_view sub = VQ_TRY(str_arg(args, 0));
  StrStart st = VQ_TRY(search_start(text, args));
  if (st.beyond_end) return make_int(0);
  if (sub.empty()) return position_value(utf8_count(st.rest) + 1);
  size_t count = 0;
  for (size_t at = st.rest.find(sub); at != std::string_view::npos; at = st.rest.find(sub, at + sub.size())) ++count;
  return position_value(count);
}

PyResult affix_test(std::string_view text, PyArgs args, bool at_end) {
  if (args.empty()) return py_type_error("missing argument");
  auto matches = [at_end](std::string_view rest, std::string_view cand) {
    if (cand.size() > rest.size()) return false;
    return at_end ? rest.substr(rest.size() - cand.size()) == cand : rest.substr(0, cand.size()) == cand;
  };
  if (!args[0].is(PyKind::Tuple) && args.size() < 2) {
    if (!args[0].is(PyKind::Str)) return str_required();
    return make_bool(matches(text, args[0].as_str()));
  }
  std::vector<PyValue> candidates;
  if (args[0].is(PyKind::Tuple))
    candidates = VQ_TRY(iter_values(args[0]));
  else
    candidates.push_back(args[0]);
  StrStart st = VQ_TRY(resolve_start(text, args));
  if (st.beyond_end) return make_bool(false);
  // Candidates are checked as they are reached: ('a', 1) answers True before seeing the 1.
  for (const PyValue& cand : candidates) {
    if (!cand.is(PyKind::Str)) return str_required();
    if (matches(st.rest, cand.as_str())) return make_bool(true);
  }
  return make_bool(false);
}

PyResult m_startswith(std::string_view text, PyArgs args) { return affix_test(text, args, false); }
PyResult m_endswith(std::string_view text, PyArgs args) { return affix_test(text, args, true); }

// ---- Building texts ----

// The pieces joined by `text`, measured first so that the result is made once.
PyResult join_items(std::string_view text, std::span<const PyValue> items) {
  size_t size = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (!items[k].is(PyKind::Str)) return str_required();
    size += items[k].as_str().size() + (k > 0 ? text.size() : 0);
  }
  char* bytes = nullptr;
  PyValue joined = make_str_buffer(size, &bytes);
  char* out = bytes;
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) out = copy_bytes(out, text);
    const std::string_view piece = items[k].as_str();
    out = copy_bytes(out, piece);
  }
  return joined;
}

PyResult m_join(std::string_view text, PyArgs args) {
  if (args.empty()) return py_type_error("join");
  // A list or tuple is read where it is; other iterables are copied out first.
  if (args[0].is(PyKind::List)) {
    SharedBorrow reading(args[0].list().borrow);
    return join_items(text, args[0].list().items);
  }
  if (args[0].is(PyKind::Tuple)) return join_items(text, args[0].tuple().items);
  const std::vector<PyValue> items = VQ_TRY(iter_values(args[0]));
  return join_items(text, items);
}

PyResult m_replace(std::string_view text, PyArgs args) {
  std::string_view old_text = VQ_TRY(str_arg(args, 0));
  std::string_view new_text = VQ_TRY(str_arg(args, 1));
  if (old_text.empty()) {
    // new before every character and once more at the end.
    std::vector<std::string_view> chars = utf8_split_chars(text);
    if (!result_fits(text.size(), chars.size() + 1, new_text.size())) return py_overflow();
    std::string out;
    for (std::string_view c : chars) {
      out += new_text;
      out += c;
    }
    out += new_text;
    return str_value(std::move(out));
  }
  // Counted first, so that the result is made once at its size. The places
  // of the first matches are kept for the copy, so that a text with few
  // matches is searched once; later ones are found again. The bound applies
  // to the text up to the last replacement, as when it was built piece by
  // piece.
  constexpr size_t kKeptMatches = 16;
  std::array<size_t, kKeptMatches> kept;
  uint64_t count = 0;
  size_t end_of_last = 0;
  for (size_t at = text.find(old_text); at != std::string_view::npos; at = text.find(old_text, end_of_last)) {
    if (count < kKeptMatches) kept[count] = at;
    ++count;
    end_of_last = at + old_text.size();
  }
  if (count == 0) return make_str(text);
  uint64_t added = 0;
  if (__builtin_mul_overflow(count, new_text.size(), &added)) return py_overflow();
  const uint64_t through_last = end_of_last - count * old_text.size() + added;
  if (through_last < added || through_last > kMaxResultBytes) return py_overflow();
  char* bytes = nullptr;
  PyValue replaced = make_str_buffer(through_last + (text.size() - end_of_last), &bytes);
  char* out = bytes;
  size_t from = 0;
  for (uint64_t k = 0; k < count; ++k) {
    const size_t at = k < kKeptMatches ? kept[k] : text.find(old_text, from);
    out = copy_bytes(out, text.substr(from, at - from));
    out = copy_bytes(out, new_text);
    from = at + old_text.size();
  }
  copy_bytes(out, text.substr(from));
  return replaced;
}

// ---- Padding ----

PyResultOf<int64_t> width_arg(PyArgs args, const char* missing) {
  if (args.empty()) return py_type_error(missing);
  return py_index(args[0]);
}

// The fill character of center, ljust and rjust: the first character of
// argument 1, a space when it is absent or empty.
PyResultOf<std::string_view> fill_arg(PyArgs args) {
  if (args.size() < 2) return std::string_view(" ");
  std::string_view fill = VQ_TRY(str_arg(args, 1));
  if (fill.empty()) return std::string_view(" ");
  return fill.substr(0, char_at(fill, 0).len);
}

enum class Pad { Left, Right, Center };

PyResult pad_text(std::string_view text, PyArgs args, Pad how) {
  int64_t width = VQ_TRY(width_arg(args, "width"));
  std::string_view fill = VQ_TRY(fill_arg(args));
  int64_t n = static_cast<int64_t>(utf8_count(text));
  if (width <= n) return make_str(text);
  int64_t p = width - n;
  if (!result_fits(text.size(), static_cast<uint64_t>(p), fill.size())) return py_overflow();
  int64_t left = 0;
  switch (how) {
    case Pad::Left:
      left = 0;
      break;
    case Pad::Right:
      left = p;
      break;
    case Pad::Center:
      // The odd fill goes to the left only when the width is odd as well.
      left = p / 2 + ((p % 2 == 1 && width % 2 == 1) ? 1 : 0);
      break;
  }
  std::string out;
  out.reserve(text.size() + static_cast<size_t>(p) * fill.size());
  for (int64_t k = 0; k < left; ++k) out += fill;
  out += text;
  for (int64_t k = left; k < p; ++k) out += fill;
  return str_value(std::move(out));
}

PyResult m_center(std::string_view text, PyArgs args) { return pad_text(text, args, Pad::Center); }
PyResult m_ljust(std::string_view text, PyArgs args) { return pad_text(text, args, Pad::Left); }
PyResult m_rjust(std::string_view text, PyArgs args) { return pad_text(text, args, Pad::Right); }

PyResult m_zfill(std::string_view text, PyArgs args) {
  int64_t width = VQ_TRY(width_arg(args, "zfill"));
  int64_t n = static_cast<int64_t>(utf8_count(text));
  if (width <= n) return make_str(text);
  uint64_t p = static_cast<uint64_t>(width - n);
  if (!result_fits(text.size(), p, 1)) return py_overflow();
  size_t sign = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  std::string out(text.substr(0, sign));
  out.append(p, '0');
  out += text.substr(sign);
  return str_value(std::move(out));
}

// ---- Stripping ----

enum Ends { kLeft = 1, kRight = 2, kBoth = 3 };

// The text without the characters that `strippable(c, piece)` accepts at the
// chosen ends; `piece` is the bytes of character c.
template <class Strippable>
PyValue stripped(std::string_view text, int ends, Strippable strippable) {
  size_t lo = 0, hi = text.size();
  if (ends & kLeft) {
    while (lo < hi) {
      const Char c = char_at(text, lo);
      if (!strippable(c, text.substr(lo, c.len))) break;
      lo += c.len;
    }
  }
  if (ends & kRight) {
    // An ASCII byte is always a character of its own, so the end is read
    // backwards while it is ASCII; elsewhere characters are found from `lo` on.
    while (hi > lo) {
      const auto b = static_cast<unsigned char>(text[hi - 1]);
      if (b >= 0x80 || !strippable(Char{b, 1, true}, text.substr(hi - 1, 1))) break;
      --hi;
    }
    if (hi > lo && static_cast<unsigned char>(text[hi - 1]) >= 0x80) {
      const std::vector<std::string_view> chars = utf8_split_chars(text.substr(lo, hi - lo));
      size_t k = chars.size();
      while (k > 0 && strippable(char_at(chars[k - 1], 0), chars[k - 1])) --k;
      hi = k == 0 ? lo : static_cast<size_t>(chars[k - 1].data() + chars[k - 1].size() - text.data());
    }
  }
  return make_str(text.substr(lo, hi - lo));
}

PyResult strip_text(std::string_view text, PyArgs args, int ends) {
  if (args.empty()) return stripped(text, ends, [](const Char& c, std::string_view) { return is_space(c); });
  const std::vector<std::string_view> set = utf8_split_chars(VQ_TRY(str_arg(args, 0)));
  // Characters are compared as their bytes, so an ill-formed byte strips only itself.
  return stripped(text, ends, [&set](const Char&, std::string_view piece) {
    return std::find(set.begin(), set.end(), piece) != set.end();
  });
}

PyResult m_strip(std::string_view text, PyArgs args) { return strip_text(text, args, kBoth); }
PyResult m_lstrip(std::string_view text, PyArgs args) { return strip_text(text, args, kLeft); }
PyResult m_rstrip(std::string_view text, PyArgs args) { return strip_text(text, args, kRight); }

// ---- Splitting ----

PyResult split_whitespace(std::string_view text) {
  std::vector<PyValue> pieces;
  // A text of n bytes has at most (n + 1) / 2 words.
  pieces.reserve(std::min(kPiecesReserved, (text.size() + 1) / 2));
  size_t pos = 0;
  while (pos < text.size()) {
    Char c = char_at(text, pos);
    if (is_space(c)) {
      pos += c.len;
      continue;
    }
    const size_t begin = pos;
    pos += c.len;
    while (pos < text.size()) {
      Char d = char_at(text, pos);
      if (is_space(d)) break;
      pos += d.len;
    }
    pieces.push_back(make_str(text.substr(begin, pos - begin)));
  }
  return make_list(std::move(pieces));
}

PyResult m_split(std::string_view text, PyArgs args) {
  if (args.empty()) return split_whitespace(text);
  std::string_view sep = VQ_TRY(str_arg(args, 0));
  if (sep.empty()) {
    // The empty separator occurs before every character and at the end.
    std::vector<std::string_view> pieces;
    pieces.push_back(std::string_view());
    for (std::string_view c : utf8_split_chars(text)) pieces.push_back(c);
    pieces.push_back(std::string_view());
    return str_list(pieces);
  }
  // A one-byte separator is looked for as a byte: the search for a text
  // compares the rest of the separator after every first byte it finds.
  // Its pieces are counted first, a quick pass over the bytes, so that the
  // list is made at its size instead of growing as it fills.
  auto find = [text, sep](size_t from) { return sep.size() == 1 ? text.find(sep[0], from) : text.find(sep, from); };
  std::vector<PyValue> items;
  items.reserve(sep.size() == 1 ? static_cast<size_t>(std::count(text.begin(), text.end(), sep[0])) + 1 : kPiecesReserved);
  size_t from = 0;
  for (size_t at = find(0); at != std::string_view::npos; at = find(from)) {
    items.push_back(make_str(text.substr(from, at - from)));
    from = at + sep.size();
  }
  items.push_back(make_str(text.substr(from)));
  return make_list(std::move(items));
}

PyResult m_splitlines(std::string_view text, PyArgs) {
  // Only a line feed breaks a line; a lone carriage return is ordinary text.
  std::vector<std::string_view> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t lf = text.find('\n', from);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(from));
      break;
    }
    size_t end = (lf > from && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back(text.substr(from, end - from));
    from = lf + 1;
  }
  return str_list(lines);
}

// ---- The table ----

using StrMethod = PyResult (*)(std::string_view, PyArgs);

constexpr std::array<std::pair<std::string_view, StrMethod>, 27> kMethods = {{
    {"capitalize", m_capitalize}, {"center", m_center},       {"count", m_count},
    {"endswith", m_endswith},     {"find", m_find},           {"index", m_index},
    {"isalpha", m_isalpha},       {"isascii", m_isascii},     {"isdigit", m_isdigit},
    {"islower", m_islower},       {"isspace", m_isspace},     {"isupper", m_isupper},
    {"join", m_join},             {"ljust", m_ljust},         {"lower", m_lower},
    {"lstrip", m_lstrip},         {"replace", m_replace},     {"rjust", m_rjust},
    {"rstrip", m_rstrip},         {"split", m_split},         {"splitlines", m_splitlines},
    {"startswith", m_startswith}, {"strip", m_strip},         {"title", m_title},
    {"translate", methods::str_translate}, {"upper", m_upper}, {"zfill", m_zfill},
}};

// Names of 4 to 16 letters are compared as two words that overlap in the
// middle: two comparisons, where a byte loop or a call to memcmp would cost
// several times that per candidate.
bool same_name(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8 && n <= 16)
    return word_at<uint64_t>(a, 0) == word_at<uint64_t>(b, 0) && word_at<uint64_t>(a, n - 8) == word_at<uint64_t>(b, n - 8);
  if (n >= 4 && n < 8)
    return word_at<uint32_t>(a, 0) == word_at<uint32_t>(b, 0) && word_at<uint32_t>(a, n - 4) == word_at<uint32_t>(b, n - 4);
  return a == b;
}

// A call finds its method in one step: every name has at least four letters,
// and its first and last four, read as words, added and multiplied by
// kNameMix, give a slot of 64 that no other name takes (the multiplier was
// searched for that; the assertion below checks it). The one name in that
// slot is then compared in full.
constexpr uint32_t kNameMix = 148869;
constexpr size_t kNameSlots = 64;

// Four bytes as a little-endian word: one load when the program runs, the
// same value assembled byte by byte when the table is built.
constexpr uint32_t little_word(std::string_view text, size_t pos) {
  if (!std::is_constant_evaluated()) return word_at<uint32_t>(text, pos);
  uint32_t w = 0;
  for (size_t k = 0; k < 4; ++k) w |= static_cast<uint32_t>(static_cast<unsigned char>(text[pos + k])) << (8 * k);
  return w;
}

// The slot of a name of at least four letters.
static_assert(std::endian::native == std::endian::little, "a name's words are read little-endian");
constexpr size_t name_slot(std::string_view name) {
  return ((little_word(name, 0) + little_word(name, name.size() - 4)) * kNameMix) >> (32 - 6);
}

// Each slot's index in kMethods plus one; 0 for an empty slot. Built at
// compile time; a second name in one slot leaves the table empty, which the
// assertion catches.
constexpr std::array<uint8_t, kNameSlots> kSlots = [] {
  std::array<uint8_t, kNameSlots> slots{};
  for (size_t k = 0; k < kMethods.size(); ++k) {
    uint8_t& slot = slots[name_slot(kMethods[k].first)];
    if (slot != 0) return std::array<uint8_t, kNameSlots>{};
    slot = static_cast<uint8_t>(k + 1);
  }
  return slots;
}();
static_assert(std::count(kSlots.begin(), kSlots.end(), 0) == kNameSlots - kMethods.size(),
              "every str method name has a slot of its own");

[[gnu::noinline, gnu::cold]] PyResult no_such_method(std::string_view name) {
  return py_unsupported("str." + std::string(name));
}

}  // namespace

PyResultOf<std::string_view> str_arg(PyArgs args, size_t i) {
  if (args.size() <= i) return py_type_error("missing argument");
  if (!args[i].is(PyKind::Str)) return str_required();
  return args[i].as_str();
}

PyResultOf<StrStart> resolve_start(std::string_view text, PyArgs args) {
  size_t n = utf8_count(text);
  uint64_t s = 0;
  if (args.size() >= 2 && !args[1].is_none()) {
    int64_t v = VQ_TRY(py_index(args[1]));
    if (v < 0) {
      // -v cannot overflow once v is known to lie above -n.
      s = (v < -static_cast<int64_t>(n)) ? 0 : n - static_cast<uint64_t>(-v);
    } else {
      s = std::min<uint64_t>(static_cast<uint64_t>(v), n + 1);
    }
  }
  if (s > n) return StrStart{true, static_cast<size_t>(s), std::string_view()};
  return StrStart{false, static_cast<size_t>(s), text.substr(utf8_byte_offset(text, s))};
}

PyResult call_str_method(std::string_view text, std::string_view name, PyArgs args) {
  if (name.size() >= 4) {
    const uint8_t slot = kSlots[name_slot(name)];
    if (slot != 0 && same_name(kMethods[slot - 1].first, name)) return kMethods[slot - 1].second(text, args);
  }
  return no_such_method(name);
}

}  // namespace vq
