// The Win32 window toolkit where the system's behaviour could go wrong: the main window's table
// laid out in pixels from twips, the greyed check box, the taskbar entry, the owner-drawn lights,
// the hook box's mouse moves (the shell's tray notifications), the built-in pictures, and at 96 to
// 192 dots per inch the window's exact size, its texts, the tray icon's size, the pictures'
// scaling and the tab stops, also after a move onto a screen of other dots per inch; the stacking
// of the table's rows and the owner of a message box.
#include "platform/windows/win32_toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/frmmain_layout.h"
#include "platform/system_shell.h"
#include "platform/windows/text_windows.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_picturebox.h"
#include "platform/windows/win32_pictures.h"
#include "platform/windows/win32_widgets.h"
#include "settings/msgstart.h"

namespace tvl::platform::windows {
namespace {

using toolkit::ControlKind;

win32::HWND WindowOf(toolkit::Control& control) {
  return static_cast<win32::HWND>(dynamic_cast<Win32Control&>(control).Window());
}

// Handles window messages until done() holds or the deadline passes.
template <class Done>
bool PumpUntil(Win32Toolkit& toolkit, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    toolkit.DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Win32ToolkitTest : public ::testing::Test {
 protected:
  Win32Toolkit toolkit_;
};

TEST_F(Win32ToolkitTest, TheMainWindowsTableIsLaidOutInPixelsOfTwips) {
  const toolkit::FormSpec& spec = app::MainWindowSpec();
  auto form = toolkit_.CreateForm(spec);
  auto& win = dynamic_cast<Win32Form&>(*form);
  const int tx = toolkit_.TwipsPerPixelX();
  const int ty = toolkit_.TwipsPerPixelY();
  ASSERT_GT(tx, 0);
  win32::RECT client{};
  win32::GetClientRect(static_cast<win32::HWND>(win.Window()), &client);
  EXPECT_EQ(client.right, (spec.clientWidth + tx / 2) / tx);
  EXPECT_EQ(client.bottom, (spec.clientHeight + ty / 2) / ty);

  // No window menu, no minimize or maximize box; a fixed frame.
  const auto style =
      win32::GetWindowLongPtrW(static_cast<win32::HWND>(win.Window()), win32::GWL_STYLE);
  EXPECT_EQ(style & (win32::WS_SYSMENU | win32::WS_MINIMIZEBOX | win32::WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(style & 0x00040000 /*WS_THICKFRAME*/, 0);

  int checked = 0;
  for (const toolkit::ControlSpec& row : spec.controls) {
    if (row.kind == ControlKind::Timer || row.kind == ControlKind::ImageList ||
        row.kind == ControlKind::Menu) {
      continue;
    }
    SCOPED_TRACE(std::string(row.name) + "(" + std::to_string(row.index) + ")");
    toolkit::Control* control = form->Find(row.name, row.index);
    ASSERT_NE(control, nullptr);
    const win32::HWND window = WindowOf(*control);
    ASSERT_NE(window, nullptr);
    win32::RECT place{};
    win32::GetWindowRect(window, &place);
    win32::POINT corner{place.left, place.top};
    // From screen to the container's client area.
    win32::HWND parent = win32::GetParent(window);
    win32::POINT origin{0, 0};
    win32::ClientToScreen(parent, &origin);
    EXPECT_EQ(corner.x - origin.x, (row.left + tx / 2) / tx);
    EXPECT_EQ(corner.y - origin.y, (row.top + ty / 2) / ty);
    EXPECT_EQ(place.right - place.left, (row.width + tx / 2) / tx);
    EXPECT_EQ(place.bottom - place.top, (row.height + ty / 2) / ty);
    EXPECT_EQ(control->Visible(), row.visible);
    ++checked;
  }
  EXPECT_GE(checked, 25);
}

TEST_F(Win32ToolkitTest, AClickNeverGreysTheCheckBox) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  form->Show();
  auto& box = form->Get<toolkit::CheckBox>("Check2");
  const win32::HWND window = WindowOf(box);
  constexpr win32::UINT kClick = 0x00F5;  // BM_CLICK
  struct Case {
    std::int16_t before;
    std::int16_t after;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    SCOPED_TRACE(c.before);
    ASSERT_TRUE(box.SetValue(c.before));
    EXPECT_EQ(box.Value(), c.before);
    win32::SendMessageW(window, kClick, 0, 0);
    toolkit_.DoEvents();
    EXPECT_EQ(box.Value(), c.after);
  }
  EXPECT_FALSE(box.SetValue(3));
  EXPECT_FALSE(box.SetValue(-1));
  EXPECT_EQ(box.Value(), 0);
}

TEST_F(Win32ToolkitTest, TheTaskbarEntryComesAndGoes) {
  auto main = toolkit_.CreateForm(app::MainWindowSpec());
  auto noticeForm = toolkit_.CreateForm(settings::NoticeWindowSpec());
  const auto mainWindow = static_cast<win32::HWND>(dynamic_cast<Win32Form&>(*main).Window());
  const auto noticeWindow =
      static_cast<win32::HWND>(dynamic_cast<Win32Form&>(*noticeForm).Window());
  const auto appWindow = [](win32::HWND window) {
    return (win32::GetWindowLongPtrW(window, win32::GWL_EXSTYLE) & win32::WS_EX_APPWINDOW) != 0;
  };
  // Every form is owned by the toolkit's hidden window: only WS_EX_APPWINDOW puts it on the
  // taskbar.
  EXPECT_NE(win32::GetWindow(mainWindow, win32::GW_OWNER), nullptr);
  EXPECT_TRUE(appWindow(mainWindow));
  EXPECT_FALSE(appWindow(noticeWindow));  // never on the taskbar

  main->Show();
  ASSERT_EQ(win32::GetForegroundWindow(), mainWindow);
  toolkit_.SetTaskVisible(false);
  EXPECT_FALSE(toolkit_.TaskVisible());
  EXPECT_FALSE(appWindow(mainWindow));
  EXPECT_TRUE(main->Visible());
  toolkit_.SetTaskVisible(true);
  EXPECT_TRUE(appWindow(mainWindow));
  // The window in front stays there while its entry is shown anew, and keeps the keyboard.
  EXPECT_EQ(win32::GetForegroundWindow(), mainWindow);
  EXPECT_FALSE(appWindow(noticeWindow));
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(main->WindowState(), toolkit::vbNormal);
}

TEST_F(Win32ToolkitTest, WindowStatesAndUnload) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  int resizes = 0;
  form->OnResize([&] { ++resizes; });
  form->Show();
  form->SetWindowState(toolkit::vbMinimized);
  EXPECT_TRUE(PumpUntil(toolkit_, [&] { return form->WindowState() == toolkit::vbMinimized; }));
  EXPECT_GE(resizes, 1);
  form->Hide();
  form->SetWindowState(toolkit::vbNormal);
  form->Show();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->WindowState(), toolkit::vbNormal);

  int unloads = 0;
  form->OnUnload([&](std::int16_t& cancel) { cancel = ++unloads == 1 ? 1 : 0; });
  form->Unload();  // cancelled
  EXPECT_TRUE(form->Visible());
  // Closing the window from outside takes the same way.
  win32::SendMessageW(static_cast<win32::HWND>(dynamic_cast<Win32Form&>(*form).Window()),
                      win32::WM_CLOSE, 0, 0);
  EXPECT_EQ(unloads, 2);
  EXPECT_FALSE(form->Visible());
}

TEST_F(Win32ToolkitTest, TheHookBoxReportsMouseMovesInTwips) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  toolkit::PictureBox& hook = form->AddPictureBox("pbPictureHook");
  EXPECT_FALSE(hook.Visible());
  EXPECT_NE(hook.HWnd(), 0u);
  EXPECT_NE(hook.HDC(), 0u);
  std::vector<std::pair<float, float>> moves;
  hook.OnMouseMove([&](int, int, float x, float y) { moves.emplace_back(x, y); });
  // The shell's notification: message 512 with the mouse message in lParam's low 16 bits.
  const auto window = static_cast<win32::HWND>(win32::HandleFrom32(hook.HWnd()));
  for (const win32::LPARAM mouse : {0x0202, 0x0205, 0x0203}) {
    ASSERT_TRUE(win32::PostMessageW(window, win32::WM_MOUSEMOVE, 1, mouse));
  }
  ASSERT_TRUE(PumpUntil(toolkit_, [&] { return moves.size() == 3; }));
  const float tx = static_cast<float>(toolkit_.TwipsPerPixelX());
  EXPECT_EQ(moves[0].first, 0x0202 * tx);
  EXPECT_EQ(moves[1].first, 0x0205 * tx);
  EXPECT_EQ(moves[2].first, 0x0203 * tx);
  EXPECT_EQ(moves[0].second, 0.0f);
}

TEST_F(Win32ToolkitTest, TheHookBoxKeepsWhatIsDrawnAndTheImageListMakesAnIcon) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  toolkit::PictureBox& hook = form->AddPictureBox("pbPictureHook");
  hook.SetAutoRedraw(true);
  hook.SetAutoSize(true);
  const toolkit::Picture icon = form->Icon();
  ASSERT_FALSE(icon.Empty());
  EXPECT_NE(icon.handle, 0u);
  EXPECT_EQ(icon.image->width, 32);
  hook.SetPicture(icon);
  const toolkit::Picture image = hook.Image();
  ASSERT_FALSE(image.Empty());
  EXPECT_EQ(*image.image, *icon.image);

