#include "json_line.h"

#include <windows.h>

#include <cstdio>

namespace box_driver {

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int wide_len = static_cast<int>(text.size());
  const int len =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_len, out.data(), len, nullptr, nullptr);
  return out;
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", byte);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void JsonObject::key(std::string_view name) {
  if (!body_.empty()) body_ += ", ";
  body_ += json_string(name);
  body_ += ": ";
}

JsonObject& JsonObject::add(std::string_view name, std::string_view utf8_value) {
  key(name);
  body_ += json_string(utf8_value);
  return *this;
}

JsonObject& JsonObject::add(std::string_view name, long long value) {
  key(name);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::add_raw(std::string_view name, std::string_view json) {
  key(name);
  body_ += json;
  return *this;
}

JsonObject& JsonObject::add_list(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  body_ += "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ", ";
    body_ += json_string(values[i]);
  }
  body_ += "]";
  return *this;
}

}  // namespace box_driver
