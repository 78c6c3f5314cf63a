#include "tray/csystray.h"

#include <cmath>

#include "platform/codepage.h"

namespace tvl::tray {

using toolkit::Attempt;

namespace {

constexpr std::string_view kHookName = "pbPictureHook";
constexpr std::string_view kNewIconKey = "NEWICON";

}  // namespace

CSysTray::CSysTray(toolkit::Toolkit& toolkit, platform::Shell& shell, platform::Images& images,
                   ImageListSource imageList, std::uint32_t moduleInstance)
    : toolkit_(toolkit),
      shell_(shell),
      images_(images),
      imageList_(std::move(imageList)),
      moduleInstance_(moduleInstance),
      self_(std::make_shared<CSysTray*>(this)) {
  defaultDblClk_ = true;
  record_.cbSize = platform::kNotifyIconDataSize;
  record_.uID = 1;
  record_.uFlags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
  record_.uCallbackMessage = platform::WM_MOUSEMOVE;
  record_.hIcon = 0;
  record_.szTip = platform::FixedWidthTip(std::u16string(1, u'\0'));
  shell_.OnTrayAvailabilityChanged([weak = std::weak_ptr<CSysTray*>(self_)] {
    if (const auto self = weak.lock()) (*self)->OnTrayAvailabilityChanged();
  });
}

CSysTray::~CSysTray() = default;

void CSysTray::SetToolTip(std::string_view sData) {
  const std::string copy(sData);
  ChangeToolTip(copy);
}

void CSysTray::SetIcon(std::int64_t /*vData*/) {}

void CSysTray::SetSourceWindow(toolkit::Form* frmData) {
  sourceWindow_ = frmData;
  AttachHookPicture();
}

void CSysTray::AttachHookPicture() {
  auto hook = [this]() -> toolkit::PictureBox& {
    if (pbPictureHook_ == nullptr) throw toolkit::ToolkitError("no hook picture box");
    return *pbPictureHook_;
  };
  Attempt([&] {
    if (sourceWindow_ == nullptr) throw toolkit::ToolkitError("no source window");
    toolkit::PictureBox& box = sourceWindow_->AddPictureBox(kHookName);
    pbPictureHook_ = &box;
    // The box outlives nothing it calls into: the handler checks that this object still lives.
    box.OnMouseMove(
        [weak = std::weak_ptr<CSysTray*>(self_)](int button, int shift, float x, float y) {
          if (const auto self = weak.lock()) (*self)->OnHookMouseMove(button, shift, x, y);
        });
  });
  Attempt([&] { hook().SetVisible(false); });
  Attempt([&] {
    if (sourceWindow_ == nullptr) throw toolkit::ToolkitError("no source window");
    hook().SetPicture(sourceWindow_->Icon());
  });
  Attempt([&] { hook().SetAutoRedraw(true); });
  Attempt([&] { hook().SetAutoSize(true); });
  Attempt([&] { record_.hWnd = hook().HWnd(); });
  OfferWindowFunctions();
}

int CSysTray::Notify(std::uint32_t message) {
  platform::NotifyIconBytes bytes = platform::EncodeNotifyIconData(record_);
  const int result = shell_.Shell_NotifyIconA(message, bytes.data());
  record_ = platform::DecodeNotifyIconData(bytes);
  return result;
}

void CSysTray::IconInSysTray() {
  iconWanted_ = true;
  AddIcon();
}

void CSysTray::AddIcon() {
  // A refused add of an icon the shell has already changes nothing; any other refusal (a taskbar
  // not running yet at logon, a busy shell) leaves the icon to be added when the shell can take it.
  if (Notify(platform::NIM_ADD) != 0) iconAdded_ = true;
  OfferWindowFunctions();
}

void CSysTray::OfferWindowFunctions() {
  if (sourceWindow_ == nullptr) return;
  // An icon that was asked for must be in the area; without one asked for (the window was brought
  // back by the double click), the area must be there to take it again.
  const bool trayThere =
      iconWanted_ ? IconReachable() : record_.hWnd != 0 && shell_.TrayAvailable();
  sourceWindow_->OfferMinimizeAndClose(!trayThere);
}

bool CSysTray::IconReachable() const {
  return iconAdded_ && record_.hWnd != 0 && shell_.TrayAvailable();
}

void CSysTray::RemoveFromSysTray() {
  record_.cbSize = platform::kNotifyIconDataSize;
  // Without a hook box no icon can have been added (the shell refuses a record without a window),
  // so the delete goes out with the record's window as it stands and is refused in turn.
  if (pbPictureHook_ != nullptr) record_.hWnd = pbPictureHook_->HWnd();
  record_.uID = 1;
  sentToTray_ = false;
  iconWanted_ = false;
  iconAdded_ = false;
  Notify(platform::NIM_DELETE);
  OfferWindowFunctions();
}

void CSysTray::MinToSysTray() {
  // Minimizing below makes the window report a resize, whose handler comes back here.
  if (inMinToSysTray_) return;
  inMinToSysTray_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inMinToSysTray_};

