// Fonts, palette, theme and the styled widgets.
#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstring>

#include "app/palette.h"
#include "app/panel_widgets.h"
#include "fonts/font_data.h"
#include "support/harness.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "theme/widgets.h"

namespace vq {
namespace theme_test {

using testing::Harness;

// Gives red, green and blue as lower-case "#rrggbb", so a failed comparison prints a readable
// colour. Alpha is left out, which is why callers that care about it check `a` separately.
std::string hex(Rgba c) {
  char text[10];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// `colours()` is compared by position, so the two lists must keep its order: moving or inserting a
// colour there means moving the same entry in both lists. The bar is checked by its own field and
// has the value of the second entry in each theme.
TEST(Palette, BothThemes) {
  const char* light[] = {"#f6f4ef", "#efece5", "#ffffff", "#f7f5f1", "#ece8e0", "#e2ded5", "#19171f",
                         "#57545f", "#8e8a95", "#c8155a", "#fbe4ed", "#0f8055", "#b03528", "#fcece9"};
  const char* dark[] = {"#0b0b10", "#101017", "#15151d", "#1c1c26", "#22222e", "#262631", "#eeedf3",
                        "#a4a1ad", "#6f6c7a", "#f0347a", "#3a1628", "#3ddc97", "#ff867a", "#34181a"};
  Palette l = palette_for(false), d = palette_for(true);
  EXPECT_FALSE(l.dark);
  EXPECT_TRUE(d.dark);
  for (size_t i = 0; i < 14; ++i) {
    EXPECT_EQ(hex(l.colours()[i]), light[i]) << i;
    EXPECT_EQ(hex(d.colours()[i]), dark[i]) << i;
    EXPECT_EQ(l.colours()[i].a, 255);
    EXPECT_EQ(d.colours()[i].a, 255);
  }
  EXPECT_EQ(hex(l.bar), "#efece5");
  EXPECT_EQ(hex(d.bar), "#101017");
}

TEST(Palette, ColoursAtAPercentage) {
  // The result is premultiplied: the light accent is (200, 21, 90), and 75 % of it gives 150,
  // 15.75 → 16 and 67.5 → 68, with alpha 191.25 → 191. Halves round up, as the dark case also
  // shows with 127.5 → 128.
  EXPECT_EQ(at_percent(palette_for(false).accent, 75), (Rgba{150, 16, 68, 191}));
  EXPECT_EQ(at_percent(palette_for(true).accent, 50), (Rgba{120, 26, 61, 128}));
  // Going back loses a little to rounding: 68 * 255 / 191 is 90.8, so blue returns as 91 and not
  // as the accent's 90. Code that needs the exact accent must keep it and not derive it from the
  // blended colour.
  EXPECT_EQ(unpremultiplied(Rgba{150, 16, 68, 191}), (Rgba{200, 21, 91, 191}));
  // With alpha 0 there is nothing to divide by, and the answer has to be plain zeros.
  EXPECT_EQ(unpremultiplied(Rgba{0, 0, 0, 0}), (Rgba{0, 0, 0, 0}));
  // Red goes into the lowest byte and alpha into the highest, the order in which ImGui packs a
  // colour into 32 bits by default.
  EXPECT_EQ(packed(Rgba{1, 2, 3, 4}), 0x04030201u);
}

// Applies dark, light and dark again, copying the style by value each time because `apply_theme`
// changes the one global style. A setting that the light theme writes and the dark one forgets to
// reset would show up as a difference between the first and the last copy.
TEST(Theme, SwitchingBackGivesTheSameLook) {
  Harness h;
  apply_theme(true);
  ImGuiStyle first = ImGui::GetStyle();
  apply_theme(false);
  ImGuiStyle light = ImGui::GetStyle();
  apply_theme(true);
  ImGuiStyle again = ImGui::GetStyle();
  // The colours are floats compared byte for byte, so even a tiny drift from repeated switching
  // fails.
  EXPECT_EQ(std::memcmp(first.Colors, again.Colors, sizeof first.Colors), 0);
  EXPECT_NE(std::memcmp(first.Colors, light.Colors, sizeof first.Colors), 0);
  // Rounding and spacing belong to the layout and must not depend on the theme, or widgets would
  // shift when the user switches.
  for (const ImGuiStyle* s : {&first, &light}) {
    EXPECT_EQ(s->FrameRounding, 8.0f);
    EXPECT_EQ(s->WindowRounding, 14.0f);
    EXPECT_EQ(s->PopupRounding, 10.0f);
    EXPECT_EQ(s->ItemSpacing.x, 8.0f);
    EXPECT_EQ(s->FramePadding.y, 6.0f);
  }
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(light.Colors[ImGuiCol_WindowBg]), packed(palette_for(false).card));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(first.Colors[ImGuiCol_Text]), packed(palette_for(true).text_main));
  // The selection: the accent at 22 % (light) or 40 % (dark).
  EXPECT_NEAR(light.Colors[ImGuiCol_TextSelectedBg].w, 0.22f, 0.003f);
  // The tolerance covers an alpha that went through eight bits: 0.22 * 255 is 56.1, and 56 / 255
  // is 0.2196.
  EXPECT_NEAR(first.Colors[ImGuiCol_TextSelectedBg].w, 0.40f, 0.003f);
}

// The advance of a glyph as the atlas bakes it from one carried font.
float baked_advance(const char* font, int codepoint) {
  // Measures straight from the font file with stb_truetype, without going through the atlas, so
  // the expected value does not come from the code under test. `stbtt_InitFont` keeps a pointer to
  // the bytes and does not copy them, so they must stay alive while `info` is used.
  std::span<const unsigned char> bytes = font_data(font);
  stbtt_fontinfo info;
  stbtt_InitFont(&info, bytes.data(), 0);
  int glyph = stbtt_FindGlyphIndex(&info, codepoint);
  // Index 0 means that the font lacks the character. No real advance is negative, so -1 makes a
  // wrong `from` fail its comparison and lets a `not_from` without the glyph count as different.
  if (glyph == 0) return -1;
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
  // The advance is in font units; the scale maps the font's ascent minus descent to 32 pixels. The
  // glyphs in the atlas must be described at that same size for the comparison to hold.
  return static_cast<float>(advance) * stbtt_ScaleForPixelHeight(&info, 32.0f);
}

// A family is an ordered chain of fonts, and each case names the font that should supply one
// character. The advance width serves as the fingerprint of the font, as the glyph itself does not
// say where it came from.
TEST(Fonts, FamiliesTakeEachGlyphFromTheirFirstFontThatHasIt) {
  Harness h;
  struct Case { FontFamily family; int codepoint; const char* from; const char* not_from; };
  const Case cases[] = {
      {FontFamily::Proportional, 'A', "ui", "sans"},
      {FontFamily::Proportional, 0x2200, "sans", nullptr},         // ∀: Liberation Sans has none
      {FontFamily::Proportional, 0x2630, "sans", nullptr},         // ☰
      {FontFamily::Monospace, 0x03B1, "ui-mono", "mono"},
      {FontFamily::Monospace, 0x2211, "mono", "sans"},             // ∑: not in Noto Sans Mono
      {FontFamily::Monospace, 0x222E, "sans", nullptr},            // ∮: in neither monospace font
      {FontFamily::Bold, 'A', "ui-bold", "bold"},
      {FontFamily::Math, 'x', "serif", "ui"},
      {FontFamily::Math, 0x222E, "sans", nullptr},
      {FontFamily::MathIt, 'x', "serif-it", nullptr},  // same advance as upright: see below
      {FontFamily::MathIt, 0x2102, "serif", "sans"},               // ℂ: DejaVu Serif Italic has none
      {FontFamily::MathBf, 'W', "serif-bf", "serif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepoint);
    // The lookup without fallback returns null for a missing character. The ordinary lookup would
    // return the replacement glyph and hide the gap.
    const ImFontGlyph* glyph = family_font(c.family)->FindGlyphNoFallback(static_cast<ImWchar>(c.codepoint));
    ASSERT_NE(glyph, nullptr);
    EXPECT_FLOAT_EQ(glyph->AdvanceX, baked_advance(c.from, c.codepoint));
    // Proves that the fingerprint can tell the two fonts apart: if both had the same advance, the
    // match above would say nothing about which one was used.
    if (c.not_from) {
      EXPECT_NE(baked_advance(c.from, c.codepoint), baked_advance(c.not_from, c.codepoint));
    }
  }
  // The italic and the upright faces share their advances; their shapes differ.
  auto box = [](FontFamily f, int c) {
    // The corners of the glyph's quad stand for its shape and position, which separates faces
    // whose advances are equal.
    const ImFontGlyph* g = family_font(f)->FindGlyphNoFallback(static_cast<ImWchar>(c));
    return std::vector<float>{g->X0, g->Y0, g->X1, g->Y1};
  };
  EXPECT_NE(box(FontFamily::MathIt, 'f'), box(FontFamily::Math, 'f'));  // the italic f descends
  // The italic family takes this character from the upright serif font, so both families must give
  // the identical box.
  EXPECT_EQ(box(FontFamily::MathIt, 0x2102), box(FontFamily::Math, 0x2102));
  // Two names lead to the same upright maths family, while the last check shows that the lookup is
  // case-sensitive and answers an unknown name with an empty optional, not with a default font.
  for (const char* name : {"math", "serif"}) EXPECT_EQ(font_family(name), FontFamily::Math);
  EXPECT_EQ(font_family("serif-it"), FontFamily::MathIt);
  EXPECT_EQ(font_family("prose"), FontFamily::Proportional);
  EXPECT_EQ(font_family("Serif"), std::nullopt);
}

// Pushed fonts form a stack: the size goes 14.5, 22, 14 and then back through 22 to 14.5. Each pop
// must restore both the size and the font, and every push needs its pop before the frame ends. The
// checks run inside a frame because ImGui has a current font size only there.
TEST(Fonts, SizesOfPushedFonts) {
  Harness h;
  h.frame([] {
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14.5f);  // the body style
    push_font(FontFamily::Bold, text_style_size(TextStyle::Heading));
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 22.0f);
    push_font(FontFamily::Monospace, 14.0f);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14.0f);
    pop_font();
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 22.0f);
    EXPECT_EQ(ImGui::GetFont(), family_font(FontFamily::Bold));
    pop_font();
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14.5f);
  });
  // A run's width scales with its size.
  EXPECT_FLOAT_EQ(text_width(FontFamily::Proportional, 28, "Hello"), 2 * text_width(FontFamily::Proportional, 14, "Hello"));
}

