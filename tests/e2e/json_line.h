// Minimal JSON writer for the box driver's one-line answers (UTF-8 output).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace box_driver {

// UTF-16 (as Win32 returns it) to UTF-8.
std::string to_utf8(std::wstring_view text);

// A JSON string literal, quotes included. Control characters are escaped
// (\r stays \r, so a test sees exactly the line breaks the control holds).
std::string json_string(std::string_view utf8);

// Builds one JSON object, keys in insertion order.
class JsonObject {
 public:
  JsonObject& add(std::string_view key, std::string_view utf8_value);
  JsonObject& add(std::string_view key, long long value);
  JsonObject& add_raw(std::string_view key, std::string_view json);
  JsonObject& add_list(std::string_view key, const std::vector<std::string>& utf8_values);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view name);
  std::string body_;
};

}  // namespace box_driver
