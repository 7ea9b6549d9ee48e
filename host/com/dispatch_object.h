#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/object.h"

namespace host::com {

// A host object over one IDispatch of the automation server, called late-bound
// by member name.
//
// Calls go cross-process (about 0.8 ms each under Wine), and the program asks
// for a new reference (so a new wrapper) for nearly every step; it never keeps
// host references between steps. What a wrapper caches therefore only pays
// within its own life, and nothing is shared between wrappers: a shared cache
// would need a key (the type information) that costs a round trip of its own
// to get. Per wrapper:
//  - the DISPID of each member name called: a collection kept for a loop
//    (Count, then Item 1..n) looks up Item once, not n times;
//  - the type information, its name and, once a base was asked for, the names
//    of all its base interfaces: typeName() then isA() on the same wrapper, or
//    several isA() calls, read the type information once.
// isA() compares with the type's own name before walking the bases, because
// converting to the object's own kind is the common case.
//
// Reference counted through host::Object (addRef/release); the wrapper owns one
// IDispatch reference and is destroyed with the last host reference. Belongs to
// the single-threaded apartment that made it; not thread safe.
class DispatchObject final : public Object {
 public:
  // A host reference to a new wrapper that takes its own IDispatch reference;
  // the host's Nothing (an empty Ref) for null.
  static Ref Wrap(IDispatch* dispatch);

  // The wrapped interface, without a new reference.
  IDispatch* dispatch() const { return dispatch_.Get(); }

  void addRef() override;
  void release() override;

  // kGet: DISPATCH_PROPERTYGET. kPut: DISPATCH_PROPERTYPUT with the value as
  // the DISPID_PROPERTYPUT named argument. kMethod: DISPATCH_METHOD together
  // with DISPATCH_PROPERTYGET, as Visual Basic calls a method whose result it
  // uses (every method call here asks for the result). Throws host::Error.
  Value invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
               Answer answer) override;

  // The name of the type that IDispatch::GetTypeInfo gives. Throws host::Error
  // when the object has no type information.
  std::u16string typeName() override;

  // True for "AnyObject" (every host object is one), for the type's own name
  // and for the name of any interface it derives from, as the type
  // information gives them. Throws host::Error when the object has no type
  // information.
  bool isA(std::u16string_view kind) override;

 private:
  explicit DispatchObject(IDispatch* dispatch) : dispatch_(dispatch) {}
  ~DispatchObject() = default;

  DISPID dispidOf(std::u16string_view member);
  ITypeInfo* typeInfo();

  Microsoft::WRL::ComPtr<IDispatch> dispatch_;
  uint32_t count_ = 0;
  std::vector<std::pair<std::u16string, DISPID>> dispids_;
  Microsoft::WRL::ComPtr<ITypeInfo> type_info_;
  std::u16string type_name_;  // empty until read
  // The type's name and those of all its bases, once a base was asked for.
  std::vector<std::u16string> type_names_;
};

}  // namespace host::com
