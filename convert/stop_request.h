#pragma once

namespace convert {

// A converting run can be asked to stop: on Windows by a second start of the
// program, in the simulated runs by the runner. The run asks at its check
// points only (before a body's component, and before every further open body
// of that body), so a stop never leaves a component without its part children.
class StopRequests {
 public:
  virtual ~StopRequests() = default;

  // Opened when the run starts converting and closed when it ends converting
  // (StopWindow): only in between can a stop be asked for.
  virtual void setOpen(bool open) = 0;

  // True once a stop has been asked for. Makes no host call.
  virtual bool requested() const = 0;
};

// The window in which a run can be stopped, open for the life of the object:
// from the moment the run starts converting to the moment it gives the
// display back, whether or not the display could be held.
class StopWindow {
 public:
  explicit StopWindow(StopRequests& requests) : requests_(requests) { requests_.setOpen(true); }
  StopWindow(const StopWindow&) = delete;
  StopWindow& operator=(const StopWindow&) = delete;
  ~StopWindow() { requests_.setOpen(false); }

  // True when a stop has been asked for while the window is open.
  bool requested() const { return requests_.requested(); }

 private:
  StopRequests& requests_;
};

}  // namespace convert
