// Finding and reading message boxes (dialog class "#32770") of other
// processes on the current desktop. Everything here works across processes:
// window text and button ids are read with messages sent with a timeout, so
// a hung program under test cannot hang the driver.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace box_driver {

// Which boxes count: all, or only those of one process (Windows process id),
// of every process but one, or of one exe (file name, case-insensitive, e.g.
// "Gliederwerk.exe"). Zero and "" leave a condition out.
struct BoxFilter {
  DWORD pid = 0;
  DWORD not_pid = 0;
  std::wstring exe;
};

// Visible top-level message boxes matching the filter, in z-order (topmost first).
std::vector<HWND> find_boxes(const BoxFilter& filter);

struct BoxButton {
  int id = 0;
  std::string name;      // "OK", "Cancel", ... from the control id, not the caption
  std::wstring caption;  // what the button reads, in the system's language
  HWND hwnd = nullptr;
};

struct BoxContents {
  std::wstring title;
  std::wstring text;
  std::vector<BoxButton> buttons;  // visible push buttons, left to right
  std::string default_button;      // name, or "" when the box has none
  std::string focus_button;        // name of the focused button, or ""
  DWORD pid = 0;
  std::wstring exe;
  // Whether the box was read whole: its text control and a visible button
  // were there, and every text was answered within the message timeout. A
  // box caught while its thread is busy (a loaded machine) or while it is
  // still being made is read again.
  bool complete = true;
};

BoxContents read_box(HWND box);

// Name for a dialog command id (IDOK -> "OK"), "" if unknown.
std::string button_name(int id);

// The window text of a window of another process; nothing on timeout.
std::optional<std::wstring> window_text(HWND hwnd);

// The box's static text control: id 0xFFFF in MessageBox dialogs (Windows and
// Wine); if absent, the first visible non-icon static control.
HWND text_control(HWND box);

// The box's icon control: a visible static control with SS_ICON, or nullptr.
HWND icon_control(HWND box);

std::wstring process_exe_name(DWORD pid);

}  // namespace box_driver
