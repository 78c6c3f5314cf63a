// The window thread on Windows: COM for the picture loader, the toolkit and its message loop.
#include <functional>
#include <memory>

#include "platform/gui.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform {

int RunWindowThread(const char* /*programPath*/,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start) {
  // OLE's picture loader, which decodes the program's pictures, needs COM on this thread.
  const win32::HRESULT com = win32::CoInitializeEx(nullptr, win32::COINIT_APARTMENTTHREADED);
  int code = 0;
  {
    windows::Win32Toolkit toolkit;
    std::shared_ptr<void> program = start(toolkit);
    code = toolkit.Run();
    program.reset();
  }
  if (com >= 0) win32::CoUninitialize();
  return code;
}

}  // namespace tvl::platform
