#pragma once

#include <string>
#include <string_view>

#include "host/sim/session.h"

namespace tools {

// `text` in UTF-8 as the runner prints it: whole, with each character that a
// terminal would not show or that would break the line (a NUL, a CR, another
// control character) written as its JSON escape, as \u0000.
std::string Printable(std::u16string_view text);

// The session as CATIA's tree of a document would show it: every document
// that no product holds, with its products, parts, bodies and open bodies,
// every name Printable.
std::string SessionTree(const host::sim::Session& session);

}  // namespace tools