TEST(Widgets, SectionLabelsInCapitals) {
  Harness h;
  h.frame([] { Harness::test_window(400, 300, 300, 200, [] { section_label(Rgba{1, 2, 3, 255}, "Holds when"); }); });
  // The frame may hold other texts too, so the label is looked up by its content and not by an
  // index. Without the flag the test would pass when no label is drawn at all.
  bool found = false;
  for (const DrawnText& t : h.texts())
    if (t.text == "HOLDS WHEN") {
      found = true;
      EXPECT_EQ(t.family, FontFamily::Bold);
      EXPECT_EQ(t.size, 11.5f);
      EXPECT_EQ(t.colour, (Rgba{1, 2, 3, 255}));
    }
  EXPECT_TRUE(found);
}

// Runs the same steps with an enabled and a disabled button, each in a fresh harness so that no
// focus or mouse state carries over.
TEST(Widgets, ActionButtonsAnswerOnlyWhenEnabled) {
  Palette p = palette_for(true);
  for (bool enabled : {true, false}) {
    Harness h;
    h.state().focus_ask = false;  // nothing is being edited
    WidgetResponse response;
    int clicks = 0;
    // The button reports a click only in the frame that sees it, and a click takes several frames,
    // so the lambda adds up the answers of all of them. Looking at the last response alone could
    // miss it.
    auto draw = [&] {
      Harness::test_window(400, 300, 300, 200, [&] {
        response = action_button(p, "Compute", 96, 32, enabled);
        clicks += response.clicked;
      });
    };
    h.frame(draw);
    h.frame(draw);  // the test window is in front of the panels from its second frame
    EXPECT_EQ(response.rect.width(), 96.0f);
    EXPECT_EQ(response.rect.height(), 32.0f);
    // Aims 10 pixels inside the rectangle from the last frame and hands `draw` over, so the button
    // is drawn again while the mouse is pressed and released.
    h.click(response.rect.left + 10, response.rect.top + 10, draw);
    EXPECT_EQ(clicks, enabled ? 1 : 0) << enabled;
  }
}

