/*
 * Tests platform::ReplaceFileContents, which returns an empty string on success and the system's
 * reason text on failure. The file's content is replaced whole, its permissions are kept, and a
 * symbolic link is followed to its target; a failed call leaves no file behind. Two further checks
 * cover SaveOptions reporting a vanished directory by throwing WriteError, and InputFile accepting
 * regular files only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/files.h"
#include "settings/options_files.h"
#include "settings/working_directory.h"

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public settings_tests::InWorkingDirectory {};

TEST_F(ReplaceFile, ReplacesTheWholeContentAndKeepsThePermissions) {
  // A file that does not exist yet is created; the empty reason means success.
  EXPECT_EQ(ReplaceFileContents("a.inf", "first"), "");
  EXPECT_EQ(Get("a.inf"), "first");

  Put("b.inf", std::string(10'000, 'x'));
  fs::permissions("b.inf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Ten thousand bytes become five, so no tail of the old content may remain.
  EXPECT_EQ(ReplaceFileContents("b.inf", "short"), "");
  EXPECT_EQ(Get("b.inf"), "short");
  EXPECT_EQ(fs::status("b.inf").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // An empty content is allowed and leaves an empty file.
  EXPECT_EQ(ReplaceFileContents("b.inf", ""), "");
  EXPECT_EQ(Get("b.inf"), "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.inf", "b.inf"}));
}

TEST_F(ReplaceFile, ReplacesTheFileASymbolicLinkNames) {
  fs::create_directory("elsewhere");
  Put("elsewhere/real.inf", "old");
  fs::create_symlink("elsewhere/real.inf", "link.inf");
  EXPECT_EQ(ReplaceFileContents("link.inf", "new"), "");
  // The link itself stays a link, and only its target is rewritten.
  EXPECT_TRUE(fs::is_symlink("link.inf"));
  EXPECT_EQ(Get("elsewhere/real.inf"), "new");
  // Nothing temporary is left beside the target either.
  EXPECT_EQ(Entries("elsewhere"), std::set<std::string>{"real.inf"});
}

TEST_F(ReplaceFile, FailureGivesTheReasonAndLeavesNothingBehind) {
  fs::create_directory("dir.inf");
  Put("plain", "keep");
  const auto before = Entries();
  struct Case {
    const char* path;
    const char* reason;
  };
  // Each failure is a different way the path cannot be opened, including the empty path.
  const Case cases[] = {
      {"dir.inf", "Is a directory"},
      {"plain/x.inf", "Not a directory"},
      {"missing/x.inf", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceFileContents(c.path, "bytes"), c.reason) << c.path;
  }
  EXPECT_EQ(Entries(), before);
  // The directory that stood in the way gets no file inside it, and the plain file is untouched.
  EXPECT_TRUE(fs::is_empty("dir.inf"));
  EXPECT_EQ(Get("plain"), "keep");
}

// Only where the current directory can be removed while in use.
TEST_F(ReplaceFile, SavingInAVanishedDirectoryNamesTheFileAndTheReason) {
  // Removes the fixture's directory while it is still the current directory.
  fs::remove(Dir());
  EXPECT_THROW(
      {
        try {
          settings::SaveOptions(0, 0);
        } catch (const settings::WriteError& error) {
          EXPECT_STREQ(error.what(),
                       "Could not save the settings file \"defaults.inf\": No such file or "
                       "directory");
          // Rethrows so that EXPECT_THROW also checks the exception's type after the message is
          // compared.
          throw;
        }
      },
      settings::WriteError);
}

TEST_F(ReplaceFile, InputFileOpensRegularFilesOnly) {
  Put("f", "abc");
  fs::create_directory("d");
  std::optional<InputFile> file = InputFile::Open("f");
  ASSERT_TRUE(file.has_value());
  char buffer[8];
  // Read returns the count of bytes read, here all 3; the next Read returns 0 at end of file.
  EXPECT_EQ(file->Read(buffer), 3u);
  EXPECT_EQ(file->Read(buffer), 0u);
  EXPECT_FALSE(InputFile::Open("d").has_value());
  EXPECT_FALSE(InputFile::Open("missing").has_value());
  // A device file is refused as well, not only directories and missing paths.
  EXPECT_FALSE(InputFile::Open("/dev/null").has_value());
}

}  // namespace
}  // namespace tvl::platform
