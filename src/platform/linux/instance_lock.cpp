#include "platform/linux/instance_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tvl::platform {
namespace {

// A folder is usable when it belongs to the user and the bits in `forbidden` are clear.
constexpr mode_t kPrivate = S_IRWXG | S_IRWXO;
constexpr mode_t kOthersCannotWrite = S_IWGRP | S_IWOTH;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

int OpenRetrying(int dir, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dir, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder at path (relative to dir), or -1 when it is missing or not the user's own. A link
// in its last part is followed only when followLink says so.
int OpenOwnFolder(int dir, const std::string& path, uid_t uid, bool followLink, mode_t forbidden) {
  if (path.empty()) return -1;
  Descriptor fd(OpenRetrying(dir, path.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) return -1;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid ||
      (info.st_mode & forbidden) != 0) {
    return -1;
  }
  return fd.release();
}

enum class Outcome { kTaken, kHeld, kUnusable };

// Locks the file `file` in the folder dir (creating it private), keeping its descriptor in fds.
Outcome LockIn(int dir, const std::string& file, uid_t uid, std::vector<int>& fds) {
  if (dir < 0) return Outcome::kUnusable;
  Descriptor fd(OpenRetrying(
      dir, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (fd.get() < 0) return Outcome::kUnusable;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != uid) {
    return Outcome::kUnusable;
  }
  int locked;
  do {
    locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return errno == EWOULDBLOCK ? Outcome::kHeld : Outcome::kUnusable;
  fds.push_back(fd.release());
  return Outcome::kTaken;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return {};
  name[HOST_NAME_MAX] = '\0';
  return name;
}

std::string HomeOf(uid_t uid) {
  std::vector<char> scratch(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return {};
  }
  return found->pw_dir;
}

}  // namespace

InstanceLockPlaces SystemInstanceLockPlaces(uid_t uid) {
  return {"/run/user", "/tmp", HomeOf(uid), HostName()};
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  for (const int fd : fds_) ::close(fd);
  fds_.clear();
}

bool InstanceLock::AnotherHolds(const InstanceLockPlaces& places, uid_t uid,
                                const std::string& name) {
  Release();
  const std::string file = name + ".lock";
  bool held = false;
  const auto lock = [&](int folder, const std::string& fileName) {
    const Descriptor owned(folder);
    if (LockIn(owned.get(), fileName, uid, fds_) == Outcome::kHeld) held = true;
  };

  if (!places.runtimeRoot.empty()) {
    lock(OpenOwnFolder(AT_FDCWD, places.runtimeRoot + "/" + std::to_string(uid), uid,
                       /*followLink=*/false, kPrivate),
         file);
  }

  if (!places.tempRoot.empty()) {
    const std::string own = places.tempRoot + "/" + name + "-" + std::to_string(uid);
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
      // Not to be had: the other places still count.
    }
    lock(OpenOwnFolder(AT_FDCWD, own, uid, /*followLink=*/false, kPrivate), file);
  }

  // The home folder and its cache folder may be links (homes moved to another disk); they are
  // followed, and what they lead to must still be the user's and closed to others' writes.
  if (const Descriptor home(
          OpenOwnFolder(AT_FDCWD, places.home, uid, /*followLink=*/true, kOthersCannotWrite));
      home.get() >= 0) {
    ::mkdirat(home.get(), ".cache", 0700);
    std::string hostFile = name + "-";
    for (const char c : places.host) hostFile += c == '/' ? '_' : c;
    lock(OpenOwnFolder(home.get(), ".cache", uid, /*followLink=*/true, kOthersCannotWrite),
         hostFile + ".lock");
  }

  if (held) Release();
  return held;
}

}  // namespace tvl::platform
