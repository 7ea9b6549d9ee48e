#pragma once

#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/object.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "tools/fake-catia/type_library.h"

// The simulated session served over COM: one IDispatch object per session
// node, made when a client first gets the node and gone when the last client
// reference goes.
namespace fake_catia {

// What clients asked of the server, call by call.
struct Counters {
  int64_t query_interface = 0;  // on served objects, the COM runtime's own queries included
  int64_t get_ids_of_names = 0;
  int64_t invoke = 0;
  int64_t get_type_info = 0;
  int64_t get_type_info_count = 0;
  int64_t incoming_calls = 0;  // calls the message filter was asked about
  int64_t busy_rejections = 0;
};

// A busy fault of the fixture and how it went.
struct BusyState {
  host::sim::Fault fault;
  int32_t rejected = 0;               // rejections so far
  int32_t rejected_when_served = -1;  // rejections before the call was served; -1: not yet
};

// When clients' IDispatch calls were served, on the performance counter: the
// start of the first and the end of the latest. Only the IDispatch methods
// mark it; calls on type information and the COM runtime's own
// (QueryInterface, AddRef, Release) lie inside it when they come between.
class ServedSpan {
 public:
  ServedSpan();
  void begin();
  void end();
  // From the first call's start to the latest call's end; 0 before any call.
  double milliseconds() const;

 private:
  int64_t frequency_ = 1;  // counts per second
  int64_t first_ = -1;
  int64_t last_ = -1;
};

class ServedObject;

class Server final : public host::sim::FaultHandler {
 public:
  Server(host::sim::Session& session, TypeLibrary& types);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The served object of `node`: the same object as long as a client holds it.
  Microsoft::WRL::ComPtr<IDispatch> serve(host::sim::Node& node);
  // The node behind one of our objects; null for any other object.
  static host::sim::Node* NodeOf(IUnknown* object);

  host::sim::Session& session() { return session_; }
  TypeLibrary& types() { return types_; }
  Counters& counters() { return counters_; }
  ServedSpan& span() { return span_; }
  // The span leaves out the first `calls` member calls, and begins with the
  // first IDispatch call after them.
  void leaveOutOfSpan(int64_t calls) { span_leaves_out_ = calls; }
  int64_t spanLeavesOut() const { return span_leaves_out_; }
  std::vector<BusyState>& busy() { return busy_; }

  // References on served objects held outside the server (by clients, or by
  // COM on their behalf), and the objects that have any.
  int64_t liveReferences() const;
  int64_t liveObjects() const { return static_cast<int64_t>(objects_.size()); }
  // Cuts every served object off from its clients and its node; for the end
  // of the run, before the session goes.
  void disconnectAll();

  // Calls `pause` right before each member call numbered in `calls` (from 1,
  // over all member calls) goes to the session: a test holds the client
  // inside that call while it looks around.
  void pauseBefore(std::vector<int64_t> calls, std::function<void()> pause) {
    pause_calls_ = std::move(calls);
    pause_ = std::move(pause);
  }

  // host::sim::FaultHandler
  void onBusy(const host::sim::Fault& fault) override;
  void onExit(const host::sim::Fault& fault) override;

 private:
  friend class ServedObject;
  void forget(host::sim::Node* node) { objects_.erase(node); }
  // Before every member call that reaches the session.
  void beforeMemberCall();

  host::sim::Session& session_;
  TypeLibrary& types_;
  Counters counters_;
  ServedSpan span_;
  int64_t span_leaves_out_ = 0;
  std::vector<BusyState> busy_;
  std::vector<int64_t> pause_calls_;
  std::function<void()> pause_;
  // Not owning: an object removes itself when its last reference goes.
  std::unordered_map<host::sim::Node*, ServedObject*> objects_;
};

}  // namespace fake_catia
