#pragma once

#include "convert/context.h"

namespace convert {

// The code passed to the host's window collection before the transfer.
inline constexpr int32_t kWindowCode = 2;

// Passes the window code to the host's window collection.
// REQUIRES: context.application is set.
void PrepareWindows(ConversionContext& context);

// Reframes the viewer of the host's active window; the transfer's last step.
// REQUIRES: context.application is set.
void FinishView(ConversionContext& context);

}  // namespace convert
