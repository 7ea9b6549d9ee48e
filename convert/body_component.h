#pragma once

#include <string_view>

#include "convert/context.h"

namespace convert {

// Creates a component under the side product that `body_name` selects, and
// makes its child products the context's componentProducts, where the body's
// part children go. The component's part number is `body_name`, or, when the
// run has given that number already (to the root, a side product, another
// component or a part child), the first free `body_name`_2, _3, ...: CATIA
// wants every part number of an assembly to be its own.
// REQUIRES: the three side products are set; `body_name` is trimmed.
void CreateBodyComponent(ConversionContext& context, std::u16string_view body_name);

}  // namespace convert
