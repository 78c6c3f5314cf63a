// Whether the toolkit can show windows at all: without a desktop the program says so plainly,
// naming the displays it tried, instead of letting the toolkit abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_window_thread.h"
#include "support/result_assertions.h"

namespace tvl::platform::qt {
namespace {

// Sets (or, with nullopt, removes) environment variables for the life of the object.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.push_back(
          {name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
      Set(name, value);
    }
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(DesktopTest, WithoutADesktopTheDisplaysTriedAreNamed) {
  const std::optional<std::string> none;
  struct Case {
    std::optional<std::string> platform, display, waylandDisplay;
    std::string reason;  // empty: the toolkit goes ahead
  };
  const std::string start =
      "Tarvolink needs a graphical desktop to show its windows and could not reach one (";
  const std::vector<Case> cases{
      {none, none, none, start + "DISPLAY none set, WAYLAND_DISPLAY none set)."},
      {none, ":987654", none, start + "DISPLAY=:987654, WAYLAND_DISPLAY none set)."},
      {"xcb", ":987654", "wayland-9876", start + "DISPLAY=:987654, WAYLAND_DISPLAY=wayland-9876)."},
      {"wayland", none, "wayland-9876", start + "DISPLAY none set, WAYLAND_DISPLAY=wayland-9876)."},
      {"offscreen", none, none, ""},
      {"minimal", ":987654", none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform.value_or("(no platform)") + " " + c.display.value_or("(no display)"));
    const Environment environment{{"QT_QPA_PLATFORM", c.platform},
                                  {"DISPLAY", c.display},
                                  {"WAYLAND_DISPLAY", c.waylandDisplay},
                                  {"XDG_SESSION_TYPE", none}};
    EXPECT_TRUE(test::Outcome(DesktopPlatform(), c.reason));
  }
}

}  // namespace
}  // namespace tvl::platform::qt
