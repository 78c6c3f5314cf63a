// Who runs the tests. Tests named *AsRoot* need root's rights (they make files of other users and
// device nodes), tests named *AsUser* need their absence (root may write anything); each starts
// with a skip when the user does not fit, so that every test is built and listed for every user:
//   if (!test::RunsAsRoot()) GTEST_SKIP() << kNeedsRoot;
#pragma once

namespace tvl::test {

inline constexpr char kNeedsRoot[] = "needs root's rights (run the tests as root)";
inline constexpr char kNeedsUser[] = "needs a user without root's rights (runs as root)";

// Whether the process has root's rights (effective user id 0). Never on Windows.
bool RunsAsRoot();

}  // namespace tvl::test
