#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>

#include <vector>

namespace host::com {

// Owns one VARIANT: initialised empty, cleared (VariantClear) when destroyed
// or reset, so the BSTR or interface it holds is given back exactly once.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&variant_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  ~ScopedVariant() { reset(); }

  const VARIANT& get() const { return variant_; }
  VARIANT* ptr() { return &variant_; }
  VARTYPE type() const { return V_VT(&variant_); }
  void reset() { VariantClear(&variant_); }
  // Clears the current value and hands out the VARIANT for an out-parameter
  // (an Invoke result, a VariantCopy target).
  VARIANT* receive() {
    reset();
    return &variant_;
  }

 private:
  VARIANT variant_;
};

// Owns an array of VARIANTs, laid out as DISPPARAMS::rgvarg needs them.
class VariantArray {
 public:
  explicit VariantArray(size_t size);
  VariantArray(const VariantArray&) = delete;
  VariantArray& operator=(const VariantArray&) = delete;
  ~VariantArray();

  VARIANT* data() { return variants_.data(); }
  size_t size() const { return variants_.size(); }
  VARIANT& operator[](size_t i) { return variants_[i]; }

 private:
  std::vector<VARIANT> variants_;
};

}  // namespace host::com
