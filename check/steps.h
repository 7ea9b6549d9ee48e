#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/call_meter.h"
#include "check/probes.h"
#include "host/error.h"
#include "host/object.h"

namespace check {

// An open document, as the check sees it from outside: its name and type.
struct DocumentEntry {
  std::u16string name;
  std::u16string type;
  bool operator==(const DocumentEntry&) const = default;
};

// The user's state before the check, which it puts back. A setting that
// could not be read (a CATIA without the member) is empty and never written.
struct UserState {
  std::vector<DocumentEntry> documents;
  std::optional<std::u16string> activeDocument;
  host::Ref activeWindow;
  std::optional<bool> refreshDisplay;
  std::optional<std::u16string> statusBar;
  std::optional<bool> displayFileAlerts;
};

// Reads the user's state. Throws host::Error when CATIA fails a read it
// has: then the check makes nothing. A member CATIA lacks, or an active
// document or window that is not there, leaves its field empty.
UserState Record(const host::Ref& application);

// The session as the check leaves it: what its report's JSON holds.
struct EndState {
  std::vector<DocumentEntry> documents;
  std::optional<std::u16string> activeDocument;
  std::optional<bool> refreshDisplay;
  std::optional<std::u16string> statusBar;
  std::optional<bool> displayFileAlerts;
};

// One run of every point against one CATIA, then the cleanup.
struct StepsResult {
  // Per point of Points(): what the probe saw, or nothing when it was not
  // reached (the connection was lost before).
  std::vector<std::optional<std::u16string>> seen;
  ConversionRecord conversion;
  // What the probes did with HybridDesignMode, in order.
  std::vector<DesignModeSwitch> designModes;
  // Errors outside the probes: in the cleanup, and a lost connection.
  std::vector<std::u16string> faults;
  bool connectionLost = false;
  // Documents the check made that are still open, and the user's that are
  // no longer.
  std::vector<std::u16string> stillOpen;
  std::vector<std::u16string> missing;
  EndState end;
};

// Runs every point on `application` (whose calls `meter` counts), then
// closes every document that was not open in `user` with the file alerts
// off, gives the user's settings back and activates the user's window again.
// With `only`, the conversion and that point alone (by its index in
// Points()); the others are not reached. `note` keeps the user's
// HybridDesignMode while a probe holds another value (check/design_mode.h).
StepsResult RunSteps(const host::Ref& application, const UserState& user, CallMeter& meter,
                     DesignModeNote& note, std::optional<size_t> only = std::nullopt);

}  // namespace check
