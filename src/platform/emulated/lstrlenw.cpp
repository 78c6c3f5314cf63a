// lstrlenW where the system has none.
#include "platform/sysinfo.h"

namespace tvl::platform {

int lstrlenW(const char16_t* lpString) {
  if (lpString == nullptr) return 0;
  int length = 0;
  while (lpString[length] != u'\0') ++length;
  return length;
}

}  // namespace tvl::platform
