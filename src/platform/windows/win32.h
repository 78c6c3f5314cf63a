// The few Windows functions and records the Windows build calls, declared here as the 64-bit
// system defines them (x86_64: one calling convention, pointers and handles 8 bytes, long 4
// bytes). They live in their own namespace and are no macros, so they never collide with the
// program's own names of the same spelling (the 32-bit record forms in platform/*.h). Include
// this header only from src/platform/windows/*.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::platform::win32 {

using BOOL = int;
using BYTE = unsigned char;
using WORD = unsigned short;
using DWORD = unsigned long;
using UINT = unsigned int;
using LONG = long;
using ULONG = unsigned long;
using HANDLE = void*;
using HWND = void*;
using HICON = void*;
using HDC = void*;
using HBRUSH = void*;
using HBITMAP = void*;
using HGDIOBJ = void*;
using HINSTANCE = void*;
using HLOCAL = void*;

// All bits set, which is -1 as a pointer. CreateFileW reports failure with this value, not with
// nullptr, so its result is compared against this.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

// ---- kernel32 ---------------------------------------------------------------------------------

constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
// CreateMutexW's failure codes are tested against these two in process_windows.cpp: a name held by
// another object kind, or by another user, counts as another instance.
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_SHARE_DELETE = 4;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 8;
constexpr DWORD REPLACEFILE_IGNORE_MERGE_ERRORS = 2;

// These three flags together make FormatMessageW allocate the buffer itself and look up system
// text only. With ALLOCATE_BUFFER, lpBuffer really receives a pointer to the new buffer, which is
// why text_windows.cpp passes the address of its pointer.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

constexpr UINT CP_ACP = 0;

// Without this flag the started process ignores wShowWindow.
constexpr DWORD STARTF_USESHOWWINDOW = 1;

