#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <memory>

#include "host/com/interface_cache.h"
#include "host/object.h"

namespace host::com {

// How the objects of one side of a call travel in VARIANTs: which host object
// an interface read from one stands for, and which IDispatch carries a host
// object into one. The client wraps each IDispatch in a DispatchObject
// (DispatchObjects below); a server maps its served objects to and from the
// objects they serve.
class VariantObjects {
 public:
  // The host object for `object`, a non-null interface read from a VARIANT as
  // `vt`: VT_DISPATCH (an IDispatch) or VT_UNKNOWN (any interface). Throws
  // host::Error for an object that cannot be taken.
  virtual Ref read(IUnknown* object, VARTYPE vt) = 0;
  // A new reference on the IDispatch that carries `object`. Throws host::Error
  // (type mismatch) for an object that cannot travel.
  virtual IDispatch* write(Object& object) = 0;

 protected:
  ~VariantObjects() = default;
};

// What a VARIANT is read as. The two differ in VT_NULL and VT_ERROR only.
enum class Reading {
  // A call's result, read by a client. VT_NULL is nothing: a value the server
  // does not have, which the program holds no Null for. VT_ERROR is refused:
  // an error value is no value of the program's.
  kResult,
  // An argument, read by a server. VT_ERROR with DISP_E_PARAMNOTFOUND is
  // nothing: it is how automation clients pass an optional argument they
  // leave out. VT_NULL, and VT_ERROR with any other code, are refused, as a
  // server that coerces its arguments to their declared types refuses them
  // (Null has no text, number or object).
  kArgument,
};

// Writes `value` into `out` as automation passes it: nothing as VT_EMPTY, a
// boolean as VT_BOOL (VARIANT_TRUE or VARIANT_FALSE), an integer as VT_I4, a
// text as a new BSTR, an object as VT_DISPATCH with the reference that
// `objects` gives (the host's Nothing as a null VT_DISPATCH). Throws
// host::Error: what `objects` throws, out of memory for a text.
// REQUIRES: `out` is empty (VariantInit or cleared). On failure `out` stays empty.
void ToVariant(const Value& value, VARIANT* out, VariantObjects& objects);

// Reads an automation value: texts (VT_BSTR; null is the empty text), the
// integer kinds that fit 32 bits, booleans (VT_BOOL; any value but
// VARIANT_FALSE is true), objects (VT_DISPATCH or VT_UNKNOWN; null is Nothing)
// as `objects` reads them, VT_EMPTY as nothing, VT_NULL and VT_ERROR as
// `reading` says. A VT_BYREF value is read through its reference, a
// VT_BYREF | VT_VARIANT through one level (the VARIANT it points to may not
// point on again). Throws host::Error for any other kind (type mismatch), an
// unsigned value beyond 32 bits (overflow), a null reference (E_POINTER), or
// what `objects` throws.
Value FromVariant(const VARIANT& variant, Reading reading, VariantObjects& objects);

// The IDispatch of `object`, read from a VARIANT as `vt` (VT_DISPATCH: itself;
// VT_UNKNOWN: asked for it). Throws host::Error (E_NOINTERFACE and the like).
Microsoft::WRL::ComPtr<IDispatch> DispatchOf(IUnknown* object, VARTYPE vt);

// Where an object read from a VARIANT comes from: the cache of the attach it
// belongs to (none: it starts one of its own) and the interface that the call
// which gave it declares as its result (none: no interface, or a generic one).
struct ObjectOrigin {
  std::shared_ptr<InterfaceCache> cache;
  InterfaceCache::Interface* declared = nullptr;
};

// The COM binding's objects: every object read becomes a DispatchObject of
// `origin` (VT_UNKNOWN asked for its IDispatch); only DispatchObjects can be
// written, any other host object is a type mismatch.
// REQUIRES: `origin.declared` is null or one of `origin.cache`'s interfaces.
class DispatchObjects final : public VariantObjects {
 public:
  explicit DispatchObjects(ObjectOrigin origin = {}) : origin_(std::move(origin)) {}

  Ref read(IUnknown* object, VARTYPE vt) override;
  IDispatch* write(Object& object) override;

 private:
  ObjectOrigin origin_;
};

// ToVariant with the COM binding's objects.
void ToVariant(const Value& value, VARIANT* out);

// FromVariant of a result, with the COM binding's objects of `origin`.
Value FromVariant(const VARIANT& variant, const ObjectOrigin& origin = {});

}  // namespace host::com
