// The first-run notice window.
#pragma once

#include <memory>

#include "platform/toolkit.h"

namespace tvl::settings {

const toolkit::FormSpec& NoticeWindowSpec();

// The notice window msgstart, created afresh each time it is shown.
class msgstart {
 public:
  explicit msgstart(toolkit::Toolkit& toolkit);

  // Shows the window modeless, centred on the screen.
  void Show();
  // Click of its "close" button.
  void Command1_Click();
  // False once "close" has closed and discarded the window.
  bool Open() const { return form_ != nullptr; }
  // Puts the open notice in front of the program's other windows, once.
  void BringToFront();
  toolkit::Form* Form() { return form_.get(); }

 private:
  toolkit::Toolkit& toolkit_;
  std::unique_ptr<toolkit::Form> form_;
};

}  // namespace tvl::settings
