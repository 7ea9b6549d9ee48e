#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>

#include <string>
#include <string_view>

#include "host/com/unique_any.h"
#include "host/com/wide.h"

namespace host::com {

// Owns one BSTR and frees it with SysFreeString. A null BSTR is the empty text,
// as automation treats it.
using UniqueBstr = UniqueAny<BSTR, &SysFreeString>;

// A BSTR holding a copy of `text`; throws host::Error (out of memory) on
// failure.
UniqueBstr MakeBstr(std::u16string_view text);

// The text of a BSTR (which may hold embedded nulls; null is empty).
std::u16string ToText(BSTR bstr);

}  // namespace host::com
