// The computer name is the host name; the user name is the login name of the effective user.
// Both are handed out in the ANSI code page.
#include <limits.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/sysinfo.h"

namespace tvl::platform {
namespace {

std::optional<std::string> HostName() {
  // Room for the longest name the kernel keeps and its NUL; the whole buffer is offered, so a
  // name of HOST_NAME_MAX characters comes back whole.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return std::nullopt;
  name[HOST_NAME_MAX] = '\0';
  return std::string(name);
}

std::optional<std::string> EffectiveUserName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> scratch(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int error = getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found);
    if (error == ERANGE && scratch.size() < (1u << 20)) {
      scratch.resize(scratch.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr) return std::nullopt;
    return std::string(found->pw_name);
  }
}

// Copies name and its NUL into buffer when they fit in *size characters. On success *size
// becomes the length written, counting the NUL when count_nul says so; on failure the buffer is
// untouched and *size becomes the length needed, NUL included.
int CopyOut(const std::string& name, char* buffer, std::uint32_t* size, bool count_nul) {
  const std::size_t needed = name.size() + 1;
  if (needed > *size) {
    *size = static_cast<std::uint32_t>(needed);
    return 0;
  }
  std::memcpy(buffer, name.c_str(), needed);
  *size = static_cast<std::uint32_t>(count_nul ? needed : name.size());
  return 1;
}

class LinuxSystemInfo final : public SystemInfo {
 public:
  int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) override {
    if (lpBuffer == nullptr || nSize == nullptr) return 0;
    const auto name = HostName();
    if (!name) return 0;
    return CopyOut(Utf8ToAnsi(*name), lpBuffer, nSize, /*count_nul=*/false);
  }

  int GetUserNameA(char* lpBuffer, std::uint32_t* pcbBuffer) override {
    if (lpBuffer == nullptr || pcbBuffer == nullptr) return 0;
    const auto name = EffectiveUserName();
    if (!name) return 0;
    return CopyOut(Utf8ToAnsi(*name), lpBuffer, pcbBuffer, /*count_nul=*/true);
  }
};

}  // namespace

std::unique_ptr<SystemInfo> MakeSystemInfo() { return std::make_unique<LinuxSystemInfo>(); }

}  // namespace tvl::platform
