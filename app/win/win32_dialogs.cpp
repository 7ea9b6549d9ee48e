#include "app/win/win32_dialogs.h"

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include "host/com/bstr.h"
#include "host/com/com_error.h"

namespace app {

int32_t Win32Dialogs::show(const Box& box) {
  const int answer = MessageBoxW(nullptr, host::com::Wide(box.text), host::com::Wide(box.title),
                                 static_cast<UINT>(box.style));
  if (answer == 0) {
    const DWORD code = GetLastError();
    throw host::com::ErrorFrom(code != ERROR_SUCCESS ? HRESULT_FROM_WIN32(code) : E_FAIL);
  }
  return answer;
}

}  // namespace app
