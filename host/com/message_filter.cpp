#include "host/com/message_filter.h"

namespace host::com {

using Microsoft::WRL::ComPtr;

DWORD RetryDelay(DWORD reject_type, DWORD elapsed_ms) {
  if (reject_type == SERVERCALL_RETRYLATER && elapsed_ms < kRetryTimeoutMs) return kRetryDelayMs;
  return kCancelCall;
}

HRESULT STDMETHODCALLTYPE MessageFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == __uuidof(IUnknown) || iid == __uuidof(IMessageFilter)) {
    *object = static_cast<IMessageFilter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE MessageFilter::AddRef() { return ++count_; }

ULONG STDMETHODCALLTYPE MessageFilter::Release() {
  const ULONG count = --count_;
  if (count == 0) delete this;
  return count;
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

MessageFilterScope::MessageFilterScope() {
  const ComPtr<IMessageFilter> filter(new MessageFilter());
  result_ = CoRegisterMessageFilter(filter.Get(), &previous_);
}

MessageFilterScope::~MessageFilterScope() {
  if (FAILED(result_)) return;
  // Put back the previous filter; the one handed back is ours, released here.
  ComPtr<IMessageFilter> ours;
  CoRegisterMessageFilter(previous_.Get(), &ours);
}

}  // namespace host::com
