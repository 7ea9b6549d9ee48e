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

// How one kind of description is borrowed and given back.
struct TypeAttrLending {
  using Desc = TYPEATTR;
  static HRESULT Borrow(ITypeInfo* info, TYPEATTR** attr) { return info->GetTypeAttr(attr); }
  static void GiveBack(ITypeInfo* info, TYPEATTR* attr) { info->ReleaseTypeAttr(attr); }
};
struct FuncDescLending {
  using Desc = FUNCDESC;
  static HRESULT Borrow(ITypeInfo* info, UINT index, FUNCDESC** desc) {
    return info->GetFuncDesc(index, desc);
  }
  static void GiveBack(ITypeInfo* info, FUNCDESC* desc) { info->ReleaseFuncDesc(desc); }
};

template <typename Lending>
class BorrowedDesc {
 public:
  using Desc = typename Lending::Desc;

  BorrowedDesc() = default;
  BorrowedDesc(const BorrowedDesc&) = delete;
  BorrowedDesc& operator=(const BorrowedDesc&) = delete;
  ~BorrowedDesc() { reset(); }

  // Gives back what is held and borrows the description of `info` (a
  // FUNCDESC: the one at the index given after `info`). On failure holds
  // nothing and returns the HRESULT.
  template <typename... Where>
  HRESULT borrow(ITypeInfo* info, Where... where) {
    reset();
    Desc* desc = nullptr;
    const HRESULT hr = Lending::Borrow(info, where..., &desc);
    if (FAILED(hr) || desc == nullptr) return FAILED(hr) ? hr : E_UNEXPECTED;
    info_ = info;
    desc_ = desc;
    return S_OK;
  }
  void reset() {
    if (desc_ != nullptr) Lending::GiveBack(info_.Get(), desc_);
    desc_ = nullptr;
    info_.Reset();
  }

  // REQUIRES: a successful borrow().
  const Desc* get() const { return desc_; }
  const Desc* operator->() const { return desc_; }

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> info_;
  Desc* desc_ = nullptr;
};

// A TYPEATTR borrowed from its ITypeInfo.
using TypeAttr = BorrowedDesc<TypeAttrLending>;
// A FUNCDESC borrowed from its ITypeInfo.
using FuncDesc = BorrowedDesc<FuncDescLending>;

}  // namespace host::com