  auto& list = form->Get<toolkit::ImageList>("ImageList1");
  list.Add(1, "new", image);
  const toolkit::Picture made = list.ExtractIcon("new");
  EXPECT_NE(made.handle, 0u);
  EXPECT_EQ(made.image->width, 32);
  EXPECT_EQ(made.image->height, 32);
  EXPECT_THROW(list.Add(1, "new", image), toolkit::ToolkitError);
  EXPECT_THROW(list.ExtractIcon("other"), toolkit::ToolkitError);
  EXPECT_NE(win32::DestroyIcon(win32::HandleFrom32(made.handle)), 0);
}

TEST_F(Win32ToolkitTest, TheLightsPaintTheirColour) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  form->Show();
  auto& light = form->Get<toolkit::OptionButton>("Option3");
  for (const toolkit::Colour colour : {app::kGreen, app::kDarkGrey}) {
    light.SetBackColour(colour);
    const win32::HWND window = WindowOf(light);
    win32::UpdateWindow(window);
    win32::HDC dc = win32::GetDC(window);
    const win32::COLORREF middle = win32::GetPixel(dc, 8, 8);
    win32::ReleaseDC(window, dc);
    EXPECT_EQ(middle, colour);
  }
}

TEST(Win32Pictures, TheProgramsPicturesDecodeFromItsResources) {
  for (const auto& [name, width, height] :
       {std::tuple{"banner.jpg", 287, 130}, std::tuple{"product.jpg", 205, 101}}) {
    SCOPED_TRACE(name);
    const std::optional<Bitmap> picture = ResourcePicture(name);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, width);
    EXPECT_EQ(picture->height, height);
    EXPECT_EQ(picture->At(0, 0) >> 24, 0xFFu);
  }
  EXPECT_FALSE(ResourcePicture("missing.jpg").has_value());
  const std::uint8_t garbage[] = {0xFF, 0xD8, 0x00, 0x01, 0x02};
  EXPECT_FALSE(DecodePicture(garbage).has_value());
}

