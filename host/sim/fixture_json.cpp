#include "host/sim/fixture_json.h"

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

}  // namespace

json ParseFixtureJson(std::string_view text, std::string_view source) {
  Builder builder(source);
  json::sax_parse(text.begin(), text.end(), &builder);
  return builder.take();
}

}  // namespace host::sim
