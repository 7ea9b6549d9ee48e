// script_host.exe: runs a CATScript as CATIA runs it, for the end-to-end tests.
//
//   script_host.exe MACRO.CATScript
//
// Reads the macro as a German Windows reads it (Windows-1252; UTF-8 when it
// begins with a byte order mark), hands it to the system's VBScript engine
// with the running "CATIA.Application" (from the running object table) as the
// named item CATIA, and calls its Sub CATMain. The application is visible to
// the script by that name only, not with its members as globals: a CATScript
// writes "CATIA." before each call.
//
// Exit codes: 0 CATMain ran to its end; 1 a script error (its text on
// stderr); 2 bad arguments or a macro that cannot be read; 3 no application
// running, or the engine failed.

#include <windows.h>

#include <activscp.h>
#include <objbase.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/com/attach.h"
#include "host/com/com_error.h"
#include "host/com/wide.h"
#include "host/members.h"
#include "host/text.h"

namespace {

using Microsoft::WRL::ComPtr;

// IActiveScriptParse of a 64-bit engine; mingw-w64's libuuid does not have it.
constexpr IID kActiveScriptParse64Iid = {
    0xc7ef7658, 0xe1ee, 0x480e, {0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17}};

constexpr wchar_t kItemName[] = L"CATIA";
constexpr wchar_t kEntry[] = L"CATMain";
constexpr UINT kWindows1252 = 1252;

constexpr int kExitScriptError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitHost = 3;

void PrintError(const std::string& utf8_line) {
  std::fprintf(stderr, "script_host: %s\n", utf8_line.c_str());
}

std::string Utf8(std::wstring_view text) { return host::ToUtf8(host::com::TextView(text)); }

std::string Hex(HRESULT hr) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
  return number;
}

// "0x80020009 Description": the number and description of a failed call, as
// the COM binding reads them.
std::string ErrorText(const host::Error& error) { return Hex(error.number()) + " " + error.what(); }

// The macro's text as CATIA reads it.
bool ReadMacro(const wchar_t* path, std::wstring& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  UINT code_page = kWindows1252;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    code_page = CP_UTF8;
  }
  if (bytes.empty()) {
    text.clear();
    return true;
  }
  const int length =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return false;
  text.assign(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                      length);
  return true;
}

// The engine's site: hands out the named item, keeps the first script
// error's text, and gives the engine the window its message boxes belong to
// (none: the desktop's; CATIA gives its main window). Lives on the stack of
// the run, which outlives the engine; COM's references are counted, not owning.
class Site final : public IActiveScriptSite, public IActiveScriptSiteWindow {
 public:
  explicit Site(IDispatch* application) : application_(application) {}
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  virtual ~Site() = default;

  const std::string& error() const { return error_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IActiveScriptSite) {
      *object = static_cast<IActiveScriptSite*>(this);
    } else if (iid == IID_IActiveScriptSiteWindow) {
      *object = static_cast<IActiveScriptSiteWindow*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  // IActiveScriptSiteWindow: the engine's MsgBox asks for it.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE GetLCID(LCID*) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item,
                                        ITypeInfo** type_info) override {
    if (item != nullptr) *item = nullptr;
    if (type_info != nullptr) *type_info = nullptr;
    if (name == nullptr || std::wstring_view(name) != kItemName) return TYPE_E_ELEMENTNOTFOUND;
    if ((mask & SCRIPTINFO_IUNKNOWN) != 0) {
      if (item == nullptr) return E_POINTER;
      application_->AddRef();
      *item = application_.Get();
    }
    if ((mask & SCRIPTINFO_ITYPEINFO) != 0) {
      if (type_info == nullptr) return E_POINTER;
      const HRESULT hr = application_->GetTypeInfo(0, LOCALE_USER_DEFAULT, type_info);
      if (FAILED(hr)) {
        if (item != nullptr && *item != nullptr) {
          (*item)->Release();
          *item = nullptr;
        }
        return hr;
      }
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }

  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* script_error) override {
    if (script_error == nullptr || !error_.empty()) return S_OK;
    host::com::ExceptionInfo info;
    script_error->GetExceptionInfo(info.receive());
    const BSTR source = info.get().bstrSource;
    const std::string source_text = source != nullptr ? " (" + Utf8(source) + ")" : std::string();
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    script_error->GetSourcePosition(&context, &line, &column);
    // Built by appending: GCC 12 warns wrongly of overlapping copies in
    // "literal" + string.
    error_ = "line ";
    error_ += std::to_string(line + 1);
    error_ += ": ";
    error_ += ErrorText(host::com::ErrorFrom(DISP_E_EXCEPTION, &info));
    error_ += source_text;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

 private:
  ComPtr<IDispatch> application_;
  std::string error_;
  ULONG references_ = 0;
};

// Closes the engine when the run ends, however it ends: the engine drops its
// references to the site and to the named item then.
class EngineScope {
 public:
  explicit EngineScope(IActiveScript* engine) : engine_(engine) {}
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;
  ~EngineScope() { engine_->Close(); }

