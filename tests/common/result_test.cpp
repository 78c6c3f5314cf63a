/*
 * Checks Result<T>, which holds either a value or a Failure with its reason, and Status, which
 * holds only success or failure. The helper Half makes both kinds from one function, so a Failure
 * and a plain int both convert into Result<int>. The tests reach values through operator*,
 * operator-> and Value, read reasons through Error, move a move-only value out, and check the
 * messages that the Succeeded, FailedWith and Outcome assertions give.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "support/result_assertions.h"

namespace tvl {
namespace {

using namespace tvl::test;

// For 8 it returns 4. For 7 the remainder is 1, so it returns a Failure reading "7 is odd".
Result<int> Half(int value) {
  if (value % 2 != 0) return Failure{std::to_string(value) + " is odd"};
  return value / 2;
}

TEST(ResultTest, AValueOrTheReasonItIsMissing) {
  const Result<int> half = Half(8);
  ASSERT_TRUE(half.Ok());
  EXPECT_TRUE(static_cast<bool>(half));
  EXPECT_EQ(*half, 4);
  // Error on a success gives an empty string, not a failure.
  EXPECT_EQ(half.Error(), "");

  const Result<int> odd = Half(7);
  EXPECT_FALSE(odd.Ok());
  EXPECT_FALSE(static_cast<bool>(odd));
  EXPECT_EQ(odd.Error(), "7 is odd");
  // Value on a failure throws std::bad_variant_access instead of giving a default value.
  EXPECT_THROW((void)odd.Value(), std::bad_variant_access);
}

// A text value and a failure stay apart, however alike they read.
TEST(ResultTest, ATextValueIsNoFailure) {
  const Result<std::string> text = std::string("Permission denied");
  EXPECT_TRUE(text.Ok());
  EXPECT_EQ(text.Value(), "Permission denied");
  EXPECT_EQ(text->size(), 17u);
  const Result<std::string> failed = Failure{"Permission denied"};
  EXPECT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Error(), "Permission denied");
}

TEST(ResultTest, AValueThatCanOnlyMoveIsMovedOut) {
  Result<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made.Ok());
  // Value on an rvalue moves the pointer out, which a unique_ptr needs because it cannot be
  // copied.
  const std::unique_ptr<int> taken = std::move(made).Value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

TEST(ResultTest, AStatusIsASuccessOrAFailureWithItsReason) {
  const Status done;
  EXPECT_TRUE(Succeeded(done));
  EXPECT_EQ(done.Error(), "");
  const Status failed = Failure{"Is a directory"};
  EXPECT_TRUE(FailedWith(failed, "Is a directory"));
  // A failure with no words is still a failure.
  const Status silent = Failure{};
  EXPECT_FALSE(silent.Ok());
  EXPECT_FALSE(Succeeded(silent));
}

// The assertions the tests use say what went wrong.
TEST(ResultTest, AssertionsNameTheUnexpectedOutcome) {
  EXPECT_EQ(std::string(Succeeded(Status(Failure{"Permission denied"})).message()),
            "failed: \"Permission denied\"");
  EXPECT_EQ(std::string(FailedWith(Status(), "Permission denied").message()),
            "succeeded, expected \"Permission denied\"");
  EXPECT_EQ(
      std::string(
          FailedWith(Status(Failure{"No such file or directory"}), "Permission denied").message()),
      "failed with \"No such file or directory\", expected \"Permission denied\"");
  // Outcome with an empty reason expects success. With text, it expects a failure carrying exactly
  // that reason, so Failure{"x"} against "" is false.
  EXPECT_TRUE(Outcome(Status(), ""));
  EXPECT_TRUE(Outcome(Status(Failure{"x"}), "x"));
  EXPECT_FALSE(Outcome(Status(Failure{"x"}), ""));
}

// Result still converts through static_cast<bool> as above, but never implicitly, so it cannot
// slip into an integer or a condition by mistake.
static_assert(!std::is_convertible_v<Result<int>, bool>, "a result is tested with Ok()");

}  // namespace
}  // namespace tvl