// A 160-pixel window is far too narrow for this text, which forces the row to shorten it instead
// of wrapping it or running past its edge.
TEST(Widgets, ListRowsCutLongTexts) {
  Palette p = palette_for(false);
  Harness h;
  WidgetResponse row;
  std::string text = "Mass-spring-damper: natural frequency, damping ratio, damped frequency";
  h.frame([&] { Harness::test_window(400, 300, 160, 200, [&] { row = draw_list_row(p, text, true, false); }); });
  EXPECT_EQ(row.rect.height(), 27.0f);
  ASSERT_EQ(h.inside_texts().size(), 1u);
  const DrawnText& drawn = h.inside_texts()[0];
  EXPECT_EQ(drawn.size, 13.5f);
  EXPECT_EQ(drawn.colour, p.accent);  // selected
  EXPECT_EQ(drawn.x, row.rect.left + 10);
  // The ellipsis takes three bytes in UTF-8, which is where the 3 here and in the prefix check
  // below comes from.
  EXPECT_EQ(drawn.text.substr(drawn.text.size() - 3), "…");
  EXPECT_EQ(drawn.text.find('\n'), std::string::npos);
  // The text has 10 pixels of room on the left and 8 on the right, 18 together, and the ellipsis
  // must fit within what remains.
  EXPECT_LE(text_width(FontFamily::Proportional, 13.5f, drawn.text), row.rect.width() - 18);
  // `rfind` with position 0 is a prefix test: what is left before the ellipsis must be the
  // untouched beginning of the text.
  EXPECT_EQ(text.rfind(drawn.text.substr(0, drawn.text.size() - 3), 0), 0u);
}

