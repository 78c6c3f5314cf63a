/*
 * Tests the Linux system-info calls that fill a caller's buffer and update a size in place: the
 * computer name, which must equal the kernel host name converted by Utf8ToAnsi, and the user name.
 * Each call is checked when the buffer fits and when it is one byte short. Host names up to the
 * kernel's longest are set in a child process that has its own host-name namespace. lstrlenW is
 * checked on an embedded NUL, the empty string and null.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/sysinfo.h"

namespace tvl::platform {
namespace {

using std::string_literals::operator""s;

// Reads the first line of the kernel's host-name file; the result is empty if the file cannot be
// read.
std::string KernelHostName() {
  std::ifstream file("/proc/sys/kernel/hostname");
  std::string name;
  std::getline(file, name);
  return name;
}

// The Uid line lists the real id and then the effective id; only the effective id decides root. If
// the line is missing, the result is false.
bool RunningAsRoot() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      long real = -1;
      long effective = -1;
      fields >> real >> effective;
      return effective == 0;
    }
  }
  return false;
}

TEST(LinuxSystemInfo, ComputerNameIsTheHostName) {
  const std::string expected = Utf8ToAnsi(KernelHostName());
  ASSERT_FALSE(expected.empty());
  const auto system = MakeSystemInfo();

  // On success, size comes back as the name's length without its NUL.
  std::string buffer(255, ' ');
  std::uint32_t size = 255;
  ASSERT_NE(system->GetComputerNameA(buffer.data(), &size), 0);
  EXPECT_EQ(buffer.substr(0, buffer.find('\0')), expected);
  EXPECT_EQ(size, expected.size());

  // One character short: nothing is written and the size needed comes back.
  std::string small(expected.size(), ' ');
  size = static_cast<std::uint32_t>(small.size());
  EXPECT_EQ(system->GetComputerNameA(small.data(), &size), 0);
  EXPECT_EQ(small, std::string(expected.size(), ' '));
  EXPECT_EQ(size, expected.size() + 1);
}

// Host names up to the kernel's longest, set in a host-name namespace of a child process; the
// child's exit status says what it saw: 0 the whole name, 1 another answer, 2 no namespace.
TEST(LinuxSystemInfo, HostNamesUpToTheLongestAreGivenWhole) {
  // The lengths are the shortest, one below the longest, and the longest the kernel allows; all of
  // them fit the 255-byte buffer.
  for (const std::size_t length :
       {std::size_t{1}, std::size_t{HOST_NAME_MAX - 1}, std::size_t{HOST_NAME_MAX}}) {
    const std::string name(length, 'h');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A plain unshare works only with privilege, so a user namespace is added as the fallback;
      // exit 2 means neither could be made.
      if (unshare(CLONE_NEWUTS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWUTS) != 0) _exit(2);
      if (sethostname(name.data(), name.size()) != 0) _exit(2);
      std::string buffer(255, ' ');
      std::uint32_t size = 255;
      const bool whole = MakeSystemInfo()->GetComputerNameA(buffer.data(), &size) != 0 &&
                         buffer.substr(0, buffer.find('\0')) == name && size == length;
      _exit(whole ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Skips at the first length tried when no namespace can be made, since the remaining lengths
    // would fail the same way.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no host-name namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a host name of " << length << " characters";
  }
}

TEST(LinuxSystemInfo, UserNameOfRootIsRoot) {
  if (!RunningAsRoot()) GTEST_SKIP() << "not running as root";
  const auto system = MakeSystemInfo();

  // "root" plus its NUL takes 5 bytes and the ten bytes after it stay untouched; unlike the
  // computer name, size here counts the NUL.
  std::string buffer(15, ' ');
  std::uint32_t size = 15;
  ASSERT_EQ(system->GetUserNameA(buffer.data(), &size), 1);
  EXPECT_EQ(buffer, "root"s + '\0' + std::string(10, ' '));
  EXPECT_EQ(size, 5u);

  // A 4-byte buffer is one short, so nothing is written and 5 comes back as the size needed.
  std::string small(4, ' ');
  size = 4;
  EXPECT_EQ(system->GetUserNameA(small.data(), &size), 0);
  EXPECT_EQ(small, "    ");
  EXPECT_EQ(size, 5u);
}

TEST(LstrlenW, CountsUpToTheFirstNul) {
  // Counting stops at the embedded NUL, so "ab\0cd" gives 2; a null pointer gives 0.
  EXPECT_EQ(lstrlenW(u"ab\0cd"), 2);
  EXPECT_EQ(lstrlenW(u""), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
}  // namespace tvl::platform
