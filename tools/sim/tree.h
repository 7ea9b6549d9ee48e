#pragma once

#include <string>

#include "host/sim/session.h"

namespace tools {

// The session as CATIA's tree of a document would show it: every document
// that no product holds, with its products, parts, bodies and open bodies.
std::string SessionTree(const host::sim::Session& session);

}  // namespace tools
