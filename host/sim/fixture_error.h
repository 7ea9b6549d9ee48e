#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// The errors of a fixture that cannot be loaded, and how their messages show
// the place of a fault and the names from the fixture: on one line, with
// nothing from the fixture that could cut or split it, and of bounded length.
namespace host::sim {

// A fixture that cannot be loaded; what() names the file and the place in it.
class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error "source: place: message" for the value at `place` of the fixture
// `source`; an empty place is the top level. A place of more than a few
// hundred characters is cut in its middle with "…".
FixtureError FixtureErrorAt(std::string_view source, std::string_view place,
                            std::string_view message);

// A place is the path of keys and indexes from the top level to a value, as
// documents[0].part.bodies[2].name. A key that is not a plain word (ASCII
// letters, digits and "_", not starting with a digit) is written as a quoted
// index, as ["a b"] or [""].
// Both extend the place they are given.
std::string KeyPlace(std::string place, std::string_view key);
std::string IndexPlace(std::string place, size_t index);

// `text` from a fixture as a message shows it: in quotes, with JSON's escapes
// (a NUL as \u0000, a line feed as \n, malformed UTF-8 as U+FFFD), cut after
// kShownNameChars characters of the escaped text with "…".
std::string Quoted(std::string_view text);
inline constexpr size_t kShownNameChars = 80;

// `text` with JSON's escapes but without the quotes, cut after `max_chars`
// characters of the escaped text with "…".
std::string Escaped(std::string_view text, size_t max_chars);

}  // namespace host::sim
