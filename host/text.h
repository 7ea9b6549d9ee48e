#pragma once

#include <string>
#include <string_view>

// Texts travel as UTF-16, as the automation interface exchanges them; these
// convert at the program's edges (terminal, JSON files).
namespace host {

std::string ToUtf8(std::u16string_view text);
// Throws std::invalid_argument on malformed UTF-8.
std::u16string FromUtf8(std::string_view text);

}  // namespace host
