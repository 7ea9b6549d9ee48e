// floor-client.exe: the least a late-bound client must ask of CATIA for one
// conversion, the baseline Gliederwerk.exe's COM binding is measured against
// (test-only; Windows and Wine).
//
//   floor-client.exe REPORT.json
//
// REPORT.json is the run report of `gliederwerk-sim FIXTURE --answers ok
// --json` for the fixture that the running CATIA (fake-catia.exe) holds.
// Attaches to "CATIA.Application" as Gliederwerk.exe does, then runs the
// program's own conversion over floor_client::Replay: the info box answered
// OK by script (no box is shown), every member call of the report's call log
// made in its order, each DISPID looked up once per interface, no type
// information read.
// Exit codes: 0 when the run converted with every call of the log; 1 when it
// left the log, failed or ended early (the reason on stderr); 2 for bad
// arguments or a report it cannot use.

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/main.h"
#include "bench/win/floor_binding.h"
#include "host/com/attach.h"
#include "host/com/message_filter.h"
#include "host/text.h"
#include "tools/sim/scripted_dialogs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: floor-client.exe REPORT.json\n", stderr);
    return 2;
  }
  std::vector<floor_client::LoggedCall> calls;
  try {
    calls = floor_client::ReadCallLog(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "floor-client: %s\n", error.what());
    return 2;
  }

  const host::com::Apartment apartment;
  const host::com::MessageFilterScope message_filter;
  floor_client::Replay replay(std::move(calls));
  app::ScriptedDialogs dialogs({app::Reply::kOk});
  const app::RunResult result = app::Main(
      [&replay](std::u16string_view class_name) {
        return replay.wrap(host::com::AttachHost(class_name));
      },
      dialogs);

  if (!replay.divergence().empty()) {
    std::fprintf(stderr, "floor-client: the run left the call log at %s\n",
                 replay.divergence().c_str());
    return 1;
  }
  if (result.outcome != app::Outcome::kConverted) {
    std::fprintf(stderr, "floor-client: the run did not convert");
    if (result.error) {
      std::fprintf(stderr, ": 0x%08lX %s", static_cast<unsigned long>(result.error->number()),
                   host::ToUtf8(result.error->description()).c_str());
    }
    std::fputs("\n", stderr);
    return 1;
  }
  if (replay.made() != replay.logged()) {
    std::fprintf(stderr, "floor-client: the run made %zu of the log's %zu calls\n", replay.made(),
                 replay.logged());
    return 1;
  }
  std::printf("floor-client: %zu member calls, %zu DISPID lookups\n", replay.made(),
              replay.interfaceMembers());
  return 0;
}
