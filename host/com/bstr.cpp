#include "host/com/bstr.h"

#include "host/error.h"

namespace host::com {

UniqueBstr MakeBstr(std::u16string_view text) {
  const std::wstring_view wide = WideView(text);
  UniqueBstr bstr(SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
  if (!bstr) throw Error(hresult::kOutOfMemory, u"Out of memory");
  return bstr;
}

std::u16string ToText(BSTR bstr) {
  if (bstr == nullptr) return {};
  return std::u16string(TextView(std::wstring_view(bstr, SysStringLen(bstr))));
}

}  // namespace host::com
