#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/call_meter.h"
#include "check/design_mode.h"
#include "check/observation.h"
#include "host/error.h"
#include "host/object.h"

namespace check {

// What the conversion of the test part leaves for the report and for the
// probes after it.
struct ConversionRecord {
  host::Ref productDocument;  // empty until the skeleton made it
  // The milliseconds each open body's transfer took, in order.
  std::vector<double> openBodyMilliseconds;
  int64_t calls = 0;  // member calls from the conversion's first to its last
  CallTimes times;    // the conversion's calls timed by their kind
  // The documents open after the conversion that were not before it.
  std::vector<std::u16string> documents;
};

// What a probe works with: the application (counted by `meter`) and what the
// conversion left; the note of the user's HybridDesignMode and what the
// probes did with it.
struct ProbeEnv {
  host::Ref application;
  CallMeter& meter;
  ConversionRecord conversion;
  DesignModeNote& note;
  std::vector<DesignModeSwitch> designModes;
};

// One point of the check: a row of the report. `run` notes what CATIA
// answers; the same function run on the simulated CATIA gives what is
// expected. An error ends the probe and is noted by the caller.
struct Point {
  std::string_view id;         // the point's name in the report's JSON
  std::u16string_view title;   // its line in the report
  std::string_view deviation;  // the fixture's "deviations" key that makes the sim differ here
  void (*run)(ProbeEnv& env, Observation& seen);
};

// The error a call fails with; nothing when it does not fail. A lost
// connection is no answer of CATIA's: it is thrown on, and ends the probe or
// the read.
std::optional<host::Error> FailureOf(const std::function<void()>& call);

// Every point, in the order the check runs them: the conversion of the test
// part first, the closing of its product document last.
const std::vector<Point>& Points();

// A row of CATIA's behaviour that the check leaves alone, and why.
struct NotProbed {
  std::string_view id;
  std::u16string_view title;
  std::u16string_view why;
};
const std::vector<NotProbed>& NotProbedPoints();

}  // namespace check
