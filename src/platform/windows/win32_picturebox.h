// Picture boxes, which keep what is drawn on them, and image lists of the Win32 toolkit.
// For src/platform/windows/*.cpp and the toolkit's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/common/bitmap.h"
#include "platform/toolkit.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_gui.h"

namespace tvl::platform::windows {

inline constexpr wchar_t kPictureClass[] = L"TarvolinkPicture";

// The window procedure of picture boxes: painting, and mouse moves passed on to the box.
win32::LRESULT __stdcall PictureProcedure(win32::HWND window, win32::UINT message,
                                          win32::WPARAM wParam, win32::LPARAM lParam);

// A picture box. Its persistent image starts from its back colour, or see-through for a box
// without one (the hidden boxes the program adds, whose image becomes an icon), with its picture
// drawn over the top-left corner.
class Win32PictureBox final : public Win32Control, public toolkit::PictureBox {
 public:
  Win32PictureBox(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit, void* parent, int width,
                  int height, std::optional<toolkit::Colour> back);
  ~Win32PictureBox() override;

  toolkit::Picture GetPicture() const override { return picture_; }
  void SetPicture(const toolkit::Picture& picture) override;
  toolkit::Picture Image() const override;
  bool AutoRedraw() const override { return autoRedraw_; }
  void SetAutoRedraw(bool on) override { autoRedraw_ = on; }
  bool AutoSize() const override { return autoSize_; }
  void SetAutoSize(bool on) override;
  std::uint32_t HWnd() const override;
  std::uint32_t HDC() const override;
  void OnMouseMove(std::function<void(int, int, float, float)> handler) override {
    mouseMove_ = std::move(handler);
  }

  // From the box's window: a mouse move at a place in pixels (for the shell's notifications,
  // the place's X is the mouse message), and painting.
  void RaiseMouseMove(int button, int shift, int xPixels, int yPixels);
  void Paint(void* dc) const;
  // A new size in pixels (the screen's dots per inch changed): the image starts anew.
  void SetSize(int width, int height);

 private:
  void Restart();

  Win32Toolkit& toolkit_;
  std::optional<toolkit::Colour> back_;
  toolkit::Picture picture_;
  bool autoRedraw_ = false;
  bool autoSize_ = false;
  int width_;
  int height_;
  void* dc_ = nullptr;
  void* bitmap_ = nullptr;
  void* previous_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  std::function<void(int, int, float, float)> mouseMove_;
};

// An image list. Its images are of the list's size, in pixels of a screen of 96 dots per inch
// scaled to this one; an icon made of one is of the notification area's size.
class Win32ImageList final : public Win32Control, public toolkit::ImageList {
 public:
  Win32ImageList(const toolkit::ControlSpec& spec, Win32Toolkit& toolkit);
  ~Win32ImageList() override;
  void Add(int index, std::string_view key, const toolkit::Picture& picture) override;
  toolkit::Picture ExtractIcon(std::string_view key) override;
  void Clear() override { images_.clear(); }
  int Count() const override { return static_cast<int>(images_.size()); }

 private:
  Win32Toolkit& toolkit_;
  int size_;
  std::vector<std::pair<std::string, Bitmap>> images_;
};

}  // namespace tvl::platform::windows