TEST(Win32Labels, TextWrapsBetweenWordsAndKeepsItsBlanks) {
  // Every character one unit wide.
  const auto measure = [](std::wstring_view part) { return static_cast<int>(part.size()); };
  struct Case {
    std::wstring_view text;
    int width;
    std::vector<std::wstring_view> lines;
  };
  const Case cases[] = {
      {L"", 10, {L""}},
      {L"one two three", 20, {L"one two three"}},
      {L"one two three", 7, {L"one two ", L"three"}},
      // A run of blanks stays whole at the end of its line; the next word starts the next one.
      {L" Company:      www.example", 12, {L" Company:      ", L"www.example"}},
      {L"abcdefghijkl mn", 5, {L"abcdefghijkl ", L"mn"}},
      {L"a\r\nb c", 1, {L"a", L"b ", L"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(WrapLines(c.text, c.width, measure), c.lines);
  }
}

TEST(Win32Fonts, TheToolkitsFontIsMsSansSerifOfEightPoints) {
  Win32Toolkit toolkit;
  ASSERT_NE(toolkit.Font(), nullptr);
  win32::HDC screen = win32::GetDC(nullptr);
  win32::HGDIOBJ old = win32::SelectObject(screen, toolkit.Font());
  wchar_t face[32] = {};
  win32::GetTextFaceW(screen, 32, face);
  win32::SIZE size{};
  win32::GetTextExtentPoint32W(screen, L"Computer system running:", 24, &size);
  win32::SelectObject(screen, old);
  win32::ReleaseDC(nullptr, screen);
  EXPECT_EQ(std::wstring_view(face), L"MS Sans Serif");
  EXPECT_LT(size.cx, 127);  // a line of a label of 1935 twips holds it, as it should
}

TEST(Win32Tray, TheIconComesBackWhenTheTaskbarStartsAgain) {
  Win32Toolkit toolkit;
  auto form = toolkit.CreateForm(app::MainWindowSpec());
  toolkit::PictureBox& hook = form->AddPictureBox("pbPictureHook");
  auto shell = MakeSystemShell();
  NotifyIconData data;
  data.cbSize = kNotifyIconDataSize;
  data.hWnd = hook.HWnd();
  data.uID = 1;
  data.uFlags = NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = WM_MOUSEMOVE;
  data.szTip = FixedWidthTip(u"Tarvolink" + std::u16string(1, u'\0'));
  NotifyIconBytes record = EncodeNotifyIconData(data);
  ASSERT_NE(shell->Shell_NotifyIconA(NIM_ADD, record.data()), 0);

  // The taskbar goes and comes back without the icon, and tells every top-level window.
  win32::NOTIFYICONDATAA native{};
  native.cbSize = sizeof native;
  native.hWnd = win32::HandleFrom32(hook.HWnd());
  native.uID = 1;
  ASSERT_NE(win32::Shell_NotifyIconA(NIM_DELETE, &native), 0);
  const win32::UINT created = win32::RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_TRUE(win32::PostMessageW(static_cast<win32::HWND>(toolkit.Owner()), created, 0, 0));
  toolkit.DoEvents();
  // The icon is there again: a second one for the same window is refused.
  EXPECT_EQ(win32::Shell_NotifyIconA(NIM_ADD, &native), 0);
  EXPECT_NE(shell->Shell_NotifyIconA(NIM_DELETE, record.data()), 0);
  toolkit.DoEvents();
  ASSERT_TRUE(win32::PostMessageW(static_cast<win32::HWND>(toolkit.Owner()), created, 0, 0));
  toolkit.DoEvents();
  // Once deleted, it stays away.
  EXPECT_NE(win32::Shell_NotifyIconA(NIM_ADD, &native), 0);
  EXPECT_NE(win32::Shell_NotifyIconA(NIM_DELETE, &native), 0);
}

// --- screens of 96 to 192 dots per inch -------------------------------------------------------

constexpr int kDpis[] = {96, 120, 144, 168, 192};

int Scaled(int pixels, int dpi) { return static_cast<int>(std::lround(pixels * dpi / 96.0)); }

// The pixels of a bitmap of the system, top row first.
Bitmap PixelsOf(void* bitmap) {
  win32::BITMAP header{};
  if (win32::GetObjectW(bitmap, sizeof header, &header) == 0) return {};
  Bitmap image(header.bmWidth, header.bmHeight);
  win32::BITMAPINFO info = win32::TopDownBitmapInfo(image.width, image.height);
  win32::HDC screen = win32::GetDC(nullptr);
  win32::GetDIBits(screen, bitmap, 0, static_cast<win32::UINT>(image.height), image.pixels.data(),
                   &info, win32::DIB_RGB_COLORS);
  win32::ReleaseDC(nullptr, screen);
  return image;
}

// The tray's picture goes from the window's icon through the hook box, where the frame is drawn at
// the system's icon size, and the image list, whose icon the notification area shows: all of the
// frame at the notification area's size.
TEST(Win32Screens, TheTrayIconIsTheWholeFrameAtTheNotificationAreasSize) {
  for (const int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    const ScreenMetrics screen = ScreenMetrics::AtDpi(dpi);
    Win32Toolkit toolkit(screen);
    auto form = toolkit.CreateForm(app::MainWindowSpec());
    const toolkit::Picture icon = form->Icon();
    ASSERT_FALSE(icon.Empty());
    EXPECT_EQ(icon.image->width, screen.iconSize);
    EXPECT_EQ(icon.image->height, screen.iconSize);
    toolkit::PictureBox& hook = form->AddPictureBox("pbPictureHook");
    hook.SetAutoRedraw(true);
    hook.SetAutoSize(true);
    hook.SetPicture(icon);

    // A frame of four coloured quarters, drawn as the tray draws the globe's frames.
    const int side = screen.iconSize;
    const std::uint32_t quarters[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    Bitmap frame(side, side);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x)
        frame.At(x, y) = quarters[(y >= side / 2) * 2 + (x >= side / 2)];
    }
    void* frameIcon = IconFromBitmap(frame);
    ASSERT_NE(frameIcon, nullptr);
    ASSERT_NE(win32::DrawIconEx(win32::HandleFrom32(hook.HDC()), 0, 0, frameIcon, side, side, 0,
                                nullptr, 3 /*DI_NORMAL*/),
              0);
    win32::DestroyIcon(frameIcon);
    const toolkit::Picture drawn = hook.Image();
    ASSERT_EQ(drawn.image->width, side);
    EXPECT_EQ(drawn.image->At(side - 1, side - 1) & 0xFFFFFFu, quarters[3] & 0xFFFFFFu);

    auto& list = form->Get<toolkit::ImageList>("ImageList1");
    list.Add(1, "NEWICON", drawn);
    const toolkit::Picture made = list.ExtractIcon("NEWICON");
    list.Clear();
    win32::ICONINFO info{};
    ASSERT_NE(win32::GetIconInfo(win32::HandleFrom32(made.handle), &info), 0);
    const Bitmap shown = PixelsOf(info.hbmColor);
    win32::DeleteObject(info.hbmColor);
    win32::DeleteObject(info.hbmMask);
    win32::DestroyIcon(win32::HandleFrom32(made.handle));
    ASSERT_EQ(shown.width, screen.smallIconSize);
    ASSERT_EQ(shown.height, screen.smallIconSize);
    const int last = shown.width - 1;
    const std::pair<int, int> corners[] = {{0, 0}, {last, 0}, {0, last}, {last, last}};
    for (int q = 0; q < 4; ++q) {
      const auto [x, y] = corners[q];
      EXPECT_EQ(shown.At(x, y) & 0xFFFFFFu, quarters[q] & 0xFFFFFFu) << "corner " << q;
    }
  }
}

// The program's pictures are made for 96 dots per inch: they are scaled smoothly as their boxes
// are, and a box shows its back colour where its picture does not reach, never black.
TEST(Win32Screens, PicturesAreScaledWithTheirBoxes) {
  const std::optional<Bitmap> banner = ResourcePicture("banner.jpg");
  ASSERT_TRUE(banner.has_value());
  // The mean colour of a block of an image, per channel.
  const auto mean = [](const Bitmap& image, int left, int top, int size) {
    std::array<double, 3> sum{};
    for (int y = top; y < top + size; ++y) {
      for (int x = left; x < left + size; ++x) {
        for (int c = 0; c < 3; ++c) sum[c] += image.At(x, y) >> (8 * c) & 0xFF;
      }
    }
    for (double& channel : sum) channel /= size * size;
    return sum;
  };
  for (const int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    Win32Toolkit toolkit(ScreenMetrics::AtDpi(dpi));
    auto form = toolkit.CreateForm(app::MainWindowSpec());
    const auto& win = dynamic_cast<Win32Form&>(*form);
    const toolkit::Picture image = form->Get<toolkit::PictureBox>("Picture1").Image();
    ASSERT_EQ(image.image->width, win.PixelsX(3975));
    ASSERT_EQ(image.image->height, win.PixelsY(1935));
    int black = 0;
    for (const std::uint32_t pixel : image.image->pixels) black += (pixel & 0xFFFFFFu) == 0;
    EXPECT_EQ(black, 0);
    // The lower right corner of the box shows what lies there in the picture at 96 dots per inch.
    const int block = 12;
    const int left = image.image->width - block;
    const int top = image.image->height - block;
    const auto seen = mean(*image.image, left, top, block);
    const auto meant = mean(*banner, left * 96 / dpi, top * 96 / dpi, block * 96 / dpi);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], meant[c], 16.0) << "channel " << c;

    // The product page's button holds its picture at the same scale.
    const win32::HWND button = WindowOf(form->Get<toolkit::CommandButton>("Command4"));
    const Bitmap picture = PixelsOf(reinterpret_cast<void*>(
        win32::SendMessageW(button, win32::BM_GETIMAGE, win32::IMAGE_BITMAP, 0)));
    EXPECT_EQ(picture.width, Scaled(205, dpi));
    EXPECT_EQ(picture.height, Scaled(101, dpi));
  }

  // A box larger than its picture: its back colour beyond the picture, in its image and on the
  // screen.
  constexpr toolkit::Colour kBack = 0x00C08040;
  const toolkit::ControlSpec rows[] = {{.name = "Picture1",
                                        .kind = ControlKind::PictureBox,
                                        .width = 4500,
                                        .height = 2250,
                                        .backColour = kBack,
                                        .picture = "product.jpg"}};
  const toolkit::FormSpec spec{
      .name = "frmBox", .clientWidth = 4800, .clientHeight = 2700, .controls = rows};
  Win32Toolkit toolkit(ScreenMetrics::AtDpi(144));
  auto form = toolkit.CreateForm(spec);
  form->Show();
  auto& box = form->Get<toolkit::PictureBox>("Picture1");
  const toolkit::Picture image = box.Image();
  ASSERT_EQ(image.image->width, 450);
  EXPECT_EQ(image.image->At(449, 224), 0xFF4080C0u);
  EXPECT_NE(image.image->At(10, 10), 0xFF4080C0u);
  const win32::HWND window = WindowOf(box);
  win32::UpdateWindow(window);
  win32::HDC dc = win32::GetDC(window);
  EXPECT_EQ(win32::GetPixel(dc, 449, 224), kBack);
  win32::ReleaseDC(window, dc);
}

