#include "py/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "numeric/pympf.h"
#include "py/pyre.h"
#include "symbolic/symprint.h"
#include "base/merge_sort.h"
#include "base/numtext.h"
#include "base/unicode.h"

namespace vq {
namespace {

PyError digit_limit_error() {
  return py_value_error(
      "Exceeds the limit (4300 digits) for integer string conversion; use sys.set_int_max_str_digits() to increase "
      "the limit");
}

void append_i64(std::string& out, int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v < 10**8 ending at end, in 32-bit steps.
char* write_small_backward(char* end, uint32_t v) {
  while (v >= 100) {
    const uint32_t pair = (v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
  }
  if (v >= 10) {
    end -= 2;
    end[0] = kDigitPairs[v * 2];
    end[1] = kDigitPairs[v * 2 + 1];
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Writes the decimal digits of v ending at end: the low eight digits (with
// their zeros) and the rest, each in 32-bit steps.
void write_digits_backward(char* end, uint64_t v) {
  constexpr uint64_t kSplit = 100000000;
  if (v < kSplit) {
    write_small_backward(end, static_cast<uint32_t>(v));
    return;
  }
  uint32_t low = static_cast<uint32_t>(v % kSplit);
  for (int i = 0; i < 4; ++i) {
    const uint32_t pair = (low % 100) * 2;
    low /= 100;
    end -= 2;
    end[0] = kDigitPairs[pair];
    end[1] = kDigitPairs[pair + 1];
  }
  v /= kSplit;
  if (v >= kSplit) {
    // 17 or more digits: eight more, then the rest (at most four).
    uint32_t mid = static_cast<uint32_t>(v % kSplit);
    for (int i = 0; i < 4; ++i) {
      const uint32_t pair = (mid % 100) * 2;
      mid /= 100;
      end -= 2;
      end[0] = kDigitPairs[pair];
      end[1] = kDigitPairs[pair + 1];
    }
    v /= kSplit;
  }
  write_small_backward(end, static_cast<uint32_t>(v));
}

// Writes float_repr of x into buf (at least 32 bytes) and returns the length.
// Going through one stack buffer keeps the common case free of allocations
// beyond the result itself; the digits are written in place.
size_t write_float_repr(char* buf, double x) {
  if (std::isnan(x)) {
    std::memcpy(buf, "nan", 3);
    return 3;
  }
  if (std::isinf(x)) {
    if (x > 0) {
      std::memcpy(buf, "inf", 3);
      return 3;
    }
    std::memcpy(buf, "-inf", 4);
    return 4;
  }
  if (x == 0.0) {
    if (std::signbit(x)) {
      std::memcpy(buf, "-0.0", 4);
      return 4;
    }
    std::memcpy(buf, "0.0", 3);
    return 3;
  }
  char* p = buf;
  if (std::signbit(x)) *p++ = '-';
  const double ax = std::fabs(x);
  // Whole numbers below 2**53 are their own shortest digits: every integer
  // there is a double, so no shorter string lies within half a unit.
  constexpr double kExactIntegers = 9007199254740992.0;
  if (ax < kExactIntegers && ax == std::trunc(ax)) {
    const auto v = static_cast<uint64_t>(ax);
    p += decimal_digit_count(v);
    write_digits_backward(p, v);
    p[0] = '.';
    p[1] = '0';
    return static_cast<size_t>(p + 2 - buf);
  }
  const ShortestDecimal d = shortest_decimal(ax);
  const int n = decimal_digit_count(d.digits);
  const int exp = d.exp10 + n - 1;  // the leading digit's power of ten
  if (exp < -4 || exp > 15) {
    // d.ddde+XX: the digits one place on, then the first moved before the point.
    write_digits_backward(p + 1 + n, d.digits);
    p[0] = p[1];
    if (n > 1) {
      p[1] = '.';
      p += n + 1;
    } else {
      p += 1;
    }
    *p++ = 'e';
    *p++ = exp < 0 ? '-' : '+';
    const int mag = exp < 0 ? -exp : exp;
    if (mag >= 100) *p++ = static_cast<char>('0' + mag / 100);
    *p++ = static_cast<char>('0' + mag / 10 % 10);
    *p++ = static_cast<char>('0' + mag % 10);
  } else if (exp < 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -exp - 1; ++i) *p++ = '0';
    p += n;
    write_digits_backward(p, d.digits);
  } else if (exp + 1 < n) {
    // The digits one place on, then the whole part moved back over the point.
    const int whole = exp + 1;
    write_digits_backward(p + 1 + n, d.digits);
    for (int i = 0; i < whole; ++i) p[i] = p[i + 1];
    p[whole] = '.';
    p += n + 1;
  } else {
    p += n;
    write_digits_backward(p, d.digits);
    for (int i = n; i < exp + 1; ++i) *p++ = '0';
    *p++ = '.';
    *p++ = '0';
  }
  return static_cast<size_t>(p - buf);
}

void append_complex_part(std::string& out, double x) {
  char buf[32];
  size_t len = write_float_repr(buf, x);
  if (len >= 2 && buf[len - 2] == '.' && buf[len - 1] == '0') len -= 2;
  out.append(buf, len);
}

void append_complex(std::string& out, double re, double im) {
  // Only +0.0 (all bits zero) drops the real part: -0.0 must stay visible.
  const bool pure_imaginary = re == 0.0 && !std::signbit(re);
  if (pure_imaginary) {
    append_complex_part(out, im);
    out += 'j';
    return;
  }
  out += '(';
  append_complex_part(out, re);
  const size_t at = out.size();
  append_complex_part(out, im);
  if (out[at] != '-') out.insert(at, 1, '+');
  out += "j)";
}

void append_str_repr(std::string& out, std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  out.reserve(out.size() + text.size() + 2);
  out += quote;
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += ch;
        } else if (c < 32 || c == 127) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;  // bytes of characters above 127 pass unchanged
        }
    }
  }
  out += quote;
}

// Containers being printed, innermost last. A list that holds itself (through
// append) would otherwise recurse until the stack runs out; it prints as [...]
// the way Python shows it.
thread_local std::vector<const PyBox*> g_printing;

struct PrintingGuard {
  explicit PrintingGuard(const PyBox* box) { g_printing.push_back(box); }
  ~PrintingGuard() { g_printing.pop_back(); }
};

bool already_printing(const PyBox* box) {
  for (const PyBox* b : g_printing) {
    if (b == box) return true;
  }
  return false;
}

void append_repr(std::string& out, const PyValue& v);

void append_items(std::string& out, const std::vector<PyValue>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    append_repr(out, items[i]);
  }
}

void append_repr(std::string& out, const PyValue& v) {
  switch (v.kind()) {
    case PyKind::None: out += "None"; return;
    case PyKind::Bool: out += v.as_bool() ? "True" : "False"; return;
    case PyKind::Int: append_i64(out, v.as_int()); return;
    case PyKind::BigInt: {
      auto text = int_to_decimal(v.as_bigint());
      if (text.ok()) {
        out += text.value();
      } else {
        out += "<int of ";
        out += std::to_string(v.as_bigint().bit_length());
        out += " bits>";
      }
      return;
    }
    case PyKind::Float: append_float_repr(out, v.as_float()); return;
    case PyKind::Complex: append_complex(out, v.re(), v.im()); return;
    case PyKind::Fraction: {
      const Rational& q = v.as_fraction();
      out += "Fraction(";
      out += q.num().to_decimal();
      out += ", ";
      out += q.den().to_decimal();
      out += ')';
      return;
    }
    case PyKind::Str: append_str_repr(out, v.as_str()); return;
    case PyKind::List: {
      ListBox& list = v.list();
      if (already_printing(&list)) {
        out += "[...]";
        return;
      }
      PrintingGuard guard(&list);
      SharedBorrow read(list.borrow);
      out += '[';
      append_items(out, list.items);
      out += ']';
      return;
    }
    case PyKind::Tuple: {
      const TupleBox& tuple = v.tuple();
      out += '(';
      append_items(out, tuple.items);
      if (tuple.items.size() == 1) out += ',';
      out += ')';
      return;
    }
    case PyKind::Dict: {
      DictBox& dict = v.dict();
      if (already_printing(&dict)) {
        out += "{...}";
        return;
      }
      PrintingGuard guard(&dict);
      SharedBorrow read(dict.borrow);
      out += '{';
      for (size_t i = 0; i < dict.items.size(); ++i) {
        if (i > 0) out += ", ";
        append_repr(out, dict.items[i].first);
        out += ": ";
        append_repr(out, dict.items[i].second);
      }
      out += '}';
      return;
    }
    case PyKind::Set: {
      SetBox& set = v.set();
      if (set.items.empty()) {
        out += "set()";
        return;
      }
      if (already_printing(&set)) {
        out += "{...}";
        return;
      }
      PrintingGuard guard(&set);
      SharedBorrow read(set.borrow);
      out += '{';
      append_items(out, set.items);
      out += '}';
      return;
    }
    case PyKind::Function: out += "<function>"; return;
    case PyKind::Mpf:
      out += "mpf('";
      append_float_repr(out, mpf_to_f64(value_mpf(v)));
      out += "')";
      return;
    // Expressions print through the symbolic printer, which is not built in
    // yet; an invented text would reach the user as if it were the value.
    case PyKind::Regex:
      out += "re.compile(";
      append_str_repr(out, value_pattern(v).pattern);
      out += ')';
      return;
    case PyKind::Match: {
      const MatchValue& m = value_match(v);
      const std::string_view subject = m.subject();
      const ReSpan& whole = m.spans[0];
      const auto [start, end] = match_char_span(m, 0);
      out += "<re.Match object; span=(";
      append_i64(out, start);
      out += ", ";
      append_i64(out, end);
      out += "), match=";
      append_str_repr(out, subject.substr(whole.start, whole.end - whole.start));
      out += '>';
      return;
    }
    case PyKind::Sym: out += sym_display(value_sym(v)); return;
    case PyKind::Poly: {
      const Poly& p = value_poly(v);
      out += "Poly(";
      out += sym_display(poly_as_expression(p));
      out += ", ";
      out += p.gen();
      // Symbolic coefficients are not rationals: their domain is the
      // expressions'.
      out += p.sym_coeffs && !p.sym_coeffs->items.empty() ? ", domain='EX')" : ", domain='QQ')";
      return;
    }
  }
}

// A text of the form: optional "-", then only ASCII digits (at least one).
bool is_plain_integer_text(std::string_view text) {
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

using NaturalKey = std::optional<std::pair<bool, std::string>>;

// Less-than of two keys: integers by value before every text, texts by bytes.
bool natural_less(const NaturalKey& ka, std::string_view ta, const NaturalKey& kb, std::string_view tb) {
  if (ka && !kb) return true;
  if (!ka && kb) return false;
  if (!ka) return ta < tb;
  const auto& [neg_a, da] = *ka;
  const auto& [neg_b, db] = *kb;
  if (neg_a != neg_b) return neg_a;
  // Same sign: compare magnitudes by length, then digits.
  int mag = da.size() != db.size() ? (da.size() < db.size() ? -1 : 1) : da.compare(db);
  if (mag > 0) mag = 1;
  if (mag < 0) mag = -1;
  return neg_a ? mag > 0 : mag < 0;
}

struct SortEntry {
  PyValue value;
  std::string text;
  NaturalKey key;
  std::optional<PyError> failure;  // the error of its key
};

// x goes before y. A comparison that meets a failed key answers "not before"
// and keeps that key's error in *kept, the later replacing the earlier.
bool entry_before(const SortEntry& x, const SortEntry& y, std::optional<PyError>* kept) {
  if (x.failure || y.failure) {
    *kept = x.failure ? *x.failure : *y.failure;
    return false;
  }
  return natural_less(x.key, x.text, y.key, y.text);
}

}  // namespace

std::string py_repr(const PyValue& v) {
  if (v.is(PyKind::Float)) return float_repr(v.as_float());
  std::string out;
  append_repr(out, v);
  return out;
}

PyResultOf<std::string> py_repr_checked(const PyValue& v) { return py_repr(v); }

std::string py_str(const PyValue& v) {
  if (v.is(PyKind::Str)) return std::string(v.as_str());
  if (v.is(PyKind::Fraction)) return v.as_fraction().to_string();
  return py_repr(v);
}

PyResultOf<std::string> py_str_checked(const PyValue& v) { return py_str(v); }

PyResultOf<std::string> int_to_decimal(const BigInt& n) {
  const uint64_t bits = n.bit_length();
  if (bits > kIntDigitsAlwaysOverBits) return digit_limit_error();
  std::string text = n.to_decimal();
  if (bits > kIntDigitsNeverOverBits) {
    const size_t digits = text.size() - (n.sign() < 0 ? 1 : 0);
    if (digits > static_cast<size_t>(kIntMaxStrDigits)) return digit_limit_error();
  }
  return text;
}

std::string float_repr(double x) {
  char buf[32];
  return std::string(buf, write_float_repr(buf, x));
}

void append_float_repr(std::string& out, double x) {
  char buf[32];
  out.append(buf, write_float_repr(buf, x));
}

std::string complex_part_repr(double x) {
  std::string out;
  append_complex_part(out, x);
  return out;
}

std::string complex_repr(double re, double im) {
  std::string out;
  append_complex(out, re, im);
  return out;
}

std::string str_repr(std::string_view text) {
  std::string out;
  append_str_repr(out, text);
  return out;
}

std::string i64_to_string(int64_t n) {
  std::string out;
  append_i64(out, n);
  return out;
}

PyResultOf<std::optional<std::pair<bool, std::string>>> _nkey(std::string_view text) {
  using Key = std::optional<std::pair<bool, std::string>>;
  if (text.empty() || text == "-") return Key{};
  if (is_plain_integer_text(text)) {
    const bool minus = text[0] == '-';
    std::string_view digits = text.substr(minus ? 1 : 0);
    const size_t first = digits.find_first_not_of('0');
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    return Key{std::pair<bool, std::string>(minus && !digits.empty(), std::string(digits))};
  }
  for (size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const auto ch = utf8_decode(text, pos);
    if (!ch) {
      ++pos;
      continue;
    }
    if (uchar_is_numeric(ch->cp)) return py_unsupported("_nkey: non-ASCII digits");
    pos += ch->len;
  }
  return Key{};
}

PyResultOf<bool> natural_cmp(const PyValue& a, const PyValue& b) {
  const std::string ta = py_str(a);
  const std::string tb = py_str(b);
  const NaturalKey ka = VQ_TRY(_nkey(ta));
  const NaturalKey kb = VQ_TRY(_nkey(tb));
  return natural_less(ka, ta, kb, tb);
}

PyStatus sort_values_natural(std::vector<PyValue>& values) {
  // Each value's text and key are made once, not once per comparison.
  std::vector<SortEntry> entries(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SortEntry& e = entries[i];
    e.value = std::move(values[i]);
    e.text = py_str(e.value);
    auto key = _nkey(e.text);
    if (!key.ok()) {
      e.failure = std::move(key).error();
      continue;
    }
    e.key = std::move(key).value();
  }
  std::optional<PyError> error;
  merge_sort(entries, [&](const SortEntry& a, const SortEntry& b) { return entry_before(a, b, &error); });
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::move(entries[i].value);
  if (error) return *error;
  return Unit{};
}

}  // namespace vq
