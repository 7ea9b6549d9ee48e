/*
 * Implements the scripted IDispatch and ITypeInfo that the binding's tests talk to. A FakeDispatch
 * finds names in its table, records each Invoke with copies of the arguments and then lets the
 * handler decide the outcome. A FakeTypeInfo builds descriptors on demand and counts them as open
 * until they are given back. As in COM, the caller releases the objects, strings and descriptors
 * it receives. Answer and Raise make handlers for a fixed value and for a server exception.
 */
#include "host/com/tests/fakes.h"

#include <cstdint>
#include <memory>
#include <type_traits>

#include "host/com/bstr.h"
#include "host/com/scoped_variant.h"

namespace host::com::testing {

// The recorded copies own their strings and object references, so an object passed as an argument
// must outlive the fake or be cleared from the calls earlier.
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
  // A scripted failure comes before the index check, and the request has been counted by then.
  if (FAILED(type_info_result)) return type_info_result;
  if (index != 0 || type_info == nullptr) return DISP_E_BADINDEX;
  type_info->AddRef();
  *info = type_info;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                      DISPID* ids) {
  // Answers one name at a time; names of arguments are not supported.
  if (count != 1) return E_INVALIDARG;
  const std::u16string name(TextView(names[0]));
  // Recorded before the search, so unknown names show up as well.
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
    // VariantCopy clears its destination first, so the copy must be a valid empty VARIANT.
    VariantInit(&copy);
    VariantCopy(&copy, &params->rgvarg[i]);
    call.args.push_back(copy);
  }
  for (UINT i = 0; i < params->cNamedArgs; ++i) call.named.push_back(params->rgdispidNamedArgs[i]);
  // VARIANT has no destructor and is copied bit by bit here, so what the arguments own passes to
  // `calls` and must not be cleared in this method.
  calls.push_back(call);
  if (!handler) return S_OK;
  return handler(calls.back(), result, exception);
}

namespace {

// A FUNCDESC and the descriptions it points to, in one allocation.
struct FuncDescBlock {
  FUNCDESC desc;  // first: the FUNCDESC* handed out is the block's address
  TYPEDESC result;
  TYPEDESC pointee;
  TYPEDESC retval_pointer;
  ELEMDESC retval;
};
// Only with standard layout is the address of the first member sure to be the block's, which
// ReleaseFuncDesc needs for its cast back.
static_assert(std::is_standard_layout_v<FuncDescBlock>);

}  // namespace

FakeTypeInfo::FakeTypeInfo(std::u16string name, TYPEKIND kind, WORD flags)
    : name_(std::move(name)), kind_(kind), flags_(flags) {
  // FNV-1a of the name: distinct for the few names of a test.
  uint32_t hash = 2166136261u;
  // Reads name_, as the parameter has been moved from.
  for (const char16_t c : name_) hash = (hash ^ c) * 16777619u;
  iid = GUID{hash, 0x7e57, 0x4a11, {0x9f, 0x3c, 0x1d, 0x2b, 0x5e, 0x60, 0x71, 0x88}};
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetTypeAttr(TYPEATTR** attr) {
  ++calls;
  auto* made = new TYPEATTR{};
  made->guid = iid;
  made->typekind = kind_;
  made->wTypeFlags = flags_;
  made->cImplTypes = static_cast<WORD>(bases.size());
  made->cFuncs = static_cast<WORD>(funcs.size());
  ++open_attrs;
  *attr = made;
  return S_OK;
}

void STDMETHODCALLTYPE FakeTypeInfo::ReleaseTypeAttr(TYPEATTR* attr) {
  --open_attrs;
  delete attr;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc) {
  ++calls;
  *desc = nullptr;
  if (index >= funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
  const FakeFunc& func = funcs[index];
  // The braces zero the whole block, so fields not set below read as 0 or null.
  auto* block = new FuncDescBlock{};
  block->desc.memid = func.id;
  block->desc.invkind = func.kind;
  block->desc.callconv = CC_STDCALL;
  switch (func.result) {
    case FakeFunc::Result::kText:
      block->result.vt = VT_BSTR;
      break;
    case FakeFunc::Result::kNumber:
      block->result.vt = VT_I4;
      break;
    case FakeFunc::Result::kObject:
      block->result.vt = VT_DISPATCH;
      break;
    case FakeFunc::Result::kInterface:
      block->pointee.vt = VT_USERDEFINED;
      // The reference carries the function's index: function 2 gives 0x2002, from which
      // GetRefTypeInfo subtracts 0x2000 to find funcs[2].type.
      block->pointee.hreftype = kResults + index;
      block->result.vt = VT_PTR;
      block->result.lptdesc = &block->pointee;
      break;
  }
  if (kind_ == TKIND_DISPATCH) {
    block->desc.funckind = FUNC_DISPATCH;
    block->desc.elemdescFunc.tdesc = block->result;
  } else {
    block->desc.funckind = FUNC_PUREVIRTUAL;
    // An interface method returns an HRESULT and its value through a pointer, so the declared type
    // gains one level: an interface result becomes a pointer to a pointer to the type.
    block->desc.elemdescFunc.tdesc.vt = VT_HRESULT;
    block->retval_pointer.vt = VT_PTR;
    block->retval_pointer.lptdesc = &block->result;
    block->retval.tdesc = block->retval_pointer;
    block->retval.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    block->desc.cParams = 1;
    block->desc.lprgelemdescParam = &block->retval;
  }
  ++open_funcs;
  *desc = &block->desc;
  return S_OK;
}

void STDMETHODCALLTYPE FakeTypeInfo::ReleaseFuncDesc(FUNCDESC* desc) {
  --open_funcs;
  delete reinterpret_cast<FuncDescBlock*>(desc);
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc,
                                                         DWORD* context, BSTR* help_file) {
  ++calls;
  // Only the type's own documentation is given, so name_requests counts type names alone.
  if (id != MEMBERID_NIL) return TYPE_E_ELEMENTNOTFOUND;
  ++name_requests;
  if (name != nullptr) *name = MakeBstr(name_).release();
  if (doc != nullptr) *doc = nullptr;
  if (context != nullptr) *context = 0;
  if (help_file != nullptr) *help_file = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* reference) {
  ++calls;
  // Index -1 is how ITypeInfo is asked for the other half of a dual interface.
  if (index == static_cast<UINT>(-1)) {
    if (other_half == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    *reference = kOtherHalf;
    return S_OK;
  }
  if (index >= bases.size()) return TYPE_E_ELEMENTNOTFOUND;
  *reference = index;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeTypeInfo::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) {
  ++calls;
  FakeTypeInfo* found = nullptr;
  // The ranges do not overlap as long as there are at most 0x1000 bases. A function without a
  // result type leaves `found` null and is refused like an unknown reference.
  if (reference == kOtherHalf) {
    found = other_half;
  } else if (reference >= kResults && reference - kResults < funcs.size()) {
    found = funcs[reference - kResults].type;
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
  // A std::function must be copyable, so its copies share one VARIANT, which is cleared when the
  // last of them goes.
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
    // New strings for each call, because the caller frees those it gets in the EXCEPINFO. The
    // handler needs a non-null `exception`.
    exception->bstrDescription = MakeBstr(description).release();
    exception->bstrSource = MakeBstr(u"Fake").release();
    return DISP_E_EXCEPTION;
  };
}

}  // namespace host::com::testing
