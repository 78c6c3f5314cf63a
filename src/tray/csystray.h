// The tray icon controller: gives one window an icon in the notification area, turns the shell's
// mouse notifications for it into events, and carries the window to the tray and back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/image.h"
#include "platform/shell.h"
#include "platform/toolkit.h"

namespace tvl::tray {

class CSysTray {
 public:
  // The main window's image list, which ChangeIcon borrows whatever SourceWindow is; nullptr when
  // there is none.
  using ImageListSource = std::function<toolkit::ImageList*()>;

  CSysTray(toolkit::Toolkit& toolkit, platform::Shell& shell, platform::Images& images,
           ImageListSource imageList, std::uint32_t moduleInstance);
  ~CSysTray();
  CSysTray(const CSysTray&) = delete;
  CSysTray& operator=(const CSysTray&) = delete;

  // Properties.
  void SetToolTip(std::string_view sData);
  const std::string& ToolTip() const { return toolTip_; }
  // Writing the icon takes the value and drops it.
  void SetIcon(std::int64_t vData);
  std::int32_t Icon() const { return static_cast<std::int32_t>(record_.hIcon); }
  void SetDefaultDblClk(bool bData) { defaultDblClk_ = bData; }
  bool DefaultDblClk() const { return defaultDblClk_; }
  void SetSourceWindow(toolkit::Form* frmData);
  toolkit::Form* SourceWindow() const { return sourceWindow_; }

  // Methods.
  void RemoveFromSysTray();
  void IconInSysTray();
  void MinToSysTray();
  void ChangeIcon(std::string_view sIconPath);
  void ChangeToolTip(std::string_view sNewTip);

  // Events; none carries an argument. A handler runs at once when its event is raised.
  void OnLButtonDblClk(std::function<void()> handler) { lButtonDblClk_ = std::move(handler); }
  void OnLButtonDown(std::function<void()> handler) { lButtonDown_ = std::move(handler); }
  void OnLButtonUp(std::function<void()> handler) { lButtonUp_ = std::move(handler); }
  void OnRButtonDblClk(std::function<void()> handler) { rButtonDblClk_ = std::move(handler); }
  void OnRButtonDown(std::function<void()> handler) { rButtonDown_ = std::move(handler); }
  void OnRButtonUp(std::function<void()> handler) { rButtonUp_ = std::move(handler); }

  // What the object holds, for those who look on.
  const platform::NotifyIconData& Record() const { return record_; }
  std::int16_t AnimationFrame() const { return animationFrame_; }
  toolkit::PictureBox* PictureHook() const { return pbPictureHook_; }

 private:
  void AttachHookPicture();
  void OnHookMouseMove(int button, int shift, float x, float y);
  void OnTrayDoubleClick();
  // The notification area came or went, or the shell may take an icon it refused before.
  void OnTrayAvailabilityChanged();
  // Whether the icon is in a notification area where the user can click it.
  bool IconReachable() const;
  // Where no notification area can show the icon, the desktop may minimize and close the window
  // by its own means, the window being the user's only way to the program then.
  void OfferWindowFunctions();
  // Converts the record to its ANSI form, calls the shell, and takes the form back; the shell's
  // result.
  int Notify(std::uint32_t message);
  // The add itself: notes whether the shell took the icon.
  void AddIcon();
  static void Raise(const std::function<void()>& event) {
    if (event) event();
  }

  toolkit::Toolkit& toolkit_;
  platform::Shell& shell_;
  platform::Images& images_;
  ImageListSource imageList_;
  std::uint32_t moduleInstance_;

  platform::NotifyIconData record_;
  std::string toolTip_;
  toolkit::Form* sourceWindow_ = nullptr;
  bool defaultDblClk_ = true;
  std::int16_t animationFrame_ = 0;
  toolkit::PictureBox* pbPictureHook_ = nullptr;
  bool inTrayEvent_ = false;
  bool inMinToSysTray_ = false;
  // The window was sent to the tray and the icon not removed since.
  bool sentToTray_ = false;
  // The icon was asked for (added, or the window sent to the tray) and not removed since.
  bool iconWanted_ = false;
  // The shell took the icon and it was not removed since.
  bool iconAdded_ = false;
  // Lets the hook box's handler know whether this object still lives.
  std::shared_ptr<CSysTray*> self_;

  std::function<void()> lButtonDblClk_;
  std::function<void()> lButtonDown_;
  std::function<void()> lButtonUp_;
  std::function<void()> rButtonDblClk_;
  std::function<void()> rButtonDown_;
  std::function<void()> rButtonUp_;
};

}  // namespace tvl::tray