struct STARTUPINFOW {
  DWORD cb;
  wchar_t* lpReserved;
  wchar_t* lpDesktop;
  wchar_t* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
// cb takes 4 bytes plus 4 of padding, the three pointers end at 32, the eight DWORDs at 64, and
// the two WORDs plus padding at 72. The four pointers that follow end at 104. A changed field type
// fails the build here, before the system can misread the record.
static_assert(sizeof(STARTUPINFOW) == 104);

// Both handles come back open; process_windows.cpp closes the two of them right after a successful
// start.
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

extern "C" {
// extern "C" keeps the names unmangled so they bind to the import libraries' entries. x86_64 has
// one calling convention, so no __stdcall is written.
__declspec(dllimport) DWORD GetLastError();
__declspec(dllimport) BOOL CloseHandle(HANDLE hObject);
__declspec(dllimport) HANDLE
    CreateMutexW(void* lpMutexAttributes, BOOL bInitialOwner, const wchar_t* lpName);
__declspec(dllimport) BOOL
    CreateProcessW(const wchar_t* lpApplicationName, wchar_t* lpCommandLine,
                   void* lpProcessAttributes, void* lpThreadAttributes, BOOL bInheritHandles,
                   DWORD dwCreationFlags, void* lpEnvironment, const wchar_t* lpCurrentDirectory,
                   STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
__declspec(dllimport) DWORD GetModuleFileNameW(HINSTANCE hModule, wchar_t* lpFilename, DWORD nSize);
// Declared [[noreturn]] so the compiler knows control never comes back from EndProcessNow.
[[noreturn]] __declspec(dllimport) void ExitProcess(UINT uExitCode);
__declspec(dllimport) BOOL GetComputerNameA(char* lpBuffer, DWORD* nSize);
__declspec(dllimport) int MultiByteToWideChar(UINT CodePage, DWORD dwFlags,
                                              const char* lpMultiByteStr, int cbMultiByte,
                                              wchar_t* lpWideCharStr, int cchWideChar);
__declspec(dllimport) int WideCharToMultiByte(UINT CodePage, DWORD dwFlags,
                                              const wchar_t* lpWideCharStr, int cchWideChar,
                                              char* lpMultiByteStr, int cbMultiByte,
                                              const char* lpDefaultChar, BOOL* lpUsedDefaultChar);
__declspec(dllimport) UINT GetACP();
__declspec(dllimport) HANDLE
    CreateFileW(const wchar_t* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                void* lpSecurityAttributes, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                HANDLE hTemplateFile);
__declspec(dllimport) BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead,
                                    DWORD* lpNumberOfBytesRead, void* lpOverlapped);
__declspec(dllimport) BOOL
    WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
              DWORD* lpNumberOfBytesWritten, void* lpOverlapped);
__declspec(dllimport) BOOL FlushFileBuffers(HANDLE hFile);
__declspec(dllimport) DWORD GetFileType(HANDLE hFile);
// Returns INVALID_FILE_ATTRIBUTES for a path that cannot be found; the Exists helper treats any
// other value, file or folder alike, as present.
__declspec(dllimport) DWORD GetFileAttributesW(const wchar_t* lpFileName);
__declspec(dllimport) DWORD GetFullPathNameW(const wchar_t* lpFileName, DWORD nBufferLength,
                                             wchar_t* lpBuffer, wchar_t** lpFilePart);
__declspec(dllimport) BOOL
    ReplaceFileW(const wchar_t* lpReplacedFileName, const wchar_t* lpReplacementFileName,
                 const wchar_t* lpBackupFileName, DWORD dwReplaceFlags, void* lpExclude,
                 void* lpReserved);
__declspec(dllimport) BOOL
    MoveFileExW(const wchar_t* lpExistingFileName, const wchar_t* lpNewFileName, DWORD dwFlags);
__declspec(dllimport) BOOL DeleteFileW(const wchar_t* lpFileName);
__declspec(dllimport) DWORD
    FormatMessageW(DWORD dwFlags, const void* lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                   wchar_t* lpBuffer, DWORD nSize, void* Arguments);
__declspec(dllimport) HLOCAL LocalFree(HLOCAL hMem);
__declspec(dllimport) DWORD GetCurrentProcessId();
__declspec(dllimport) HANDLE GetStdHandle(DWORD nStdHandle);
__declspec(dllimport) BOOL AttachConsole(DWORD dwProcessId);
__declspec(dllimport) BOOL
    WriteConsoleW(HANDLE hConsoleOutput, const wchar_t* lpBuffer, DWORD nNumberOfCharsToWrite,
                  DWORD* lpNumberOfCharsWritten, void* lpReserved);
__declspec(dllimport) BOOL CreateDirectoryW(const wchar_t* lpPathName, void* lpSecurityAttributes);
__declspec(dllimport) DWORD GetCurrentDirectoryW(DWORD nBufferLength, wchar_t* lpBuffer);
__declspec(dllimport) BOOL SetCurrentDirectoryW(const wchar_t* lpPathName);
__declspec(dllimport) int lstrlenW(const wchar_t* lpString);
}

// ---- advapi32 ---------------------------------------------------------------------------------

extern "C" __declspec(dllimport) BOOL GetUserNameA(char* lpBuffer, DWORD* pcbBuffer);

// ---- ws2_32 -----------------------------------------------------------------------------------

// The start-up record in its 64-bit order: the limits and the vendor pointer come first.
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  // The four 2-byte fields fill the first 8 bytes, so this pointer is aligned at offset 8 with no
  // padding before it.
  char* lpVendorInfo;
  char szDescription[257];
  char szSystemStatus[129];
};

extern "C" {
__declspec(dllimport) int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData);
__declspec(dllimport) int WSACleanup();
// Gives the address in network byte order. An unparsable string yields all bits set, the same
// value as 255.255.255.255.
__declspec(dllimport) ULONG inet_addr(const char* cp);
}

// ---- iphlpapi ---------------------------------------------------------------------------------

struct IP_OPTION_INFORMATION {
  BYTE Ttl;
  BYTE Tos;
  BYTE Flags;
  BYTE OptionsSize;
  BYTE* OptionsData;
};
// Four bytes, four bytes of padding, then the 8-byte pointer: 16.
static_assert(sizeof(IP_OPTION_INFORMATION) == 16);

