/*
 * Tests the Linux file writers ReplaceFileContents and ReplaceEntry against real files in a
 * working folder of the test's own. Each test sets up files, folders, links, pipes or devices,
 * calls a writer, and checks three things: the answer (success, or a failure ending in the errno
 * text), the contents, owners and modes left on disk, and that no .tmp file stays behind.
 * ReplaceFileSafety runs lists of such cases, each in a fresh numbered subfolder that it enters
 * before the case and leaves after it. Cases that need other owners or device nodes run only as
 * root, and one of them drops to another user in a forked child.
 */
#include "platform/linux/files_linux.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "settings/options_files.h"
#include "support/result_assertions.h"
#include "support/test_user.h"
#include "support/working_directory.h"

namespace tvl::platform {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public test::InWorkingDirectory {};

// A missing file is made by the write.
TEST_F(ReplaceFile, ReplacesTheWholeContentAndKeepsThePermissions) {
  EXPECT_TRUE(test::Succeeded(ReplaceFileContents("a.inf", "first")));
  EXPECT_EQ(Get("a.inf"), "first");

  // A 10,000-byte file cut to "short" shows that no tail of the old content survives the
  // replacement.
  Put("b.inf", std::string(10'000, 'x'));
  // A mode set by hand, so the check after the write shows it was carried over.
  fs::permissions("b.inf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(test::Succeeded(ReplaceFileContents("b.inf", "short")));
  EXPECT_EQ(Get("b.inf"), "short");
  EXPECT_EQ(fs::status("b.inf").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  EXPECT_TRUE(test::Succeeded(ReplaceFileContents("b.inf", "")));
  EXPECT_EQ(Get("b.inf"), "");
  // No temporary file or other entry is left beside the two files.
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.inf", "b.inf"}));
}

TEST_F(ReplaceFile, ReplacesTheFileASymbolicLinkNames) {
  fs::create_directory("elsewhere");
  Put("elsewhere/real.inf", "old");
  // A relative link; ReplaceFileContents writes through it to the file it names.
  fs::create_symlink("elsewhere/real.inf", "link.inf");
  EXPECT_TRUE(test::Succeeded(ReplaceFileContents("link.inf", "new")));
  EXPECT_TRUE(fs::is_symlink("link.inf"));
  EXPECT_EQ(Get("elsewhere/real.inf"), "new");
  // The target's folder gains no temporary file either.
  EXPECT_EQ(Entries("elsewhere"), std::set<std::string>{"real.inf"});
}

// A link at the path is replaced, not followed: whatever it led to (a file, a file not made yet,
// nothing at all) is left as it was, and the path then holds a regular file of its own.
TEST_F(ReplaceFile, ReplaceEntryPutsAFileInTheLinksPlace) {
  fs::create_directory("elsewhere");
  Put("elsewhere/real.inf", "old");
  fs::permissions("elsewhere/real.inf", fs::perms::owner_read | fs::perms::owner_write);
  // Three links: to an existing file, to a file that does not exist, and to another link.
  fs::create_symlink("elsewhere/real.inf", "to-file.inf");
  fs::create_symlink("elsewhere/new.inf", "to-missing.inf");
  fs::create_symlink("to-file.inf", "to-link.inf");
  for (const char* link : {"to-file.inf", "to-missing.inf", "to-link.inf"}) {
    SCOPED_TRACE(link);
    EXPECT_TRUE(test::Succeeded(ReplaceEntry(link, "new")));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(link));
    EXPECT_EQ(Get(link), "new");
  }
  // ReplaceEntry never wrote through any of the links.
  EXPECT_EQ(Get("elsewhere/real.inf"), "old");
  EXPECT_EQ(Entries("elsewhere"), std::set<std::string>{"real.inf"});
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"elsewhere", "to-file.inf", "to-missing.inf", "to-link.inf"}));

  // A regular file is replaced as ReplaceFileContents replaces it: its permissions stay.
  EXPECT_TRUE(test::Succeeded(ReplaceEntry("elsewhere/real.inf", "newer")));
  // Written through the regular-file path, so the 0600 mode set above stays.
  EXPECT_EQ(Get("elsewhere/real.inf"), "newer");
  EXPECT_EQ(fs::status("elsewhere/real.inf").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // A directory at the path fails with the errno text.
  EXPECT_TRUE(test::FailedWith(ReplaceEntry("elsewhere", "x"), "Is a directory"));
}

TEST_F(ReplaceFile, FailureGivesTheReasonAndLeavesNothingBehind) {
  fs::create_directory("dir.inf");
  Put("plain", "keep");
  // A snapshot, so the end check shows that no failed write left an entry behind.
  const auto before = Entries();
  struct Case {
    const char* path;
    const char* reason;
  };
  // The path is a directory, a parent is a plain file, a parent is missing, and the path is empty.
  const Case cases[] = {
      {"dir.inf", "Is a directory"},
      {"plain/x.inf", "Not a directory"},
      {"missing/x.inf", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(test::FailedWith(ReplaceFileContents(c.path, "bytes"), c.reason)) << c.path;
  }
  EXPECT_EQ(Entries(), before);
  EXPECT_TRUE(fs::is_empty("dir.inf"));
  EXPECT_EQ(Get("plain"), "keep");
}

// Only where the current directory can be removed while in use. No folder is left to name, so the
// message names the file as it was given.
TEST_F(ReplaceFile, SavingInAVanishedDirectoryNamesTheFileAndTheReason) {
  // Removes the working folder while it is current; SaveOptions then fails on defaults.inf, and
  // the message quotes the name and appends the errno text.
  fs::remove(Dir());
  EXPECT_TRUE(test::FailedWith(settings::SaveOptions(0, 0),
                               "Could not save the settings file \"defaults.inf\": No such file "
                               "or directory"));
}

// Regular files only (the common cases are in input_file_test.cpp): no device.
TEST_F(ReplaceFile, InputFileRefusesDevices) {
  // Device files fail to open even though they can be read.
  EXPECT_FALSE(InputFile::Open("/dev/null").has_value());
  EXPECT_FALSE(InputFile::Open("/dev/zero").has_value());
}

// One write to a file that may not be a plain one: what stands there first, the answer, and what
// must hold afterwards.
struct UnsafeCase {
  // Label for SCOPED_TRACE.
  const char* what;
  // Runs inside the case's own folder, so relative paths land there.
  std::function<void()> prepare;
  const char* path;
  const char* reason;  // "" for a write that succeeds
  // Runs after the write, still inside the case's folder.
  std::function<void()> check;
};

// An owner and group other than the test user's, given to files by chown in the root-only cases.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

class ReplaceFileSafety : public ReplaceFile {
 protected:
  // count_ grows across calls, so each case gets a folder of its own under case/ and no case sees
  // another's files.
  void Run(const std::vector<UnsafeCase>& cases) {
    for (const UnsafeCase& c : cases) {
      SCOPED_TRACE(c.what);
      const fs::path folder = fs::path("case") / std::to_string(++count_);
      fs::create_directories(folder);
      // Entering the folder lets every path in a case stay relative.
      fs::current_path(folder);
      c.prepare();
      // An empty reason makes test::Outcome expect success.
      EXPECT_TRUE(test::Outcome(ReplaceFileContents(c.path, "new"), c.reason));
      c.check();
      EXPECT_TRUE(NoTemporaryFiles(".")) << "a temporary file was left behind";
      std::error_code ignored;
      // Some cases make "." read-only; owner rights are put back so the folder can be cleaned up,
      // and a failure here is ignored.
      fs::permissions(".", fs::perms::owner_all, fs::perm_options::add, ignored);
      // Leaves the case folder so the next case starts from the working folder.
      fs::current_path(Dir());
    }
  }

  // Temporary files are recognised by the .tmp extension; folders that cannot be read are skipped
  // instead of throwing.
  static bool NoTemporaryFiles(const fs::path& dir) {
    for (const auto& entry :
         fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
      if (entry.path().extension() == ".tmp") return false;
    }
    return true;
  }

  // lstat reports on a link itself, not on its target, so a pipe or device is seen for what it is.
  static mode_t Mode(const char* path) {
    struct stat info {};
    EXPECT_EQ(lstat(path, &info), 0) << path;
    return info.st_mode;
  }

  // A failing ASSERT here returns from Chmod only, not from the test that called it.
  static void Chmod(const char* path, mode_t mode) { ASSERT_EQ(chmod(path, mode), 0) << path; }

  // f.inf holding "old" with the permission bits mode.
  static std::function<void()> FileWithMode(mode_t mode) {
    return [mode] {
      Put("f.inf", "old");
      Chmod("f.inf", mode);
    };
  }

  // f.inf holds content, with the permission bits mode.
  static std::function<void()> Holds(const char* content, mode_t mode) {
    return [content, mode] {
      EXPECT_EQ(Get("f.inf"), content);
      // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
      // type.
      EXPECT_EQ(Mode("f.inf") & 07777, mode);
    };
  }

 private:
  int count_ = 0;
};

// For root and for any other user alike.
TEST_F(ReplaceFileSafety, OnlyRegularFilesAreWrittenAndLinksFollowedOnlyWhereSafe) {
  Run({
      {"a plain file keeps its permissions", FileWithMode(0640), "f.inf", "", Holds("new", 0640)},
      {"a link of the user's own to a file not there yet makes that file",
       [] {
         fs::create_directory("elsewhere");
         // A link to a file not yet made: the write creates the target and leaves the link.
         fs::create_symlink("elsewhere/new.inf", "f.inf");
       },
       "f.inf", "",
       [] {
         EXPECT_TRUE(fs::is_symlink("f.inf"));
         EXPECT_EQ(Get("elsewhere/new.inf"), "new");
       }},
      {"a link of the user's own in a shared sticky folder is followed",
       [] {
         fs::create_directory("shared");
         // A sticky folder that anyone may write; the link belongs to the test user, so it is
         // followed.
         Chmod("shared", 01777);
         Put("target.inf", "old");
         fs::create_symlink("../target.inf", "shared/f.inf");
       },
       "shared/f.inf", "",
       [] {
         EXPECT_TRUE(fs::is_symlink("shared/f.inf"));
         EXPECT_EQ(Get("target.inf"), "new");
       }},
      {"a link of the user's own in a folder its group may write is followed",
       [] {
         fs::create_directory("shared");
         // A folder its group may write, not sticky; the link is again the user's own.
         Chmod("shared", 0770);
         Put("target.inf", "old");
         fs::create_symlink("../target.inf", "shared/f.inf");
       },
       "shared/f.inf", "",
       [] {
         EXPECT_TRUE(fs::is_symlink("shared/f.inf"));
         EXPECT_EQ(Get("target.inf"), "new");
       }},
      {"a pipe is not written and stays", [] { ASSERT_EQ(mkfifo("f.inf", 0600), 0); }, "f.inf",
       "Not a regular file", [] { EXPECT_TRUE(S_ISFIFO(Mode("f.inf"))); }},
      {"a link to a pipe is not written",
       [] {
         // The link's target is a pipe, which must be neither opened for writing nor replaced.
         ASSERT_EQ(mkfifo("pipe", 0600), 0);
         fs::create_symlink("pipe", "f.inf");
       },
       "f.inf", "Not a regular file",
       [] {
         EXPECT_TRUE(fs::is_symlink("f.inf"));
         EXPECT_TRUE(S_ISFIFO(Mode("pipe")));
       }},
      {"a file the user may write in a folder that takes no new file is written in place",
       [] {
         // Longer than "new", so the check shows the file is cut to the new length.
         Put("f.inf", "old content");
         // With "." read-only no temporary file can be made, so the existing file is overwritten
         // in place.
         Chmod(".", 0555);
       },
       "f.inf", "",
       [] {
         EXPECT_EQ(Get("f.inf"), "new");
         EXPECT_EQ(Entries(), std::set<std::string>{"f.inf"});
       }},
  });
}

// Files of another user, and device nodes: only root can make them.
TEST_F(ReplaceFileSafety, FilesOfOtherUsersAndDevicesAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  Run({
      {"another user's link in a shared sticky folder is not followed",
       [] {
         fs::create_directory("shared");
         Chmod("shared", 01777);
         Put("victim.inf", "old");
         fs::create_symlink("../victim.inf", "shared/f.inf");
         // lchown changes the owner of the link, not of its target.
         ASSERT_EQ(lchown("shared/f.inf", kOtherUser, kOtherGroup), 0);
       },
       "shared/f.inf", "Permission denied",
       [] {
         EXPECT_EQ(Get("victim.inf"), "old");
         EXPECT_TRUE(fs::is_symlink("shared/f.inf"));
       }},
      {"the link of a shared sticky folder's owner is followed",
       [] {
         fs::create_directory("shared");
         Chmod("shared", 01777);
         // The folder and the link have the same owner, so that link is followed.
         ASSERT_EQ(chown("shared", kOtherUser, kOtherGroup), 0);
         Put("target.inf", "old");
         fs::create_symlink("../target.inf", "shared/f.inf");
         ASSERT_EQ(lchown("shared/f.inf", kOtherUser, kOtherGroup), 0);
       },
       "shared/f.inf", "", [] { EXPECT_EQ(Get("target.inf"), "new"); }},
      {"another user's link in a folder its group may write, not sticky, is not followed",
       [] {
         fs::create_directory("shared");
         // Group may write, not sticky: another user's link is refused.
         Chmod("shared", 0775);
         Put("victim.inf", "old");
         fs::create_symlink("../victim.inf", "shared/f.inf");
         ASSERT_EQ(lchown("shared/f.inf", kOtherUser, kOtherGroup), 0);
       },
       "shared/f.inf", "Permission denied",
       [] {
         EXPECT_EQ(Get("victim.inf"), "old");
         EXPECT_TRUE(fs::is_symlink("shared/f.inf"));
       }},
      {"another user's link in a folder open to all, not sticky, is not followed",
       [] {
         fs::create_directory("shared");
         Chmod("shared", 0777);
         Put("victim.inf", "old");
         fs::create_symlink("../victim.inf", "shared/f.inf");
         ASSERT_EQ(lchown("shared/f.inf", kOtherUser, kOtherGroup), 0);
       },
       "shared/f.inf", "Permission denied", [] { EXPECT_EQ(Get("victim.inf"), "old"); }},
      {"another user's link in a folder that is not shared is followed",
       [] {
         // The case folder is not one others may write, so another user's link there is followed.
         Put("target.inf", "old");
         fs::create_symlink("target.inf", "f.inf");
         ASSERT_EQ(lchown("f.inf", kOtherUser, kOtherGroup), 0);
       },
       "f.inf", "", [] { EXPECT_EQ(Get("target.inf"), "new"); }},
      {"owner, group and all permission bits are kept",
       [] {
         Put("f.inf", "old");
         ASSERT_EQ(chown("f.inf", kOtherUser, kOtherGroup), 0);
         // The setuid bit is set too, so all twelve permission bits are checked afterwards.
         Chmod("f.inf", 04751);
       },
       "f.inf", "",
       [] {
         struct stat info {};
         ASSERT_EQ(stat("f.inf", &info), 0);
         EXPECT_EQ(Get("f.inf"), "new");
         EXPECT_EQ(info.st_uid, kOtherUser);
         EXPECT_EQ(info.st_gid, kOtherGroup);
         EXPECT_EQ(info.st_mode & 07777, 04751u);
       }},
      {"a device node is not written and stays",
       [] { ASSERT_EQ(mknod("f.inf", S_IFCHR | 0666, makedev(1, 3)), 0); }, "f.inf",
       "Not a regular file", [] { EXPECT_TRUE(S_ISCHR(Mode("f.inf"))); }},
      {"a read-only file is one root may write, and stays read-only", FileWithMode(0444), "f.inf",
       "", Holds("new", 0444)},
  });
}

// A shared project folder: its group may write to it, it is not sticky. One member (the planter)
// puts "defaults.inf" there as a link to another member's (the victim's) file; the victim's save
// in that folder must not follow it, while the victim's own link there is still followed. The
// victim runs as a user without root's rights in a child process.
TEST_F(ReplaceFileSafety, AGroupMembersPlantedLinkIsNotFollowedByAnotherMemberAsRoot) {
  if (!test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsRoot;
  constexpr uid_t kVictim = kOtherUser;
  constexpr uid_t kPlanter = 4242;
  constexpr gid_t kProject = kOtherGroup;  // the victim's group, and the planter's
  fs::create_directory("victim");
  ASSERT_EQ(chown("victim", kVictim, kProject), 0);
  Chmod("victim", 0755);
  Put("victim/notes.txt", "precious");
  ASSERT_EQ(chown("victim/notes.txt", kVictim, kProject), 0);
  fs::create_directory("shared");
  ASSERT_EQ(chown("shared", 0, kProject), 0);
  // Owned by root and the project group, which may write; the setgid bit puts new entries in that
  // group.
  Chmod("shared", 02770);
  const fs::path notes = Dir() / "victim/notes.txt";
  fs::create_symlink(notes, "shared/defaults.inf");
  // The link itself becomes the planter's, while its target stays the victim's.
  ASSERT_EQ(lchown("shared/defaults.inf", kPlanter, kProject), 0);

  // The child's answers: 1 the planted link was followed, 2 a wrong reason, 3 the victim's own
  // link was not followed, 4 the child could not become the victim.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Supplementary groups go first and the group before the user, since after setuid the child
    // may no longer change either.
    if (setgroups(0, nullptr) != 0 || setgid(kProject) != 0 || setuid(kVictim) != 0 ||
        chdir("shared") != 0) {
      _exit(4);
    }
    // Saves defaults.inf in the current folder, which is the shared one.
    const Status planted = settings::SaveOptions(1, 1);
    if (planted.Ok()) _exit(1);
    const std::string reason = "Permission denied";
    const std::string& error = planted.Error();
    // The error must end with the reason and name the file.
    if (error.size() < reason.size() ||
        error.compare(error.size() - reason.size(), reason.size(), reason) != 0 ||
        error.find("defaults.inf") == std::string::npos) {
      _exit(2);
    }
    // A link the victim makes to a file not yet made in the victim's folder must still be
    // followed.
    if (symlink("../victim/mine.inf", "own.inf") != 0 ||
        !ReplaceFileContents("own.inf", "mine").Ok()) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The planted link's target keeps its content.
  EXPECT_EQ(Get(notes), "precious");
  EXPECT_TRUE(fs::is_symlink("shared/defaults.inf"));
  EXPECT_EQ(Get("victim/mine.inf"), "mine");
  // Only the two links stand in the shared folder: nothing was written in place of either link,
  // and no temporary file stays.
  EXPECT_EQ(Entries("shared"), (std::set<std::string>{"defaults.inf", "own.inf"}));
}

// Files and folders a user without root's rights may not write.
TEST_F(ReplaceFileSafety, FilesTheUserMayNotWriteAsUser) {
  // Skipped as root, for whom these permission bits do not stop a write.
  if (test::RunsAsRoot()) GTEST_SKIP() << test::kNeedsUser;
  Run({
      {"a read-only file is not replaced", FileWithMode(0444), "f.inf", "Permission denied",
       Holds("old", 0444)},
      {"a read-only file in a read-only folder is not written",
       [] {
         Put("f.inf", "old");
         Chmod("f.inf", 0444);
         // With "." read-only and the file read-only, neither replacing nor writing in place is
         // possible.
         Chmod(".", 0555);
       },
       "f.inf", "Permission denied", [] { EXPECT_EQ(Get("f.inf"), "old"); }},
      {"no new file in a read-only folder", [] { Chmod(".", 0555); }, "f.inf", "Permission denied",
       [] { EXPECT_TRUE(Entries().empty()); }},
  });
}

}  // namespace
}  // namespace tvl::platform
