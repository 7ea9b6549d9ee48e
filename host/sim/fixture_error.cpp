#include "host/sim/fixture_error.h"

#include <nlohmann/json.hpp>

namespace host::sim {
namespace {

constexpr std::string_view kEllipsis = "…";
// A longer place keeps this many bytes at its start and as many at its end.
constexpr size_t kPlaceEndBytes = 120;

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The length of the first `chars` characters of UTF-8 `text`, or of all of it.
size_t PrefixLength(std::string_view text, size_t chars) {
  size_t end = 0;
  for (size_t counted = 0; end < text.size() && counted < chars; ++counted) {
    ++end;
    while (end < text.size() && IsContinuationByte(text[end])) ++end;
  }
  return end;
}

// The length of one unit of escaped text at `at`: an escape sequence or one
// UTF-8 character.
size_t UnitLength(std::string_view escaped, size_t at) {
  if (escaped[at] == '\\') return escaped[at + 1] == 'u' ? 6 : 2;
  size_t end = at + 1;
  while (end < escaped.size() && IsContinuationByte(escaped[end])) ++end;
  return end - at;
}

bool IsPlainWord(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (const char c : key) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

FixtureError FixtureErrorAt(std::string_view source, std::string_view place,
                            std::string_view message) {
  std::string shown(place.empty() ? "top level" : place);
  if (shown.size() > 2 * kPlaceEndBytes + kEllipsis.size()) {
    size_t head = kPlaceEndBytes;
    while (IsContinuationByte(shown[head])) --head;
    size_t tail = shown.size() - kPlaceEndBytes;
    while (IsContinuationByte(shown[tail])) ++tail;
    shown = shown.substr(0, head) + std::string(kEllipsis) + shown.substr(tail);
  }
  return FixtureError(std::string(source) + ": " + shown + ": " + std::string(message));
}

std::string KeyPlace(std::string place, std::string_view key) {
  if (!IsPlainWord(key)) return std::move(place) + "[" + Quoted(key) + "]";
  if (!place.empty()) place += '.';
  return std::move(place) + std::string(key);
}

std::string IndexPlace(std::string place, size_t index) {
  return std::move(place) + "[" + std::to_string(index) + "]";
}

std::string Quoted(std::string_view text) {
  // Appended, not "\"" + Escaped(...): GCC 12 warns wrongly of an overlap
  // (-Wrestrict) when it inlines the operator+ that inserts at the front.
  std::string quoted = "\"";
  quoted += Escaped(text, kShownNameChars);
  quoted += '"';
  return quoted;
}

std::string Escaped(std::string_view text, size_t max_chars) {
  // No character escapes to less than one, so the first `max_chars`
  // characters of `text` are all that can show.
  const size_t taken = PrefixLength(text, max_chars);
  const std::string dumped = nlohmann::json(std::string(text.substr(0, taken)))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string_view escaped = std::string_view(dumped).substr(1, dumped.size() - 2);
  size_t end = 0;
  for (size_t chars = 0; end < escaped.size();) {
    const size_t length = UnitLength(escaped, end);
    const size_t width = escaped[end] == '\\' ? length : 1;
    if (chars + width > max_chars) break;
    chars += width;
    end += length;
  }
  std::string shown(escaped.substr(0, end));
  if (end < escaped.size() || taken < text.size()) shown += kEllipsis;
  return shown;
}

}  // namespace host::sim
