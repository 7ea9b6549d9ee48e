#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>

#include <span>

#include "host/com/variant.h"
#include "host/object.h"

namespace host::com {

// Calls the member `id` of `object` through IDispatch::Invoke, as Visual Basic
// calls it late-bound. kGet: DISPATCH_PROPERTYGET. kPut: DISPATCH_PROPERTYPUT
// with the one value as the DISPID_PROPERTYPUT named argument. kMethod:
// DISPATCH_METHOD together with DISPATCH_PROPERTYGET. The arguments are
// written, and the result read, through `objects`. With Answer::kDropped, and
// for kPut, no result is asked for and the answer is empty.
// Throws host::Error: DISP_E_BADPARAMCOUNT for a kPut without exactly one
// value (before the call), the call's failure as ErrorFrom gives it, or what
// writing an argument or reading the result throws.
Value InvokeDispid(IDispatch* object, DISPID id, CallKind kind, std::span<const Value> args,
                   Answer answer, VariantObjects& objects);

}  // namespace host::com
