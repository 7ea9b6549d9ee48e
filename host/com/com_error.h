#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oleauto.h>

#include <string>

#include "host/error.h"

namespace host::com {

// The exception information of one IDispatch::Invoke: zeroed when made and
// before each use, its strings freed when destroyed.
class ExceptionInfo {
 public:
  ExceptionInfo() = default;
  ExceptionInfo(const ExceptionInfo&) = delete;
  ExceptionInfo& operator=(const ExceptionInfo&) = delete;
  ~ExceptionInfo() { reset(); }

  // Frees what a previous call left and hands out the zeroed structure.
  EXCEPINFO* receive() {
    reset();
    return &info_;
  }
  EXCEPINFO& get() { return info_; }
  void reset();

 private:
  EXCEPINFO info_{};
};

// The one translation of a failed COM call into host::Error.
// The number is `hr`, or for DISP_E_EXCEPTION the exception's scode, or for
// an exception with only a wCode MAKE_HRESULT(SEVERITY_ERROR,
// FACILITY_CONTROL, wCode), as Visual Basic numbers it (all after the server's
// deferred fill-in, when it asks for one). The description is the exception's
// description, or else the system's message text for the number.
// REQUIRES: FAILED(hr).
Error ErrorFrom(HRESULT hr, ExceptionInfo* info = nullptr);

// The system's message text for an HRESULT, without the trailing line break;
// a generic text naming the number when the system has none.
std::u16string SystemMessage(HRESULT hr);

// Throws ErrorFrom(hr) when `hr` is a failure.
inline void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw ErrorFrom(hr);
}

}  // namespace host::com
