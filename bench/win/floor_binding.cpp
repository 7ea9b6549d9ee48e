#include "bench/win/floor_binding.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/com/dispatch_object.h"
#include "host/com/interface_cache.h"
#include "host/com/invoke.h"
#include "host/com/variant.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace floor_client {

using Microsoft::WRL::ComPtr;

// One server object, called through the replay.
class FloorObject final : public host::Object {
 public:
  FloorObject(Replay& replay, ComPtr<IDispatch> dispatch)
      : replay_(replay), dispatch_(std::move(dispatch)) {}
  FloorObject(const FloorObject&) = delete;
  FloorObject& operator=(const FloorObject&) = delete;

  IDispatch* dispatch() const { return dispatch_.Get(); }

  void addRef() override { ++count_; }
  void release() override {
    if (--count_ == 0) delete this;
  }

  // Calls as host::com::DispatchObject does (host::com::InvokeDispid), with
  // the replay's DISPID instead of a lookup of its own.
  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override;

  // The conversion asks one object for its type name: the active document,
  // before any call on it, to tell a part from other documents. The log is of
  // a run that converted, so the answer was a part document's. An object
  // called before has the type the log gave it.
  std::u16string typeName() override {
    return type_.empty() ? std::u16string(host::kind::kPartDocument) : std::u16string(type_);
  }

  // The conversion's kinds are trusted: a wrong one would show as calls the
  // log does not have.
  bool isA(std::u16string_view) override { return true; }

 private:
  ~FloorObject() = default;

  Replay& replay_;
  ComPtr<IDispatch> dispatch_;
  std::u16string_view type_;  // the log's, once called; the replay's log outlives it
  uint32_t count_ = 0;
};

namespace {

// The floor's objects in VARIANTs: every object the server answers with is
// called through the replay; only the replay's objects travel back.
class FloorObjects final : public host::com::VariantObjects {
 public:
  explicit FloorObjects(Replay& replay) : replay_(replay) {}

  host::Ref read(IUnknown* object, VARTYPE vt) override {
    return replay_.wrap(host::com::DispatchOf(object, vt));
  }
  IDispatch* write(host::Object& object) override {
    const auto* floor = dynamic_cast<const FloorObject*>(&object);
    if (floor == nullptr) throw host::TypeMismatchError();
    floor->dispatch()->AddRef();
    return floor->dispatch();
  }

 private:
  Replay& replay_;
};

}  // namespace

host::Value FloorObject::invoke(std::u16string_view member, host::CallKind kind,
                                std::span<const host::Value> args, host::Answer answer) {
  const Replay::Entry& entry = replay_.expect(member, type_);
  type_ = entry.call.on;
  const DISPID id = replay_.dispidOf(entry, dispatch_.Get());
  FloorObjects objects(replay_);
  return host::com::InvokeDispid(dispatch_.Get(), id, kind, args, answer, objects);
}

std::vector<LoggedCall> ReadCallLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  nlohmann::json report;
  try {
    report = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
  if (!report.is_object() || !report.contains("calls") || !report["calls"].is_array())
    throw std::runtime_error(path + ": not a run report (no \"calls\" list)");
  if (report.value("outcome", "") != "converted")
    throw std::runtime_error(path + ": the run did not convert; its calls are no floor");
  std::vector<LoggedCall> calls;
  calls.reserve(report["calls"].size());
  try {
    for (const nlohmann::json& call : report["calls"]) {
      calls.push_back({host::FromUtf8(call.at("on").get<std::string>()),
                       host::FromUtf8(call.at("member").get<std::string>())});
    }
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(path + ": a call without \"on\" or \"member\": " + error.what());
  }
  return calls;
}

Replay::Replay(std::vector<LoggedCall> calls) {
  std::map<std::pair<std::u16string, std::u16string>, size_t> slots;
  calls_.reserve(calls.size());
  for (LoggedCall& call : calls) {
    const auto [at, added] = slots.try_emplace({call.on, call.member}, slots.size());
    calls_.push_back({std::move(call), at->second});
  }
  dispids_.resize(slots.size());
}

host::Ref Replay::wrap(const host::Ref& object) {
  if (!object) return object;
  auto* com = dynamic_cast<host::com::DispatchObject*>(object.get());
  if (com == nullptr) throw std::logic_error("the floor wraps only the COM binding's objects");
  return wrap(ComPtr<IDispatch>(com->dispatch()));
}

host::Ref Replay::wrap(ComPtr<IDispatch> dispatch) {
  return host::Ref(new FloorObject(*this, std::move(dispatch)));
}

const Replay::Entry& Replay::expect(std::u16string_view member, std::u16string_view type) {
  if (!divergence_.empty())
    throw host::Error(host::hresult::kUnexpected, u"the run has left the call log");
  if (next_ < calls_.size()) {
    const Entry& entry = calls_[next_];
    if (entry.call.member == member && (type.empty() || entry.call.on == type)) {
      ++next_;
      return entry;
    }
  }
  // Only the failure spends time on words: every call passes here.
  std::string what = "call " + std::to_string(next_ + 1) + " (" + host::ToUtf8(member) + "): ";
  if (next_ == calls_.size()) {
    what += "the log ends after " + std::to_string(calls_.size()) + " calls";
  } else if (const LoggedCall& logged = calls_[next_].call; logged.member != member) {
    what += "the log has " + host::ToUtf8(logged.member) + " on " + host::ToUtf8(logged.on);
  } else {
    what += "on an object the log called as " + host::ToUtf8(type) + " before, now as " +
            host::ToUtf8(logged.on);
  }
  diverge(std::move(what));
}

DISPID Replay::dispidOf(const Entry& entry, IDispatch* object) {
  std::optional<DISPID>& cached = dispids_[entry.slot];
  if (!cached) cached = host::com::LookUpDispid(object, entry.call.member);
  return *cached;
}

void Replay::diverge(std::string what) {
  divergence_ = std::move(what);
  throw host::Error(host::hresult::kUnexpected, host::FromUtf8(divergence_));
}

}  // namespace floor_client
