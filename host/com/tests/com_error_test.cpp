/*
 * Pins down how a failed call becomes an Error: number and description come from the HRESULT
 * alone, or from the server's EXCEPINFO when the call returned DISP_E_EXCEPTION. The tests fill
 * the structure from ExceptionInfo::receive as a server would, directly or through a deferred
 * callback, and compare the outcome with literals or with SystemMessage. The callbacks count their
 * calls in globals, which the tests expecting a call reset first.
 */
#include "host/com/com_error.h"

#include <gtest/gtest.h>

#include "host/com/bstr.h"

namespace host::com {
namespace {

// FormatMessage ends its system texts with a line break, which must not reach a description. The
// empty check comes first because back() on an empty string is undefined.
bool EndsWithLineBreak(const std::u16string& text) {
  return !text.empty() && (text.back() == u'\r' || text.back() == u'\n');
}

TEST(ErrorFrom, WithoutExceptionTakesTheSystemsText) {
  for (const HRESULT hr : {E_OUTOFMEMORY, E_INVALIDARG, DISP_E_UNKNOWNNAME, CO_E_CLASSSTRING}) {
    SCOPED_TRACE(hr);
    const Error error = ErrorFrom(hr);
    EXPECT_EQ(error.number(), hr);
    EXPECT_EQ(error.description(), SystemMessage(hr));
    EXPECT_FALSE(error.description().empty());
    EXPECT_FALSE(EndsWithLineBreak(error.description()));
    // This prefix marks the fallback text that carries only the number.
    EXPECT_EQ(error.description().find(u"Automation error"), std::u16string::npos)
        << "the system has a text for this one";
  }
}

TEST(SystemMessage, KnowsTheAutomationTextsWhereTheSystemLacksThem) {
  // Windows' own message table has these; Wine's does not, and there the
  // binding's table stands in. Either way there is a text, and no number.
  for (const HRESULT hr :
       {DISP_E_MEMBERNOTFOUND, DISP_E_TYPEMISMATCH, DISP_E_EXCEPTION, DISP_E_OVERFLOW,
        DISP_E_BADPARAMCOUNT, MK_E_UNAVAILABLE, RPC_E_CALL_REJECTED, E_NOINTERFACE, E_POINTER}) {
    const std::u16string text = SystemMessage(hr);
    EXPECT_FALSE(text.empty()) << hr;
    EXPECT_EQ(text.find(u"Automation error"), std::u16string::npos) << hr;
  }
}

TEST(SystemMessage, NamesTheNumberWhenTheSystemHasNoText) {
  EXPECT_EQ(SystemMessage(static_cast<HRESULT>(0xA0041234)), u"Automation error 0xA0041234");
}

TEST(SystemMessage, FindsWin32ErrorsWrappedInAnHresult) {
  // ERROR_FILE_NOT_FOUND is 2, so the macro gives 0x80070002: the Win32 facility with the code in
  // the low word.
  const std::u16string text = SystemMessage(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(u"Automation error"), std::u16string::npos);
  EXPECT_FALSE(EndsWithLineBreak(text));
}

TEST(ErrorFrom, ExceptionGivesScodeAndDescription) {
  ExceptionInfo info;
  EXCEPINFO* raw = info.receive();
  raw->scode = static_cast<SCODE>(0x80041001);
  // release() passes the BSTR to the structure; the temporary would otherwise free it at the end
  // of the statement and leave a dangling pointer.
  raw->bstrDescription = MakeBstr(u"Das Teil ist schreibgesch\u00fctzt.").release();
  raw->bstrSource = MakeBstr(u"CATIA").release();
  const Error error = ErrorFrom(DISP_E_EXCEPTION, &info);
  EXPECT_EQ(error.number(), static_cast<int32_t>(0x80041001));
  EXPECT_EQ(error.description(), u"Das Teil ist schreibgesch\u00fctzt.");
}

TEST(ErrorFrom, ExceptionWithoutDescriptionTakesTheSystemsTextForTheScode) {
  ExceptionInfo info;
  info.receive()->scode = E_ACCESSDENIED;
  const Error error = ErrorFrom(DISP_E_EXCEPTION, &info);
  // The text belongs to the scode as well, not to the DISP_E_EXCEPTION that the call returned.
  EXPECT_EQ(error.number(), E_ACCESSDENIED);
  EXPECT_EQ(error.description(), SystemMessage(E_ACCESSDENIED));
}

// What a server's exception is reported as: its scode, else its wCode as Visual
// Basic numbers it (an HRESULT of the control facility), else the call's own
// DISP_E_EXCEPTION; its description, else the system's text for that number.
TEST(ErrorFrom, ExceptionNumberAndDescription) {
  // A wCode goes into the low word of 0x800A0000: 1001 is 0x3E9 and gives 0x800A03E9. A null
  // description leaves the BSTR null, and the system's text for the expected number is then
  // required.
  const struct {
    const char* name;
    SCODE scode;
    WORD wcode;
    const char16_t* description;
    HRESULT number;
  } cases[] = {
      {"scode", E_ACCESSDENIED, 0, u"Schreibgesch\u00fctzt", E_ACCESSDENIED},
      {"wCode", S_OK, 1001, u"Kein Teil", static_cast<HRESULT>(0x800A03E9)},
      {"wCode without description", S_OK, 1001, nullptr, static_cast<HRESULT>(0x800A03E9)},
      {"largest wCode", S_OK, 0xFFFF, nullptr, static_cast<HRESULT>(0x800AFFFF)},
      {"scode before wCode", E_FAIL, 7, nullptr, E_FAIL},
      {"neither", S_OK, 0, nullptr, DISP_E_EXCEPTION},
      {"neither, with description", S_OK, 0, u"Unbekannt", DISP_E_EXCEPTION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExceptionInfo info;
    EXCEPINFO* raw = info.receive();
    raw->scode = c.scode;
    raw->wCode = c.wcode;
    if (c.description != nullptr) raw->bstrDescription = MakeBstr(c.description).release();
    const Error error = ErrorFrom(DISP_E_EXCEPTION, &info);
    EXPECT_EQ(error.number(), c.number);
    EXPECT_EQ(error.description(),
              c.description != nullptr ? std::u16string(c.description) : SystemMessage(c.number));
  }
}

int g_wcode_fill_ins = 0;

HRESULT STDAPICALLTYPE FillInWcode(EXCEPINFO* info) {
  ++g_wcode_fill_ins;
  info->wCode = 42;
  return S_OK;
}

TEST(ErrorFrom, WcodeFromTheDeferredFillIn) {
  g_wcode_fill_ins = 0;
  ExceptionInfo info;
  info.receive()->pfnDeferredFillIn = &FillInWcode;
  const Error error = ErrorFrom(DISP_E_EXCEPTION, &info);
  EXPECT_EQ(g_wcode_fill_ins, 1);
  // The callback's wCode 42 is 0x2A; it sets no description, so the text is the system's.
  EXPECT_EQ(error.number(), static_cast<int32_t>(0x800A002A));
  EXPECT_EQ(error.description(), SystemMessage(static_cast<HRESULT>(0x800A002A)));
}

int g_fill_ins = 0;

HRESULT STDAPICALLTYPE FillIn(EXCEPINFO* info) {
  ++g_fill_ins;
  info->scode = static_cast<SCODE>(0x80042002);
  info->bstrDescription = SysAllocString(L"Nachgereicht");
  return S_OK;
}

TEST(ErrorFrom, CallsTheDeferredFillInOnce) {
  g_fill_ins = 0;
  ExceptionInfo info;
  info.receive()->pfnDeferredFillIn = &FillIn;
  const Error error = ErrorFrom(DISP_E_EXCEPTION, &info);
  EXPECT_EQ(g_fill_ins, 1);
  // With the pointer cleared, another reading of the same structure has no callback left to run.
  EXPECT_EQ(info.get().pfnDeferredFillIn, nullptr);
  EXPECT_EQ(error.number(), static_cast<int32_t>(0x80042002));
  EXPECT_EQ(error.description(), u"Nachgereicht");
}

TEST(ErrorFrom, IgnoresExceptionInfoForOtherFailures) {
  ExceptionInfo info;
  // Only DISP_E_EXCEPTION makes an EXCEPINFO meaningful, so this text must not surface under
  // another failure.
  info.receive()->bstrDescription = SysAllocString(L"stale");
  const Error error = ErrorFrom(DISP_E_MEMBERNOTFOUND, &info);
  EXPECT_EQ(error.number(), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(error.description(), SystemMessage(DISP_E_MEMBERNOTFOUND));
}

TEST(ExceptionInfo, ReceiveHandsOutAZeroedStructure) {
  ExceptionInfo info;
  EXCEPINFO* raw = info.receive();
  raw->scode = E_FAIL;
  raw->wCode = 3;
  raw->bstrDescription = SysAllocString(L"eins");
  raw->bstrHelpFile = SysAllocString(L"zwei");
  raw->pfnDeferredFillIn = &FillIn;
  // A second receive() on the same object must show nothing of the first: a leftover scode, text
  // or callback would be reported as part of the next call's exception.
  raw = info.receive();
  EXPECT_EQ(raw->scode, S_OK);
  EXPECT_EQ(raw->wCode, 0);
  EXPECT_EQ(raw->bstrDescription, nullptr);
  EXPECT_EQ(raw->bstrHelpFile, nullptr);
  EXPECT_EQ(raw->pfnDeferredFillIn, nullptr);
}

}  // namespace
}  // namespace host::com
