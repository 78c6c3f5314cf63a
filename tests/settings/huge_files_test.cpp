// A start-up over settings files of any size reads no more than their first MiB: a sparse file of
// 100 GiB (made in an instant by anyone who may write the folder) costs no more than a small one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "settings/options_files.h"
#include "settings/value_reader.h"
#include "support/fake_toolkit.h"
#include "support/working_directory.h"

namespace tvl::settings {
namespace {

namespace fs = std::filesystem;

// Bytes this process has read so far through read() and its kin (rchar of /proc/self/io).
std::optional<std::uintmax_t> BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uintmax_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

test::FakeCheckBox MakeBox(std::string_view name) {
  return test::FakeCheckBox(
      toolkit::ControlSpec{.name = name, .kind = toolkit::ControlKind::CheckBox, .value = 0});
}

class HugeFiles : public test::InWorkingDirectory {};

TEST_F(HugeFiles, ASparseFileOfAHundredGiBIsReadOnlyToItsFirstMiB) {
  constexpr std::uintmax_t kHundredGiB = std::uintmax_t{100} << 30;
  Put(kSettingsFile, " 1 \r\n 2 \r\n");  // then NULs to the end: values 3 and 4 fail
  fs::resize_file(kSettingsFile, kHundredGiB);
  Put(kMarkerFile, "done");  // its value runs into the NULs: not complete, so the read fails
  fs::resize_file(kMarkerFile, kHundredGiB);

  const std::optional<std::uintmax_t> before = BytesReadSoFar();
  ASSERT_TRUE(before.has_value()) << "no /proc/self/io";
  ValueHolder holder;
  auto check2 = MakeBox("Check2");
  auto check1 = MakeBox("Check1");
  RestoreOptions(holder, check2, check1);
  const bool notice = NoticeDue(holder);
  const std::uintmax_t read = *BytesReadSoFar() - *before;

  EXPECT_EQ(check2.Value(), 1);
  EXPECT_EQ(check1.Value(), 2);
  EXPECT_EQ(holder, "2");
  EXPECT_TRUE(notice);
  // Both files, each to the bound, and /proc/self/io itself.
  EXPECT_LE(read, 2 * ValueReader::kMaxScanBytes + 4096);
}

}  // namespace
}  // namespace tvl::settings
