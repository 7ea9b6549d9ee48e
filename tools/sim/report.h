#pragma once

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

// The JSON report of one run: outcome, boxes with answers, the error or what
// the check of a paste found, call log, references still held and the session
// after the run.
nlohmann::ordered_json RunReport(const app::RunResult& result,
                                 const std::vector<app::ScriptedDialogs::Shown>& boxes,
                                 const host::sim::Session& session);

}  // namespace tools
