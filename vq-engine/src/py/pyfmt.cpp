/*
 * Renders dynamic values as text under Python format specs, and supplies the padding, comma
 * grouping and exact rounding this needs. The entry point picks a path by the kind of the value:
 * integers try the integer forms first, and a spec those refuse is tried again on the double of
 * the same value. The float path peels off fill, alignment and width, renders the digits from the
 * shorter spec that remains, then pads the result. Failures travel back as results, and the two
 * float helpers that return a bare string limit the precision beforehand so that they can unwrap
 * theirs. No state is kept between calls.
 */
#include "py/pyfmt.h"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "base/num.h"
#include "base/numtext.h"
#include "py/convert.h"
#include "py/text.h"
#include "base/unicode.h"

namespace vq {
namespace {

// What the integer renderer made of a spec.
struct IntFormat {
  // Error ends the formatting with a Value error, while Refused sends format_integer on to the
  // float forms, so the two must not be swapped.
  enum class Outcome : uint8_t { Text, Error, Refused };
  Outcome outcome = Outcome::Refused;
  std::string text;  // the rendered text (Text) or the message of a Value error (Error)
};

// The integer forms word the digit limit with a run of 26 spaces after "use";
// the text is kept as users have seen it.
constexpr std::string_view kIntFormatLimitMessage =
    "Exceeds the limit (4300 digits) for integer string conversion; use                          "
    "sys.set_int_max_str_digits() to increase the limit";

constexpr std::string_view kOutOfRangeMessage = "Formatting argument out of range";

bool is_align_char(char32_t c) { return c == U'<' || c == U'=' || c == U'>' || c == U'^'; }

// One character of a spec at byte `pos`: a byte that starts no well-formed
// sequence counts as one character of its own.
Utf8Scalar spec_char(std::string_view text, size_t pos) {
  // Needs pos < text.size(). The fallback length of 1 keeps a caller that adds len moving forward
  // by one byte on malformed text.
  if (auto s = utf8_decode(text, pos)) return *s;
  return Utf8Scalar{static_cast<unsigned char>(text[pos]), 1};
}

IntFormat int_text(std::string text) { return IntFormat{IntFormat::Outcome::Text, std::move(text)}; }
IntFormat int_error(std::string_view message) { return IntFormat{IntFormat::Outcome::Error, std::string(message)}; }
IntFormat int_refused() { return IntFormat{IntFormat::Outcome::Refused, {}}; }

// Puts `sep` between groups of `group` digits counted from the right.
std::string group_digits(std::string_view digits, char sep, size_t group) {
  // With "1234567" and groups of 3, a separator goes in where 6 and then 3 digits are left, giving
  // "1,234,567". The group size must not be zero.
  std::string out;
  out.reserve(digits.size() + digits.size() / group);
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counted from the right end, so a short leading group gets no separator inside it.
    if (i > 0 && (digits.size() - i) % group == 0) out += sep;
    out += digits[i];
  }
  return out;
}

std::string magnitude_digits(const BigInt& magnitude, int base) {
  // mpz_sizeinbase may be one too large and leaves out the sign and the terminator, hence the 2
  // extra bytes and the trim to the real length afterwards.
  std::string out(mpz_sizeinbase(magnitude.raw(), base) + 2, '\0');
  mpz_get_str(out.data(), base, magnitude.raw());
  out.resize(std::char_traits<char>::length(out.data()));
  return out;
}

// The magnitude of an integer under an integer form: a machine word for the
// ints that are one (no big number is made for them), else the big int.
struct Magnitude {
  // Borrowed, not owned: the big int has to outlive this struct. When it is null the word holds
  // the value.
  const BigInt* big = nullptr;
  uint64_t word = 0;

