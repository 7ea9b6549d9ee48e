#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/object.h"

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

class FakeTypeInfo;

// One FUNCDESC of a FakeTypeInfo.
struct FakeFunc {
  // What the member declares as its result: a text, a number, a generic
  // object, or an object of the interface `type`.
  enum class Result { kText, kNumber, kObject, kInterface };

  std::u16string name;
  MEMBERID id = MEMBERID_NIL;
  INVOKEKIND kind = INVOKE_PROPERTYGET;
  Result result = Result::kText;
  FakeTypeInfo* type = nullptr;  // for kInterface
};

// A hand-written ITypeInfo for the methods the binding reads: its name, its
// kind, flags and IID, the types it implements (its bases), the other half of
// a dual interface, and its FUNCDESCs with the types of their results. A
// dispatch kind declares a result as the function's own type, an interface
// kind as its [out, retval] parameter. Counts every call made on it.
class FakeTypeInfo : public CountedFake<ITypeInfo> {
 public:
  // The IID is made from the name: both halves of a dual interface share it.
  FakeTypeInfo(std::u16string name, TYPEKIND kind, WORD flags = 0);

  TYPEKIND kind() const { return kind_; }

  std::vector<FakeTypeInfo*> bases;
  FakeTypeInfo* other_half = nullptr;  // for TYPEFLAG_FDUAL: the other half (-1)
  std::vector<FakeFunc> funcs;
  GUID iid{};
  long open_attrs = 0;  // TYPEATTRs handed out, not given back
  long open_funcs = 0;  // FUNCDESCs handed out, not given back
  int name_requests = 0;
  int calls = 0;  // every call but IUnknown's

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override;
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override;
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* context,
                                             BSTR* help_file) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override;

  // Not used by the binding.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT, VARDESC**) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return unused(); }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return unused();
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return unused();
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
    return unused();
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return unused(); }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return unused(); }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC*) override { ++calls; }

 private:
  // References of the other half, and of the result types of funcs (their
  // index added); below them, the bases by index.
  static constexpr HREFTYPE kOtherHalf = 0x1000;
  static constexpr HREFTYPE kResults = 0x2000;
  HRESULT unused() {
    ++calls;
    return E_NOTIMPL;
  }
  std::u16string name_;
  TYPEKIND kind_;
  WORD flags_;
};

// An object that answers to IUnknown only.
class FakeUnknown : public CountedFake<IUnknown> {};

// A host object of no COM binding (another side's, or foreign to all), counting
// the host references held on it.
class FakeHostObject final : public Object {
 public:
  void addRef() override { ++count; }
  void release() override { --count; }
  Value invoke(std::u16string_view, CallKind, std::span<const Value>, host::Answer) override {
    return {};
  }
  std::u16string typeName() override { return u"Foreign"; }
  bool isA(std::u16string_view) override { return false; }
  int count = 0;
};

// A handler that answers every call with `value` (copied into the result).
InvokeHandler Answer(const VARIANT& value);
// A handler that fails every call as a server exception.
InvokeHandler Raise(HRESULT scode, const std::u16string& description);

}  // namespace host::com::testing
