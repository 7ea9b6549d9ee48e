#include "host/com/com_error.h"

#include <cstdio>

#include "host/com/bstr.h"
#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/text.h"

namespace host::com {
namespace {

std::u16string FormatSystemMessage(DWORD code) {
  UniqueLocalPtr<wchar_t> buffer;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the
  // address of the text the system allocates.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  if (length == 0 || !buffer) return {};
  std::u16string text(TextView(std::wstring_view(buffer.get(), length)));
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
    text.pop_back();
  }
  return text;
}

// Windows' own texts for the automation and COM failures this program can
// meet. Windows' message table has them (in the user's language); Wine's has
// few of them, and without this table a failure under Wine would show only a
// number.
struct KnownText {
  HRESULT hr;
  const char16_t* text;
};
constexpr KnownText kKnownTexts[] = {
    {DISP_E_UNKNOWNINTERFACE, u"Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, u"Member not found."},
    {DISP_E_PARAMNOTFOUND, u"Parameter not found."},
    {DISP_E_TYPEMISMATCH, u"Type mismatch."},
    {DISP_E_UNKNOWNNAME, u"Unknown name."},
    {DISP_E_NONAMEDARGS, u"No named arguments."},
    {DISP_E_BADVARTYPE, u"Bad variable type."},
    {DISP_E_EXCEPTION, u"Exception occurred."},
    {DISP_E_OVERFLOW, u"Out of present range."},
    {DISP_E_BADINDEX, u"Invalid index."},
    {DISP_E_BADPARAMCOUNT, u"Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, u"Parameter not optional."},
    {TYPE_E_ELEMENTNOTFOUND, u"Element not found."},
    {CO_E_CLASSSTRING, u"Invalid class string"},
    {CO_E_NOTINITIALIZED, u"CoInitialize has not been called."},
    {MK_E_UNAVAILABLE, u"Operation unavailable"},
    {REGDB_E_CLASSNOTREG, u"Class not registered"},
    {RPC_E_CALL_REJECTED, u"Call was rejected by callee."},
    {RPC_E_DISCONNECTED, u"The object invoked has disconnected from its clients."},
    {RPC_E_SERVERCALL_RETRYLATER, u"The message filter indicated that the application is busy."},
    {RPC_E_WRONG_THREAD,
     u"The application called an interface that was marshalled for a different thread."},
    {E_NOINTERFACE, u"No such interface supported"},
    {E_POINTER, u"Invalid pointer"},
    {E_ABORT, u"Operation aborted"},
    {E_UNEXPECTED, u"Catastrophic failure"},
};

}  // namespace

void ExceptionInfo::reset() {
  SysFreeString(info_.bstrSource);
  SysFreeString(info_.bstrDescription);
  SysFreeString(info_.bstrHelpFile);
  info_ = EXCEPINFO{};
}

std::u16string SystemMessage(HRESULT hr) {
  std::u16string text = FormatSystemMessage(static_cast<DWORD>(hr));
  // The system's table holds Win32 errors under their plain code, not always
  // under the HRESULT that wraps them.
  if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) {
    text = FormatSystemMessage(static_cast<DWORD>(HRESULT_CODE(hr)));
  }
  if (text.empty()) {
    for (const KnownText& known : kKnownTexts) {
      if (known.hr == hr) return known.text;
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
    text = u"Automation error " + FromUtf8(number);
  }
  return text;
}

Error ErrorFrom(HRESULT hr, ExceptionInfo* info) {
  HRESULT number = hr;
  std::u16string description;
  if (hr == DISP_E_EXCEPTION && info != nullptr) {
    EXCEPINFO& exception = info->get();
    if (exception.pfnDeferredFillIn != nullptr) {
      // A server may leave the exception's fields empty until asked.
      auto fill_in = exception.pfnDeferredFillIn;
      exception.pfnDeferredFillIn = nullptr;
      fill_in(&exception);
    }
    // An exception carries either an scode or a wCode. A wCode is a number of
    // the server's own, which Visual Basic reports as an HRESULT of the
    // control facility; so does the program, for the same error to show the
    // same number.
    if (FAILED(exception.scode)) {
      number = exception.scode;
    } else if (exception.wCode != 0) {
      number = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, exception.wCode);
    }
    description = ToText(exception.bstrDescription);
  }
  if (description.empty()) description = SystemMessage(number);
  return Error(static_cast<int32_t>(number), std::move(description));
}

}  // namespace host::com
