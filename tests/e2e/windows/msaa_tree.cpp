// What a screen reader on Windows finds of the program's two windows, through the system's
// accessibility interface (the same calls a screen reader makes, from another process).
//   msaa_tree           prints, for the main window and the first-run notice when they are up,
//                       the window and then each child window: its class, role, name, value and
//                       states, indented by its depth
//   msaa_tree --check   the same; exits 1 when a visible control that takes the focus has no name,
//                       or a visible control is named after the control itself ("Text1",
//                       "Label12": its name in the program, not what it is), or neither window is
//                       up
//   msaa_tree --focused prints the class and name of the control that has the keyboard focus in
//                       the program's window in front ("Button close"), nothing if none
// A test tool: it speaks to the system through its own headers, as a screen reader does.
#include <windows.h>
// After windows.h, which it needs.
#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// The interface's identifier, written out: the one in the cross-compiler's oleacc library is not
// the system's.
constexpr GUID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr const wchar_t* kFormClass = L"TarvolinkForm";
constexpr const wchar_t* kCaptions[] = {L"Tarvolink (including cellphones)",
                                        L"please read! (Tarvolink)"};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Take(BSTR text) {
  std::wstring out = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  if (text != nullptr) SysFreeString(text);
  return out;
}

// "Label12", "Text1", "Command4": the program's own name of a control.
bool ControlName(const std::wstring& name) {
  for (const wchar_t* stem : {L"Label", L"Text", L"Command", L"Check", L"Option", L"Picture"}) {
    const std::wstring prefix(stem);
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool digits = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) digits = digits && iswdigit(name[i]);
    if (digits) return true;
  }
  return false;
}

struct Seen {
  std::wstring role;
  std::wstring name;
  std::wstring value;
  std::wstring states;
};

Seen Look(HWND window, LONG object) {
  Seen seen;
  IAccessible* accessible = nullptr;
  const HRESULT made = AccessibleObjectFromWindow(window, static_cast<DWORD>(object), kIAccessible,
                                                  reinterpret_cast<void**>(&accessible));
  if (FAILED(made) || accessible == nullptr) {
    wchar_t code[64] = {};
    swprintf(code, 64, L"(no accessible object: 0x%08lx)", static_cast<unsigned long>(made));
    seen.role = code;
    return seen;
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (accessible->get_accName(self, &text) == S_OK) seen.name = Take(text);
  text = nullptr;
  if (accessible->get_accValue(self, &text) == S_OK) seen.value = Take(text);
  VARIANT role;
  VariantInit(&role);
  if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4) {
    wchar_t name[128] = {};
    GetRoleTextW(static_cast<DWORD>(role.lVal), name, 128);
    seen.role = name;
  }
  VARIANT state;
  VariantInit(&state);
  if (SUCCEEDED(accessible->get_accState(self, &state)) && state.vt == VT_I4) {
    for (DWORD bit = 1; bit != 0; bit <<= 1) {
      if ((static_cast<DWORD>(state.lVal) & bit) == 0) continue;
      wchar_t name[128] = {};
      GetStateTextW(bit, name, 128);
      if (!seen.states.empty()) seen.states += L",";
      seen.states += name;
    }
  }
  accessible->Release();
  return seen;
}

int Depth(HWND window, HWND top) {
  int depth = 0;
  for (HWND at = window; at != nullptr && at != top; at = GetParent(at)) ++depth;
  return depth;
}

std::vector<HWND> Children(HWND top) {
  std::vector<HWND> children;
  EnumChildWindows(
      top,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool check = mode == "--check";
  CoInitialize(nullptr);
  if (mode == "--focused") {
    for (const wchar_t* caption : kCaptions) {
      HWND top = FindWindowW(kFormClass, caption);
      if (top == nullptr) continue;
      GUITHREADINFO thread{};
      thread.cbSize = sizeof thread;
      if (!GetGUIThreadInfo(GetWindowThreadProcessId(top, nullptr), &thread) ||
          thread.hwndFocus == nullptr || GetAncestor(thread.hwndFocus, GA_ROOT) != top) {
        continue;
      }
      wchar_t className[64] = {};
      GetClassNameW(thread.hwndFocus, className, 64);
      std::printf("%s %s\n", Utf8(className).c_str(),
                  Utf8(Look(thread.hwndFocus, OBJID_CLIENT).name).c_str());
      break;
    }
    std::fflush(stdout);
    CoUninitialize();
    return 0;
  }
  int windows = 0;
  std::vector<std::string> faults;
  for (const wchar_t* caption : kCaptions) {
    HWND top = FindWindowW(kFormClass, caption);
    if (top == nullptr || !IsWindowVisible(top)) continue;
    ++windows;
    const Seen frame = Look(top, OBJID_WINDOW);
    std::printf("window role=%s name='%s'\n", Utf8(frame.role).c_str(), Utf8(frame.name).c_str());
    for (HWND child : Children(top)) {
      wchar_t className[64] = {};
      GetClassNameW(child, className, 64);
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      const bool visible = IsWindowVisible(child) != 0;
      const bool tabStop = (style & WS_TABSTOP) != 0;
      const Seen seen = Look(child, OBJID_CLIENT);
      std::printf("%*s%s role=%s name='%s' value='%s' states=%s%s%s\n", 2 * Depth(child, top), "",
                  Utf8(className).c_str(), Utf8(seen.role).c_str(), Utf8(seen.name).c_str(),
                  Utf8(seen.value).c_str(), Utf8(seen.states).c_str(), tabStop ? " tabstop" : "",
                  visible ? "" : " hidden");
      if (!visible) continue;
      const std::string where =
          Utf8(caption) + ": " + Utf8(className) + " '" + Utf8(seen.name) + "'";
      if (tabStop && seen.name.empty())
        faults.push_back(where + " takes the focus and has no name");
      if (ControlName(seen.name)) faults.push_back(where + " is read as the control's own name");
    }
  }
  if (windows == 0) faults.emplace_back("neither window is up");
  if (check) {
    for (const std::string& fault : faults) std::printf("FAULT: %s\n", fault.c_str());
  }
  std::fflush(stdout);
  CoUninitialize();
  return check && !faults.empty() ? 1 : 0;
}
