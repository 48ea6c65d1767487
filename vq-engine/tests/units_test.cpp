/*
 * Checks the way from a typed quantity to base units: the text is split into number and unit, the
 * unit is read into dimension exponents, a scale and an offset, and the number is converted with
 * them. The tests take these steps and their helpers one at a time, and the last one chains them.
 * Exponents are exact fractions of 64-bit integers, while scales are doubles compared without
 * tolerance. The failure tables fix the wording of the messages as well as the refusal.
 */
#include "engine/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

namespace vq {
namespace units_test {

using B = BaseDim;

// Builds an expected dimension from the exponents that matter; the others stay at Dimension's
// default. Length {1, 1} with Time {-2, 1} is an acceleration.
Dimension dim(std::initializer_list<std::pair<BaseDim, Exponent>> exps) {
  Dimension d;
  for (const auto& [b, e] : exps) d[b] = e;
  return d;
}

std::string describe(const Dimension& d) {
  std::string out;
  for (const Exponent& e : d.exps) out += std::to_string(e.num) + "/" + std::to_string(e.den) + " ";
  return out;
}

TEST(ReadUnitTest, SpellingsOfOneUnitAgree) {
  const UnitValue expected{dim({{B::Length, {1, 1}}, {B::Time, {-2, 1}}}), 1.0, 0.0};
  const char* spellings[] = {
      "m/s^2", "m/s\u00B2", "m\u00B7s^-2", "m * s**-2", "m\u22C5s^\u22122", "m/s/s", "  m/(s*s)  ", "m*s^(-2)",
  };
  for (const char* text : spellings) {
    auto u = read_unit(text);
    ASSERT_TRUE(u.ok()) << text << ": " << u.error();
    EXPECT_EQ(*u, expected) << text << ": " << describe(u->dims) << u->scale;
  }
}

// The rows fix how an expression binds. Products and quotients go from left to right, so m/s*kg is
// (m/s)*kg with mass at +1. A prefix belongs to its symbol before a power is taken, so km^2 has
// scale 1000 * 1000 = 1e6. Exponents are reduced, so m^( 2 / 4 ) equals m^(1/2).
TEST(ReadUnitTest, DimensionScaleAndOffset) {
  const double kDeg = 0.017453292519943295;
  struct Case {
    const char* text;
    Dimension dims;
    double scale;
    // Added after scaling, to move the zero point: 0 degC is 0 * 1 + 273.15 K. It is 0 for units
    // that share their zero with the base unit.
    double offset;
  } cases[] = {
      {"km/h", dim({{B::Length, {1, 1}}, {B::Time, {-1, 1}}}), 1000.0 / 3600.0, 0},
      {"kWh", dim({{B::Mass, {1, 1}}, {B::Length, {2, 1}}, {B::Time, {-2, 1}}}), 3.6e6, 0},
      {"kg*m^2/s^2", dim({{B::Mass, {1, 1}}, {B::Length, {2, 1}}, {B::Time, {-2, 1}}}), 1, 0},
      {"N*m", dim({{B::Mass, {1, 1}}, {B::Length, {2, 1}}, {B::Time, {-2, 1}}}), 1, 0},
      {"m/s*kg", dim({{B::Mass, {1, 1}}, {B::Length, {1, 1}}, {B::Time, {-1, 1}}}), 1, 0},
      {"mm", dim({{B::Length, {1, 1}}}), 0.001, 0},
      {"mi", dim({{B::Length, {1, 1}}}), 1609.344, 0},  // the mile, not milli-inch
      {"min", dim({{B::Time, {1, 1}}}), 60, 0},
      {"mmHg", dim({{B::Mass, {1, 1}}, {B::Length, {-1, 1}}, {B::Time, {-2, 1}}}), 133.322387415, 0},
      {"kg", dim({{B::Mass, {1, 1}}}), 1, 0},
      {"g", dim({{B::Mass, {1, 1}}}), 0.001, 0},
      {"ms", dim({{B::Time, {1, 1}}}), 0.001, 0},
      {"mHz", dim({{B::Time, {-1, 1}}}), 0.001, 0},
      {"MHz", dim({{B::Time, {-1, 1}}}), 1e6, 0},
      {"GPa", dim({{B::Mass, {1, 1}}, {B::Length, {-1, 1}}, {B::Time, {-2, 1}}}), 1e9, 0},
      {"\u00B5m", dim({{B::Length, {1, 1}}}), 1e-6, 0},  // micro sign
      {"\u03BCm", dim({{B::Length, {1, 1}}}), 1e-6, 0},  // Greek mu
      {"um", dim({{B::Length, {1, 1}}}), 1e-6, 0},
      {"k\u03A9", dim({{B::Mass, {1, 1}}, {B::Length, {2, 1}}, {B::Time, {-3, 1}}, {B::Current, {-2, 1}}}), 1000, 0},
      {"keV", dim({{B::Mass, {1, 1}}, {B::Length, {2, 1}}, {B::Time, {-2, 1}}}), 1.602176634e-19 * 1000, 0},
      {"km^2", dim({{B::Length, {2, 1}}}), 1e6, 0},
      {"m^0.5", dim({{B::Length, {1, 2}}}), 1, 0},
      {"m^(1/2)", dim({{B::Length, {1, 2}}}), 1, 0},
      {"m^( 2 / 4 )", dim({{B::Length, {1, 2}}}), 1, 0},
      {"m^-0.25", dim({{B::Length, {-1, 4}}}), 1, 0},
      {"s^-1", dim({{B::Time, {-1, 1}}}), 1, 0},
      {"s^(-1)", dim({{B::Time, {-1, 1}}}), 1, 0},
      {"m^0", Dimension{}, 1, 0},
      {"(km/s)^2", dim({{B::Length, {2, 1}}, {B::Time, {-2, 1}}}), 1e6, 0},
      {"1/s", dim({{B::Time, {-1, 1}}}), 1, 0},
      {"1", Dimension{}, 1, 0},
      {"%", Dimension{}, 0.01, 0},
      {"1/%", Dimension{}, 100, 0},
      {"rad", dim({{B::Angle, {1, 1}}}), 1, 0},  // angle is a dimension of its own
      {"\u00B0", dim({{B::Angle, {1, 1}}}), kDeg, 0},
      {"deg", dim({{B::Angle, {1, 1}}}), kDeg, 0},
      {"rev", dim({{B::Angle, {1, 1}}}), 6.283185307179586, 0},
      {"rpm", dim({{B::Time, {-1, 1}}, {B::Angle, {1, 1}}}), 0.10471975511965977, 0},
      {"Hz", dim({{B::Time, {-1, 1}}}), 1, 0},
      {"degC", dim({{B::Temperature, {1, 1}}}), 1, 273.15},
      {"(degC)", dim({{B::Temperature, {1, 1}}}), 1, 273.15},
      {"\u00B0C", dim({{B::Temperature, {1, 1}}}), 1, 273.15},
      {"K/s", dim({{B::Temperature, {1, 1}}, {B::Time, {-1, 1}}}), 1, 0},
      {"mK", dim({{B::Temperature, {1, 1}}}), 0.001, 0},
  };
  for (const auto& c : cases) {
    auto u = read_unit(c.text);
    ASSERT_TRUE(u.ok()) << c.text << ": " << u.error();
    EXPECT_EQ(u->dims, c.dims) << c.text << ": " << describe(u->dims);
    // Exact equality: the reader must reach the same double as the expression in the row, so
    // another order of multiplications or a rounded constant can fail here by one last bit.
    EXPECT_EQ(u->scale, c.scale) << c.text;
    EXPECT_EQ(u->offset, c.offset) << c.text;
  }
}

TEST(ReadUnitTest, Failures) {
  const std::string pad57(57, ' ');
  // m, 58 spaces and ^2 make 61 characters, one over the limit of 60. With the one-character
  // superscript the text has 60 as given, but it is measured after that is written out as ^2.
  const std::string pad58(58, ' ');
  struct Case {
    std::string text;
    // The wording tells the kind of failure: "not a unit" quotes the whole text as given, "unknown
    // unit" only the symbol that was not found, so km/hour reports hour.
    const char* message;
  } cases[] = {
      {"", "empty or oversized unit"},
      {"   ", "empty or oversized unit"},
      {"m" + pad58 + "^2", "empty or oversized unit"},  // 61 characters
      // 60 characters as given, 61 once the superscript is written out.
      {"m" + pad58 + "\u00B2", "empty or oversized unit"},
      {"10/s", "not a unit: 10/s"},
      {"1m", "not a unit: 1m"},
      {"1.5/s", "not a unit: 1.5/s"},
      {"m^(1/0)", "not a unit: m^(1/0)"},
      {"m^(1/)", "not a unit: m^(1/)"},
      {"m^(1/2", "not a unit: m^(1/2"},
      {"m^+2", "not a unit: m^+2"},
      {"m^", "not a unit: m^"},
      {"m$", "not a unit: m$"},
      {"m\u00B7\u00B7s", "not a unit: m\u00B7\u00B7s"},  // the message shows the text as given
      {"N m", "not a unit: N m"},
      {"m)", "not a unit: m)"},
      {"m^2^3", "not a unit: m^2^3"},
      {"()", "not a unit: ()"},
      {"m/", "not a unit: m/"},
      {"*m", "not a unit: *m"},
      {"^2", "not a unit: ^2"},
      {"(m", "unbalanced parenthesis"},
      {"((m)", "unbalanced parenthesis"},
      {"(m s)", "unbalanced parenthesis"},
      {"kmin", "unknown unit: kmin"},  // "min" takes no prefix
      {"mdeg", "unknown unit: mdeg"},  // special names take no prefix
      {"Tm", "unknown unit: Tm"},      // "T" is no prefix
      {"hm", "unknown unit: hm"},
      {"kkg", "unknown unit: kkg"},
      {"M", "unknown unit: M"},
      {"\u00B5", "unknown unit: \u00B5"},
      {"hz", "unknown unit: hz"},
      {"km/hour", "unknown unit: hour"},
      {"degC/s", "an offset unit cannot be combined with another unit"},
      {"s*degC", "an offset unit cannot be combined with another unit"},
      {"degC*degC", "an offset unit cannot be combined with another unit"},
      {"(degC)/s", "an offset unit cannot be combined with another unit"},
      {"degC^2", "an offset unit cannot be raised to a power"},
      {"(\u00B0C)^1", "an offset unit cannot be raised to a power"},
      {"degC^(1/0)", "not a unit: degC^(1/0)"},  // the exponent is read first
      {"degC/", "not a unit: degC/"},
      // Exponents that leave 64 bits are refused instead of wrapping.
      {"m^(1/4000000007)*m^(1/4000000009)", "not a unit: m^(1/4000000007)*m^(1/4000000009)"},
      {"(m^9223372036854775807)^2", "not a unit: (m^9223372036854775807)^2"},
      {"m^9223372036854775808", "not a unit: m^9223372036854775808"},
  };
  // Two of the overflow rows fail in arithmetic, not in reading: adding 1/4000000007 and
  // 1/4000000009 needs the product of the denominators, about 1.6e19, and the square doubles an
  // exponent already at the 64-bit maximum of about 9.22e18.
  for (const auto& c : cases) {
    auto u = read_unit(c.text);
    ASSERT_FALSE(u.ok()) << c.text;
    EXPECT_EQ(u.error(), c.message) << c.text;
  }
}

TEST(ReadUnitTest, SixtyCharactersAreRead) {
  // Exactly at the limit: 1 + 57 + 2 = 60 characters. The second text has 59 as given and 60 once
  // the superscript becomes ^2.
  const std::string pad57(57, ' ');
  for (const std::string& text : {"m" + pad57 + "^2", "m" + pad57 + "\u00B2"}) {
    auto u = read_unit(text);
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(u->dims, dim({{B::Length, {2, 1}}}));
  }
}

TEST(ReadUnitTest, SameDimensionDifferentUnits) {
  // rpm is an angle per time; Hz is not.
  EXPECT_NE(read_unit("rpm")->dims, read_unit("Hz")->dims);
  EXPECT_EQ(read_unit("rad/s")->dims, read_unit("rpm")->dims);
  EXPECT_EQ(read_unit("Nm")->dims, read_unit("J")->dims);
  EXPECT_EQ(read_unit("mho")->dims, read_unit("1/ohm")->dims);
  EXPECT_EQ(read_unit("S")->dims, read_unit("1/\u03A9")->dims);
}

// The parser works on a token list, with a power such as ^2 as one token. It stops at the first
// token it cannot use instead of failing, and reports how many it took, which leaves the caller to
// judge the rest. read_unit, for one, refuses such leftovers in m), N m and m^2^3.
TEST(ParseUnitTokensTest, LeavesUnusedTokens) {
  struct Case {
    std::vector<std::string> tokens;
    size_t used;
  } cases[] = {
      {{"m", "/", "s", ")"}, 3},
      {{"N", "m"}, 1},
      {{"m", "^2", "^3"}, 2},
      {{"(", "m", ")", "^2", "*", "s"}, 6},
  };
  for (const auto& c : cases) {
    auto r = parse_unit_tokens(c.tokens, "text");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->used, c.used) << c.tokens[0];
  }
  auto empty = parse_unit_tokens({}, "given");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "not a unit: given");
}

