// The computer and user names from the system's single-byte functions, with the program's
// buffer rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "identity/names.h"
#include "platform/sysinfo.h"

namespace tvl::platform {
namespace {

TEST(WindowsNames, ComputerNameFitsTheBufferWithItsNul) {
  const auto system = MakeSystemInfo();
  std::string buffer(255, ' ');
  std::uint32_t size = 255;
  EXPECT_NE(system->GetComputerNameA(buffer.data(), &size), 0);
  const auto nul = buffer.find('\0');
  ASSERT_NE(nul, std::string::npos);
  EXPECT_GT(nul, 0u);
  EXPECT_EQ(identity::LocalComputerName(*system), buffer.substr(0, nul));
  if (const char* name = std::getenv("COMPUTERNAME")) {
    EXPECT_EQ(buffer.substr(0, nul), name);
  }
}

TEST(WindowsNames, UserNameNeedsRoomForItsNul) {
  const auto system = MakeSystemInfo();
  std::string buffer(15, ' ');
  std::uint32_t size = 15;
  ASSERT_EQ(system->GetUserNameA(buffer.data(), &size), 1);
  const auto nul = buffer.find('\0');
  ASSERT_NE(nul, std::string::npos);
  const std::string name = buffer.substr(0, nul);
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(buffer.substr(nul + 1), std::string(14 - nul, ' '));  // the blanks stay
  EXPECT_EQ(identity::LoggedInUserName(*system), name);

  // Room for the name but not its NUL: the call fails and the buffer stays as it was.
  std::string tight(name.size(), ' ');
  std::uint32_t tightSize = static_cast<std::uint32_t>(tight.size());
  EXPECT_EQ(system->GetUserNameA(tight.data(), &tightSize), 0);
  EXPECT_EQ(tight, std::string(name.size(), ' '));
}

}  // namespace
}  // namespace tvl::platform
