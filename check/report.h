#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/design_mode.h"
#include "check/steps.h"
#include "host/error.h"
#include "host/sim/session.h"

namespace check {

// What the platform tells the report about itself.
struct Environment {
  std::u16string gliederwerkVersion;
  std::u16string windowsVersion;
  std::u16string started;  // the local date and time the check started, as the report shows it
};

// CATIA's SystemConfiguration.
struct CatiaVersion {
  int32_t version = 0;
  int32_t release = 0;
  int32_t servicePack = 0;
};

// One of CATIA's setting controllers as the check read it, each call
// optional: the controller that Item could not give, or its values.
struct ControllerSettings {
  std::u16string_view name;            // host::setting_controller
  std::optional<host::Error> missing;  // why Item gave no controller
  struct Value {
    std::u16string_view member;          // its member name (host/members.h)
    std::optional<bool> value;           // read as a Boolean
    std::optional<host::Error> failure;  // why it could not be read
    std::u16string other;                // what it read when it was no Boolean
  };
  std::vector<Value> values;
};

// Everything the report is made of.
struct ReportInput {
  Environment environment;
  std::optional<CatiaVersion> catia;
  std::optional<host::Error> catiaUnknown;  // why CATIA's version could not be read
  // The part infrastructure's controller and the cache's, in that order;
  // empty when they were not read.
  std::vector<ControllerSettings> settings;
  // What the check's start did with a HybridDesignMode that a check before
  // left changed; empty when no note was left.
  std::optional<DesignModeHeal> designModeHeal;
  // Set when the user's state could not be read: then nothing else ran.
  std::optional<host::Error> recordFailure;
  const StepsResult* expected = nullptr;  // the simulated CATIA's run
  const StepsResult* observed = nullptr;  // CATIA's run
  // The differing points whose answer a deviation of the simulated CATIA
  // gives (host/sim/README.md), by their index in Points(): the report's
  // JSON asks for these deviations, so that it loads as a session that acts
  // like this CATIA in their rows.
  std::vector<std::pair<size_t, host::sim::DeviationKey>> matchingDeviations;
};

struct Report {
  std::string text;  // UTF-8, lines ending in CR LF
  std::string json;  // UTF-8: the end state as a fixture, the observations under "check"
  int32_t points = 0;
  int32_t differing = 0;
  bool connectionLost = false;
};

Report MakeReport(const ReportInput& input);

// The median and the largest of `values`; 0 for none.
double Median(std::vector<double> values);

}  // namespace check
