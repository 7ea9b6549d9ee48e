#pragma once

#include "convert/context.h"
#include "convert/stop_request.h"
#include "convert/transfer.h"

namespace convert {

// The conversion of the context's part document, as it follows the info box
// and the document check: the display is held off, the stop window opened,
// then the skeleton, the windows and the transfer. Errors leave it
// unhandled; whoever catches them ends converting (EndConverting).
// REQUIRES: the context's application and part document are set.
TransferEnd Convert(ConversionContext& context, StopRequests& stop_requests);

}  // namespace convert
