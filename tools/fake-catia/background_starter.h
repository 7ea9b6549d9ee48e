#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/com/unique_any.h"
#include "host/sim/session.h"

namespace fake_catia {

// A program to start and the arguments it is to see.
struct BackgroundCommand {
  std::u16string path;
  std::vector<std::u16string> arguments;
  bool operator==(const BackgroundCommand&) const = default;
};

// The one argument of ExecuteBackgroundProcessus read as CATIA's reference
// describes it (SystemService, both Execute methods): the executable's path
// and its arguments, where a path that contains blanks "must" be enclosed in
// the simple quote character, as in "'C:\Program Files\myApp\myApp.exe' myArg".
// So a leading '...' is the path and the rest after a blank its arguments;
// without a leading simple quote the path runs to the first blank. Double
// quotes mean nothing here: they are part of the path.
//
// Our model, where the reference is silent: a blank is U+0020; the arguments
// are read as the path is (separated by blanks, runs of blanks count as one,
// an argument in simple quotes may hold blanks); nothing is trimmed, so a
// leading blank leaves the path empty. Nothing for a text that cannot be read
// so: an empty path, a simple quote that is not closed, or one that is closed
// and followed by anything but a blank or the end.
std::optional<BackgroundCommand> ReadBackgroundCommand(std::u16string_view text);

// The command line for CreateProcess under which the started program sees
// `command.arguments` exactly as they are, split by the rules of the C runtime
// and CommandLineToArgvW: the path first, in double quotes, then each argument,
// quoted and with its backslashes doubled where those rules need it.
std::u16string ChildCommandLine(const BackgroundCommand& command);

// What the served application's SystemService starts: the program that
// ReadBackgroundCommand finds in each command line, with CreateProcess and
// without waiting for it, as CATIA's ExecuteBackgroundProcessus does. It keeps
// each started process's handle, so that the report can say how it ended.
class BackgroundStarter final : public host::sim::ProcessStarter {
 public:
  struct Started {
    std::u16string command_line;  // as the client passed it
    BackgroundCommand command;
    uint32_t process_id = 0;
    host::com::UniqueHandle process;
  };

  // Throws host::Error when nothing can be started: E_INVALIDARG for a command
  // line that ReadBackgroundCommand cannot read, the system's error as an
  // HRESULT for a path that names no program. The path goes to CreateProcess
  // as the program's name as it stands: unlike CATIA, which the reference lets
  // find a program on PATH by its name, the fake searches nowhere. Answers the
  // started process's id: not 0, and different from start to start.
  int32_t start(const std::u16string& command_line) override;

  const std::vector<Started>& started() const { return started_; }

 private:
  std::vector<Started> started_;
};

}  // namespace fake_catia
