#pragma once

#include <cstdint>

#include <optional>

#include "app/dialogs.h"
#include "convert/paste_check.h"
#include "convert/progress.h"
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

// CATIA shows its "New Part" panel for every new part: OK to go on, Cancel
// to make nothing.
Box PartPanelBox();

// The error that ended the run, with its number and description, and where
// the transfer stood when the error came during an open body's steps.
Box ErrorReportBox(const host::Error& error, const std::optional<convert::Progress>& place);
// The same box for a paste that the run's own check did not trust.
Box ErrorReportBox(const convert::PasteFinding& finding,
                   const std::optional<convert::Progress>& place);

// The run stopped on request after `transferred` open bodies.
Box StoppedBox(int32_t transferred);

// Another Gliederwerk runs, outside its conversion: at a box, or finishing.
Box AlreadyRunningBox();

// Another Gliederwerk converts: should it stop after its current open body?
// Yes/No, No the default.
Box StopQuestionBox();

}  // namespace app
