#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace check {

// What one probe saw: labelled texts in the order it saw them. Two
// observations agree when their texts do.
class Observation {
 public:
  void note(std::u16string_view label, std::u16string_view value) {
    items_.emplace_back(label, value);
  }
  bool empty() const { return items_.empty(); }
  // "label: value", one item a line.
  std::u16string text() const {
    std::u16string out;
    for (const auto& [label, value] : items_) {
      if (!out.empty()) out += u'\n';
      out += label + u": " + value;
    }
    return out;
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> items_;
};

// A name as CATIA numbers its new documents and products, with each run of
// digits written "<n>": "Part12.CATPart" is "Part<n>.CATPart". The numbers
// depend on what the session made before; the form does not.
inline std::u16string NumberedForm(std::u16string_view name) {
  std::u16string out;
  for (size_t i = 0; i < name.size();) {
    if (name[i] >= u'0' && name[i] <= u'9') {
      while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') ++i;
      out += u"<n>";
    } else {
      out += name[i++];
    }
  }
  return out;
}

}  // namespace check