// Wrapped at any width, a number stays on one line with its sign, its
// exponent, its unit and the rest of a complex value; nothing of the text is
// lost, and only a number wider than the whole line overflows it.
TEST(Widgets, WrappedLabelsNeverBreakANumber) {
  Harness h;
  struct Case { const char* text; std::vector<const char*> whole; };
  // `whole` lists the pieces that must not be split, with the punctuation that touches them: a
  // comma pushed to the next line alone would be as wrong as a split number. A unit or the second
  // half of a complex value is included although a space stands before it.
  const Case cases[] = {
      {"Evaluating it at t = 2 gives y = 0.0786939, so the value is small.", {"0.0786939,"}},
      {"The roots are r1 = -1.5e-07 and r2 = \u22122.25E+12 here.", {"-1.5e-07", "\u22122.25E+12"}},
      {"The flow is 0.0786939 kg/s and the time 12.5 s.", {"0.0786939 kg/s", "12.5 s."}},
      {"The eigenvalues are 1 - 2i and -0.5 + 0.25i, a spiral.", {"1 - 2i", "-0.5 + 0.25i,"}},
      {"Grouped 1,000,000 steps, then 3.14159265358979 and y(1) = 0.5.", {"1,000,000", "3.14159265358979", "0.5."}},
  };
  for (const Case& c : cases) {
    // Stepping by single pixels moves the line end across every part of the text, so a break
    // inside a number shows up at some width even if most widths happen to avoid it.
    for (float width = 30; width <= 500; width += 1) {
      SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(width));
      std::vector<std::string_view> lines = wrap_text_lines(c.text, FontFamily::Proportional, 14.5f, width);
      // Nothing is lost: the lines hold the text's characters but the spaces
      // where they break.
      std::string joined, all = c.text;
      // Spaces are removed from both sides because those at a break vanish; what remains must
      // agree in order and content, so a lost or repeated character fails.
      for (std::string_view l : lines) joined += l;
      std::erase(joined, ' ');
      std::erase(all, ' ');
      EXPECT_EQ(joined, all);
      for (const char* number : c.whole) {
        if (text_width(FontFamily::Proportional, 14.5f, number) > width) continue;
        bool on_one_line = std::any_of(lines.begin(), lines.end(),
                                       [&](std::string_view l) { return l.find(number) != std::string_view::npos; });
        EXPECT_TRUE(on_one_line) << number;
      }
      // This holds for the split words too: even a piece of a number that is wider than the line
      // has to fit.
      for (std::string_view l : lines) EXPECT_LE(text_width(FontFamily::Proportional, 14.5f, l), width) << l;
    }
  }
  // Line breaks of the text stay; an empty line is one empty line.
  EXPECT_EQ(wrap_text_lines("a\n\nb 1.5", FontFamily::Proportional, 14.5f, 400),
            (std::vector<std::string_view>{"a", "", "b 1.5"}));
  // A number wider than the whole line breaks, as any word does.
  std::vector<std::string_view> narrow = wrap_text_lines("0.000123456789", FontFamily::Proportional, 14.5f, 30);
  EXPECT_GT(narrow.size(), 1u);
}

