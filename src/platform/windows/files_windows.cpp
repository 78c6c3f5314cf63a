// Files on Windows: wide-character paths, binary bytes (a CR LF stays exactly as written), full
// names for messages, and the replacement of a whole file through a new file beside it that the
// system swaps in.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/files.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32.h"

namespace tvl::platform {
namespace {

// Closes a file handle when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(win32::HANDLE handle) : handle_(handle) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool Valid() const { return handle_ != win32::INVALID_HANDLE_VALUE && handle_ != nullptr; }
  win32::HANDLE Get() const { return handle_; }
  win32::HANDLE Release() { return std::exchange(handle_, win32::INVALID_HANDLE_VALUE); }
  bool Close() {
    if (!Valid()) return true;
    return win32::CloseHandle(Release()) != 0;
  }

 private:
  win32::HANDLE handle_;
};

bool WriteAll(win32::HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto piece = static_cast<win32::DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    win32::DWORD written = 0;
    if (win32::WriteFile(file, bytes.data(), piece, &written, nullptr) == 0 || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool IsDirectory(const std::wstring& path) {
  const win32::DWORD attributes = win32::GetFileAttributesW(path.c_str());
  return attributes != win32::INVALID_FILE_ATTRIBUTES &&
         (attributes & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const std::wstring& path) {
  return win32::GetFileAttributesW(path.c_str()) != win32::INVALID_FILE_ATTRIBUTES;
}

// The path made absolute against the current directory; empty when the system cannot.
std::wstring FullWidePath(const std::wstring& path) {
  std::wstring full(260, L'\0');
  for (;;) {
    const win32::DWORD length = win32::GetFullPathNameW(
        path.c_str(), static_cast<win32::DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

}  // namespace

std::string FullPath(std::string_view path) {
  const std::wstring full = FullWidePath(windows::WideFromUtf8(path));
  return full.empty() ? std::string(path) : windows::Utf8FromWide(full);
}

std::optional<InputFile> InputFile::Open(std::string_view path) {
  const std::wstring name = windows::WideFromUtf8(path);
  if (name.empty()) return std::nullopt;
  // A directory does not open this way; a device or a pipe opens but is no disk file.
  FileHandle file(win32::CreateFileW(
      name.c_str(), win32::GENERIC_READ,
      win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
      win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid() || win32::GetFileType(file.Get()) != win32::FILE_TYPE_DISK) {
    return std::nullopt;
  }
  const int fd =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(file.Get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return std::nullopt;
  file.Release();  // the descriptor owns the handle now
  return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) _close(fd_);
}

std::size_t InputFile::Read(std::span<char> buffer) {
  if (fd_ < 0 || buffer.empty()) return 0;
  const auto size = static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX));
  const int got = _read(fd_, buffer.data(), size);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

Status ReplaceFileContents(std::string_view path, std::string_view bytes) {
  if (path.empty()) return Failure{windows::SystemErrorText(win32::ERROR_FILE_NOT_FOUND)};
  const std::wstring target = FullWidePath(windows::WideFromUtf8(path));
  if (target.empty()) return Failure{windows::LastErrorText()};
  if (IsDirectory(target)) return Failure{windows::SystemErrorText(win32::ERROR_ACCESS_DENIED)};

  // The new content goes into a file of its own beside the old one first. Nobody else may open
  // it meanwhile; writes go through the system's cache to the disk.
  const std::wstring temporary =
      target + L"." + std::to_wstring(win32::GetCurrentProcessId()) + L".tmp";
  FileHandle file(
      win32::CreateFileW(temporary.c_str(), win32::GENERIC_WRITE, 0, nullptr, win32::CREATE_ALWAYS,
                         win32::FILE_ATTRIBUTE_NORMAL | win32::FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!file.Valid()) return Failure{windows::LastErrorText()};
  const auto discard = [&temporary](win32::DWORD error) {
    win32::DeleteFileW(temporary.c_str());
    return Failure{windows::SystemErrorText(error)};
  };
  if (!WriteAll(file.Get(), bytes) || win32::FlushFileBuffers(file.Get()) == 0) {
    const win32::DWORD error = win32::GetLastError();
    file.Close();
    return discard(error);
  }
  if (!file.Close()) return discard(win32::GetLastError());

  // An existing file is swapped for the new one and keeps its attributes and permissions; a
  // first file is moved into place.
  const bool swapped =
      Exists(target)
          ? win32::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                win32::REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
          : win32::MoveFileExW(temporary.c_str(), target.c_str(),
                               win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH) !=
                0;
  if (!swapped) return discard(win32::GetLastError());
  return {};
}

}  // namespace tvl::platform