  // Zero has a bit length of 0 in the word form, since bit_width(0) is 0.
  uint64_t bit_length() const { return big ? big->bit_length() : static_cast<uint64_t>(std::bit_width(word)); }
  // The digits in base 2, 8, 10 or 16, lower-case.
  std::string digits(int base) const {
    if (big) return base == 10 ? big->to_decimal() : magnitude_digits(*big, base);
    // 64 characters hold the longest case, a full word in base 2. to_chars writes no terminator,
    // so the string is built from the end pointer.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, word, base);
    return std::string(buf, r.ptr);
  }
  // The value, for magnitudes of at most 63 bits.
  int64_t small_value() const { return big ? big->to_i64() : static_cast<int64_t>(word); }
};

IntFormat format_int_magnitude(int sign, const Magnitude& magnitude, std::string_view spec);

// The exponent form: `precision` digits after the point of the mantissa.
PyResultOf<std::string> format_exponent(double x, uint64_t precision) {
  // Tested before the precision, so an infinity or NaN does not fail on a precision that is out of
  // range.
  if (!std::isfinite(x)) return format_significant(x, 6);
  if (precision > static_cast<uint64_t>(kMaxDigitsAfterPoint)) return py_value_error(std::string(kOutOfRangeMessage));
  // The mantissa has one digit before the point, so a precision of 2 asks for 3 significant
  // digits. The dereference relies on the two checks above.
  return *double_to_scientific(x, static_cast<int>(precision) + 1);
}

PyResultOf<std::string> fixed_checked(double x, uint64_t precision, bool commas) {
  if (!std::isfinite(x)) return format_significant(x, 6);
  if (precision > static_cast<uint64_t>(kMaxDigitsAfterPoint)) return py_value_error(std::string(kOutOfRangeMessage));
  // The cast to int and the dereference both rely on x being finite and the precision being within
  // the limit by now.
  std::string text = *double_to_fixed(x, static_cast<int>(precision));
  if (commas) return insert_thousands_commas(text);
  return text;
}

PyResultOf<std::string> significant_checked(double x, uint64_t digits, bool commas) {
  std::string text = VQ_TRY(format_significant(x, digits));
  if (commas) return insert_thousands_commas(text);
  return text;
}

// Reads "+"? digits as an unsigned 64-bit number; absent for anything else.
std::optional<uint64_t> read_count(std::string_view text, bool allow_plus) {
  // At most one plus is dropped, and a lone "+" is then empty and counts as absent, not as zero.
  if (allow_plus && !text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    // A number past 64 bits is reported as absent rather than wrapped. In the plain form this
    // means the default precision of the type is used.
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, static_cast<uint64_t>(c - '0'), &n)) {
      return std::nullopt;
    }
  }
  return n;
}

PyResultOf<std::string> render_float(double x, std::string_view spec, bool clamp);

// The plain form: the format spec read loosely, so that no format spec is an error.
PyResultOf<std::string> render_plain(double x, std::string_view spec, bool clamp) {
  size_t i = 0;
  bool plus = false;
  // A minus is consumed without effect, because negative numbers carry their own sign anyway.
  if (i < spec.size() && (spec[i] == '+' || spec[i] == '-')) plus = spec[i++] == '+';
  if (i < spec.size() && spec[i] == 'z') ++i;
  if (i < spec.size() && spec[i] == '#') ++i;
  bool commas = false;
  if (i < spec.size() && spec[i] == ',') {
    commas = true;
    ++i;
  } else if (i < spec.size() && spec[i] == '_') {
    ++i;  // "_" never groups float text
  }
  std::string_view rest = spec.substr(i);
  // Everything before the first ASCII letter or "%" is taken as the precision part, and the rest
  // as the type. For ".f" the precision part is just ".", no count is read, and the default of 6
  // digits applies.
  size_t type_at = 0;
  while (type_at < rest.size() && !is_ascii_letter(rest[type_at]) && rest[type_at] != '%') ++type_at;
  const std::string_view precision_part = rest.substr(0, type_at);
  const std::string_view type = rest.substr(type_at);
  std::optional<uint64_t> precision;
  if (!precision_part.empty() && precision_part[0] == '.') precision = read_count(precision_part.substr(1), true);
  if (clamp && precision) {
    // The general forms count significant digits and the others count digits after the point, so
    // each has its own limit.
    const uint64_t limit = type == "g" || type == "G" || type.empty() ? kMaxSignificantDigits : kMaxDigitsAfterPoint;
    precision = std::min<uint64_t>(*precision, limit);
  }

  std::string text;
  if (type.empty()) {
    text = VQ_TRY(significant_checked(x, precision.value_or(12), commas));
  } else if (type == "%") {
    // The scaling is one double multiplication, rounded before the digits are made.
    text = VQ_TRY(fixed_checked(x * 100.0, precision.value_or(6), commas));
    text += '%';
  } else if (type == "e" || type == "E") {
    text = VQ_TRY(format_exponent(x, precision.value_or(6)));
  } else if (type == "f" || type == "F") {
    text = VQ_TRY(fixed_checked(x, precision.value_or(6), commas));
  } else if (type == "g" || type == "G") {
    text = VQ_TRY(significant_checked(x, precision.value_or(6), commas));
  } else {
    // An unknown type falls back to the repr, and the precision and commas read above are dropped.
    text = float_repr(x);
  }
  // The plus goes on last, after any commas are in, because insert_thousands_commas steps over a
  // leading minus but not a plus.
  if (plus && (text.empty() || text[0] != '-')) text.insert(0, 1, '+');
  return text;
}

