/*
 * Checks on Linux that the message is exactly prefix followed by linuxReason, and shows both texts
 * when it is not.
 */
#include <string>

#include "support/system_reason.h"

namespace tvl::test {

::testing::AssertionResult EndsInSystemReason(std::string_view message, std::string_view prefix,
                                              std::string_view linuxReason) {
  if (message == std::string(prefix) + std::string(linuxReason)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << message << "\" is not \"" << prefix << linuxReason << "\"";
}

}  // namespace tvl::test
