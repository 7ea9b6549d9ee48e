#include "app/win/stop_events.h"

namespace app {
namespace {

// A manual-reset event of `name`, unset; null when it cannot be made.
HANDLE MakeUnsetEvent(const wchar_t* name) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  // An event that exists already (held open by a second start of an earlier
  // run) keeps its state: start from unset all the same.
  if (event != nullptr) ResetEvent(event);
  return event;
}

bool IsSet(HANDLE event) {
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

StopEvents::StopEvents(const wchar_t* converting_name, const wchar_t* stop_name)
    : converting_(MakeUnsetEvent(converting_name)), stop_(MakeUnsetEvent(stop_name)) {}

StopEvents::~StopEvents() {
  // Reset before converting_ closes its handle.
  if (converting_) ResetEvent(converting_.get());
}

void StopEvents::setOpen(bool open) {
  // Without the stop event no stop can be asked for: the window stays shut.
  if (!converting_ || !stop_) return;
  if (open) {
    ResetEvent(stop_.get());
    SetEvent(converting_.get());
  } else {
    ResetEvent(converting_.get());
  }
}

bool StopEvents::requested() const { return IsSet(stop_.get()); }

bool RunIsConverting(const wchar_t* converting_name) {
  const host::com::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, converting_name));
  return IsSet(event.get());
}

void RequestStop(const wchar_t* stop_name) {
  const host::com::UniqueHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, stop_name));
  if (event) SetEvent(event.get());
}

}  // namespace app
