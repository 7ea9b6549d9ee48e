#pragma once

#include <string_view>

#include "convert/context.h"
#include "host/object.h"

namespace convert {

// How a transfer ended.
enum class TransferEnd {
  kComplete,  // every body transferred, the product updated and the view finished
  kStopped,   // stopped on request at a check point; no update, no view steps
};

// Walks the part's bodies; for every body that holds open bodies creates a
// body component, and copies each of its open bodies into a new part child
// of its own under that component. Then gives the user's display settings
// back and finishes the root product and the view.
//
// Before a body's component and before every further open body of that body,
// asks the stop window whether a stop has been requested; on a stop it
// transfers nothing more, ends converting and returns kStopped. A run without
// an open stop window is never stopped.
// REQUIRES: the part document, product document, root product and side
// products are set.
TransferEnd TransferBodies(ConversionContext& context);

// The conversion's end, after the last body, at a stop, or when the run fails
// with CATIA still there: closes the stop window, then gives the user's
// display settings back.
void EndConverting(ConversionContext& context);

// The conversion's end when CATIA is gone: closes the stop window and drops
// the display hold without a host call.
void AbandonConverting(ConversionContext& context);

// The part of the part child named `part_child_name`, found through
// `product_document`: its item of that name, that item's parent (the part
// child's own part document), the parent's part.
host::Ref FindPasteTarget(const host::Ref& product_document, std::u16string_view part_child_name);

}  // namespace convert
