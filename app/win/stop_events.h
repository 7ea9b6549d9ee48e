#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <cstdint>

#include "convert/stop_request.h"
#include "host/com/unique_any.h"

namespace app {

// The names of the two events beside the run lock, in the same namespace of
// the logon session: a stop concerns the run of this session only.
inline constexpr wchar_t kConvertingEventName[] =
    L"Local\\Gliederwerk.Converting.{9EB9EDF4-F9DC-433A-A27D-6497A8833A5D}";
inline constexpr wchar_t kStopEventName[] =
    L"Local\\Gliederwerk.Stop.{9EB9EDF4-F9DC-433A-A27D-6497A8833A5D}";

// The running side of a stop, made by the run that holds the run lock: two
// named manual-reset events. "Converting" is set while the run's stop window
// is open, so a second start can tell a converting run from one at a box;
// "Stop" is set by a second start that asks for a stop, and polled with a
// zero timeout at each check point.
//
// Both start unset, also when a second start still holds one of them open
// from an earlier run. When an event cannot be made, the run simply cannot
// be stopped: a second start then shows the already-running box.
class StopEvents final : public convert::StopRequests {
 public:
  explicit StopEvents(const wchar_t* converting_name = kConvertingEventName,
                      const wchar_t* stop_name = kStopEventName);
  StopEvents(const StopEvents&) = delete;
  StopEvents& operator=(const StopEvents&) = delete;
  ~StopEvents() override;

  void setOpen(bool open) override;
  bool requested() const override;

 private:
  host::com::UniqueHandle converting_;
  host::com::UniqueHandle stop_;
};

// The second start's side. True when the run holding the lock is converting,
// that is, a stop can be asked for.
bool RunIsConverting(const wchar_t* converting_name = kConvertingEventName);

// Asks the converting run to stop after its current open body. Does nothing
// when no run is there to ask.
void RequestStop(const wchar_t* stop_name = kStopEventName);

}  // namespace app
