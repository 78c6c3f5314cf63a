#include "platform/common/form_unload.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvl::platform {
namespace {

using Answer = FormUnload::Answer;

TEST(FormUnload, TheHandlerDecidesOnceAndAnUnloadIsFinal) {
  FormUnload unload;
  std::int16_t cancelWith = 1;
  int asked = 0;
  unload.OnUnload([&](std::int16_t& cancel) {
    ++asked;
    cancel = cancelWith;
  });

  EXPECT_EQ(unload.Request(false), Answer::Keep);
  EXPECT_FALSE(unload.Unloaded());
  cancelWith = 0;
  EXPECT_EQ(unload.Request(false), Answer::Unloaded);
  EXPECT_TRUE(unload.Unloaded());
  // Unloaded once: the window may close again and again, and the handler is not asked again.
  EXPECT_EQ(unload.Request(false), Answer::Close);
  EXPECT_EQ(unload.Request(true), Answer::Close);
  EXPECT_EQ(asked, 2);
}

TEST(FormUnload, ACloseWhileTheHandlerRunsIsRefusedAndTheEndOfTheProcessAsksNobody) {
  FormUnload unload;
  std::vector<Answer> inner;
  unload.OnUnload([&](std::int16_t& cancel) {
    inner.push_back(unload.Request(false));
    cancel = 1;
  });
  EXPECT_EQ(unload.Request(false), Answer::Keep);
  EXPECT_EQ(inner, std::vector<Answer>{Answer::Keep});

  // While the process ends every window closes, unasked and without unloading the form.
  EXPECT_EQ(unload.Request(true), Answer::Close);
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_FALSE(unload.Unloaded());

  FormUnload withoutHandler;
  EXPECT_EQ(withoutHandler.Request(false), Answer::Unloaded);
}

}  // namespace
}  // namespace tvl::platform
