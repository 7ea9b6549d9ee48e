#include "convert/progress.h"

#include "host/text.h"

namespace convert {
namespace {

constexpr std::u16string_view kHowToStop = u" \u2013 zum Anhalten Gliederwerk erneut starten";

}  // namespace

std::u16string PlaceText(const Progress& progress) {
  return u"K\u00f6rper " + host::DecimalText(progress.body) + u" von " +
         host::DecimalText(progress.bodies) + u" (" + progress.bodyName +
         u"), offener K\u00f6rper " + host::DecimalText(progress.openBody) + u" von " +
         host::DecimalText(progress.openBodies);
}

std::u16string ProgressText(const Progress& progress) {
  return std::u16string(kProgressPrefix) + PlaceText(progress) + std::u16string(kHowToStop);
}

}  // namespace convert
