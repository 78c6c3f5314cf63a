/*
 * Tests the Linux start-at-login support. AutostartEntryText turns a launcher path into
 * desktop-entry text, and the table of cases checks how the Exec line quotes and escapes it.
 * MakeStartAtLogin(config folder, program folder) gives an object whose Enable writes
 * config/autostart/tarvolink.desktop and whose Disable removes it. Each call returns a LoginEntry
 * holding that path and whether an entry was there before. The fixture makes a unique temporary
 * base holding a launcher script in a folder whose name has a space. Further tests cover a symlink
 * at the entry and failures from a missing launcher, a blocked folder and an empty home.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/linux/start_at_login_linux.h"

namespace tvl::platform::linux_session {
namespace {

namespace fs = std::filesystem;

// Returns the first line that begins with "Exec=", or the empty string if there is none, so a test
// can compare that line alone.
std::string ExecLine(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("Exec=")) return line;
  }
  return "";
}

struct ExecCase {
  std::string launcher;
  std::string exec;  // the Exec line as the file holds it
};

class AutostartExecTest : public ::testing::TestWithParam<ExecCase> {};

// The path comes back whole from the file's escapes and the Exec line's quoting rules.
TEST_P(AutostartExecTest, TheExecLineStartsTheLauncherAtItsPath) {
  const Result<std::string> text = AutostartEntryText(GetParam().launcher);
  ASSERT_TRUE(text) << text.Error();
  EXPECT_EQ(ExecLine(*text), GetParam().exec);
  EXPECT_TRUE(text->starts_with("[Desktop Entry]\nType=Application\nName=Tarvolink\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecTest,
    ::testing::Values(
        ExecCase{"/usr/libexec/tarvolink/tarvolink-launch",
                 "Exec=/usr/libexec/tarvolink/tarvolink-launch"},
        ExecCase{"/home/ann/My Programs/tarvolink-launch",
                 "Exec=\"/home/ann/My Programs/tarvolink-launch\""},
        ExecCase{"/opt/a$HOME/tarvolink-launch", "Exec=\"/opt/a\\\\$HOME/tarvolink-launch\""},
        ExecCase{"/opt/say \"hi\"/tarvolink-launch",
                 "Exec=\"/opt/say \\\\\"hi\\\\\"/tarvolink-launch\""},
        ExecCase{"/opt/back\\slash/tarvolink-launch",
                 "Exec=\"/opt/back\\\\\\\\slash/tarvolink-launch\""},
        ExecCase{"/opt/`id`;rm/tarvolink-launch", "Exec=\"/opt/\\\\`id\\\\`;rm/tarvolink-launch\""},
        ExecCase{"/opt/100%f/tarvolink-launch", "Exec=/opt/100%%f/tarvolink-launch"}));

// A line break would let the path add a line of its own to the entry, such as a second Exec line,
// so the text is refused with an error naming the control character.
TEST(AutostartEntryTest, RefusesAPathWithALineBreak) {
  const Result<std::string> text = AutostartEntryText("/opt/x\nExec=/bin/sh/tarvolink-launch");
  ASSERT_FALSE(text);
  EXPECT_NE(text.Error().find("control character"), std::string::npos) << text.Error();
}

class StartAtLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // create_directory returns false when the name already exists, so the loop draws names until
    // it makes a folder of its own.
    do {
      base_ = fs::temp_directory_path() / ("tvl-autostart-" + std::to_string(random()));
    } while (!fs::create_directory(base_));
    // The space in the folder name means the expected Exec line below is quoted.
    programs_ = base_ / "program dir";
    fs::create_directories(programs_);
    std::ofstream(programs_ / "tarvolink-launch") << "#!/bin/sh\n";
    fs::permissions(programs_ / "tarvolink-launch", fs::perms::owner_all);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing when the base is partly gone.
    fs::remove_all(base_, ignored);
  }
  fs::path base_;
  fs::path programs_;
};

TEST_F(StartAtLoginTest, OnWritesTheEntryOffRemovesItBothSayWhatWasThere) {
  const fs::path config = base_ / "config";  // missing: made, as the folder inside it
  const fs::path entry = config / "autostart" / "tarvolink.desktop";
  auto login = MakeStartAtLogin(config.string(), programs_.string());

  const Result<LoginEntry> first = login->Enable();
  ASSERT_TRUE(first) << first.Error();
  EXPECT_EQ(first->path, entry.string());
  EXPECT_FALSE(first->existed);
  std::ifstream in(entry);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(ExecLine(content.str()), "Exec=\"" + (programs_ / "tarvolink-launch").string() + "\"");
  // A session passes over the entry once the launcher is gone (the program removed).
  EXPECT_NE(content.str().find("\nTryExec=" + (programs_ / "tarvolink-launch").string() + "\n"),
            std::string::npos)
      << content.str();
  // A config folder that Enable had to create is made with owner-only permissions.
  EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);

  // Enabling twice succeeds and reports that the entry was already there.
  const Result<LoginEntry> again = login->Enable();
  ASSERT_TRUE(again) << again.Error();
  EXPECT_TRUE(again->existed);

  const Result<LoginEntry> off = login->Disable();
  ASSERT_TRUE(off) << off.Error();
  EXPECT_TRUE(off->existed);
  EXPECT_FALSE(fs::exists(entry));
  // Disable removes only the entry file and leaves the autostart folder in place.
  EXPECT_TRUE(fs::is_directory(entry.parent_path()));

  // Disabling with no entry still succeeds and reports existed as false.
  const Result<LoginEntry> offAgain = login->Disable();
  ASSERT_TRUE(offAgain) << offAgain.Error();
  EXPECT_FALSE(offAgain->existed);
}

// The user made the entry a link to a file of theirs kept elsewhere (or to one not made yet, or
// to another link). "on" puts an entry of its own in the link's place and writes nothing through
// it; "off" then leaves nothing of ours: the folder is as empty as before, the linked file as it
// was.
TEST_F(StartAtLoginTest, OnReplacesALinkAtTheEntryAndOffLeavesNothingOfOurs) {
  const fs::path config = base_ / "config";
  const fs::path folder = config / "autostart";
  const fs::path entry = folder / "tarvolink.desktop";
  const fs::path kept = base_ / "dotfiles";
  fs::create_directories(folder);
  fs::create_directories(kept);
  std::ofstream(kept / "mine.desktop") << "[Desktop Entry]\nName=mine\n";
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {
      {"a link to a file elsewhere", kept / "mine.desktop"},
      {"a link to a file not made yet", kept / "later.desktop"},
      {"a link to a link", base_ / "second-link"},
  };
  // second-link points at mine.desktop, so the third case is a link to a link.
  fs::create_symlink(kept / "mine.desktop", base_ / "second-link");
  auto login = MakeStartAtLogin(config.string(), programs_.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts with a fresh link, because the previous Disable emptied the folder.
    fs::create_symlink(c.target, entry);
    const Result<LoginEntry> on = login->Enable();
    ASSERT_TRUE(on) << on.Error();
    // The link counts as an existing entry even when its target does not exist.
    EXPECT_TRUE(on->existed);
    EXPECT_FALSE(fs::is_symlink(entry));
    std::ifstream in(entry);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(ExecLine(content.str()), "") << content.str();

    const Result<LoginEntry> off = login->Disable();
    ASSERT_TRUE(off) << off.Error();
    EXPECT_TRUE(off->existed);
    EXPECT_TRUE(fs::is_empty(folder));
    std::ifstream mine(kept / "mine.desktop");
    std::stringstream keptContent;
    keptContent << mine.rdbuf();
    EXPECT_EQ(keptContent.str(), "[Desktop Entry]\nName=mine\n");
    // The dangling target is never created, which shows Enable did not write through the link.
    EXPECT_FALSE(fs::exists(kept / "later.desktop"));
    EXPECT_TRUE(fs::is_symlink(base_ / "second-link"));
  }
}

TEST_F(StartAtLoginTest, FailuresNameWhatWasMissing) {
  // No launcher beside the program: nothing is written.
  auto noLauncher = MakeStartAtLogin((base_ / "config").string(), (base_ / "nowhere").string());
  const Result<LoginEntry> enabled = noLauncher->Enable();
  ASSERT_FALSE(enabled);
  EXPECT_NE(enabled.Error().find("nowhere/tarvolink-launch"), std::string::npos) << enabled.Error();
  EXPECT_FALSE(fs::exists(base_ / "config"));

  // A file where the autostart folder belongs.
  fs::create_directories(base_ / "config");
  // A regular file named autostart stands where the folder must go, so Enable cannot create the
  // folder.
  std::ofstream(base_ / "config" / "autostart") << "not a folder";
  auto blocked = MakeStartAtLogin((base_ / "config").string(), programs_.string());
  const Result<LoginEntry> written = blocked->Enable();
  ASSERT_FALSE(written);
  EXPECT_NE(written.Error().find("autostart"), std::string::npos) << written.Error();

  // No home at all.
  auto homeless = MakeStartAtLogin("", programs_.string());
  EXPECT_FALSE(homeless->Enable());
  EXPECT_FALSE(homeless->Disable());
}

}  // namespace
}  // namespace tvl::platform::linux_session
