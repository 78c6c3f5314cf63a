// A fresh, empty current working directory for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace tvl::test {

class InWorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    previous_ = fs::current_path();
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("tvl-settings-" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
    fs::current_path(dir_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  static void Put(const std::filesystem::path& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
  }

  // The file's bytes, or nothing when there is no such file.
  static std::optional<std::string> Get(const std::filesystem::path& name) {
    if (!std::filesystem::is_regular_file(name)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static std::set<std::string> Entries(const std::filesystem::path& dir = ".") {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A file of the current directory named in full, as the system writes it ("/tmp/x/name",
  // "C:\\users\\ann\\Temp\\x\\name").
  static std::string FullName(std::string_view name) {
    return (std::filesystem::current_path() / name).string();
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace tvl::test
