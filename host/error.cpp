#include "host/error.h"

namespace host {

Error NoInterfaceError(std::u16string_view kind) {
  return Error(hresult::kNoInterface,
               u"No such interface supported (" + std::u16string(kind) + u")");
}

Error EmptyReferenceError() { return Error(hresult::kPointer, u"Object variable not set"); }

Error TypeMismatchError() { return Error(hresult::kTypeMismatch, u"Type mismatch"); }

}  // namespace host
