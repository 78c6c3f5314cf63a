#include "platform/linux/start_at_login_linux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/linux/files_linux.h"

namespace tvl::platform {

namespace linux_session {

namespace {

constexpr std::string_view kEntryName = "tarvolink.desktop";
constexpr std::string_view kLauncherName = "tarvolink-launch";

Failure Reason(const std::string& what) { return {what + ": " + std::strerror(errno)}; }

// One argument of an Exec line: quoted where the desktop entry rules reserve a character, with
// '"', '`', '$' and '\' escaped inside the quotes; '%' doubled, since it starts a field code.
std::string ExecArgument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  std::string quoted;
  for (const char c : argument) {
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  if (argument.find_first_of(kReserved) == std::string_view::npos) return quoted;
  return '"' + quoted + '"';
}

// A value of a desktop entry: a backslash is written twice (the file's own escape).
std::string EntryValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// The folder at path, made readable by the user alone when it is missing.
Status MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return {};
  if (errno == EEXIST) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    errno = ENOTDIR;
  }
  return Reason(path);
}

class XdgStartAtLogin final : public StartAtLogin {
 public:
  XdgStartAtLogin(std::string configHome, std::string programDirectory)
      : configHome_(std::move(configHome)), programDirectory_(std::move(programDirectory)) {}

  Result<LoginEntry> Enable() override {
    if (configHome_.empty())
      return Failure{"no home folder (neither XDG_CONFIG_HOME nor HOME is set)"};
    const std::string launcher = programDirectory_ + "/" + std::string(kLauncherName);
    if (access(launcher.c_str(), X_OK) != 0) return Reason("the launcher " + launcher);
    Result<std::string> text = AutostartEntryText(launcher);
    if (!text) return Failure{text.Error()};
    if (Status made = MakeFolder(configHome_); !made) return Failure{made.Error()};
    if (Status made = MakeFolder(Folder()); !made) return Failure{made.Error()};
    const std::string path = Path();
    struct stat info {};
    const bool existed = lstat(path.c_str(), &info) == 0;
    // An entry that is a link (the user's own, to a file kept elsewhere) gives way to a file of
    // ours: writing through it would change a file outside the autostart folder, which "off"
    // could then not take back.
    if (Status written = ReplaceEntry(path, *text); !written) {
      return Failure{path + ": " + written.Error()};
    }
    return LoginEntry{path, existed};
  }

  Result<LoginEntry> Disable() override {
    if (configHome_.empty())
      return Failure{"no home folder (neither XDG_CONFIG_HOME nor HOME is set)"};
    const std::string path = Path();
    if (unlink(path.c_str()) == 0) return LoginEntry{path, true};
    if (errno == ENOENT || errno == ENOTDIR) return LoginEntry{path, false};
    return Reason(path);
  }

 private:
  std::string Folder() const { return configHome_ + "/autostart"; }
  std::string Path() const { return Folder() + "/" + std::string(kEntryName); }

  std::string configHome_;
  std::string programDirectory_;
};

// An absolute path from the environment, or nothing.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

Result<std::string> AutostartEntryText(const std::string& launcher) {
  for (const char c : launcher) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Failure{"the launcher's path holds a control character: " + launcher};
    }
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarvolink\n"
         "Comment=Keeps a mobile Internet connection in use with a steady trickle of pings\n"
         // Once the program is removed, the session passes over the entry left behind.
         "TryExec=" +
         EntryValue(launcher) +
         "\n"
         "Exec=" +
         EntryValue(ExecArgument(launcher)) +
         "\n"
         "Icon=tarvolink\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::unique_ptr<StartAtLogin> MakeStartAtLogin(std::string configHome,
                                               std::string programDirectory) {
  return std::make_unique<XdgStartAtLogin>(std::move(configHome), std::move(programDirectory));
}

}  // namespace linux_session

std::unique_ptr<StartAtLogin> MakeSystemStartAtLogin() {
  // The configuration folder as the desktop specifications find it (a relative one is ignored).
  std::string config = linux_session::AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = linux_session::AbsoluteFromEnvironment("HOME");
    if (!home.empty()) config = home + "/.config";
  }
  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::size_t slash = self.rfind('/');
  std::string directory = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  return linux_session::MakeStartAtLogin(std::move(config), std::move(directory));
}

}  // namespace tvl::platform
