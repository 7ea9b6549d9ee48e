#include "convert/side.h"

#include <algorithm>

namespace convert {

Side SideOf(std::u16string_view name) {
  const std::u16string_view prefix = name.substr(0, 2);
  const auto matches = [prefix](const auto& prefixes) {
    return std::find(std::begin(prefixes), std::end(prefixes), prefix) != std::end(prefixes);
  };
  if (matches(kEjectorPrefixes)) return Side::kEjector;
  if (matches(kNozzlePrefixes)) return Side::kNozzle;
  return Side::kOther;
}

}  // namespace convert
