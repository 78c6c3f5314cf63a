// Process services: the single-instance rule, starting another program, ending this one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tvl::platform {

// The separator between a directory and a file name in a path.
extern const char kDirectorySeparator;

// The module instance handle that icons and cursors are loaded with.
extern const std::uint32_t kModuleInstance;

// Window style of a started program: maximized and given the focus.
constexpr int vbMaximizedFocus = 3;

class ProcessServices {
 public:
  virtual ~ProcessServices() = default;

  // True when another instance of the program runs for this user. Otherwise this process takes
  // the instance lock and holds it until it ends (the system releases it however it ends).
  [[nodiscard]] virtual bool AnotherInstanceRuns() = 0;

  // Starts a command line as a new process with a window style, without a shell, and waits for
  // nothing. A failure carries the reason it could not be started.
  virtual Status StartCommandLine(std::string_view commandLine, int windowStyle) = 0;

  // The directory of the program file, without a separator at its end.
  virtual std::string ProgramDirectory() = 0;

  // Ends the process at once, before anything was shown.
  virtual void EndProcessNow() = 0;
};

// The system's process services for the program called appName.
std::unique_ptr<ProcessServices> MakeProcessServices(std::string_view appName);

}  // namespace tvl::platform
