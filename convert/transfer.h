#pragma once

#include <string>

#include "convert/context.h"
#include "host/object.h"

namespace convert {

// Walks the part's bodies; for every body that holds open bodies creates a
// body component, and copies each of its open bodies into a new part child
// of its own under that component. Then finishes the root product and the
// view.
// REQUIRES: the part document, product document, root product and side
// products are set.
void TransferBodies(ConversionContext& context);

// The part of the part child named `name`, found through the product
// document: its item of that name, that item's parent, the parent's part.
host::Ref FindPasteTarget(const ConversionContext& context, const std::u16string& name);

}  // namespace convert
