#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/dialogs.h"
#include "app/main.h"
#include "check/design_mode.h"
#include "check/report.h"

// The site check: Gliederwerk tried on the site's own CATIA. It builds a
// test part of its own, converts it with Gliederwerk's code, probes each row
// of our model of CATIA that it can probe without risk, closes everything it
// made and writes a report, comparing each point with what the simulated
// CATIA gives for the same steps.
namespace check {

// Where the report goes: writes its text and its JSON beside each other and
// returns the text file's path as the user is shown it. Throws host::Error
// when they cannot be written.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual std::u16string write(const Report& report) = 0;
};

enum class Outcome { kHostMissing, kCancelled, kChecked, kConnectionLost, kReportFailed };

struct CheckResult {
  Outcome outcome = Outcome::kCancelled;
  std::optional<Report> report;
  std::u16string reportPath;
};

// The number of points the check probes.
int32_t PointCount();

// One whole check: attach, heal, info box, the two runs (the simulated
// CATIA's first, then CATIA's), the report and the closing box. `note` is
// the check's own note of the user's HybridDesignMode, kept while CATIA
// holds another value; the heal puts the value of a note left behind back.
// `clock` answers milliseconds since any fixed moment.
CheckResult Main(const app::AttachHost& attach, app::Dialogs& dialogs, ReportSink& sink,
                 DesignModeNote& note, const Environment& environment,
                 const std::function<double()>& clock);

}  // namespace check
