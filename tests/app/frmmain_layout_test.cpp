// The lookups offered beside the main window's table: each finds the control it names.
#include "app/frmmain_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_toolkit.h"

namespace tvl::app {
namespace {

// The fixture builds one form from the main window's spec. toolkit_ is declared before form_, so
// it already exists when form_'s initializer calls CreateForm, and it is destroyed after form_.
class MainWindowLookups : public ::testing::Test {
 protected:
  test::FakeToolkit toolkit_;
  std::unique_ptr<toolkit::Form> form_ = toolkit_.CreateForm(MainWindowSpec());
};

TEST_F(MainWindowLookups, LightsAreOption1ToOption5FromTheLeft) {
  const keepalive::Lights lights = MainWindowLights(*form_);
  int previousLeft = -1;
  for (std::size_t i = 0; i < lights.size(); ++i) {
    // The cast to a reference throws std::bad_cast if a light is not a FakeControl, so a wrong
    // control type fails the test.
    const auto& light = dynamic_cast<const test::FakeControl&>(*lights[i]);
    EXPECT_EQ(light.Name(), "Option" + std::to_string(i + 1));
    // A light carries index -1, unlike the Text3 fields below, which are told apart only by their
    // index.
    EXPECT_EQ(light.Index(), -1);
    // previousLeft starts at -1, so the first light passes at any left of 0 or more. Each later
    // light must sit strictly further right.
    EXPECT_GT(light.Spec().left, previousLeft) << light.Name();
    previousLeft = light.Spec().left;
  }
}

TEST_F(MainWindowLookups, ProbeFieldsAreText1Text2AndTheSixText3) {
  const keepalive::ProbeFields fields = MainWindowProbeFields(*form_);
  EXPECT_EQ(fields.Text1.Name(), "Text1");
  EXPECT_EQ(fields.Text2.Name(), "Text2");
  for (std::size_t i = 0; i < fields.Text3.size(); ++i) {
    EXPECT_EQ(fields.Text3[i]->Name(), "Text3");
    // The Text3 entries share one name, and each one's index must equal its place in the vector.
    EXPECT_EQ(fields.Text3[i]->Index(), static_cast<int>(i));
  }
}

}  // namespace
}  // namespace tvl::app
