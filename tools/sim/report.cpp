#include "tools/sim/report.h"

#include <algorithm>

#include "host/sim/fixture.h"
#include "host/text.h"
#include "tools/sim/tree.h"

namespace tools {

std::string_view OutcomeName(app::Outcome outcome) {
  switch (outcome) {
    case app::Outcome::kHostMissing:
      return "host-missing";
    case app::Outcome::kCancelled:
      return "cancelled";
    case app::Outcome::kWrongDocument:
      return "wrong-document";
    case app::Outcome::kConverted:
      return "converted";
    case app::Outcome::kStopped:
      return "stopped";
    case app::Outcome::kFailed:
      break;
  }
  return "failed";
}

std::string_view PasteFindingName(convert::PasteFinding::Kind kind) {
  switch (kind) {
    case convert::PasteFinding::Kind::kLostTwice:
      return "lost-twice";
    case convert::PasteFinding::Kind::kOpenBodies:
      return "open-bodies";
    case convert::PasteFinding::Kind::kElements:
      break;
  }
  return "elements";
}

std::vector<FaultNotFired> FaultsNotFired(const host::sim::Session& session) {
  std::vector<FaultNotFired> missed;
  const auto& faults = session.faults();
  for (size_t i = 0; i < faults.size(); ++i) {
    if (session.fired(i)) continue;
    const host::sim::Fault& fault = faults[i];
    missed.push_back({i, fault.member ? session.callsOf(*fault.member) : session.callCount()});
  }
  return missed;
}

std::vector<std::string> FaultNotes(const host::sim::Session& session) {
  std::vector<std::string> notes;
  const auto missed = FaultsNotFired(session);
  const auto& faults = session.faults();
  for (size_t i = 0; i < faults.size(); ++i) {
    const host::sim::Fault& fault = faults[i];
    const std::string place = "faults[" + std::to_string(i) + "]";
    const auto not_fired = std::find_if(missed.begin(), missed.end(),
                                        [i](const FaultNotFired& m) { return m.index == i; });
    if (not_fired != missed.end()) {
      const std::string calls =
          fault.member ? Printable(*fault.member) + " calls" : std::string("member calls");
      const std::string which =
          fault.member ? "call " + std::to_string(fault.call) + " of " + Printable(*fault.member)
                       : "member call " + std::to_string(fault.call);
      notes.push_back(place + " did not fire: it is for " + which + ", and the run made " +
                      std::to_string(not_fired->callsMade) + " " + calls);
    } else if (fault.kind == host::sim::Fault::Kind::kBusy) {
      // Only a server rejects a call as busy: in process the call is served.
      notes.push_back(place + " reached member call " + std::to_string(fault.call) +
                      ", but a busy fault is acted out only by the fake CATIA server");
    }
  }
  return notes;
}

nlohmann::ordered_json RunReport(const app::RunResult& result,
                                 const std::vector<app::ScriptedDialogs::Shown>& boxes,
                                 const host::sim::Session& session) {
  nlohmann::ordered_json shown = nlohmann::ordered_json::array();
  for (const auto& entry : boxes)
    shown.push_back({{"title", host::ToUtf8(entry.box.title)},
                     {"text", host::ToUtf8(entry.box.text)},
                     {"style", entry.box.style},
                     {"answer", entry.answer}});
  nlohmann::ordered_json error = nullptr;
  if (result.error)
    error = {{"number", result.error->number()},
             {"description", host::ToUtf8(result.error->description())}};
  nlohmann::ordered_json finding = nullptr;
  if (result.pasteFinding) {
    const convert::PasteFinding& found = *result.pasteFinding;
    finding = {
        {"kind", PasteFindingName(found.kind)},        {"openBody", host::ToUtf8(found.openBody)},
        {"partChild", host::ToUtf8(found.partChild)},  {"copiedElements", found.copiedElements},
        {"pastedOpenBodies", found.pasted.openBodies}, {"pastedElements", found.pasted.elements}};
  }
  nlohmann::ordered_json not_fired = nlohmann::ordered_json::array();
  for (const FaultNotFired& missed : FaultsNotFired(session)) {
    const host::sim::Fault& fault = session.faults()[missed.index];
    not_fired.push_back(
        {{"fault", missed.index},
         {"member", fault.member ? nlohmann::ordered_json(host::ToUtf8(*fault.member))
                                 : nlohmann::ordered_json(nullptr)},
         {"call", fault.call},
         {"callsMade", missed.callsMade}});
  }
  return {{"outcome", OutcomeName(result.outcome)},
          {"boxes", std::move(shown)},
          {"error", std::move(error)},
          {"pasteFinding", std::move(finding)},
          {"faultsNotFired", std::move(not_fired)},
          {"calls", host::sim::DumpCalls(session.calls())},
          {"liveReferences", session.liveReferences()},
          {"session", host::sim::DumpSession(session)}};
}

}  // namespace tools
