// Assertions over the results of our functions (common/result.h), which show the reason of an
// unexpected failure.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace tvl::test {

// Passes when result is a success.
template <class T>
::testing::AssertionResult Succeeded(const Result<T>& result) {
  if (result.Ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed: \"" << result.Error() << "\"";
}

// Passes when result is a failure whose reason is exactly reason.
template <class T>
::testing::AssertionResult FailedWith(const Result<T>& result, std::string_view reason) {
  if (result.Ok())
    return ::testing::AssertionFailure() << "succeeded, expected \"" << reason << "\"";
  if (result.Error() == reason) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "failed with \"" << result.Error() << "\", expected \"" << reason << "\"";
}

// FailedWith, or Succeeded for the empty reason: one row of a table of outcomes.
template <class T>
::testing::AssertionResult Outcome(const Result<T>& result, std::string_view reason) {
  return reason.empty() ? Succeeded(result) : FailedWith(result, reason);
}

}  // namespace tvl::test
