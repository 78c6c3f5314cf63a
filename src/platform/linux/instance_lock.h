// The one-instance lock of a user.
//
// The lock is a flock on a file "<name>.lock" that only the user can open, in each of up to three
// folders, all found from the user id alone (no environment variable is read, so every session,
// terminal, service or sudo of the same user finds the same places):
//
//   1. the user's runtime folder, /run/user/<uid>, when it exists, is no link, belongs to the user
//      and is private (mode 0700 or stricter); only the system creates it;
//   2. the user's folder in the temporary directory, /tmp/<name>-<uid>, created private when it is
//      missing, and used only when it is no link, belongs to the user and is private;
//   3. the user's home folder from the password database, in its ".cache" folder (created private
//      when missing), when that folder belongs to the user and nobody else may write to it; the
//      file there also carries the host name, so a home shared over the network does not lock
//      out the same user on another machine. A home or ".cache" that its group may write to
//      counts as closed to others when that group is the user's private group (see
//      PrivateGroupOf), as a umask of 002 leaves folders.
//
// Beside the files, a start binds an abstract unix socket "<name>-<uid>" (no file, nothing to
// clean away, no home or folder needed) and listens on it. A start that finds the name bound
// connects and asks the kernel who listens there (SO_PEERCRED): another instance runs when that is
// the same user. A name that another user bound (or that answers nothing, after a short wait for a
// start that has bound but not yet listened) is passed over like a squatted folder, so nobody can
// keep the user from starting through it. Abstract names belong to a network namespace: copies in
// different network namespaces (a sandbox without network, or the test harness, which gives every
// run a namespace of its own) never meet through the socket, only through the files. The socket
// holds where every folder fails: no runtime folder, a home that is read-only with no lock file yet
// or whose .cache a shared group may write to, and a temporary folder taken by another user or
// emptied by a cleaner that ignores locks.
//
// A lock file that cannot be opened for writing (a read-only home) is locked through a read-only
// descriptor where it already exists: a flock needs no write access.
//
// The folder in the temporary directory is also kept locked (shared) while the lock is held, so
// that a temporary-folder cleaner that honours locks, as systemd-tmpfiles does, passes it over
// instead of deleting it, and the next start still finds the lock there.
//
// A start takes the lock in every one of these folders that is usable, and another instance runs
// when any of these locks is held. A lock file must be a regular file that belongs to the user,
// with no link on the way from its folder, so the answer "another instance runs" only ever comes
// from a process of the same user: another user can neither create, open nor lock these files.
//
// What another user can do is occupy the name in the temporary directory (folder 2) before the
// user's first start. That folder is then passed over, never trusted; the runtime folder and the
// home folder cannot be touched by another user, so instances still find each other there. Taking
// every usable folder, rather than the first, keeps two instances together when a folder comes or
// goes between their starts (the runtime folder exists only while the user is logged in). Only
// a user with neither a runtime folder nor a usable home whose temporary folder and socket name
// were both taken by others runs without a lock, rather than being kept from starting.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tvl::platform {

struct InstanceLockPlaces {
  std::string runtimeRoot;            // holds the per-user runtime folders ("/run/user")
  std::string tempRoot;               // the shared temporary directory ("/tmp")
  std::string home;                   // the user's home folder; empty when there is none
  std::string host;                   // this machine's name
  std::optional<gid_t> privateGroup;  // the user's private group, when the user has one
  // Put before the abstract socket's name ("<socketPrefix><name>-<uid>"); nothing: no socket.
  std::optional<std::string> socketPrefix;
};

// The places of the user uid on this machine.
InstanceLockPlaces SystemInstanceLockPlaces(uid_t uid);

// A user as the password database has it.
struct UserEntry {
  std::string name;
  uid_t uid;
  gid_t group;  // the primary group
};

// The private group of user: the user's primary group when no other user has it as primary group
// and its member list is empty or names only the user. `everyone` is every user of the password
// database, `members` the member list of the user's primary group.
std::optional<gid_t> PrivateGroup(const UserEntry& user, const std::vector<std::string>& members,
                                  const std::vector<UserEntry>& everyone);

// The private group of the user uid, from this machine's password and group databases.
std::optional<gid_t> PrivateGroupOf(uid_t uid);

// Holds the locks taken by one start until it is destroyed (or the process ends).
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Takes the lock of user uid called name in every usable place. True when another instance of
  // the same user holds any of them; this one then holds none.
  [[nodiscard]] bool AnotherHolds(const InstanceLockPlaces& places, uid_t uid,
                                  const std::string& name);

  // How many places this start holds the lock in.
  std::size_t Held() const { return fds_.size(); }

 private:
  void Release();
  std::vector<int> fds_;      // the locked files, one per place
  std::vector<int> folders_;  // folders kept locked against cleaners
};

}  // namespace tvl::platform
