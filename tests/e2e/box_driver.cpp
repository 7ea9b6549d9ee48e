// Test driver for message boxes of a program under test (Windows or Wine).
//
//   box_driver.exe wait      [--pid N] [--not-pid N] [--exe NAME] [--timeout S]
//   box_driver.exe press     OK|Cancel|Yes|No|Escape|Enter|Close [--method M] [filter]
//   box_driver.exe wait-gone [filter] [--timeout S]
//   box_driver.exe count     [filter]
//   box_driver.exe list      [filter]
//   box_driver.exe running   --exe NAME
//
// wait prints one JSON line (UTF-8) describing the first visible box; press
// answers it like a person would (M: auto|input|post for the keys) and waits
// until it has closed. The filter
// picks boxes by process (--pid, or every process but one with --not-pid) and
// by exe name (--exe). Exit codes: 0 done, 1 timed out, 2 bad arguments, 3 the
// box could not be answered. running prints how many processes of the exe
// run now (boxes or not).
#include <windows.h>

#include <psapi.h>

#include "box_icon.h"
#include "box_windows.h"

#include <cwchar>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/text.h"

namespace box_driver {
namespace {

constexpr int kExitTimeout = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotAnswered = 3;

struct Options {
  std::wstring command;
  std::wstring key;
  std::wstring method = L"auto";
  BoxFilter filter;
  double timeout_s = 10.0;
};

// The UTF-8 of a text as Win32 returns it.
std::string utf8(std::wstring_view text) { return host::ToUtf8(host::com::TextView(text)); }

void write_out(const std::string& utf8_line) {
  const std::string line = utf8_line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

void write_err(const std::string& utf8_line) {
  const std::string line = "box_driver: " + utf8_line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

int usage() {
  write_err(
      "usage: box_driver.exe wait|press KEY|wait-gone|count|list|running [--pid N] [--not-pid N] "
      "[--exe NAME] "
      "[--timeout S] [--method auto|input|post]");
  return kExitUsage;
}

bool parse(int argc, wchar_t** argv, Options& options) {
  if (argc < 2) return false;
  options.command = argv[1];
  int i = 2;
  if (options.command == L"press") {
    if (argc < 3) return false;
    options.key = argv[2];
    i = 3;
  }
  for (; i < argc; ++i) {
    const std::wstring_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* value = argv[++i];
    if (arg == L"--pid") {
      options.filter.pid = static_cast<DWORD>(std::wcstoul(value, nullptr, 0));
    } else if (arg == L"--not-pid") {
      options.filter.not_pid = static_cast<DWORD>(std::wcstoul(value, nullptr, 0));
    } else if (arg == L"--exe") {
      options.filter.exe = value;
    } else if (arg == L"--timeout") {
      options.timeout_s = std::wcstod(value, nullptr);
    } else if (arg == L"--method") {
      options.method = value;
    } else {
      return false;
    }
  }
  return true;
}

class Deadline {
 public:
  explicit Deadline(double seconds)
      : end_(GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000.0)) {}
  bool passed() const { return GetTickCount64() >= end_; }

 private:
  ULONGLONG end_;
};

constexpr DWORD kPollMs = 50;
// How long a box read in part is read again.
constexpr double kReadWholeS = 20.0;

HWND wait_for_box(const Options& options) {
  const Deadline deadline(options.timeout_s);
  for (;;) {
    const auto boxes = find_boxes(options.filter);
    if (!boxes.empty()) return boxes.front();
    if (deadline.passed()) return nullptr;
    Sleep(kPollMs);
  }
}

bool wait_until_closed(HWND box, double timeout_s) {
  const Deadline deadline(timeout_s);
  while (IsWindow(box) && IsWindowVisible(box)) {
    if (deadline.passed()) return false;
    Sleep(kPollMs);
  }
  return true;
}

std::string describe(HWND box) {
  // Let the box's thread finish what it has queued (painting comes after),
  // then read; the icon is read from the screen, so retry briefly while the
  // box may not have been painted yet.
  // A box read in part (its thread too busy to answer within the message
  // timeout, or the box not made whole yet) is read again, for a while.
  const Deadline deadline(kReadWholeS);
  DWORD_PTR ignored = 0;
  BoxContents box_contents;
  for (;;) {
    SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
    box_contents = read_box(box);
    if (box_contents.complete || !IsWindow(box) || deadline.passed()) break;
    Sleep(kPollMs);
  }
  BoxIcon icon = identify_icon(box);
  for (int attempt = 0; icon.name == "unknown" && attempt < 20; ++attempt) {
    Sleep(kPollMs);
    icon = identify_icon(box);
  }
  std::vector<std::string> buttons;
  std::vector<std::string> captions;
  for (const BoxButton& button : box_contents.buttons) {
    buttons.push_back(button.name);
    captions.push_back(utf8(button.caption));
  }
  // Screen coordinates; with Wine's virtual desktop filling the X screen
  // they are also X coordinates, so a screenshot can be cropped to the box.
  RECT rect{};
  GetWindowRect(box, &rect);
  // Whether the box stays above every window that is not topmost itself, as
  // a box in front of the program it reports on must.
  const auto exstyle = static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE));
  const nlohmann::ordered_json json = {
      {"title", utf8(box_contents.title)},
      {"text", utf8(box_contents.text)},
      {"icon", icon.name},
      {"icon_match", icon.match},
      {"buttons", buttons},
      {"captions", captions},
      {"default", box_contents.default_button},
      {"focus", box_contents.focus_button},
      {"pid", box_contents.pid},
      {"exe", utf8(box_contents.exe)},
      {"hwnd", reinterpret_cast<INT_PTR>(box)},
      {"exstyle", exstyle},
      {"topmost", (exstyle & WS_EX_TOPMOST) != 0},
      {"rect", {rect.left, rect.top, rect.right, rect.bottom}},
  };
  return json.dump();
}

int cmd_wait(const Options& options) {
  HWND box = wait_for_box(options);
  if (box == nullptr) {
    write_err("no message box within the timeout");
    return kExitTimeout;
  }
  write_out(describe(box));
  return 0;
}

int cmd_wait_gone(const Options& options) {
  const Deadline deadline(options.timeout_s);
  while (!find_boxes(options.filter).empty()) {
    if (deadline.passed()) {
      write_err("a message box is still open");
      return kExitTimeout;
    }
    Sleep(kPollMs);
  }
  return 0;
}

int cmd_count(const Options& options) {
  write_out(std::to_string(find_boxes(options.filter).size()));
  return 0;
}

int cmd_running(const Options& options) {
  if (options.filter.exe.empty()) return usage();
  std::vector<DWORD> pids(1024);
  DWORD bytes = 0;
  while (EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes) &&
         bytes == pids.size() * sizeof(DWORD))
    pids.resize(pids.size() * 2);
  pids.resize(bytes / sizeof(DWORD));
  int running = 0;
  for (const DWORD pid : pids) {
    if (pid == 0 || _wcsicmp(process_exe_name(pid).c_str(), options.filter.exe.c_str()) != 0)
      continue;
    // A process that has ended is listed while a handle to it is open (its
    // starter's, say).
    const host::com::UniqueHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    DWORD code = 0;
    if (process && GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE) ++running;
  }
  write_out(std::to_string(running));
  return 0;
}

