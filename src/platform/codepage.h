// Text in the system's ANSI code page (Windows-1252 on Linux) and the program's own text (UTF-8
// in std::string, UTF-16 where a routine works on wide characters).
#pragma once

#include <string>
#include <string_view>

namespace tvl::platform {

// Characters the code page cannot hold become '?'.
std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

}  // namespace tvl::platform
