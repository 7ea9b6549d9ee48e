#pragma once

#include <cstdint>
#include <string>

namespace app {

// One modal message box: title, prompt (lines separated by a single CR) and
// the system message box's style value (buttons | icon | default button).
struct Box {
  std::u16string title;
  std::u16string text;
  int32_t style = 0;
};

// The system message box's answer codes.
inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerYes = 6;

// Style value parts, as the system message box defines them.
namespace style {
inline constexpr int32_t kOk = 0x0;
inline constexpr int32_t kOkCancel = 0x1;
inline constexpr int32_t kYesNo = 0x4;
inline constexpr int32_t kButtonMask = 0xF;
inline constexpr int32_t kIconStop = 0x10;
inline constexpr int32_t kIconQuestion = 0x20;
inline constexpr int32_t kIconExclamation = 0x30;
inline constexpr int32_t kIconInformation = 0x40;
inline constexpr int32_t kIconMask = 0xF0;
inline constexpr int32_t kDefaultButton2 = 0x100;
}  // namespace style

// The dialog port: shows one box, blocks until the user answers and returns
// the answer code. Throws host::Error when the box cannot be shown.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual int32_t show(const Box& box) = 0;
};

// The answer a box gives when the user closes it (close button, Escape or
// end of input), as the system's box answers it: Cancel where the box has a
// Cancel button and on a Yes/No box (so closing never answers Yes),
// otherwise OK.
int32_t CloseAnswer(int32_t style);

}  // namespace app
