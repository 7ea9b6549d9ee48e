#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/object.h"

namespace host::com {

// The DISPID that `object` gives `member` (IDispatch::GetIDsOfNames). Throws
// host::Error, for an unknown name too.
DISPID LookUpDispid(IDispatch* object, std::u16string_view member);

// What the automation server's type information says about its interfaces,
// learnt once per attach and shared by every object of it: per interface the
// DISPID of each member called, the interface each member declares as its
// result, the interface's name and the names of its bases.
//
// Every lookup here is a cross-process round trip, on the objects or on their
// type information, so the cache asks each question once: it keeps every
// ITypeInfo it was handed (COM then hands the same proxy out again for the
// same type, which the cache recognises without a call), reads a member's
// FUNCDESC only when the member is first called on the interface, and reads
// the FUNCDESCs of an interface from its last one down (a dual interface's
// dispatch half lists IUnknown's and IDispatch's members first and its own
// last), each at most once.
//
// A member's DISPID is kept only when the interface's type information
// declares the member: then it is right for every object of the interface,
// whatever interface derived from it the object really has. Failures to read
// type information are never thrown from resolve(): the member then counts as
// not declared, and the caller falls back to asking the object itself.
//
// Not thread safe; belongs to the single-threaded apartment of its objects.
class InterfaceCache {
 public:
  // One interface the cache knows: both halves of a dual interface are one.
  class Interface;

  InterfaceCache();
  InterfaceCache(const InterfaceCache&) = delete;
  InterfaceCache& operator=(const InterfaceCache&) = delete;
  ~InterfaceCache();

  // The interface that `info` describes: known by the pointer or by its IID,
  // else learnt now from its TYPEATTR. The cache keeps a reference on `info`.
  // Throws host::Error when `info` cannot be read.
  Interface* interfaceOf(ITypeInfo* info);

  // How to call a member: its DISPID, whether the interface declares it (only
  // then is the DISPID the interface's), and the interface that the member
  // declares as its result (null: none, or a generic object). For a member the
  // interface does not declare, the DISPID is DISPID_UNKNOWN unless the object
  // had to be asked to tell.
  struct Target {
    DISPID id = DISPID_UNKNOWN;
    bool declared = false;
    Interface* result = nullptr;
  };

  // How to call `member` with `kind` on `object`, an object of `iface` or
  // of an interface derived from it. The DISPID comes from the cache when the
  // interface is known to declare the member. Else, the first time the member
  // is called on the interface, from `known` (what `object` gave before) or
  // from `object` (GetIDsOfNames), and the type information then tells whether
  // the interface declares it. Throws host::Error only when asking `object`
  // fails (an unknown name, a lost connection).
  Target resolve(Interface& iface, std::u16string_view member, CallKind kind, IDispatch* object,
                 std::optional<DISPID> known);

  // The interface's name, as its type information gives it. Throws host::Error.
  const std::u16string& nameOf(Interface& iface);

  // True when `kind` is the name of `iface` or of one of the interfaces it
  // derives from. Throws host::Error.
  bool derivesFrom(Interface& iface, std::u16string_view kind);

  // The objects whose own interface is known, by their IDispatch pointer, as
  // long as a wrapper holds them. COM hands out one proxy pointer per object
  // and interface in an apartment, so a generic result with the pointer of an
  // object held elsewhere (the root product's Parent: the product document
  // the run holds) is that object, and need not be asked for its type again.
  // Held pointers cannot be reused for another object, so no entry outlives
  // the last wrapper that registered it.
  void holdOwnType(IDispatch* object, Interface& iface);
  void releaseOwnType(IDispatch* object);
  // The own interface of a held object; null when none is held.
  Interface* heldOwnType(IDispatch* object) const;

 private:
  struct Alias;
  struct FuncEntry;

  FuncEntry* findFunc(Interface& iface, MEMBERID id, bool read, int depth);
  Interface* resultOf(FuncEntry& func);
  const std::vector<Interface*>& basesOf(Interface& iface);
  // The names of `iface` and of all its bases; null inside a cycle.
  const std::vector<std::u16string>* chainOf(Interface& iface, int depth);

  std::vector<std::unique_ptr<Interface>> interfaces_;
  std::vector<Alias> aliases_;
  struct Held {
    Interface* iface;
    int wrappers;
  };
  std::unordered_map<IDispatch*, Held> held_;
};

}  // namespace host::com
