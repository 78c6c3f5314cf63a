// The Win32 window toolkit where the system's behaviour could go wrong: the main window's table
// laid out in pixels from twips, the greyed check box, the taskbar entry, the owner-drawn lights,
// the hook box's mouse moves (the shell's tray notifications) and the built-in pictures.
#include "platform/windows/win32_toolkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/frmmain_layout.h"
#include "platform/tray_platform.h"
#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_gui.h"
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
  toolkit_.SetTaskVisible(false);
  EXPECT_FALSE(toolkit_.TaskVisible());
  EXPECT_FALSE(appWindow(mainWindow));
  EXPECT_TRUE(main->Visible());
  toolkit_.SetTaskVisible(true);
  EXPECT_TRUE(appWindow(mainWindow));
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
