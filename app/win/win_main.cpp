// Gliederwerk.exe: started while CATIA runs, converts its active part into a
// product structure, and talks to the user through message boxes only.

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include "app/main.h"
#include "app/win/win32_dialogs.h"
#include "host/com/attach.h"
#include "host/com/message_filter.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Neither scope throws: without COM every call fails, and the run ends with
  // the missing-host box.
  const host::com::Apartment apartment;
  const host::com::MessageFilterScope message_filter;
  app::Win32Dialogs dialogs;
  app::Main(host::com::AttachHost, dialogs);
  return 0;
}
