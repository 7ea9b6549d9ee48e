#include "check/win/files.h"

#include "check/texts.h"
#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/text.h"

namespace check {

host::Error LastError(std::u16string_view what) {
  const DWORD code = GetLastError();
  return host::Error(static_cast<int32_t>(HRESULT_FROM_WIN32(code)),
                     std::u16string(what) + u" (" + host::DecimalText(code) + u")");
}

std::wstring KnownFolder(REFKNOWNFOLDERID id, bool create, HRESULT& failure) {
  PWSTR path = nullptr;
  failure = SHGetKnownFolderPath(id, create ? KF_FLAG_CREATE : KF_FLAG_DEFAULT, nullptr, &path);
  const std::wstring folder = SUCCEEDED(failure) && path != nullptr ? path : L"";
  CoTaskMemFree(path);
  return folder;
}

bool WriteWhole(const std::wstring& path, std::string_view bytes, DWORD disposition) {
  const std::u16string shown(host::com::TextView(path));
  // CreateFileW answers INVALID_HANDLE_VALUE on failure, not null: the
  // handle is owned once it is known to be one.
  const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    if (disposition == CREATE_NEW && GetLastError() == ERROR_FILE_EXISTS) return false;
    throw LastError(shown + u" " + std::u16string(texts::kCannotCreate));
  }
  const host::com::UniqueHandle file(created);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !FlushFileBuffers(file.get()))
    throw LastError(shown + u" " + std::u16string(texts::kCannotWrite));
  return true;
}

}  // namespace check
