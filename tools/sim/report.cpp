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
  return {{"outcome", OutcomeName(result.outcome)},
          {"boxes", std::move(shown)},
          {"error", std::move(error)},
          {"calls", host::sim::DumpCalls(session.calls())},
          {"liveReferences", session.liveReferences()},
          {"session", host::sim::DumpSession(session)}};
}

}  // namespace tools
