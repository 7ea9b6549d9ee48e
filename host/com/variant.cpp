#include "host/com/variant.h"

#include <cstdint>
#include <limits>
#include <utility>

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

Value FromObject(IUnknown* object, VARTYPE vt, VariantObjects& objects) {
  if (object == nullptr) return Ref();
  return objects.read(object, vt);
}

}  // namespace

void ToVariant(const Value& value, VARIANT* out, VariantObjects& objects) {
  if (std::holds_alternative<std::monostate>(value)) {
    V_VT(out) = VT_EMPTY;
  } else if (const auto* boolean = std::get_if<bool>(&value)) {
    V_VT(out) = VT_BOOL;
    V_BOOL(out) = *boolean ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (const auto* integer = std::get_if<int32_t>(&value)) {
    V_VT(out) = VT_I4;
    V_I4(out) = *integer;
  } else if (const auto* text = std::get_if<std::u16string>(&value)) {
    V_BSTR(out) = MakeBstr(*text).release();
    V_VT(out) = VT_BSTR;
  } else {
    const Ref& object = std::get<Ref>(value);
    V_DISPATCH(out) = object ? objects.write(*object.get()) : nullptr;
    V_VT(out) = VT_DISPATCH;
  }
}

Value FromVariant(const VARIANT& variant, Reading reading, VariantObjects& objects) {
  const VARIANT* v = &variant;
  if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
    v = V_VARIANTREF(v);
    if (v == nullptr) throw ErrorFrom(E_POINTER);
  }
  const VARTYPE vt = V_VT(v);
  const bool ref = (vt & VT_BYREF) != 0;
  switch (vt & ~VT_BYREF) {
    case VT_EMPTY:
      return std::monostate();
    case VT_NULL:
      if (reading == Reading::kResult) return std::monostate();
      throw TypeMismatchError();
    case VT_ERROR:
      if (reading == Reading::kArgument &&
          (ref ? Deref(V_ERRORREF(v)) : V_ERROR(v)) == DISP_E_PARAMNOTFOUND) {
        return std::monostate();
      }
      throw TypeMismatchError();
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
      return FromObject(ref ? Deref(V_DISPATCHREF(v)) : V_DISPATCH(v), VT_DISPATCH, objects);
    case VT_UNKNOWN:
      return FromObject(ref ? Deref(V_UNKNOWNREF(v)) : V_UNKNOWN(v), VT_UNKNOWN, objects);
    default:
      throw TypeMismatchError();
  }
}

ComPtr<IDispatch> DispatchOf(IUnknown* object, VARTYPE vt) {
  if (object == nullptr) throw ErrorFrom(E_POINTER);
  ComPtr<IDispatch> dispatch;
  if (vt == VT_DISPATCH) {
    dispatch = static_cast<IDispatch*>(object);
  } else {
    ThrowIfFailed(object->QueryInterface(IID_PPV_ARGS(&dispatch)));
  }
  return dispatch;
}

Ref DispatchObjects::read(IUnknown* object, VARTYPE vt) {
  const ComPtr<IDispatch> dispatch = DispatchOf(object, vt);
  if (!origin_.cache) return DispatchObject::Wrap(dispatch.Get());
  return DispatchObject::Wrap(dispatch.Get(), origin_.cache, origin_.declared);
}

IDispatch* DispatchObjects::write(Object& object) {
  // Only an object that came from this host can travel back to it.
  const auto* ours = dynamic_cast<const DispatchObject*>(&object);
  if (ours == nullptr) throw TypeMismatchError();
  IDispatch* dispatch = ours->dispatch();
  dispatch->AddRef();
  return dispatch;
}

void ToVariant(const Value& value, VARIANT* out) {
  DispatchObjects objects;
  ToVariant(value, out, objects);
}

Value FromVariant(const VARIANT& variant, const ObjectOrigin& origin) {
  DispatchObjects objects(origin);
  return FromVariant(variant, Reading::kResult, objects);
}

}  // namespace host::com