PyResultOf<std::string> render_float(double x, std::string_view spec, bool clamp) {
  if (spec.empty()) return float_repr(x);
  const std::optional<FormatSpec> parsed = parse_format_spec(spec);
  if (parsed && (parsed->width > 0 || parsed->align != 0 || parsed->sign == ' ')) {
    std::string inner;
    // The inner spec leaves out fill, alignment, width and a space sign, so it is shorter than the
    // spec that came in and the recursion ends. For ">10.2f" it is ".2f", and the result is then
    // padded to 10 characters.
    if (parsed->sign == '+') inner += '+';
    if (parsed->grouping) inner += parsed->grouping;
    if (parsed->precision) {
      inner += '.';
      inner += std::to_string(*parsed->precision);
    }
    inner += parsed->type;
    const std::string text = VQ_TRY(render_float(x, inner, clamp));
    std::string_view body = text;
    std::string_view sign;
    // The sign is split off so that "=" alignment can put the fill after it: -1.5 under "08.2f"
    // gives sign "-" and body "1.50", and so "-0001.50".
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
      sign = body.substr(0, 1);
      body.remove_prefix(1);
    } else if (parsed->sign == ' ') {
      sign = " ";
    }
    return pad_formatted(*parsed, sign, {}, body, '>');
  }
  return render_plain(x, spec, clamp);
}

PyResultOf<std::string> render_complex(double re, double im, std::string_view spec) {
  // Each part is rendered on its own under the same spec, so 1.5 and 2 under ".1f" give
  // "1.5+2.0j". An error in either part ends the whole rendering.
  std::string text = VQ_TRY(render_float(re, spec, false));
  const std::string imag = VQ_TRY(render_float(im, spec, false));
  // The imaginary part carries exactly one sign: its own under a "+" spec.
  if (imag.empty() || (imag[0] != '-' && imag[0] != '+')) text += '+';
  text += imag;
  text += 'j';
  return text;
}

// The digits N of a spec ".Nf" for the exact Fraction form: "+"? and one or two digits.
std::optional<uint64_t> exact_fraction_precision(std::string_view spec) {
  // Three characters is the shortest match, as in ".2f". A precision of three digits, as in
  // ".100f", is left to the float path, which keeps the power of ten made for the exact form at
  // 10**99 or below.
  if (spec.size() < 3 || spec.front() != '.' || spec.back() != 'f') return std::nullopt;
  std::string_view n = spec.substr(1, spec.size() - 2);
  if (!n.empty() && n[0] == '+') n.remove_prefix(1);
  if (n.empty() || n.size() > 2) return std::nullopt;
  return read_count(n, false);
}

std::string format_fraction_exact(const Rational& value, uint64_t digits) {
  // The value is scaled to an integer, rounded once, and the point is put back as text. For 1/8
  // with 2 digits, 12.5 rounds to the even 12, which is padded to "012" and becomes "0.12".
  const Rational scaled = value * Rational(BigInt::pow(BigInt(10), digits));
  const BigInt q = round_half_even_rational(scaled);
  std::string text = q.abs().to_decimal();
  // Zeros are added until there is one digit more than the precision, so that a digit always
  // stands before the point.
  if (text.size() <= digits) text.insert(0, digits + 1 - text.size(), '0');
  if (digits > 0) text.insert(text.size() - digits, 1, '.');
  // A negative value that rounds to zero keeps its minus: -1/1000 with 2 digits gives "-0.00".
  if (q.sign() < 0 || (q.is_zero() && value.sign() < 0)) text.insert(0, 1, '-');
  return text;
}

