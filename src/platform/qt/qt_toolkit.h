// The window toolkit made with Qt 6 Widgets: makes the forms, shows message boxes, keeps the
// process's taskbar entry and ends the process once no form is left.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/qt/qt_form.h"
#include "platform/toolkit.h"

namespace tvl::platform::qt {

class QtToolkit : public toolkit::Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  std::unique_ptr<toolkit::Form> CreateForm(const toolkit::FormSpec& spec) override;
  void DoEvents() override;
  int MsgBox(std::string_view prompt, int style) override;
  void SetTaskVisible(bool visible) override;
  bool TaskVisible() const override { return taskVisible_; }
  int TwipsPerPixelX() const override;
  int TwipsPerPixelY() const override;
  void EndProcess() override;
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now();
  }

  bool Ending() const { return ending_; }
  const std::vector<QtForm*>& Forms() const { return forms_; }
  void FormCreated(QtForm* form) { forms_.push_back(form); }
  void FormDestroyed(QtForm* form);
  // After a form was unloaded: the process ends once no form is left.
  void FormUnloaded();
  // Unloads every form, as the session does when it ends the program.
  void UnloadAll();

 private:
  std::vector<QtForm*> forms_;
  bool taskVisible_ = true;
  bool ending_ = false;
};

}  // namespace tvl::platform::qt
