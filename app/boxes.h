#pragma once

#include <cstdint>

#include "app/dialogs.h"
#include "host/error.h"

// Every message box the program shows, built from the texts and styles of
// app/texts.h.
namespace app {

// "CATIA ist nicht gestartet!": no CATIA could be attached to.
Box HostMissingBox();

// The info dialog: what the conversion does, OK to go on or Cancel.
Box InfoBox();
// Shows the info dialog and returns the answer: 1 for OK, 2 for Cancel
// (also Escape and the close button).
int32_t ShowInfo(Dialogs& dialogs);

// The active document is not a part document.
Box WrongDocumentBox();

// The error that ended the run, with its number and description.
Box ErrorReportBox(const host::Error& error);

// Another Gliederwerk is converting already.
Box AlreadyRunningBox();

}  // namespace app