// Each control's place in its container's client area, in the table's order.
std::vector<win32::RECT> ControlPlaces(toolkit::Form& form, const toolkit::FormSpec& spec) {
  std::vector<win32::RECT> places;
  for (const toolkit::ControlSpec& row : spec.controls) {
    toolkit::Control* control = form.Find(row.name, row.index);
    const win32::HWND window = control != nullptr ? WindowOf(*control) : nullptr;
    if (window == nullptr) continue;
    win32::RECT place{};
    win32::GetWindowRect(window, &place);
    win32::POINT origin{0, 0};
    win32::ClientToScreen(win32::GetParent(window), &origin);
    places.push_back({place.left - origin.x, place.top - origin.y, place.right - origin.x,
                      place.bottom - origin.y});
  }
  return places;
}

win32::RECT ClientOf(toolkit::Form& form) {
  win32::RECT client{};
  win32::GetClientRect(static_cast<win32::HWND>(dynamic_cast<Win32Form&>(form).Window()), &client);
  return client;
}

// At every screen the window is the one of 96 dots per inch scaled by dpi / 96 (to a pixel): its
// client area, each control's place, and the banner in its box; the buttons' texts fit.
TEST(Win32Screens, EveryScreenScalesTheWindowOf96DotsPerInchExactly) {
  const toolkit::FormSpec& spec = app::MainWindowSpec();
  Win32Toolkit at96(ScreenMetrics::AtDpi(96));
  auto reference = at96.CreateForm(spec);
  const win32::RECT client96 = ClientOf(*reference);
  const std::vector<win32::RECT> places96 = ControlPlaces(*reference, spec);
  ASSERT_GE(places96.size(), 25u);
  const toolkit::Picture banner96 = reference->Get<toolkit::PictureBox>("Picture1").Image();
  for (const int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    Win32Toolkit toolkit(ScreenMetrics::AtDpi(dpi));
    auto form = toolkit.CreateForm(spec);
    const win32::RECT client = ClientOf(*form);
    EXPECT_NEAR(client.right, client96.right * dpi / 96.0, 1.0);
    EXPECT_NEAR(client.bottom, client96.bottom * dpi / 96.0, 1.0);
    const std::vector<win32::RECT> places = ControlPlaces(*form, spec);
    ASSERT_EQ(places.size(), places96.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_NEAR(places[i].left, places96[i].left * dpi / 96.0, 1.0) << i;
      EXPECT_NEAR(places[i].top, places96[i].top * dpi / 96.0, 1.0) << i;
      EXPECT_NEAR(places[i].right, places96[i].right * dpi / 96.0, 1.0) << i;
      EXPECT_NEAR(places[i].bottom, places96[i].bottom * dpi / 96.0, 1.0) << i;
    }
    // The banner's box shows as much of its picture as at 96 dots per inch, scaled.
    const toolkit::Picture image = form->Get<toolkit::PictureBox>("Picture1").Image();
    EXPECT_NEAR(image.image->width, banner96.image->width * dpi / 96.0, 1.0);
    EXPECT_NEAR(image.image->height, banner96.image->height * dpi / 96.0, 1.0);
    // The text of each button without a picture fits between its edges.
    win32::HDC screen = win32::GetDC(nullptr);
    win32::HGDIOBJ old = win32::SelectObject(screen, toolkit.Font());
    for (const toolkit::ControlSpec& row : spec.controls) {
      if (row.kind != ControlKind::CommandButton || row.text.empty() || !row.picture.empty()) {
        continue;
      }
      const std::wstring text = WideFromUtf8(row.text);
      win32::SIZE extent{};
      win32::GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
      win32::RECT place{};
      win32::GetWindowRect(WindowOf(*form->Find(row.name, row.index)), &place);
      EXPECT_LE(extent.cx + 4, place.right - place.left) << row.name;
    }
    win32::SelectObject(screen, old);
    win32::ReleaseDC(nullptr, screen);
  }
}

