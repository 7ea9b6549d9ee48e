// Holds a Wine session's desktop open for a test run (Wine only; test-only).
//
//   desktop_keeper.exe
//
// Waits until the desktop is ready for programs: its window belongs to the
// desktop process (Wine's explorer), which has loaded the display driver, and
// a top-level window of this process can be made. Then prints "ready" and
// stays on the desktop until its stdin ends.
//
// Why: a Wine program that finds no desktop window starts explorer itself and
// waits at most 10 s for it; under load that is too short, the program makes
// the desktop window itself, gets no display driver ("The explorer process
// failed to start."), and cannot show a window. And the server closes a
// desktop (and with it the session) about a second after its last program
// has ended, so that the next program starts a session anew, with that wait.
// This process keeps the desktop and the session for the whole run, so that
// the programs under test start on a desktop that is there.
//
// Exit codes: 0 stdin ended; 4 the desktop was not ready for this process
// (the caller may start it again: the session goes on starting meanwhile).
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kExitNotReady = 4;

int NotReady(const char* why) {
  std::fprintf(stderr, "desktop_keeper: the desktop is not ready: %s\n", why);
  return kExitNotReady;
}

// Waits until the desktop process answers a message: it answers once it has
// set the desktop up (display driver loaded, its display device named).
bool DesktopAnswers(HWND desktop) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(desktop, WM_NULL, 0, 0, SMTO_BLOCK, 120000, &result) != 0;
}

}  // namespace

int wmain() {
  const HWND desktop = GetDesktopWindow();
  if (desktop == nullptr) return NotReady("no desktop window");
  DWORD owner = 0;
  GetWindowThreadProcessId(desktop, &owner);
  if (owner == GetCurrentProcessId()) return NotReady("this process made the desktop window");
  if (!DesktopAnswers(desktop)) return NotReady("the desktop process does not answer");
  // A window of its own: only with a display driver loaded into this process.
  const HWND window = CreateWindowExW(0, L"STATIC", L"desktop_keeper", WS_POPUP, 0, 0, 1, 1,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) return NotReady("no window can be made (no display driver)");
  DestroyWindow(window);

  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  // Stays until stdin ends (the Wine environment closes it, or ends the session).
  char buffer[64];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
  }
  return 0;
}
