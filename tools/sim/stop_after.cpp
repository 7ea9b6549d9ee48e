#include "tools/sim/stop_after.h"

#include "host/members.h"

namespace tools {

bool StopAfter::requested() const {
  if (!limit_) return false;
  const auto& calls = session_.calls();
  for (; counted_ < calls.size(); ++counted_) {
    const host::sim::CallRecord& call = calls[counted_];
    if (call.on == host::kind::kSelection && call.member == host::member::kPaste) ++pastes_;
  }
  return pastes_ >= *limit_;
}

}  // namespace tools
