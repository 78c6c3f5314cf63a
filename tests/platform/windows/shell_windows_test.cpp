// The program's 88-byte notification record through the system's Shell_NotifyIconA.
#include <gtest/gtest.h>

#include "platform/common/byte_order.h"
#include "platform/shell.h"
#include "platform/system_shell.h"
#include "platform/windows/message_window.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform {
namespace {

NotifyIconBytes Record(std::uint32_t window, std::u16string_view tip) {
  NotifyIconData record;
  record.cbSize = kNotifyIconDataSize;
  record.hWnd = window;
  record.uID = 1;
  record.uFlags = NIF_MESSAGE | NIF_TIP;
  record.uCallbackMessage = WM_MOUSEMOVE;
  record.szTip = FixedWidthTip(std::u16string(tip) + u'\0');
  return EncodeNotifyIconData(record);
}

TEST(WindowsShell, AddsChangesAndDeletesOneIcon) {
  windows::MessageWindow window;
  ASSERT_NE(window.Handle(), 0u);
  auto shell = MakeSystemShell();
  NotifyIconBytes record = Record(window.Handle(), u"Tarvolink");
  const NotifyIconBytes sent = record;
  EXPECT_NE(shell->Shell_NotifyIconA(NIM_ADD, record.data()), 0);
  EXPECT_EQ(record, sent);  // the record comes back as it went
  EXPECT_EQ(shell->Shell_NotifyIconA(NIM_ADD, record.data()), 0);  // never two icons
  NotifyIconBytes changed = Record(window.Handle(), u"another tip");
  EXPECT_NE(shell->Shell_NotifyIconA(NIM_MODIFY, changed.data()), 0);
  EXPECT_NE(shell->Shell_NotifyIconA(NIM_DELETE, record.data()), 0);
  EXPECT_EQ(shell->Shell_NotifyIconA(NIM_DELETE, record.data()), 0);  // nothing left to delete
  EXPECT_EQ(shell->Shell_NotifyIconA(NIM_MODIFY, changed.data()), 0);
}

TEST(WindowsShell, ARecordOfAnotherSizeIsRefused) {
  windows::MessageWindow window;
  auto shell = MakeSystemShell();
  NotifyIconBytes record = Record(window.Handle(), u"Tarvolink");
  PutLittle32(record.data(), 104);
  EXPECT_EQ(shell->Shell_NotifyIconA(NIM_ADD, record.data()), 0);
  EXPECT_EQ(shell->Shell_NotifyIconA(NIM_ADD, nullptr), 0);
}

TEST(WindowsShell, TheTaskbarsAnnouncementIsPassedOn) {
  // A taskbar that starts (late at logon, or again) announces itself to every top-level window;
  // the program hears of it as of a notification area that came, to add an icon the shell
  // refused before.
  windows::Win32Toolkit toolkit;
  auto shell = MakeSystemShell();
  int heard = 0;
  shell->OnTrayAvailabilityChanged([&] { ++heard; });
  const win32::UINT taskbarCreated = win32::RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(win32::PostMessageW(static_cast<win32::HWND>(toolkit.Owner()), taskbarCreated, 0, 0),
            0);
  toolkit.DoEvents();
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace tvl::platform
