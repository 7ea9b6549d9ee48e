#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main.h"
#include "host/sim/session.h"
#include "tools/sim/scripted_dialogs.h"

namespace tools {

std::string_view OutcomeName(app::Outcome outcome);
// "lost-twice", "open-bodies" or "elements".
std::string_view PasteFindingName(convert::PasteFinding::Kind kind);

// A planned fault whose call the run never made: faults[index] of the
// fixture, and how many calls the run made that the fault counts (of its
// member, or member calls in all).
struct FaultNotFired {
  size_t index;
  int64_t callsMade;
};
// The faults of the session that did not fire, in the fixture's order.
std::vector<FaultNotFired> FaultsNotFired(const host::sim::Session& session);
// The runner's line about each fault that the run in process reached but
// cannot act out or never fired, for standard error: "faults[1] did not
// fire: ...".
std::vector<std::string> FaultNotes(const host::sim::Session& session);

// The JSON report of one run: outcome, boxes with answers, the error or what
// the check of a paste found, the faults that did not fire, call log,
// references still held and the session after the run.
nlohmann::ordered_json RunReport(const app::RunResult& result,
                                 const std::vector<app::ScriptedDialogs::Shown>& boxes,
                                 const host::sim::Session& session);

}  // namespace tools
