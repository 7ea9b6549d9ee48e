// Test-only program: shows the message boxes the product shows (same styles,
// same kinds of text: umlauts, sharp s, typographic quotes, single-CR line
// breaks) so the box driver can be checked without CATIA or the product.
//
// Usage: sample_boxes.exe KIND...
//   KIND = info | host | wrongdoc | error | ok | question | topmost
// For each KIND in order it shows one box and then prints one line
// "answer KIND CODE" (CODE = MessageBoxW's return value) to stdout, flushed,
// so a test can read the answer of each box as soon as it is given.
#include <windows.h>

#include <cstdio>
#include <string_view>

#include "host/com/unique_any.h"

namespace {

struct Box {
  const wchar_t* kind;
  const wchar_t* title;
  const wchar_t* text;
  UINT style;
  bool topmost = false;  // made topmost when it is activated
};

// Styles: 65 = MB_OKCANCEL | MB_ICONINFORMATION, 48 = MB_OK | MB_ICONWARNING,
// 16 = MB_OK | MB_ICONERROR; the Yes/No question box checks the driver's
// button and icon reading beyond what the product uses.
constexpr Box kBoxes[] = {
    {L"info", L"Info zu Gliederwerk",
     L"Gliederwerk \u00fcbertr\u00e4gt die K\u00f6rper eines Teils in \u201ceigene\u201d Teile.\r"
     L"Gr\u00fc\u00dfe: \u201cOK\u201d startet, \u201cAbbrechen\u201d beendet.",
     MB_OKCANCEL | MB_ICONINFORMATION},
    {L"host", L"Gliederwerk", L"CATIA ist nicht gestartet!", MB_OK | MB_ICONWARNING},
    {L"wrongdoc", L"Gliederwerk",
     L"Das aktive Dokument ist kein \u201cCATPart\u201d.\rBitte ein Teil \u00f6ffnen.",
     MB_OK | MB_ICONERROR},
    {L"error", L"Gliederwerk",
     L"Fehler beim \u00dcbertragen:\r\rK\u00f6rper \u201cPartBody\u201d\rZeile 2",
     MB_OK | MB_ICONERROR},
    {L"ok", L"Gliederwerk", L"Nur OK, ohne Symbol.", MB_OK},
    {L"question", L"Gliederwerk", L"Wirklich \u00fcbertragen?", MB_YESNO | MB_ICONQUESTION},
    {L"topmost", L"Gliederwerk", L"Vor allen anderen Fenstern.", MB_OK | MB_ICONWARNING, true},
};

// The driver's check of a topmost box: every other box here is a plain one.
// MB_TOPMOST alone would not do under Wine 8 (its MessageBoxW ignores it), so
// the box is raised the way both platforms honour.
LRESULT CALLBACK raise_on_activate(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    SetWindowPos(reinterpret_cast<HWND>(wparam), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

int show(const Box& box) {
  const host::com::UniqueHook hook(
      box.topmost ? SetWindowsHookExW(WH_CBT, raise_on_activate, nullptr, GetCurrentThreadId())
                  : nullptr);
  return MessageBoxW(nullptr, box.text, box.title, box.style);
}

const Box* find_box(std::wstring_view kind) {
  for (const Box& box : kBoxes) {
    if (kind == box.kind) return &box;
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: sample_boxes.exe info|host|wrongdoc|error|ok|question|topmost ...\n",
               stderr);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (find_box(argv[i]) == nullptr) {
      std::fprintf(stderr, "unknown box kind: %ls\n", argv[i]);
      return 2;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const Box* box = find_box(argv[i]);
    const int answer = show(*box);
    std::printf("answer %ls %d\n", box->kind, answer);
    std::fflush(stdout);
  }
  return 0;
}
