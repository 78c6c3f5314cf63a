// The Windows functions and records of windows, painting, menus, resources and OLE pictures that
// the window toolkit calls, declared as the 64-bit system defines them (see win32.h). Include this
// header only from src/platform/windows/*.cpp.
#pragma once

#include <cstdint>

#include "platform/windows/win32.h"

namespace tvl::platform::win32 {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = unsigned short;
using HMENU = void*;
using HFONT = void*;
using HCURSOR = void*;
using HRSRC = void*;
using HGLOBAL = void*;
using HMODULE = void*;
using COLORREF = DWORD;
using HRESULT = long;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

// A point in pixels; ClientToScreen turns one from client into screen coordinates, and
// GetCursorPos fills one in screen coordinates, the kind TrackPopupMenu takes.
struct POINT {
  LONG x;
  LONG y;
};

// Width and height in pixels, as GetTextExtentPoint32W measures a string in the font selected into
// the device context.
struct SIZE {
  LONG cx;
  LONG cy;
};

// Right and bottom lie just outside the rectangle, so the width is right - left: left 10 and right
// 110 make 100 pixels. WM_DPICHANGED's lParam points to one of these.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// Filled by GetMessageW and PeekMessageW through a pointer, so its fields and padding must match
// the system's layout exactly; pt is the cursor's screen position when the message was posted.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};

// cbSize must be set to sizeof(WNDCLASSEXW) before RegisterClassExW, or the call fails; cbWndExtra
// reserves bytes per window beyond GWLP_USERDATA.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const wchar_t* lpszMenuName;
  const wchar_t* lpszClassName;
  HICON hIconSm;
};

// Filled by BeginPaint and read by EndPaint; rcPaint is the part of the client area to redraw, and
// rgbReserved keeps the record as large as the system writes.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Carried in lParam of WM_DRAWITEM for BS_OWNERDRAW buttons; itemState holds bits such as
// ODS_SELECTED and ODS_FOCUS, and rcItem is in the button's own client coordinates.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  std::uintptr_t itemData;
};

// lfFaceName holds at most 31 characters plus the terminating zero; a negative lfHeight asks for a
// character height rather than a cell height.
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  wchar_t lfFaceName[32];
};
// Five LONGs (20 bytes), eight BYTEs (8) and 32 two-byte wchar_t (64) give 92 with no padding; any
// other size would shift every font that NONCLIENTMETRICSW embeds.
static_assert(sizeof(LOGFONTW) == 92);

// Filled by SystemParametersInfoW with SPI_GETNONCLIENTMETRICS, which reads cbSize first; with the
// fields here the record is 4 + 20 + 92 + 8 + 92 + 8 + 3 * 92 + 4 = 504 bytes, and lfMessageFont
// is the font of message boxes.
struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};

// Filled by GetObjectW from a bitmap handle; on 64 bits four bytes of padding follow bmBitsPixel
// so bmBits lands at offset 24 and the record takes 32 bytes.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// fIcon is TRUE for an icon and FALSE for a cursor, whose hotspot the two other fields give;
// GetIconInfo creates the two bitmaps it hands back, which then belong to the caller.
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// Sixteen bytes; Data4 is kept byte by byte in the order written.
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

// ---- window messages and styles ---------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SETFONT = 0x0030;
// Asks a window for an accessible object; lParam carries the object id, such as OBJID_CLIENT, and
// the answer comes from LresultFromObject.
constexpr UINT WM_GETOBJECT = 0x003D;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
// The window came onto a screen of other dots per inch: wParam's low word the new ones, lParam the
// rectangle the system suggests for the window there.
constexpr UINT WM_DPICHANGED = 0x02E0;
// Numbers from this one up to 0xBFFF are free for a program's own messages within its windows.
constexpr UINT WM_APP = 0x8000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BM_CLICK = 0x00F5;
// The notification code in the high word of WM_COMMAND's wParam; the low word is the control's id
// and lParam the button's window.
constexpr UINT BN_CLICKED = 0;

