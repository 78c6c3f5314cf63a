#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace tvl::platform {
namespace {

std::string Reason(int error) { return std::generic_category().message(error); }

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The name of the file that path leads to: a symbolic link is followed when it leads anywhere.
std::string FinalPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

// "dir/" of "dir/name", or the empty text for a bare name.
std::string DirectoryPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> counter{0};
  static std::mt19937_64 generator{std::random_device{}()};
  const std::uint64_t value =
      generator() ^ (counter.fetch_add(1) << 48) ^ static_cast<std::uint64_t>(::getpid());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (int shift = 0; shift < 64; shift += 4) suffix += kDigits[(value >> shift) & 0xF];
  return suffix;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Flushes the directory entry of a rename to the disk. The new content is in place whatever this
// answers, so its failure is not reported.
void SyncDirectory(const std::string& directory) {
  const int fd =
      OpenRetrying(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts the new content into a file under a fresh temporary name beside the target, flushed to
// the disk. Returns 0, or the error.
class TemporaryFile {
 public:
  TemporaryFile(std::string prefix, std::optional<mode_t> mode)
      : prefix_(std::move(prefix)), mode_(mode) {}

  // First an unnamed file, named only once its content is on the disk, so that a crash while it
  // is written leaves nothing behind; where unnamed files (or /proc) are not to be had, a named
  // one from the start. Answers 0 or the error.
  int Write(const std::string& folder, std::string_view bytes) {
    const int fd = OpenRetrying(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (const int error = Fill(fd, bytes); error != 0) {
        ::close(fd);
        return error;
      }
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      const int named = Name([&](const char* name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
      });
      if (named == 0) {
        const int closed = Close(fd);
        if (closed != 0) Discard();
        return closed;
      }
      ::close(fd);
      if (named != ENOENT && named != EPERM && named != EXDEV) return named;
    }
    int namedFd = -1;
    const int opened = Name([&](const char* name) {
      namedFd = OpenRetrying(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      return namedFd >= 0 ? 0 : -1;
    });
    if (opened != 0) return opened;
    if (const int error = Fill(namedFd, bytes); error != 0) {
      ::close(namedFd);
      Discard();
      return error;
    }
    const int closed = Close(namedFd);
    if (closed != 0) Discard();
    return closed;
  }

  const std::string& Name() const { return name_; }
  void Discard() {
    if (!name_.empty()) ::unlink(name_.c_str());
    name_.clear();
  }

 private:
  int Fill(int fd, std::string_view bytes) const {
    if (mode_ && ::fchmod(fd, *mode_) != 0) return errno;
    if (!WriteAll(fd, bytes)) return errno;
    if (::fsync(fd) != 0) return errno;
    return 0;
  }

  static int Close(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

  // Tries fresh names until create succeeds or fails other than on a taken name.
  template <class Create>
  int Name(Create create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix_ + UniqueSuffix() + ".tmp";
      if (create(name.c_str()) == 0) {
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  std::string prefix_;
  std::optional<mode_t> mode_;
  std::string name_;
};

}  // namespace

std::optional<InputFile> InputFile::Open(std::string_view path) {
  const std::string name(path);
  // O_NONBLOCK: opening a pipe that nobody writes to must not wait.
  const int fd = OpenRetrying(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::Read(std::span<char> buffer) {
  if (fd_ < 0 || buffer.empty()) return 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

std::string ReplaceFileContents(std::string_view path, std::string_view bytes) {
  if (path.empty()) return Reason(ENOENT);
  const std::string target = FinalPath(std::string(path));
  const std::string directory = DirectoryPart(target);
  const std::string name = NamePart(target);
  if (name.empty()) return Reason(EISDIR);

  // The new file keeps the permissions of the one it replaces; a first file gets the usual ones.
  struct stat old {};
  std::optional<mode_t> mode;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  TemporaryFile temporary(directory + "." + name + ".", mode);
  if (const int error = temporary.Write(directory.empty() ? "." : directory, bytes); error != 0) {
    return Reason(error);
  }
  if (::rename(temporary.Name().c_str(), target.c_str()) != 0) {
    const int error = errno;
    temporary.Discard();
    return Reason(error);
  }
  SyncDirectory(directory);
  return {};
}

}  // namespace tvl::platform
