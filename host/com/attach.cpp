#include "host/com/attach.h"

#include <objbase.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>

#include "host/com/com_error.h"
#include "host/com/dispatch_object.h"
#include "host/com/wide.h"

namespace host::com {

using Microsoft::WRL::ComPtr;

Apartment::Apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

Apartment::~Apartment() {
  // S_FALSE (already initialised on this thread) needs its CoUninitialize too.
  if (SUCCEEDED(result_)) CoUninitialize();
}

ComPtr<IDispatch> RunningDispatch(std::u16string_view class_name) {
  const std::u16string name(class_name);
  CLSID clsid{};
  if (!name.empty() && name.front() == u'{') {
    ThrowIfFailed(CLSIDFromString(Wide(name), &clsid));
  } else {
    ThrowIfFailed(CLSIDFromProgID(Wide(name), &clsid));
  }
  ComPtr<IUnknown> running;
  ThrowIfFailed(GetActiveObject(clsid, nullptr, &running));
  ComPtr<IDispatch> dispatch;
  ThrowIfFailed(running.As(&dispatch));
  return dispatch;
}

Ref AttachHost(std::u16string_view class_name) {
  // The application's wrapper starts the attach's interface cache; every
  // object reached from it shares that cache.
  return DispatchObject::Wrap(RunningDispatch(class_name).Get());
}

}  // namespace host::com