// The wParam of WM_SIZE when the window has just been minimized; the client size in lParam is then
// zero.
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
// GetKeyState returns a negative short while such a key is down, so GetKeyState(VK_SHIFT) < 0
// means Shift is held.
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
// Bits in wParam of mouse messages that tell which buttons and keys were down.
constexpr WPARAM MK_LBUTTON = 0x01;
constexpr WPARAM MK_RBUTTON = 0x02;
constexpr WPARAM MK_SHIFT = 0x04;
constexpr WPARAM MK_CONTROL = 0x08;
constexpr WPARAM MK_MBUTTON = 0x10;
// Answer to WM_NCHITTEST that passes the mouse on to the window beneath in the same thread.
constexpr LRESULT HTTRANSPARENT = -1;
// The bit pattern 0x80000000 as an int is the most negative value, which window creation reads as
// "let the system choose".
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// WS_CAPTION equals WS_BORDER | WS_DLGFRAME, so testing for it needs both bits set.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
// WS_TABSTOP and WS_MAXIMIZEBOX share one bit: it means a tab stop on a child window and a
// maximize box on a top-level one.
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// Puts a top-level window on the taskbar; WS_EX_TOOLWINDOW keeps one off it.
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// The low four bits of a button's style hold one type such as BS_3STATE or BS_OWNERDRAW, not
// combinable flags; BS_BITMAP and BS_MULTILINE are separate bits.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
// Returned by BM_GETCHECK and passed as wParam of BM_SETCHECK.
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WPARAM BST_INDETERMINATE = 2;

// Negative indexes of GetWindowLongPtrW and SetWindowLongPtrW; GWLP_USERDATA holds one
// pointer-sized value of the program's own.
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_STYLE = -16;
constexpr int GWLP_USERDATA = -21;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GA_ROOT = 2;

// Commands of ShowWindow; SW_SHOWNA and SW_SHOWMINNOACTIVE show without taking the activation.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// After styles change through SetWindowLongPtrW, SetWindowPos with this flag makes the system
// recompute the frame.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
// The after argument of SetWindowPos; inline variables give one object across all translation
// units.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);

constexpr UINT PM_REMOVE = 1;
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_SEPARATOR = 0x800;
// With TPM_RETURNCMD and TPM_NONOTIFY, TrackPopupMenu returns the chosen item's id, 0 when none,
// instead of sending WM_COMMAND.
constexpr UINT TPM_RIGHTBUTTON = 0x2;
constexpr UINT TPM_NONOTIFY = 0x80;
constexpr UINT TPM_RETURNCMD = 0x100;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_FOCUS = 0x10;
// Fills a RECT with the primary screen's area outside the taskbar.
constexpr UINT SPI_GETWORKAREA = 0x30;
constexpr UINT SPI_GETNONCLIENTMETRICS = 0x29;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNTEXT = 18;
constexpr int SM_CXICON = 11;
constexpr int SM_CXSMICON = 49;
// GetDeviceCaps indexes of dots per inch; 96 is the usual value at 100% scaling, so 1440 twips
// make 96 pixels there.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_SINGLELINE = 0x20;
// DrawEdge draws inside the rectangle it is given and, with BF_ADJUST, shrinks it; BF_RECT draws
// all four sides.
constexpr UINT EDGE_RAISED = 0x5;
constexpr UINT EDGE_SUNKEN = 0xA;
constexpr UINT BF_RECT = 0xF;
constexpr int TRANSPARENT = 1;
// The raster operation that makes BitBlt copy the source unchanged.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr LONG FW_NORMAL = 400;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr UINT CS_DBLCLKS = 0x8;
constexpr UINT CS_HREDRAW = 0x2;
constexpr UINT CS_VREDRAW = 0x1;
// CreateStreamOnHGlobal needs a movable block from GlobalAlloc; GlobalLock gives its address until
// GlobalUnlock.
constexpr DWORD GMEM_MOVEABLE = 0x2;
// Each successful CoInitializeEx on a thread is matched by one CoUninitialize on that thread.
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
// The usage argument of GetDIBits saying the colour table holds RGB values.
constexpr UINT DIB_RGB = 0;
// Folders of the shell (SHGetFolderPathW), and its flag that makes a missing one.
constexpr int CSIDL_STARTUP = 0x07;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_PROGRAM_FILES = 0x26;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x2A;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// A number below 65536 passed where a name pointer is expected; the system tells the two apart by
// the high bits being zero, so the pointer is never read through.
inline wchar_t* MakeIntResource(std::uintptr_t id) { return reinterpret_cast<wchar_t*>(id); }
// RT_RCDATA names raw resources found with FindResourceW; IDC_ARROW is loaded with LoadCursorW and
// a null instance.
inline wchar_t* const RT_RCDATA = MakeIntResource(10);
inline wchar_t* const IDC_ARROW = MakeIntResource(32512);

