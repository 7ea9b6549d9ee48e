#include "host/com/bstr.h"

#include "host/error.h"

namespace host::com {

UniqueBstr::UniqueBstr(std::u16string_view text)
    : bstr_(SysAllocStringLen(WideView(text).data(), static_cast<UINT>(text.size()))) {
  if (bstr_ == nullptr) throw Error(hresult::kOutOfMemory, u"Out of memory");
}

UniqueBstr& UniqueBstr::operator=(UniqueBstr&& other) noexcept {
  if (this != &other) {
    reset();
    bstr_ = std::exchange(other.bstr_, nullptr);
  }
  return *this;
}

void UniqueBstr::reset() {
  // SysFreeString accepts null.
  SysFreeString(std::exchange(bstr_, nullptr));
}

BSTR* UniqueBstr::put() {
  reset();
  return &bstr_;
}

std::u16string ToText(BSTR bstr) {
  if (bstr == nullptr) return {};
  return std::u16string(TextView(std::wstring_view(bstr, SysStringLen(bstr))));
}

}  // namespace host::com
