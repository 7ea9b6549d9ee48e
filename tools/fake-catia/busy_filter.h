#pragma once

#include <windows.h>

#include <objidl.h>

#include "tools/fake-catia/server.h"

// The server's message filter: it acts out the fixture's busy faults by
// rejecting incoming IDispatch::Invoke calls with SERVERCALL_RETRYLATER, so
// that the client's message filter has to retry them.
namespace fake_catia {

class BusyFilter final : public IMessageFilter {
 public:
  explicit BusyFilter(Server& server) : server_(server) {}
  BusyFilter(const BusyFilter&) = delete;
  BusyFilter& operator=(const BusyFilter&) = delete;

  // Lives as long as the server; COM's references do not own it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD call_type, HTASK caller, DWORD tick_count,
                                             LPINTERFACEINFO info) override;
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick_count,
                                            DWORD reject_type) override;
  DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick_count,
                                         DWORD pending_type) override;

 private:
  Server& server_;
};

// Registers a filter for the calling thread's apartment and puts the previous
// one back when it goes.
class FilterRegistration {
 public:
  explicit FilterRegistration(IMessageFilter* filter);
  FilterRegistration(const FilterRegistration&) = delete;
  FilterRegistration& operator=(const FilterRegistration&) = delete;
  ~FilterRegistration();
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
  IMessageFilter* previous_ = nullptr;
};

}  // namespace fake_catia
