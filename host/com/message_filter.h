#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <objidl.h>
#include <wrl/client.h>

#include "host/com/com_object.h"

namespace host::com {

// How long to wait before the next try of a call that the server rejected.
inline constexpr DWORD kRetryDelayMs = 200;
// How long a busy server may keep rejecting one call before it is cancelled.
inline constexpr DWORD kRetryTimeoutMs = 60'000;
// RetryRejectedCall's answer for "cancel the call".
inline constexpr DWORD kCancelCall = static_cast<DWORD>(-1);

// The retry decision for one rejected outgoing call: retry after
// kRetryDelayMs while the server answered SERVERCALL_RETRYLATER (busy, e.g. in
// a modal dialog) and less than kRetryTimeoutMs have passed since the call was
// made; otherwise kCancelCall, and the call fails with RPC_E_CALL_REJECTED.
// Only this one call is tried again, never the operation around it.
DWORD RetryDelay(DWORD reject_type, DWORD elapsed_ms);

// The message filter of this program's apartment: it retries calls to a busy
// CATIA (RetryDelay), lets window messages through while a call waits, and
// takes every incoming call.
class MessageFilter final
    : public ComObject<Lifetime::kCounted, IMessageFilter, IID_IMessageFilter> {
 public:
  MessageFilter() = default;

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD call_type, HTASK caller, DWORD tick_count,
                                             LPINTERFACEINFO interface_info) override;
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick_count,
                                            DWORD reject_type) override;
  DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick_count,
                                         DWORD pending_type) override;

 private:
  ~MessageFilter() override = default;
};

// Registers a message filter for the calling thread's apartment for the life
// of the scope, then puts back the filter that was there before; COM holds a
// reference on the filter while it is registered. A failed registration (no
// single-threaded apartment) is kept, not thrown: calls then simply go without
// the filter (for the program's filter: without retries).
class MessageFilterScope {
 public:
  // Registers a new MessageFilter, the program's.
  MessageFilterScope();
  // Registers `filter`. REQUIRES: `filter` is not null.
  explicit MessageFilterScope(IMessageFilter* filter);
  MessageFilterScope(const MessageFilterScope&) = delete;
  MessageFilterScope& operator=(const MessageFilterScope&) = delete;
  ~MessageFilterScope();

  HRESULT result() const { return result_; }

 private:
  Microsoft::WRL::ComPtr<IMessageFilter> previous_;
  HRESULT result_;
};

}  // namespace host::com
