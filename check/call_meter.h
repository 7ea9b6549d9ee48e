#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/object.h"

namespace check {

// A kind of call: a member called so (read, put or method). A method whose
// first argument names a document kind ("Part", "Product") is a kind of its
// own for each: AddNewComponent("Part", …) makes a document, "Product" does
// not.
struct CallKindKey {
  std::u16string member;
  host::CallKind kind = host::CallKind::kGet;
  std::u16string documentKind;  // empty but for such a method
  bool operator==(const CallKindKey&) const = default;
};

// The calls of one kind that the meter timed.
struct CallKindTimes {
  CallKindKey key;
  size_t arguments = 0;              // how many its first call passed
  std::vector<double> milliseconds;  // each call's time, in the order made
  // The fewest calls of this kind from one open body's start to the next
  // one's: the calls that each open body makes. 0 when fewer than two open
  // bodies began.
  int64_t perOpenBody = 0;
};

// What the meter timed from CallMeter::startTiming to CallMeter::stopTiming.
struct CallTimes {
  double milliseconds = 0;           // from the start to the stop
  std::vector<CallKindTimes> kinds;  // in the order each kind was first called
  int64_t openBodies = 0;            // open bodies whose transfer began in between
  // The time between the calls in each span from one open body's start to
  // the next one's: what Gliederwerk itself took for each open body but the
  // last, whose span runs on into what the conversion does after its open
  // bodies. Empty when fewer than two open bodies began.
  std::vector<double> betweenCallsPerOpenBody;
};

// Counts the calls made through an application and through every object it
// hands out, and notes when each open body's transfer begins: the moment the
// conversion first shows that open body's progress in the status bar. Between
// startTiming and stopTiming it also times each call, by its kind. The objects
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

  // Begins timing each call, by its kind; what an earlier timing kept is
  // forgotten.
  void startTiming();
  // Ends the timing and hands over what it kept. Without a start: nothing.
  CallTimes stopTiming();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace check
