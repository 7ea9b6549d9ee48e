#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Texts travel as UTF-16, as the automation interface exchanges them; these
// convert at the program's edges (terminal, JSON files).
namespace host {

// A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// Throws std::invalid_argument on malformed UTF-8: a stray or missing
// continuation byte, a truncated sequence, an overlong form, an encoded
// surrogate (U+D800..U+DFFF) or a code point above U+10FFFF.
std::u16string FromUtf8(std::string_view text);

// The decimal digits of `number`, with a leading "-" when it is negative.
std::u16string DecimalText(int64_t number);
// A 32-bit number as an HRESULT is written: "0x" and eight upper-case hex
// digits, "0x80004005".
std::u16string HexText(int32_t number);

// Comparisons that treat A-Z as a-z and every other code unit as itself, so
// that no locale and no other script changes what matches.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);
// The position of the first occurrence of `needle` in `text`, or npos.
size_t FindIgnoringAsciiCase(std::u16string_view text, std::u16string_view needle);

}  // namespace host
