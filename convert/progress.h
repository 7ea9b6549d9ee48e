#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace convert {

// Where the transfer stands: the body at position `body` of `bodies` (from 1),
// and in it the open body at position `openBody` of `openBodies`.
struct Progress {
  int32_t body = 0;
  int32_t bodies = 0;
  std::u16string bodyName;  // trimmed
  int32_t openBody = 0;
  int32_t openBodies = 0;
};

// "Körper 2 von 5 (AS_Platte), offener Körper 1 von 3".
std::u16string PlaceText(const Progress& progress);

// Every status bar text of a run begins with this.
inline constexpr std::u16string_view kProgressPrefix = u"Gliederwerk: ";

// The status bar text for `progress`: the prefix, the place, and how to stop
// the run: "Gliederwerk: Körper 2 von 5 (AS_Platte), offener Körper 1 von 3 –
// zum Anhalten Gliederwerk erneut starten".
std::u16string ProgressText(const Progress& progress);

}  // namespace convert
