#include "convert/names.h"

#include <string>

#include "host/text.h"

namespace convert {
namespace {

constexpr std::u16string_view kPartExtension = u".CATPart";
constexpr char16_t kSeparator = u'_';

}  // namespace

std::u16string Trim(std::u16string_view name) {
  const auto first = name.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const auto last = name.find_last_not_of(u' ');
  return std::u16string(name.substr(first, last - first + 1));
}

std::u16string BaseName(std::u16string_view document_name) {
  auto position = document_name.find(kPartExtension);
  if (position == std::u16string_view::npos)
    position = host::FindIgnoringAsciiCase(document_name, kPartExtension);
  if (position == std::u16string_view::npos) return std::u16string(document_name);
  return std::u16string(document_name.substr(0, position));
}

std::u16string PartChildName(std::u16string_view body_name, std::u16string_view open_body_name) {
  std::u16string name(body_name);
  name += kSeparator;
  name += Trim(open_body_name);
  return name;
}

void PartNumbers::add(std::u16string_view number) { taken_.emplace(number); }

std::u16string PartNumbers::claimUnique(std::u16string_view wanted) {
  std::u16string name(wanted);
  if (taken_.insert(name).second) return name;
  int& suffix = next_suffix_.try_emplace(name, 2).first->second;
  for (;; ++suffix) {
    std::u16string candidate = name + kSeparator + host::DecimalText(suffix);
    if (taken_.insert(candidate).second) {
      ++suffix;
      return candidate;
    }
  }
}

}  // namespace convert
