#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>
#include <utility>

#include "host/com/wide.h"

namespace host::com {

// Owns one BSTR and frees it with SysFreeString. A null BSTR is the empty text,
// as automation treats it.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  // Allocates a copy of `text`; throws host::Error (out of memory) on failure.
  explicit UniqueBstr(std::u16string_view text);
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  UniqueBstr(UniqueBstr&& other) noexcept : bstr_(std::exchange(other.bstr_, nullptr)) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept;
  ~UniqueBstr() { reset(); }

  BSTR get() const { return bstr_; }
  // Gives up ownership to the caller.
  BSTR release() { return std::exchange(bstr_, nullptr); }
  void reset();
  // Frees the current string and hands out the address for an out-parameter.
  BSTR* put();

 private:
  BSTR bstr_ = nullptr;
};

// The text of a BSTR (which may hold embedded nulls; null is empty).
std::u16string ToText(BSTR bstr);

}  // namespace host::com
