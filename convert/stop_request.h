#pragma once

#include <cstdint>
#include <optional>

namespace convert {

// A converting run can be asked to stop: on Windows by a second start of the
// program, in the simulated runs by the runner. The run asks at its check
// points only (before a body's component, and before every further open body
// of that body), so a stop never leaves a component without its part children.
class StopRequests {
 public:
  virtual ~StopRequests() = default;

  // Opened when the run starts converting and closed when it has given the
  // display back: only in between can a stop be asked for.
  virtual void setOpen(bool open) = 0;

  // True when a stop has been asked for, now that `transferred` open bodies
  // of this run are in their part children. Makes no host call.
  virtual bool requested(int32_t transferred) const = 0;
};

// Stops once `limit` open bodies have been transferred (0: at the first check
// point); without a limit, never.
class StopAfter final : public StopRequests {
 public:
  explicit StopAfter(std::optional<int32_t> limit = std::nullopt) : limit_(limit) {}
  void setOpen(bool) override {}
  bool requested(int32_t transferred) const override { return limit_ && transferred >= *limit_; }

 private:
  std::optional<int32_t> limit_;
};

}  // namespace convert
