#pragma once

#include <string_view>

namespace convert {

// The three side products under the root product, in creation order.
enum class Side { kEjector, kNozzle, kOther };

// Their names, which are also their part numbers in CATIA.
inline constexpr std::u16string_view kEjectorSideName = u"Auswerferseite";
inline constexpr std::u16string_view kNozzleSideName = u"D\u00fcsenseite";
inline constexpr std::u16string_view kOtherSideName = u"Sonstiges";

// The name prefixes that sort a body onto a side.
inline constexpr std::u16string_view kEjectorPrefixes[] = {u"1.", u"AS"};
inline constexpr std::u16string_view kNozzlePrefixes[] = {u"2.", u"DS"};

// The side of a body name, by its first two characters (UTF-16 code units),
// compared exactly: "AS" or "1." the ejector side, "DS" or "2." the nozzle
// side, anything else, and any name shorter than two, the other side.
Side SideOf(std::u16string_view name);

}  // namespace convert
