#pragma once

#include <string_view>

#include "convert/context.h"

namespace convert {

// Creates a component named `body_name` under the side product that the
// name selects, and makes its child products the context's
// componentProducts, where the body's part children go.
// REQUIRES: the three side products are set; `body_name` is trimmed.
void CreateBodyComponent(ConversionContext& context, std::u16string_view body_name);

}  // namespace convert
