#include "platform/linux/files_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace tvl::platform {
namespace {

Failure Reason(int error) { return {std::generic_category().message(error)}; }

// The reason given for a pipe, a device or a socket where a file is to be written.
constexpr const char* kNotARegularFile = "Not a regular file";

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

// The owner, group and permission bits a new file takes over from the file it replaces.
struct Keep {
  uid_t owner;
  gid_t group;
  mode_t mode;
};

// Puts the new content into a file under a fresh temporary name beside the target, flushed to
// the disk. Returns 0, or the error.
class TemporaryFile {
 public:
  TemporaryFile(std::string prefix, std::optional<Keep> keep)
      : prefix_(std::move(prefix)), keep_(keep) {}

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
  // The owner and group first: a change of owner clears the set-user-ID and set-group-ID bits,
  // which the mode then sets again where the old file had them.
  int Fill(int fd, std::string_view bytes) const {
    if (keep_) {
      struct stat now {};
      if (::fstat(fd, &now) != 0) return errno;
      if ((now.st_uid != keep_->owner || now.st_gid != keep_->group) &&
          ::fchown(fd, keep_->owner, keep_->group) != 0) {
        return errno;
      }
      if (::fchmod(fd, keep_->mode) != 0) return errno;
    }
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
  std::optional<Keep> keep_;
  std::string name_;
};

// Where a write to path lands: path itself, or the file its symbolic links lead to. A link is
// followed only where nobody but this user could have put it in place of the file:
//  - a link of this user's own, or of root's, is always followed;
//  - in a folder that nobody but its owner may write to (no group or other write permission),
//    every link is the owner's doing and is followed;
//  - in a shared folder (one that its group or all may write to), another user's link is never
//    followed, whether the folder is sticky or not, except, in a sticky one, that of the folder's
//    owner (as the kernel's protected-symlinks rule allows).
// So a link that a member of a shared group folder, or anyone in /tmp, plants in place of a
// settings file never turns a save into a write to a file of this user's elsewhere. A link whose
// target does not exist yet, and may be followed, leads to that new file. Answers 0 or the error
// (EACCES for a link that may not be followed).
int FollowLinks(std::string path, std::string& target) {
  for (int links = 0; links <= 40; ++links) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
      if (errno != ENOENT) return errno;
      target = std::move(path);
      return 0;
    }
    if (!S_ISLNK(link.st_mode)) {
      target = std::move(path);
      return 0;
    }
    const std::string folder = DirectoryPart(path);
    struct stat holder {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &holder) != 0) return errno;
    const bool shared = (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky = (holder.st_mode & S_ISVTX) != 0;
    const bool trusted = link.st_uid == ::geteuid() || link.st_uid == 0 || !shared ||
                         (sticky && link.st_uid == holder.st_uid);
    if (!trusted) return EACCES;
    std::string next(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) >= next.size()) return ENAMETOOLONG;
    next.resize(static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : folder + next;
  }
  return ELOOP;
}

// Writes bytes over the content of the open file fd, from its start. Not all at once: used only
// where no new file can be made beside it.
int OverwriteInPlace(int fd, std::string_view bytes) {
  if (!WriteAll(fd, bytes)) return errno;
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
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

namespace {

// What stands at path in place of a link: the file it leads to (ReplaceFileContents) or the link
// itself (ReplaceEntry).
enum class Links : std::uint8_t { kFollow, kReplace };

Status Replace(std::string_view path, std::string_view bytes, Links links) {
  if (path.empty()) return Reason(ENOENT);
  std::string target(path);
  if (links == Links::kFollow) {
    if (const int error = FollowLinks(std::string(path), target); error != 0) return Reason(error);
  }
  const std::string directory = DirectoryPart(target);
  const std::string name = NamePart(target);
  if (name.empty()) return Reason(EISDIR);

  // An existing file must be a regular one this user may write; it is opened for writing (not
  // truncated) to learn that, and is kept open in case it has to be written in place.
  struct stat old {};
  std::optional<Keep> keep;
  int existing = -1;
  const bool found = ::lstat(target.c_str(), &old) == 0;
  if (!found && errno != ENOENT) return Reason(errno);
  // A link that is not followed is replaced by a new file of this user's and is never opened.
  if (found && !(links == Links::kReplace && S_ISLNK(old.st_mode))) {
    if (S_ISDIR(old.st_mode)) return Reason(EISDIR);
    if (!S_ISREG(old.st_mode)) return Failure{kNotARegularFile};
    existing =
        OpenRetrying(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (existing < 0) return Reason(errno);
    struct stat opened {};
    if (::fstat(existing, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_ino != old.st_ino || opened.st_dev != old.st_dev) {
      ::close(existing);
      return Failure{kNotARegularFile};
    }
    keep = Keep{opened.st_uid, opened.st_gid, static_cast<mode_t>(opened.st_mode & 07777)};
  }
  const auto closeExisting = [&] {
    if (existing >= 0) ::close(existing);
    existing = -1;
  };

  TemporaryFile temporary(directory + "." + name + ".", keep);
  if (const int error = temporary.Write(directory.empty() ? "." : directory, bytes); error != 0) {
    // A folder that takes no new file, or a new file that cannot have the old one's owner and
    // group: the file itself is written, as it stands.
    if (existing >= 0 && (error == EACCES || error == EPERM)) {
      const int written = OverwriteInPlace(existing, bytes);
      closeExisting();
      if (written != 0) return Reason(written);
      return {};
    }
    closeExisting();
    return Reason(error);
  }
  closeExisting();
  if (::rename(temporary.Name().c_str(), target.c_str()) != 0) {
    const int error = errno;
    temporary.Discard();
    return Reason(error);
  }
  SyncDirectory(directory);
  return {};
}

}  // namespace

Status ReplaceFileContents(std::string_view path, std::string_view bytes) {
  return Replace(path, bytes, Links::kFollow);
}

Status ReplaceEntry(std::string_view path, std::string_view bytes) {
  return Replace(path, bytes, Links::kReplace);
}

}  // namespace tvl::platform
