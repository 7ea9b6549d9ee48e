#pragma once

#include <string>

#include "check/design_mode.h"

namespace check {

// The check's note of the user's HybridDesignMode as a small file of its own,
// %LOCALAPPDATA%\Gliederwerk\Pruefung-HybridDesignMode.txt, one line
// "HybridDesignMode=true" or "=false". It is written whole before the check
// changes the value, so that a file of any other content (a write cut short)
// means the value was never changed, and reads as no note.
class FileDesignModeNote final : public DesignModeNote {
 public:
  std::optional<bool> read() override;
  void write(bool user_value) override;
  void remove() override;
};

}  // namespace check