TEST(UnitSymbolTest, TableRows) {
  const char* rows[] = {"%",  "A",  "C",  "F",  "H",  "J",  "K",  "L",  "N",      "S",   "T",   "V",   "W",
                        "g",  "h",  "m",  "s",  "t",  "Hz", "Nm", "Pa", "VA",     "Wb",  "Wh",  "cd",  "eV",
                        "ft", "hp", "hr", "kg", "mi", "yd", "yr", "\u03A9", "Cal", "VAr", "atm", "bar", "cal",
                        "day", "mho", "min", "mol", "mph", "ohm", "rad", "rpm", "var", "mmHg"};
  EXPECT_EQ(std::size(rows), 49u);
  for (const char* r : rows) EXPECT_NE(unit_symbol(r), nullptr) << r;
  // read_unit accepts deg, degC, rev and km, but none of them is a row here: km is a prefix on the
  // row m, and the others are names kept apart from the table.
  for (const char* r : {"deg", "\u00B0", "degC", "rev", "km", "hz", "", "M"}) EXPECT_EQ(unit_symbol(r), nullptr) << r;

  const UnitRow* farad = unit_symbol("F");
  ASSERT_NE(farad, nullptr);
  // The order begins with mass, length, time and current: a farad is s^4*A^2/(kg*m^2), hence -1,
  // -2, 4, 2.
  EXPECT_EQ(farad->exps, (std::array<int8_t, 8>{-1, -2, 4, 2, 0, 0, 0, 0}));
  EXPECT_TRUE(farad->prefix);
  // kg already holds a prefix and takes no second one, in line with kkg being an unknown unit.
  EXPECT_FALSE(unit_symbol("kg")->prefix);
  EXPECT_EQ(unit_symbol("hp")->scale, 745.6998715822702);
}