PyError spec_refused(std::string_view spec) {
  return py_unsupported("format spec " + std::string(spec) + " for this value");
}

// An integer under a non-empty spec: the integer forms, else the float forms
// of its double (a big int beyond the double range fails with Overflow there).
PyResultOf<std::string> format_integer(const PyValue& value, int sign, const Magnitude& magnitude, std::string_view spec) {
  // The sign and magnitude serve the integer forms, and the value itself is needed just for the
  // conversion to a double. An int 3 under ".2f" is refused here and comes out as "3.00".
  IntFormat r = format_int_magnitude(sign, magnitude, spec);
  switch (r.outcome) {
    case IntFormat::Outcome::Text: return std::move(r.text);
    case IntFormat::Outcome::Error: return py_value_error(std::move(r.text));
    case IntFormat::Outcome::Refused: break;
  }
  const double x = VQ_TRY(as_f64(value));
  return render_float(x, spec, false);
}

}  // namespace

std::optional<FormatSpec> parse_format_spec(std::string_view spec) {
  FormatSpec f;
  size_t i = 0;
  if (!spec.empty()) {
    // The second character is tested first, so in "=>5" the "=" is the fill and ">" the alignment.
    // The fill may take several bytes, so the alignment is looked up at first.len rather than at
    // byte 1.
    const Utf8Scalar first = spec_char(spec, 0);
    if (first.len < spec.size() && is_align_char(static_cast<unsigned char>(spec[first.len]))) {
      f.fill = first.cp;
      f.align = spec[first.len];
      i = first.len + 1;
    } else if (is_align_char(first.cp)) {
      f.align = spec[0];
      i = 1;
    }
  }
  if (i < spec.size() && (spec[i] == '+' || spec[i] == '-' || spec[i] == ' ')) f.sign = spec[i++];
  // Accepted and dropped: the parsed spec has no field for it.
  if (i < spec.size() && spec[i] == 'z') ++i;
  if (i < spec.size() && spec[i] == '#') {
    f.alternate = true;
    ++i;
  }
  // Has to be read before the width, whose digit loop would otherwise take this zero as its first
  // digit.
  if (i < spec.size() && spec[i] == '0') {
    f.zero = true;
    ++i;
  }
  uint64_t width = 0;
  while (i < spec.size() && is_ascii_digit(spec[i])) {
    width = width * 10 + static_cast<uint64_t>(spec[i++] - '0');
    // Checked after each digit, so a long run of digits is turned down before the 64-bit sum could
    // wrap.
    if (width > kMaxFormatWidth) return std::nullopt;
  }
  f.width = static_cast<uint32_t>(width);
  if (i < spec.size() && (spec[i] == ',' || spec[i] == '_')) f.grouping = spec[i++];
  if (i < spec.size() && spec[i] == '.') {
    size_t end = ++i;
    while (end < spec.size() && is_ascii_digit(spec[end])) ++end;
    // A point needs at least one digit after it, and so ".f" does not parse.
    if (end == i) return std::nullopt;
    f.precision = read_count(spec.substr(i, end - i), false);
    if (!f.precision) return std::nullopt;
    i = end;
  }
  if (i < spec.size()) {
    // What is left must be exactly one character, possibly of several bytes; anything longer makes
    // the whole spec fail.
    if (spec_char(spec, i).len != spec.size() - i) return std::nullopt;
    f.type = std::string(spec.substr(i));
  }
  // An explicit alignment wins over the zero flag: "<05d" keeps "<" and its own fill, with a width
  // of 5.
  if (f.zero && f.align == 0) {
    f.fill = U'0';
    f.align = '=';
  }
  return f;
}

