#include "platform/linux/instance_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "support/test_user.h"

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// A stand-in for the machine's folders: run/ (the runtime folders' parent), tmp/ (sticky and
// writable by all, as the temporary directory is) and home/ (made by each case as it needs).
class InstanceLockPlacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      base_ = fs::temp_directory_path() / ("tvl-lock-" + std::to_string(random()));
    } while (!fs::create_directory(base_));
    fs::permissions(base_, fs::perms::owner_all | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Removes what the last case left and makes the folders a case asks for.
  void Reset(bool runtime, bool home) {
    std::error_code ignored;
    for (const char* part : {"run", "tmp", "home"}) fs::remove_all(base_ / part, ignored);
    fs::create_directory(base_ / "run");
    fs::create_directory(base_ / "tmp");
    fs::permissions(base_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    if (runtime) {
      fs::create_directory(Runtime());
      fs::permissions(Runtime(), fs::perms::owner_all);
    }
    if (home) fs::create_directory(base_ / "home");
  }

  InstanceLockPlaces Places() const {
    return {(base_ / "run").string(),
            (base_ / "tmp").string(),
            (base_ / "home").string(),
            "host",
            privateGroup_,
            socketPrefix_};
  }
  // The abstract socket, under a name of this case's own (tests run side by side).
  void WithSocket() { socketPrefix_ = base_.string() + "/"; }
  std::string SocketName() const { return *socketPrefix_ + "tvl-" + std::to_string(uid_); }
  fs::path Home() const { return base_ / "home"; }
  fs::path Runtime() const { return base_ / "run" / std::to_string(uid_); }
  fs::path Temp() const { return base_ / "tmp" / ("tvl-" + std::to_string(uid_)); }

  // A first start, a second one while the first runs, and a third once the first has ended.
  void ExpectOneInstance(std::size_t held) {
    {
      InstanceLock first;
      EXPECT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
      EXPECT_EQ(first.Held(), held);
      InstanceLock second;
      EXPECT_EQ(second.AnotherHolds(Places(), uid_, "tvl"), held > 0);
      EXPECT_EQ(second.Held(), 0u);
    }
    InstanceLock third;
    EXPECT_FALSE(third.AnotherHolds(Places(), uid_, "tvl"));
    EXPECT_EQ(third.Held(), held);
  }

  const uid_t uid_ = geteuid();
  std::optional<gid_t> privateGroup_;
  std::optional<std::string> socketPrefix_;  // none: the folders alone
  fs::path base_;
};

// Runs body in a child that sees folder read-only (in a mount namespace of its own: root only) and
// answers the child's exit status: body's answer, or 2 when the folder could not be made read-only.
int WithReadOnlyFolder(const std::string& folder, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      _exit(2);
    }
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What makes the home unusable.
void NoHome(const fs::path& home) { fs::remove_all(home); }
void CacheASharedGroupMayWrite(const fs::path& home) {
  fs::create_directory(home / ".cache");
  ASSERT_EQ(chmod((home / ".cache").c_str(), 0775), 0);  // and the group is not the user's own
}

struct PlacesCase {
  const char* what;
  bool runtime;                              // the user's runtime folder exists
  std::function<void(const fs::path&)> tmp;  // what already stands at the temporary name
  bool home;                                 // the user's home folder exists
  std::size_t held;                          // places the first start holds the lock in
};

void Nothing(const fs::path&) {}
void PlainFile(const fs::path& at) { std::ofstream(at) << "x"; }
void FolderOpenToAll(const fs::path& at) {
  fs::create_directory(at);
  fs::permissions(at, fs::perms::all);
}
void LinkToPrivateFolder(const fs::path& at) {
  const fs::path target = at.string() + "-target";
  fs::create_directory(target);
  fs::permissions(target, fs::perms::owner_all);
  fs::create_directory_symlink(target, at);
}

TEST_F(InstanceLockPlacesTest, EveryUsablePlaceIsLockedAndNoOtherThingCounts) {
  const PlacesCase cases[] = {
      {"all three places", true, Nothing, true, 3},
      {"no runtime folder and no home", false, Nothing, false, 1},
      {"a file at the temporary name", true, PlainFile, false, 1},
      {"a folder open to all at the temporary name", false, FolderOpenToAll, true, 1},
      {"a link to a private folder at the temporary name", true, LinkToPrivateFolder, false, 1},
      {"nothing usable: it runs without a lock, not refused", false, PlainFile, false, 0},
  };
  for (const PlacesCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(c.runtime, c.home);
    c.tmp(Temp());
    ExpectOneInstance(c.held);
  }
}

TEST_F(InstanceLockPlacesTest, StartsMeetWhenAPlaceComesOrGoesBetweenThem) {
  // The first start runs before the user logs in (no runtime folder), the second after, when
  // something else has also taken the temporary name.
  Reset(/*runtime=*/false, /*home=*/false);
  InstanceLock first;
  ASSERT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
  ASSERT_EQ(first.Held(), 1u);
  fs::create_directory(Runtime());
  fs::permissions(Runtime(), fs::perms::owner_all);
  InstanceLock second;
  EXPECT_TRUE(second.AnotherHolds(Places(), uid_, "tvl"));

  // A start whose runtime folder has gone since, while the first holds it and the home.
  Reset(/*runtime=*/true, /*home=*/true);
  PlainFile(Temp());
  InstanceLock third;
  ASSERT_FALSE(third.AnotherHolds(Places(), uid_, "tvl"));
  fs::remove_all(Runtime());
  InstanceLock fourth;
  EXPECT_TRUE(fourth.AnotherHolds(Places(), uid_, "tvl"));
}

// With no runtime folder, and the temporary name taken by something else (a plain file here, as a
// squat by another user would be), the home's .cache is the place left: a home and .cache that
// the group may write to count as the user's own only when the group is the user's private one.
TEST_F(InstanceLockPlacesTest, AFolderItsPrivateGroupMayWriteToIsTheUsersOwn) {
  struct Case {
    const char* what;
    mode_t home;
    mode_t cache;
    bool privateGroup;  // the folders' group (the user's) is a private group
    std::size_t held;
  };
  const Case cases[] = {
      {"a .cache of mode 0775 under the private group (umask 002)", 0755, 0775, true, 1},
      {"a home and a .cache of mode 0775 under the private group", 0775, 0775, true, 1},
      {"a .cache of mode 0770 under the private group", 0700, 0770, true, 1},
      {"a .cache of mode 0775 under a group with other members", 0755, 0775, false, 0},
      {"a home of mode 0775 under a group with other members", 0775, 0700, false, 0},
      {"a .cache open to all under the private group", 0755, 0777, true, 0},
      {"a home open to all under the private group", 0777, 0700, true, 0},
      {"a private .cache under a group with other members", 0700, 0700, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(/*runtime=*/false, /*home=*/true);
    PlainFile(Temp());
    fs::create_directory(Home() / ".cache");
    ASSERT_EQ(chmod(Home().c_str(), c.home), 0);
    ASSERT_EQ(chmod((Home() / ".cache").c_str(), c.cache), 0);
    privateGroup_ = c.privateGroup ? std::optional<gid_t>(getegid()) : std::nullopt;
    ExpectOneInstance(c.held);
  }
}

// A lock file that cannot be opened for writing, in a .cache where nothing may be written, is
// locked all the same: where the user may not write it (as a user), and on a read-only file system
// (as root, in a mount namespace of the test's own).
TEST_F(InstanceLockPlacesTest, AnExistingLockFileIsLockedWhereItCannotBeWritten) {
  Reset(/*runtime=*/false, /*home=*/true);
  PlainFile(Temp());
  {
    InstanceLock first;  // makes the lock file
    ASSERT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
    ASSERT_EQ(first.Held(), 1u);
  }
  const fs::path cache = Home() / ".cache";
  ASSERT_EQ(chmod((cache / "tvl-host.lock").c_str(), 0400), 0);
  ASSERT_EQ(chmod(cache.c_str(), 0500), 0);
  ExpectOneInstance(1);
  ASSERT_EQ(chmod(cache.c_str(), 0700), 0);
}

TEST_F(InstanceLockPlacesTest, AReadOnlyHomeIsLockedAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  Reset(/*runtime=*/false, /*home=*/true);
  PlainFile(Temp());
  {
    InstanceLock first;  // makes the lock file
    ASSERT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
  }
  // The child sees the home read-only and answers 0 when one start holds the lock there and a
  // second is refused; 1 when not; 2 when it could not mount.
  const std::string home = Home().string();
  EXPECT_EQ(WithReadOnlyFolder(
                home,
                [&] {
                  if (access((home + "/.cache/tvl-host.lock").c_str(), W_OK) == 0 || errno != EROFS)
                    return 2;
                  InstanceLock first;
                  const bool firstRefused = first.AnotherHolds(Places(), uid_, "tvl");
                  InstanceLock second;
                  const bool secondRefused = second.AnotherHolds(Places(), uid_, "tvl");
                  return !firstRefused && first.Held() == 1 && secondRefused ? 0 : 1;
                }),
            0);
}

// A temporary-folder cleaner (systemd-tmpfiles, told to clean everything in tmp/ whatever its
// age) runs while the first start holds its lock in tmp/ only: the folder stays, so a second start
// is still refused. Once the first has ended, the cleaner takes the lock file away.
TEST_F(InstanceLockPlacesTest, ATemporaryFolderCleanerLeavesTheLockedFolderAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  const char* const tool = "/usr/bin/systemd-tmpfiles";
  ASSERT_EQ(access(tool, X_OK), 0) << "no " << tool << " (package systemd)";
  const fs::path config = base_ / "clean.conf";
  std::ofstream(config) << "e " << (base_ / "tmp").string() << " - - - 0\n";
  const std::string clean = std::string(tool) + " --clean " + config.string() + " >/dev/null 2>&1";
  Reset(/*runtime=*/false, /*home=*/false);
  {
    InstanceLock first;
    ASSERT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
    ASSERT_EQ(first.Held(), 1u);
    sleep(1);  // older than the cleaner's cut-off
    ASSERT_EQ(std::system(clean.c_str()), 0);
    EXPECT_TRUE(fs::exists(Temp() / "tvl.lock"));
    InstanceLock second;
    EXPECT_TRUE(second.AnotherHolds(Places(), uid_, "tvl"));
  }
  sleep(1);
  ASSERT_EQ(std::system(clean.c_str()), 0);
  EXPECT_FALSE(fs::exists(Temp() / "tvl.lock"))
      << "the cleaner cleans nothing: the case shows nothing";
}

// Another user takes the temporary name first, with a private folder of their own or one open to
// all holding a lock file of theirs that they keep locked: neither switches the lock off where
// another place exists, and neither keeps the user from starting.
TEST_F(InstanceLockPlacesTest, AnotherUsersFolderAtTheTemporaryNameAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  for (const bool openToAll : {false, true}) {
    for (const bool runtime : {true, false}) {
      SCOPED_TRACE(std::string(openToAll ? "open" : "private") + " squat, runtime folder " +
                   (runtime ? "present" : "missing"));
      Reset(runtime, /*home=*/false);
      fs::create_directory(Temp());
      fs::permissions(Temp(), openToAll ? fs::perms::all : fs::perms::owner_all);
      const std::string planted = (Temp() / "tvl.lock").string();
      std::ofstream(planted) << "";
      ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(chown(Temp().c_str(), kOtherUser, kOtherUser), 0);
      const int squatterLock = open(planted.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(squatterLock, 0);
      ASSERT_EQ(flock(squatterLock, LOCK_EX | LOCK_NB), 0);
      ExpectOneInstance(runtime ? 1 : 0);
      close(squatterLock);
    }
  }
}

// No runtime folder, no usable home, and the temporary folder's lock lost: squatted before the
// first start, or deleted under the running first one by a cleaner that ignores locks. Only the
// abstract socket is left, and it keeps the second start out.
TEST_F(InstanceLockPlacesTest, TheSocketKeepsOneCopyWhenEveryFolderFails) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> home;
  } homes[] = {{"no home", NoHome},
               {"a .cache a shared group may write to", CacheASharedGroupMayWrite}};
  WithSocket();
  for (const auto& home : homes) {
    SCOPED_TRACE(home.what);
    {
      SCOPED_TRACE("the temporary name squatted");
      Reset(/*runtime=*/false, /*home=*/true);
      home.home(Home());
      PlainFile(Temp());
      ExpectOneInstance(1);
    }
    {
      SCOPED_TRACE("the temporary folder cleaned away under the first start");
      Reset(/*runtime=*/false, /*home=*/true);
      home.home(Home());
      InstanceLock first;
      ASSERT_FALSE(first.AnotherHolds(Places(), uid_, "tvl"));
      EXPECT_EQ(first.Held(), 2u);
      fs::remove_all(Temp());
      InstanceLock second;
      EXPECT_TRUE(second.AnotherHolds(Places(), uid_, "tvl"));
    }
  }
}

// The same with a home that is read-only and holds no lock file yet (as root, in a mount namespace
// of the test's own). The child answers 0 when one start holds the lock and a second is refused
// in both ways of losing the temporary folder, 1 when not, 2 when it could not mount.
TEST_F(InstanceLockPlacesTest, TheSocketKeepsOneCopyBesideAReadOnlyHomeAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  WithSocket();
  Reset(/*runtime=*/false, /*home=*/true);
  const std::string home = Home().string();
  EXPECT_EQ(WithReadOnlyFolder(
                home,
                [&] {
                  if (mkdir((home + "/.cache").c_str(), 0700) == 0 || errno != EROFS) return 2;
                  bool one = true;
                  {
                    PlainFile(Temp());  // squatted
                    InstanceLock first;
                    one = one && !first.AnotherHolds(Places(), uid_, "tvl") && first.Held() == 1;
                    InstanceLock second;
                    one = one && second.AnotherHolds(Places(), uid_, "tvl");
                    fs::remove(Temp());
                  }
                  {
                    InstanceLock first;
                    one = one && !first.AnotherHolds(Places(), uid_, "tvl") && first.Held() == 2;
                    fs::remove_all(Temp());  // a cleaner that ignores locks
                    InstanceLock second;
                    one = one && second.AnotherHolds(Places(), uid_, "tvl");
                  }
                  return one ? 0 : 1;
                }),
            0);
}

// Another user binds the socket's name first, listening on it or not: the name is passed over,
// never taken as another instance of this user's. With the runtime folder the user's starts still
// meet there; without any other place the user runs, unlocked, rather than being kept out.
TEST_F(InstanceLockPlacesTest, AnotherUsersSocketAtTheNameIsPassedOverAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  WithSocket();
  for (const bool listens : {true, false}) {
    // The squatter binds as the other user and then waits for the test's end (its pipe closing).
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const std::string name = SocketName();
    const pid_t squatter = fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
      close(ready[0]);
      close(done[1]);
      if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(2);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) _exit(3);
      if (listens && listen(fd, 16) != 0) _exit(4);
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(5);
      _exit(read(done[0], &byte, 1) == 0 ? 0 : 6);
    }
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the squatter could not bind";
    for (const bool runtime : {true, false}) {
      SCOPED_TRACE(std::string(listens ? "listening" : "bound only") + ", runtime folder " +
                   (runtime ? "present" : "missing"));
      Reset(runtime, /*home=*/false);
      PlainFile(Temp());
      ExpectOneInstance(runtime ? 1 : 0);
    }
    close(ready[0]);
    close(done[1]);
    int status = 0;
    ASSERT_EQ(waitpid(squatter, &status, 0), squatter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(PrivateGroupTest, APrimaryGroupWithNoOtherMemberIsPrivate) {
  const UserEntry alice{"alice", 1000, 1000};
  struct Case {
    const char* what;
    std::vector<std::string> members;
    std::vector<UserEntry> everyone;
    std::optional<gid_t> group;
  };
  const Case cases[] = {
      {"a group of her own", {}, {alice, {"bob", 1001, 1001}}, 1000},
      {"listing only her", {"alice"}, {alice}, 1000},
      {"listing another user", {"alice", "bob"}, {alice, {"bob", 1001, 1001}}, std::nullopt},
      {"another user's primary group too", {}, {alice, {"bob", 1001, 1000}}, std::nullopt},
      {"her second name (same uid) shares it", {}, {alice, {"alice2", 1000, 1000}}, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrivateGroup(alice, c.members, c.everyone), c.group) << c.what;
  }
}

// The real places: whatever the environment says, the same user's starts meet.
TEST(InstanceLockTest, TheSameUserInAnotherEnvironmentIsStillRefused) {
  const std::string name = "tvl-lock-env-" + std::to_string(getpid());
  // A private folder of the user's own as the first start's runtime folder.
  const fs::path runtime = fs::temp_directory_path() / (name + "-runtime");
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
  for (const char* variable : {"XDG_RUNTIME_DIR", "HOME", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
  }
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("HOME", "/nonexistent-home", 1);
  setenv("TMPDIR", "/nonexistent-tmp", 1);
  auto first = MakeProcessServices(name);
  ASSERT_FALSE(first->AnotherInstanceRuns());
  for (const bool keepEnvironment : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!keepEnvironment) clearenv();
      _exit(MakeProcessServices(name)->AnotherInstanceRuns() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << keepEnvironment;
  }
  for (const auto& [variable, value] : saved) {
    if (value) {
      setenv(variable, value->c_str(), 1);
    } else {
      unsetenv(variable);
    }
  }
  first.reset();
  // What the test leaves behind in the real places goes.
  const InstanceLockPlaces places = SystemInstanceLockPlaces(geteuid());
  std::error_code ignored;
  fs::remove_all(runtime, ignored);
  fs::remove_all(places.tempRoot + "/" + name + "-" + std::to_string(geteuid()), ignored);
  fs::remove(places.runtimeRoot + "/" + std::to_string(geteuid()) + "/" + name + ".lock", ignored);
  if (!places.home.empty()) {
    fs::remove(places.home + "/.cache/" + name + "-" + places.host + ".lock", ignored);
  }
}

}  // namespace
}  // namespace tvl::platform