// A result is in lowest terms with the sign in the numerator: 1/-2 gives -1/2 and 0/5 gives 0/1. A
// decimal is a fraction over a power of ten, so 2.50 is 250/100 = 5/2, and 18 places are the most
// that are read, since 10^19 exceeds a signed 64-bit integer.
TEST(ParseRationalTextTest, Cases) {
  struct Case {
    const char* text;
    bool ok;
    int64_t num;
    int64_t den;
  } cases[] = {
      {"2", true, 2, 1},
      {"-1", true, -1, 1},
      {"+3", true, 3, 1},
      {"1/2", true, 1, 2},
      {" 2/4 ", true, 1, 2},
      {"1 / 2", true, 1, 2},
      {"1/-2", true, -1, 2},
      {"-2/-4", true, 1, 2},
      {"0/5", true, 0, 1},
      {" 0.5 ", true, 1, 2},
      {"-0.25", true, -1, 4},
      {"1.", true, 1, 1},
      {".5", true, 1, 2},
      {"2.50", true, 5, 2},
      {"0.000000000000000001", true, 1, 1000000000000000000},
      {"9223372036854775807", true, 9223372036854775807, 1},
      {"1/0", false, 0, 0},
      {"1/2/3", false, 0, 0},
      {"1/", false, 0, 0},
      {".", false, 0, 0},
      {"-", false, 0, 0},
      {"", false, 0, 0},
      {"1e3", false, 0, 0},
      {"abc", false, 0, 0},
      {"1.-5", false, 0, 0},
      {"0.0000000000000000001", false, 0, 0},  // 19 digits after the point
      {"9223372036854775808", false, 0, 0},
      {"-9223372036854775808/-1", false, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = parse_rational_text(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(*r, (Exponent{c.num, c.den})) << c.text << " gave " << r->num << "/" << r->den;
  }
}

TEST(ScaleDimTest, MultipliesAndReduces) {
  Dimension accel = dim({{B::Length, {1, 1}}, {B::Time, {-2, 1}}});
  auto half = scale_dim(accel, {1, 2});
  ASSERT_TRUE(half);
  EXPECT_EQ(*half, dim({{B::Length, {1, 2}}, {B::Time, {-1, 1}}}));
  // The factor itself is not in lowest terms: -4/2 acts as -2, so 1/2 becomes -1 and -1 becomes 2.
  auto back = scale_dim(*half, {-4, 2});
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dim({{B::Length, {-1, 1}}, {B::Time, {2, 1}}}));
  // The denominator would be 3 * 2^62, beyond a signed 64-bit integer, and the result is empty
  // instead of a wrapped value.
  EXPECT_FALSE(scale_dim(dim({{B::Mass, {1, 3}}}), {1, 4611686018427387904}).has_value());
}

TEST(NormalizeUnitTextTest, Characters) {
  struct Case {
    char32_t c;
    const char* text;
  } cases[] = {
      {U'\u00B2', "^2"}, {U'\u00B3', "^3"}, {U'\u00B7', "*"},       {U'\u22C5', "*"},
      {U'\u2212', "-"},  {U'm', "m"},       {U'\u00B5', "\u00B5"}, {U'\u00B9', "\u00B9"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_unit_text(c.c), c.text) << static_cast<uint32_t>(c.c);
}

// Takes the longest complete number from the front and leaves the rest, trimmed, as the unit. In
// "1e+ m" the exponent has no digits, so the number is 1 and the unit "e+ m". The unit is not
// looked up here, which is why "e" passes. With nothing after the number the caller's default is
// used. A sign must touch its digits, so "+ 5" gives nothing.
TEST(SplitQuantityTest, Texts) {
  struct Case {
    const char* text;
    bool ok;
    double number;
    const char* unit;
  } cases[] = {
      {"5 m", true, 5, "m"},
      {"5m", true, 5, "m"},
      {"2e3 kg", true, 2000, "kg"},
      {"3e", true, 3, "e"},  // an incomplete exponent belongs to the unit
      {"3 e", true, 3, "e"},
      {"1e+ m", true, 1, "e+ m"},
      {"2E-2 s", true, 0.02, "s"},
      {".5 s", true, 0.5, "s"},
      {"-.5", true, -0.5, "K"},
      {"+2.", true, 2, "K"},
      {"7", true, 7, "K"},
      {"  7   ", true, 7, "K"},
      {"\u00A0\u20038 km/h\u3000", true, 8, "km/h"},  // Unicode white space on both sides
      {"-1.5e-3 m/s", true, -0.0015, "m/s"},
      {"10 degC", true, 10, "degC"},
      {"kg", false, 0, ""},
      {"", false, 0, ""},
      {"   ", false, 0, ""},
      {".", false, 0, ""},
      {".e5", false, 0, ""},
      {"--5", false, 0, ""},
      {"+ 5", false, 0, ""},
      {"inf m", false, 0, ""},
  };
  for (const auto& c : cases) {
    auto q = split_quantity(InputValue(std::string(c.text)), "K");
    ASSERT_EQ(q.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(q->number, c.number) << c.text;
    EXPECT_EQ(q->unit, c.unit) << c.text;
  }
}

TEST(SplitQuantityTest, NumbersTakeTheDefaultUnit) {
  auto i = split_quantity(InputValue(int64_t{4}), "K");
  ASSERT_TRUE(i);
  EXPECT_EQ(i->number, 4.0);
  EXPECT_EQ(i->unit, "K");
  auto f = split_quantity(InputValue(2.5), "m/s");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->number, 2.5);
  EXPECT_EQ(f->unit, "m/s");
  // A number a request kept with its text reads as that number.
  auto j = split_quantity(InputValue(JsonValue(JsonNumber{"2.0000000000000000001"})), "K");
  ASSERT_TRUE(j);
  // The digits past a double's precision are lost at this point, which leaves exactly 2.0.
  EXPECT_EQ(j->number, 2.0);
  EXPECT_EQ(j->unit, "K");
  // JSON true and null are not quantities: they are not turned into 1 or 0, and the default unit
  // does not help.
  EXPECT_FALSE(split_quantity(InputValue(JsonValue(true)), "K"));
  EXPECT_FALSE(split_quantity(InputValue(JsonValue()), "K"));
}

TEST(ToBaseUnitsTest, OffsetsAndDifferenceKinds) {
  struct Case {
    const char* quantity;
    // For a difference the offset is left out: 25 degC is 25 * 1 + 273.15 = 298.15 K as a
    // temperature but 25 K as a step. Units without an offset give the same either way.
    bool difference;
    double si;
  } cases[] = {
      {"25 degC", false, 298.15},
      {"25 degC", true, 25},  // a temperature step: the zero point does not move it
      {"4", false, 4},        // the default unit K
      {"300 K", true, 300},
      {"2.5 km", false, 2500},
      {"90 deg", false, 90 * 0.017453292519943295},
      {"3 h", false, 10800},
  };
  for (const auto& c : cases) {
    auto q = split_quantity(InputValue(std::string(c.quantity)), "K");
    ASSERT_TRUE(q) << c.quantity;
    auto u = read_unit(q->unit);
    ASSERT_TRUE(u.ok()) << c.quantity << ": " << u.error();
    EXPECT_EQ(to_base_units(q->number, *u, c.difference), c.si) << c.quantity;
  }
}

}  // namespace units_test
}  // namespace vq
