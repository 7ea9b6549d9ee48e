#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/com/unique_any.h"
#include "host/sim/session.h"

namespace fake_catia {

// What the served application's SystemService starts: each command line with
// CreateProcess, without waiting for the program, as CATIA's
// ExecuteBackgroundProcessus does. It keeps each started process's handle, so
// that the report can say how the program ended.
class BackgroundStarter final : public host::sim::ProcessStarter {
 public:
  struct Started {
    std::u16string command_line;
    host::com::UniqueHandle process;
  };

  // Throws host::Error with the system's error as an HRESULT when the
  // command line cannot be started.
  void start(const std::u16string& command_line) override;

  const std::vector<Started>& started() const { return started_; }

 private:
  std::vector<Started> started_;
};

}  // namespace fake_catia
