// Input coercion: a given value read by its declared type, with the bounds
// the model document declares and the messages a user sees.
#include "engine/coerce.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "engine/records.h"
#include "base/num.h"
#include "base/numtext.h"
#include "engine/pack.h"
#include "py/text.h"
#include "py/pyre.h"
#include "base/unicode.h"

namespace vq {

namespace {

// Reads a given value, held as text, integer, float or JSON, by the type its spec declares, and
// returns either the coerced value or a failure. coerce_input picks the reader by type name.
// Vectors, matrices and edges are first broken into loose items, whatever form they came in, and
// numbers among them go through read_number_input, so an entry, a cell and an edge weight obey the
// same rules. Messages open with the spec's symbol; a value that is no list where one is needed
// fails without a message.
constexpr std::string_view kMinusSign = "\u2212";
// Doubles hold every whole number up to here exactly; beyond it a float given
// for a whole number may already be a rounded neighbour of what was meant.
constexpr double kExactWholeLimit = 9007199254740992.0;

CoerceFailure fail(std::string message) { return CoerceFailure{std::move(message)}; }
// The empty optional marks a failure that has no message of its own; the caller must allow for it
// before showing one.
CoerceFailure fail_silent() { return CoerceFailure{std::nullopt}; }

// Works left to right and does not look again at what it has inserted. `from` must not be empty:
// an empty one would be found at `pos` each time and the loop would not move on.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Compares single bytes, so `chars` must be ASCII; a multi-byte character in it would tear
// matching bytes out of other characters in the text.
std::string remove_chars(std::string_view text, std::string_view chars) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (chars.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

// The scalar at `pos` with its length; an ill-formed byte counts as one
// character that is not white space.
Utf8Scalar scalar_at(std::string_view text, size_t pos) {
  std::optional<Utf8Scalar> s = utf8_decode(text, pos);
  // The length of 1 keeps loops that step by it moving over ill-formed bytes.
  return s ? *s : Utf8Scalar{0xFFFD, 1};
}

// `len` is set whether or not the scalar is white space. `pos` must lie inside the text.
bool is_space_at(std::string_view text, size_t pos, size_t* len) {
  Utf8Scalar s = scalar_at(text, pos);
  *len = s.len;
  return uchar_is_white_space(s.cp);
}

size_t skip_space(std::string_view text, size_t pos) {
  size_t len = 0;
  while (pos < text.size() && is_space_at(text, pos, &len)) pos += len;
  // Equals text.size() when only white space was left, so callers test the bound before they
  // index.
  return pos;
}

// Pieces of a list text, cut at ",", ";" and white space, empty ones dropped.
std::vector<InputValue> split_list_text(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  // Takes off one pair of brackets, and only when both are there: "[1, 2]" becomes "1, 2", while
  // "[[1]]" keeps its inner pair.
  if (t.size() >= 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  std::vector<InputValue> pieces;
  std::string piece;
  // Dropping empty pieces here is what makes "1, 2" and "1,,2" give two pieces each. The clear is
  // needed because a moved-from string has no specified content.
  auto flush = [&] {
    if (!piece.empty()) pieces.emplace_back(std::in_place_index<0>, std::move(piece));
    piece.clear();
  };
  size_t pos = 0;
  while (pos < t.size()) {
    size_t len = 0;
    if (t[pos] == ',' || t[pos] == ';') {
      flush();
      ++pos;
    } else if (is_space_at(t, pos, &len)) {
      flush();
      pos += len;
    } else {
      // Copies a whole scalar at a time, so the separator tests run at character starts and not
      // inside a multi-byte character.
      Utf8Scalar s = scalar_at(t, pos);
      piece.append(t.substr(pos, s.len));
      pos += s.len;
    }
  }
  // The last piece has no separator behind it to flush it.
  flush();
  return pieces;
}

// The items of a given list: an array's elements read as request values, an
// object's keys as texts; absent when the value is no list.
std::optional<std::vector<InputValue>> json_list_items(const InputValue& value) {
  if (input_tag(value) != InputTag::Json) return std::nullopt;
  const JsonValue& j = std::get<3>(value);
  std::vector<InputValue> out;
  if (j.is_array()) {
    for (const JsonValue& e : j.items()) out.push_back(input_value_from_json(e));
    return out;
  }
  if (j.is_object()) {
    // The values are ignored, as when a Python dict is iterated: {"A": 1, "B": 2} gives the texts
    // A and B.
    for (const JsonMember& m : j.members()) out.emplace_back(std::in_place_index<0>, m.name);
    return out;
  }
  return std::nullopt;
}

// One text value per character of the text.
std::vector<InputValue> char_values(std::string_view text) {
  std::vector<InputValue> out;
  for (std::string_view c : utf8_split_chars(text)) out.emplace_back(std::in_place_index<0>, std::string(c));
  return out;
}

// A row of a matrix or an edge list given as JSON: a text is its characters,
// anything else must be a list itself.
std::optional<std::vector<InputValue>> row_items(const InputValue& item) {
  // A row "AB" becomes the items A and B, which makes it an edge between A and B in an edge list,
  // and a row "12" the cells 1 and 2 in a matrix.
  if (input_tag(item) == InputTag::Text) return char_values(std::get<0>(item));
  return json_list_items(item);
}

std::string list_literal(const std::vector<InputValue>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += given_value_repr(items[i]);
  }
  out += "]";
  return out;
}

// Both bounds are inclusive and an absent one is not tested. The caller decides what is counted:
// characters for a text, numbers for a vector, edges for an edge list. With a minimum of 2 and a
// count of 1 the message says "needs at least 2 entries, got 1".
std::optional<std::string> length_error(const InputSpec& spec, uint64_t count) {
  if (spec.min_length && count < *spec.min_length)
    return fmt::format("{}: needs at least {} entries, got {}", spec.symbol, *spec.min_length, count);
  if (spec.max_length && count > *spec.max_length)
    return fmt::format("{}: allows at most {} entries, got {}", spec.symbol, *spec.max_length, count);
  return std::nullopt;
}

// Decides whether a text takes the exact integer path: one optional sign, then a digit, then
// digits, "," and "_" in any order. "1,000" passes; "1.0", "1e3" and ",5" do not and are read as
// doubles instead.
bool is_integer_like(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  if (t.empty()) return false;
  // U+2212 takes several bytes in UTF-8, so it needs a prefix test; the ASCII signs can be
  // compared with the first byte.
  if (t.starts_with(kMinusSign)) {
    t.remove_prefix(kMinusSign.size());
  } else if (t.front() == '+' || t.front() == '-') {
    t.remove_prefix(1);
  }
  if (t.empty() || !is_ascii_digit(t.front())) return false;
  for (char c : t)
    if (!is_ascii_digit(c) && c != ',' && c != '_') return false;
  return true;
}

CoerceResult coerce_text(const InputSpec& spec, const InputValue& value) {
  if (input_tag(value) == InputTag::Text) {
    const std::string& text = std::get<0>(value);
    // Counts characters, not bytes, so accented letters do not use up the limit faster. The text
    // itself is handed on untrimmed.
    if (std::optional<std::string> e = length_error(spec, utf8_count(text))) return fail(*e);
    return CoercedInput(text);
  }
  if (input_tag(value) == InputTag::Json && std::get<3>(value).is_string())
    return CoercedInput(std::get<3>(value).as_string());
  return fail(fmt::format("{}: expected text, got {}", spec.symbol, given_value_text(value)));
}

CoerceResult coerce_integer(const InputSpec& spec, const InputValue& value) {
  const std::string& sym = spec.symbol;
  auto not_exact = [&] {
    return fail(fmt::format("{}: expected a whole number written exactly, got {}", sym, given_value_repr(value)));
  };
  int64_t n = 0;
  const JsonValue* json = input_tag(value) == InputTag::Json ? &std::get<3>(value) : nullptr;
  // Keeps its default unless the value is a JSON number, so the Ok test further down needs a
  // default status other than Ok.
  Int64Text json_whole;
  if (json != nullptr && json->is_number()) json_whole = parse_decimal_int64(json->number_text());

  if (json != nullptr && json->is_bool()) {
    return fail(fmt::format("{}: expected a whole number, got {}", sym, json->as_bool() ? "True" : "False"));
  } else if (input_tag(value) == InputTag::Int) {
    n = std::get<1>(value);
  } else if (input_tag(value) == InputTag::Text && is_integer_like(std::get<0>(value))) {
    std::string digits =
        remove_chars(replace_all(trim_unicode_space(std::get<0>(value)), kMinusSign, "-"), ",_");
    BasicResult<int64_t, IntParseError> parsed = parse_i64(digits);
    // Digits that do not fit int64 fail here instead of falling back to a double, which would
    // round them.
    if (!parsed.ok()) return not_exact();
    n = parsed.value();
  } else if (json_whole.status == IntTextStatus::Ok) {
    n = json_whole.value;
  } else {
    BasicResult<double, std::string> x = read_number_input(value, sym);
    if (!x.ok()) return fail(std::move(x).error());
    double d = x.value();
    // The limit also protects the cast below, since converting a double outside int64's range is
    // undefined. A whole JSON number too large for int64 ends here as well.
    if (d != std::trunc(d) || std::fabs(d) > kExactWholeLimit) return not_exact();
    n = static_cast<int64_t>(d);
  }

  // Bounds are compared as doubles, as the document states them. The value
  // is a whole number and is written by its digits: rounded to six
  // significant digits, 1000001 would read "1e+06", below the bound it broke.
  const double as_double = static_cast<double>(n);
  // Bounds are inclusive. The message quotes the bound's own text, so it reads as it was declared.
  if (spec.min && spec.min->value > as_double)
    return fail(fmt::format("{}: must be at least {}, got {}", sym, spec.min->text, i64_to_string(n)));
  if (spec.max && as_double > spec.max->value)
    return fail(fmt::format("{}: must be at most {}, got {}", sym, spec.max->text, i64_to_string(n)));
  return CoercedInput(n);
}

// Anything but a JSON boolean is compared as trimmed, lower-cased text, so the integer 1 and the
// text " Yes " both give true.
CoerceResult coerce_boolean(const InputSpec& spec, const InputValue& value) {
  if (input_tag(value) == InputTag::Json && std::get<3>(value).is_bool())
    return CoercedInput(std::get<3>(value).as_bool());
  std::string word = utf8_lower(trim_unicode_space(given_value_text(value)));
  if (word == "1" || word == "yes" || word == "true") return CoercedInput(true);
  if (word == "0" || word == "no" || word == "false") return CoercedInput(false);
  return fail(fmt::format("{}: expected true or false, got {}", spec.symbol, given_value_repr(value)));
}

CoerceResult coerce_choice(const InputSpec& spec, const InputValue& value) {
  std::string word = utf8_lower(trim_unicode_space(given_value_text(value)));
  // Returns the spec's spelling, not the user's: " LEFT " against the choice "Left" gives "Left".
  // If two choices differ only in case, the first one wins.
  for (const std::string& choice : spec.choices)
    if (utf8_lower(choice) == word) return CoercedInput(choice);
  return fail(fmt::format("{}: one of {}; got {}", spec.symbol, fmt::join(spec.choices, ", "),
                          given_value_repr(value)));
}

// The items of a vector input as given; nothing where it is no list.
std::optional<std::vector<InputValue>> vector_items(const InputValue& value) {
  // A text counts as a list whatever it holds: "5" has one item and an empty text none.
  if (input_tag(value) == InputTag::Text) return split_list_text(std::get<0>(value));
  return json_list_items(value);
}

CoerceResult coerce_vector(const InputSpec& spec, const InputValue& value) {
  std::optional<std::vector<InputValue>> given = vector_items(value);
  // A lone integer or float is not taken as a vector of one entry, although the text "5" is.
  if (!given) return fail_silent();
  const std::vector<InputValue>& items = *given;
  std::vector<double> numbers;
  numbers.reserve(items.size());
  for (const InputValue& item : items) {
    BasicResult<double, std::string> x = read_number_input(item, spec.symbol);
    if (!x.ok()) return fail(std::move(x).error());
    numbers.push_back(x.value());
  }
  // Checked after the numbers are read, so an unreadable entry is reported ahead of a wrong count.
  if (std::optional<std::string> e = length_error(spec, numbers.size())) return fail(*e);
  return CoercedInput(std::move(numbers));
}

// The rows of a matrix text: "[[0, 1], [-2, -3]]" and "[[0 1] [-2 -3]]" cut at
// each "]" that a "[" follows (white space and one comma allowed between),
// other texts at ";". Blank rows are dropped.
std::vector<std::string_view> matrix_text_rows(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  std::vector<std::string_view> rows;
  // Rows are stored as views into the caller's text, which must outlive them, and are not trimmed.
  auto keep = [&](std::string_view row) {
    if (!trim_unicode_space(row).empty()) rows.push_back(row);
  };
  // Without a ";" the whole text is one row: "1 2 3" gives a 1 by 3 matrix. The blank row behind a
  // trailing ";" is dropped by keep.
  if (!t.starts_with("[[")) {
    size_t start = 0;
    while (true) {
      size_t semi = t.find(';', start);
      keep(t.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
    return rows;
  }
  while (!t.empty() && (t.front() == '[' || t.front() == ']')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == '[' || t.back() == ']')) t.remove_suffix(1);
  size_t start = 0;
  size_t pos = 0;
  while (pos < t.size()) {
    // With the outer brackets gone, "[[0, 1], [-2, -3]]" is "0, 1], [-2, -3". The "]" at 4 is
    // followed by a comma, a space and the "[" at 7, so the row "0, 1" is kept and the next one
    // starts at 8. A "]" with no "[" after it stays in its row's text.
    if (t[pos] == ']') {
      size_t after = skip_space(t, pos + 1);
      if (after < t.size() && t[after] == ',') after = skip_space(t, after + 1);
      if (after < t.size() && t[after] == '[') {
        keep(t.substr(start, pos - start));
        start = pos = after + 1;
        continue;
      }
    }
    ++pos;
  }
  // The last row has no closing bracket left, as the trailing ones were stripped before the loop.
  keep(t.substr(start));
  return rows;
}

// The rows of a matrix input as given, each its items; nothing where it or
// a row is no list.
std::optional<std::vector<std::vector<InputValue>>> matrix_rows(const InputValue& value) {
  std::vector<std::vector<InputValue>> rows;
  if (input_tag(value) == InputTag::Text) {
    for (std::string_view row : matrix_text_rows(std::get<0>(value))) rows.push_back(split_list_text(row));
    return rows;
  }
  std::optional<std::vector<InputValue>> list = json_list_items(value);
  if (!list) return std::nullopt;
  for (const InputValue& row : *list) {
    std::optional<std::vector<InputValue>> items = row_items(row);
    // One row that is no list, such as the 3 in [[1, 2], 3], makes the whole value count as no
    // matrix.
    if (!items) return std::nullopt;
    rows.push_back(std::move(*items));
  }
  return rows;
}

CoerceResult coerce_matrix(const InputSpec& spec, const InputValue& value) {
  std::optional<std::vector<std::vector<InputValue>>> given = matrix_rows(value);
  if (!given) return fail_silent();
  const std::vector<std::vector<InputValue>>& rows = *given;
  std::vector<std::vector<double>> matrix;
  matrix.reserve(rows.size());
  for (const std::vector<InputValue>& row : rows) {
    std::vector<double> numbers;
    numbers.reserve(row.size());
    for (const InputValue& item : row) {
      BasicResult<double, std::string> x = read_number_input(item, spec.symbol);
      if (!x.ok()) return fail(std::move(x).error());
      numbers.push_back(x.value());
    }
    matrix.push_back(std::move(numbers));
  }
  // Both tests keep the promise that a coerced matrix has rows of non-zero length, and the first
  // must stand before front(), which an empty vector does not allow. The loop then compares each
  // row's length with the first row's.
  bool rectangular = !matrix.empty() && !matrix.front().empty();
  for (const std::vector<double>& row : matrix) rectangular = rectangular && row.size() == matrix.front().size();
  if (!rectangular) return fail(fmt::format("{}: expected a rectangular matrix (rows of equal length)", spec.symbol));
  return CoercedInput(std::move(matrix));
}

// The two forms of one edge: "A-B 4" (also with an en dash) and "A B 4".
constexpr std::string_view kEdgeDashForm =
    "\\s*([^\\s\\-\u2013]+)\\s*[-\u2013]\\s*([^\\s\\-\u2013]+)(?:\\s+([-+\u2212]?[\\d.]+(?:[eE][-+]?\\d+)?))?\\s*";
// Names may contain dashes in this form: "x-1 y-2" fails the dash form and is read here as an edge
// between "x-1" and "y-2".
constexpr std::string_view kEdgeSpaceForm =
    "\\s*(\\S+)\\s+(\\S+)(?:\\s+([-+\u2212]?[\\d.]+(?:[eE][-+]?\\d+)?))?\\s*";

// The groups of a full match of `pattern` over the piece, as texts; absent
// when it does not match; an error of the pattern engine as its message.
BasicResult<std::optional<std::vector<InputValue>>, std::string> match_edge(std::string_view pattern,
                                                                           std::string_view piece) {
  PyResultOf<Rc<CompiledPattern>> p = re_compile(pattern);
  if (!p.ok()) return std::move(p).error().message;
  // Fullmatch makes leftover characters a mismatch, so a piece is never read in part.
  PyResult m = re_match(*p.value(), ReMode::Fullmatch, make_str(piece), 0);
  if (!m.ok()) return std::move(m).error().message;
  if (m.value().is_none()) return std::optional<std::vector<InputValue>>();
  const MatchValue& match = value_match(m.value());
  std::vector<InputValue> row;
  // Group 0 is the whole match and is skipped. A weight group that took no part adds nothing, so
  // "A-B" gives two items and "A-B 4" three; the row's size later tells whether there is a weight.
  for (size_t g = 1; g < match.spans.size(); ++g) {
    const ReSpan& s = match.spans[g];
    if (s.present) row.emplace_back(std::in_place_index<0>, std::string(match.subject().substr(s.start, s.end - s.start)));
  }
  return std::optional<std::vector<InputValue>>(std::move(row));
}

CoerceResult coerce_edges(const InputSpec& spec, const InputValue& value) {
  const std::string& sym = spec.symbol;
  std::vector<std::vector<InputValue>> rows;
  if (input_tag(value) == InputTag::Text) {
    std::string_view t = trim_unicode_space(std::get<0>(value));
    size_t start = 0;
    // The "<=" gives an empty text, or the end after a trailing separator, one pass with an empty
    // piece, which is skipped; substr accepts a start equal to the size.
    while (start <= t.size()) {
      size_t cut = t.find_first_of(",;", start);
      std::string_view piece =
          trim_unicode_space(t.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
      if (!piece.empty()) {
        std::optional<std::vector<InputValue>> row;
        // The dash form must be tried first: "A-B 4" also matches the space form, which would make
        // it an edge from "A-B" to "4".
        for (std::string_view form : {kEdgeDashForm, kEdgeSpaceForm}) {
          auto m = match_edge(form, piece);
          // An error of the pattern engine ends the reading, unlike a mismatch, which moves on to
          // the next form.
          if (!m.ok()) return fail(fmt::format("{}: {}", sym, m.error()));
          if (m.value()) {
            row = std::move(*m.value());
            break;
          }
        }
        if (!row)
          return fail(fmt::format("{}: cannot read the edge {}; write 'A-B 4' or 'A B 4'", sym, str_repr(piece)));
        rows.push_back(std::move(*row));
      }
      if (cut == std::string_view::npos) break;
      start = cut + 1;
    }
  } else {
    std::optional<std::vector<InputValue>> list = json_list_items(value);
    if (!list) return fail_silent();
    for (const InputValue& item : *list) {
      std::optional<std::vector<InputValue>> items = row_items(item);
      if (!items) return fail_silent();
      rows.push_back(std::move(*items));
    }
  }

  std::vector<Edge> edges;
  size_t weighted = 0;
  for (const std::vector<InputValue>& row : rows) {
    // Must precede the uses of row[0] and row[1]. Rows from text already have two or three items;
    // rows from JSON can have any number, even none.
    if (row.size() != 2 && row.size() != 3)
      return fail(fmt::format("{}: each edge is (u, v) or (u, v, weight); got {}", sym, list_literal(row)));
    // Names are taken as text, so a node given as the integer 1 and one given as the text "1" are
    // the same node.
    Edge e{given_value_text(row[0]), given_value_text(row[1]), std::nullopt};
    if (e.u.empty() || e.v.empty())
      return fail(fmt::format("{}: an edge needs two node names; got {}", sym, list_literal(row)));
    if (row.size() == 3) {
      BasicResult<double, std::string> w = read_number_input(row[2], sym);
      if (!w.ok()) return fail(std::move(w).error());
      e.weight = w.value();
      ++weighted;
    }
    edges.push_back(std::move(e));
  }
  // Keeps the rule stated at Edge. Two weights on three edges fail; an empty list passes, and only
  // a minimum length can refuse it.
  if (weighted != 0 && weighted != edges.size())
    return fail(fmt::format("{}: give a weight for every edge or for none", sym));
  if (std::optional<std::string> e = length_error(spec, edges.size())) return fail(*e);
  return CoercedInput(std::move(edges));
}

}  // namespace

std::vector<std::string> list_text_items(std::string_view text) {
  std::vector<std::string> items;
  // split_list_text builds its pieces as texts, so the get cannot throw, and they are moved out
  // because the list is dropped after the loop.
  for (InputValue& piece : split_list_text(text)) items.push_back(std::move(std::get<0>(piece)));
  return items;
}

BasicResult<int64_t, IntParseError> parse_i64(std::string_view text) {
  // Gives empty text its own error and makes the front() further down valid.
  if (text.empty()) return IntParseError::Empty;
  Int64Text r = parse_decimal_int64(text);
  switch (r.status) {
    case IntTextStatus::Ok:
      return r.value;
    case IntTextStatus::Overflow:
      // The sign decides the direction of the overflow: "-99999999999999999999" is TooSmall, the
      // same digits without the sign TooLarge.
      return text.front() == '-' ? IntParseError::TooSmall : IntParseError::TooLarge;
    case IntTextStatus::Invalid:
      break;
  }
  return IntParseError::InvalidDigit;
}

std::string json_as_python_literal(const JsonValue& v) {
  switch (v.kind()) {
    case JsonKind::Null:
      return "None";
    case JsonKind::Bool:
      return v.as_bool() ? "True" : "False";
    case JsonKind::Number: {
      // A whole number that fits int64 is written by its digits. Others go through a double, so
      // 1.50 is shown as 1.5.
      Int64Text whole = parse_decimal_int64(v.number_text());
      if (whole.status == IntTextStatus::Ok) return i64_to_string(whole.value);
      std::optional<double> d = parse_decimal_double(v.number_text());
      // A number too large for a double, or unreadable as one, is shown as NaN, so infinity does
      // not appear in the literal.
      return float_repr(d && std::isfinite(*d) ? *d : std::numeric_limits<double>::quiet_NaN());
    }
    case JsonKind::String:
      return str_repr(v.as_string());
    case JsonKind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < v.items().size(); ++i) {
        if (i > 0) out += ", ";
        out += json_as_python_literal(v.items()[i]);
      }
      return out + "]";
    }
    case JsonKind::Object: {
      std::string out = "{";
      for (size_t i = 0; i < v.members().size(); ++i) {
        if (i > 0) out += ", ";
        // Members keep the order in which the JSON value holds them, and their names are quoted
        // like string values.
        out += str_repr(v.members()[i].name);
        out += ": ";
        out += json_as_python_literal(v.members()[i].value);
      }
      return out + "}";
    }
  }
  return "None";
}

// A Text comes back bare, which is what the comparisons with choices and truth words and the node
// names rely on. A string still tagged Json comes back quoted.
std::string given_value_text(const InputValue& value) {
  switch (input_tag(value)) {
    case InputTag::Text:
      return std::get<0>(value);
    case InputTag::Int:
      return i64_to_string(std::get<1>(value));
    case InputTag::Float:
      return float_repr(std::get<2>(value));
    case InputTag::Json:
      return json_as_python_literal(std::get<3>(value));
  }
  return std::string();
}

// Differs from given_value_text only in quoting a Text, so that a message tells the text "5" from
// the number 5.
std::string given_value_repr(const InputValue& value) {
  if (input_tag(value) == InputTag::Text) return str_repr(std::get<0>(value));
  return given_value_text(value);
}

BasicResult<double, std::string> read_number_input(const InputValue& value, std::string_view symbol) {
  auto not_a_number = [&] { return fmt::format("{}: {} is not a number", symbol, given_value_repr(value)); };
  auto from_text = [&](const std::string& text) -> BasicResult<double, std::string> {
    // Commas count as grouping marks, not as decimal points: "1,234.5" gives 1234.5 and "1,5"
    // gives 15. Underscores are not removed here, unlike in coerce_integer.
    std::optional<double> x = parse_float_text(remove_chars(replace_all(text, kMinusSign, "-"), ","));
    if (!x) return fmt::format("{}: {} is not a number", symbol, str_repr(text));
    // Infinity and NaN are refused here and in the Float and JSON branches below, so a number
    // returned from this method is finite.
    if (!std::isfinite(*x)) return fmt::format("{}: {} is not a finite number", symbol, str_repr(text));
    return *x;
  };
  switch (input_tag(value)) {
    case InputTag::Text:
      return from_text(std::get<0>(value));
    case InputTag::Int:
      // May round beyond 2^53; coerce_integer takes its integers before it would call this method.
      return static_cast<double>(std::get<1>(value));
    case InputTag::Float: {
      double x = std::get<2>(value);
      if (!std::isfinite(x)) return fmt::format("{}: {} is not a finite number", symbol, float_repr(x));
      return x;
    }
    case InputTag::Json:
      break;
  }
  // The other three cases above return, so the value is known to hold JSON here.
  const JsonValue& j = std::get<3>(value);
  switch (j.kind()) {
    case JsonKind::Bool:
      // Booleans are refused by name rather than read as 1 and 0, the way Python would count them.
      return fmt::format("{}: expected a number, got {}", symbol, j.as_bool() ? "True" : "False");
    case JsonKind::Number: {
      std::optional<double> x = parse_decimal_double(j.number_text());
      if (!x || !std::isfinite(*x)) return not_a_number();
      return *x;
    }
    case JsonKind::String:
      return from_text(j.as_string());
    default:
      // Null, arrays and objects end up here.
      return not_a_number();
  }
}

// Hands out the items before any number is read, so they may still be unreadable and rows may
// differ in length. A matrix is flattened row by row: [[1, 2], [3, 4]] gives 1, 2, 3, 4. Types
// other than vector and matrix give nothing, edges included.
std::optional<std::vector<InputValue>> list_input_items(const InputSpec& spec, const InputValue& value) {
  if (spec.type == "vector") return vector_items(value);
  if (spec.type != "matrix") return std::nullopt;
  std::optional<std::vector<std::vector<InputValue>>> rows = matrix_rows(value);
  if (!rows) return std::nullopt;
  std::vector<InputValue> items;
  for (std::vector<InputValue>& row : *rows)
    for (InputValue& item : row) items.push_back(std::move(item));
  return items;
}

// Type names are matched exactly, case included; a name not listed here is answered with a failure
// that quotes it.
CoerceResult coerce_input(const InputSpec& spec, const InputValue& value) {
  const std::string& type = spec.type;
  if (type == "text") return coerce_text(spec, value);
  if (type == "edges") return coerce_edges(spec, value);
  if (type == "vector") return coerce_vector(spec, value);
  if (type == "matrix") return coerce_matrix(spec, value);
  if (type == "choice") return coerce_choice(spec, value);
  if (type == "integer") return coerce_integer(spec, value);
  if (type == "boolean") return coerce_boolean(spec, value);
  return fail(fmt::format("{}: unknown input type {}", spec.symbol, str_repr(type)));
}

}  // namespace vq
