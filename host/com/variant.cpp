#include "host/com/variant.h"

#include <cstdint>
#include <limits>

#include <wrl/client.h>

#include "host/com/bstr.h"
#include "host/com/com_error.h"
#include "host/com/dispatch_object.h"
#include "host/error.h"

namespace host::com {
namespace {

using Microsoft::WRL::ComPtr;

// The value behind a VT_BYREF pointer.
template <typename T>
T Deref(const T* reference) {
  if (reference == nullptr) throw ErrorFrom(E_POINTER);
  return *reference;
}

int32_t Unsigned(uint32_t value) {
  if (value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    throw ErrorFrom(DISP_E_OVERFLOW);
  }
  return static_cast<int32_t>(value);
}

Value FromDispatch(IDispatch* dispatch, const ObjectOrigin& origin) {
  if (!origin.cache) return DispatchObject::Wrap(dispatch);
  return DispatchObject::Wrap(dispatch, origin.cache, origin.declared);
}

Value FromUnknown(IUnknown* unknown, const ObjectOrigin& origin) {
  if (unknown == nullptr) return Ref();
  ComPtr<IDispatch> dispatch;
  ThrowIfFailed(unknown->QueryInterface(IID_PPV_ARGS(&dispatch)));
  return FromDispatch(dispatch.Get(), origin);
}

}  // namespace

void ToVariant(const Value& value, VARIANT* out) {
  if (std::holds_alternative<std::monostate>(value)) {
    V_VT(out) = VT_EMPTY;
  } else if (const auto* boolean = std::get_if<bool>(&value)) {
    V_VT(out) = VT_BOOL;
    V_BOOL(out) = *boolean ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (const auto* integer = std::get_if<int32_t>(&value)) {
    V_VT(out) = VT_I4;
    V_I4(out) = *integer;
  } else if (const auto* text = std::get_if<std::u16string>(&value)) {
    V_BSTR(out) = UniqueBstr(*text).release();
    V_VT(out) = VT_BSTR;
  } else {
    const Ref& object = std::get<Ref>(value);
    IDispatch* dispatch = nullptr;
    if (object) {
      // Only an object that came from this host can travel back to it.
      const auto* ours = dynamic_cast<const DispatchObject*>(object.get());
      if (ours == nullptr) throw TypeMismatchError();
      dispatch = ours->dispatch();
      dispatch->AddRef();
    }
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = dispatch;
  }
}

Value FromVariant(const VARIANT& variant, const ObjectOrigin& origin) {
  const VARTYPE vt = V_VT(&variant);
  if (vt == (VT_BYREF | VT_VARIANT)) {
    if (V_VARIANTREF(&variant) == nullptr) throw ErrorFrom(E_POINTER);
    return FromVariant(*V_VARIANTREF(&variant), origin);
  }
  const bool ref = (vt & VT_BYREF) != 0;
  const VARIANT* v = &variant;
  switch (vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
      return std::monostate();
    case VT_I4:
      return static_cast<int32_t>(ref ? Deref(V_I4REF(v)) : V_I4(v));
    case VT_INT:
      return static_cast<int32_t>(ref ? Deref(V_INTREF(v)) : V_INT(v));
    case VT_I2:
      return static_cast<int32_t>(ref ? Deref(V_I2REF(v)) : V_I2(v));
    case VT_I1:
      return static_cast<int32_t>(ref ? Deref(V_I1REF(v)) : V_I1(v));
    case VT_UI1:
      return static_cast<int32_t>(ref ? Deref(V_UI1REF(v)) : V_UI1(v));
    case VT_UI2:
      return static_cast<int32_t>(ref ? Deref(V_UI2REF(v)) : V_UI2(v));
    case VT_UI4:
      return Unsigned(ref ? Deref(V_UI4REF(v)) : V_UI4(v));
    case VT_UINT:
      return Unsigned(ref ? Deref(V_UINTREF(v)) : V_UINT(v));
    case VT_BOOL:
      // Any value but VARIANT_FALSE is true, as automation clients read it.
      return (ref ? Deref(V_BOOLREF(v)) : V_BOOL(v)) != VARIANT_FALSE;
    case VT_BSTR:
      return ToText(ref ? Deref(V_BSTRREF(v)) : V_BSTR(v));
    case VT_DISPATCH:
      return FromDispatch(ref ? Deref(V_DISPATCHREF(v)) : V_DISPATCH(v), origin);
    case VT_UNKNOWN:
      return FromUnknown(ref ? Deref(V_UNKNOWNREF(v)) : V_UNKNOWN(v), origin);
    default:
      throw TypeMismatchError();
  }
}

}  // namespace host::com
