#pragma once

#include <vector>

#include "app/main.h"
#include "app/scripted_dialogs.h"
#include "host/sim/session.h"
#include "session_builder.h"

namespace testing_support {

struct Run {
  app::RunResult result;
  std::vector<app::ScriptedDialogs::Shown> boxes;
};

// One whole run of Main against `session`, the boxes answered by `replies`.
inline Run RunMain(host::sim::Session& session,
                   std::vector<app::Reply> replies = {app::Reply::kOk}) {
  app::ScriptedDialogs dialogs(std::move(replies));
  app::RunResult result = app::Main(AttachTo(session), dialogs);
  return {std::move(result), dialogs.shown()};
}

// The members called, in order, as "Type.Member".
inline std::vector<std::string> CallNames(const host::sim::Session& session, size_t from = 0) {
  std::vector<std::string> names;
  for (size_t i = from; i < session.calls().size(); ++i) {
    const auto& call = session.calls()[i];
    std::string name;
    for (char16_t c : call.on) name += static_cast<char>(c);
    name += '.';
    for (char16_t c : call.member) name += static_cast<char>(c);
    names.push_back(name);
  }
  return names;
}

}  // namespace testing_support
