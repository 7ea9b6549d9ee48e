#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

// Holders of the descriptions an ITypeInfo lends out: each keeps a reference on
// the type information it borrowed from and gives the description back to it
// (ReleaseTypeAttr, ReleaseFuncDesc) exactly once. They report failures as the
// HRESULT and throw nothing, so that code with its own error type can use them.
namespace host::com {

// A TYPEATTR borrowed from its ITypeInfo.
class TypeAttr {
 public:
  TypeAttr() = default;
  TypeAttr(const TypeAttr&) = delete;
  TypeAttr& operator=(const TypeAttr&) = delete;
  ~TypeAttr() { reset(); }

  // Gives back what is held and borrows the TYPEATTR of `info`. On failure
  // holds nothing and returns the HRESULT.
  HRESULT borrow(ITypeInfo* info) {
    reset();
    TYPEATTR* attr = nullptr;
    const HRESULT hr = info->GetTypeAttr(&attr);
    if (FAILED(hr) || attr == nullptr) return FAILED(hr) ? hr : E_UNEXPECTED;
    info_ = info;
    attr_ = attr;
    return S_OK;
  }
  void reset() {
    if (attr_ != nullptr) info_->ReleaseTypeAttr(attr_);
    attr_ = nullptr;
    info_.Reset();
  }

  // REQUIRES: a successful borrow().
  const TYPEATTR* get() const { return attr_; }
  const TYPEATTR* operator->() const { return attr_; }

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> info_;
  TYPEATTR* attr_ = nullptr;
};

// A FUNCDESC borrowed from its ITypeInfo.
class FuncDesc {
 public:
  FuncDesc() = default;
  FuncDesc(const FuncDesc&) = delete;
  FuncDesc& operator=(const FuncDesc&) = delete;
  ~FuncDesc() { reset(); }

  // Gives back what is held and borrows the FUNCDESC at `index` of `info`. On
  // failure holds nothing and returns the HRESULT.
  HRESULT borrow(ITypeInfo* info, UINT index) {
    reset();
    FUNCDESC* desc = nullptr;
    const HRESULT hr = info->GetFuncDesc(index, &desc);
    if (FAILED(hr) || desc == nullptr) return FAILED(hr) ? hr : E_UNEXPECTED;
    info_ = info;
    desc_ = desc;
    return S_OK;
  }
  void reset() {
    if (desc_ != nullptr) info_->ReleaseFuncDesc(desc_);
    desc_ = nullptr;
    info_.Reset();
  }

  // REQUIRES: a successful borrow().
  const FUNCDESC* get() const { return desc_; }
  const FUNCDESC* operator->() const { return desc_; }

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> info_;
  FUNCDESC* desc_ = nullptr;
};

}  // namespace host::com