// A value wrapped with a unit after it in a smaller size: at any width every
// number stays whole with its sign and exponent, nothing is lost, and the
// unit stays beside the last number; it stands below only when that number
// and the unit together are wider than the line.
TEST(Widgets, WrappedValuesKeepTheirUnitBesideTheLastNumber) {
  Harness h;
  struct Case {
    const char* value;
    const char* unit;
    std::vector<const char*> numbers;
    const char* last;  // what the unit stays beside
  };
  // Without a single space the whole list counts as one word, so it is also its own `last`. Once
  // the line is narrower than all of it, the checks on `last` are skipped and only its separate
  // numbers must stay whole.
  const char* spaceless = "[0.0,11.7862623531,23.3024380406,34.5483001313,0.0]";
  const Case cases[] = {
      {"[0, 11.7863, 23.3024, 34.5483, 45.6759, 55.3684, 56.6074, 38.148, 0]", "",
       {"11.7863,", "23.3024,", "34.5483,", "45.6759,", "55.3684,", "56.6074,", "38.148,"}, "0]"},
      {"[-1.5e-07, 2.25E+12, \u22123.5e-3]", "  m/s", {"[-1.5e-07,", "2.25E+12,"}, "\u22123.5e-3]"},
      {"0.0786939", "  kg/s", {}, "0.0786939"},
      {"-0.5 + 0.25i", "  1/s", {}, "-0.5 + 0.25i"},
      {"[[1.25, -0.5], [0.75, 2.5]]", " K", {"[[1.25,", "-0.5],", "[0.75,"}, "2.5]]"},
      // One word wider than the line breaks after its commas only.
      {spaceless, "  K", {"[0.0,", "11.7862623531,", "23.3024380406,", "34.5483001313,", "0.0]"}, spaceless},
  };
  const float size = 17;
  for (const Case& c : cases) {
    // The unit is measured in another family and at 0.62 of the value's size, 10.54 for 17, so the
    // wrapping gets its width as a number and never sees its text. An empty unit has width 0.
    const float unit_width = text_width(FontFamily::Proportional, 0.62f * size, c.unit);
    const std::string_view last_number = c.last;
    for (float width = 20; width <= 600; width += 1) {
      SCOPED_TRACE(std::string(c.value) + c.unit + " at " + std::to_string(width));
      ValueLines v = wrap_value_lines(c.value, FontFamily::Bold, size, width, unit_width);
      std::string joined, all = c.value;
      for (std::string_view l : v.lines) joined += l;
      std::erase(joined, ' ');
      std::erase(all, ' ');
      EXPECT_EQ(joined, all);
      std::vector<const char*> numbers = c.numbers;
      numbers.push_back(c.last);
      for (const char* number : numbers) {
        if (text_width(FontFamily::Bold, size, number) > width) continue;
        EXPECT_TRUE(std::any_of(v.lines.begin(), v.lines.end(),
                                [&](std::string_view l) { return l.find(number) != std::string_view::npos; }))
            << number;
      }
      for (std::string_view l : v.lines) {
        // A line may be too wide only if it could not have been broken any further, which means
        // that no comma followed by a space is left in it.
        if (text_width(FontFamily::Bold, size, l) > width) {
          EXPECT_EQ(l.find(", "), std::string_view::npos) << l;
        }
      }
      const float last_number_width = text_width(FontFamily::Bold, size, last_number);
      // Three outcomes: without a unit nothing can stand below; a unit below is justified only if
      // the last number and the unit cannot share a line; otherwise the last line must have room
      // for the unit as well.
      if (unit_width == 0) {
        EXPECT_FALSE(v.unit_below);
      } else if (v.unit_below) {
        EXPECT_GT(last_number_width + unit_width, width);
      } else {
        EXPECT_LE(text_width(FontFamily::Bold, size, v.lines.back()) + unit_width, width);
        if (last_number_width <= width) {
          EXPECT_TRUE(v.lines.back().ends_with(last_number)) << v.lines.back();
        }
      }
    }
  }
  // The unit does not fit after "[0.75," "2.5]]": the last number moves down to it.
  const float wide = text_width(FontFamily::Bold, size, "[[1.25, -0.5], [0.75, 2.5]]");
  // The value alone would fit on one line with a pixel to spare, but not with the unit, so only
  // the last number moves down and the space at the break disappears.
  ValueLines moved = wrap_value_lines("[[1.25, -0.5], [0.75, 2.5]]", FontFamily::Bold, size, wide + 1,
                                      text_width(FontFamily::Proportional, 0.62f * size, " K"));
  EXPECT_EQ(moved.lines, (std::vector<std::string_view>{"[[1.25, -0.5], [0.75,", "2.5]]"}));
  EXPECT_FALSE(moved.unit_below);
}