int cmd_list(const Options& options) {
  for (HWND box : find_boxes(options.filter)) write_out(describe(box));
  return 0;
}

void send_key_input(WORD vk) {
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// The dialog's own message loop runs IsDialogMessage on posted key messages,
// so posting them to the focused control is handled as a key press even when
// the box is not the foreground window.
void post_key(HWND box, WORD vk) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  HWND target = box;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gui) && gui.hwndFocus != nullptr) {
    target = gui.hwndFocus;
  }
  const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  PostMessageW(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
  PostMessageW(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
}

// Returns the method used, or "" when the key could not be delivered.
std::string press_key(HWND box, WORD vk, const std::wstring& method) {
  if (method == L"post") {
    post_key(box, vk);
    return "post";
  }
  SetForegroundWindow(box);
  const bool foreground = GetForegroundWindow() == box;
  if (method == L"input" || foreground) {
    if (!foreground) write_err("box is not the foreground window; input may go elsewhere");
    send_key_input(vk);
    return "input";
  }
  post_key(box, vk);
  return "post";
}

int cmd_press(const Options& options) {
  HWND box = wait_for_box(options);
  if (box == nullptr) {
    write_err("no message box within the timeout");
    return kExitTimeout;
  }
  std::string method;
  const std::wstring& key = options.key;
  const int id = key == L"OK"       ? IDOK
                 : key == L"Cancel" ? IDCANCEL
                 : key == L"Yes"    ? IDYES
                 : key == L"No"     ? IDNO
                                    : 0;
  if (id != 0) {
    HWND button = GetDlgItem(box, id);
    if (button == nullptr || !IsWindowVisible(button)) {
      write_err("the box has no " + utf8(key) + " button");
      return kExitNotAnswered;
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    method = "click";
  } else if (key == L"Escape" || key == L"Enter") {
    method = press_key(box, key == L"Escape" ? VK_ESCAPE : VK_RETURN, options.method);
  } else if (key == L"Close") {
    // What the title bar's close button sends.
    PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    method = "syscommand";
  } else {
    return usage();
  }
  const bool closed = wait_until_closed(box, options.timeout_s);
  const nlohmann::ordered_json json = {
      {"pressed", utf8(key)}, {"method", method}, {"closed", closed}};
  write_out(json.dump());
  if (!closed) {
    write_err("the box is still open after " + utf8(key));
    return kExitNotAnswered;
  }
  return 0;
}

}  // namespace
}  // namespace box_driver

int wmain(int argc, wchar_t** argv) {
  using namespace box_driver;
  Options options;
  if (!parse(argc, argv, options)) return usage();
  if (options.command == L"wait") return cmd_wait(options);
  if (options.command == L"press") return cmd_press(options);
  if (options.command == L"wait-gone") return cmd_wait_gone(options);
  if (options.command == L"count") return cmd_count(options);
  if (options.command == L"list") return cmd_list(options);
  if (options.command == L"running") return cmd_running(options);
  return usage();
}
