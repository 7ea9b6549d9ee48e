#pragma once

#include <string>
#include <string_view>

// Where the Windows API's wide strings meet the program's UTF-16 texts. Both
// are 16-bit code units on Windows, for mingw-w64 and MSVC alike, so these
// views only reinterpret: no conversion happens here. UTF-8 is host/text's.
namespace host::com {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A null-terminated wide string for the Windows API.
inline const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::wstring_view WideView(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// The text of a wide string the Windows API filled in.
inline std::u16string_view TextView(std::wstring_view wide) {
  return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

}  // namespace host::com
