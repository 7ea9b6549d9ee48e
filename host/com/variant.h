#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>

#include <memory>

#include "host/com/interface_cache.h"
#include "host/object.h"

namespace host::com {

// Where an object read from a VARIANT comes from: the cache of the attach it
// belongs to (none: it starts one of its own) and the interface that the call
// which gave it declares as its result (none: no interface, or a generic one).
struct ObjectOrigin {
  std::shared_ptr<InterfaceCache> cache;
  InterfaceCache::Interface* declared = nullptr;
};

// Writes `value` into `out` as automation passes it: nothing as VT_EMPTY, an
// integer as VT_I4, a text as a new BSTR, an object as VT_DISPATCH with its own
// reference (the host's Nothing as a null VT_DISPATCH). Only objects of this
// binding can be passed; any other throws host::Error (type mismatch).
// REQUIRES: `out` is empty (VariantInit or cleared). On failure `out` stays empty.
void ToVariant(const Value& value, VARIANT* out);

// Reads an automation value: texts (VT_BSTR), the integer kinds that fit 32
// bits, booleans (VT_BOOL), objects (VT_DISPATCH, or VT_UNKNOWN that answers
// to IDispatch; null is Nothing) as wrappers of `origin`, VT_EMPTY and VT_NULL
// as nothing; a VT_BYREF value is read through its reference. Throws
// host::Error for any other kind (type mismatch), an unsigned value beyond 32
// bits (overflow) or an object without IDispatch.
// REQUIRES: `origin.declared` is null or one of `origin.cache`'s interfaces.
Value FromVariant(const VARIANT& variant, const ObjectOrigin& origin = {});

}  // namespace host::com
