/*
 * Checks on Windows only that the message starts with prefix and has at least one character after
 * it.
 */
#include "support/system_reason.h"

namespace tvl::test {

::testing::AssertionResult EndsInSystemReason(std::string_view message, std::string_view prefix,
                                              std::string_view /*linuxReason*/) {
  // substr clamps to the message's length, so a message shorter than prefix fails the comparison.
  if (message.substr(0, prefix.size()) == prefix && message.size() > prefix.size()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << message << "\" is not \"" << prefix << "\" followed by a reason";
}

}  // namespace tvl::test
