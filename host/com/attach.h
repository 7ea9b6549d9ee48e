#pragma once

#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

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

// The IDispatch of the running automation server registered under
// `class_name`: a ProgID such as "CATIA.Application", or a class id in braces.
// Only finds a running instance (the running object table), never starts one.
// Throws host::Error when the class is unknown, none runs or it has no
// IDispatch. REQUIRES: an Apartment on this thread.
Microsoft::WRL::ComPtr<IDispatch> RunningDispatch(std::u16string_view class_name);

// The application object of that server as a host object, the start of the
// attach's interface cache. Throws as RunningDispatch.
Ref AttachHost(std::u16string_view class_name);

}  // namespace host::com
