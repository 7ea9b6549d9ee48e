#include "tools/sim/report.h"

#include "host/sim/fixture.h"
#include "host/text.h"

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
  return {{"outcome", OutcomeName(result.outcome)},
          {"boxes", std::move(shown)},
          {"error", std::move(error)},
          {"pasteFinding", std::move(finding)},
          {"calls", host::sim::DumpCalls(session.calls())},
          {"liveReferences", session.liveReferences()},
          {"session", host::sim::DumpSession(session)}};
}

}  // namespace tools
