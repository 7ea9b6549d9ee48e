#include "app/win/stop_events.h"

#include <gtest/gtest.h>

#include <string>

#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/text.h"

namespace app {
namespace {

using host::com::UniqueHandle;

// Names of the test's own, so that neither a running Gliederwerk nor another
// test case shares the events.
struct TestNames {
  std::wstring converting;
  std::wstring stop;
};

TestNames Names() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::wstring base = L"Local\\Gliederwerk.StopEventsTest.";
  base += host::com::WideView(host::FromUtf8(test->name()));
  base += L"." + std::to_wstring(GetCurrentProcessId());
  return {base + L".Converting", base + L".Stop"};
}

// The window opens and closes with the conversion; a request reaches the run
// only while it is open, and only through RequestStop.
TEST(StopEventsTest, ASecondStartSeesTheWindowAndItsRequestReachesTheRun) {
  const TestNames names = Names();
  EXPECT_FALSE(RunIsConverting(names.converting.c_str()));  // no run at all
  RequestStop(names.stop.c_str());                          // nobody to ask: nothing happens

  StopEvents run(names.converting.c_str(), names.stop.c_str());
  EXPECT_FALSE(RunIsConverting(names.converting.c_str()));  // at its info box, say
  EXPECT_FALSE(run.requested());

  run.setOpen(true);
  EXPECT_TRUE(RunIsConverting(names.converting.c_str()));
  EXPECT_FALSE(run.requested());
  RequestStop(names.stop.c_str());
  EXPECT_TRUE(run.requested());
  EXPECT_TRUE(run.requested());  // a request stays until the run has taken it

  run.setOpen(false);
  EXPECT_FALSE(RunIsConverting(names.converting.c_str()));
}

// A second start that kept the events open past the end of an earlier run
// (its question still on screen) leaves them set; the next run starts from
// unset all the same, and a request from before its window opened is void.
TEST(StopEventsTest, ANewRunStartsFromUnsetEvents) {
  const TestNames names = Names();
  const UniqueHandle kept_converting(CreateEventW(nullptr, TRUE, TRUE, names.converting.c_str()));
  const UniqueHandle kept_stop(CreateEventW(nullptr, TRUE, TRUE, names.stop.c_str()));
  ASSERT_TRUE(kept_converting);
  ASSERT_TRUE(kept_stop);
  {
    StopEvents run(names.converting.c_str(), names.stop.c_str());
    EXPECT_FALSE(RunIsConverting(names.converting.c_str()));
    EXPECT_FALSE(run.requested());
    RequestStop(names.stop.c_str());  // answered before the run converts
    run.setOpen(true);
    EXPECT_FALSE(run.requested());
    run.setOpen(true);  // converting, then ended without closing the window
  }
  // A run that ends closes its window.
  EXPECT_EQ(WaitForSingleObject(kept_converting.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
}  // namespace app
