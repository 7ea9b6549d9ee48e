#pragma once

// <windows.h> first: the other Windows headers depend on its definitions.
#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/object.h"

// The floor of what a late-bound client must ask of CATIA for one conversion:
// exactly the member calls of the in-process call log, each member's DISPID
// looked up once per interface, no type information read. The program's own
// conversion runs over this binding, so the calls are made in the program's
// order with the program's arguments; the log only tells the binding which
// interface each call goes to, the one thing it cannot learn without asking.
namespace floor_client {

// One member call of the in-process log: the type name of the object called
// and the member.
struct LoggedCall {
  std::u16string on;
  std::u16string member;
};

// The calls of a run report of gliederwerk-sim (--json): the "calls" list.
// Throws std::runtime_error when the file cannot be read, is not such a
// report, or reports a run that did not convert (only a converted run tells
// what the conversion needs).
std::vector<LoggedCall> ReadCallLog(const std::string& path);

// The replay of one call log; the objects it wraps share it.
//
// Call i of the conversion must be a call of the log's member i; the object
// called is then of the log's type i, and that type is the key of the DISPID
// cache. A call the log does not have, a member other than the log's, or an
// object whose log type changes from one call to the next ends the replay:
// the call and every later one throw host::Error without reaching the server,
// and divergence() says where the run left the log.
//
// Belongs to the single-threaded apartment of its objects; not thread safe.
class Replay {
 public:
  explicit Replay(std::vector<LoggedCall> calls);
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // A host reference over the same server object as `object`, which must be
  // of the COM binding (host::com::AttachHost's, host::com::FromVariant's).
  // The new object calls through this replay; it must not outlive it.
  // An empty reference stays empty.
  host::Ref wrap(const host::Ref& object);
  // The same over `dispatch`. REQUIRES: `dispatch` is not null.
  host::Ref wrap(Microsoft::WRL::ComPtr<IDispatch> dispatch);

  // Calls made so far, and calls in the log.
  size_t made() const { return next_; }
  size_t logged() const { return calls_.size(); }
  // Empty while the run follows the log.
  const std::string& divergence() const { return divergence_; }
  // How many different (interface, member) pairs the log has: the DISPID
  // lookups a complete replay makes.
  size_t interfaceMembers() const { return dispids_.size(); }

 private:
  friend class FloorObject;

  struct Entry {
    LoggedCall call;
    size_t slot;  // of the call's (interface, member) in dispids_
  };

  // The log's next call, which must be of `member` on an object whose log
  // type so far is `type` (empty: not yet called). Throws host::Error.
  const Entry& expect(std::u16string_view member, std::u16string_view type);
  // The DISPID of the entry's member on its interface; looked up on `object`
  // the first time. Throws host::Error.
  DISPID dispidOf(const Entry& entry, IDispatch* object);
  [[noreturn]] void diverge(std::string what);

  std::vector<Entry> calls_;
  std::vector<std::optional<DISPID>> dispids_;
  size_t next_ = 0;
  std::string divergence_;
};

}  // namespace floor_client
