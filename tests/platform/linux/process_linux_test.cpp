/*
 * Tests the Linux process services: StartCommandLine must give the address after the program name
 * to the URL handler found on PATH as one argument, with no shell, and must report a program that
 * cannot be started. The instance lock must be seen by another process of the same user while its
 * holder lives, and must go away when the holder exits. The fixture puts a script named xdg-open
 * first on PATH that writes its arguments to a file. Forked children report what they saw through
 * their exit status.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process.h"
#include "support/result_assertions.h"

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

// A private directory with a stand-in for the desktop's URL handler that records its arguments,
// one a line, first on the PATH.
class StartCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the process id, so test processes running side by side never
    // share a script or an args file.
    dir_ = fs::temp_directory_path() / ("tvl-process-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream stub(dir_ / "xdg-open");
    // The script writes to args.tmp and then renames it to args, so Arguments never reads a
    // half-written file.
    stub << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
         << (dir_ / "args").string() << ".tmp\"\nmv \"" << (dir_ / "args").string() << ".tmp\" \""
         << (dir_ / "args").string() << "\"\n";
    stub.close();
    // Without the execute bit, the PATH lookup would pass over the script and could run an
    // installed handler instead.
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // An unset PATH is kept as the empty string, so TearDown sets PATH to empty rather than
    // unsetting it.
    oldPath_ = path != nullptr ? path : "";
    // Prepending makes this directory win over any xdg-open elsewhere on PATH.
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // The stand-in's arguments, once it has run.
  std::string Arguments() {
    // The handler runs on its own, so this polls at most 200 × 10 ms = 2 s; if the file never
    // shows up, the result is the empty string and the comparison fails.
    for (int i = 0; i < 200 && !fs::exists(dir_ / "args"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(dir_ / "args");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(StartCommandLineTest, OpensTheAddressWithTheUrlHandlerAndNoShell) {
  auto process = MakeProcessServices("tarvolink-test");
  // The semicolon and ${IFS} would make a shell run touch on "pwned" as a second command; the
  // checks below require the whole string as one argument and no such file.
  const std::string hostile = "http://x.example/TVL.html;touch${IFS}" + (dir_ / "pwned").string();
  EXPECT_TRUE(
      test::Succeeded(process->StartCommandLine("explorer.exe " + hostile, vbMaximizedFocus)));
  EXPECT_EQ(Arguments(), hostile + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(StartCommandLineTest, AProgramThatCannotBeFoundIsReported) {
  auto process = MakeProcessServices("tarvolink-test");
  const Status started = process->StartCommandLine("no-such-program-here x", 3);
  EXPECT_FALSE(started.Ok());
  // The error text must carry the system's message for a missing file.
  EXPECT_NE(started.Error().find("No such file or directory"), std::string::npos)
      << started.Error();
}

TEST(InstanceLockTest, OneInstancePerUserWhileTheFirstLives) {
  const std::string name = "tarvolink-lock-test-" + std::to_string(getpid());
  auto first = MakeProcessServices(name);
  ASSERT_FALSE(first->AnotherInstanceRuns());
  // A second process of the same user sees the first.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child exits 1 if it sees the parent's lock; _exit keeps the child from running the test
  // framework's exit handlers.
  if (child == 0) _exit(MakeProcessServices(name)->AnotherInstanceRuns() ? 1 : 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(InstanceLockTest, TheLockGoesWithTheProcessThatHeldIt) {
  const std::string name = "tarvolink-lock-test-dead-" + std::to_string(getpid());
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  // The holder takes the lock (it sees no other instance, exit 0) and then ends.
  if (holder == 0) _exit(MakeProcessServices(name)->AnotherInstanceRuns() ? 1 : 0);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once the holder has exited, a new instance finds nobody else running.
  EXPECT_FALSE(MakeProcessServices(name)->AnotherInstanceRuns());
}

}  // namespace
}  // namespace tvl::platform
