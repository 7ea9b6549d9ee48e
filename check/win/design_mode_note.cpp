#include "check/win/design_mode_note.h"

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <string_view>

#include "check/texts.h"
#include "check/win/files.h"
#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/error.h"

namespace check {
namespace {

constexpr std::string_view kOn = "HybridDesignMode=true\r\n";
constexpr std::string_view kOff = "HybridDesignMode=false\r\n";

host::Error NoteError(const std::wstring& path, std::u16string_view what) {
  return LastError(std::u16string(host::com::TextView(path)) + u" " + std::u16string(what));
}

// The folder of the note, made when `make`; empty when it cannot be found.
std::wstring Folder(bool make) {
  HRESULT failure = S_OK;
  const std::wstring local = KnownFolder(FOLDERID_LocalAppData, make, failure);
  if (local.empty()) {
    if (!make) return L"";
    throw host::Error(static_cast<int32_t>(failure), std::u16string(texts::kNoLocalAppDataFolder));
  }
  const std::wstring folder = local + L"\\Gliederwerk";
  if (make && !CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw NoteError(folder, texts::kCannotCreate);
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
    throw NoteError(path, texts::kCannotRead);
  }
  const host::com::UniqueHandle file(opened);
  char bytes[64];
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr))
    throw NoteError(path, texts::kCannotRead);
  const std::string_view content(bytes, read);
  if (content == kOn) return true;
  if (content == kOff) return false;
  return std::nullopt;
}

void FileDesignModeNote::write(bool user_value) {
  WriteWhole(NotePath(true), user_value ? kOn : kOff, CREATE_ALWAYS);
}

void FileDesignModeNote::remove() {
  const std::wstring path = NotePath(false);
  if (path.empty()) return;
  if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND)
    throw NoteError(path, texts::kCannotRemove);
}

}  // namespace check
