/*
 * Tests the settings and notice-marker files end to end in the fixture's working directory.
 * RestoreOptions reads values into one ValueHolder and hands them to the two check boxes.
 * NoticeDue then judges that same holder, and SaveOptions and WriteNoticeMarker write the two
 * files. Because the holder is shared, a value left by the settings read can decide the notice
 * when the marker read fails, so Load keeps that order. Most tests are tables whose rows remove
 * the files first, so one row's files never reach the next.
 */
#include "settings/options_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/fake_toolkit.h"
#include "support/result_assertions.h"
#include "support/system_reason.h"
#include "support/test_user.h"
#include "support/working_directory.h"

namespace tvl::settings {
namespace {

namespace fs = std::filesystem;
using test::InWorkingDirectory;
using namespace std::string_literals;

// Builds a fake check box under the given name whose value starts at `value`, so a test can see
// whether a read changed it.
test::FakeCheckBox MakeBox(std::string_view name, std::int16_t value) {
  return test::FakeCheckBox(
      toolkit::ControlSpec{.name = name, .kind = toolkit::ControlKind::CheckBox, .value = value});
}

class OptionsFiles : public InWorkingDirectory {
 protected:
  // A start: RestoreOptions, then NoticeDue with the same holder.
  struct Start {
    std::int16_t check2;
    std::int16_t check1;
    bool notice;
  };
  // `before` is the value both boxes hold before the read; rows use it to tell a refused value
  // (box unchanged) from a value converted to 0.
  Start Load(std::int16_t before = 0) {
    ValueHolder holder;
    auto check2 = MakeBox("Check2", before);
    auto check1 = MakeBox("Check1", before);
    // Check2 is passed first and takes the first value read; the second value goes to Check1.
    RestoreOptions(holder, check2, check1);
    // Must run after RestoreOptions on the same holder: with no usable marker, the notice depends
    // on what the settings read left behind.
    const bool notice = NoticeDue(holder);
    return {check2.Value(), check1.Value(), notice};
  }
};

TEST_F(OptionsFiles, RestoreOptionsGivesTheFirstValueToCheck2AndTheSecondToCheck1) {
  struct Case {
    std::optional<std::string> settings;  // nothing: no file
    std::int16_t check2;
    std::int16_t check1;
    std::int16_t before = 0;  // both boxes before the read
  };
  // Traces: "1\r\n" gives 1 and 1, because the second read fails and the holder still holds "1".
  // "5" and "-1" are refused and leave the box at 0, while "2" is kept. "1.5" and "2.5" both round
  // half to even to 2. "\"1,0\",1" keeps the quoted comma, so that value fails to convert.
  const Case cases[] = {
      {std::nullopt, 0, 0},
      {" 1 \r\n 1 \r\n1\r\n1\r\n", 1, 1},
      {" 1 \r\n 0 \r\n1\r\n1\r\n", 1, 0},
      {"1\r\n0\r\n", 1, 0},
      {"1,0\r\n", 1, 0},
      {"1\r\n", 1, 1},
      {"2", 2, 2},
      {"", 0, 0},
      {"\r\n1\r\n", 0, 1},
      {"2\r\n0\r\n", 2, 0},
      {"5\r\n1\r\n", 0, 1},
      {"-1\r\n1\r\n", 0, 1},
      {"40000\r\n1\r\n", 0, 1},
      {"yes\r\n1\r\n", 0, 1},
      {"1\r\ndone\r\n", 1, 0},
      {"0.5\r\n1\r\n", 0, 1},
      {"1.5\r\n0\r\n", 2, 0},
      {"2.5\r\n0\r\n", 2, 0},
      {"1\n1\n", 1, 1},
      {"1\r0\r", 1, 0},
      {"\" 1 \",\"0\"\r\n", 1, 0},
      {"\"1,0\",1\r\n", 0, 1},
      {"1,0,junk,junk,more\r\n", 1, 0},
      {"\x01\xff\x00\x02\r\n\x80"s, 0, 0},
      // A box keeps its value when the value does not convert or is refused...
      {"yes\r\n7\r\n", 1, 1, 1},
      // ...but a missing or empty value converts from the empty holder to 0.
      {std::nullopt, 0, 0, 1},
      {"\r\n\r\n", 0, 0, 1},
  };
  for (const auto& c : cases) {
    // Removing a missing file just returns false, so this is safe on the first row and clears what
    // the previous row wrote.
    fs::remove(kSettingsFile);
    if (c.settings) Put(kSettingsFile, *c.settings);
    const Start start = Load(c.before);
    EXPECT_EQ(start.check2, c.check2) << ::testing::PrintToString(c.settings);
    EXPECT_EQ(start.check1, c.check1) << ::testing::PrintToString(c.settings);
  }
}

TEST_F(OptionsFiles, NoticeIsDueUnlessTheHolderEndsUpHoldingDone) {
  struct Case {
    std::optional<std::string> settings;
    std::optional<std::string> marker;
    bool notice;
  };
  // The exact bytes SaveOptions writes for 1 and 1, as the writer test shows; they never leave
  // "done" in the holder.
  const std::string both = " 1 \r\n 1 \r\n1\r\n1\r\n";
  // Only the bare word done counts, case-sensitive. Quotes, surrounding blanks and anything after
  // the first value are dropped. With "1\r\ndone\r\n" and an empty marker, the marker read fails,
  // so the holder keeps "done" and no notice is due. A marker of "\r\n" reads an empty value,
  // which replaces it.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, "done\r\n", false},
      {std::nullopt, "done", false},
      {std::nullopt, "\"done\"\r\n", false},
      {std::nullopt, "  done  \r\n", false},
      {std::nullopt, "done,default\r\n", false},
      {std::nullopt, "Done\r\n", true},
      {std::nullopt, "done.\r\n", true},
      {std::nullopt, "default\r\n", true},
      {std::nullopt, "", true},
      {both, std::nullopt, true},
      {both, "done\r\n", false},
      // The holder carries the settings file's second value over to a marker read that fails.
      {"1\r\ndone\r\n", std::nullopt, false},
      {"1\r\ndone\r\n", "", false},
      {"done\r\n", std::nullopt, false},
      {"1\r\ndone\r\n", "default\r\n", true},
      {"1\r\ndone\r\n", "\r\n", true},
  };
  for (const auto& c : cases) {
    fs::remove(kSettingsFile);
    fs::remove(kMarkerFile);
    if (c.settings) Put(kSettingsFile, *c.settings);
    if (c.marker) Put(kMarkerFile, *c.marker);
    EXPECT_EQ(Load().notice, c.notice)
        << ::testing::PrintToString(c.settings) << " / " << ::testing::PrintToString(c.marker);
  }
}

TEST_F(OptionsFiles, WritersProduceExactBytes) {
  struct Case {
    std::int16_t check2;
    std::int16_t check1;
    std::string bytes;
  };
  const Case cases[] = {
      {1, 0, "\x20\x31\x20\r\n\x20\x30\x20\r\n1\r\n1\r\n"},
      {1, 1, " 1 \r\n 1 \r\n1\r\n1\r\n"},
      {0, 2, " 0 \r\n 2 \r\n1\r\n1\r\n"},
      {-1, -32768, "-1 \r\n-32768 \r\n1\r\n1\r\n"},
  };
  // An old file far longer than any case's output: the exact comparison proves the writer
  // truncates instead of overwriting only the start.
  Put(kSettingsFile, std::string(500, 'x'));
  // Each row overwrites the file the previous row wrote. From the readable rows, a value with no
  // sign gets a leading blank, each value is followed by a blank, and the two fixed "1" lines
  // follow.
  for (const auto& c : cases) {
    EXPECT_TRUE(test::Succeeded(SaveOptions(c.check2, c.check1)));
    EXPECT_EQ(Get(kSettingsFile), c.bytes);
  }
  EXPECT_TRUE(test::Succeeded(WriteNoticeMarker("done")));
  EXPECT_EQ(Get(kMarkerFile), "done\r\n");
  EXPECT_TRUE(test::Succeeded(WriteNoticeMarker("default")));
  EXPECT_EQ(Get(kMarkerFile), "default\r\n");
  // No temporary or extra file is left next to the two files.
  EXPECT_EQ(Entries(), (std::set<std::string>{"defaults.inf", "showwarning.inf"}));
}

TEST_F(OptionsFiles, SavedOptionsComeBackAtTheNextStart) {
  for (std::int16_t check2 = 0; check2 <= 2; ++check2) {
    for (std::int16_t check1 = 0; check1 <= 2; ++check1) {
      // ASSERT, since reading back after a failed save would only repeat the failure.
      ASSERT_TRUE(test::Succeeded(SaveOptions(check2, check1)));
      const Start start = Load();
      EXPECT_EQ(start.check2, check2);
      EXPECT_EQ(start.check1, check1);
      // The saved layout never puts "done" in the holder, and no marker is written, so the notice
      // stays due.
      EXPECT_TRUE(start.notice);
    }
  }
}

TEST_F(OptionsFiles, FailedWriteNamesTheFileAndTheReasonAndKeepsTheDirectoryClean) {
  // A directory under each file's name makes both writes fail.
  fs::create_directory(kSettingsFile);
  fs::create_directory(kMarkerFile);
  // Snapshot of the directory, so the last check can prove a failed write leaves no partial or
  // temporary file.
  const auto before = Entries();
  const Status settings = SaveOptions(1, 1);
  EXPECT_FALSE(settings.Ok());
  EXPECT_TRUE(test::EndsInSystemReason(
      settings.Error(),
      "Could not save the settings file \"" + FullName(kSettingsFile) + "\": ", "Is a directory"));
  const Status marker = WriteNoticeMarker("done");
  EXPECT_FALSE(marker.Ok());
  EXPECT_TRUE(test::EndsInSystemReason(
      marker.Error(), "Could not save the notice marker file \"" + FullName(kMarkerFile) + "\": ",
      "Is a directory"));
  EXPECT_EQ(Entries(), before);
}

// A folder that takes no new file: a settings file the user may write is written in place, one
// the user may not write is a failed write that keeps the old file.
TEST_F(OptionsFiles, WritesInAReadOnlyDirectoryAsUser) {
  // Root ignores permission bits, so the failure this test expects would not happen.
  if (test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsUser;
  Put(kSettingsFile, " 1 \r\n 1 \r\n1\r\n1\r\n");
  Put(kMarkerFile, "done\r\n");
  fs::permissions(kMarkerFile, fs::perms::owner_read);
  // Owner read and search only: new files cannot be created in the directory, but existing
  // writable files can still be opened.
  fs::permissions(Dir(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(test::Succeeded(SaveOptions(0, 1)));
  EXPECT_EQ(Get(kSettingsFile), " 0 \r\n 1 \r\n1\r\n1\r\n");
  EXPECT_TRUE(test::FailedWith(WriteNoticeMarker("default"),
                               "Could not save the notice marker file \"" + FullName(kMarkerFile) +
                                   "\": Permission denied"));
  // The refused marker write keeps the old marker's bytes.
  EXPECT_EQ(Get(kMarkerFile), "done\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"defaults.inf", "showwarning.inf"}));
}

TEST_F(OptionsFiles, DirectoriesInPlaceOfTheFilesReadAsMissingFiles) {
  fs::create_directory(kSettingsFile);
  fs::create_directory(kMarkerFile);
  // Both boxes start at 1; unreadable files leave the holder empty, which converts to 0, so both
  // end at 0 and the notice is due.
  const Start start = Load(1);
  EXPECT_EQ(start.check2, 0);
  EXPECT_EQ(start.check1, 0);
  EXPECT_TRUE(start.notice);
}

TEST_F(OptionsFiles, HugeFilesAreReadOnlyAsFarAsTheValuesGo) {
  constexpr std::uintmax_t kOneGiB = std::uintmax_t{1} << 30;
  Put(kSettingsFile, "1\r\n2\r\n");  // then a gigabyte of NULs: values 3 and 4 fail
  // resize_file extends the file with zero bytes. The test finishes quickly only because reads
  // stop at the scan bound instead of walking the whole gigabyte.
  fs::resize_file(kSettingsFile, kOneGiB);
  Put(kMarkerFile, "");
  fs::resize_file(kMarkerFile, kOneGiB);
  // The all-NUL marker gives only a failing read, so the holder keeps the settings file's last
  // value and the notice stays due.
  const Start start = Load();
  EXPECT_EQ(start.check2, 1);
  EXPECT_EQ(start.check1, 2);
  EXPECT_TRUE(start.notice);
}

// Nothing past a file's first MiB counts: a value completed only beyond it fails its read, and the
// holder keeps what it had.
TEST_F(OptionsFiles, ValuesPastTheFirstMiBAreNotRead) {
  const std::string mib(std::size_t{1} << 20, ' ');
  struct Case {
    std::string settings;
    std::optional<std::string> marker;
    Start start;
  };
  // Row 1: "0" ends past the first MiB, so the read fails and check1 keeps the holder's "1". Row
  // 3: check1 gets "done", which does not convert and leaves 0; the marker read fails, so "done"
  // stays and no notice is due. Row 4: "done" lies inside the bound, and the blanks after it do
  // not matter.
  const Case cases[] = {
      {"1\r\n" + mib + "0\r\n", std::nullopt, {1, 1, true}},
      {"2\r\n0\r\n", mib + "done\r\n", {2, 0, true}},
      {"1\r\ndone\r\n", mib + "default\r\n", {1, 0, false}},
      {"1\r\n0\r\n", "done\r\n" + mib, {1, 0, false}},
  };
  for (const auto& c : cases) {
    fs::remove(kSettingsFile);
    fs::remove(kMarkerFile);
    Put(kSettingsFile, c.settings);
    if (c.marker) Put(kMarkerFile, *c.marker);
    const Start start = Load();
    // Only the first 12 bytes go into the trace, so a failure does not print a MiB of blanks.
    SCOPED_TRACE(c.settings.substr(0, 12) + " / " + (c.marker ? c.marker->substr(0, 12) : "none"));
    EXPECT_EQ(start.check2, c.start.check2);
    EXPECT_EQ(start.check1, c.start.check1);
    EXPECT_EQ(start.notice, c.start.notice);
  }
}

}  // namespace
}  // namespace tvl::settings
