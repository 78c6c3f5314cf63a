// System information: the computer and user names, through the single-byte (ANSI) forms.
#pragma once

#include <cstdint>
#include <memory>

namespace tvl::platform {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // Writes the computer name and a NUL into lpBuffer (in the ANSI code page). Returns non-zero on
  // success; on failure the buffer is left as it was.
  virtual int GetComputerNameA(char* lpBuffer, std::uint32_t* nSize) = 0;
  // Writes the user name and a NUL into lpBuffer and returns 1; returns 0 and writes nothing
  // when the name and its NUL do not fit in *pcbBuffer characters.
  virtual int GetUserNameA(char* lpBuffer, std::uint32_t* pcbBuffer) = 0;
};

// The number of UTF-16 characters before the first NUL.
int lstrlenW(const char16_t* lpString);

// The system's information: host name and the effective user's login name.
std::unique_ptr<SystemInfo> MakeSystemInfo();

}  // namespace tvl::platform
