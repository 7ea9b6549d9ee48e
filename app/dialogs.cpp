#include "app/dialogs.h"

namespace app {

int32_t CloseAnswer(int32_t box_style) {
  return (box_style & style::kButtonMask) == style::kOkCancel ? kAnswerCancel : kAnswerOk;
}

}  // namespace app