// A label too wide for its place keeps as many whole characters as fit and
// ends in "…"; one that fits stays as it is. A character of several bytes is
// never cut.
TEST(Widgets, LabelsCutToAWidthEndInAnEllipsisBetweenCharacters) {
  Harness h;
  // The labels mix characters of one, two, three and four UTF-8 bytes, so a cut that counts bytes
  // instead of characters is caught.
  const char* labels[] = {
      "target temperature (between the two ends)",
      "mesh ratio alpha dt / dx^2 (> 0)",
      "Temperatur der St\u00e4be in \u00b0C (zwischen \u221210 und 100)",
      "\u03b1\u03b2\u03b3\u03b4\u03b5 \u03b6\u03b7\u03b8 \u03b9\u03ba\u03bb\u03bc",
      "\u6e29\u5ea6 (\u6444\u6c0f\u5ea6) \u548c\u65f6\u95f4",
      "x\U0001F321y thermometer",
  };
  const std::string ellipsis = "\u2026";
  const float size = 12.5f;
  for (std::string_view label : labels) {
    const float full = text_width(FontFamily::Proportional, size, label);
    // Starts narrower than almost any text and ends a little beyond the full width, so both the
    // cut and the untouched label are covered, including the change from one to the other.
    for (float width = 10; width <= full + 4; width += 0.5f) {
      SCOPED_TRACE(std::string(label) + " at " + std::to_string(width));
      std::string shown = fit_with_ellipsis(label, FontFamily::Proportional, size, width);
      if (full <= width) {
        EXPECT_EQ(shown, label);
        continue;
      }
      // Has to stop the test here: if the ellipsis were missing, the subtraction in the next line
      // could wrap around.
      ASSERT_TRUE(shown.ends_with(ellipsis)) << shown;
      std::string kept = shown.substr(0, shown.size() - ellipsis.size());
      ASSERT_TRUE(label.starts_with(kept)) << shown;
      ASSERT_LT(kept.size(), label.size());
      // Continuation bytes have the form 10xxxxxx. In "ä", C3 A4, a cut after the first byte would
      // leave A4 next, and A4 & C0 is 80. The check before it keeps this index inside the label.
      EXPECT_NE(static_cast<unsigned char>(label[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
      // When not even one character fits, the ellipsis stands alone and may be wider than the
      // place, so the width is checked only if something was kept.
      if (!kept.empty()) {
        EXPECT_LE(text_width(FontFamily::Proportional, size, shown), width);
      }
      // The longest that fits: one character more would not.
      size_t next = kept.size() + 1;
      while (next < label.size() && (static_cast<unsigned char>(label[next]) & 0xC0) == 0x80) ++next;
      // `next` lies behind the whole following character. If that character and the ellipsis still
      // fitted, the label was cut too early.
      EXPECT_GT(text_width(FontFamily::Proportional, size, std::string(label.substr(0, next)) + ellipsis), width);
    }
  }
}

TEST(Widgets, LineTextKeepsAtLeastTenPoints) {
  Harness h;
  EXPECT_EQ(fit_with_ellipsis("short", FontFamily::Proportional, 13, 1000), "short");
  h.frame([&] {
    Harness::test_window(0, 0, 300, 200, [&] { paint_line_text(5, 5, "Wide text here", 13, Rgba{}, 0, true); });
  });
  ASSERT_EQ(h.inside_texts().size(), 1u);
  EXPECT_EQ(h.inside_texts()[0].family, FontFamily::Bold);
  // The line was given a width of 0 but is cut as if it had 10, so a place without room still
  // shows something instead of an empty text.
  EXPECT_EQ(h.inside_texts()[0].text, fit_with_ellipsis("Wide text here", FontFamily::Bold, 13, 10));
}

// First counts vertices to tell which items paint at all, then checks the position and look of a
// drawn text run.
TEST(Widgets, FormulaItems) {
  Harness h;
  auto run = std::make_shared<TextRun>(TextRun{"x", "math-it", 21, Rgba{9, 9, 9, 255}, 10, 16});
  struct Case { const char* label; std::vector<MathItem> items; Rgba colour; bool paints; };
  const Case cases[] = {
      {"nothing", {}, Rgba{0, 0, 0, 255}, false},
      {"path of width 0", {MathPolyline{{{0, 0}, {10, 10}}, 0}}, Rgba{0, 0, 0, 255}, false},
      {"path in a transparent colour", {MathPolyline{{{0, 0}, {10, 10}}, 1}}, Rgba{0, 0, 0, 0}, false},
      {"empty text run", {MathText{std::make_shared<TextRun>(), 0, 0}}, Rgba{0, 0, 0, 255}, false},
      {"path", {MathPolyline{{{0, 0}, {10, 10}}, 1}}, Rgba{0, 0, 0, 255}, true},
      {"rule", {MathRect{0, 0, 10, 1}}, Rgba{0, 0, 0, 255}, true},
      {"dot and ring", {MathDot{1, 1, 2}, MathRing{5, 5, 3, 1}}, Rgba{0, 0, 0, 255}, true},
  };
  for (const Case& c : cases) {
    h.frame([&] {
      Harness::test_window(0, 0, 300, 200, [&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The window has already put its own vertices in the list, so only the growth after this
        // point belongs to the items.
        int before = dl->VtxBuffer.Size;
        paint_formula_items(dl, 50, 60, c.items, c.colour);
        EXPECT_EQ(dl->VtxBuffer.Size > before, c.paints) << c.label;
      });
    });
  }
  h.frame([&] {
    Harness::test_window(0, 0, 300, 200, [&] {
      // The item's offset is added to the origin: 50 + 2 gives x 52, and 60 - 16 gives y 44. The
      // red passed here must not reach the text.
      paint_formula_items(ImGui::GetWindowDrawList(), 50, 60, {MathText{run, 2, -16}}, Rgba{200, 0, 0, 255});
    });
  });
  ASSERT_EQ(h.inside_texts().size(), 1u);
  const DrawnText& t = h.inside_texts()[0];
  EXPECT_EQ(t.text, "x");
  EXPECT_EQ(t.family, FontFamily::MathIt);
  EXPECT_EQ(t.size, 21.0f);
  EXPECT_EQ(t.x, 52.0f);
  EXPECT_EQ(t.y, 44.0f);
  EXPECT_EQ(t.colour, (Rgba{9, 9, 9, 255}));  // the run keeps its own colour
}

TEST(Widgets, TrimPointZero) {
  struct Case { const char* text; const char* trimmed; };
  // Only an optional minus, at least one digit and exactly ".0" at the end are shortened. A plus
  // sign, an exponent, a second point or a missing leading digit leaves the text as it is, and
  // "-0.0" keeps its sign.
  const Case cases[] = {{"12.0", "12"},   {"-12.0", "-12"}, {"0.0", "0"},       {"100.0", "100"},
                        {"-0.0", "-0"},   {".0", ".0"},     {"-.0", "-.0"},     {"1.50", "1.50"},
                        {"1e3.0", "1e3.0"}, {"+5.0", "+5.0"}, {"1.0.0", "1.0.0"}, {"12.00", "12.00"},
                        {"12", "12"},     {"", ""},         {"--1.0", "--1.0"}, {"1 .0", "1 .0"}};
  for (const Case& c : cases) EXPECT_EQ(trim_point_zero(c.text), c.trimmed) << c.text;
}

}  // namespace theme_test
}  // namespace vq
