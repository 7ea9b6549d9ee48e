#pragma once

#include "app/dialogs.h"

namespace app {

// The dialog port over the system's modal message box (MessageBoxW), without
// an owner window. Every box gets its title: without one the system would
// caption it with its own "Error". Every box comes up in front of all other
// windows (CATIA's included) and asks for the foreground; that placement is
// this class's own and never part of a Box's style value.
class Win32Dialogs final : public Dialogs {
 public:
  // Returns the box's answer code. Throws host::Error with the system's error
  // when the box cannot be shown.
  int32_t show(const Box& box) override;
};

}  // namespace app
