// The full name of a file: the current directory as the kernel knows it, joined with the path.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"

namespace tvl::platform {

std::string FullPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  // getcwd fails when the directory was removed (or its name is longer than any buffer here).
  std::string directory(256, '\0');
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE || directory.size() >= 65536) return std::string(path);
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  if (directory.back() != '/') directory += '/';
  return directory + std::string(path);
}

}  // namespace tvl::platform
