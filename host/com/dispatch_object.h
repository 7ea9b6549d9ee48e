#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/com/interface_cache.h"
#include "host/object.h"

namespace host::com {

// A host object over one IDispatch of the automation server, called late-bound
// by member name.
//
// Calls go cross-process (about 0.8 ms each under Wine), and the program asks
// for a new reference (so a new wrapper) for nearly every step; it never keeps
// host references between steps. So what is learnt about an interface lives in
// the InterfaceCache that every wrapper of one attach shares, not in the
// wrapper. A wrapper knows the interface of its object without asking it when
// the call that gave the object declares one as its result (Part.Bodies gives
// Bodies): an object of that interface or of one derived from it. Only when
// the call declares a generic object (Parent, GetItem), when the declared
// interface lacks the member called, or when a conversion or the type name
// needs more than the declared interface says, is the object asked for its own
// type information, once. Without type information of its own, the wrapper
// looks members up on its object, each once.
//
// Reference counted through host::Object (addRef/release); the wrapper owns one
// IDispatch reference and is destroyed with the last host reference. Belongs to
// the single-threaded apartment that made it; not thread safe.
class DispatchObject final : public Object {
 public:
  // A host reference to a new wrapper that takes its own IDispatch reference,
  // with a new cache (the first object of an attach); the host's Nothing (an
  // empty Ref) for null.
  static Ref Wrap(IDispatch* dispatch);
  // The same, sharing `cache`. `declared` is the interface that the call which
  // gave `dispatch` declares as its result; null for none or a generic object.
  // REQUIRES: `cache` is not null; `declared` is one of its interfaces.
  static Ref Wrap(IDispatch* dispatch, std::shared_ptr<InterfaceCache> cache,
                  InterfaceCache::Interface* declared);

  // The wrapped interface, without a new reference.
  IDispatch* dispatch() const { return dispatch_.Get(); }

  void addRef() override;
  void release() override;

  // Calls the member's DISPID through InvokeDispid (its flags, arguments and
  // dropped results); objects in the result are wrappers of this attach.
  // Throws host::Error.
  Value invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
               Answer answer) override;

  // The name of the object's own type (IDispatch::GetTypeInfo). Throws
  // host::Error when the object has no type information.
  std::u16string typeName() override;

  // True for "AnyObject" (every host object is one), for the name of the
  // object's type and for the name of any interface it derives from: answered
  // from the declared interface where that says yes, else from the object's
  // own type information. Throws host::Error when that is needed and missing.
  bool isA(std::u16string_view kind) override;

 private:
  enum class OwnType : uint8_t { kNotAsked, kKnown, kUnavailable };

  DispatchObject(IDispatch* dispatch, std::shared_ptr<InterfaceCache> cache,
                 InterfaceCache::Interface* declared)
      : dispatch_(dispatch), cache_(std::move(cache)), declared_(declared) {}
  ~DispatchObject();

  // The DISPID to call and the interface its result is declared as.
  InterfaceCache::Target targetOf(std::u16string_view member, CallKind kind);
  // Asks the object for its type information, once.
  void learnOwnType();
  std::optional<DISPID> ownDispid(std::u16string_view member) const;
  void rememberDispid(std::u16string_view member, DISPID id);

  Microsoft::WRL::ComPtr<IDispatch> dispatch_;
  uint32_t count_ = 0;
  std::shared_ptr<InterfaceCache> cache_;
  InterfaceCache::Interface* declared_;
  InterfaceCache::Interface* own_ = nullptr;
  OwnType own_type_ = OwnType::kNotAsked;
  HRESULT own_type_error_ = S_OK;  // why kUnavailable
  // DISPIDs this object gave for members that no known interface declares.
  std::vector<std::pair<std::u16string, DISPID>> dispids_;
};

}  // namespace host::com
