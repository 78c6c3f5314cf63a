// Reading a small file as a stream, replacing a file's whole content in one step, and the name
// of a file in full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tvl::platform {

// The path in full, as the system names it: a relative path joined to the current directory
// ("/home/ann/.config/tarvolink/defaults.inf", "C:\Program Files\Tarvolink\defaults.inf"), for
// messages that tell the user which file is meant. The path as given when the current directory
// cannot be found (it was removed) or the path is empty.
std::string FullPath(std::string_view path);

// A regular file opened for reading (binary: the bytes as they are). A directory, a pipe, a device
// or anything else that is not a regular file in its place does not open, so reading it can neither
// block nor run on forever.
class InputFile {
 public:
  // The file at path, or nothing when it is missing, cannot be opened or is not a regular file.
  [[nodiscard]] static std::optional<InputFile> Open(std::string_view path);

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

// The whole content of the regular file at path when it holds at most limit bytes; nothing when it
// does not open (as InputFile) or is larger. Reads at most limit + 1 bytes, so a file over the
// limit is known as such without reading it all.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadFileUpTo(std::string_view path,
                                                                    std::size_t limit);

// Replaces the content of the file at path with bytes, so that the file holds either its old
// content or all of the new one, never a part: the bytes go to a new file beside it, are flushed
// to the disk, and that file then takes the old one's place, with the old one's owner and
// permissions. Only a regular file (or a new one) is written: a directory, a pipe, a device or a
// socket in its place is a failure, and so is a file this user may not write. A failure carries
// the system's reason (such as "Permission denied"); after it the old file is untouched and no
// temporary file is left behind.
//
// On Linux a symbolic link at path is followed only when this user or root owns it, or when the
// folder holding it is one nobody but its owner may write to (or, in a sticky shared folder, the
// link is that folder owner's): never one that another user planted in a folder shared with a
// group or with all, sticky (such as /tmp) or not; such a link is a failure ("Permission
// denied"). One that may be followed and leads to no file yet makes that file. Where the folder
// takes no new file, or the new file could not keep the old one's owner and group, the file is
// written in place instead. On Windows the new file is swapped in by the system (ReplaceFileW, or
// MoveFileExW for a first file).
Status ReplaceFileContents(std::string_view path, std::string_view bytes);

}  // namespace tvl::platform
