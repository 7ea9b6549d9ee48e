#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <string_view>

#include "host/error.h"

// The site check's few files on Windows: its report and its note of the
// user's HybridDesignMode.
namespace check {

// The last Win32 error as a host error: "`what` (code)", numbered as its
// HRESULT.
host::Error LastError(std::u16string_view what);

// The path of a known folder of the user's (made when `create`); empty when
// the system has none, its HRESULT then in `failure`.
std::wstring KnownFolder(REFKNOWNFOLDERID id, bool create, HRESULT& failure);

// Writes `bytes` as the whole file `path` and flushes it. `disposition` is
// CreateFileW's: with CREATE_NEW, false when the name is taken. On any other
// failure throws host::Error, naming the path.
bool WriteWhole(const std::wstring& path, std::string_view bytes, DWORD disposition);

}  // namespace check
