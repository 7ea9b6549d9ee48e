#include "app/boxes.h"

#include <string>

#include "app/texts.h"

namespace app {

Box HostMissingBox() {
  return {std::u16string(texts::kApplicationTitle), std::u16string(texts::kHostMissing),
          texts::kHostMissingStyle};
}

Box InfoBox() { return {std::u16string(texts::kInfoTitle), texts::InfoText(), texts::kInfoStyle}; }

int32_t ShowInfo(Dialogs& dialogs) { return dialogs.show(InfoBox()); }

Box WrongDocumentBox() {
  return {std::u16string(texts::kApplicationTitle), std::u16string(texts::kWrongDocument),
          texts::kWrongDocumentStyle};
}

Box PartPanelBox() {
  return {std::u16string(texts::kApplicationTitle), texts::PartPanelText(), texts::kPartPanelStyle};
}

Box ErrorReportBox(const host::Error& error, const std::optional<convert::Progress>& place) {
  return {std::u16string(texts::kApplicationTitle),
          texts::ErrorReportText(error.number(), error.description(),
                                 place ? texts::ShownPlace(*place) : std::u16string()),
          texts::kErrorReportStyle};
}

Box ErrorReportBox(const convert::PasteFinding& finding,
                   const std::optional<convert::Progress>& place) {
  return {std::u16string(texts::kApplicationTitle),
          texts::PasteReportText(finding, place ? texts::ShownPlace(*place) : std::u16string()),
          texts::kErrorReportStyle};
}

Box StoppedBox(int32_t transferred) {
  return {std::u16string(texts::kApplicationTitle), texts::StoppedText(transferred),
          texts::kStoppedStyle};
}

Box AlreadyRunningBox() {
  return {std::u16string(texts::kApplicationTitle), std::u16string(texts::kAlreadyRunning),
          texts::kAlreadyRunningStyle};
}

Box StopQuestionBox() {
  return {std::u16string(texts::kApplicationTitle), texts::StopQuestionText(),
          texts::kStopQuestionStyle};
}

}  // namespace app
