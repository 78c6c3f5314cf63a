/*
 * Tests EchoStatusText's table of status lines and ProbeRun. ProbeRun takes a target address,
 * reads the payload from the main window's Text2 and sends one echo request through a scripted
 * FakeEcho. It then writes six result boxes, Text3(0) to Text3(5): status line, address as a
 * signed 32-bit number, round-trip time, data size, echoed data and a data pointer. The fakes
 * record what was sent, the timeouts, reply sizes and startup versions passed, the count of
 * sockets started and handles open, and every message box with its callback.
 */
#include "keepalive/probe.h"

#include <gtest/gtest.h>

#include "app/frmmain_layout.h"
#include "support/fake_platform.h"
#include "support/fake_toolkit.h"

namespace tvl::keepalive {
namespace {

// Codes not in the table, including 1, 11024 and the lowest int32, all give the same "unknown  msg
// returned" text with two spaces.
TEST(EchoStatusTextTest, FormsTheLineFromTheTable) {
  const struct {
    std::int32_t code;
    const char* line;
  } cases[] = {
      {0, "0   [ ip success ]"},
      {-1, "-1   [ inet_addr: bad IP format ]"},
      {11001, "11001   [ ip buf too_small ]"},
      {11005, "11005   [ ip dest port unreachable ]"},
      {11010, "11010   [ ip req timed out ]"},
      {11023, "11023   [ ip addr added ]"},
      {11050, "11050   [ ip general failure ]"},
      {11255, "11255   [ ip pending ]"},
      {500, "500   [ ping timeout ]"},
      {1, "1   [ unknown  msg returned ]"},
      {11024, "11024   [ unknown  msg returned ]"},
      {-2147483647 - 1, "-2147483648   [ unknown  msg returned ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(EchoStatusText(c.code), c.line);
}

// One probe run over the main window's own fields, with a scripted echo facility.
class ProbeRunTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order (toolkit_, echo_, form_, fields_), so the form exists
  // before MainWindowProbeFields reads its boxes.
  ProbeRunTest()
      : form_(toolkit_.CreateForm(app::MainWindowSpec())),
        fields_(app::MainWindowProbeFields(*form_)) {}

  // at() throws for an index outside Text3, so a layout with fewer boxes fails the test instead of
  // reading past the end.
  toolkit::TextBox& Text3(int index) { return *fields_.Text3.at(static_cast<std::size_t>(index)); }

  std::vector<std::string> Results() {
    std::vector<std::string> texts;
    for (int i = 0; i < 6; ++i) texts.push_back(Text3(i).Text());
    return texts;
  }

  test::FakeToolkit toolkit_;
  test::FakeEcho echo_;
  std::unique_ptr<toolkit::Form> form_;
  ProbeFields fields_;
};

TEST_F(ProbeRunTest, AReplyFillsEveryField) {
  ProbeRun("30.44.15.20", fields_, echo_, toolkit_);
  ASSERT_EQ(echo_.sent.size(), 1u);
  EXPECT_EQ(echo_.sent[0].payload, "Text1");
  EXPECT_EQ(echo_.timeouts[0], 500u);
  // Each run passes a 500 ms timeout, a 278-byte reply buffer and the startup version 257.
  EXPECT_EQ(echo_.replySizes[0], 278u);
  EXPECT_EQ(echo_.versions, std::vector<std::uint16_t>{257});
  EXPECT_EQ(form_->Get<toolkit::TextBox>("Text1").Text(), "30.44.15.20");
  // The address is read with the first octet in the lowest byte: 30 + 44·256 + 15·65536 + 20·2^24
  // = 336538654. The last expected field adds 28 to 0x00123456.
  const std::int64_t address = 20LL * (1 << 24) + 15 * (1 << 16) + 44 * (1 << 8) + 30;
  EXPECT_EQ(Results(),
            (std::vector<std::string>{"0   [ ip success ]", std::to_string(address), "12 ms",
                                      "5 bytes", "Text1", std::to_string(0x00123456 + 28)}));
  // Both counts back at 0 show that every startup was cleaned up and every handle closed by the
  // end of the run.
  EXPECT_EQ(echo_.started, 0);
  EXPECT_EQ(echo_.open, 0);
  EXPECT_TRUE(toolkit_.boxes.empty());
}

TEST_F(ProbeRunTest, AddressesWithAHighFourthOctetShowNegative) {
  ProbeRun("30.44.15.200", fields_, echo_, toolkit_);
  const std::int64_t unsigned_value = 200LL * (1 << 24) + 15 * (1 << 16) + 44 * (1 << 8) + 30;
  // 200 as the top byte passes 2^31: 3356437534 − 2^32 shows as −938529762.
  EXPECT_EQ(Text3(1).Text(), std::to_string(unsigned_value - (1LL << 32)));
}

TEST_F(ProbeRunTest, ReservedHalfOfTheDataSizeIsPartOfTheNumber) {
  echo_.reserved = 1;
  ProbeRun("30.44.15.20", fields_, echo_, toolkit_);
  // The data size is read as a full 32-bit value whose upper half holds reserved, so reserved 1
  // gives 65536 + 5 = 65541 bytes.
  EXPECT_EQ(Text3(3).Text(), std::to_string(65536 + 5) + " bytes");
}

TEST_F(ProbeRunTest, OutcomesWithoutAReplyKeepTheEchoedDataField) {
  const struct {
    const char* name;
    const char* target;
    std::int32_t status;
    bool noHandle;
    const char* line;
    bool sends;
  } cases[] = {
      {"timeout", "30.44.15.20", 11010, false, "11010   [ ip req timed out ]", true},
      {"letters", "abc", 0, false, "-1   [ inet_addr: bad IP format ]", false},
      {"all bits set", "255.255.255.255", 0, false, "-1   [ inet_addr: bad IP format ]", false},
      {"no handle", "30.44.15.20", 0, true, "11050   [ ip general failure ]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text3(4).SetText("earlier data");
    echo_.sent.clear();
    echo_.status = c.status;
    echo_.noHandle = c.noHandle;
    ProbeRun(c.target, fields_, echo_, toolkit_);
    EXPECT_EQ(echo_.sent.size(), c.sends ? 1u : 0u);
    EXPECT_EQ(Results(),
              (std::vector<std::string>{c.line, "0", "0 ms", "0 bytes", "earlier data", "0"}));
    EXPECT_EQ(echo_.started, 0);
    EXPECT_EQ(echo_.open, 0);
  }
}

TEST_F(ProbeRunTest, AnEmptyPayloadKeepsTheEchoedDataField) {
  // An empty payload is still sent, and the size shows 0, but the echoed-data box keeps its
  // earlier text.
  fields_.Text2.SetText("");
  Text3(4).SetText("earlier data");
  ProbeRun("30.44.15.20", fields_, echo_, toolkit_);
  EXPECT_EQ(echo_.sent.at(0).payload, "");
  EXPECT_EQ(Text3(4).Text(), "earlier data");
  EXPECT_EQ(Text3(3).Text(), "0 bytes");
}

TEST_F(ProbeRunTest, SocketsThatDoNotStartShowOneBoxAndWriteNoResult) {
  echo_.startFails = true;
  ProbeRun("30.44.15.20", fields_, echo_, toolkit_);
  EXPECT_EQ(form_->Get<toolkit::TextBox>("Text1").Text(), "30.44.15.20");
  // The six result boxes keep the "Text1" they were created with, while the target box already
  // holds the address, so the address is written before sockets start.
  EXPECT_EQ(Results(), std::vector<std::string>(6, "Text1"));
  ASSERT_EQ(toolkit_.boxes.size(), 1u);
  EXPECT_EQ(toolkit_.boxes[0].prompt,
            "Windows Sockets for 32 bit Windows environments is not successfully responding.");
  EXPECT_EQ(toolkit_.boxes[0].style, toolkit::vbOKOnly);
  EXPECT_TRUE(echo_.sent.empty());
}

TEST_F(ProbeRunTest, ACleanupFailureIsShownAfterTheFieldsAreWritten) {
  echo_.cleanupFails = true;
  std::vector<std::string> seen;
  // The callback copies the boxes at the moment the box appears, proving the results were written
  // before the cleanup box.
  toolkit_.onMsgBox = [&] { seen = Results(); };
  ProbeRun("30.44.15.20", fields_, echo_, toolkit_);
  ASSERT_EQ(toolkit_.boxes.size(), 1u);
  EXPECT_EQ(toolkit_.boxes[0].prompt, "Windows Sockets error occurred in Cleanup.");
  EXPECT_EQ(toolkit_.boxes[0].style, toolkit::vbExclamation);
  EXPECT_EQ(seen.at(0), "0   [ ip success ]");
  EXPECT_EQ(seen.at(4), "Text1");
}

}  // namespace
}  // namespace tvl::keepalive
