/*
 * Pins the text that figures are made of: the SVG frame with its ids and escaping, the records
 * with their slugs and captions, the summary of the user's inputs, and the number formats. The
 * expectations are mostly exact strings, so a change of wording, rounding or spacing in the figure
 * code shows up here. The frame tests call svg_frame directly, while the record tests go through
 * finish_figure or finish_native_figure, which wrap a body in that frame and add it to a record.
 * One test also renders a document, to show that the text is valid SVG and paints something.
 */
#include "figures/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure_test_engine.h"
#include "figures/context.h"
#include "svg_render.h"

namespace vq {
namespace figures_records_test {

using figtest::in_float;
using figtest::in_int;
using figtest::in_json;
using figtest::in_text;

BuiltFigure built(std::string title, std::string body = "<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>",
                  std::string caption = "A caption.") {
  return BuiltFigure{std::move(title), std::move(body), std::move(caption)};
}

TEST(FigureFrame, StyleSheetIsOneConstantText) {
  std::string_view css = figure_style_sheet();
  // The exact size and the count of closing braces make any edit to the sheet fail here, so these
  // two numbers must be changed along with it. The sheet must also stay free of spaces.
  EXPECT_EQ(css.size(), 1317u);
  EXPECT_EQ(std::count(css.begin(), css.end(), '}'), 32);
  EXPECT_EQ(css.find(' '), std::string_view::npos);
  // The dark theme replaces these greys by text.
  for (const char* grey : {"#85828f", "#7f7c8a", "#8a8794"}) EXPECT_NE(css.find(grey), std::string_view::npos);
}

TEST(FigureFrame, DocumentText) {
  // The one id passed in yields three: -t for the title, -d for the description and -k in place of
  // CLIPID. Documents with different ids can therefore share a page without their references
  // meeting.
  const std::string svg = svg_frame("vqr-k-1", "T", "C", "<g clip-path=\"url(#CLIPID)\"/>", 340);
  EXPECT_EQ(svg, "<svg class=\"vqp\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"vqr-k-1-t\" "
                 "aria-describedby=\"vqr-k-1-d\" xmlns=\"http://www.w3.org/2000/svg\" "
                 "font-family=\"system-ui, sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>" +
                     std::string(figure_style_sheet()) +
                     "</style><title id=\"vqr-k-1-t\">T</title><desc id=\"vqr-k-1-d\">C</desc>"
                     "<g clip-path=\"url(#vqr-k-1-k)\"/></svg>");
}

// 412.5 is the telling case: rounding half to even would give 412, but 413 is wanted. The same
// rounded text must appear in both the viewBox and the height attribute, or the drawing would be
// scaled.
TEST(FigureFrame, HeightIsRoundedHalfAwayFromZero) {
  struct Case {
    double height;
    const char* text;
  } cases[] = {{340, "340"}, {412.5, "413"}, {412.49, "412"}, {680, "680"}};
  for (const Case& c : cases) {
    const std::string svg = svg_frame("id", "", "", "", c.height);
    EXPECT_NE(svg.find(std::string("viewBox=\"0 0 520 ") + c.text + "\""), std::string::npos) << c.height;
    EXPECT_NE(svg.find(std::string("height=\"") + c.text + "\""), std::string::npos) << c.height;
  }
}

TEST(FigureFrame, ClipPlaceholdersTakeTheId) {
  // Only the word CLIPID is replaced and a digit after it stays, so CLIPID2 becomes vqr-a-1-k2 and
  // one body can hold several clip paths.
  const std::string svg = svg_frame("vqr-a-1", "", "", "CLIPID CLIPID1 CLIPID2", 340);
  EXPECT_NE(svg.find("vqr-a-1-k vqr-a-1-k1 vqr-a-1-k2"), std::string::npos);
  EXPECT_EQ(svg.find("CLIPID"), std::string::npos);
  EXPECT_NE(svg_frame("x", "", "", "<g/>", 340).find("</desc><g/></svg>"), std::string::npos);
}

// Escaping happens on the way into the SVG text only. The record's own title and caption keep the
// raw characters, so whoever shows them as HTML must escape them there. The single quote is left
// as it is even inside the SVG.
TEST(FigureFrame, EscapesTitleAndCaptionButNotTheRecord) {
  std::vector<FigureRecord> records;
  finish_figure(records, "k", "", "curve", built("a<b & \"c\"", "", "x > 'y'"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "a<b & \"c\"");
  EXPECT_EQ(records[0].caption, "x > 'y'");
  EXPECT_NE(records[0].svg.find("<title id=\"vqr-k-1-t\">a&lt;b &amp; &quot;c&quot;</title>"), std::string::npos);
  EXPECT_NE(records[0].svg.find("<desc id=\"vqr-k-1-d\">x &gt; 'y'</desc>"), std::string::npos);
}

TEST(FigureFrame, EscapeDropsCharactersXmlForbids) {
  // The strings are std::string because one input holds a null byte: it is built with an explicit
  // length of 3, where a plain literal would end after "a". Tab, line feed and carriage return are
  // the control characters XML 1.0 allows, so they pass.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a&b", "a&amp;b"},
      {"2\v", "2"},
      {std::string("a\0b", 3), "ab"},
      {"\x01\x08\x0c\x0e\x1f", ""},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF|\xEF\xBF\xBD", "|\xEF\xBF\xBD"},  // U+FFFE, U+FFFF go, U+FFFD stays
      {"\xCE\xB1 \xE2\x88\x92", "\xCE\xB1 \xE2\x88\x92"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_svg_text(c.in), c.out) << c.in;
}

TEST(FigureFrame, DocumentsRender) {
  const std::string body = "<rect class=\"vqp-b\" x=\"96\" y=\"44\" width=\"408\" height=\"234\"/>"
                           "<text class=\"vqp-t\" x=\"300\" y=\"20\">x &lt; 2</text>";
  // The caption carries a vertical tab, which the frame must drop for the document to parse, and
  // the height 412.5 must come out as 413.
  testsvg::SvgRender ok = testsvg::render_svg(svg_frame("vqr-a-1", "T", "b = \"2\v\"", body, 412.5));
  EXPECT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.width, 520);
  EXPECT_EQ(ok.height, 413);
  // The rectangle covers 408 * 234 = 95472 units, and more than half of that, 47736, must be
  // painted. The loose bound leaves room for how the style fills it.
  EXPECT_GT(ok.painted, 408u * 234u / 2);
  // What the escape keeps out: the same character written raw is refused.
  testsvg::SvgRender refused = testsvg::render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                                   "height=\"10\"><desc>2\v</desc></svg>");
  EXPECT_FALSE(refused.ok());
}

TEST(FigureRecords, GenericSlugsIdsAndTheLimitOfFour) {
  std::vector<FigureRecord> records;
  const std::string dashed = dashed_key("half_life_decay");
  EXPECT_EQ(dashed, "half-life-decay");
  const char* kinds[] = {"curve", "bars", "truth", "series", "graph"};
  // The inputs text starts with a space because it is appended directly to the caption. Five kinds
  // are offered and the fifth, "graph", finds the list full and is dropped.
  for (const char* kind : kinds) finish_figure(records, dashed, " Your inputs: a = 1.", kind, built(kind));
  finish_figure(records, dashed, "", "bars", std::nullopt);
  ASSERT_EQ(records.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    // Numbers count from 1 by position in the list, whatever the kind. The slug and the SVG id
    // share the number but differ in form: key-live-1 against vqr-key-1.
    EXPECT_EQ(records[i].slug, "half-life-decay-live-" + n);
    EXPECT_EQ(records[i].kind, kinds[i]);
    EXPECT_EQ(records[i].caption, "A caption. Your inputs: a = 1.");
    EXPECT_NE(records[i].svg.find("aria-labelledby=\"vqr-half-life-decay-" + n + "-t\""), std::string::npos);
  }
}

// One answer and the caption it should lead to. The optional fields are copied into an Outcome as
// they are, so std::nullopt stands for an answer that lacks the field.
struct NativeCase {
  const char* label;
  std::optional<double> value;
  std::optional<std::string> unit;
  std::optional<std::string> target;
  std::optional<std::string> solved_for;
  std::string caption;
  std::string expected;
};

TEST(FigureRecords, NativeFinisherAddsTheSiNote) {
  const Engine engine;
  const GivenInputs none;
  // The note is added only when the answer has a finite value and a name, and the caption does not
  // already quote that value. The target wins over solved_for as the name. Values take four
  // significant digits: 2/3 gives 0.6667, and 12345, an exact tie, goes to the even digit as
  // 1.234e+04.
  const NativeCase cases[] = {
      {"unit", 0.75, "m", std::nullopt, "y", "Drawn.", "Drawn. In SI units: y = 0.75 m."},
      {"quoted", 0.75, "m", std::nullopt, "y", "Drawn at 0.75.", "Drawn at 0.75."},
      // A quantity without a unit is not said to be in SI units.
      {"unit 1", 2.0 / 3, "1", std::nullopt, "y", "D.", "D. The model gives y = 0.6667."},
      {"empty unit", 12345.0, "", std::nullopt, "y", "D.", "D. The model gives y = 1.234e+04."},
      {"no unit", 2.0, std::nullopt, "count", "y", "D.", "D. The model gives count = 2."},
      {"target first", 3.0, "s", "t", "y", "D.", "D. In SI units: t = 3 s."},
      {"no name", 3.0, "s", std::nullopt, std::nullopt, "D.", "D."},
      {"NaN", std::nan(""), "s", std::nullopt, "y", "D.", "D."},
      {"infinite", INFINITY, "s", std::nullopt, "y", "D.", "D."},
      {"no value", std::nullopt, "s", std::nullopt, "y", "D.", "D."},
  };
  for (const NativeCase& c : cases) {
    // The answer is filled in by hand and nothing is solved, so the default-constructed engine and
    // the empty inputs are enough.
    Outcome answer;
    answer.outcome = "SOLVED";
    answer.value = c.value;
    answer.unit = c.unit;
    answer.target = c.target;
    answer.solved_for = c.solved_for;
    FigureContext context{engine, "half_life_decay", none, answer, std::nullopt};
    FigureRecord r = finish_native_figure(context, "curve", "T", c.caption, "<g/>", 340);
    EXPECT_EQ(r.caption, c.expected) << c.label;
    EXPECT_EQ(r.slug, "half-life-decay-curve") << c.label;
    EXPECT_EQ(r.kind, "curve");
    // Native figures use the prefix vqm and end in the kind, where the generic ones use vqr and a
    // number, so the ids of the two sorts cannot clash on one page.
    EXPECT_NE(r.svg.find("aria-labelledby=\"vqm-half-life-decay-curve-t\""), std::string::npos) << c.label;
  }
}

TEST(FigureRecords, InputsSummary) {
  GivenInputs ten;
  // Ten inputs, of which the summary names the first eight; x8 and x9 are left out without any
  // mark.
  for (int i = 0; i < 10; ++i) ten.emplace_back("x" + std::to_string(i), in_int(i));
  struct Case {
    const char* label;
    GivenInputs inputs;
    std::string expected;
  } cases[] = {
      {"none", {}, ""},
      {"ten", ten, " Your inputs: x0 = 0, x1 = 1, x2 = 2, x3 = 3, x4 = 4, x5 = 5, x6 = 6, x7 = 7."},
      {"list", {{"v", in_json(JsonArray{figtest::integer(1), figtest::integer(2)})}, {"n", in_json(JsonValue())}}, " Your inputs: v = (list), n = (list)."},
      // Cut after a whole word, the ellipsis ending the sentence: no fourth
      // dot.
      {"40 chars", {{"f", in_text("abcdefghijklmnopqrstuvwx yz0123456789ABCD")}},
       " Your inputs: f = abcdefghijklmnopqrstuvwx..."},
      {"formula", {{"f", in_text("(0.04)*y^4 + (53.48)*y^3 + (-2)*y")}, {"y0", in_int(1)}},
       " Your inputs: f = (0.04)*y^4 + (53.48)*y^3 ..., y0 = 1."},
      // A matrix cut after its last whole element, its brackets closed.
      {"matrix", {{"A", in_text("[[-1.18, 0.356], [-37.4, 1.18]]")}}, " Your inputs: A = [[-1.18, 0.356], ...]."},
      {"list", {{"u", in_text("0, 61.592, 33.928, 42.251, 72.21")}}, " Your inputs: u = 0, 61.592, 33.928, ..."},
      {"fits", {{"A", in_text("[[0, 1], [-1, 0]]")}}, " Your inputs: A = [[0, 1], [-1, 0]]."},
      {"floats", {{"a", in_float(2.0)}, {"b", in_float(0.00001)}}, " Your inputs: a = 2.0, b = 1e-05."},
      {"json", {{"p", in_json(true)}, {"q", in_json("s")}}, " Your inputs: p = true, q = s."},
  };
  // The summary is empty for no inputs and otherwise begins with a space, ready to be appended to
  // a caption. A value that ends in an ellipsis at the end of the summary takes no further full
  // stop, while a shortened matrix, which ends in a bracket, does.
  for (const Case& c : cases) EXPECT_EQ(inputs_summary(c.inputs), c.expected) << c.label;
}

// The limit counts characters, not bytes, and includes the three dots: with n = 10, eleven letters
// keep seven. Five Greek letters are ten bytes, yet with n = 4 one letter and the dots remain,
// while four letters fit whole. Spaces left at the cut are removed before the dots.
TEST(FigureRecords, ShortenText) {
  struct Case {
    std::string text;
    size_t n;
    std::string expected;
  } cases[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijk", 10, "abcdefg..."},
      {"abcde  fghijk", 10, "abcde..."},
      {"\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5", 4, "\xCE\xB1..."},
      {"\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4", 4, "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4"},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten_text(c.text, c.n), c.expected) << c.text;
}

// 0.25 is an exact tie and goes to the even digit, 0.2, while 0.35 is stored slightly below its
// decimal value and so gives 0.3. A small negative keeps its sign as -0.0. The plain form writes
// 1e-7 and 1e16 out in full, without an exponent, and NaN reads the same whatever its sign.
TEST(FigureNumbers, OneFormatterForEveryDrawnNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x;
    const char* fixed1;
    const char* plain;
  } cases[] = {
      {300, "300.0", "300"},        {0.25, "0.2", "0.25"},          {0.35, "0.3", "0.35"},
      {-0.04, "-0.0", "-0.04"},     {1e-7, "0.0", "0.0000001"},     {1e16, "10000000000000000.0", "10000000000000000"},
      {nan, "NaN", "NaN"},          {-nan, "NaN", "NaN"},           {INFINITY, "inf", "inf"},
      {-INFINITY, "-inf", "-inf"},  {96, "96.0", "96"},             {123.456, "123.5", "123.456"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(svg_fixed1(c.x), c.fixed1) << c.x;
    EXPECT_EQ(svg_plain(c.x), c.plain) << c.x;
  }
  EXPECT_EQ(svg_fixed2(0.5), "0.50");
  // Four significant digits are the default. With six asked for, 2.5 stays 2.5, as trailing zeros
  // are not written.
  EXPECT_EQ(sig_text(1.0 / 3), "0.3333");
  EXPECT_EQ(sig_text(2.5, 6), "2.5");
}

// Numbers written side by side (an axis's ticks, a range) in one notation:
// plain where every one is below a million (and not below 1e-5), else all
// with an exponent, each keeping its digits; a zero and words as they are.
TEST(FigureNumbers, OneNotationSideBySide) {
  // The choice is made for the whole list: 3.596e+05 alone is below a million, but 2e+06 beside it
  // forces exponents, so even 0.05 turns into 5e-02.
  struct Case {
    std::vector<std::string> texts, expected;
  } cases[] = {
      {{"0", "5000", "1e+04", "1.5e+04"}, {"0", "5000", "10000", "15000"}},
      {{"1432", "1.003e+04"}, {"1432", "10030"}},
      {{"2.379e-05", "0.0001666"}, {"0.00002379", "0.0001666"}},
      {{"5e+05", "1e+06", "1.5e+06"}, {"5e+05", "1e+06", "1.5e+06"}},
      {{"0.05", "3.596e+05", "2e+06"}, {"5e-02", "3.596e+05", "2e+06"}},
      {{"-2000", "-1.206e+04"}, {"-2000", "-12060"}},
      {{"1e-07", "0.5"}, {"1e-07", "5e-01"}},
      {{"0.25", "1.75"}, {"0.25", "1.75"}},
      {{"nan", "1e+04", "3"}, {"nan", "10000", "3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(one_notation(c.texts), c.expected) << c.texts.front();
  // Each end is cut to four significant digits before the notation is matched: 10031 becomes
  // 1.003e+04 and then 10030 beside 1432. With only a zero beside it, 20000 stays 2e+04.
  EXPECT_EQ(range_text(1432, 10031), "1432 to 10030");
  EXPECT_EQ(range_text(0, 20000), "0 to 2e+04");
}

}  // namespace figures_records_test
}  // namespace vq
