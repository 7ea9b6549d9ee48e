#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace check {

// A local date and time, as the system gives it.
struct LocalTime {
  int32_t year = 0;
  int32_t month = 0;  // 1 to 12
  int32_t day = 0;    // 1 to 31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// "19.12.2026 08:30:05": the time as the report shows it.
std::u16string ShownTime(const LocalTime& time);

// The report's file name for a check started at `started`:
// "Gliederwerk-Pruefung-2026-12-19-083005.txt" for the extension ".txt";
// the `n`-th name tried (from 1) for a name that is taken gets "-n" before
// the extension from the second on.
std::u16string ReportFileName(const LocalTime& started, int32_t n, std::u16string_view extension);

}  // namespace check
