#include "host/sim/fixture_json.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/sim/fixture_error.h"

namespace host::sim {
namespace {

using nlohmann::json;

// The library's message without its "[json.exception.parse_error.101] ".
std::string_view Reason(const json::exception& error) {
  std::string_view what = error.what();
  if (const size_t end = what.find("] "); what.starts_with("[json.exception.") && end != what.npos)
    what.remove_prefix(end + 2);
  return what;
}

// How much of the library's message shows: it repeats what it has read.
constexpr size_t kShownReasonChars = 200;

// Builds the value that the parser reads, knowing at every step the place
// that it reads. (The library's own parser callback would do, but it looks
// through the whole enclosing array after every object: quadratic time for
// a part of many bodies.)
class Builder final : public json::json_sax_t {
 public:
  explicit Builder(std::string_view source) : source_(source) {}

  json take() { return std::move(root_); }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t&) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(std::move(value)); }

  bool start_object(size_t) override { return open(json::object(), false); }
  bool start_array(size_t) override { return open(json::array(), true); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& key) override {
    Level& level = levels_.back();
    level.key = std::move(key);
    level.has_key = true;
    // Every earlier member is in the object already.
    if (level.value->contains(level.key))
      throw FixtureErrorAt(source_, place(), "a key given twice");
    return true;
  }

  bool parse_error(size_t, const std::string&, const json::exception& error) override {
    throw FixtureErrorAt(source_, place(),
                         "not JSON: " + Escaped(Reason(error), kShownReasonChars));
  }

 private:
  struct Level {
    json* value;  // the open object or array
    bool array = false;
    size_t index = 0;      // an array's: the element being read
    bool has_key = false;  // an object's: between a key and the end of its value
    std::string key;
  };

  // The place of the value being read.
  std::string place() const {
    std::string place;
    for (const Level& level : levels_) {
      if (level.array) {
        place = IndexPlace(std::move(place), level.index);
      } else if (level.has_key) {
        place = KeyPlace(std::move(place), level.key);
      }
    }
    return place;
  }

  // Puts `value` where the parser stands and returns where it lies. An open
  // object or array is the last member of its parent, so it does not move
  // until it is closed.
  json* put(json value) {
    if (levels_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Level& level = levels_.back();
    if (level.array) {
      level.value->push_back(std::move(value));
      return &level.value->back();
    }
    return &((*level.value)[level.key] = std::move(value));
  }

  // The value at the place is read to its end.
  void done() {
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.array) {
      ++level.index;
    } else {
      level.has_key = false;
    }
  }

  bool add(json value) {
    put(std::move(value));
    done();
    return true;
  }
  bool open(json value, bool array) {
    json* opened = put(std::move(value));
    Level& level = levels_.emplace_back();
    level.value = opened;
    level.array = array;
    return true;
  }
  bool close() {
    levels_.pop_back();
    done();
    return true;
  }

  std::string_view source_;
  json root_;
  std::vector<Level> levels_;
};

// The offset of the first byte that does not begin well-formed UTF-8
// (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF), or
// of the first NUL byte, which no JSON text holds but UTF-16 holds in most
// characters; npos when there is none.
size_t FirstBadByte(std::string_view text) {
  const auto byte = [text](size_t at) { return static_cast<unsigned char>(text[at]); };
  size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = byte(at);
    if (lead == 0) return at;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return at;
    }
    for (size_t i = 1; i < length; ++i) {
      if (at + i == text.size()) return at;
      const unsigned char next = byte(at + i);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return at;
    }
    at += length;
  }
  return std::string_view::npos;
}

// Refuses text that is not UTF-8, saying where its first bad byte is: line
// and column (in characters) from 1, and the byte's offset from 0. The
// message names no place of the JSON, which is not read yet.
void RequireUtf8(std::string_view text, std::string_view source) {
  const bool utf16 = text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
  const size_t bad = utf16 ? 0 : FirstBadByte(text);
  if (bad == std::string_view::npos) return;
  if (utf16)
    throw FixtureError(std::string(source) + ": " +
                       "not UTF-8 but UTF-16 (it begins with UTF-16's byte order mark): a "
                       "fixture must be UTF-8");
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < bad; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  char shown[5];
  std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned char>(text[bad]));
  std::string message = "not UTF-8: a fixture must be UTF-8; the first bad byte is " +
                        std::string(shown) + ", at line " + std::to_string(line) + ", column " +
                        std::to_string(column) + " (byte offset " + std::to_string(bad) + ")";
  message += text[bad] == '\0' ? ": a NUL byte, as UTF-16 has in most characters"
                               : ": is the file in Windows-1252 or another code page?";
  throw FixtureError(std::string(source) + ": " + message);
}

}  // namespace

json ParseFixtureJson(std::string_view text, std::string_view source) {
  RequireUtf8(text, source);
  Builder builder(source);
  json::sax_parse(text.begin(), text.end(), &builder);
  return builder.take();
}

}  // namespace host::sim
