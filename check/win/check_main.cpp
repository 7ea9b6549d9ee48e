// Gliederwerk-Pruefung.exe: the site check. Started while CATIA runs, it tries
// Gliederwerk on that CATIA with a test part of its own, puts everything back
// and writes a report into the user's Documents folder; boxes only.

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <chrono>

#include "app/boxes.h"
#include "app/win/run_lock.h"
#include "app/win/win32_dialogs.h"
#include "check/site_check.h"
#include "check/win/design_mode_note.h"
#include "check/win/report_files.h"
#include "gliederwerk_version.h"
#include "host/com/attach.h"
#include "host/com/message_filter.h"
#include "host/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The lock Gliederwerk takes: the check never runs beside a Gliederwerk,
  // nor a Gliederwerk beside the check. A second start touches no CATIA.
  const app::RunLock run_lock;
  app::Win32Dialogs dialogs;
  if (run_lock.heldByAnotherRun()) {
    try {
      dialogs.show(app::AlreadyRunningBox());
    } catch (...) {
    }
    return 0;
  }
  SYSTEMTIME started;
  GetLocalTime(&started);
  const check::Environment environment{host::FromUtf8(GLIEDERWERK_VERSION_TEXT),
                                       check::WindowsVersion(), check::ShownTime(started)};
  check::DocumentsFolderSink sink(started);
  check::FileDesignModeNote note;
  const auto origin = std::chrono::steady_clock::now();
  const auto clock = [origin] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin)
        .count();
  };
  // Neither scope throws: without COM every call fails, and the check ends
  // with the missing-host box.
  const host::com::Apartment apartment;
  const host::com::MessageFilterScope message_filter;
  check::Main(host::com::AttachHost, dialogs, sink, note, environment, clock);
  return 0;
}