  IconInSysTray();
  if (sourceWindow_ == nullptr) return;
  sentToTray_ = true;
  if (!IconReachable()) {
    // With no notification area, no hook box to receive its clicks, or an icon the shell did not
    // take, no usable icon shows, and a hidden window could never be brought back: it stays on
    // the taskbar, minimized, until the icon can be added.
    if (sourceWindow_->WindowState() != toolkit::vbMinimized) {
      sourceWindow_->SetWindowState(toolkit::vbMinimized);
    }
    if (!sourceWindow_->Visible()) sourceWindow_->Show();
    toolkit_.SetTaskVisible(true);
    return;
  }
  sourceWindow_->Hide();
  toolkit_.SetTaskVisible(false);
}

void CSysTray::OnTrayAvailabilityChanged() {
  // An icon the shell refused is added now that it may take it.
  if (iconWanted_ && !iconAdded_ && record_.hWnd != 0 && shell_.TrayAvailable()) AddIcon();
  OfferWindowFunctions();
  if (!sentToTray_ || sourceWindow_ == nullptr) return;
  if (!IconReachable()) {
    // The panel went away with the icon: a window hidden in the tray would be out of reach, so it
    // comes back minimized on the taskbar.
    if (!sourceWindow_->Visible()) MinToSysTray();
  } else if (sourceWindow_->Visible() && sourceWindow_->WindowState() == toolkit::vbMinimized) {
    // A notification area (again), with the icon in it: the window that waited minimized goes
    // into it.
    MinToSysTray();
  }
}

void CSysTray::ChangeToolTip(std::string_view sNewTip) {
  toolTip_ = std::string(sNewTip);
  record_.szTip = platform::FixedWidthTip(platform::Utf8ToWide(sNewTip) + u'\0');
  Notify(platform::NIM_MODIFY);
}

void CSysTray::ChangeIcon(std::string_view sIconPath) {
  using namespace platform;
  images_.DestroyIcon(record_.hIcon);
  if (sIconPath.size() >= 3 && sIconPath.ends_with("ani")) {
    const std::uint32_t cursor = images_.LoadImageA(moduleInstance_, std::string(sIconPath),
                                                    IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
    record_.hIcon = cursor;
    if (pbPictureHook_ == nullptr) throw toolkit::ToolkitError("no hook picture box");
    toolkit::PictureBox& hook = *pbPictureHook_;
    constexpr std::uint32_t kFlags = DI_NORMAL | DI_DEFAULTSIZE;
    int drawn = images_.DrawIconEx(hook.HDC(), 0, 0, record_.hIcon, 0, 0,
                                   static_cast<std::uint32_t>(animationFrame_), 0, kFlags);
    if (drawn == 0) {
      animationFrame_ = 0;
      drawn = images_.DrawIconEx(hook.HDC(), 0, 0, record_.hIcon, 0, 0, 0, 0, kFlags);
    }
    if (drawn != 0) ++animationFrame_;  // steps are bounded far below the counter's range
    hook.SetPicture(hook.Image());
    toolkit::ImageList* list = imageList_ ? imageList_() : nullptr;
    if (list == nullptr) throw toolkit::ToolkitError("no image list");
    list->Add(1, kNewIconKey, hook.GetPicture());
    hook.SetPicture(list->ExtractIcon(kNewIconKey));
    list->Clear();
    record_.hIcon = hook.GetPicture().handle;
    // The cursor served only for drawing.
    if (cursor != 0 && cursor != record_.hIcon) images_.DestroyIcon(cursor);
  } else {
    record_.hIcon = images_.LoadImageA(moduleInstance_, std::string(sIconPath), IMAGE_ICON, 0, 0,
                                       LR_LOADFROMFILE);
  }
  Notify(NIM_MODIFY);
}

void CSysTray::OnHookMouseMove(int /*button*/, int /*shift*/, float x, float /*y*/) {
  const int twipsPerPixel = toolkit_.TwipsPerPixelX();
  const double pixels = twipsPerPixel > 0 ? static_cast<double>(x) / twipsPerPixel : x;
  // Rounded to the nearest whole number, halves to even; a value out of range is no message.
  const std::int32_t message = std::isfinite(pixels) && std::fabs(pixels) < 2147483647.0
                                   ? static_cast<std::int32_t>(std::nearbyint(pixels))
                                   : 0;
  if (inTrayEvent_) return;
  inTrayEvent_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inTrayEvent_};

  switch (message) {
    case platform::WM_LBUTTONDOWN:
      Raise(lButtonDown_);
      break;
    case platform::WM_LBUTTONUP:
      Raise(lButtonUp_);
      break;
    case platform::WM_LBUTTONDBLCLK:
      OnTrayDoubleClick();
      break;
    case platform::WM_RBUTTONDOWN:
      Raise(rButtonDown_);
      break;
    case platform::WM_RBUTTONUP:
      Raise(rButtonUp_);
      break;
    case platform::WM_RBUTTONDBLCLK:
      Raise(rButtonDblClk_);
      break;
    default:
      break;
  }
}

void CSysTray::OnTrayDoubleClick() {
  if (defaultDblClk_ && sourceWindow_ != nullptr) {
    sourceWindow_->SetWindowState(toolkit::vbNormal);
    sourceWindow_->Show();
    toolkit_.SetTaskVisible(true);
    RemoveFromSysTray();
  }
  Raise(lButtonDblClk_);
}

}  // namespace tvl::tray
