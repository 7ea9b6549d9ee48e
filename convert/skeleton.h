#pragma once

#include "convert/context.h"

namespace convert {

// Creates the new product document, names its root product after the part
// and adds the three side products.
// REQUIRES: context.application and context.partDocument are set.
// On success the product document, root product and side products are set.
void BuildSkeleton(ConversionContext& context);

}  // namespace convert
