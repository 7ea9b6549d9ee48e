#include "host/com/interface_cache.h"

#include <algorithm>
#include <deque>

#include "host/com/bstr.h"
#include "host/com/com_error.h"
#include "host/com/type_descs.h"
#include "host/com/wide.h"
#include "host/error.h"

namespace host::com {
namespace {

using Microsoft::WRL::ComPtr;

// Deeper chains than this are a server's cycle, not a real hierarchy.
constexpr int kMaxBaseDepth = 64;
// Pointers recognised without a call; a server that hands out a new type
// information object each time costs one TYPEATTR per object beyond these.
constexpr size_t kMaxAliases = 512;

bool IsDual(const TYPEATTR& attr) { return (attr.wTypeFlags & TYPEFLAG_FDUAL) != 0; }

// The other half of a dual interface: the interface half of a dispatch half,
// or the dispatch half of an interface half.
ComPtr<ITypeInfo> OtherHalf(ITypeInfo* info) {
  HREFTYPE reference = 0;
  ThrowIfFailed(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
  ComPtr<ITypeInfo> half;
  ThrowIfFailed(info->GetRefTypeInfo(reference, &half));
  if (!half) throw ErrorFrom(E_UNEXPECTED);
  return half;
}

}  // namespace

DISPID LookUpDispid(IDispatch* object, std::u16string_view member) {
  const std::u16string name(member);
  // GetIDsOfNames takes the names as non-const and leaves them unchanged.
  LPOLESTR names[] = {const_cast<LPOLESTR>(Wide(name))};
  DISPID id = DISPID_UNKNOWN;
  ThrowIfFailed(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  return id;
}

// One FUNCDESC, as far as the binding needs it.
struct InterfaceCache::FuncEntry {
  Interface* owner = nullptr;  // whose members' type information holds it
  MEMBERID id = MEMBERID_NIL;
  INVOKEKIND invoke_kind = INVOKE_FUNC;
  // The type the member declares its result a pointer to; none for any
  // other result (a generic object, a value).
  std::optional<HREFTYPE> result;
  bool resolved = false;
  Interface* result_interface = nullptr;  // once resolved; null: no interface
};

struct InterfaceCache::Alias {
  ComPtr<ITypeInfo> info;
  Interface* iface;
};

class InterfaceCache::Interface {
 public:
  // What is known of one member name called on the interface.
  struct Member {
    enum class State { kUnknown, kDeclared, kNotDeclared };
    struct Access {
      State state = State::kUnknown;
      Interface* result = nullptr;
    };
    std::u16string name;
    std::optional<DISPID> id;  // set once the type information declares the member
    Access read;               // a property get or a method call
    Access write;              // a property put
  };

  Interface(ComPtr<ITypeInfo> info, const TYPEATTR& attr)
      : info_(std::move(info)),
        iid_(attr.guid),
        kind_(attr.typekind),
        dual_(IsDual(attr)),
        funcs_(attr.cFuncs),
        impl_types_(attr.cImplTypes) {}

  ITypeInfo* info() const { return info_.Get(); }
  const GUID& iid() const { return iid_; }
  TYPEKIND kind() const { return kind_; }
  bool isInterface() const { return kind_ == TKIND_DISPATCH || kind_ == TKIND_INTERFACE; }

  Member& member(std::u16string_view member_name) {
    for (Member& m : members_) {
      if (m.name == member_name) return m;
    }
    members_.push_back(Member{std::u16string(member_name), std::nullopt, {}, {}});
    return members_.back();
  }

  // The type information whose FUNCDESCs list the members: for a dual
  // interface its dispatch half, which lists the inherited members as well.
  void prepareMembers() {
    if (members_ready_) return;
    if (kind_ == TKIND_INTERFACE && dual_) {
      ComPtr<ITypeInfo> half = OtherHalf(info_.Get());
      TypeAttr attr;
      ThrowIfFailed(attr.borrow(half.Get()));
      members_kind_ = attr->typekind;
      unread_ = attr->cFuncs;
      flattened_ = attr->typekind == TKIND_DISPATCH;
      members_info_ = std::move(half);
    } else {
      members_info_ = info_;
      members_kind_ = kind_;
      unread_ = funcs_;
      flattened_ = kind_ == TKIND_DISPATCH && dual_;
    }
    members_ready_ = true;
  }

  // REQUIRES: prepareMembers().
  ITypeInfo* membersInfo() const { return members_info_.Get(); }
  TYPEKIND membersKind() const { return members_kind_; }
  bool flattened() const { return flattened_; }
  std::deque<FuncEntry>& read() { return read_; }
  UINT& unread() { return unread_; }

  // The type information whose implemented types are the bases: for the
  // dispatch half of a dual interface its interface half (the dispatch half
  // names only IDispatch).
  std::pair<ComPtr<ITypeInfo>, UINT> basesInfo() const {
    if (kind_ != TKIND_DISPATCH || !dual_) return {info_, impl_types_};
    ComPtr<ITypeInfo> half = OtherHalf(info_.Get());
    TypeAttr attr;
    ThrowIfFailed(attr.borrow(half.Get()));
    return {std::move(half), attr->cImplTypes};
  }

  std::optional<std::u16string> name;
  std::optional<std::vector<Interface*>> bases;
  std::optional<std::vector<std::u16string>> chain;
  bool walking = false;  // chain being made: a cycle when met again

 private:
  ComPtr<ITypeInfo> info_;
  GUID iid_;
  TYPEKIND kind_;
  bool dual_;
  UINT funcs_;
  UINT impl_types_;

  std::deque<Member> members_;
  bool members_ready_ = false;
  ComPtr<ITypeInfo> members_info_;
  TYPEKIND members_kind_ = TKIND_DISPATCH;
  bool flattened_ = false;
  UINT unread_ = 0;  // FUNCDESCs at and above this index are in read_
  std::deque<FuncEntry> read_;
};

InterfaceCache::InterfaceCache() = default;
InterfaceCache::~InterfaceCache() = default;

InterfaceCache::Interface* InterfaceCache::interfaceOf(ITypeInfo* info) {
  if (info == nullptr) throw ErrorFrom(E_POINTER);
  for (const Alias& alias : aliases_) {
    if (alias.info.Get() == info) return alias.iface;
  }
  TypeAttr attr;
  ThrowIfFailed(attr.borrow(info));
  Interface* found = nullptr;
  if (attr->guid != GUID_NULL) {
    for (const auto& known : interfaces_) {
      if (known->iid() == attr->guid) found = known.get();
    }
  }
  if (found == nullptr) {
    interfaces_.push_back(std::make_unique<Interface>(ComPtr<ITypeInfo>(info), *attr.get()));
    found = interfaces_.back().get();
  }
  if (aliases_.size() < kMaxAliases) aliases_.push_back(Alias{ComPtr<ITypeInfo>(info), found});
  return found;
}

InterfaceCache::Target InterfaceCache::resolve(Interface& iface, std::u16string_view member,
                                               CallKind kind, IDispatch* object,
                                               std::optional<DISPID> known) {
  using State = Interface::Member::State;
  Interface::Member& entry = iface.member(member);
  Interface::Member::Access& access = kind == CallKind::kPut ? entry.write : entry.read;
  if (access.state == State::kDeclared) return {*entry.id, true, access.result};

  if (access.state == State::kNotDeclared) {
    return {entry.id ? *entry.id : known.value_or(DISPID_UNKNOWN), false, nullptr};
  }

  DISPID id = DISPID_UNKNOWN;
  if (entry.id) {
    id = *entry.id;
  } else if (known) {
    id = *known;
  } else {
    id = LookUpDispid(object, member);
  }

  FuncEntry* func = nullptr;
  try {
    func = findFunc(iface, id, kind != CallKind::kPut, 0);
  } catch (const Error&) {
    // Unreadable type information declares nothing.
    func = nullptr;
  }
  if (func == nullptr) {
    access.state = State::kNotDeclared;
    return {id, false, nullptr};
  }
  entry.id = id;
  access.state = State::kDeclared;
  access.result = resultOf(*func);
  return {id, true, access.result};
}

InterfaceCache::FuncEntry* InterfaceCache::findFunc(Interface& iface, MEMBERID id, bool read,
                                                    int depth) {
  if (depth > kMaxBaseDepth) return nullptr;
  const auto matches = [id, read](const FuncEntry& func) {
    if (func.id != id) return false;
    const int reads = INVOKE_FUNC | INVOKE_PROPERTYGET;
    return ((func.invoke_kind & reads) != 0) == read;
  };
  iface.prepareMembers();
  for (FuncEntry& func : iface.read()) {
    if (matches(func)) return &func;
  }
  UINT& unread = iface.unread();
  while (unread > 0) {
    FuncDesc desc;
    ThrowIfFailed(desc.borrow(iface.membersInfo(), unread - 1));
    --unread;
    FuncEntry func;
    func.owner = &iface;
    func.id = desc->memid;
    func.invoke_kind = desc->invkind;
    // The declared result: a dispatch member's own type, or for a vtable
    // member the type its [out, retval] parameter points to.
    const TYPEDESC* type = nullptr;
    if (iface.membersKind() == TKIND_DISPATCH) {
      type = &desc->elemdescFunc.tdesc;
    } else {
      for (SHORT i = 0; i < desc->cParams; ++i) {
        const ELEMDESC& param = desc->lprgelemdescParam[i];
        if ((param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) == 0) continue;
        type = &param.tdesc;
        if (type->vt == VT_PTR && type->lptdesc != nullptr) type = type->lptdesc;
      }
    }
    // An interface is declared by pointer. Whatever comes back for any other
    // declaration (IDispatch, VARIANT, a user-defined type by itself: an
    // alias such as CATIA's CATBSTR, an enumeration) is of no known interface.
    if (type != nullptr && type->vt == VT_PTR && type->lptdesc != nullptr &&
        type->lptdesc->vt == VT_USERDEFINED) {
      func.result = type->lptdesc->hreftype;
    }
    iface.read().push_back(func);
    if (matches(iface.read().back())) return &iface.read().back();
  }
  if (iface.flattened()) return nullptr;
  for (Interface* base : basesOf(iface)) {
    if (FuncEntry* func = findFunc(*base, id, read, depth + 1)) return func;
  }
  return nullptr;
}

InterfaceCache::Interface* InterfaceCache::resultOf(FuncEntry& func) {
  if (!func.result) return nullptr;
  if (func.resolved) return func.result_interface;
  // A result that cannot be resolved is a generic object: asked for its own
  // type when it is used.
  Interface* result = nullptr;
  try {
    ComPtr<ITypeInfo> referenced;
    ThrowIfFailed(func.owner->membersInfo()->GetRefTypeInfo(*func.result, &referenced));
    if (referenced) {
      Interface* found = interfaceOf(referenced.Get());
      if (found->isInterface()) result = found;
    }
  } catch (const Error&) {
    result = nullptr;
  }
  func.resolved = true;
  func.result_interface = result;
  return result;
}

const std::vector<InterfaceCache::Interface*>& InterfaceCache::basesOf(Interface& iface) {
  if (!iface.bases) {
    const auto [info, count] = iface.basesInfo();
    std::vector<Interface*> bases;
    for (UINT i = 0; i < count; ++i) {
      HREFTYPE reference = 0;
      ThrowIfFailed(info->GetRefTypeOfImplType(i, &reference));
      ComPtr<ITypeInfo> base;
      ThrowIfFailed(info->GetRefTypeInfo(reference, &base));
      bases.push_back(interfaceOf(base.Get()));
    }
    iface.bases = std::move(bases);
  }
  return *iface.bases;
}

const std::u16string& InterfaceCache::nameOf(Interface& iface) {
  if (!iface.name) {
    UniqueBstr name;
    ThrowIfFailed(
        iface.info()->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr));
    iface.name = ToText(name.get());
  }
  return *iface.name;
}

bool InterfaceCache::derivesFrom(Interface& iface, std::u16string_view kind) {
  // Converting to the object's own kind is the common case: no bases needed.
  if (nameOf(iface) == kind) return true;
  const std::vector<std::u16string>* chain = chainOf(iface, 0);
  return chain != nullptr && std::find(chain->begin(), chain->end(), kind) != chain->end();
}

const std::vector<std::u16string>* InterfaceCache::chainOf(Interface& iface, int depth) {
  if (iface.chain) return &*iface.chain;
  // A cycle of bases is the server's fault; it ends the walk there.
  if (iface.walking || depth > kMaxBaseDepth) return nullptr;
  iface.walking = true;
  std::vector<std::u16string> names{nameOf(iface)};
  try {
    for (Interface* base : basesOf(iface)) {
      const std::vector<std::u16string>* base_names = chainOf(*base, depth + 1);
      if (base_names == nullptr) continue;
      for (const std::u16string& name : *base_names) {
        // Several bases can share a base of their own (IDispatch, at least).
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      }
    }
  } catch (...) {
    iface.walking = false;
    throw;
  }
  iface.walking = false;
  iface.chain = std::move(names);
  return &*iface.chain;
}

void InterfaceCache::holdOwnType(IDispatch* object, Interface& iface) {
  auto [entry, added] = held_.try_emplace(object, Held{&iface, 0});
  ++entry->second.wrappers;
}

void InterfaceCache::releaseOwnType(IDispatch* object) {
  const auto entry = held_.find(object);
  if (entry == held_.end()) return;
  if (--entry->second.wrappers == 0) held_.erase(entry);
}

InterfaceCache::Interface* InterfaceCache::heldOwnType(IDispatch* object) const {
  const auto entry = held_.find(object);
  return entry == held_.end() ? nullptr : entry->second.iface;
}

}  // namespace host::com
