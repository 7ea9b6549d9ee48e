#include "check/report_name.h"

#include "host/text.h"

namespace check {
namespace {

// `value` with at least `width` digits, zeros in front.
std::u16string Digits(int32_t value, size_t width) {
  std::u16string text = host::DecimalText(value);
  if (text.size() < width) text.insert(0, width - text.size(), u'0');
  return text;
}

}  // namespace

std::u16string ShownTime(const LocalTime& time) {
  return Digits(time.day, 2) + u"." + Digits(time.month, 2) + u"." + Digits(time.year, 4) + u" " +
         Digits(time.hour, 2) + u":" + Digits(time.minute, 2) + u":" + Digits(time.second, 2);
}

std::u16string ReportFileName(const LocalTime& started, int32_t n, std::u16string_view extension) {
  // Appended piece by piece: GCC 12's optimiser takes a chain of operator+
  // on short strings here for an overlapping copy (-Wrestrict).
  std::u16string name = u"Gliederwerk-Pruefung-";
  name += Digits(started.year, 4);
  name += u'-';
  name += Digits(started.month, 2);
  name += u'-';
  name += Digits(started.day, 2);
  name += u'-';
  name += Digits(started.hour, 2);
  name += Digits(started.minute, 2);
  name += Digits(started.second, 2);
  if (n > 1) {
    name += u'-';
    name += host::DecimalText(n);
  }
  name += extension;
  return name;
}

}  // namespace check