// A move onto a screen of other dots per inch (WM_DPICHANGED): the window takes the place the
// system suggests and is laid out as one made for that screen, its font and pictures too; the
// toolkit's icons take the new sizes.
TEST(Win32Screens, AMoveOntoAnotherScreenLaysTheWindowOutAnew) {
  const toolkit::FormSpec& spec = app::MainWindowSpec();
  for (const int dpi : {192, 120}) {
    SCOPED_TRACE(dpi);
    Win32Toolkit fresh(ScreenMetrics::AtDpi(dpi));
    auto made = fresh.CreateForm(spec);
    const win32::RECT wantedClient = ClientOf(*made);
    const std::vector<win32::RECT> wantedPlaces = ControlPlaces(*made, spec);
    const int wantedBanner = made->Get<toolkit::PictureBox>("Picture1").Image().image->width;

    Win32Toolkit toolkit(ScreenMetrics::AtDpi(96));
    auto form = toolkit.CreateForm(spec);
    form->Show();
    const auto window = static_cast<win32::HWND>(dynamic_cast<Win32Form&>(*form).Window());
    win32::RECT suggested{40, 50, 40 + 2 * wantedClient.right, 50 + 2 * wantedClient.bottom};
    win32::SendMessageW(window, win32::WM_DPICHANGED, static_cast<win32::WPARAM>(dpi | dpi << 16),
                        reinterpret_cast<win32::LPARAM>(&suggested));
    win32::RECT frame{};
    win32::GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 40);
    EXPECT_EQ(frame.top, 50);
    const win32::RECT client = ClientOf(*form);
    EXPECT_EQ(client.right, wantedClient.right);
    EXPECT_EQ(client.bottom, wantedClient.bottom);
    const std::vector<win32::RECT> places = ControlPlaces(*form, spec);
    ASSERT_EQ(places.size(), wantedPlaces.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].left, wantedPlaces[i].left) << i;
      EXPECT_EQ(places[i].top, wantedPlaces[i].top) << i;
      EXPECT_EQ(places[i].right, wantedPlaces[i].right) << i;
      EXPECT_EQ(places[i].bottom, wantedPlaces[i].bottom) << i;
    }
    EXPECT_EQ(form->Get<toolkit::PictureBox>("Picture1").Image().image->width, wantedBanner);
    const win32::HWND check = WindowOf(form->Get<toolkit::CheckBox>("Check1"));
    EXPECT_EQ(reinterpret_cast<void*>(win32::SendMessageW(check, win32::WM_GETFONT, 0, 0)),
              toolkit.Font());
    EXPECT_EQ(toolkit.Screen().smallIconSize, 16 * dpi / 96);
    EXPECT_EQ(toolkit.Screen().iconSize, 32 * dpi / 96);
    const win32::HWND button = WindowOf(form->Get<toolkit::CommandButton>("Command4"));
    const Bitmap picture = PixelsOf(reinterpret_cast<void*>(
        win32::SendMessageW(button, win32::BM_GETIMAGE, win32::IMAGE_BITMAP, 0)));
    EXPECT_EQ(picture.width, Scaled(205, dpi));
  }
}

