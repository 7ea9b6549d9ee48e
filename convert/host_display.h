#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace convert {

struct ConversionContext;

// CATIA repaints after every late-bound method call while its RefreshDisplay
// is on, and the program makes every call late-bound: a run holds the repaint
// off and shows its progress in CATIA's status bar instead. The user's two
// settings are read first and given back after the last body, or before the
// error report when a run fails.
//
// All of these calls are optional: a CATIA without the members, or a call
// that fails, never ends a run, and such failures are never reported. A
// setting that could not be read is never written.
struct HostDisplay {
  std::optional<bool> refreshDisplay;       // the user's setting, when it could be read
  std::optional<std::u16string> statusBar;  // the user's status text, when it could be read
  bool restored = false;                    // given back already: once per run
};

// Where the transfer stands: the body at position `body` of `bodies` (from 1),
// and in it the open body at position `open_body` of `open_bodies`.
struct Progress {
  int32_t body = 0;
  int32_t bodies = 0;
  std::u16string_view bodyName;  // trimmed
  int32_t openBody = 0;
  int32_t openBodies = 0;
};

// The status bar text for `progress`:
// "Gliederwerk: Körper 2 von 5 (AS_Platte), offener Körper 1 von 3".
std::u16string ProgressText(const Progress& progress);

// Reads RefreshDisplay and StatusBar, then turns RefreshDisplay off.
// REQUIRES: context.application is set.
void HoldDisplay(ConversionContext& context);

// Shows `progress` in the status bar, when its text could be read.
void ShowProgress(ConversionContext& context, const Progress& progress);

// Gives back the settings read by HoldDisplay, each tried once; does nothing
// when they were given back already or never read.
void RestoreDisplay(ConversionContext& context);

}  // namespace convert
