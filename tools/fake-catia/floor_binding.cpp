#include "tools/fake-catia/floor_binding.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/com/com_error.h"
#include "host/com/dispatch_object.h"
#include "host/com/scoped_variant.h"
#include "host/com/variant.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace floor_client {

// One server object, called through the replay. It keeps the COM binding's
// object for the IDispatch reference and for passing itself as an argument
// (the binding's VARIANT conversion takes only its own objects).
class FloorObject final : public host::Object {
 public:
  FloorObject(Replay& replay, host::Ref object, IDispatch* dispatch)
      : replay_(replay), object_(std::move(object)), dispatch_(dispatch) {}
  FloorObject(const FloorObject&) = delete;
  FloorObject& operator=(const FloorObject&) = delete;

  const host::Ref& comObject() const { return object_; }

  void addRef() override { ++count_; }
  void release() override {
    if (--count_ == 0) delete this;
  }

  // Calls as host::com::DispatchObject does (the same flags, arguments and
  // results), with the replay's DISPID instead of a lookup of its own.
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
  host::Ref object_;
  IDispatch* dispatch_;       // object_'s, without a reference of its own
  std::u16string_view type_;  // the log's, once called; the replay's log outlives it
  uint32_t count_ = 0;
};

host::Value FloorObject::invoke(std::u16string_view member, host::CallKind kind,
                                std::span<const host::Value> args, host::Answer answer) {
  const Replay::Entry& entry = replay_.expect(member, type_);
  type_ = entry.call.on;
  const DISPID id = replay_.dispidOf(entry, dispatch_);
  if (kind == host::CallKind::kPut && args.size() != 1)
    throw host::com::ErrorFrom(DISP_E_BADPARAMCOUNT);

  // IDispatch::Invoke takes its positional arguments last first; an object
  // argument travels as the COM binding's object behind it.
  host::com::VariantArray arguments(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    VARIANT* out = &arguments[args.size() - 1 - i];
    const auto* ref = std::get_if<host::Ref>(&args[i]);
    const auto* floor = ref != nullptr ? dynamic_cast<const FloorObject*>(ref->get()) : nullptr;
    if (floor != nullptr) {
      host::com::ToVariant(host::Value(floor->comObject()), out);
    } else {
      host::com::ToVariant(args[i], out);
    }
  }

  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = arguments.data();
  params.cArgs = static_cast<UINT>(arguments.size());
  WORD flags = DISPATCH_PROPERTYGET;
  switch (kind) {
    case host::CallKind::kGet:
      break;
    case host::CallKind::kPut:
      flags = DISPATCH_PROPERTYPUT;
      params.rgdispidNamedArgs = &put_id;
      params.cNamedArgs = 1;
      break;
    case host::CallKind::kMethod:
      flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
      break;
  }

  host::com::ScopedVariant result;
  host::com::ExceptionInfo exception;
  UINT argument_error = 0;
  const bool wanted = kind != host::CallKind::kPut && answer == host::Answer::kUsed;
  const HRESULT hr =
      dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                        wanted ? result.receive() : nullptr, exception.receive(), &argument_error);
  if (FAILED(hr)) throw host::com::ErrorFrom(hr, &exception);
  if (!wanted) return {};
  host::Value value = host::com::FromVariant(result.get());
  if (auto* object = std::get_if<host::Ref>(&value)) return replay_.wrap(std::move(*object));
  return value;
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

host::Ref Replay::wrap(host::Ref object) {
  if (!object) return object;
  auto* com = dynamic_cast<host::com::DispatchObject*>(object.get());
  if (com == nullptr) throw std::logic_error("the floor wraps only the COM binding's objects");
  IDispatch* dispatch = com->dispatch();
  return host::Ref(new FloorObject(*this, std::move(object), dispatch));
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
  if (!cached) {
    std::u16string name = entry.call.member;
    LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(name.data())};
    DISPID id = DISPID_UNKNOWN;
    host::com::ThrowIfFailed(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    cached = id;
  }
  return *cached;
}

void Replay::diverge(std::string what) {
  divergence_ = std::move(what);
  throw host::Error(host::hresult::kUnexpected, host::FromUtf8(divergence_));
}

}  // namespace floor_client
