#include "app/win/run_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/com/unique_any.h"
#include "host/com/wide.h"
#include "host/text.h"

namespace app {
namespace {

using host::com::UniqueHandle;

// A name of the test's own, so that neither a running Gliederwerk nor another
// test case shares the lock.
std::wstring TestLockName() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::wstring name = L"Local\\Gliederwerk.RunLockTest.";
  name += host::com::WideView(host::FromUtf8(test->name()));
  return name + L"." + std::to_wstring(GetCurrentProcessId());
}

// What a run on a thread of its own sees of the lock. The mutex belongs to a
// thread, so another thread stands for another process here.
bool HeldByAnotherRunSeenFromOtherThread(const std::wstring& name) {
  bool held_elsewhere = false;
  std::thread([&] { held_elsewhere = RunLock(name.c_str()).heldByAnotherRun(); }).join();
  return held_elsewhere;
}

TEST(RunLockTest, OneRunHoldsTheLockUntilItEnds) {
  const std::wstring name = TestLockName();
  {
    const RunLock first(name.c_str());
    EXPECT_FALSE(first.heldByAnotherRun());
    EXPECT_TRUE(HeldByAnotherRunSeenFromOtherThread(name));
  }
  EXPECT_FALSE(HeldByAnotherRunSeenFromOtherThread(name));
}

TEST(RunLockTest, LockAbandonedByAnEndedRunIsTaken) {
  const std::wstring name = TestLockName();
  // A run that took the mutex and ended without releasing it, as a crashed
  // one does. Its handle is kept, so the mutex outlives its thread abandoned.
  UniqueHandle crashed;
  std::thread([&] {
    crashed = UniqueHandle(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_NE(crashed.get(), nullptr);
    ASSERT_EQ(WaitForSingleObject(crashed.get(), 0), WAIT_OBJECT_0);
  }).join();

  {
    const RunLock next(name.c_str());
    EXPECT_FALSE(next.heldByAnotherRun());
    // Taken, not merely let through: a further run is refused...
    EXPECT_TRUE(HeldByAnotherRunSeenFromOtherThread(name));
  }
  // ...until the run that took it has ended.
  EXPECT_FALSE(HeldByAnotherRunSeenFromOtherThread(name));
}

TEST(RunLockTest, NameTakenByAnotherKindOfObjectLetsTheRunGoAhead) {
  const std::wstring name = TestLockName();
  const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
  ASSERT_NE(event.get(), nullptr);
  // No mutex can be made under that name: the run is not held up by it.
  EXPECT_FALSE(RunLock(name.c_str()).heldByAnotherRun());
  EXPECT_FALSE(HeldByAnotherRunSeenFromOtherThread(name));
}

}  // namespace
}  // namespace app
