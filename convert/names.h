#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// The name rules of the conversion. Comparisons are exact, code unit by code
// unit, with no locale rules.
namespace convert {

// Removes leading and trailing spaces (U+0020) and nothing else.
std::u16string Trim(std::u16string_view name);

// The root product's name: the part document's name before its first
// ".CATPart"; failing that, before the first ".CATPart" in any letter case;
// failing that, the whole name.
std::u16string BaseName(std::u16string_view document_name);

// The part child of an open body: body name, "_", trimmed open-body name.
std::u16string PartChildName(std::u16string_view body_name, std::u16string_view open_body_name);

// The part numbers given in one run. CATIA wants every part number of an
// assembly to be its own, and a part child's name must reach its own part
// through the lookup by name, so no number may repeat one given before.
class PartNumbers {
 public:
  void add(std::u16string_view number);
  // `wanted` when it is not taken yet, otherwise `wanted` + "_2", "_3", ...
  // (the first that is free); the result is recorded as taken.
  std::u16string claimUnique(std::u16string_view wanted);

 private:
  std::unordered_set<std::u16string> taken_;
  // Where the search for a free suffix resumes, per wanted name, so that many
  // equal names cost no more than a few.
  std::unordered_map<std::u16string, int> next_suffix_;
};

}  // namespace convert
