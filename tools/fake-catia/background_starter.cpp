#include "tools/fake-catia/background_starter.h"

#include <utility>

#include "host/com/wide.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace fake_catia {

void BackgroundStarter::start(const std::u16string& command_line) {
  // CreateProcessW may write into the command line it is given.
  std::u16string writable = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, const_cast<wchar_t*>(host::com::Wide(writable)), nullptr, nullptr,
                      FALSE, 0, nullptr, nullptr, &startup, &process)) {
    const DWORD code = GetLastError();
    std::u16string description = u"The method ";
    description += host::member::kExecuteBackgroundProcessus;
    description += u" failed: cannot start " + command_line + u" (system error " +
                   host::DecimalText(code) + u")";
    throw host::Error(static_cast<int32_t>(HRESULT_FROM_WIN32(code)), std::move(description));
  }
  const host::com::UniqueHandle thread(process.hThread);
  started_.push_back({command_line, host::com::UniqueHandle(process.hProcess)});
}

}  // namespace fake_catia
