#include "host/com/dispatch_object.h"

#include "host/com/com_error.h"
#include "host/com/invoke.h"
#include "host/com/variant.h"
#include "host/members.h"

namespace host::com {

using Microsoft::WRL::ComPtr;

Ref DispatchObject::Wrap(IDispatch* dispatch) {
  if (dispatch == nullptr) return Ref();
  return Wrap(dispatch, std::make_shared<InterfaceCache>(), nullptr);
}

Ref DispatchObject::Wrap(IDispatch* dispatch, std::shared_ptr<InterfaceCache> cache,
                         InterfaceCache::Interface* declared) {
  if (dispatch == nullptr) return Ref();
  return Ref(new DispatchObject(dispatch, std::move(cache), declared));
}

DispatchObject::~DispatchObject() {
  if (own_type_ == OwnType::kKnown) cache_->releaseOwnType(dispatch_.Get());
}

void DispatchObject::addRef() { ++count_; }

void DispatchObject::release() {
  if (--count_ == 0) delete this;
}

Value DispatchObject::invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
                             Answer answer) {
  // A put without its one value fails before it costs a lookup.
  if (kind == CallKind::kPut && args.size() != 1) throw ErrorFrom(DISP_E_BADPARAMCOUNT);
  const InterfaceCache::Target target = targetOf(member, kind);
  DispatchObjects objects(ObjectOrigin{cache_, target.result});
  return InvokeDispid(dispatch_.Get(), target.id, kind, args, answer, objects);
}

std::u16string DispatchObject::typeName() {
  // A declared interface may be a base of the object's own: only the object's
  // own type information names its type.
  if (own_type_ == OwnType::kNotAsked) learnOwnType();
  if (own_type_ != OwnType::kKnown) throw ErrorFrom(own_type_error_);
  return cache_->nameOf(*own_);
}

bool DispatchObject::isA(std::u16string_view kind) {
  if (kind == kind::kAnyObject) return true;
  if (own_type_ != OwnType::kKnown && declared_ != nullptr) {
    // What the declared interface derives from, the object does too; what it
    // does not, the object's own interface still may.
    try {
      if (cache_->derivesFrom(*declared_, kind)) return true;
    } catch (const Error&) {
    }
  }
  if (own_type_ == OwnType::kNotAsked) learnOwnType();
  if (own_type_ != OwnType::kKnown) throw ErrorFrom(own_type_error_);
  return cache_->derivesFrom(*own_, kind);
}

InterfaceCache::Target DispatchObject::targetOf(std::u16string_view member, CallKind kind) {
  std::optional<DISPID> known = ownDispid(member);
  const auto keep = [&](const InterfaceCache::Target& target) {
    if (known || target.id == DISPID_UNKNOWN) return;
    rememberDispid(member, target.id);
    known = target.id;
  };
  if (own_type_ != OwnType::kKnown && declared_ != nullptr) {
    const InterfaceCache::Target target =
        cache_->resolve(*declared_, member, kind, dispatch_.Get(), known);
    if (target.declared) return target;
    // The member belongs to an interface derived from the declared one.
    keep(target);
  }
  if (own_type_ == OwnType::kNotAsked) learnOwnType();
  if (own_type_ == OwnType::kKnown) {
    const InterfaceCache::Target target =
        cache_->resolve(*own_, member, kind, dispatch_.Get(), known);
    if (target.declared) return target;
    keep(target);
  }
  // The object knows a member that no type information lists, or has none:
  // the DISPID holds for this object only, and the result is of no known kind.
  if (!known) {
    known = LookUpDispid(dispatch_.Get(), member);
    rememberDispid(member, *known);
  }
  return {*known, false, nullptr};
}

void DispatchObject::learnOwnType() {
  if (InterfaceCache::Interface* held = cache_->heldOwnType(dispatch_.Get())) {
    cache_->holdOwnType(dispatch_.Get(), *held);
    own_ = held;
    own_type_ = OwnType::kKnown;
    return;
  }
  ComPtr<ITypeInfo> info;
  HRESULT hr = dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info);
  if (SUCCEEDED(hr) && !info) hr = E_NOTIMPL;
  if (SUCCEEDED(hr)) {
    try {
      InterfaceCache::Interface* own = cache_->interfaceOf(info.Get());
      cache_->holdOwnType(dispatch_.Get(), *own);
      own_ = own;
      own_type_ = OwnType::kKnown;
      return;
    } catch (const Error& error) {
      hr = static_cast<HRESULT>(error.number());
    }
  }
  own_type_ = OwnType::kUnavailable;
  own_type_error_ = hr;
}

std::optional<DISPID> DispatchObject::ownDispid(std::u16string_view member) const {
  for (const auto& [name, id] : dispids_) {
    if (name == member) return id;
  }
  return std::nullopt;
}

void DispatchObject::rememberDispid(std::u16string_view member, DISPID id) {
  dispids_.emplace_back(std::u16string(member), id);
}

}  // namespace host::com
