#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <string>

#include "check/report_name.h"
#include "check/site_check.h"

namespace check {

// Writes the report into the user's Documents folder (the Windows known
// folder; under Wine the prefix's): Gliederwerk-Pruefung-<date>-<time>.txt,
// UTF-8 with a byte order mark and CR LF line ends for Notepad, and the JSON
// beside it (.json, UTF-8 without a mark), both named after the local time
// `started`. A name that is taken gets "-2", "-3", ... before its extension.
class DocumentsFolderSink final : public ReportSink {
 public:
  explicit DocumentsFolderSink(const SYSTEMTIME& started) : started_(started) {}
  std::u16string write(const Report& report) override;

 private:
  SYSTEMTIME started_;
};

// The system's local time in the check's own form.
LocalTime LocalTimeOf(const SYSTEMTIME& time);
// "19.12.2026 08:30:05": the local time as the report shows it.
std::u16string ShownTime(const SYSTEMTIME& time);
// The running Windows' version, "10.0.19045", as the system reports it.
std::u16string WindowsVersion();

}  // namespace check
