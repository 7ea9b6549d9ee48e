#pragma once

#include <cstdint>

#include "app/dialogs.h"

namespace app {

// Shows the info dialog and returns the answer: 1 for OK, 2 for Cancel
// (also Escape and the close button).
int32_t ShowInfo(Dialogs& dialogs);

}  // namespace app