namespace {

IntFormat format_int_magnitude(int sign, const Magnitude& magnitude, std::string_view spec) {
  const std::optional<FormatSpec> parsed = parse_format_spec(spec);
  // A spec that does not parse is no error here, since the float forms read specs more loosely.
  if (!parsed) return int_refused();
  const FormatSpec& f = *parsed;
  int base = 0;
  if (f.type.empty() || f.type == "d" || f.type == "n") {
    base = 10;
  } else if (f.type == "b") {
    base = 2;
  } else if (f.type == "o") {
    base = 8;
  } else if (f.type == "x" || f.type == "X") {
    base = 16;
  } else if (f.type != "c") {
    return int_refused();
  }

  if (f.type == "c") {
    constexpr std::string_view kRange = "%c arg not in range(0x110000)";
    // 0x10FFFF needs 21 bits, so a longer magnitude is out of range. Testing this first also keeps
    // small_value within its 63 bits.
    if (sign < 0 || magnitude.bit_length() > 21) return int_error(kRange);
    const auto code = static_cast<uint32_t>(magnitude.small_value());
    // Surrogates are turned down as well, because they have no valid UTF-8 encoding.
    if (code >= 0x110000 || (code >= 0xD800 && code <= 0xDFFF)) return int_error(kRange);
    return int_text(pad_formatted(f, {}, {}, utf8_encode(code), '<'));
  }
  // Reached with integer types alone, since the others were refused above: ".2d" is an error while
  // ".2f" goes to the float forms.
  if (f.precision) return int_error("Precision not allowed in integer format specifier");
  if (f.grouping == ',' && base != 10) return int_error("Cannot specify ',' with '" + f.type + "'.");

  std::string digits;
  if (base == 10) {
    // The bit length settles most sizes cheaply: above the upper bound the conversion is skipped,
    // and below the lower one the digits need no counting. In between, the digits are made and
    // counted.
    const uint64_t bits = magnitude.bit_length();
    if (bits > kIntDigitsAlwaysOverBits) return int_error(kIntFormatLimitMessage);
    digits = magnitude.digits(10);
    if (bits > kIntDigitsNeverOverBits && digits.size() > static_cast<size_t>(kIntMaxStrDigits)) {
      return int_error(kIntFormatLimitMessage);
    }
  } else {
    digits = magnitude.digits(base);
    if (f.type == "X") std::transform(digits.begin(), digits.end(), digits.begin(), ::toupper);
  }
  // Decimal digits go in threes and the other bases in fours, so 255 under "_b" gives "1111_1111".
  if (f.grouping) digits = group_digits(digits, f.grouping, base == 10 ? 3 : 4);

  const std::string_view sign_part = sign < 0 ? "-" : f.sign == '+' ? "+" : f.sign == ' ' ? " " : "";
  std::string_view prefix;
  // The prefix is passed apart from the digits so that "=" alignment can fill behind it: 255 under
  // "#06x" gives "0x00ff".
  if (f.alternate && base != 10) prefix = base == 2 ? "0b" : base == 8 ? "0o" : f.type == "X" ? "0X" : "0x";
  return int_text(pad_formatted(f, sign_part, prefix, digits, '>'));
}

}  // namespace

std::string format_float_spec(double x, std::string_view spec) {
  // Clamped, this rendering has no failure left.
  return render_float(x, spec, true).value();
}

std::string format_fixed(double x, uint64_t precision, bool commas) {
  // The limit applied here rules out the range error that fixed_checked raises, which is what lets
  // the result be unwrapped directly.
  return fixed_checked(x, std::min<uint64_t>(precision, kMaxDigitsAfterPoint), commas).value();
}

