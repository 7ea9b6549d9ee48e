#include "tools/sim/stop_after.h"

#include "host/members.h"

namespace tools {

bool StopAfter::requested() const {
  if (!limit_) return false;
  const auto& calls = session_.calls();
  for (; counted_ < calls.size(); ++counted_) {
    const host::sim::CallRecord& call = calls[counted_];
    if (call.on == host::kind::kProducts && call.member == host::member::kAddNewComponent &&
        !call.args.empty() &&
        call.args[0] == host::sim::CallArg(std::u16string(host::document_kind::kPart)))
      ++part_children_;
  }
  return part_children_ >= *limit_;
}

}  // namespace tools
