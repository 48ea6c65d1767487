/*
 * Checks UTF-8 encoding, decoding and position arithmetic, character properties and case mapping
 * against expected values written out by hand, and the ASCII properties against ICU itself. The
 * typical test holds a local table whose rows carry a label, and a loop feeds each row to the
 * functions and prints that label when a check fails. The UTF-8 tests go from single sequences to
 * counts and offsets over whole texts, then to ill-formed bytes and long ASCII runs. The tests
 * share no state, so their order does not matter.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace vq {
namespace unicode_test {

// Rows sit on both sides of each change of sequence length (0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
// and 0x10000) and of the surrogate gap, where an off-by-one in a range check would show.
TEST(Utf8Test, DecodeAndEncodeRoundTrip) {
  struct Case {
    char32_t cp;
    const char* bytes;
    const char* label;
  } cases[] = {
      {U'\0', "", "NUL (one zero byte, checked by size)"},
      {U'A', "A", "ASCII"},
      {0x7F, "\x7F", "last one-byte"},
      {0x80, "\xC2\x80", "first two-byte"},
      {0xE9, "\xC3\xA9", "e acute"},
      {0x7FF, "\xDF\xBF", "last two-byte"},
      {0x800, "\xE0\xA0\x80", "first three-byte"},
      {0xD7FF, "\xED\x9F\xBF", "just below the surrogates"},
      {0xE000, "\xEE\x80\x80", "just above the surrogates"},
      {0xFFFF, "\xEF\xBF\xBF", "last three-byte"},
      {0x10000, "\xF0\x90\x80\x80", "first four-byte"},
      {0x1F600, "\xF0\x9F\x98\x80", "emoji"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", "last code point"},
  };
  for (const auto& c : cases) {
    // A std::string built from a C string stops at the first zero byte, so the NUL row would come
    // out empty; it is built by size instead, as one zero byte.
    std::string bytes = c.cp == 0 ? std::string(1, '\0') : std::string(c.bytes);
    EXPECT_EQ(utf8_encode(c.cp), bytes) << c.label;
    auto d = utf8_decode(bytes, 0);
    ASSERT_TRUE(d) << c.label;
    EXPECT_EQ(d->cp, c.cp) << c.label;
    EXPECT_EQ(d->len, bytes.size()) << c.label;
    EXPECT_TRUE(utf8_valid(bytes)) << c.label;
  }
  // Values that are not scalars encode as U+FFFD.
  EXPECT_EQ(utf8_encode(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_encode(0x110000), "\xEF\xBF\xBD");
}

TEST(Utf8Test, IllFormedSequencesAreRefused) {
  struct Case {
    std::string bytes;
    const char* label;
  } cases[] = {
      {"\x80", "lone continuation byte"},
      {"\xBF", "lone last continuation byte"},
      {"\xC0\x80", "overlong NUL"},
      {"\xC1\xBF", "overlong two-byte"},
      {"\xE0\x9F\xBF", "overlong three-byte"},
      {"\xF0\x8F\xBF\xBF", "overlong four-byte"},
      {"\xED\xA0\x80", "high surrogate"},
      {"\xED\xBF\xBF", "low surrogate"},
      {"\xF4\x90\x80\x80", "above U+10FFFF"},
      {"\xF5\x80\x80\x80", "lead byte F5"},
      {"\xFF", "byte FF"},
      {"\xC3", "cut after lead byte"},
      {"\xE2\x82", "cut three-byte"},
      {"\xF0\x9F\x98", "cut four-byte"},
      {"\xC3\x41", "lead byte then ASCII"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(utf8_decode(c.bytes, 0)) << c.label;
    EXPECT_FALSE(utf8_valid(c.bytes)) << c.label;
    // Between valid text the fault must still be found, away from the start and with bytes after
    // it. For the cut rows the next byte is then 'o', which must not be taken as a continuation
    // byte.
    EXPECT_FALSE(utf8_valid("ok" + c.bytes + "ok")) << c.label;
  }
  EXPECT_FALSE(utf8_decode("abc", 3)) << "at the end";
  EXPECT_TRUE(utf8_valid(""));
}

// The text has 9 characters in 15 bytes: é takes 2, € 3 and the emoji 4, so index and offset drift
// apart after each of them. The euro sign is character 6 at byte 7, and the emoji after it is
// character 7 at byte 10.
TEST(Utf8Test, CountsAndOffsetsAreInCharacters) {
  const std::string text = "h\xC3\xA9llo \xE2\x82\xAC\xF0\x9F\x98\x80!";  // "héllo €😀!"
  EXPECT_EQ(utf8_count(text), 9u);
  struct Case {
    size_t index;
    size_t offset;
  } cases[] = {{0, 0}, {1, 1}, {2, 3}, {6, 7}, {7, 10}, {8, 14}, {9, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_byte_offset(text, c.index), c.offset) << "index " << c.index;
    EXPECT_EQ(utf8_char_index(text, c.offset), c.index) << "offset " << c.offset;
  }
  // Positions past the end are clamped, the index to 15 bytes and the offset to 9 characters.
  EXPECT_EQ(utf8_byte_offset(text, 100), text.size());
  EXPECT_EQ(utf8_char_index(text, 100), 9u);
  // An offset inside a character counts that character as started.
  EXPECT_EQ(utf8_char_index(text, 2), 2u);

  EXPECT_EQ(utf8_scalars(text),
            (std::vector<char32_t>{U'h', 0xE9, U'l', U'l', U'o', U' ', 0x20AC, 0x1F600, U'!'}));
  EXPECT_EQ(utf8_split_chars("a\xC3\xA9\xE2\x82\xAC"),
            (std::vector<std::string_view>{"a", "\xC3\xA9", "\xE2\x82\xAC"}));
}

// The text is the five bytes 61 E2 82 62 80. The literal is split before b because a hex escape
// takes in every hex digit that follows, so \x82b would be read as one escape.
TEST(Utf8Test, IllFormedBytesCountAsOneCharacterEach) {
  // A cut-off three-byte sequence is two bad bytes, not one character.
  const std::string text = "a\xE2\x82" "b\x80";
  EXPECT_EQ(utf8_count(text), 5u);
  EXPECT_EQ(utf8_scalars(text), (std::vector<char32_t>{U'a', 0xFFFD, 0xFFFD, U'b', 0xFFFD}));
  EXPECT_EQ(utf8_byte_offset(text, 3), 3u);
  EXPECT_EQ(utf8_split_chars(text).size(), 5u);
}

// The ASCII table gives exactly ICU's answers for all 128 characters.
TEST(UnicodePropertiesTest, AsciiTableAgreesWithTheLibrary) {
  for (char32_t cp = 0; cp < 0x80; ++cp) {
    const UChar32 c = static_cast<UChar32>(cp);
    const int numeric = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
    // ICU answers with its own integer type UBool, hence the casts to bool. The code point is
    // printed as a number, since C++20 deletes the stream output of char32_t.
    EXPECT_EQ(uchar_is_white_space(cp), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_alphabetic(cp), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ALPHABETIC))) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_uppercase(cp), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_UPPERCASE))) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_lowercase(cp), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_LOWERCASE))) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_decimal(cp), u_charType(c) == U_DECIMAL_DIGIT_NUMBER) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_digit(cp), numeric == U_NT_DECIMAL || numeric == U_NT_DIGIT) << static_cast<uint32_t>(cp);
    EXPECT_EQ(uchar_is_numeric(cp), numeric != U_NT_NONE) << static_cast<uint32_t>(cp);
  }
}

TEST(UnicodePropertiesTest, Table) {
  struct Case {
    char32_t cp;
    // The last three nest: a decimal character is also a digit, and a digit is also numeric.
    // Superscript two is a digit but not decimal, and one half is numeric only.
    bool space, alpha, upper, lower, decimal, digit, numeric;
    // -1 stands for no decimal value, and it is expected even for digits that are not decimal,
    // such as circled one.
    int value;
    const char* category;
    const char* label;
  } cases[] = {
      {U' ', true, false, false, false, false, false, false, -1, "Zs", "space"},
      {0x85, true, false, false, false, false, false, false, -1, "Cc", "next line"},
      {0xA0, true, false, false, false, false, false, false, -1, "Zs", "no-break space"},
      {0x2003, true, false, false, false, false, false, false, -1, "Zs", "em space"},
      {0x3000, true, false, false, false, false, false, false, -1, "Zs", "ideographic space"},
      {0x1C, false, false, false, false, false, false, false, -1, "Cc", "file separator is not space"},
      {0x200B, false, false, false, false, false, false, false, -1, "Cf", "zero width space is not space"},
      {U'A', false, true, true, false, false, false, false, -1, "Lu", "A"},
      {U'z', false, true, false, true, false, false, false, -1, "Ll", "z"},
      {0xE9, false, true, false, true, false, false, false, -1, "Ll", "e acute"},
      {0x1C5, false, true, false, false, false, false, false, -1, "Lt", "Dz with caron (title case)"},
      {0xAA, false, true, false, true, false, false, false, -1, "Lo", "feminine ordinal: Lo yet Lowercase"},
      {0x2160, false, true, true, false, false, false, true, -1, "Nl", "roman numeral one"},
      {0x4E00, false, true, false, false, false, false, true, -1, "Lo", "CJK one: numeric through Unihan"},
      {U'7', false, false, false, false, true, true, true, 7, "Nd", "ASCII 7"},
      {0x663, false, false, false, false, true, true, true, 3, "Nd", "Arabic-Indic three"},
      {0xFF19, false, false, false, false, true, true, true, 9, "Nd", "fullwidth nine"},
      {0xB2, false, false, false, false, false, true, true, -1, "No", "superscript two"},
      {0x2460, false, false, false, false, false, true, true, -1, "No", "circled one"},
      {0xBD, false, false, false, false, false, false, true, -1, "No", "one half"},
      {0xD800, false, false, false, false, false, false, false, -1, "Cs", "surrogate"},
      {0x110000, false, false, false, false, false, false, false, -1, "Cn", "beyond the code space"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uchar_is_white_space(c.cp), c.space) << c.label;
    EXPECT_EQ(uchar_is_alphabetic(c.cp), c.alpha) << c.label;
    EXPECT_EQ(uchar_is_uppercase(c.cp), c.upper) << c.label;
    EXPECT_EQ(uchar_is_lowercase(c.cp), c.lower) << c.label;
    EXPECT_EQ(uchar_is_decimal(c.cp), c.decimal) << c.label;
    EXPECT_EQ(uchar_is_digit(c.cp), c.digit) << c.label;
    EXPECT_EQ(uchar_is_numeric(c.cp), c.numeric) << c.label;
    EXPECT_EQ(uchar_decimal_value(c.cp), c.value) << c.label;
    EXPECT_EQ(uchar_general_category(c.cp), c.category) << c.label;
  }
}

// Runs through the whole code space, surrogates included, so a character wrongly added fails the
// test as surely as a missing one.
TEST(UnicodePropertiesTest, WhiteSpaceIsExactlyTheListedSet) {
  std::vector<char32_t> expected = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680};
  // Vector equality depends on order, so the expected list has to ascend as the scan does. This
  // range ends at 0x200A because 0x200B, the zero width space, is not white space.
  for (char32_t c = 0x2000; c <= 0x200A; ++c) expected.push_back(c);
  for (char32_t c : {0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) expected.push_back(c);
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (uchar_is_white_space(c)) found.push_back(c);
  }
  EXPECT_EQ(found, expected);
}

// Walks skip a leading ASCII run eight bytes at a time: runs of every length
// around that width, followed by a two-byte character and an ill-formed byte,
// count and convert as the byte-by-byte walk does.
TEST(Utf8Test, AsciiRunsOfEveryLengthBeforeOtherCharacters) {
  // Lengths 0 to 17 cover less than one block of eight, exactly one and two blocks, and each
  // possible remainder after one block.
  for (size_t run = 0; run <= 17; ++run) {
    // After the run come é (2 bytes), one bad byte and z: run + 4 bytes but run + 3 characters.
    // With run = 8 the bad byte is character 9 at byte 10, and z is character 10 at byte 11.
    const std::string text = std::string(run, 'a') + "\xC3\xA9\x80z";
    EXPECT_EQ(utf8_count(text), run + 3) << run;
    EXPECT_EQ(utf8_byte_offset(text, run), run) << run;
    EXPECT_EQ(utf8_byte_offset(text, run + 1), run + 2) << run;
    EXPECT_EQ(utf8_byte_offset(text, run + 2), run + 3) << run;
    EXPECT_EQ(utf8_char_index(text, run + 1), run + 1) << run;  // inside the two-byte character
    EXPECT_EQ(utf8_char_index(text, run + 3), run + 2) << run;
    EXPECT_EQ(utf8_char_index(text, 100), run + 3) << run;
    EXPECT_FALSE(utf8_valid(text)) << run;
    EXPECT_TRUE(utf8_valid(text.substr(0, run + 2))) << run;
    EXPECT_TRUE(all_ascii(text.substr(0, run))) << run;
    // One byte more takes in the lead byte of é. With run = 0 the line above asks about the empty
    // text, which counts as all ASCII.
    EXPECT_FALSE(all_ascii(text.substr(0, run + 1))) << run;
  }
}

// Whole texts are mapped because the result can differ in length from the input (ß becomes SS) and
// can depend on neighbours: a capital sigma lowers to the final form at the end of a word, but not
// when it stands alone.
TEST(CaseMappingTest, WholeTexts) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
    const char* label;
  } cases[] = {
      {utf8_upper, "stra\xC3\x9F" "e", "STRASSE", "sharp s upper-cases to SS"},
      {utf8_upper, "\xEF\xAC\x81", "FI", "fi ligature"},
      {utf8_upper, "\xC5\x89", "\xCA\xBCN", "n preceded by apostrophe"},
      {utf8_upper, "i", "I", "root locale: no dotted capital I"},
      {utf8_upper, "\xC7\x85", "\xC7\x84", "title-case DZ with caron"},
      {utf8_upper, "\xCE\xAC\xCE\xBB", "\xCE\x86\xCE\x9B", "Greek accents kept in the root locale"},
      {utf8_lower, "\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82", "final sigma"},
      {utf8_lower, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 \xCF\x83\xCE\xB1", "final sigma at a word end only"},
      {utf8_lower, "\xCE\xA3", "\xCF\x83", "a lone sigma is not final"},
      {utf8_lower, "\xC4\xB0", "i\xCC\x87", "dotted capital I keeps its dot"},
      {utf8_lower, "I", "i", "root locale: no dotless i"},
      {utf8_lower, "HeLLo W\xC3\x96RLD", "hello w\xC3\xB6rld", "mixed"},
      {utf8_casefold, "Stra\xC3\x9F" "e", "strasse", "sharp s folds to ss"},
      {utf8_casefold, "\xCF\x82", "\xCF\x83", "final sigma folds to sigma"},
      {utf8_upper, "", "", "empty"},
      {utf8_lower, "123 !?", "123 !?", "no cased characters"},
      {utf8_upper, "@AZ[`az{ mixed", "@AZ[`AZ{ MIXED", "ASCII: only the letters change"},
      {utf8_lower, "@AZ[`az{ MIXED", "@az[`az{ mixed", "ASCII: only the letters change"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.label;
}

TEST(CaseMappingTest, IllFormedBytesPassThrough) {
  // FF occurs in no well-formed UTF-8; it is kept as it is rather than replaced by U+FFFD, and the
  // letters on both sides are still mapped.
  EXPECT_EQ(utf8_upper("a\xFF" "b"), "A\xFF" "B");
}

// Results are texts, as one character can become several: ß gives SS in upper case but Ss as a
// title, where only the first letter is a capital.
TEST(CaseMappingTest, SingleCharacters) {
  struct Case {
    char32_t cp;
    const char* upper;
    const char* title;
    const char* label;
  } cases[] = {
      {U'a', "A", "A", "ASCII"},
      {0xDF, "SS", "Ss", "sharp s"},
      {0x1C6, "\xC7\x84", "\xC7\x85", "dz with caron: title differs from upper"},
      {0x1C4, "\xC7\x84", "\xC7\x85", "DZ with caron"},
      {0xFB01, "FI", "Fi", "fi ligature"},
      {U'1', "1", "1", "uncased"},
      {0x1F600, "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "emoji"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uchar_upper_full(c.cp), c.upper) << c.label;
    EXPECT_EQ(uchar_title_full(c.cp), c.title) << c.label;
  }
}

}  // namespace unicode_test
}  // namespace vq