std::string NameOf(win32::HWND window) {
  auto* control = Win32Control::FromWindow(window);
  if (control == nullptr) return "?";
  std::string name(control->Name());
  if (control->Index() >= 0) name += "(" + std::to_string(control->Index()) + ")";
  return name;
}

// The Tab key goes through the table's tab order, passing over hidden Command3; the five lights
// are one option group and so one stop (the light that takes the focus is chosen), the arrow
// keys moving within it.
TEST(Win32Screens, TabStopsFollowTheTableWithTheLightsAsOneGroup) {
  for (const int dpi : kDpis) {
    SCOPED_TRACE(dpi);
    Win32Toolkit toolkit(ScreenMetrics::AtDpi(dpi));
    auto form = toolkit.CreateForm(app::MainWindowSpec());
    form->Show();
    const auto press = [&toolkit](win32::WPARAM key) {
      win32::MSG message{};
      message.hwnd = win32::GetFocus();
      message.message = win32::WM_KEYDOWN;
      message.wParam = key;
      toolkit.Dispatch(&message);
      return NameOf(win32::GetFocus());
    };
    const auto tabs = [&] {
      win32::SetFocus(WindowOf(*form->Find("Picture1")));
      std::vector<std::string> seen{NameOf(win32::GetFocus())};
      while (seen.size() < 25) {
        const std::string next = press(win32::VK_TAB);
        if (next == "Picture1") break;
        seen.push_back(next);
      }
      return seen;
    };
    std::vector<std::string> stops{"Picture1", "Command1", "Command2", "Check1",   "Check2",
                                   "Text2",    "Text3(0)", "Text3(1)", "Text3(2)", "Text3(3)",
                                   "Text3(4)", "Text3(5)", "Text1",    "Option1",  "Command4"};
    EXPECT_EQ(tabs(), stops);
    form->Get<toolkit::CommandButton>("Command3").SetVisible(true);
    stops.insert(stops.begin() + 12, "Command3");
    EXPECT_EQ(tabs(), stops);

    win32::SetFocus(WindowOf(*form->Find("Option1")));
    for (const char* light : {"Option2", "Option3", "Option4", "Option5", "Option1"}) {
      EXPECT_EQ(press(win32::VK_RIGHT), light);
    }
    EXPECT_EQ(press(win32::VK_LEFT), "Option5");
    EXPECT_TRUE(form->Get<toolkit::OptionButton>("Option5").Value());
    EXPECT_FALSE(form->Get<toolkit::OptionButton>("Option1").Value());
    // The group's stop is now its chosen light, from either side.
    EXPECT_EQ(press(win32::VK_TAB), "Command4");
    auto& win = dynamic_cast<Win32Form&>(*form);
    ASSERT_TRUE(win.Tab(win32::GetFocus(), true));
    EXPECT_EQ(NameOf(win32::GetFocus()), "Option5");
  }
}

