#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "host/text.h"

namespace host {

// A failure reported by the host or by the program's own use of it: a number
// (an HRESULT where the host gives one) and a description. Thrown from any
// failing host operation or conversion; caught only by app::Main.
class Error : public std::exception {
 public:
  Error(int32_t number, std::u16string description)
      : number_(number), description_(std::move(description)), what_(ToUtf8(description_)) {}

  int32_t number() const { return number_; }
  const std::u16string& description() const { return description_; }
  // The description in UTF-8.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int32_t number_;
  std::u16string description_;
  std::string what_;
};

// The HRESULT values this program and the simulated host raise themselves.
namespace hresult {
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005);         // E_FAIL
inline constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002);  // E_NOINTERFACE
inline constexpr int32_t kPointer = static_cast<int32_t>(0x80004003);      // E_POINTER
inline constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);   // E_UNEXPECTED
inline constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);  // E_OUTOFMEMORY
inline constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80070057);   // E_INVALIDARG
inline constexpr int32_t kUnknownName = static_cast<int32_t>(0x80020006);  // DISP_E_UNKNOWNNAME
inline constexpr int32_t kMemberNotFound =
    static_cast<int32_t>(0x80020003);                                       // DISP_E_MEMBERNOTFOUND
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x80020005);  // DISP_E_TYPEMISMATCH
inline constexpr int32_t kBadParamCount = static_cast<int32_t>(0x8002000E);  // DISP_E_BADPARAMCOUNT
inline constexpr int32_t kBadIndex = static_cast<int32_t>(0x8002000B);       // DISP_E_BADINDEX
inline constexpr int32_t kDisconnected = static_cast<int32_t>(0x80010108);   // RPC_E_DISCONNECTED
inline constexpr int32_t kInvalidClassString =
    static_cast<int32_t>(0x800401F3);  // CO_E_CLASSSTRING
inline constexpr int32_t kOperationUnavailable =
    static_cast<int32_t>(0x800401E3);  // MK_E_UNAVAILABLE
}  // namespace hresult

// True for the numbers with which COM reports that the host's process is gone
// or its connection lost (the server died, disconnected, became unavailable).
bool IsConnectionLost(int32_t number);

// The errors that the portable host layer raises itself.
Error NoInterfaceError(std::u16string_view kind);
Error EmptyReferenceError();
Error TypeMismatchError();

}  // namespace host
