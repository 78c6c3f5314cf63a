/*
 * Tests Tick, which on each call draws an address and, while Check1 is 1, lights the next of five
 * lights and counts toward a probing step every six ticks. A cycle has 53 steps: probes run on
 * steps 1 to 49 and steps 50 to 53 are silent. With Check1 at 0 or 2, only the address drawing
 * goes on and the counters stand where they were. DrawAddress builds dotted addresses from a Rnd
 * whose sequence is the same for every new instance.
 */
#include "keepalive/ticker.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "app/frmmain_layout.h"
#include "support/fake_toolkit.h"

namespace tvl::keepalive {
namespace {

// The ticker over the main window's own Check1 and lights, counting probe runs by tick.
class TickerTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order (toolkit_, form_, check1_, lights_), which the
  // initialiser list depends on.
  TickerTest()
      : form_(toolkit_.CreateForm(app::MainWindowSpec())),
        check1_(form_->Get<toolkit::CheckBox>("Check1")),
        lights_(app::MainWindowLights(*form_)) {
    // Every light starts dark, so any lit light seen later was lit by Tick.
    for (auto* light : lights_) light->SetBackColour(kLightDark);
  }

  // Runs ticks and returns the tick numbers (counted from 1) on which a probe ran.
  std::vector<int> Run(int ticks) {
    std::vector<int> probes;
    for (int i = 0; i < ticks; ++i) {
      // tick_ rises before Tick runs, so the callback records 1-based tick numbers.
      ++tick_;
      Tick(fields_, rnd_, check1_, lights_, [&] { probes.push_back(tick_); });
    }
    return probes;
  }

  // Fails the test if two lights are lit or any light has a colour other than lit or dark. Returns
  // the lit light's 1-based position, or 0.
  int LitLight() const {
    int lit = 0;
    for (std::size_t i = 0; i < lights_.size(); ++i) {
      if (lights_[i]->BackColour() == kLightLit) {
        EXPECT_EQ(lit, 0) << "two lights lit";
        lit = static_cast<int>(i) + 1;
      } else {
        EXPECT_EQ(lights_[i]->BackColour(), kLightDark);
      }
    }
    return lit;
  }

  test::FakeToolkit toolkit_;
  std::unique_ptr<toolkit::Form> form_;
  toolkit::CheckBox& check1_;
  Lights lights_;
  KeepAliveFields fields_;
  Rnd rnd_;
  int tick_ = 0;
};

TEST_F(TickerTest, ProbesFortyNineTimesPerFiftyThreeStepCycle) {
  check1_.SetValue(1);
  std::vector<int> expected;
  // 49 probes on ticks 6 to 294. Ticks 295 to 318 are the four silent steps, after which both
  // counters wrap to 0.
  for (int t = 6; t <= 294; t += 6) expected.push_back(t);
  EXPECT_EQ(Run(318), expected);
  EXPECT_EQ(fields_.master_pause, 0);
  EXPECT_EQ(fields_.delay_loop, 0);
  EXPECT_EQ(Run(6), std::vector<int>{324});
}

TEST_F(TickerTest, LightsStepAlongTheRowEveryTick) {
  check1_.SetValue(1);
  for (int n = 1; n <= 12; ++n) {
    Run(1);
    // Tick 7 gives (7−1)%5+1 = 2, and TIME_IP follows the same count.
    EXPECT_EQ(LitLight(), (n - 1) % 5 + 1) << "tick " << n;
    EXPECT_EQ(fields_.TIME_IP, (n - 1) % 5 + 1);
  }
}

TEST_F(TickerTest, OptionOffOrGreyedFreezesEverythingButTheAddress) {
  // 2 is the greyed state. Both 0 and 2 stop probing, yet the address still changes on every tick.
  for (std::int16_t value : {0, 2}) {
    check1_.SetValue(value);
    const std::string before = fields_.ipaddy;
    EXPECT_TRUE(Run(20).empty());
    EXPECT_NE(fields_.ipaddy, before);
    EXPECT_EQ(fields_.TIME_IP, 0);
    EXPECT_EQ(fields_.delay_loop, 0);
    EXPECT_EQ(fields_.master_pause, 0);
    EXPECT_EQ(LitLight(), 0);
  }
}

TEST_F(TickerTest, TurningTheOptionOffAndOnContinuesWhereItStood) {
  check1_.SetValue(1);
  Run(8);  // light 3 lit, one probe step taken, two ticks into the next
  check1_.SetValue(0);
  Run(50);
  EXPECT_EQ(LitLight(), 3);
  EXPECT_EQ(fields_.delay_loop, 2);
  EXPECT_EQ(fields_.master_pause, 1);
  check1_.SetValue(1);
  const std::vector<int> probes = Run(4);
  // delay_loop stood at 2, so four more ticks complete the step: the probe falls on tick 58 + 4.
  EXPECT_EQ(LitLight(), 2);  // 4, 5, 1, 2
  EXPECT_EQ(probes, std::vector<int>{58 + 4});
}

TEST_F(TickerTest, ASilentStretchStaysSilentAfterAPause) {
  check1_.SetValue(1);
  Run(300);  // the 50th probe step: silent
  check1_.SetValue(0);
  Run(100);
  check1_.SetValue(1);
  std::vector<int> probes = Run(29);
  ASSERT_EQ(probes.size(), 1u);
  // 300 ticks end step 50. After the pause, steps 51 to 53 take 18 ticks and the next cycle's
  // first probe needs 6 more.
  EXPECT_EQ(probes[0], 400 + 24);  // steps 51-53 silent, the next cycle's first probe
}

TEST(DrawAddressTest, AddressesArePlainDottedDecimalInsideTheirRanges) {
  Rnd rnd;
  const std::regex dotted(
      R"(([1-9][0-9]{1,2})\.([1-9][0-9]{1,2})\.([1-9][0-9]{1,2})\.([1-9][0-9]{1,2}))");
  for (int i = 0; i < 20000; ++i) {
    const std::string address = DrawAddress(rnd);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(address, parts, dotted)) << address;
    const int a = std::stoi(parts[1]), b = std::stoi(parts[2]), c = std::stoi(parts[3]),
              d = std::stoi(parts[4]);
    // Each octet has its own range, and no octet has a leading zero or a single digit.
    ASSERT_TRUE(a >= 30 && a <= 89 && b >= 44 && b <= 95 && c >= 15 && c <= 189 && d >= 20 &&
                d <= 185)
        << address;
  }
}

TEST(DrawAddressTest, EveryRunDrawsTheSameSequence) {
  Rnd first;
  Rnd second;
  EXPECT_EQ(DrawAddress(first), "72.71.116.68");
  EXPECT_EQ(DrawAddress(first), "48.84.17.146");
  EXPECT_EQ(DrawAddress(second), "72.71.116.68");
  EXPECT_EQ(DrawAddress(second), "48.84.17.146");
  // Two fresh generators stay in step for 1000 further draws.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(DrawAddress(first), DrawAddress(second));
}

TEST(RndTest, ValuesStayInsideTheUnitInterval) {
  Rnd rnd;
  double low = 1.0;
  double high = 0.0;
  // Slightly more than 2^24 draws are taken, and none of them reaches 1.0 or goes below 0.
  for (int i = 0; i < (1 << 24) + 10; ++i) {
    const double r = rnd.Next();
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_GE(low, 0.0);
  EXPECT_LT(high, 1.0);
}

}  // namespace
}  // namespace tvl::keepalive
