/*
 * Checks the Linux system-info calls against what the kernel reports. The computer name is
 * compared with the kernel host name after Utf8ToAnsi. The user name is checked only when the
 * effective uid is 0. lstrlenW is checked on an embedded NUL, an empty string and null. Buffers
 * are filled with blanks first, so a failed call with a short buffer can be seen to write nothing
 * while it reports the size needed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/codepage.h"
#include "platform/sysinfo.h"

namespace tvl::platform {
namespace {

using std::string_literals::operator""s;

// Gives the first line of the kernel's host name, or an empty string if it cannot be read; the
// test rejects an empty name.
std::string KernelHostName() {
  std::ifstream file("/proc/sys/kernel/hostname");
  std::string name;
  std::getline(file, name);
  return name;
}

bool RunningAsRoot() {
  std::ifstream status("/proc/self/status");
  // Only the effective uid, the second number on the Uid line, decides. Without a Uid line, or if
  // parsing fails and it stays -1, the result is false.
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

  std::string buffer(255, ' ');
  std::uint32_t size = 255;
  ASSERT_NE(system->GetComputerNameA(buffer.data(), &size), 0);
  EXPECT_EQ(buffer.substr(0, buffer.find('\0')), expected);
  // On success the size excludes the NUL.
  EXPECT_EQ(size, expected.size());

  // One character short: nothing is written and the size needed comes back.
  std::string small(expected.size(), ' ');
  size = static_cast<std::uint32_t>(small.size());
  EXPECT_EQ(system->GetComputerNameA(small.data(), &size), 0);
  EXPECT_EQ(small, std::string(expected.size(), ' '));
  // On failure the size includes the NUL: a 3-letter name in a 3-byte buffer returns 0 and sets
  // size to 4.
  EXPECT_EQ(size, expected.size() + 1);
}

TEST(LinuxSystemInfo, UserNameOfRootIsRoot) {
  if (!RunningAsRoot()) GTEST_SKIP() << "not running as root";
  const auto system = MakeSystemInfo();

  std::string buffer(15, ' ');
  std::uint32_t size = 15;
  ASSERT_EQ(system->GetUserNameA(buffer.data(), &size), 1);
  EXPECT_EQ(buffer, "root"s + '\0' + std::string(10, ' '));
  // Here success reports 5 for "root", which counts the NUL, unlike the computer name.
  EXPECT_EQ(size, 5u);

  std::string small(4, ' ');
  size = 4;
  EXPECT_EQ(system->GetUserNameA(small.data(), &size), 0);
  EXPECT_EQ(small, "    ");
  EXPECT_EQ(size, 5u);
}

TEST(LstrlenW, CountsUpToTheFirstNul) {
  EXPECT_EQ(lstrlenW(u"ab\0cd"), 2);
  EXPECT_EQ(lstrlenW(u""), 0);
  EXPECT_EQ(lstrlenW(nullptr), 0);
}

}  // namespace
}  // namespace tvl::platform
