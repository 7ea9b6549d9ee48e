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
  if (converting_ != nullptr) {
    ResetEvent(converting_);
    CloseHandle(converting_);
  }
  if (stop_ != nullptr) CloseHandle(stop_);
}

void StopEvents::setOpen(bool open) {
  // Without the stop event no stop can be asked for: the window stays shut.
  if (converting_ == nullptr || stop_ == nullptr) return;
  if (open) {
    ResetEvent(stop_);
    SetEvent(converting_);
  } else {
    ResetEvent(converting_);
  }
}

bool StopEvents::requested(int32_t) const { return IsSet(stop_); }

bool RunIsConverting(const wchar_t* converting_name) {
  const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, converting_name);
  const bool converting = IsSet(event);
  if (event != nullptr) CloseHandle(event);
  return converting;
}

void RequestStop(const wchar_t* stop_name) {
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, stop_name);
  if (event == nullptr) return;
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace app
