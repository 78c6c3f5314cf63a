// Text at the Windows boundary: the system's wide strings are the program's UTF-16, and the
// system's reasons for a failure come as text. For src/platform/windows/*.cpp only.
#pragma once

#include <string>
#include <string_view>

namespace tvl::platform::windows {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's text for an error code (as GetLastError gives it), without a full stop or line
// end at its end; the number when the system has no text for it.
std::string SystemErrorText(unsigned long code);
// The same for the calling thread's last error.
std::string LastErrorText();

}  // namespace tvl::platform::windows
