#include "tools/fake-catia/busy_filter.h"

#include "host/com/message_filter.h"

namespace fake_catia {
namespace {

// IDispatch's methods in vtable order: IUnknown's three, GetTypeInfoCount,
// GetTypeInfo, GetIDsOfNames, Invoke.
constexpr WORD kInvokeMethod = 6;

}  // namespace

DWORD BusyFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) {
  ++server_.counters().incoming_calls;
  if (info == nullptr || info->iid != IID_IDispatch || info->wMethod != kInvokeMethod)
    return SERVERCALL_ISHANDLED;
  // The call the next Invoke gets; only faults counted over all member calls
  // can be matched here, as the member name is inside the call's arguments.
  const int64_t next = server_.session().callCount() + 1;
  for (BusyState& state : server_.busy()) {
    if (state.fault.member || state.fault.call != next) continue;
    if (state.rejected < state.fault.busy) {
      ++state.rejected;
      ++server_.counters().busy_rejections;
      return SERVERCALL_RETRYLATER;
    }
  }
  return SERVERCALL_ISHANDLED;
}

DWORD BusyFilter::RetryRejectedCall(HTASK, DWORD, DWORD) {
  // The server makes no outgoing calls; should one be rejected, give up.
  return host::com::kCancelCall;
}

DWORD BusyFilter::MessagePending(HTASK, DWORD, DWORD) { return PENDINGMSG_WAITDEFPROCESS; }

}  // namespace fake_catia
