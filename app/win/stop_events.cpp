#include "app/win/stop_events.h"

#include <utility>

namespace app {
namespace {

std::wstring RunEventName(const std::wstring& name, int64_t run) {
  return name + L"." + std::to_wstring(run);
}

// The shared state in `mapping`, which the view takes over; empty when there
// is no mapping or it cannot be mapped.
StopStateView ViewOf(HANDLE mapping) {
  StopStateView shared;
  shared.mapping.reset(mapping);
  if (shared.mapping)
    shared.view.reset(
        MapViewOfFile(shared.mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(SharedStopState)));
  return shared;
}

// The shared state of `name`, made when it does not exist yet (zero-filled
// then); empty when it cannot be made.
StopStateView MakeState(const std::wstring& name) {
  return ViewOf(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   sizeof(SharedStopState), name.c_str()));
}

// The shared state of `name` when some run made it; empty otherwise.
StopStateView OpenState(const std::wstring& name) {
  return ViewOf(OpenFileMappingW(FILE_MAP_WRITE, FALSE, name.c_str()));
}

int64_t ConvertingRunOf(const StopStateView& shared) {
  if (!shared.view) return 0;
  // Read as one piece, also where a 64-bit load is not.
  return InterlockedCompareExchange64(&shared.state()->convertingRun, 0, 0);
}

bool IsSet(HANDLE event) {
  return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

StopEvents::StopEvents(std::wstring name) : shared_(MakeState(name)) {
  if (!shared_.view) return;
  SharedStopState& state = *shared_.state();
  const int64_t run = InterlockedIncrement64(&state.lastRun);
  // A run that ended without closing its window (killed) no longer converts.
  InterlockedExchange64(&state.convertingRun, 0);
  stop_.reset(CreateEventW(nullptr, TRUE, FALSE, RunEventName(name, run).c_str()));
  if (!stop_) return;
  // An event of this name that exists already (held open by a second start
  // of a session whose numbers began anew) keeps its state: start from unset.
  ResetEvent(stop_.get());
  run_ = run;
}

StopEvents::~StopEvents() { setOpen(false); }

void StopEvents::setOpen(bool open) {
  // Without its event no stop can be asked for: the window stays shut.
  if (run_ == 0) return;
  SharedStopState& state = *shared_.state();
  if (open) {
    ResetEvent(stop_.get());
    InterlockedExchange64(&state.convertingRun, run_);
  } else {
    InterlockedCompareExchange64(&state.convertingRun, 0, run_);
  }
}

bool StopEvents::requested() const { return IsSet(stop_.get()); }

ConvertingRun::ConvertingRun(const std::wstring& name)
    : name_(name), shared_(OpenState(name)), run_(ConvertingRunOf(shared_)) {}

void ConvertingRun::requestStop() const {
  // Checked again after the question: the run found may have ended, and
  // another may convert now.
  if (run_ == 0 || ConvertingRunOf(shared_) != run_) return;
  const host::com::UniqueHandle event(
      OpenEventW(EVENT_MODIFY_STATE, FALSE, RunEventName(name_, run_).c_str()));
  if (event) SetEvent(event.get());
}

}  // namespace app
