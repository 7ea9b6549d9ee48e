#include "host/error.h"

#include <algorithm>
#include <cstdint>

namespace host {

bool IsConnectionLost(int32_t number) {
  constexpr uint32_t kLost[] = {
      static_cast<uint32_t>(hresult::kDisconnected),
      0x80010007,  // RPC_E_SERVER_DIED
      0x80010012,  // RPC_E_SERVER_DIED_DNE
      0x800401FD,  // CO_E_OBJNOTCONNECTED
      0x800706BA,  // RPC_S_SERVER_UNAVAILABLE
      0x800706BE,  // RPC_S_CALL_FAILED
      0x800706BF,  // RPC_S_CALL_FAILED_DNE
  };
  return std::find(std::begin(kLost), std::end(kLost), static_cast<uint32_t>(number)) !=
         std::end(kLost);
}

Error NoInterfaceError(std::u16string_view kind) {
  return Error(hresult::kNoInterface,
               u"No such interface supported (" + std::u16string(kind) + u")");
}

Error EmptyReferenceError() { return Error(hresult::kPointer, u"Object variable not set"); }

Error TypeMismatchError() { return Error(hresult::kTypeMismatch, u"Type mismatch"); }

}  // namespace host
