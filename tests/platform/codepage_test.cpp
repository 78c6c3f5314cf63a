/*
 * Tests the conversions between single-byte ANSI text, UTF-16 and UTF-8. A round trip over all 256
 * byte values comes first, then table-driven cases for each direction, each case's label naming
 * the generated test. A character the code page lacks becomes one '?', whether it is a surrogate
 * pair or a lone surrogate. Malformed UTF-8 becomes U+FFFD.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace tvl::platform {
namespace {

using std::string_literals::operator""s;

// Each byte must map to exactly one UTF-16 unit, so the wide size is 256, and both return paths
// (direct, and through UTF-8) must give back the same bytes, byte 0 included.
TEST(Codepage, EveryAnsiByteHasOneWideCharacterAndComesBack) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

// The label becomes the test name through the lambda passed to INSTANTIATE_TEST_SUITE_P, so labels
// must be unique and valid test-name characters.
struct AnsiCase {
  const char* label;
  std::string ansi;
  std::u16string wide;
};

class AnsiToWideTest : public testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiToWideTest, Converts) { EXPECT_EQ(AnsiToWide(GetParam().ansi), GetParam().wide); }

// The Nul case needs the s suffix so the embedded NUL stays in both strings. The UndefinedBytes
// case expects each such byte to map to the code point of the same number, e.g. 0x81 to U+0081.
INSTANTIATE_TEST_SUITE_P(Table, AnsiToWideTest,
                         testing::Values(AnsiCase{"Ascii", "Text1", u"Text1"},
                                         AnsiCase{"Nul", "a\0b"s, u"a\0b"s},
                                         AnsiCase{"Euro", "\x80", u"\u20ac"},
                                         AnsiCase{"YDiaeresis", "\x9F", u"\u0178"},
                                         AnsiCase{"Latin1Half", "J\xFCrgen", u"J\u00fcrgen"},
                                         AnsiCase{"UndefinedBytes", "\x81\x8D\x8F\x90\x9D",
                                                  u"\u0081\u008d\u008f\u0090\u009d"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct WideCase {
  const char* label;
  std::u16string wide;
  std::string ansi;
};

class WideToAnsiTest : public testing::TestWithParam<WideCase> {};

TEST_P(WideToAnsiTest, Converts) { EXPECT_EQ(WideToAnsi(GetParam().wide), GetParam().ansi); }

// "?\xF3" "d?" is split because \xF3d would be read as one hex escape. The surrogate cases show
// one '?' per character: the pair for U+1F600 gives a single '?', and so does each unpaired
// surrogate.
INSTANTIATE_TEST_SUITE_P(Table, WideToAnsiTest,
                         testing::Values(WideCase{"Euro", u"5\u20ac", "5\x80"},
                                         WideCase{"OutsideTheCodePage", u"\u0141\u00f3d\u017a",
                                                  "?\xF3"
                                                  "d?"},
                                         WideCase{"SurrogatePairIsOneCharacter", u"a\U0001F600b",
                                                  "a?b"},
                                         WideCase{"UnpairedHighSurrogateAtEnd", u"a\xD83D"s, "a?"},
                                         WideCase{"UnpairedLowSurrogate", u"\xDE00z"s, "?z"},
                                         WideCase{"Replacement", u"\ufffd", "?"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct Utf8Case {
  const char* label;
  std::string utf8;
  std::u16string wide;
};

class Utf8ToWideTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWideTest, ReplacesEachMalformedSequence) {
  EXPECT_EQ(Utf8ToWide(GetParam().utf8), GetParam().wide);
}

// A sequence cut off at the end gives one U+FFFD. Overlong, encoded-surrogate and above-range
// sequences give one per byte, e.g. F4 90 80 80 gives four. A lead byte followed by ASCII loses
// only the lead, so the x survives.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWideTest,
    testing::Values(Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                    Utf8Case{"TruncatedAtEnd", "a\xE2\x82", u"a\ufffd"},
                    Utf8Case{"Overlong",
                             "a\xC0\xAF"
                             "b",
                             u"a\ufffd\ufffdb"},
                    Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},
                    Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
                    Utf8Case{"StrayContinuation", "\x80x", u"\ufffdx"},
                    Utf8Case{"LeadFollowedByAscii", "\xC3x", u"\ufffdx"}),
    [](const auto& info) { return std::string(info.param.label); });

// Relies on narrow literals being UTF-8. In the second check, the letter outside the code page and
// the lone byte FF both become '?'. A lone high surrogate becomes U+FFFD in UTF-8. The last check
// round-trips one character each of 1, 2, 3 and 4 UTF-8 bytes.
TEST(Codepage, Utf8AndAnsi) {
  EXPECT_EQ(Utf8ToAnsi("J\u00fcrgen"), "J\xFCrgen");
  EXPECT_EQ(AnsiToUtf8("J\xFCrgen"), "J\u00fcrgen");
  EXPECT_EQ(Utf8ToAnsi("Dvo\u0159\u00e1k \xFF"), "Dvo?\xE1k ?");
  EXPECT_EQ(WideToUtf8(u"\xD800x"s), "\uFFFDx");
  EXPECT_EQ(WideToUtf8(Utf8ToWide("a\u00e9\u20ac\U0001F600")), "a\u00e9\u20ac\U0001F600");
}

}  // namespace
}  // namespace tvl::platform
