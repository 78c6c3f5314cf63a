// Opening a file for reading, on every system: files on disk only, read to their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "support/working_directory.h"

namespace tvl::platform {
namespace {

class InputFileTest : public test::InWorkingDirectory {};

TEST_F(InputFileTest, OpensFilesOnlyAndReadsThemToTheEnd) {
  Put("f", "abc");
  std::filesystem::create_directory("d");
  std::optional<InputFile> file = InputFile::Open("f");
  ASSERT_TRUE(file.has_value());
  char buffer[8];
  EXPECT_EQ(file->Read(buffer), 3u);
  EXPECT_EQ(file->Read(buffer), 0u);
  for (const char* refused : {"d", "missing", ""}) {
    EXPECT_FALSE(InputFile::Open(refused).has_value()) << '"' << refused << '"';
  }
}

}  // namespace
}  // namespace tvl::platform
