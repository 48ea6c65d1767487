// The reader of unit expressions over the tokens that read_unit cuts:
//   expression := factor { ("*" | "/") factor }
//   factor     := ( "1" | name | "(" expression ")" ) [ exponent-token ]
// "*" and "/" have equal precedence and group to the left; juxtaposition is
// not multiplication, so "N m" leaves "m" over for the caller to refuse.
#include <cmath>
#include <fmt/format.h>

#include "base/bignum.h"
#include "base/num.h"
#include "base/numtext.h"
#include "base/unicode.h"
#include "engine/units.h"

namespace vq {
namespace {

std::string not_a_unit(std::string_view text) { return fmt::format("not a unit: {}", text); }

// Exponents are held in 64 bits; the arithmetic is done exactly and a result
// that no longer fits is refused rather than wrapped.
std::optional<Exponent> exponent_of(const Rational& r) {
  BigInt num = r.num();
  BigInt den = r.den();
  if (!num.fits_i64() || !den.fits_i64()) return std::nullopt;
  return Exponent{num.to_i64(), den.to_i64()};
}

Rational rational_of(Exponent e) { return Rational(BigInt(e.num), BigInt(e.den)); }

template <class Op>
std::optional<Dimension> combine_dims(const Dimension& a, const Dimension& b, Op op) {
  Dimension out;
  for (size_t i = 0; i < kBaseDimCount; ++i) {
    const Exponent& x = a.exps[i];
    const Exponent& y = b.exps[i];
    if (y.num == 0) {
      out.exps[i] = x;
      continue;
    }
    auto e = exponent_of(op(rational_of(x), rational_of(y)));
    if (!e) return std::nullopt;
    out.exps[i] = *e;
  }
  return out;
}

UnitValue unit_of_dim(BaseDim d, double scale, double offset) {
  UnitValue u;
  u.dims[d] = Exponent{1, 1};
  u.scale = scale;
  u.offset = offset;
  return u;
}

UnitValue unit_of_row(const UnitRow& row, double factor) {
  UnitValue u;
  for (size_t i = 0; i < kBaseDimCount; ++i) u.dims.exps[i] = Exponent{row.exps[i], 1};
  u.scale = row.scale * factor;
  return u;
}

// The factor of a prefix that stands at the start of `name`, and its length
// in bytes; absent when the first character is no prefix.
struct Prefix {
  double factor;
  size_t len;
};
std::optional<Prefix> prefix_at(std::string_view name) {
  struct Entry {
    std::string_view text;
    double factor;
  };
  static constexpr Entry kPrefixes[] = {
      {"G", 1e9},   {"M", 1e6},       {"k", 1000},      {"c", 0.01},  {"m", 0.001},
      {"u", 1e-6},  {"\u00B5", 1e-6}, {"\u03BC", 1e-6}, {"n", 1e-9},  {"p", 1e-12},
      {"f", 1e-15},
  };
  for (const Entry& e : kPrefixes) {
    if (name.starts_with(e.text)) return Prefix{e.factor, e.text.size()};
  }
  return std::nullopt;
}

// A unit name: a table row, then a special name, then a prefixed row that
// allows prefixes. The table comes first so that "mi", "min" and "mmHg" are
// never read as prefixed units.
UnitResult resolve_name(std::string_view name) {
  if (const UnitRow* row = unit_symbol(name)) return unit_of_row(*row, 1.0);
  if (name == "\u00B0" || name == "deg") return unit_of_dim(BaseDim::Angle, 0.017453292519943295, 0.0);
  if (name == "rev") return unit_of_dim(BaseDim::Angle, 6.283185307179586, 0.0);
  if (name == "degC" || name == "\u00B0C") return unit_of_dim(BaseDim::Temperature, 1.0, 273.15);
  if (utf8_count(name) >= 2) {
    if (auto prefix = prefix_at(name)) {
      const UnitRow* row = unit_symbol(name.substr(prefix->len));
      if (row && row->prefix) return unit_of_row(*row, prefix->factor);
    }
  }
  return fmt::format("unknown unit: {}", name);
}

// The exponent written after a "^": "2", "-1", "0.5", "(1/2)", "( -3 )".
std::string exponent_text(std::string_view token) {
  std::string_view t = token.substr(1);
  auto edge = [](char c) { return c == ' ' || c == '(' || c == ')'; };
  while (!t.empty() && edge(t.front())) t.remove_prefix(1);
  while (!t.empty() && edge(t.back())) t.remove_suffix(1);
  std::string out;
  for (char c : t) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

bool has_offset(const UnitValue& u) { return !(u.offset == 0.0); }

}  // namespace

std::optional<Exponent> parse_rational_text(std::string_view text) {
  text = trim_unicode_space(text);
  auto whole = [](std::string_view t) -> std::optional<int64_t> {
    Int64Text r = parse_decimal_int64(t);
    if (r.status != IntTextStatus::Ok) return std::nullopt;
    return r.value;
  };
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    auto num = whole(trim_unicode_space(text.substr(0, slash)));
    auto den = whole(trim_unicode_space(text.substr(slash + 1)));
    if (!num || !den || *den == 0) return std::nullopt;
    return exponent_of(Rational(BigInt(*num), BigInt(*den)));
  }
  if (size_t point = text.find('.'); point != std::string_view::npos) {
    std::string_view int_part = text.substr(0, point);
    while (!int_part.empty() && (int_part.front() == '+' || int_part.front() == '-')) int_part.remove_prefix(1);
    std::string_view frac_part = text.substr(point + 1);
    // 10**18 is the largest power of ten in 64 bits.
    if (frac_part.size() > 18) return std::nullopt;
    std::string digits = std::string(int_part) + std::string(frac_part);
    // Only digits may remain: a sign after the point ("1.-5") is no exponent.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    auto n = whole(digits);
    if (!n) return std::nullopt;
    int64_t pow10 = 1;
    for (size_t i = 0; i < frac_part.size(); ++i) pow10 *= 10;
    Rational r{BigInt(*n), BigInt(pow10)};
    if (text.front() == '-') r = -r;
    return exponent_of(r);
  }
  auto n = whole(text);
  if (!n) return std::nullopt;
  return Exponent{*n, 1};
}

std::optional<Dimension> scale_dim(const Dimension& d, Exponent p) {
  Rational factor = rational_of(p);
  Dimension out;
  for (size_t i = 0; i < kBaseDimCount; ++i) {
    if (d.exps[i].num == 0) continue;
    auto e = exponent_of(rational_of(d.exps[i]) * factor);
    if (!e) return std::nullopt;
    out.exps[i] = *e;
  }
  return out;
}

UnitResult parse_unit(const std::vector<std::string>& tokens, size_t& pos, std::string_view text) {
  if (pos >= tokens.size()) return not_a_unit(text);
  const std::string& tok = tokens[pos++];
  UnitValue unit;
  if (tok == "1") {
    // dimensionless, scale 1
  } else if (tok == "(") {
    unit = VQ_TRY(parse_unit_expr(tokens, pos, text));
    if (pos >= tokens.size() || tokens[pos] != ")") return std::string("unbalanced parenthesis");
    ++pos;
  } else if (tok.empty() || tok[0] == ')' || tok[0] == '*' || tok[0] == '/' || tok[0] == '^') {
    return not_a_unit(text);
  } else {
    unit = VQ_TRY(resolve_name(tok));
  }

  if (pos < tokens.size() && tokens[pos].starts_with('^')) {
    const std::string& power_token = tokens[pos++];
    auto p = parse_rational_text(exponent_text(power_token));
    if (!p) return not_a_unit(text);
    // The exponent is read before the offset is looked at, so an unreadable
    // power on "degC" is reported as such.
    if (has_offset(unit)) return std::string("an offset unit cannot be raised to a power");
    unit.scale = std::pow(unit.scale, static_cast<double>(p->num) / static_cast<double>(p->den));
    auto dims = scale_dim(unit.dims, *p);
    if (!dims) return not_a_unit(text);
    unit.dims = *dims;
  }
  return unit;
}

UnitResult parse_unit_expr(const std::vector<std::string>& tokens, size_t& pos, std::string_view text) {
  UnitValue value = VQ_TRY(parse_unit(tokens, pos, text));
  while (pos < tokens.size() && (tokens[pos] == "*" || tokens[pos] == "/")) {
    bool divide = tokens[pos] == "/";
    ++pos;
    UnitValue factor = VQ_TRY(parse_unit(tokens, pos, text));
    // An offset scale (degC) has no meaning inside a product: 2 degC/s is not
    // (2 + 273.15) K/s.
    if (has_offset(value) || has_offset(factor)) {
      return std::string("an offset unit cannot be combined with another unit");
    }
    std::optional<Dimension> dims;
    if (divide) {
      dims = combine_dims(value.dims, factor.dims, [](const Rational& a, const Rational& b) { return a - b; });
      value.scale = value.scale / factor.scale;
    } else {
      dims = combine_dims(value.dims, factor.dims, [](const Rational& a, const Rational& b) { return a + b; });
      value.scale = value.scale * factor.scale;
    }
    if (!dims) return not_a_unit(text);
    value.dims = *dims;
    value.offset = 0.0;
  }
  return value;
}

BasicResult<UnitTokensRead, std::string> parse_unit_tokens(const std::vector<std::string>& tokens,
                                                           std::string_view text) {
  size_t pos = 0;
  UnitValue unit = VQ_TRY(parse_unit_expr(tokens, pos, text));
  return UnitTokensRead{unit, pos};
}

}  // namespace vq
