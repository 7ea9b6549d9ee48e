#include "check/win/report_files.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <string_view>

#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/error.h"
#include "host/text.h"

namespace check {
namespace {

std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

host::Error LastError(std::u16string_view what) {
  const DWORD code = GetLastError();
  return host::Error(static_cast<int32_t>(HRESULT_FROM_WIN32(code)),
                     std::u16string(what) + u" (" + host::DecimalText(code) + u")");
}

std::wstring DocumentsFolder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);
  const std::wstring folder = SUCCEEDED(hr) && path != nullptr ? path : L"";
  CoTaskMemFree(path);
  if (folder.empty())
    throw host::Error(static_cast<int32_t>(hr), u"Der Ordner \u201eDokumente\u201c fehlt.");
  return folder;
}

// Writes `bytes` into a new file; false when the name is taken.
bool WriteNew(const std::wstring& path, std::string_view bytes) {
  // CreateFileW answers INVALID_HANDLE_VALUE on failure, not null: the
  // handle is owned once it is known to be one.
  const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) return false;
    throw LastError(FromWide(path) + u" l\u00e4sst sich nicht anlegen");
  }
  const host::com::UniqueHandle file(created);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw LastError(FromWide(path) + u" l\u00e4sst sich nicht schreiben");
  return true;
}

}  // namespace

LocalTime LocalTimeOf(const SYSTEMTIME& time) {
  return {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
}

std::u16string ShownTime(const SYSTEMTIME& time) { return ShownTime(LocalTimeOf(time)); }

std::u16string WindowsVersion() {
  // RtlGetVersion answers the true version, whatever the manifest declares.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto get = ntdll != nullptr
                       ? reinterpret_cast<RtlGetVersionFunction>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                       : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return u"unbekannt";
  return host::DecimalText(info.dwMajorVersion) + u"." + host::DecimalText(info.dwMinorVersion) +
         u"." + host::DecimalText(info.dwBuildNumber);
}

std::u16string DocumentsFolderSink::write(const Report& report) {
  const std::wstring folder = DocumentsFolder() + L"\\";
  const LocalTime started = LocalTimeOf(started_);
  const auto path = [&](int32_t n, std::u16string_view extension) {
    const std::u16string name = ReportFileName(started, n, extension);
    return folder + std::wstring(name.begin(), name.end());
  };
  for (int32_t n = 1; n < 100; ++n) {
    const std::wstring text_path = path(n, u".txt");
    if (!WriteNew(text_path, "\xEF\xBB\xBF" + report.text)) continue;
    const std::wstring json_path = path(n, u".json");
    if (!WriteNew(json_path, report.json))
      throw host::Error(host::hresult::kFail, FromWide(json_path) + u" ist schon da");
    return FromWide(text_path);
  }
  throw host::Error(host::hresult::kFail,
                    FromWide(path(1, u"")) + u": jeder Name ist schon vergeben");
}

}  // namespace check
