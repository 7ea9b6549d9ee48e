#include "host/com/message_filter.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

namespace host::com {
namespace {

using Microsoft::WRL::ComPtr;

struct RetryCase {
  DWORD reject_type;
  DWORD elapsed_ms;
  DWORD expected;
};

TEST(RetryDelay, RetriesABusyServerForAMinute) {
  const RetryCase cases[] = {
      {SERVERCALL_RETRYLATER, 0, kRetryDelayMs},       {SERVERCALL_RETRYLATER, 250, kRetryDelayMs},
      {SERVERCALL_RETRYLATER, 59'999, kRetryDelayMs},  {SERVERCALL_RETRYLATER, 60'000, kCancelCall},
      {SERVERCALL_RETRYLATER, 3'600'000, kCancelCall}, {SERVERCALL_REJECTED, 0, kCancelCall},
      {SERVERCALL_REJECTED, 1'000, kCancelCall},
  };
  for (const RetryCase& c : cases) {
    EXPECT_EQ(RetryDelay(c.reject_type, c.elapsed_ms), c.expected)
        << "reject type " << c.reject_type << ", " << c.elapsed_ms << " ms";
  }
  // COM reads 100 and more as "wait that long", below as "retry at once".
  EXPECT_GE(kRetryDelayMs, 100u);
  EXPECT_LE(kRetryDelayMs, 250u);
}

TEST(MessageFilter, HandlesIncomingCallsAndLetsMessagesThrough) {
  const ComPtr<IMessageFilter> filter(new MessageFilter());
  EXPECT_EQ(filter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr),
            static_cast<DWORD>(SERVERCALL_ISHANDLED));
  EXPECT_EQ(filter->MessagePending(nullptr, 0, PENDINGTYPE_TOPLEVEL),
            static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 1'000, SERVERCALL_RETRYLATER), kRetryDelayMs);
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 61'000, SERVERCALL_RETRYLATER), kCancelCall);
  EXPECT_EQ(filter->RetryRejectedCall(nullptr, 0, SERVERCALL_REJECTED), kCancelCall);
}

// The filter registered right now, left registered.
ComPtr<IMessageFilter> CurrentFilter() {
  ComPtr<IMessageFilter> current;
  EXPECT_EQ(CoRegisterMessageFilter(nullptr, &current), S_OK);
  ComPtr<IMessageFilter> none;
  EXPECT_EQ(CoRegisterMessageFilter(current.Get(), &none), S_OK);
  return current;
}

TEST(MessageFilterScope, RegistersForItsLifeAndPutsBackThePreviousFilter) {
  const ComPtr<IMessageFilter> before(new MessageFilter());
  ComPtr<IMessageFilter> old;
  ASSERT_EQ(CoRegisterMessageFilter(before.Get(), &old), S_OK);
  {
    const MessageFilterScope scope;
    EXPECT_EQ(scope.result(), S_OK);
    const ComPtr<IMessageFilter> during = CurrentFilter();
    ASSERT_TRUE(during);
    EXPECT_NE(during.Get(), before.Get());
    EXPECT_EQ(during->RetryRejectedCall(nullptr, 0, SERVERCALL_RETRYLATER), kRetryDelayMs);
  }
  EXPECT_EQ(CurrentFilter().Get(), before.Get());
  ComPtr<IMessageFilter> ours;
  EXPECT_EQ(CoRegisterMessageFilter(old.Get(), &ours), S_OK);
  EXPECT_EQ(ours.Get(), before.Get());
}

// Any filter can be registered for a scope (the fake server registers its own):
// while registered COM holds a reference on it, and gives it back with the scope.
TEST(MessageFilterScope, RegistersTheGivenFilterAndGivesBackCOMsReference) {
  const ComPtr<MessageFilter> given(new MessageFilter());
  const ComPtr<IMessageFilter> before = CurrentFilter();
  {
    const MessageFilterScope scope(given.Get());
    EXPECT_EQ(scope.result(), S_OK);
    EXPECT_EQ(CurrentFilter().Get(), given.Get());
    EXPECT_GT(given->references(), 1u);
  }
  EXPECT_EQ(given->references(), 1u);  // this test's own
  EXPECT_EQ(CurrentFilter().Get(), before.Get());
}

}  // namespace
}  // namespace host::com
