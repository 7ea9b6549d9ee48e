#pragma once

#include "app/dialogs.h"
#include "host/error.h"

namespace app {

// The box that tells the user which error ended the run.
Box ErrorReportBox(const host::Error& error);

}  // namespace app
