// A form of the Win32 toolkit: a top-level window made from its table, with its controls, window
// states, taskbar entry, popup menu and tab order. For src/platform/windows/*.cpp and the
// toolkit's tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/form_unload.h"
#include "platform/toolkit.h"
#include "platform/windows/win32_controls.h"

namespace tvl::platform::windows {

class Win32Toolkit;

class Win32Form final : public toolkit::Form {
 public:
  Win32Form(Win32Toolkit& toolkit, const toolkit::FormSpec& spec);
  ~Win32Form() override;

  std::string_view Name() const override { return name_; }
  std::string Caption() const override;
  void Show() override;
  void BringToFront() override;
  void Hide() override;
  bool Visible() const override;
  int WindowState() const override;
  void SetWindowState(int state) override;
  void Unload() override;
  void PopupMenu(std::string_view menuName) override;
  void OnResize(std::function<void()> handler) override { resize_ = std::move(handler); }
  void OnVisibleChange(std::function<void()> handler) override {
    visibleChange_ = std::move(handler);
  }
  void OnUnload(std::function<void(std::int16_t&)> handler) override {
    unload_.OnUnload(std::move(handler));
  }
  toolkit::Control* Find(std::string_view name, int index = -1) override;
  toolkit::PictureBox& AddPictureBox(std::string_view name) override;
  toolkit::Picture Icon() const override;

  void* Window() const { return window_; }
  bool Unloaded() const { return unload_.Unloaded(); }
  bool InTaskbar() const { return showInTaskbar_; }
  bool ShownOnce() const { return shownOnce_; }
  void StopTimers();
  // Puts the form's entry on the taskbar or takes it off.
  void ApplyTaskbarEntry(bool visible);
  // Moves the focus along the table's tab order from the control with the focus; true if the
  // key was the form's. The option buttons of one container are one stop: the chosen one, else
  // the first; the one that takes the focus is chosen.
  bool Tab(void* from, bool backwards);
  // Moves the focus from an option button to the next or previous one of its group, and chooses
  // it; false when from is no option button of the form.
  bool Arrow(void* from, bool forwards);

  // The form's window procedure.
  std::intptr_t Handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam,
                       bool& handled);

  // Pixels of a length in twips at the toolkit's dots per inch: twips * dpi / 1440, rounded.
  int PixelsX(int twips) const;
  int PixelsY(int twips) const;
  // Places the window and its controls anew at the toolkit's dots per inch: the client area and
  // every control at their twips, the toolkit's font, the pictures scaled. The window keeps its
  // top-left corner, or takes the one of suggested (a win32::RECT).
  void LayOut(const void* suggested = nullptr);

 private:
  // Where a row of the table goes, kept for laying the form out anew.
  struct Placement {
    int left;
    int top;
    int width;
    int height;
    std::string picture;
  };

  void NotifyVisibleChange();
  void Build(const toolkit::FormSpec& spec);
  void* ContainerOf(const toolkit::ControlSpec& spec);
  // The controls that take the focus with the Tab key now, in the table's tab order.
  std::vector<Win32Control*> TabOrder() const;
  bool HandleClose();

  Win32Toolkit& toolkit_;
  std::string name_;
  std::string icon_;
  void* window_ = nullptr;
  std::vector<std::unique_ptr<Win32Control>> controls_;
  std::vector<Placement> placements_;  // of controls_' first rows, the table's
  int clientWidth_;                    // twips
  int clientHeight_;
  bool centre_;
  bool showInTaskbar_;
  bool shownOnce_ = false;
  bool built_ = false;
  toolkit::Colour background_;
  std::chrono::steady_clock::time_point shownAt_{};
  void* yieldTo_ = nullptr;
  std::chrono::steady_clock::time_point yieldUntil_{};
  int pendingState_ = -1;
  int lastState_ = toolkit::vbNormal;
  std::function<void()> resize_;
  std::function<void()> visibleChange_;
  platform::FormUnload unload_;
};

}  // namespace tvl::platform::windows
