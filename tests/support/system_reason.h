// Messages that end in the system's reason for a failure. The reasons are the system's own words:
// on Linux the C library's, checked word for word; on Windows they follow the system's language
// and version, so there a reason must only be there.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace tvl::test {

// Whether message is prefix followed by the system's reason, which on Linux reads linuxReason.
::testing::AssertionResult EndsInSystemReason(std::string_view message, std::string_view prefix,
                                              std::string_view linuxReason);

}  // namespace tvl::test