extern "C" {
// ---- user32 ----
__declspec(dllimport) ATOM RegisterClassExW(const WNDCLASSEXW* wc);
__declspec(dllimport) LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns 0 on WM_QUIT and -1 on failure, so a loop must test for a result above zero.
__declspec(dllimport) BOOL GetMessageW(MSG* msg, HWND hWnd, UINT min, UINT max);
__declspec(dllimport) BOOL PeekMessageW(MSG* msg, HWND hWnd, UINT min, UINT max, UINT remove);
__declspec(dllimport) BOOL TranslateMessage(const MSG* msg);
__declspec(dllimport) LRESULT DispatchMessageW(const MSG* msg);
// PostMessageW returns at once; SendMessageW waits until the window procedure returns and gives
// its result.
__declspec(dllimport) BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
__declspec(dllimport) LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
__declspec(dllimport) void PostQuitMessage(int exitCode);
// The same name yields the same number in every process, taken from 0xC000 to 0xFFFF.
__declspec(dllimport) UINT RegisterWindowMessageW(const wchar_t* name);
__declspec(dllimport) BOOL ShowWindow(HWND hWnd, int cmd);
__declspec(dllimport) BOOL IsWindowVisible(HWND hWnd);
__declspec(dllimport) BOOL IsIconic(HWND hWnd);
__declspec(dllimport) BOOL IsChild(HWND parent, HWND hWnd);
__declspec(dllimport) BOOL IsWindow(HWND hWnd);
__declspec(dllimport) BOOL
    SetWindowPos(HWND hWnd, HWND after, int x, int y, int cx, int cy, UINT flags);
__declspec(dllimport) BOOL MoveWindow(HWND hWnd, int x, int y, int w, int h, BOOL repaint);
__declspec(dllimport) std::intptr_t GetWindowLongPtrW(HWND hWnd, int index);
// Returns the previous value; 0 can be a real previous value as well as a failure.
__declspec(dllimport) std::intptr_t SetWindowLongPtrW(HWND hWnd, int index, std::intptr_t value);
__declspec(dllimport) HWND GetWindow(HWND hWnd, UINT cmd);
__declspec(dllimport) HWND FindWindowW(const wchar_t* className, const wchar_t* windowName);
__declspec(dllimport) HWND
    FindWindowExW(HWND parent, HWND after, const wchar_t* className, const wchar_t* windowName);
__declspec(dllimport) DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId);
// Returns 0 when the call failed or the timeout passed; the procedure's answer goes to result.
__declspec(dllimport) LRESULT
    SendMessageTimeoutW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                        UINT timeout, std::uintptr_t* result);