 private:
  IActiveScript* engine_;
};

ComPtr<IDispatch> RunningApplication() {
  try {
    return host::com::RunningDispatch(host::kApplicationClass);
  } catch (const host::Error& error) {
    PrintError("no running " + host::ToUtf8(host::kApplicationClass) + ": " + ErrorText(error));
    return nullptr;
  }
}

int Run(const wchar_t* macro_path) {
  std::wstring code;
  if (!ReadMacro(macro_path, code)) {
    PrintError("cannot read " + Utf8(macro_path));
    return kExitUsage;
  }
  const ComPtr<IDispatch> application = RunningApplication();
  if (!application) return kExitHost;

  CLSID vbscript{};
  HRESULT hr = CLSIDFromProgID(L"VBScript", &vbscript);
  ComPtr<IActiveScript> engine;
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(vbscript, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript, &engine);
  if (FAILED(hr)) {
    PrintError("no VBScript engine: " + Hex(hr));
    return kExitHost;
  }
  ComPtr<IActiveScriptParse64> parse;
  hr = engine->QueryInterface(kActiveScriptParse64Iid,
                              reinterpret_cast<void**>(parse.GetAddressOf()));
  if (FAILED(hr)) {
    PrintError("the engine has no IActiveScriptParse: " + Hex(hr));
    return kExitHost;
  }

  Site site(application.Get());
  {
    const EngineScope scope(engine.Get());
    const auto step = [](HRESULT result, const char* what) {
      if (FAILED(result)) PrintError(std::string(what) + " failed: " + Hex(result));
      return SUCCEEDED(result);
    };
    if (!step(engine->SetScriptSite(static_cast<IActiveScriptSite*>(&site)), "SetScriptSite") ||
        !step(parse->InitNew(), "InitNew") ||
        !step(engine->AddNamedItem(kItemName, SCRIPTITEM_ISVISIBLE), "AddNamedItem"))
      return kExitHost;

    host::com::ExceptionInfo exception;
    hr = parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                                exception.receive());
    if (FAILED(hr) || !site.error().empty()) {
      PrintError(site.error().empty() ? "ParseScriptText failed: " + Hex(hr) : site.error());
      return kExitScriptError;
    }
    if (!step(engine->SetScriptState(SCRIPTSTATE_CONNECTED), "SetScriptState")) return kExitHost;
    if (!site.error().empty()) {
      PrintError(site.error());
      return kExitScriptError;
    }

    ComPtr<IDispatch> script;
    if (!step(engine->GetScriptDispatch(nullptr, &script), "GetScriptDispatch")) return kExitHost;
    LPOLESTR entry = const_cast<LPOLESTR>(kEntry);
    DISPID id = DISPID_UNKNOWN;
    hr = script->GetIDsOfNames(IID_NULL, &entry, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) {
      PrintError("the macro has no Sub CATMain: " + Hex(hr));
      return kExitScriptError;
    }
    DISPPARAMS none{};
    hr = script->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                        exception.receive(), nullptr);
    if (!site.error().empty()) {
      PrintError(site.error());
      return kExitScriptError;
    }
    if (FAILED(hr)) {
      PrintError("CATMain failed: " + ErrorText(host::com::ErrorFrom(hr, &exception)));
      return kExitScriptError;
    }
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    PrintError("usage: script_host.exe MACRO.CATScript");
    return kExitUsage;
  }
  const host::com::Apartment apartment;
  if (FAILED(apartment.result())) {
    PrintError("CoInitializeEx failed: " + Hex(apartment.result()));
    return kExitHost;
  }
  return Run(argv[1]);
}
