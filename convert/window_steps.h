#pragma once

#include "convert/context.h"

namespace convert {

// CATIA's catArrangeTiledVertical: the document windows side by side. The
// window code passed before the transfer.
inline constexpr int32_t kArrangeTiledVertical = 2;

// Tiles CATIA's document windows vertically (Windows.Arrange).
// REQUIRES: context.application is set.
void PrepareWindows(ConversionContext& context);

// Reframes the viewer of the host's active window; the transfer's last step.
// REQUIRES: context.application is set.
void FinishView(ConversionContext& context);

}  // namespace convert
