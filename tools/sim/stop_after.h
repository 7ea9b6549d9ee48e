#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "convert/stop_request.h"
#include "host/sim/session.h"

namespace tools {

// The runner's --stop-after K: a stop is asked for from the moment K open
// bodies of the run are in their part children (0: at the first check point);
// without a limit, never. It keeps the count itself, from the session's call
// log: each open body transferred is one part child, made by one
// Products.AddNewComponent of a part (a lost paste is pasted again into the
// same part child). At a check point, every part child made is pasted and
// checked.
class StopAfter final : public convert::StopRequests {
 public:
  StopAfter(const host::sim::Session& session, std::optional<int32_t> limit)
      : session_(session), limit_(limit) {}
  void setOpen(bool) override {}
  bool requested() const override;

 private:
  const host::sim::Session& session_;
  std::optional<int32_t> limit_;
  // The part children made among the first `counted_` calls of the log.
  mutable size_t counted_ = 0;
  mutable int32_t part_children_ = 0;
};

}  // namespace tools
