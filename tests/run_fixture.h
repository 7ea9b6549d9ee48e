#pragma once

#include <string>
#include <vector>

#include "app/main.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "session_builder.h"
#include "tools/sim/scripted_dialogs.h"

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
    names.push_back(host::ToUtf8(call.on) + "." + host::ToUtf8(call.member));
  }
  return names;
}

}  // namespace testing_support
