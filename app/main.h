#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "app/dialogs.h"
#include "convert/paste_check.h"
#include "convert/stop_request.h"
#include "host/error.h"
#include "host/object.h"

namespace app {

// Finds the running host registered under an automation class name and
// returns its application object; never starts one. Throws host::Error (or
// returns an empty Ref) when none runs.
using AttachHost = std::function<host::Ref(std::u16string_view class_name)>;

enum class Outcome { kHostMissing, kCancelled, kWrongDocument, kConverted, kStopped, kFailed };

struct RunResult {
  Outcome outcome = Outcome::kFailed;
  // For kFailed, one of the two: the error that ended the run, or what the
  // check of a paste found when CATIA reported no error.
  std::optional<host::Error> error;
  std::optional<convert::PasteFinding> pasteFinding;
};

// One whole run: attach, heal, info dialog, document check, the part options
// (a box when CATIA shows a panel for every new part), conversion. The
// only place that catches errors and reports them to the user. The conversion
// asks `stop_requests` at its check points whether to stop.
RunResult Main(const AttachHost& attach, Dialogs& dialogs, convert::StopRequests& stop_requests);

// A run that no one can ask to stop.
RunResult Main(const AttachHost& attach, Dialogs& dialogs);

// The error that an exception other than host::Error and PasteNotTrusted
// stands for, as the error report gives it: a lack of memory as
// E_OUTOFMEMORY, any other as E_UNEXPECTED with its text, every byte outside
// ASCII shown as "?".
host::Error ExceptionError(const std::exception& exception);

}  // namespace app
