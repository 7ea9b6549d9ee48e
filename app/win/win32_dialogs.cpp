#include "app/win/win32_dialogs.h"

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <cwchar>

#include "host/com/com_error.h"
#include "host/com/unique_any.h"
#include "host/com/wide.h"

namespace app {
namespace {

// The dialog class of the system message box.
constexpr wchar_t kBoxClass[] = L"#32770";

LRESULT CALLBACK MakeBoxTopmost(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    const HWND window = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    if (GetClassNameW(window, class_name, 16) > 0 && std::wcscmp(class_name, kBoxClass) == 0) {
      SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  }
  // The hook handle argument is ignored by the system.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Puts every message box this thread opens while the hook is held above all
// other windows, the moment it is activated. MB_TOPMOST alone does not do it
// everywhere: Wine's MessageBoxW ignores it (its box has no WS_EX_TOPMOST),
// while SetWindowPos(HWND_TOPMOST) on the same box works, on Windows and Wine
// alike. Without a hook (it could not be installed) the box keeps its flags.
host::com::UniqueHook HookBoxesTopmost() {
  return host::com::UniqueHook(
      SetWindowsHookExW(WH_CBT, MakeBoxTopmost, nullptr, GetCurrentThreadId()));
}

}  // namespace

int32_t Win32Dialogs::show(const Box& box) {
  // A box that opens behind CATIA leaves the user waiting for a run that has
  // ended: after a long run in which the user clicked into CATIA, Windows'
  // foreground rules keep a plain box behind CATIA's window, shown only as a
  // flashing taskbar button. So every box asks for the foreground and stays
  // on top.
  const UINT style = static_cast<UINT>(box.style) | MB_SETFOREGROUND | MB_TOPMOST;
  int answer = 0;
  DWORD error = ERROR_SUCCESS;
  {
    const host::com::UniqueHook topmost = HookBoxesTopmost();
    answer = MessageBoxW(nullptr, host::com::Wide(box.text), host::com::Wide(box.title), style);
    if (answer == 0) error = GetLastError();
  }
  if (answer == 0) {
    throw host::com::ErrorFrom(error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL);
  }
  return answer;
}

}  // namespace app
