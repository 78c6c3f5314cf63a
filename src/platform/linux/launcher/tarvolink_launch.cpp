// Starts the program from the desktop's menu: in the user's own settings folder,
// $XDG_CONFIG_HOME/tarvolink (by default ~/.config/tarvolink), made if missing, so that the
// settings and notice files land there whatever folder the menu starts programs in. The
// program itself is the file "tarvolink" beside this launcher's real path. No shell is involved;
// arguments are not passed on, since the program reads no command line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "tarvolink-launch: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

// An absolute path from the environment, or nothing.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

bool MakeFolder(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main() {
  std::string config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = AbsoluteFromEnvironment("HOME");
    if (home.empty()) {
      errno = ENOENT;
      return Fail("no HOME");
    }
    config = home + "/.config";
  }
  // The base folder as the desktop specifications make it; ours readable by the user alone.
  if (!MakeFolder(config, 0700)) return Fail(config);
  const std::string folder = config + "/tarvolink";
  if (!MakeFolder(folder, 0700)) return Fail(folder);
  if (chdir(folder.c_str()) != 0) return Fail(folder);

  std::string self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return Fail("/proc/self/exe");
  self.resize(static_cast<std::size_t>(length));
  const std::string program = self.substr(0, self.rfind('/') + 1) + "tarvolink";
  char* const argv[] = {const_cast<char*>("tarvolink"), nullptr};
  execv(program.c_str(), argv);
  return Fail(program);
}
