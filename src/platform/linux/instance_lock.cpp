#include "platform/linux/instance_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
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
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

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
// in its last part is followed only when followLink says so. The group's bits of `forbidden` are
// allowed when the folder's group is privateGroup, which has no member but the user.
int OpenOwnFolder(int dir, const std::string& path, uid_t uid, bool followLink, mode_t forbidden,
                  std::optional<gid_t> privateGroup = std::nullopt) {
  if (path.empty()) return -1;
  Descriptor fd(OpenRetrying(dir, path.c_str(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) return -1;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid) return -1;
  if (privateGroup && info.st_gid == *privateGroup) forbidden &= ~S_IRWXG;
  if ((info.st_mode & forbidden) != 0) return -1;
  return fd.release();
}

enum class Outcome { kTaken, kHeld, kUnusable };

// Locks the file `file` in the folder dir (creating it private), keeping its descriptor in fds.
Outcome LockIn(int dir, const std::string& file, uid_t uid, std::vector<int>& fds) {
  if (dir < 0) return Outcome::kUnusable;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Opened for writing where it can be (a flock over NFS wants that); a file that exists where
  // nothing may be written (a read-only home) is locked through a read-only descriptor.
  Descriptor fd(OpenRetrying(dir, file.c_str(), O_RDWR | O_CREAT | kFlags, 0600));
  if (fd.get() < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    fd.reset(OpenRetrying(dir, file.c_str(), O_RDONLY | kFlags));
  }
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

// The abstract address of name (no file: its first byte is 0), or nothing for a name too long.
std::optional<std::pair<sockaddr_un, socklen_t>> AbstractAddress(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return std::pair{address,
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

// Who listens at a bound abstract address: kHeld when it is a process of the user uid, kUnusable
// when another user's, or when nobody answers within a moment (a start between its bind and its
// listen answers within microseconds; a name bound by someone who never listens, never).
Outcome Listener(const sockaddr_un& address, socklen_t length, uid_t uid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  for (;;) {
    Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.get() < 0) return Outcome::kUnusable;
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return Outcome::kUnusable;
      }
      return peer.uid == uid ? Outcome::kHeld : Outcome::kUnusable;
    }
    // Refused: bound, not (yet) listening. Anything else (a full queue of connections that
    // nobody accepts) tells nothing of who holds it.
    if (errno != ECONNREFUSED && errno != EINTR) return Outcome::kUnusable;
    if (std::chrono::steady_clock::now() >= deadline) return Outcome::kUnusable;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Binds and listens on the abstract socket `name`, keeping its descriptor in fds; or learns who
// holds the name.
Outcome BindAbstract(const std::string& name, uid_t uid, std::vector<int>& fds) {
  const auto address = AbstractAddress(name);
  if (!address) return Outcome::kUnusable;
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return Outcome::kUnusable;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address->first), address->second) != 0) {
    return errno == EADDRINUSE ? Listener(address->first, address->second, uid)
                               : Outcome::kUnusable;
  }
  // Bound, the name is ours; listening lets later starts learn whose it is. The connections they
  // leave are never accepted and go with the socket.
  ::listen(fd.get(), SOMAXCONN);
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

// Every user of the password database, or nothing when it cannot be read to its end.
std::optional<std::vector<UserEntry>> EveryUser() {
  std::vector<UserEntry> users;
  std::vector<char> scratch(16384);
  ::setpwent();
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwent_r(&entry, scratch.data(), scratch.size(), &found);
    if (error == ERANGE && scratch.size() < (std::size_t{1} << 20)) {
      scratch.resize(scratch.size() * 2);
      continue;
    }
    if (error == ENOENT) break;
    if (error != 0 || found == nullptr) {
      ::endpwent();
      return std::nullopt;
    }
    users.push_back({found->pw_name ? found->pw_name : "", found->pw_uid, found->pw_gid});
  }
  ::endpwent();
  return users;
}

}  // namespace

std::optional<gid_t> PrivateGroup(const UserEntry& user, const std::vector<std::string>& members,
                                  const std::vector<UserEntry>& everyone) {
  const bool othersListed = std::any_of(members.begin(), members.end(),
                                        [&](const std::string& name) { return name != user.name; });
  const bool othersPrimary = std::any_of(everyone.begin(), everyone.end(), [&](const UserEntry& u) {
    return u.group == user.group && u.uid != user.uid;
  });
  if (othersListed || othersPrimary) return std::nullopt;
  return user.group;
}

std::optional<gid_t> PrivateGroupOf(uid_t uid) {
  std::vector<char> scratch(16384);
  passwd userEntry{};
  passwd* foundUser = nullptr;
  if (::getpwuid_r(uid, &userEntry, scratch.data(), scratch.size(), &foundUser) != 0 ||
      foundUser == nullptr || foundUser->pw_name == nullptr) {
    return std::nullopt;
  }
  const UserEntry user{foundUser->pw_name, foundUser->pw_uid, foundUser->pw_gid};

  std::vector<std::string> members;
  for (std::vector<char> groupScratch(16384);;) {
    group groupEntry{};
    group* found = nullptr;
    const int error =
        ::getgrgid_r(user.group, &groupEntry, groupScratch.data(), groupScratch.size(), &found);
    if (error == ERANGE && groupScratch.size() < (std::size_t{1} << 24)) {
      groupScratch.resize(groupScratch.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return std::nullopt;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
      members.emplace_back(*member);
    }
    break;
  }

  const std::optional<std::vector<UserEntry>> everyone = EveryUser();
  if (!everyone) return std::nullopt;
  return PrivateGroup(user, members, *everyone);
}

InstanceLockPlaces SystemInstanceLockPlaces(uid_t uid) {
  return {"/run/user", "/tmp", HomeOf(uid), HostName(), PrivateGroupOf(uid), std::string()};
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  for (const int fd : fds_) ::close(fd);
  fds_.clear();
  for (const int fd : folders_) ::close(fd);
  folders_.clear();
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

  if (places.socketPrefix && BindAbstract(*places.socketPrefix + name + "-" + std::to_string(uid),
                                          uid, fds_) == Outcome::kHeld) {
    held = true;
  }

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
    Descriptor folder(OpenOwnFolder(AT_FDCWD, own, uid, /*followLink=*/false, kPrivate));
    const Outcome outcome = LockIn(folder.get(), file, uid, fds_);
    if (outcome == Outcome::kHeld) held = true;
    // Locked, the folder is one that a cleaner honouring locks leaves where it is.
    if (outcome == Outcome::kTaken && ::flock(folder.get(), LOCK_SH | LOCK_NB) == 0) {
      folders_.push_back(folder.release());
    }
  }

  // The home folder and its cache folder may be links (homes moved to another disk); they are
  // followed, and what they lead to must still be the user's and closed to others' writes.
  if (const Descriptor home(OpenOwnFolder(AT_FDCWD, places.home, uid, /*followLink=*/true,
                                          kOthersCannotWrite, places.privateGroup));
      home.get() >= 0) {
    ::mkdirat(home.get(), ".cache", 0700);
    std::string hostFile = name + "-";
    for (const char c : places.host) hostFile += c == '/' ? '_' : c;
    lock(OpenOwnFolder(home.get(), ".cache", uid, /*followLink=*/true, kOthersCannotWrite,
                       places.privateGroup),
         hostFile + ".lock");
  }

  if (held) Release();
  return held;
}

}  // namespace tvl::platform