__declspec(dllimport) HWND GetFocus();
__declspec(dllimport) HWND SetFocus(HWND hWnd);
__declspec(dllimport) HWND GetParent(HWND hWnd);
__declspec(dllimport) HWND GetAncestor(HWND hWnd, UINT flags);
__declspec(dllimport) BOOL SetForegroundWindow(HWND hWnd);
__declspec(dllimport) HWND GetForegroundWindow();
__declspec(dllimport) BOOL SetWindowTextW(HWND hWnd, const wchar_t* text);
__declspec(dllimport) int GetWindowTextW(HWND hWnd, wchar_t* text, int max);
__declspec(dllimport) int GetWindowTextLengthW(HWND hWnd);
__declspec(dllimport) BOOL GetClientRect(HWND hWnd, RECT* rect);
__declspec(dllimport) BOOL GetWindowRect(HWND hWnd, RECT* rect);
__declspec(dllimport) BOOL ClientToScreen(HWND hWnd, POINT* point);
__declspec(dllimport) BOOL IsWindowEnabled(HWND hWnd);
__declspec(dllimport) BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
// A null rectangle marks the whole client area to be repainted.
__declspec(dllimport) BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
__declspec(dllimport) BOOL UpdateWindow(HWND hWnd);
// BeginPaint belongs only in WM_PAINT and must be paired with EndPaint; GetDC is paired with
// ReleaseDC.
__declspec(dllimport) HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps);
__declspec(dllimport) BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps);
__declspec(dllimport) HDC GetDC(HWND hWnd);
__declspec(dllimport) int ReleaseDC(HWND hWnd, HDC hdc);
__declspec(dllimport) int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
__declspec(dllimport) int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
__declspec(dllimport) BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
__declspec(dllimport) BOOL DrawFocusRect(HDC hdc, const RECT* rect);
__declspec(dllimport) int DrawTextW(HDC hdc, const wchar_t* text, int count, RECT* rect,
                                    UINT format);
__declspec(dllimport) DWORD GetSysColor(int index);
__declspec(dllimport) HBRUSH GetSysColorBrush(int index);
__declspec(dllimport) int GetSystemMetrics(int index);
__declspec(dllimport) BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT ini);
// With a window and no procedure, each period posts WM_TIMER with the id in wParam.
__declspec(dllimport) std::uintptr_t
    SetTimer(HWND hWnd, std::uintptr_t id, UINT elapse, TIMERPROC proc);
__declspec(dllimport) BOOL KillTimer(HWND hWnd, std::uintptr_t id);
constexpr DWORD MSGFLT_ALLOW = 1;
// Lets the given message reach this window from processes of lower integrity.
__declspec(dllimport) BOOL
    ChangeWindowMessageFilterEx(HWND hWnd, UINT message, DWORD action, void* changeFilterStruct);
__declspec(dllimport) int MessageBoxW(HWND hWnd, const wchar_t* text, const wchar_t* caption,
                                      UINT type);
// A menu from CreatePopupMenu is freed with DestroyMenu once TrackPopupMenu returns.
__declspec(dllimport) HMENU CreatePopupMenu();
__declspec(dllimport) BOOL
    AppendMenuW(HMENU menu, UINT flags, std::uintptr_t id, const wchar_t* item);
__declspec(dllimport) BOOL DestroyMenu(HMENU menu);
__declspec(dllimport) BOOL
    TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hWnd, const RECT* rect);
__declspec(dllimport) BOOL GetCursorPos(POINT* point);
__declspec(dllimport) HANDLE
    LoadImageW(HINSTANCE hInst, const wchar_t* name, UINT type, int cx, int cy, UINT load);
__declspec(dllimport) HCURSOR LoadCursorW(HINSTANCE hInst, const wchar_t* name);
__declspec(dllimport) HICON CreateIconIndirect(ICONINFO* info);
__declspec(dllimport) HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);
__declspec(dllimport) BOOL GetIconInfo(HICON icon, ICONINFO* info);
// The high bit set, a negative value, means the key is down; the low bit is the toggle state.
__declspec(dllimport) short GetKeyState(int key);

// ---- shell32 ----
__declspec(dllimport) HRESULT
    SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, wchar_t* path);

