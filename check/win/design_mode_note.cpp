#include "check/win/design_mode_note.h"

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

#include "host/com/unique_any.h"
#include "host/error.h"
#include "host/text.h"

namespace check {
namespace {

constexpr std::string_view kOn = "HybridDesignMode=true\r\n";
constexpr std::string_view kOff = "HybridDesignMode=false\r\n";

host::Error NoteError(const std::wstring& path, std::u16string_view what) {
  const DWORD code = GetLastError();
  return host::Error(static_cast<int32_t>(HRESULT_FROM_WIN32(code)),
                     std::u16string(path.begin(), path.end()) + u" " + std::u16string(what) +
                         u" (" + host::DecimalText(code) + u")");
}

// The folder of the note, made when `make`; empty when it cannot be found.
std::wstring Folder(bool make) {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData,
                                          make ? KF_FLAG_CREATE : KF_FLAG_DEFAULT, nullptr, &path);
  const std::wstring local = SUCCEEDED(hr) && path != nullptr ? path : L"";
  CoTaskMemFree(path);
  if (local.empty()) {
    if (!make) return L"";
    throw host::Error(static_cast<int32_t>(hr),
                      u"Der Ordner f\u00fcr lokale Anwendungsdaten fehlt.");
  }
  const std::wstring folder = local + L"\\Gliederwerk";
  if (make && !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw NoteError(folder, u"l\u00e4sst sich nicht anlegen");
  return folder;
}

std::wstring NotePath(bool make) {
  const std::wstring folder = Folder(make);
  return folder.empty() ? L"" : folder + L"\\Pruefung-HybridDesignMode.txt";
}

}  // namespace

std::optional<bool> FileDesignModeNote::read() {
  const std::wstring path = NotePath(false);
  if (path.empty()) return std::nullopt;
  const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw NoteError(path, u"l\u00e4sst sich nicht lesen");
  }
  const host::com::UniqueHandle file(opened);
  char bytes[64];
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr))
    throw NoteError(path, u"l\u00e4sst sich nicht lesen");
  const std::string_view content(bytes, read);
  if (content == kOn) return true;
  if (content == kOff) return false;
  return std::nullopt;
}

void FileDesignModeNote::write(bool user_value) {
  const std::wstring path = NotePath(true);
  // CreateFileW answers INVALID_HANDLE_VALUE, not null, on failure.
  const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) throw NoteError(path, u"l\u00e4sst sich nicht anlegen");
  const host::com::UniqueHandle file(created);
  const std::string_view content = user_value ? kOn : kOff;
  DWORD written = 0;
  if (!WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                 nullptr) ||
      written != content.size() || !FlushFileBuffers(file.get()))
    throw NoteError(path, u"l\u00e4sst sich nicht schreiben");
}

void FileDesignModeNote::remove() {
  const std::wstring path = NotePath(false);
  if (path.empty()) return;
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    throw NoteError(path, u"l\u00e4sst sich nicht l\u00f6schen");
}

}  // namespace check
