#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

// Reading the JSON of a fixture, stricter than JSON itself: no value is
// silently passed over, so an object that gives a key twice is refused.
namespace host::sim {

// Parses `text`; `source` names it in messages. Throws FixtureError for text
// that is not UTF-8 (a UTF-8 byte order mark may begin it), naming its first
// bad byte by line, column and offset, or UTF-16 by its byte order mark; for
// text that is not JSON, for a number JSON's values cannot hold (such as
// 1e999) and for a key given twice in one object, naming the place where
// reading stopped.
nlohmann::json ParseFixtureJson(std::string_view text, std::string_view source);

}  // namespace host::sim
