#include "convert/conversion.h"

#include "convert/skeleton.h"
#include "convert/window_steps.h"

namespace convert {

TransferEnd Convert(ConversionContext& context, StopRequests& stop_requests) {
  context.display.hold(context.application);
  context.stopWindow.emplace(stop_requests);
  BuildSkeleton(context);
  PrepareWindows(context);
  return TransferBodies(context);
}

}  // namespace convert