// Earlier rows are in front: of two overlapping controls on one parent, the earlier row stands
// higher in the parent's stacking order.
TEST_F(Win32ToolkitTest, EarlierRowsAreInFront) {
  auto form = toolkit_.CreateForm(app::MainWindowSpec());
  form->Show();
  std::vector<const toolkit::ControlSpec*> rows;
  for (const toolkit::ControlSpec& row : app::MainWindowSpec().controls) {
    const toolkit::Control* control = form->Find(row.name, row.index);
    if (row.visible && control != nullptr &&
        dynamic_cast<const Win32Control*>(control)->Window() != nullptr) {
      rows.push_back(&row);
    }
  }
  const auto depth = [](win32::HWND window) {
    int at = 0;
    for (win32::HWND above = win32::GetWindow(win32::GetParent(window), win32::GW_CHILD);
         above != nullptr && above != window; above = win32::GetWindow(above, win32::GW_HWNDNEXT)) {
      ++at;
    }
    return at;
  };
  int overlaps = 0;
  for (std::size_t front = 0; front < rows.size(); ++front) {
    for (std::size_t back = front + 1; back < rows.size(); ++back) {
      const auto& a = *rows[front];
      const auto& b = *rows[back];
      if (a.container != b.container || a.left >= b.left + b.width || b.left >= a.left + a.width ||
          a.top >= b.top + b.height || b.top >= a.top + a.height) {
        continue;
      }
      SCOPED_TRACE(std::string(a.name) + " over " + std::string(b.name));
      EXPECT_LT(depth(WindowOf(*form->Find(a.name, a.index))),
                depth(WindowOf(*form->Find(b.name, b.index))));
      ++overlaps;
    }
  }
  EXPECT_GE(overlaps, 10);
}

