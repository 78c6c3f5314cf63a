// Prints the centre of a control of the main window in pixels of the window's client area, as
// "X Y", from the window's own table of controls at 15 twips per pixel (96 dots per inch, the
// end-to-end tests' virtual display). The end-to-end scripts click and look at controls through
// it, so that a change of the layout moves their clicks with it.
//   tvl_control_centre NAME [INDEX]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/frmmain_layout.h"

namespace {

constexpr int kTwipsPerPixel = 15;

const tvl::toolkit::ControlSpec* Find(std::string_view name, int index) {
  for (const auto& control : tvl::app::MainWindowSpec().controls) {
    if (control.name == name && control.index == index) return &control;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s NAME [INDEX]\n", argv[0]);
    return 2;
  }
  const int index = argc > 2 ? std::atoi(argv[2]) : -1;
  const auto* control = Find(argv[1], index);
  if (control == nullptr || control->width == 0 || control->height == 0) {
    std::fprintf(stderr, "%s: the main window has no visible control %s", argv[0], argv[1]);
    if (index >= 0) std::fprintf(stderr, "(%d)", index);
    std::fprintf(stderr, "\n");
    return 1;
  }
  int left = control->left + control->width / 2;
  int top = control->top + control->height / 2;
  // A control inside another (a picture box) is placed within it.
  for (auto container = control->container; !container.empty();) {
    const auto* outer = Find(container, -1);
    if (outer == nullptr) break;
    left += outer->left;
    top += outer->top;
    container = outer->container;
  }
  std::printf("%d %d\n", left / kTwipsPerPixel, top / kTwipsPerPixel);
  return 0;
}
