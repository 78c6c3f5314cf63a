// Process services on Linux: the user's instance lock (instance_lock.h) for the single-instance
// rule, posix_spawn without a shell for starting programs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/instance_lock.h"
#include "platform/process.h"

extern char** environ;

namespace tvl::platform {

const char kDirectorySeparator = '/';

// The image base of a 32-bit program: what icons and cursors are loaded with.
const std::uint32_t kModuleInstance = 0x00400000;

namespace {

// Splits a command line at blanks; double quotes group blanks into one argument.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

class LinuxProcessServices : public ProcessServices {
 public:
  explicit LinuxProcessServices(std::string_view appName) : appName_(appName) {}

  // The locks stay held until the process ends; close-on-exec keeps started programs from
  // inheriting them.
  bool AnotherInstanceRuns() override {
    const uid_t uid = geteuid();
    return lock_.AnotherHolds(SystemInstanceLockPlaces(uid), uid, appName_);
  }

  Status StartCommandLine(std::string_view commandLine, int /*windowStyle*/) override {
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) return Failure{"the command line is empty"};
    // The file manager's way of opening an address is the desktop's URL handler here.
    if (EqualsIgnoringCase(words.front(), "explorer.exe") ||
        EqualsIgnoringCase(words.front(), "explorer")) {
      words.front() = "xdg-open";
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Started through an intermediate child, so the program leaves no zombie behind and waits
    // for nothing; the child reports whether the start worked through a pipe.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return Failure{std::strerror(errno)};
    const pid_t child = fork();
    if (child < 0) {
      const int error = errno;
      close(report[0]);
      close(report[1]);
      return Failure{std::strerror(error)};
    }
    if (child == 0) {
      setsid();
      pid_t grandchild = 0;
      const int error = posix_spawnp(&grandchild, argv[0], nullptr, nullptr, argv.data(), environ);
      (void)!write(report[1], &error, sizeof error);
      _exit(0);
    }
    close(report[1]);
    int error = 0;
    const ssize_t got = read(report[0], &error, sizeof error);
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != static_cast<ssize_t>(sizeof error))
      return Failure{"the program could not be started"};
    if (error != 0) return Failure{std::string(argv[0]) + ": " + std::strerror(error)};
    return {};
  }

  std::string ProgramDirectory() override {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    path.resize(static_cast<std::size_t>(length));
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "" : ".")
                                                    : path.substr(0, slash);
  }

  void EndProcessNow() override { _exit(0); }

 private:
  std::string appName_;
  InstanceLock lock_;
};

}  // namespace

std::unique_ptr<ProcessServices> MakeProcessServices(std::string_view appName) {
  return std::make_unique<LinuxProcessServices>(appName);
}

}  // namespace tvl::platform
