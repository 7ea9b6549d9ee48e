#include "convert/window_steps.h"

#include "host/members.h"
#include "host/operations.h"

namespace convert {

void PrepareWindows(ConversionContext& context) {
  const host::Ref windows = host::As(host::Windows(context.application), host::kind::kWindows);
  host::ApplyWindowCode(windows, kArrangeTiledVertical);
}

void FinishView(ConversionContext& context) {
  const host::Ref window = host::As(host::ActiveWindow(context.application), host::kind::kWindow);
  const host::Ref viewer = host::ViewerOf(window);
  host::FinishViewer(viewer);
}

}  // namespace convert
