// Gliederwerk.exe: started while CATIA runs, converts its active part into a
// product structure, and talks to the user through message boxes only.

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include "app/boxes.h"
#include "app/main.h"
#include "app/win/run_lock.h"
#include "app/win/win32_dialogs.h"
#include "host/com/attach.h"
#include "host/com/message_filter.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else: a second run must not touch CATIA at all, not even
  // attach to it. The lock is released when this run has ended.
  const app::RunLock run_lock;
  app::Win32Dialogs dialogs;
  if (run_lock.heldByAnotherRun()) {
    try {
      dialogs.show(app::AlreadyRunningBox());
    } catch (...) {
      // Nothing is left to tell: this run ends either way.
    }
    return 0;
  }

  // Neither scope throws: without COM every call fails, and the run ends with
  // the missing-host box.
  const host::com::Apartment apartment;
  const host::com::MessageFilterScope message_filter;
  app::Main(host::com::AttachHost, dialogs);
  return 0;
}
