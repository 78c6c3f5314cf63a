#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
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
  const bool keepMode = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = directory + "." + name + "." + UniqueSuffix() + ".tmp";
    fd =
        OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) return Reason(errno);
  }
  if (fd < 0) return Reason(EEXIST);

  const auto fail = [&](int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    return Reason(error);
  };
  if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  if (!WriteAll(fd, bytes)) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0 && errno != EINTR) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  SyncDirectory(directory);
  return {};
}

}  // namespace tvl::platform
