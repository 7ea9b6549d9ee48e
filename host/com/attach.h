#pragma once

#include <windows.h>

#include <string_view>

#include "host/object.h"

namespace host::com {

// COM for the calling thread as a single-threaded apartment, for the life of
// the scope. A failure is kept, not thrown: every COM call then fails on its
// own (CO_E_NOTINITIALIZED), which the program reports as a missing host.
class Apartment {
 public:
  Apartment();
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment();

  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// The application object of the running automation server registered under
// `class_name`: a ProgID such as "CATIA.Application", or a class id in braces.
// Only attaches to a running instance (the running object table), never starts
// one. Throws host::Error when the class is unknown, none runs or it has no
// IDispatch. REQUIRES: an Apartment on this thread.
Ref AttachHost(std::u16string_view class_name);

}  // namespace host::com
