// Gliederwerk.exe: started while CATIA runs, converts its active part into a
// product structure, and talks to the user through message boxes only.

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include "app/boxes.h"
#include "app/main.h"
#include "app/win/run_lock.h"
#include "app/win/stop_events.h"
#include "app/win/win32_dialogs.h"
#include "host/com/attach.h"
#include "host/com/message_filter.h"

namespace {

// A second start while another run holds the lock: it never touches CATIA.
// While that run converts, it may ask it to stop; otherwise it only says that
// Gliederwerk is running.
// The answer concerns the run that converted when the question came, and no
// other.
void SecondStart(app::Dialogs& dialogs) {
  try {
    const app::ConvertingRun asked;
    if (!asked.found()) {
      dialogs.show(app::AlreadyRunningBox());
    } else if (dialogs.show(app::StopQuestionBox()) == app::kAnswerYes) {
      asked.requestStop();
    }
  } catch (...) {
    // Nothing is left to tell: this start ends either way.
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything else: a second run must not touch CATIA at all, not even
  // attach to it. The lock is released when this run has ended.
  const app::RunLock run_lock;
  app::Win32Dialogs dialogs;
  if (run_lock.heldByAnotherRun()) {
    SecondStart(dialogs);
    return 0;
  }
  app::StopEvents stop_events;

  // Neither scope throws: without COM every call fails, and the run ends with
  // the missing-host box.
  const host::com::Apartment apartment;
  const host::com::MessageFilterScope message_filter;
  app::Main(host::com::AttachHost, dialogs, stop_events);
  return 0;
}
