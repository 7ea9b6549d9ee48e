#pragma once

#include <string_view>

#include "convert/context.h"
#include "host/object.h"

namespace convert {

// Walks the part's bodies; for every body that holds open bodies creates a
// body component, and copies each of its open bodies into a new part child
// of its own under that component. Then gives the user's display settings
// back and finishes the root product and the view.
// REQUIRES: the part document, product document, root product and side
// products are set.
void TransferBodies(ConversionContext& context);

// The part of the part child named `part_child_name`, found through
// `product_document`: its item of that name, that item's parent (the part
// child's own part document), the parent's part.
host::Ref FindPasteTarget(const host::Ref& product_document, std::u16string_view part_child_name);

}  // namespace convert
