// A form made with Qt from its control table: its window, its controls and menus, its states.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/form_unload.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_widgets.h"
#include "platform/toolkit.h"

namespace tvl::platform::qt {

class QtToolkit;

// The place of the screen where the next popup menu opens, instead of the pointer's: a tray
// host that asks the program to show its menu gives the place beside its icon. Set for as long as
// the request is handled, then cleared (std::nullopt).
void PlaceNextPopupMenu(std::optional<QPoint> place);

class QtForm : public toolkit::Form {
 public:
  QtForm(QtToolkit& toolkit, const toolkit::FormSpec& spec);
  ~QtForm() override;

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
  // Made in qt_picturebox.cpp.
  toolkit::PictureBox& AddPictureBox(std::string_view name) override;
  toolkit::Picture Icon() const override;

  FormWindow* Window() const { return window_; }
  QtToolkit& Toolkit() { return toolkit_; }
  bool Unloaded() const { return unload_.Unloaded(); }
  void StopTimers();
  // Adds a control made at run time.
  toolkit::Control& Add(std::unique_ptr<QtControl> control);

  // From the window.
  bool HandleClose();
  void HandleStateChange(bool fromWindowSystem);

  // Pixels of a length in twips.
  int PixelsX(int twips) const;
  int PixelsY(int twips) const;

 private:
  void Build(const toolkit::FormSpec& spec);
  QWidget* ContainerOf(const toolkit::ControlSpec& spec);

  QtToolkit& toolkit_;
  std::string name_;
  QPointer<FormWindow> window_;
  std::vector<std::unique_ptr<QtControl>> controls_;
  std::map<std::string, QMenu*, std::less<>> menus_;
  bool centre_ = false;
  std::uint32_t decorations_ = 0;  // of the frame, as the Motif hints give them
  bool shownOnce_ = false;
  // The window state the Resize handler last heard of: vbNormal or vbMinimized.
  int reportedState_ = toolkit::vbNormal;
  std::function<void()> resize_;
  std::function<void()> visibleChange_;
  platform::FormUnload unload_;
};

}  // namespace tvl::platform::qt
