// The exported menu's labels: the toolkit's mnemonic marks in the menu protocol's form.
#include <gtest/gtest.h>

#include "platform/qt/qt_sni_menu.h"

namespace tvl::platform::qt::sni {
namespace {

// A single `&` before a character becomes `_`, `&&` becomes a literal `&`, a literal `_` is
// doubled, and a trailing `&` is dropped; for example `&&&Both` gives `&_Both`.
TEST(MenuLabelTest, MnemonicMarksInTheProtocolsForm) {
  struct Case {
    const char* text;
    const char* label;
  };
  for (const Case& c : {
           Case{"&Restore Window", "_Restore Window"},
           Case{"&Exit", "_Exit"},
           Case{"Save && Quit", "Save & Quit"},
           Case{"&&&Both", "&_Both"},
           Case{"snake_case", "snake__case"},
           Case{"&_x", "___x"},
           Case{"Trailing &", "Trailing "},
           Case{"&", ""},
           Case{"&&", "&"},
           Case{"", ""},
           Case{"plain", "plain"},
       }) {
    // Streaming the input text names the failing case.
    EXPECT_EQ(MenuLabel(QString::fromUtf8(c.text)).toStdString(), c.label) << c.text;
  }
}

}  // namespace
}  // namespace tvl::platform::qt::sni
