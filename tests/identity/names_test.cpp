/*
 * Checks LoggedInUserName, LocalComputerName and TrimAtNul against a FakeSystemInfo whose fields
 * script what the system calls write into the buffer and what they return, and which records the
 * buffer size each call was given. The user-name lookup keeps the text up to the first NUL, and it
 * yields "" whenever the call fails or the name does not fit. The computer-name lookup does not
 * look at the call's result. It yields nothing only when the buffer holds no NUL.
 */
#include "identity/names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_platform.h"

namespace tvl::identity {
namespace {

using test::FakeSystemInfo;

struct UserCase {
  const char* label;
  std::optional<std::string> name;
  std::string shown;
};

class LoggedInUserNameTest : public testing::TestWithParam<UserCase> {};

TEST_P(LoggedInUserNameTest, ShowsTheNameUpToItsNul) {
  FakeSystemInfo system;
  system.user = GetParam().name;
  EXPECT_EQ(LoggedInUserName(system), GetParam().shown);
  // The size handed in is 15 on every run, so 14 characters plus the NUL is the longest name that
  // comes back, and "abcdefghijklmno" (15) gives "".
  EXPECT_EQ(system.userSizeSeen, 15u);
}

// "OutsideTheCodePage" shows that a character the code page lacks comes back as '?'.
// "FourteenAnsiCharacters" shows that the limit counts code-page bytes, not UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Names, LoggedInUserNameTest,
    testing::Values(
        UserCase{"Short", "root", "root"},  // the buffer comes back as "root", NUL, 10 blanks
        UserCase{"FourteenCharacters", "abcdefghijklmn", "abcdefghijklmn"},
        UserCase{"FifteenCharactersDoNotFit", "abcdefghijklmno", ""}, UserCase{"Empty", "", ""},
        UserCase{"LookupFails", std::nullopt, ""},
        UserCase{"Latin1RoundTrip", "J\u00fcrgen", "J\u00fcrgen"},
        // 14 characters in the code page, though 16 bytes in UTF-8: still fits.
        UserCase{"FourteenAnsiCharacters", "\u00c5sa-\u00d6berg-xyz", "\u00c5sa-\u00d6berg-xyz"},
        UserCase{"OutsideTheCodePage", "Dvo\u0159\u00e1k", "Dvo?\u00e1k"}),
    [](const auto& info) { return std::string(info.param.label); });

// The fake still writes "root" into the buffer, so the empty result comes only from the return
// value 2 not being taken as success.
TEST(LoggedInUserName, OnlyAResultOfExactlyOneCounts) {
  class TwoSystemInfo : public FakeSystemInfo {
    int GetUserNameA(char* lpBuffer, std::uint32_t* pcbBuffer) override {
      FakeSystemInfo::GetUserNameA(lpBuffer, pcbBuffer);
      return 2;
    }
  } system;
  system.user = "root";
  EXPECT_EQ(LoggedInUserName(system), "");
}

struct ComputerCase {
  const char* label;
  std::string written;
  int result;
  std::optional<std::string> name;
};

class LocalComputerNameTest : public testing::TestWithParam<ComputerCase> {};

TEST_P(LocalComputerNameTest, FindsTheFirstNul) {
  FakeSystemInfo system;
  system.computerBytes = GetParam().written;
  system.computerResult = GetParam().result;
  EXPECT_EQ(LocalComputerName(system), GetParam().name);
  // A 255-byte buffer takes "LongestThatFits" (254 'h' plus NUL). "NoNulEvenOnSuccess" fills all
  // 255 bytes with 'x' and gives nullopt although the result is 1.
  EXPECT_EQ(system.computerSizeSeen, 255u);
}

using std::string_literals::operator""s;

// "ResultIsNotLookedAt" returns 0 yet yields "HOST", because only the NUL decides. "AnsiText"
// expects byte 0xFC to come out as UTF-8 "ü".
INSTANTIATE_TEST_SUITE_P(
    Names, LocalComputerNameTest,
    testing::Values(ComputerCase{"Plain", "WORKSTATION\0"s, 1, "WORKSTATION"},
                    ComputerCase{"LongestThatFits", std::string(254, 'h') + '\0', 1,
                                 std::string(254, 'h')},
                    ComputerCase{"Empty", "\0"s, 1, ""},
                    ComputerCase{"ResultIsNotLookedAt", "HOST\0"s, 0, "HOST"},
                    ComputerCase{"CutAtFirstNul", "HOST\0JUNK\0"s, 1, "HOST"},
                    ComputerCase{"AnsiText", "M\xFCnchen-PC\0"s, 1, "M\u00fcnchen-PC"},
                    ComputerCase{"BufferLeftAsItWas", "", 0, std::nullopt},
                    ComputerCase{"NoNulEvenOnSuccess", std::string(255, 'x'), 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// The cut is made on UTF-16 views: it stops at the first NUL, or at the view's end when there is
// none.
TEST(TrimAtNul, KeepsWhatComesBeforeTheFirstNul) {
  using std::string_literals::operator""s;
  EXPECT_EQ(TrimAtNul(u"name\0          "s), u"name");
  EXPECT_EQ(TrimAtNul(u"\0name"s), u"");
  EXPECT_EQ(TrimAtNul(u""), u"");
  EXPECT_EQ(TrimAtNul(u"no nul at all"), u"no nul at all");
  // A view that stops short of its storage's NUL ends at the view's end.
  const std::u16string storage = u"abcdef";
  EXPECT_EQ(TrimAtNul(std::u16string_view(storage).substr(0, 3)), u"abc");
}

}  // namespace
}  // namespace tvl::identity