// ---- gdi32 ----
__declspec(dllimport) HBRUSH CreateSolidBrush(COLORREF colour);
__declspec(dllimport) HFONT CreateFontIndirectW(const LOGFONTW* font);
__declspec(dllimport) int GetDeviceCaps(HDC hdc, int index);
__declspec(dllimport) int SetBkMode(HDC hdc, int mode);
__declspec(dllimport) COLORREF SetBkColor(HDC hdc, COLORREF colour);
__declspec(dllimport) COLORREF SetTextColor(HDC hdc, COLORREF colour);
__declspec(dllimport) int GetTextFaceW(HDC hdc, int count, wchar_t* name);
__declspec(dllimport) COLORREF GetPixel(HDC hdc, int x, int y);
__declspec(dllimport) BOOL
    GetTextExtentPoint32W(HDC hdc, const wchar_t* text, int count, SIZE* size);
__declspec(dllimport) BOOL
    BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
// One plane and one bit per pixel make a monochrome bitmap, such as an icon mask.
__declspec(dllimport) HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bits, const void* data);
__declspec(dllimport) int GetObjectW(HANDLE h, int size, void* out);
__declspec(dllimport) int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                                    BITMAPINFO* info, UINT usage);

// ---- kernel32 ----
__declspec(dllimport) HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
__declspec(dllimport) DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// A null name gives the module of the running executable.
__declspec(dllimport) HMODULE GetModuleHandleW(const wchar_t* name);
// FindResourceW, LoadResource and LockResource lead to the bytes of a resource, SizeofResource to
// their count; the pointer lasts as long as the module is loaded.
__declspec(dllimport) HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type);
__declspec(dllimport) HGLOBAL LoadResource(HMODULE module, HRSRC resource);
__declspec(dllimport) void* LockResource(HGLOBAL data);
__declspec(dllimport) DWORD SizeofResource(HMODULE module, HRSRC resource);
__declspec(dllimport) HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
__declspec(dllimport) void* GlobalLock(HGLOBAL memory);
__declspec(dllimport) BOOL GlobalUnlock(HGLOBAL memory);
__declspec(dllimport) HGLOBAL GlobalFree(HGLOBAL memory);

// ---- ole32, oleaut32 ----
__declspec(dllimport) HRESULT CoInitializeEx(void* reserved, DWORD coInit);
__declspec(dllimport) HRESULT
    CoCreateInstance(const GUID* clsid, void* outer, DWORD context, const GUID* iid, void** out);
__declspec(dllimport) void CoUninitialize();
// With deleteOnRelease TRUE, releasing the stream frees the memory block too.
__declspec(dllimport) HRESULT
    CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, void** stream);
// size is the number of bytes of the stream to read; riid chooses the interface of the object
// written to picture.
__declspec(dllimport) HRESULT
    OleLoadPicture(void* stream, LONG size, BOOL runMode, const GUID* riid, void** picture);

// ---- oleacc ----
__declspec(dllimport) HRESULT CreateStdAccessibleProxyW(HWND window, const wchar_t* className,
                                                        LONG object, const GUID* riid, void** out);
// The answer of WM_GETOBJECT for an object, taken from wParam and the object's interface.
__declspec(dllimport) LRESULT LresultFromObject(const GUID* riid, WPARAM wParam, void* object);
}

// The accessible object of a window's client area (WM_GETOBJECT's object id).
constexpr LONG OBJID_CLIENT = -4;
constexpr GUID IID_IAccessible{
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The first methods of an OLE picture object, in their order in its table of functions.
struct IPictureTable {
  // The first three entries are those of every COM object, in this order; each takes the object
  // itself first, and 64-bit Windows has a single calling convention, so none is needed here.
  HRESULT (*QueryInterface)(void* self, const GUID* riid, void** out);
  ULONG (*AddRef)(void* self);
  ULONG (*Release)(void* self);
  // Writes the picture's handle as a 32-bit UINT, which the caller widens back into a handle.
  HRESULT (*get_Handle)(void* self, UINT* handle);
};

// Every COM object starts with its table of functions; Release is the third entry of any.
struct ComObject {
  // The pointer at the start of every COM object; for objects other than pictures only the first
  // three entries are valid.
  const IPictureTable* table;
};

// The interface asked of OleLoadPicture, whose result then has the table laid out as
// IPictureTable.
constexpr GUID IID_IPicture{
    0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

}  // namespace tvl::platform::win32
