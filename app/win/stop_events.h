#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <cstdint>
#include <string>

#include "convert/stop_request.h"
#include "host/com/unique_any.h"

namespace app {

// The name beside the run lock, in the same namespace of the logon session (a
// stop concerns the runs of this session only), of the shared state through
// which a second start finds the converting run. Each run's own stop event is
// named after it: this name, ".", the run's number.
inline constexpr wchar_t kStopName[] =
    L"Local\\Gliederwerk.Stop.{9EB9EDF4-F9DC-433A-A27D-6497A8833A5D}";

// What the runs of a session share, in a named file mapping: the number the
// last run took, and the number of the run that converts now (0: none).
struct SharedStopState {
  volatile LONG64 lastRun;
  volatile LONG64 convertingRun;
};

// A view of the shared state, with the mapping it belongs to.
struct StopStateView {
  host::com::UniqueHandle mapping;
  host::com::UniqueView view;
  SharedStopState* state() const { return static_cast<SharedStopState*>(view.get()); }
};

// The running side of a stop, made by the run that holds the run lock. The run
// takes the next number of the session and makes its own stop event, a
// manual-reset event named after its number. While its stop window is open,
// the shared state names it as the converting run, so a second start can tell
// a converting run from one at a box and ask exactly this run; the event is
// polled with a zero timeout at each check point.
//
// A run starts as not converting and with its event unset, also when a second
// start still holds the state open from an earlier run. When the state or the
// event cannot be made, the run simply cannot be stopped: a second start then
// shows the already-running box.
class StopEvents final : public convert::StopRequests {
 public:
  explicit StopEvents(std::wstring name = kStopName);
  StopEvents(const StopEvents&) = delete;
  StopEvents& operator=(const StopEvents&) = delete;
  ~StopEvents() override;

  void setOpen(bool open) override;
  bool requested() const override;

  // This run's number; 0 when it cannot be stopped.
  int64_t run() const { return run_; }

 private:
  StopStateView shared_;
  int64_t run_ = 0;
  host::com::UniqueHandle stop_;
};

// The second start's side: the run that converts when the second start is
// made, read before it asks the user. It keeps the shared state open while it
// asks, so that no later run takes the same number meanwhile.
class ConvertingRun {
 public:
  explicit ConvertingRun(const std::wstring& name = kStopName);

  // True when a run was converting, that is, a stop can be asked for.
  bool found() const { return run_ != 0; }

  // Asks the run found to stop after its current open body, when it still
  // converts; never any other run, such as one that started converting
  // after the run found ended.
  void requestStop() const;

 private:
  std::wstring name_;
  StopStateView shared_;
  int64_t run_ = 0;
};

}  // namespace app
