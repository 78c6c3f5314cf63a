// Prints the centre of a control of the main window, or of the first-run notice (msgstart.NAME),
// in pixels of the window's client area, as "X Y", from the window's own table of controls at 15
// twips per pixel (96 dots per inch, the end-to-end tests' virtual display). The end-to-end scripts
// of both systems click and look at controls through it, so that a change of the layout moves
// their clicks with it.
//   tvl_control_centre [msgstart.]NAME [INDEX]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/frmmain_layout.h"
#include "settings/msgstart.h"

namespace {

constexpr int kTwipsPerPixel = 15;

const tvl::toolkit::ControlSpec* Find(const tvl::toolkit::FormSpec& form, std::string_view name,
                                      int index) {
  for (const auto& control : form.controls) {
    if (control.name == name && control.index == index) return &control;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s [msgstart.]NAME [INDEX]\n", argv[0]);
    return 2;
  }
  std::string_view name = argv[1];
  const tvl::toolkit::FormSpec* form = &tvl::app::MainWindowSpec();
  if (constexpr std::string_view kNotice = "msgstart."; name.starts_with(kNotice)) {
    form = &tvl::settings::NoticeWindowSpec();
    name.remove_prefix(kNotice.size());
  }
  const int index = argc > 2 ? std::atoi(argv[2]) : -1;
  const auto* control = Find(*form, name, index);
  if (control == nullptr || control->width == 0 || control->height == 0) {
    std::fprintf(stderr, "%s: the window has no visible control %s", argv[0], argv[1]);
    if (index >= 0) std::fprintf(stderr, "(%d)", index);
    std::fprintf(stderr, "\n");
    return 1;
  }
  int left = control->left + control->width / 2;
  int top = control->top + control->height / 2;
  // A control inside another (a picture box) is placed within it.
  for (auto container = control->container; !container.empty();) {
    const auto* outer = Find(*form, container, -1);
    if (outer == nullptr) break;
    left += outer->left;
    top += outer->top;
    container = outer->container;
  }
  std::printf("%d %d\n", left / kTwipsPerPixel, top / kTwipsPerPixel);
  return 0;
}
