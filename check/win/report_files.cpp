#include "check/win/report_files.h"

#include <string_view>

#include "check/texts.h"
#include "check/win/files.h"
#include "host/com/wide.h"
#include "host/error.h"
#include "host/text.h"

namespace check {
namespace {

std::u16string FromWide(std::wstring_view text) {
  return std::u16string(host::com::TextView(text));
}

std::wstring DocumentsFolder() {
  HRESULT failure = S_OK;
  const std::wstring folder = KnownFolder(FOLDERID_Documents, true, failure);
  if (folder.empty())
    throw host::Error(static_cast<int32_t>(failure), std::u16string(texts::kNoDocumentsFolder));
  return folder;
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
    if (!WriteWhole(text_path, "\xEF\xBB\xBF" + report.text, CREATE_NEW)) continue;
    const std::wstring json_path = path(n, u".json");
    if (!WriteWhole(json_path, report.json, CREATE_NEW))
      throw host::Error(host::hresult::kFail,
                        FromWide(json_path) + u" " + std::u16string(texts::kFileExists));
    return FromWide(text_path);
  }
  throw host::Error(host::hresult::kFail,
                    FromWide(path(1, u"")) + u": " + std::u16string(texts::kEveryNameTaken));
}

}  // namespace check
