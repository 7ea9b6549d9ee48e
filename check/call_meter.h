#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/object.h"

namespace check {

// Counts the calls made through an application and through every object it
// hands out, and notes when each open body's transfer begins: the moment the
// conversion first shows that open body's progress in the status bar. The objects
// it hands out are stand-ins for the host's; an object passed back as an
// argument reaches the host as the host's own.
class CallMeter {
 public:
  // `clock` answers milliseconds since any fixed moment.
  explicit CallMeter(std::function<double()> clock);

  // A stand-in for `object` whose calls are counted.
  host::Ref wrap(host::Ref object) const;

  // Member calls so far.
  int64_t calls() const;
  // The moments at which an open body's transfer began, in order.
  const std::vector<double>& openBodyStarts() const;
  double now() const;
  // Forgets the moments noted so far.
  void clearOpenBodyStarts();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace check
