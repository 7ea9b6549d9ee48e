#pragma once

#include <windows.h>

#include <objidl.h>

#include "host/com/com_object.h"
#include "tools/fake-catia/server.h"

// The server's message filter: it acts out the fixture's busy faults by
// rejecting incoming IDispatch::Invoke calls with SERVERCALL_RETRYLATER, so
// that the client's message filter has to retry them. Registered with
// host::com::MessageFilterScope.
namespace fake_catia {

// Lives as long as the server; COM's references do not own it.
class BusyFilter final
    : public host::com::ComObject<host::com::Lifetime::kOwned, IMessageFilter, IID_IMessageFilter> {
 public:
  explicit BusyFilter(Server& server) : server_(server) {}

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD call_type, HTASK caller, DWORD tick_count,
                                             LPINTERFACEINFO info) override;
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick_count,
                                            DWORD reject_type) override;
  DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick_count,
                                         DWORD pending_type) override;

 private:
  Server& server_;
};

}  // namespace fake_catia
