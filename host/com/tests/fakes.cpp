#include "host/com/tests/fakes.h"

#include <memory>

#include "host/com/bstr.h"
#include "host/com/scoped_variant.h"

namespace host::com::testing {

FakeDispatch::~FakeDispatch() {
  for (InvokeCall& call : calls) {
    for (VARIANT& arg : call.args) VariantClear(&arg);
  }
}

HRESULT STDMETHODCALLTYPE FakeDispatch::GetTypeInfoCount(UINT* count) {
  *count = type_info != nullptr ? 1 : 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  ++type_info_requests;
  *info = nullptr;
  if (FAILED(type_info_result)) return type_info_result;
  if (index != 0 || type_info == nullptr) return DISP_E_BADINDEX;
  type_info->AddRef();
  *info = type_info;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                      DISPID* ids) {
  if (count != 1) return E_INVALIDARG;
  const std::u16string name(reinterpret_cast<const char16_t*>(names[0]));
  looked_up.push_back(name);
  const auto found = members.find(name);
  if (found == members.end()) {
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  ids[0] = found->second;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags,
                                               DISPPARAMS* params, VARIANT* result,
                                               EXCEPINFO* exception, UINT*) {
  InvokeCall call;
  call.dispid = id;
  call.flags = flags;
  call.wants_result = result != nullptr;
  call.has_exception_info = exception != nullptr;
  for (UINT i = 0; i < params->cArgs; ++i) {
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &params->rgvarg[i]);
    call.args.push_back(copy);
  }
  for (UINT i = 0; i < params->cNamedArgs; ++i) call.named.push_back(params->rgdispidNamedArgs[i]);
  calls.push_back(call);
  if (!handler) return S_OK;
  return handler(calls.back(), result, exception);
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetTypeAttr(TYPEATTR** attr) {
  auto* made = new TYPEATTR{};
  made->typekind = kind_;
  made->wTypeFlags = flags_;
  made->cImplTypes = static_cast<WORD>(bases.size());
  ++open_attrs;
  *attr = made;
  return S_OK;
}

void STDMETHODCALLTYPE FakeTypeInfo::ReleaseTypeAttr(TYPEATTR* attr) {
  --open_attrs;
  delete attr;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc,
                                                         DWORD* context, BSTR* help_file) {
  if (id != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
  ++name_requests;
  if (name != nullptr) *name = UniqueBstr(name_).release();
  if (doc != nullptr) *doc = nullptr;
  if (context != nullptr) *context = 0;
  if (help_file != nullptr) *help_file = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* reference) {
  if (index == static_cast<UINT>(-1)) {
    if (interface_half == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    *reference = kInterfaceHalf;
    return S_OK;
  }
  if (index >= bases.size()) return TYPE_E_ELEMENTNOTFOUND;
  *reference = index;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) {
  FakeTypeInfo* found = nullptr;
  if (reference == kInterfaceHalf) {
    found = interface_half;
  } else if (reference < bases.size()) {
    found = bases[reference];
  }
  if (found == nullptr) {
    *info = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
  }
  found->AddRef();
  *info = found;
  return S_OK;
}

InvokeHandler Answer(const VARIANT& value) {
  auto kept = std::make_shared<ScopedVariant>();
  // mingw-w64 declares the source of VariantCopy without const.
  VariantCopy(kept->receive(), const_cast<VARIANT*>(&value));
  return [kept](const InvokeCall&, VARIANT* result, EXCEPINFO*) {
    return result == nullptr ? S_OK : VariantCopy(result, kept->ptr());
  };
}

InvokeHandler Raise(HRESULT scode, const std::u16string& description) {
  return [scode, description](const InvokeCall&, VARIANT*, EXCEPINFO* exception) {
    exception->scode = scode;
    exception->bstrDescription = UniqueBstr(description).release();
    exception->bstrSource = UniqueBstr(u"Fake").release();
    return DISP_E_EXCEPTION;
  };
}

}  // namespace host::com::testing
