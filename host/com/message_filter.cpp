#include "host/com/message_filter.h"

namespace host::com {

using Microsoft::WRL::ComPtr;

DWORD RetryDelay(DWORD reject_type, DWORD elapsed_ms) {
  if (reject_type == SERVERCALL_RETRYLATER && elapsed_ms < kRetryTimeoutMs) return kRetryDelayMs;
  return kCancelCall;
}

DWORD STDMETHODCALLTYPE MessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) {
  return SERVERCALL_ISHANDLED;
}

DWORD STDMETHODCALLTYPE MessageFilter::RetryRejectedCall(HTASK, DWORD tick_count,
                                                         DWORD reject_type) {
  return RetryDelay(reject_type, tick_count);
}

DWORD STDMETHODCALLTYPE MessageFilter::MessagePending(HTASK, DWORD, DWORD) {
  // Let the system dispatch window messages (paint, the message boxes'
  // own) while an outgoing call waits.
  return PENDINGMSG_WAITDEFPROCESS;
}

MessageFilterScope::MessageFilterScope()
    : MessageFilterScope(ComPtr<IMessageFilter>(new MessageFilter()).Get()) {}

MessageFilterScope::MessageFilterScope(IMessageFilter* filter)
    : result_(CoRegisterMessageFilter(filter, &previous_)) {}

MessageFilterScope::~MessageFilterScope() {
  if (FAILED(result_)) return;
  // Put back the previous filter; the one handed back is ours, and COM's
  // reference on it is given back here.
  ComPtr<IMessageFilter> ours;
  CoRegisterMessageFilter(previous_.Get(), &ours);
}

}  // namespace host::com
