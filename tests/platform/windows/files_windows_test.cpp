// Files on Windows: the whole-file replacement keeps the bytes exactly (CR LF too), leaves
// nothing behind and names the system's reason when it fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "settings/options_files.h"
#include "support/result_assertions.h"
#include "support/working_directory.h"

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

class WindowsFiles : public test::InWorkingDirectory {};

// Each content replaces the one before it whole, longer or shorter, line ends as they are.
TEST_F(WindowsFiles, ReplacesTheWholeContentByteForByte) {
  for (const std::string& bytes : {std::string("1\r\n0\r\n"), std::string(10'000, 'x'),
                                   std::string("line\nalone\r\n\r"), std::string()}) {
    EXPECT_TRUE(test::Succeeded(ReplaceFileContents("a.inf", bytes)));
    EXPECT_EQ(Get("a.inf"), bytes);
  }
  EXPECT_EQ(Entries(), std::set<std::string>{"a.inf"});
}

TEST_F(WindowsFiles, PathsAreWide) {
  const std::string name =
      "gr\xC3\xBC\xC3\x9F"
      "e-\xE2\x82\xAC.inf";  // UTF-8
  EXPECT_TRUE(test::Succeeded(ReplaceFileContents(name, "abc")));
  std::optional<InputFile> file = InputFile::Open(name);
  ASSERT_TRUE(file.has_value());
  char buffer[8];
  EXPECT_EQ(file->Read(buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(WindowsFiles, FailureGivesAReasonAndLeavesNothingBehind) {
  fs::create_directory("dir.inf");
  Put("plain", "keep");
  Put("read-only.inf", "old");
  fs::permissions("read-only.inf", fs::perms::owner_read);
  const auto before = Entries();
  for (const char* path : {"dir.inf", "missing\\x.inf", "", "read-only.inf"}) {
    const Status replaced = ReplaceFileContents(path, "bytes");
    EXPECT_FALSE(replaced.Ok()) << path;
    EXPECT_FALSE(replaced.Error().empty()) << path << ": no reason";
  }
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(fs::is_empty("dir.inf"));
  EXPECT_EQ(Get("plain"), "keep");
  EXPECT_EQ(Get("read-only.inf"), "old");
  fs::permissions("read-only.inf", fs::perms::owner_all);  // so that it can be cleaned up
}

// The message names the file with its drive and folders, in the system's own form, and the
// system's reason; the program's folder is where it was started.
TEST_F(WindowsFiles, AFailedSaveNamesTheWholePathAndTheReason) {
  const std::string folder = fs::current_path().string();
  fs::create_directories("Program Files\\Tarvolink");
  fs::current_path("Program Files\\Tarvolink");
  fs::create_directory(settings::kSettingsFile);
  ASSERT_GT(folder.size(), 3u);
  ASSERT_EQ(folder.substr(1, 2), ":\\") << folder;
  ASSERT_EQ(folder.find('/'), std::string::npos) << folder;
  EXPECT_TRUE(test::FailedWith(settings::SaveOptions(1, 1),
                               "Could not save the settings file \"" + folder +
                                   "\\Program Files\\Tarvolink\\defaults.inf\": Access denied"));
}

// Files on disk only (the common cases are in input_file_test.cpp): no device.
TEST_F(WindowsFiles, InputFileRefusesDevices) {
  EXPECT_FALSE(InputFile::Open("NUL").has_value());
  EXPECT_FALSE(InputFile::Open("CON").has_value());
}

}  // namespace
}  // namespace tvl::platform
