#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// In-process COM doubles for the binding's tests. They are never deleted by
// Release: each lives in its test, counts the references it hands out, and the
// test checks that every one came back.
namespace host::com::testing {

// IUnknown with reference counters. `Interface` is the one interface besides
// IUnknown that QueryInterface answers to.
template <typename Interface>
class CountedFake : public Interface {
 public:
  CountedFake() = default;
  CountedFake(const CountedFake&) = delete;
  CountedFake& operator=(const CountedFake&) = delete;
  virtual ~CountedFake() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || (answers_interface && iid == __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++add_refs;
    return static_cast<ULONG>(++references);
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ++releases;
    return static_cast<ULONG>(--references);
  }

  long references = 0;  // outstanding: taken and not yet given back
  int add_refs = 0;
  int releases = 0;
  bool answers_interface = true;
};

// One recorded IDispatch::Invoke.
struct InvokeCall {
  DISPID dispid = DISPID_UNKNOWN;
  WORD flags = 0;
  std::vector<VARIANT> args;  // copies, in the order Invoke received them
  std::vector<DISPID> named;
  bool wants_result = false;
  bool has_exception_info = false;
};

// The server side of one call: fill `result` and `exception`, return the HRESULT.
using InvokeHandler = std::function<HRESULT(const InvokeCall&, VARIANT* result, EXCEPINFO*)>;

// A scripted IDispatch: known member names with their DISPIDs, one handler for
// every Invoke, and optionally a type information to hand out.
class FakeDispatch : public CountedFake<IDispatch> {
 public:
  ~FakeDispatch() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override;

  std::map<std::u16string, DISPID> members;
  InvokeHandler handler;  // unset: S_OK with an empty result
  ITypeInfo* type_info = nullptr;
  HRESULT type_info_result = S_OK;

  std::vector<std::u16string> looked_up;  // each name asked of GetIDsOfNames
  std::vector<InvokeCall> calls;
  int type_info_requests = 0;
};

// A hand-written ITypeInfo for the few methods the binding reads: its name,
// its kind and flags, the types it implements (its bases) and, for the
// dispatch half of a dual interface, the interface half.
class FakeTypeInfo : public CountedFake<ITypeInfo> {
 public:
  FakeTypeInfo(std::u16string name, TYPEKIND kind, WORD flags = 0)
      : name_(std::move(name)), kind_(kind), flags_(flags) {}

  std::vector<FakeTypeInfo*> bases;
  FakeTypeInfo* interface_half = nullptr;  // for TKIND_DISPATCH | TYPEFLAG_FDUAL
  long open_attrs = 0;                     // TYPEATTRs handed out, not given back
  int name_requests = 0;

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* help_file) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override;

  // Not used by the binding.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override {}

 private:
  static constexpr HREFTYPE kInterfaceHalf = 0x1000;
  std::u16string name_;
  TYPEKIND kind_;
  WORD flags_;
};

// An object that answers to IUnknown only.
class FakeUnknown : public CountedFake<IUnknown> {};

// A handler that answers every call with `value` (copied into the result).
InvokeHandler Answer(const VARIANT& value);
// A handler that fails every call as a server exception.
InvokeHandler Raise(HRESULT scode, const std::u16string& description);

}  // namespace host::com::testing
