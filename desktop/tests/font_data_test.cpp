/*
 * Looks up each carried font by name, parses its bytes with stb_truetype and compares the family
 * and style the font records about itself, so swapped data fails even when both fonts are valid.
 */
#include "fonts/font_data.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <string>

namespace font_data_test {

// The family and style names a font file gives itself, so that a name mapped
// to the wrong file shows up.
std::string name_string(const stbtt_fontinfo& info, int name_id) {
  int length = 0;
  // Windows platform, Unicode BMP, US English: UTF-16 big-endian.
  const char* p = stbtt_GetFontNameString(&info, &length, STBTT_PLATFORM_ID_MICROSOFT,
                                          STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, name_id);
  std::string out;
  // Keeps the low byte of each big-endian pair, so 00 42 00 6F gives "Bo"; this suffices for the
  // ASCII names compared here. A null p gives an empty string.
  for (int i = 0; p && i + 1 < length; i += 2) out += p[i + 1];
  return out;
}

TEST(FontData, EachNameCarriesItsFile) {
  struct Case { const char* name; const char* family; const char* style; };
  const Case cases[] = {
      {"ui", "Liberation Sans", "Regular"},     {"ui-bold", "Liberation Sans", "Bold"},
      {"ui-mono", "Noto Sans Mono", "Regular"}, {"sans", "DejaVu Sans", "Book"},
      {"bold", "DejaVu Sans", "Bold"},          {"mono", "DejaVu Sans Mono", "Book"},
      {"serif", "DejaVu Serif", "Book"},        {"serif-it", "DejaVu Serif", "Italic"},
      {"serif-bf", "DejaVu Serif", "Bold"},
  };
  // Must hold before the loop, which indexes carried_fonts() by position; the order of the cases
  // therefore matters too.
  ASSERT_EQ(vq::carried_fonts().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vq::carried_fonts()[i].name, c.name);
    std::span<const unsigned char> bytes = vq::font_data(c.name);
    // Stops the test before parsing a short span, since stb_truetype is given no length to check
    // against.
    ASSERT_GT(bytes.size(), 100000u);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)));
    // In the font's name table, ID 1 is the family and ID 2 the style.
    EXPECT_EQ(name_string(info, 1), c.family);
    EXPECT_EQ(name_string(info, 2), c.style);
    // Glyph 0 is the missing-character glyph.
    EXPECT_NE(stbtt_FindGlyphIndex(&info, 'A'), 0);
  }
}

TEST(FontData, UnknownNamesGiveNothing) {
  // "Serif" and "serif " pin the match as exact in case and spacing.
  for (const char* name : {"", "Serif", "serif ", "math", "proggy"})
    EXPECT_TRUE(vq::font_data(name).empty()) << name;
}

}  // namespace font_data_test
