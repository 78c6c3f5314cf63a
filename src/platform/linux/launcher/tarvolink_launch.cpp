// Starts the program from the desktop's menu: in the user's own settings folder,
// $XDG_CONFIG_HOME/tarvolink (by default ~/.config/tarvolink), made if missing, so that the
// settings and notice files land there whatever folder the menu starts programs in. The
// program itself is the file "tarvolink" beside this launcher's real path. No shell is involved;
// arguments are not passed on: a start from the menu or at login is one without options.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/result.h"

namespace {

// What went wrong with what, with the system's reason for the last failed call.
tvl::Failure Reason(const std::string& what) { return {what + ": " + std::strerror(errno)}; }

int Fail(const tvl::Failure& failure) {
  std::fprintf(stderr, "tarvolink-launch: %s\n", failure.message.c_str());
  return 1;
}

// An absolute path from the environment, or nothing.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// The folder at path, made with mode when it is missing.
tvl::Status MakeFolder(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) return {};
  if (errno == EEXIST) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  }
  return Reason(path);
}

}  // namespace

int main() {
  std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) {
      errno = ENOENT;
      return Fail(Reason("no HOME"));
    }
    config = home + "/.config";
  }
  // The base folder as the desktop specifications make it; ours readable by the user alone.
  if (const tvl::Status made = MakeFolder(config, 0700); !made) return Fail({made.Error()});
  const std::string folder = config + "/tarvolink";
  if (const tvl::Status made = MakeFolder(folder, 0700); !made) return Fail({made.Error()});
  if (chdir(folder.c_str()) != 0) return Fail(Reason(folder));

  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return Fail(Reason("/proc/self/exe"));
  self.resize(static_cast<std::size_t>(length));
  const std::string program = self.substr(0, self.rfind('/') + 1) + "tarvolink";
  char* const argv[] = {const_cast<char*>("tarvolink"), nullptr};
  execv(program.c_str(), argv);
  return Fail(Reason(program));
}