// A message box belongs to the form whose action it reports: owned by it, in front of it, and
// the form takes no click while it is open, even when another form was on the screen first.
TEST_F(Win32ToolkitTest, AMessageBoxBelongsToTheFormWhoseActionFailed) {
  auto main = toolkit_.CreateForm(app::MainWindowSpec());
  auto notice = toolkit_.CreateForm(settings::NoticeWindowSpec());
  main->Show();
  notice->Show();
  const auto noticeWindow = static_cast<win32::HWND>(dynamic_cast<Win32Form&>(*notice).Window());
  auto& close = notice->Get<toolkit::CommandButton>("Command1");
  int boxes = 0;
  close.OnClick([&] {
    ++boxes;
    toolkit_.MsgBox("The file cannot be written.", toolkit::vbExclamation);
  });
  std::atomic<win32::HWND> owner{nullptr};
  std::atomic<int> noticeEnabled{-1};
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const win32::HWND box = win32::FindWindowW(L"#32770", L"Tarvolink");
      if (box != nullptr && win32::IsWindowVisible(box)) {
        owner = win32::GetWindow(box, win32::GW_OWNER);
        noticeEnabled = win32::IsWindowEnabled(noticeWindow) != 0 ? 1 : 0;
        win32::PostMessageW(box, win32::WM_COMMAND, 1 /*IDOK*/, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  ASSERT_TRUE(win32::PostMessageW(WindowOf(close), 0x00F5 /*BM_CLICK*/, 0, 0));
  EXPECT_TRUE(PumpUntil(toolkit_, [&] { return boxes == 1 && owner.load() != nullptr; }));
  watcher.join();
  EXPECT_EQ(owner.load(), noticeWindow);
  EXPECT_EQ(noticeEnabled.load(), 0);
  EXPECT_NE(win32::IsWindowEnabled(noticeWindow), 0);
  EXPECT_EQ(boxes, 1);
}

TEST(Win32Toolkit, AnOutsideCloseOfTheHiddenOwnerEndsTheProgramAsAnUnload) {
  // taskkill without /f closes every top-level window of the process, the hidden owner of the
  // forms among them: the forms unload (their handlers run) and the program ends, never left
  // running without a window.
  Win32Toolkit toolkit;
  auto main = toolkit.CreateForm(app::MainWindowSpec());
  auto hidden = toolkit.CreateForm(app::MainWindowSpec());
  int unloads = 0;
  main->OnUnload([&](std::int16_t&) { ++unloads; });
  hidden->OnUnload([&](std::int16_t&) { ++unloads; });
  main->Show();
  const auto owner = static_cast<win32::HWND>(toolkit.Owner());
  ASSERT_TRUE(win32::PostMessageW(owner, win32::WM_CLOSE, 0, 0));
  EXPECT_TRUE(PumpUntil(toolkit, [&] { return toolkit.Ending(); }));
  EXPECT_EQ(unloads, 2);
  EXPECT_FALSE(main->Visible());
  EXPECT_NE(win32::IsWindow(owner), 0);
  // The end of the message loop stays with this test.
  win32::MSG quit{};
  while (win32::PeekMessageW(&quit, nullptr, win32::WM_QUIT, win32::WM_QUIT, win32::PM_REMOVE)) {
  }
}

}  // namespace
}  // namespace tvl::platform::windows
