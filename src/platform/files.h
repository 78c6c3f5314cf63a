// Reading a small file as a stream and replacing a file's whole content in one step.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvl::platform {

// A regular file opened for reading. A directory, a pipe, a device or anything else that is not a
// regular file in its place does not open, so reading it can neither block nor run on forever.
class InputFile {
 public:
  // The file at path, or nothing when it is missing, cannot be opened or is not a regular file.
  static std::optional<InputFile> Open(std::string_view path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to buffer.size() bytes; 0 at the end of the file and after a read error.
  std::size_t Read(std::span<char> buffer);

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Replaces the content of the file at path with bytes, so that the file holds either its old
// content or all of the new one, never a part: the bytes go to a new file beside it, are flushed
// to the disk, and that file is then renamed over the old one. A symbolic link at path is followed
// and the file it names is replaced. Returns the empty text on success, else the system's reason
// (such as "Permission denied"); after a failure the old file is untouched and no temporary file
// is left behind.
std::string ReplaceFileContents(std::string_view path, std::string_view bytes);

}  // namespace tvl::platform
