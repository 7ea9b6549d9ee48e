#include "host/com/dispatch_object.h"

#include <algorithm>

#include "host/com/bstr.h"
#include "host/com/com_error.h"
#include "host/com/scoped_variant.h"
#include "host/com/variant.h"
#include "host/members.h"

namespace host::com {
namespace {

using Microsoft::WRL::ComPtr;

// A TYPEATTR borrowed from its ITypeInfo, given back with ReleaseTypeAttr.
class TypeAttr {
 public:
  explicit TypeAttr(ITypeInfo* info) : info_(info) { ThrowIfFailed(info_->GetTypeAttr(&attr_)); }
  TypeAttr(const TypeAttr&) = delete;
  TypeAttr& operator=(const TypeAttr&) = delete;
  ~TypeAttr() {
    if (attr_ != nullptr) info_->ReleaseTypeAttr(attr_);
  }
  const TYPEATTR* operator->() const { return attr_; }

 private:
  ITypeInfo* info_;
  TYPEATTR* attr_ = nullptr;
};

std::u16string NameOf(ITypeInfo* info) {
  UniqueBstr name;
  ThrowIfFailed(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr));
  return ToText(name.get());
}

ComPtr<ITypeInfo> ImplementedType(ITypeInfo* info, UINT index) {
  HREFTYPE reference = 0;
  ThrowIfFailed(info->GetRefTypeOfImplType(index, &reference));
  ComPtr<ITypeInfo> base;
  ThrowIfFailed(info->GetRefTypeInfo(reference, &base));
  return base;
}

// Deeper chains than this are a server's cycle, not a real hierarchy.
constexpr int kMaxBaseDepth = 64;

void AddBaseNames(ITypeInfo* info, std::vector<std::u16string>& names, int depth);

void AddTypeName(ITypeInfo* info, std::vector<std::u16string>& names, int depth) {
  std::u16string name = NameOf(info);
  // Several bases can share a base of their own (IDispatch, at least).
  if (std::find(names.begin(), names.end(), name) != names.end()) return;
  names.push_back(std::move(name));
  AddBaseNames(info, names, depth + 1);
}

void AddBaseNames(ITypeInfo* info, std::vector<std::u16string>& names, int depth) {
  if (depth > kMaxBaseDepth) return;
  const TypeAttr attr(info);
  if (attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0) {
    // The dispatch half of a dual interface names only IDispatch as its base;
    // the real chain hangs off its interface half (implemented type -1), which
    // carries the same name.
    const ComPtr<ITypeInfo> interface_half = ImplementedType(info, static_cast<UINT>(-1));
    AddBaseNames(interface_half.Get(), names, depth + 1);
    return;
  }
  for (UINT i = 0; i < attr->cImplTypes; ++i) {
    AddTypeName(ImplementedType(info, i).Get(), names, depth);
  }
}

}  // namespace

Ref DispatchObject::Wrap(IDispatch* dispatch) {
  if (dispatch == nullptr) return Ref();
  return Ref(new DispatchObject(dispatch));
}

void DispatchObject::addRef() { ++count_; }

void DispatchObject::release() {
  if (--count_ == 0) delete this;
}

Value DispatchObject::invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
                             Answer answer) {
  if (kind == CallKind::kPut && args.size() != 1) throw ErrorFrom(DISP_E_BADPARAMCOUNT);
  const DISPID id = dispidOf(member);

  // IDispatch::Invoke takes its positional arguments last first.
  VariantArray arguments(args.size());
  for (size_t i = 0; i < args.size(); ++i) ToVariant(args[i], &arguments[args.size() - 1 - i]);

  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  WORD flags = DISPATCH_PROPERTYGET;
  switch (kind) {
    case CallKind::kGet:
      flags = DISPATCH_PROPERTYGET;
      break;
    case CallKind::kPut:
      // A property put names its value with DISPID_PROPERTYPUT; servers
      // reject it as a positional argument.
      flags = DISPATCH_PROPERTYPUT;
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
      break;
    case CallKind::kMethod:
      flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
      break;
  }

  ScopedVariant result;
  ExceptionInfo exception;
  UINT argument_error = 0;
  // A result nobody reads is not asked for: the server sends nothing, and a
  // call that has done its work is never failed over the kind of its answer.
  const bool wanted = kind != CallKind::kPut && answer == Answer::kUsed;
  const HRESULT hr =
      dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                        wanted ? result.receive() : nullptr, exception.receive(), &argument_error);
  if (FAILED(hr)) throw ErrorFrom(hr, &exception);
  if (!wanted) return {};
  return FromVariant(result.get());
}

std::u16string DispatchObject::typeName() {
  if (type_name_.empty()) type_name_ = NameOf(typeInfo());
  return type_name_;
}

bool DispatchObject::isA(std::u16string_view kind) {
  if (kind == kind::kAnyObject) return true;
  if (kind == typeName()) return true;
  if (type_names_.empty()) {
    std::vector<std::u16string> names{type_name_};
    AddBaseNames(typeInfo(), names, 0);
    type_names_ = std::move(names);
  }
  return std::find(type_names_.begin(), type_names_.end(), kind) != type_names_.end();
}

DISPID DispatchObject::dispidOf(std::u16string_view member) {
  for (const auto& [name, id] : dispids_) {
    if (name == member) return id;
  }
  std::u16string name(member);
  LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
  DISPID id = DISPID_UNKNOWN;
  ThrowIfFailed(dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  dispids_.emplace_back(std::move(name), id);
  return id;
}

ITypeInfo* DispatchObject::typeInfo() {
  if (!type_info_) {
    ThrowIfFailed(dispatch_->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type_info_));
    if (!type_info_) throw ErrorFrom(E_NOTIMPL);
  }
  return type_info_.Get();
}

}  // namespace host::com