std::string insert_thousands_commas(std::string_view text) {
  std::string out;
  if (!text.empty() && text[0] == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  // Just the leading run of digits is grouped, so "-1234567.25" becomes "-1,234,567.25". Text that
  // starts with no digit after an optional minus, such as "inf", passes through unchanged.
  size_t run = 0;
  while (run < text.size() && is_ascii_digit(text[run])) ++run;
  out += group_digits(text.substr(0, run), ',', 3);
  out += text.substr(run);
  return out;
}

std::string pad_formatted(const FormatSpec& spec, std::string_view sign, std::string_view prefix, std::string_view body,
                          char default_align) {
  // Widths count characters, not bytes, so a multi-byte character in the body takes one column. A
  // sign that is present counts as one.
  const size_t used = utf8_count(body) + utf8_count(prefix) + (sign.empty() ? 0 : 1);
  std::string out;
  if (spec.width <= used) {
    out.reserve(sign.size() + prefix.size() + body.size());
    out += sign;
    out += prefix;
    out += body;
    return out;
  }
  // The early return above guarantees that this unsigned subtraction does not wrap, and that d is
  // at least 1.
  const size_t d = spec.width - used;
  const std::string fill = utf8_encode(spec.fill);
  auto fills = [&](size_t n) {
    for (size_t k = 0; k < n; ++k) out += fill;
  };
  out.reserve(sign.size() + prefix.size() + body.size() + d * fill.size());
  switch (spec.align != 0 ? spec.align : default_align) {
    case '<':
      out += sign;
      out += prefix;
      out += body;
      fills(d);
      break;
    case '=':
      out += sign;
      out += prefix;
      fills(d);
      out += body;
      break;
    case '^':
      // An odd remainder goes to the right: 3 fill characters are split into 1 before and 2 after.
      fills(d / 2);
      out += sign;
      out += prefix;
      out += body;
      fills(d - d / 2);
      break;
    // Right alignment, which is also what the number forms pass as their default.
    default:
      fills(d);
      out += sign;
      out += prefix;
      out += body;
  }
  return out;
}

BigInt round_half_even_rational(const Rational& q) {
  BigInt f;
  // Floor division keeps the remainder non-negative for negative values too. For -5/2 the floor is
  // -3 and the remainder 1; twice that equals the denominator, and as -3 is odd the result goes up
  // to -2.
  mpz_fdiv_q(f.raw(), q.num_raw(), q.den_raw());
  // Twice the remainder against the denominator compares r = q - f with 1/2 exactly.
  BigInt twice_r = (BigInt(q.num_raw()) - f * BigInt(q.den_raw())) * BigInt(2);
  const int c = mpz_cmp(twice_r.raw(), q.den_raw());
  if (c > 0 || (c == 0 && f.is_odd())) f += BigInt(1);
  return f;
}

PyResultOf<std::string> py_format(const PyValue& value, std::string_view spec) {
  switch (value.kind()) {
    case PyKind::Bool:
      if (spec.empty()) return std::string(value.as_bool() ? "True" : "False");
      // Under a spec a bool is formatted as the integer 1 or 0, so True under "d" gives "1".
      return format_integer(value, value.as_bool() ? 1 : 0, Magnitude{nullptr, value.as_bool() ? 1u : 0u}, spec);
    case PyKind::Int: {
      const int64_t n = value.as_int();
      if (spec.empty()) return i64_to_string(n);
      // Taken in unsigned arithmetic, the magnitude 2**63 of the most negative value fits too.
      const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
      return format_integer(value, n < 0 ? -1 : n > 0 ? 1 : 0, Magnitude{nullptr, magnitude}, spec);
    }
    case PyKind::BigInt: {
      const BigInt& n = value.as_bigint();
      // These common specs skip the parser; int_to_decimal can fail, and its error is passed on.
      if (spec.empty() || spec == "d") return int_to_decimal(n);
      if (spec == "," || spec == ",d") return insert_thousands_commas(VQ_TRY(int_to_decimal(n)));
      // Kept in a local because Magnitude stores a pointer to it for the length of the call.
      const BigInt magnitude = n.abs();
      return format_integer(value, n.sign(), Magnitude{&magnitude}, spec);
    }
    case PyKind::Float:
      if (spec.empty()) return float_repr(value.as_float());
      return render_float(value.as_float(), spec, false);
    case PyKind::Complex:
      if (spec.empty()) return py_str(value);
      return render_complex(value.re(), value.im(), spec);
    case PyKind::Fraction: {
      const Rational& q = value.as_fraction();
      if (spec.empty()) return q.to_string();
      // Specs of the form ".Nf" are rounded from the exact ratio; other non-empty specs go through
      // a double.
      if (const auto digits = exact_fraction_precision(spec)) return format_fraction_exact(q, *digits);
      // Beyond the double range a Fraction becomes an infinity, not an error.
      return render_float(VQ_TRY(as_f64(value)), spec, false);
    }
    case PyKind::Str:
      if (spec.empty()) return std::string(value.as_str());
      // Any non-empty spec is refused for a str, even one that asks just for padding.
      return spec_refused(spec);
    default:
      if (spec.empty()) return py_str(value);
      return spec_refused(spec);
  }
}

}  // namespace vq
