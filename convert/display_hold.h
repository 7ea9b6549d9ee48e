#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/object.h"

namespace convert {

class StopRequests;

// Where the transfer stands: the body at position `body` of `bodies` (from 1),
// and in it the open body at position `openBody` of `openBodies`.
struct Progress {
  int32_t body = 0;
  int32_t bodies = 0;
  std::u16string bodyName;  // trimmed
  int32_t openBody = 0;
  int32_t openBodies = 0;
};

// "Körper 2 von 5 (AS_Platte), offener Körper 1 von 3".
std::u16string PlaceText(const Progress& progress);

// Every status bar text of a run begins with this.
inline constexpr std::u16string_view kProgressPrefix = u"Gliederwerk: ";

// The status bar text for `progress`: the prefix, the place, and how to stop
// the run: "Gliederwerk: Körper 2 von 5 (AS_Platte), offener Körper 1 von 3 –
// zum Anhalten Gliederwerk erneut starten".
std::u16string ProgressText(const Progress& progress);

// RefreshDisplay and StatusBar belong to the CATIA session, not to the run
// that set them: a run that was killed while converting leaves CATIA without
// repaints and with its progress in the status bar. Right after attaching, a
// run turns RefreshDisplay back on when it is off (CATIA's own interface has
// no such setting, so only an unfinished client leaves it off) and clears a
// status bar that still shows a run's progress. Like every display call these
// are optional: their failures are never reported.
void HealDisplay(const host::Ref& application);

// CATIA repaints after every late-bound method call while its RefreshDisplay
// is on, and the program makes every call late-bound: a run holds the repaint
// off while it converts and shows its progress in CATIA's status bar instead.
// While the display is held, the run is converting, and a stop may be asked
// for (StopRequests::setOpen) and taken (stopRequested).
//
// The hold has one end: restore() gives the user's two settings back and
// closes the stop window, at most once; abandon() ends the hold without a
// host call, for a CATIA that is gone. What has not ended by destruction is
// restored then.
//
// All display calls are optional: a CATIA without the members, or a call that
// fails, never ends a run, and such failures are never reported. A setting
// that could not be read is never written.
class DisplayHold {
 public:
  DisplayHold() = default;
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;
  ~DisplayHold();

  // Reads RefreshDisplay and StatusBar, turns RefreshDisplay off, and opens
  // `stop_requests`. REQUIRES: not held; `stop_requests` outlives the hold.
  void hold(host::Ref application, StopRequests& stop_requests);

  // Shows `progress` in the status bar, when its text could be read; nothing
  // once the hold has ended.
  void showProgress(const Progress& progress);

  // True when a stop has been asked for while the display is held, now that
  // `transferred` open bodies are done; never outside the hold.
  bool stopRequested(int32_t transferred) const;

  // Gives back the settings read by hold(), each tried once, and closes the
  // stop window. Does nothing when the hold has ended already or never began.
  void restore();

  // The connection to CATIA is lost: the hold ends without a host call.
  void abandon();

 private:
  // Ends the hold; returns the application it was held on, empty when none.
  host::Ref end();

  host::Ref application_;  // set while held
  StopRequests* stop_requests_ = nullptr;
  std::optional<bool> refresh_display_;       // the user's setting, when it could be read
  std::optional<std::u16string> status_bar_;  // the user's status text, when it could be read
};

}  // namespace convert
