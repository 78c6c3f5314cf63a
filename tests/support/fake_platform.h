// Stand-ins for the process services, the system information and the echo facility.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/echo.h"
#include "platform/process.h"
#include "platform/sysinfo.h"

namespace tvl::test {

class FakeProcess : public platform::ProcessServices {
 public:
  bool AnotherInstanceRuns() override { return anotherRuns; }
  Status StartCommandLine(std::string_view commandLine, int windowStyle) override {
    started.push_back({std::string(commandLine), windowStyle});
    return startResult;
  }
  std::string ProgramDirectory() override { return programDirectory; }
  void EndProcessNow() override { ++endedNow; }

  struct Start {
    std::string commandLine;
    int windowStyle;
  };
  bool anotherRuns = false;
  Status startResult;
  std::string programDirectory = "/opt/tarvolink";
  std::vector<Start> started;
  int endedNow = 0;
};

// Hands out a computer and a user name the way the system's calls do, and records the buffer
// sizes it was given. The computer name is written with its NUL, and a name without room for it
// fails; computerBytes instead writes bytes as they are (the NUL left out, if a test likes) and
// answers computerResult. The user name is UTF-8, handed out in the ANSI code page.
class FakeSystemInfo : public platform::SystemInfo {
 public:
  int GetComputerNameA(char* buffer, std::uint32_t* size) override;
  int GetUserNameA(char* buffer, std::uint32_t* size) override;

  std::string computer = "LAPTOP";
  std::optional<std::string> computerBytes;
  int computerResult = 1;
  std::optional<std::string> user = "alice";  // nothing: the lookup fails
  std::uint32_t computerSizeSeen = 0;
  std::uint32_t userSizeSeen = 0;
};

// An echo facility that answers from a script and records what was sent.
class FakeEcho : public platform::EchoFacility {
 public:
  struct Sent {
    std::uint32_t address;
    std::string payload;
  };

  int WSAStartup(std::uint16_t version, platform::WSADATA*) override {
    versions.push_back(version);
    if (startFails) return 10091;
    ++started;
    return 0;
  }
  int WSACleanup() override {
    if (cleanupFails || started == 0) return 10093;
    --started;
    return 0;
  }
  std::uint32_t inet_addr(const char* cp) override;
  platform::HANDLE IcmpCreateFile() override {
    if (noHandle) return 0;
    ++open;
    return 42;
  }
  std::uint32_t IcmpSendEcho(platform::HANDLE handle, std::uint32_t address, const void* data,
                             std::uint16_t size, const platform::IP_OPTION_INFORMATION*,
                             void* reply, std::uint32_t replySize, std::uint32_t timeout) override;
  bool IcmpCloseHandle(platform::HANDLE) override {
    --open;
    return true;
  }

  // What the next echo answers: status, round trip, whether the payload comes back.
  std::int32_t status = 0;
  std::uint32_t roundTrip = 12;
  bool echoData = true;
  std::uint16_t reserved = 0;
  bool startFails = false;
  bool cleanupFails = false;
  bool noHandle = false;
  std::vector<std::uint16_t> versions;
  std::vector<Sent> sent;
  std::vector<std::uint32_t> timeouts;
  std::vector<std::uint32_t> replySizes;
  int started = 0;
  int open = 0;
};

}  // namespace tvl::test
