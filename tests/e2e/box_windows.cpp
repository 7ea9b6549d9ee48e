/*
 * Finds top-level dialog windows on the desktop and reads out what a person would see in them.
 * find_boxes enumerates and filters the windows; read_box then takes one handle and gathers title,
 * text, visible buttons, default, focus and owning process. Text is fetched through messages with
 * a timeout, so a hung program delays the caller but does not block it. A text that can't be read,
 * or a missing text control or button, clears the complete flag, which tells the caller to read
 * again.
 */
#include "box_windows.h"

#include <algorithm>
#include <cwctype>

#include "host/com/unique_any.h"

namespace box_driver {
namespace {

constexpr UINT kMessageTimeoutMs = 2000;

std::wstring class_name(HWND hwnd) {
  wchar_t buf[64] = {};
  GetClassNameW(hwnd, buf, 64);
  return buf;
}

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

struct FindState {
  const BoxFilter* filter;
  std::vector<HWND>* found;
};

// Rejected windows also return TRUE, because FALSE would end the enumeration. A pid of 0 or an
// empty exe name switches that condition off; the conditions that are set must all hold.
BOOL CALLBACK collect_box(HWND hwnd, LPARAM param) {
  auto* state = reinterpret_cast<FindState*>(param);
  if (!IsWindowVisible(hwnd) || class_name(hwnd) != L"#32770") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (state->filter->pid != 0 && pid != state->filter->pid) return TRUE;
  if (state->filter->not_pid != 0 && pid == state->filter->not_pid) return TRUE;
  if (!state->filter->exe.empty() && lower(process_exe_name(pid)) != lower(state->filter->exe)) {
    return TRUE;
  }
  state->found->push_back(hwnd);
  return TRUE;
}

BOOL CALLBACK collect_child(HWND hwnd, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  return TRUE;
}

// EnumChildWindows also descends into grandchildren, so callers that need direct children compare
// GetParent with the box.
std::vector<HWND> children(HWND parent) {
  std::vector<HWND> out;
  EnumChildWindows(parent, collect_child, reinterpret_cast<LPARAM>(&out));
  return out;
}

bool is_static(HWND hwnd) { return lower(class_name(hwnd)) == L"static"; }

// The low style bits hold a type number, not separate flags, so they are masked and compared
// whole: SS_BLACKFRAME (7) contains the bits of SS_ICON (3).
bool is_icon_static(HWND hwnd) {
  return is_static(hwnd) && (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

std::string name_of(HWND control, HWND box) {
  if (control == nullptr || GetParent(control) != box) return {};
  return button_name(GetDlgCtrlID(control));
}

}  // namespace

// Empty when the process can't be opened or its path can't be read, so such a process fails any
// exe filter. Otherwise the part after the last slash: C:\app\tool.exe gives tool.exe.
std::wstring process_exe_name(DWORD pid) {
  const host::com::UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  std::wstring name;
  if (QueryFullProcessImageNameW(process.get(), 0, path, &size)) {
    name.assign(path, size);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
  }
  return name;
}

std::vector<HWND> find_boxes(const BoxFilter& filter) {
  std::vector<HWND> found;
  FindState state{&filter, &found};
  EnumWindows(collect_box, reinterpret_cast<LPARAM>(&state));
  return found;
}

std::string button_name(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    case IDCLOSE:
      return "Close";
    case IDHELP:
      return "Help";
    case IDTRYAGAIN:
      return "TryAgain";
    case IDCONTINUE:
      return "Continue";
    default:
      return {};
  }
}

// nullopt means that the window did not answer, as distinct from an empty text. Messages are used
// since GetWindowText can't fetch a control's text from another process.
std::optional<std::wstring> window_text(HWND hwnd) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                           &length)) {
    return std::nullopt;
  }
  // WM_GETTEXT counts the terminator in the buffer size: for a length of 5 the buffer is 6, and 5
  // characters remain after the resize.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied)) {
    return std::nullopt;
  }
  // The text may change between the two messages; the smaller count drops unused space and the
  // terminator.
  text.resize(std::min<size_t>(copied, length));
  return text;
}

HWND text_control(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  if (text != nullptr && is_static(text)) return text;
  for (HWND child : children(box)) {
    if (IsWindowVisible(child) && is_static(child) && !is_icon_static(child)) return child;
  }
  return nullptr;
}

HWND icon_control(HWND box) {
  for (HWND child : children(box)) {
    if (GetParent(child) == box && IsWindowVisible(child) && is_icon_static(child)) return child;
  }
  return nullptr;
}

BoxContents read_box(HWND box) {
  BoxContents out;
  const auto read = [&out](HWND hwnd) {
    std::optional<std::wstring> text = window_text(hwnd);
    if (!text) out.complete = false;
    return text.value_or(std::wstring());
  };
  out.title = read(box);
  if (HWND text = text_control(box)) {
    out.text = read(text);
  } else {
    // A box may be seen before its controls exist, so a missing text counts as a partial read.
    out.complete = false;
  }

  for (HWND child : children(box)) {
    if (GetParent(child) != box || !IsWindowVisible(child)) continue;
    if (lower(class_name(child)) != L"button") continue;
    const int id = GetDlgCtrlID(child);
    std::string name = button_name(id);
    if (name.empty()) name = "id" + std::to_string(id);
    out.buttons.push_back({id, name, read(child), child});
  }
  if (out.buttons.empty()) out.complete = false;
  // Left to right as on screen, whatever order the controls were enumerated in.
  std::sort(out.buttons.begin(), out.buttons.end(), [](const BoxButton& a, const BoxButton& b) {
    RECT ra{}, rb{};
    GetWindowRect(a.hwnd, &ra);
    GetWindowRect(b.hwnd, &rb);
    return ra.left < rb.left;
  });

  // The button drawn as default (BS_DEFPUSHBUTTON) among the visible ones.
  // DM_GETDEFID is only the fallback: under Wine it answers IDOK even for a
  // Yes/No box, whose OK button exists but is hidden.
  for (const BoxButton& button : out.buttons) {
    if ((GetWindowLongW(button.hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      out.default_button = button.name;
      break;
    }
  }
  DWORD_PTR def = 0;
  // The low word of the answer is an id; if no visible button has it, the default stays empty.
  if (out.default_button.empty() &&
      SendMessageTimeoutW(box, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs, &def) &&
      HIWORD(def) == DC_HASDEFID) {
    for (const BoxButton& button : out.buttons) {
      if (button.id == LOWORD(def)) out.default_button = button.name;
    }
  }

  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const DWORD thread = GetWindowThreadProcessId(box, &out.pid);
  if (GetGUIThreadInfo(thread, &gui)) out.focus_button = name_of(gui.hwndFocus, box);
  out.exe = process_exe_name(out.pid);
  return out;
}

}  // namespace box_driver
