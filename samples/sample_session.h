#pragma once

#include <string_view>

namespace samples {

// The bundled sample session: a part Werkzeug.CATPart with bodies for every
// side, bodies without open bodies and an open body directly in the part.
extern const std::string_view kSampleSession;
inline constexpr std::string_view kSampleSessionName = "Werkzeug (mitgeliefertes Beispiel)";

}  // namespace samples
