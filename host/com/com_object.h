#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <unknwn.h>

namespace host::com {

// Who ends an object built on ComObject.
enum class Lifetime {
  // COM's references own it: the last Release deletes it. Make it with new and
  // hand it to a ComPtr at once.
  kCounted,
  // Its owner (a scope, a server) ends it; COM's references are counted but do
  // not. REQUIRES: it outlives every reference COM holds.
  kOwned,
};

// IUnknown for an object of this program that implements the COM interface
// `Interface`. QueryInterface answers IUnknown and each of `kIids` (the
// interface's own, its bases', any private IID the object is known by) with
// the `Interface` pointer and a new reference; anything else with
// E_NOINTERFACE. AddRef and Release count the references COM holds.
//
// Belongs to one single-threaded apartment: the count is not atomic.
template <Lifetime kLifetime, typename Interface, const IID&... kIids>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || ((iid == kIids) || ...)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if constexpr (kLifetime == Lifetime::kCounted) {
      if (left == 0) delete this;
    }
    return left;
  }

  // The references COM holds now.
  ULONG references() const { return references_; }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  ULONG references_ = 0;
};

}  // namespace host::com