struct ICMP_ECHO_REPLY {
  ULONG Address;
  ULONG Status;
  ULONG RoundTripTime;
  WORD DataSize;
  WORD Reserved;
  void* Data;
  IP_OPTION_INFORMATION Options;
};
static_assert(sizeof(ICMP_ECHO_REPLY) == 40);
// Three ULONGs (4 bytes each on this system) and two WORDs end at 16, so Data sits at 16 without
// padding. Options then spans 24 to 40.
static_assert(offsetof(ICMP_ECHO_REPLY, Data) == 16);

extern "C" {
__declspec(dllimport) HANDLE IcmpCreateFile();
__declspec(dllimport) BOOL IcmpCloseHandle(HANDLE IcmpHandle);
// Returns the number of replies written to ReplyBuffer, and 0 when none came within Timeout or the
// call failed. ReplyBuffer must have room for at least one ICMP_ECHO_REPLY plus the echoed data.
__declspec(dllimport) DWORD
    IcmpSendEcho(HANDLE IcmpHandle, ULONG DestinationAddress, void* RequestData, WORD RequestSize,
                 IP_OPTION_INFORMATION* RequestOptions, void* ReplyBuffer, DWORD ReplySize,
                 DWORD Timeout);
}

// ---- shell32 ----------------------------------------------------------------------------------

// The first form of the notification record (no balloon, no version fields), 64-bit order.
struct NOTIFYICONDATAA {
  // shell_windows.cpp sets cbSize to sizeof of this record (104), which marks the first form to
  // the shell.
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  char szTip[64];
};
// cbSize and padding end at 8, hWnd ends at 16, and the three UINTs end at 28, padded to 32. hIcon
// ends at 40 and the 64-byte tip ends at 104.
static_assert(sizeof(NOTIFYICONDATAA) == 104);

extern "C" __declspec(dllimport) BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData);

// ---- user32 -----------------------------------------------------------------------------------

extern "C" {
__declspec(dllimport) BOOL
    DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
               UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);
__declspec(dllimport) BOOL DestroyIcon(HICON hIcon);
__declspec(dllimport) HWND
    CreateWindowExW(DWORD dwExStyle, const wchar_t* lpClassName, const wchar_t* lpWindowName,
                    DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent,
                    void* hMenu, HINSTANCE hInstance, void* lpParam);
__declspec(dllimport) BOOL DestroyWindow(HWND hWnd);
}

// The parent of a window that only receives messages: never shown, never in any list of windows.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));

// ---- gdi32 ------------------------------------------------------------------------------------

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // One entry only, for the shape of the system's record. A 32-bit BI_RGB image uses no color
  // table, so this entry stays zero.
  DWORD bmiColors[1];
};

// Ours, not the system's: the header of a 32-bit image with rows from top to bottom, the layout
// of every image the program hands to the system.
inline BITMAPINFO TopDownBitmapInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for rows from top to bottom, so row 0 starts at the lowest address of
  // the pixel memory; a 16 x 16 image gets biHeight -16. biSizeImage may stay 0 for uncompressed
  // images.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

extern "C" {
__declspec(dllimport) HDC CreateCompatibleDC(HDC hdc);
__declspec(dllimport) BOOL DeleteDC(HDC hdc);
// On success, *ppvBits receives the start of the pixel memory, which the program reads and writes
// directly. That memory is freed with the bitmap through DeleteObject.
__declspec(dllimport) HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage,
                                               void** ppvBits, HANDLE hSection, DWORD offset);
__declspec(dllimport) HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
__declspec(dllimport) BOOL DeleteObject(HGDIOBJ ho);
// Completes drawing that GDI may still hold in its batch, so pixel memory read afterwards shows
// it.
__declspec(dllimport) BOOL GdiFlush();
}

// Handles of windows, icons and device contexts carry 32 significant bits, sign-extended to the
// 64-bit width: the program's 32-bit fields hold them whole.
inline std::uint32_t Handle32(void* handle) {
  // Keeps the low 32 bits. Nothing is lost only because these handles' upper bits copy bit 31.
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}
inline void* HandleFrom32(std::uint32_t value) {
  // Sign-extends through int32_t: 0x80001234 becomes 0xFFFFFFFF80001234, and 0x00401234 stays as
  // it is. A round trip through Handle32 therefore gives back the original handle.
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

}  // namespace tvl::platform::win32
