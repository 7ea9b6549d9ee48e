#include "app/win/stop_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/com/wide.h"
#include "host/text.h"

namespace app {
namespace {

// A name of the test's own, so that neither a running Gliederwerk nor another
// test case shares the state or the events.
std::wstring Name() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::wstring name = L"Local\\Gliederwerk.StopEventsTest.";
  name += host::com::WideView(host::FromUtf8(test->name()));
  return name + L"." + std::to_wstring(GetCurrentProcessId());
}

// The window opens and closes with the conversion; a second start finds the
// run only while it is open, and its request reaches the run.
TEST(StopEventsTest, ASecondStartSeesTheWindowAndItsRequestReachesTheRun) {
  const std::wstring name = Name();
  EXPECT_FALSE(ConvertingRun(name).found());  // no run at all
  ConvertingRun(name).requestStop();          // nobody to ask: nothing happens

  StopEvents run(name);
  ASSERT_NE(run.run(), 0);
  EXPECT_FALSE(ConvertingRun(name).found());  // at its info box, say
  EXPECT_FALSE(run.requested());

  run.setOpen(true);
  const ConvertingRun second(name);
  EXPECT_TRUE(second.found());
  EXPECT_FALSE(run.requested());
  second.requestStop();
  EXPECT_TRUE(run.requested());
  EXPECT_TRUE(run.requested());  // a request stays until the run has taken it

  run.setOpen(false);
  EXPECT_FALSE(ConvertingRun(name).found());
}

// The answer of a second start goes to the run it asked about: when that run
// has ended and the next one converts by the time the user says yes, the next
// one goes on; a second start that asks the next one stops it.
TEST(StopEventsTest, TheAnswerStopsOnlyTheRunItAskedAbout) {
  const std::wstring name = Name();
  std::optional<ConvertingRun> asked_first;
  int64_t first_number = 0;
  {
    StopEvents first(name);
    first_number = first.run();
    first.setOpen(true);
    asked_first.emplace(name);  // the question is on screen
    ASSERT_TRUE(asked_first->found());
    first.setOpen(false);
  }  // the first run ends while the question is open

  StopEvents next(name);
  EXPECT_NE(next.run(), first_number);
  next.setOpen(true);
  asked_first->requestStop();  // "Ja", too late for the first run
  EXPECT_FALSE(next.requested());

  const ConvertingRun asked_next(name);
  ASSERT_TRUE(asked_next.found());
  asked_next.requestStop();
  EXPECT_TRUE(next.requested());
}

// A request made while the run was not converting is void, and a run starts
// unset even when an earlier run left the state saying it converts (a run
// killed in its window, while a second start kept the state open).
TEST(StopEventsTest, ANewRunStartsFromUnsetState) {
  const std::wstring name = Name();
  // The earlier run is killed in its window: it never closes it, and its
  // object is never destroyed (leaked on purpose, its handles open until this
  // test program ends), so the state still names it as converting.
  StopEvents* const killed = new StopEvents(name);
  ASSERT_NE(killed->run(), 0);
  killed->setOpen(true);
  const ConvertingRun kept(name);
  ASSERT_TRUE(kept.found());

  StopEvents run(name);
  EXPECT_NE(run.run(), killed->run());
  EXPECT_FALSE(ConvertingRun(name).found());
  EXPECT_FALSE(run.requested());
  kept.requestStop();  // answered before this run converts
  run.setOpen(true);
  EXPECT_FALSE(run.requested());
}

// A run ends its window when it ends, also without closing it itself.
TEST(StopEventsTest, ARunThatEndsClosesItsWindow) {
  const std::wstring name = Name();
  std::optional<StopEvents> run(std::in_place, name);
  run->setOpen(true);
  const ConvertingRun second(name);  // keeps the state open past the run
  EXPECT_TRUE(ConvertingRun(name).found());
  run.reset();
  EXPECT_FALSE(ConvertingRun(name).found());
}

}  // namespace
}  // namespace app
