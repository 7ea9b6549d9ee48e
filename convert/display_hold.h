#pragma once

#include <optional>
#include <string>

#include "convert/progress.h"
#include "host/object.h"

namespace convert {

// RefreshDisplay and StatusBar belong to the CATIA session, not to the run
// that set them: a run that was killed while converting leaves CATIA without
// repaints and with its progress in the status bar. Right after attaching, a
// run turns RefreshDisplay back on when it is off (CATIA's own interface has
// no such setting, so only an unfinished client leaves it off) and clears a
// status bar that still shows a run's progress. DisplayFileAlerts, which the
// site check turns off while it closes its own documents, is turned back on
// the same way (its default is on, and CATIA's own interface has no such
// setting either). Like every display call these are optional: their failures
// are never reported.
void HealDisplay(const host::Ref& application);

// CATIA repaints after every late-bound method call while its RefreshDisplay
// is on, and the program makes every call late-bound: a run holds the repaint
// off while it converts and shows its progress in CATIA's status bar instead.
//
// The hold has one end: restore() gives the user's two settings back, at most
// once; abandon() ends the hold without a host call, for a CATIA that is gone.
// What has not ended by destruction is restored then.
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

  // Reads RefreshDisplay and StatusBar and turns RefreshDisplay off.
  // REQUIRES: not held.
  void hold(host::Ref application);

  // Shows `progress` in the status bar, when its text could be read; nothing
  // once the hold has ended.
  void showProgress(const Progress& progress);

  // Gives back the settings read by hold(), each tried once. Does nothing
  // when the hold has ended already or never began.
  void restore();

  // The connection to CATIA is lost: the hold ends without a host call.
  void abandon();

 private:
  // Ends the hold; returns the application it was held on, empty when none.
  host::Ref end();

  host::Ref application_;                     // set while held
  std::optional<bool> refresh_display_;       // the user's setting, when it could be read
  std::optional<std::u16string> status_bar_;  // the user's status text, when it could be read
};

}  // namespace convert
