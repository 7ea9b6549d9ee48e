#include "app/dialogs.h"

namespace app {

int32_t CloseAnswer(int32_t box_style) {
  const int32_t buttons = box_style & style::kButtonMask;
  return buttons == style::kOkCancel || buttons == style::kYesNo ? kAnswerCancel : kAnswerOk;
}

}  // namespace app
