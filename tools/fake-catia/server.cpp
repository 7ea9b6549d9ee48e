#include "tools/fake-catia/server.h"

#include <algorithm>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/com/bstr.h"
#include "host/com/com_object.h"
#include "host/com/variant.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace fake_catia {
namespace {

using Microsoft::WRL::ComPtr;

// Asked of a served object, answers with the object itself: how an object
// argument is recognised as one of ours.
inline constexpr IID kServedObjectIid = {
    0x1413b76f, 0x1418, 0x4590, {0xa7, 0x08, 0x25, 0x4d, 0x8f, 0x2e, 0x3e, 0x3f}};

// Marks one IDispatch call in the server's span, from construction to
// destruction; the span begins once the member calls it leaves out are served.
class SpanMark {
 public:
  explicit SpanMark(Server& server) : span_(server.span()) {
    if (server.session().callCount() >= server.spanLeavesOut()) span_.begin();
  }
  SpanMark(const SpanMark&) = delete;
  SpanMark& operator=(const SpanMark&) = delete;
  ~SpanMark() { span_.end(); }

 private:
  ServedSpan& span_;
};

// The session's objects in VARIANTs. An object argument stands for its node and
// must be one of the served objects, which it tells by the private IID alone
// (it needs no IDispatch of the argument, unlike the client); any other object
// is a type mismatch. A node the session answers with goes out as its served
// object.
class NodeObjects final : public host::com::VariantObjects {
 public:
  explicit NodeObjects(Server& server) : server_(server) {}

  host::Ref read(IUnknown* object, VARTYPE) override {
    host::sim::Node* node = Server::NodeOf(object);
    if (node == nullptr) throw host::TypeMismatchError();
    return host::Ref(node);
  }
  IDispatch* write(host::Object& object) override {
    auto* node = dynamic_cast<host::sim::Node*>(&object);
    if (node == nullptr) throw std::logic_error("the session answered with a foreign object");
    return server_.serve(*node).Detach();
  }

 private:
  Server& server_;
};

// The session's failure as the exception of an Invoke: its number as the
// scode, its description, and the application as the source.
HRESULT Raise(const host::Error& error, EXCEPINFO* exception) {
  if (exception == nullptr) return static_cast<HRESULT>(error.number());
  *exception = EXCEPINFO{};
  try {
    host::com::UniqueBstr source = host::com::MakeBstr(host::kApplicationClass);
    host::com::UniqueBstr description = host::com::MakeBstr(error.description());
    exception->bstrSource = source.release();
    exception->bstrDescription = description.release();
  } catch (const host::Error&) {
    // Out of memory: the texts were given back, the structure stays zeroed.
    return E_OUTOFMEMORY;
  }
  exception->scode = static_cast<SCODE>(error.number());
  return DISP_E_EXCEPTION;
}

}  // namespace

// One session node as an automation object. Its reference count is the
// references clients hold (through COM) plus the server's own holds; it keeps
// a host::Ref on its node while it lives. Its members are those of its type's
// interface in the type library.
class ServedObject final : public host::com::ComObject<host::com::Lifetime::kCounted, IDispatch,
                                                       IID_IDispatch, kServedObjectIid> {
 public:
  ServedObject(Server& server, host::sim::Node& node)
      : server_(server),
        interface_(server.types().servedInterface(node.type())),
        node_(&node),
        ref_(&node) {}

  host::sim::Node* node() const { return node_; }
  // Cuts the object off: COM drops its clients' references, and the node's
  // reference goes. Calls that still arrive fail as disconnected.
  void disconnect() {
    const ComPtr<IDispatch> keep(this);
    CoDisconnectObject(static_cast<IDispatch*>(this), 0);
    node_ = nullptr;
    ref_.reset();
  }

  // Counts every query, the COM runtime's own included.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++server_.counters().query_interface;
    return ComObject::QueryInterface(iid, object);
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    ++server_.counters().get_type_info_count;
    const SpanMark mark(server_);
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    ++server_.counters().get_type_info;
    const SpanMark mark(server_);
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    if (node_ == nullptr) return RPC_E_DISCONNECTED;
    try {
      *info = server_.types().typeInfoFor(node_->type()).Detach();
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake-catia: no type information for %s: %s\n",
                   host::ToUtf8(node_->type()).c_str(), e.what());
      return E_FAIL;
    }
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    ++server_.counters().get_ids_of_names;
    const SpanMark mark(server_);
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    if (node_ == nullptr) return RPC_E_DISCONNECTED;
    // The first name is the member; the others would name its arguments,
    // which the members do not have.
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const auto id = i == 0 ? idOf(names[i]) : std::nullopt;
      ids[i] = id ? *id : DISPID_UNKNOWN;
      if (!id) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    ++server_.counters().invoke;
    const SpanMark mark(server_);
    if (result != nullptr) VariantInit(result);
    if (params == nullptr) return E_INVALIDARG;
    if (node_ == nullptr) return RPC_E_DISCONNECTED;
    const std::u16string_view member = interface_.nameOf(id);
    if (member.empty()) return DISP_E_MEMBERNOTFOUND;

    host::CallKind kind = host::CallKind::kGet;
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
      // A property put names its one value DISPID_PROPERTYPUT.
      if (params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
          params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT || params->cArgs != 1)
        return DISP_E_PARAMNOTFOUND;
      kind = host::CallKind::kPut;
    } else {
      if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
      if ((flags & DISPATCH_METHOD) != 0) kind = host::CallKind::kMethod;
    }
    if (params->cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;

    server_.beforeMemberCall();
    try {
      NodeObjects objects(server_);
      // Positional arguments arrive last first. They are read as a server
      // reads them: an optional argument left out is nothing, Null is refused.
      std::vector<host::Value> args;
      args.reserve(params->cArgs);
      for (UINT i = 0; i < params->cArgs; ++i) {
        const UINT at = params->cArgs - 1 - i;
        try {
          args.push_back(
              host::com::FromVariant(params->rgvarg[at], host::com::Reading::kArgument, objects));
        } catch (const host::Error& error) {
          if (argument_error != nullptr) *argument_error = at;
          return static_cast<HRESULT>(error.number());
        }
      }
      host::Value answer;
      try {
        answer = node_->invoke(member, kind, args,
                               result != nullptr ? host::Answer::kUsed : host::Answer::kDropped);
      } catch (const host::Error& error) {
        return Raise(error, exception);
      }
      // Writing the answer fails only for want of memory for its text.
      if (result != nullptr) host::com::ToVariant(answer, result, objects);
      return S_OK;
    } catch (const host::Error& error) {
      return static_cast<HRESULT>(error.number());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake-catia: %s\n", e.what());
      return E_UNEXPECTED;
    }
  }

 private:
  ~ServedObject() override {
    if (node_ != nullptr) server_.forget(node_);
  }

  // The DISPID of the member `name` on this node's interface. A member that
  // the simulated application lacks has none; asking for it counts as a call
  // of it, logged as the session logs the in-process call that fails for the
  // same reason, so that the served call log equals the in-process one.
  std::optional<DISPID> idOf(LPOLESTR name) {
    const auto id = interface_.idOf(name);
    if (!id) return std::nullopt;
    auto* application = dynamic_cast<host::sim::Application*>(node_);
    if (application == nullptr) return id;
    const std::u16string_view member = interface_.nameOf(*id);
    if (application->hasMember(member)) return id;
    try {
      server_.session().beginCall(*node_, member, host::CallKind::kGet, {});
    } catch (const host::Error&) {
      // A fault planned for this call: the name is unknown all the same.
    }
    return std::nullopt;
  }

  Server& server_;
  const ServedInterface& interface_;
  host::sim::Node* node_;
  host::Ref ref_;
};

ServedSpan::ServedSpan() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  frequency_ = frequency.QuadPart;
}

void ServedSpan::begin() {
  if (first_ >= 0) return;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  first_ = now.QuadPart;
}

void ServedSpan::end() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  last_ = now.QuadPart;
}

double ServedSpan::milliseconds() const {
  if (first_ < 0 || last_ < 0) return 0.0;
  return static_cast<double>(last_ - first_) * 1000.0 / static_cast<double>(frequency_);
}

Server::Server(host::sim::Session& session, TypeLibrary& types) : session_(session), types_(types) {
  for (const host::sim::Fault& fault : session.faults()) {
    if (fault.kind == host::sim::Fault::Kind::kBusy) busy_.push_back(BusyState{fault});
  }
  session_.setFaultHandler(this);
}

Server::~Server() {
  session_.setFaultHandler(nullptr);
  disconnectAll();
}

ComPtr<IDispatch> Server::serve(host::sim::Node& node) {
  ComPtr<IDispatch> object;
  const auto found = objects_.find(&node);
  if (found != objects_.end()) {
    object = found->second;
    return object;
  }
  auto* made = new ServedObject(*this, node);
  object = made;
  objects_.emplace(&node, made);
  return object;
}

host::sim::Node* Server::NodeOf(IUnknown* object) {
  ComPtr<IDispatch> ours;
  if (FAILED(
          object->QueryInterface(kServedObjectIid, reinterpret_cast<void**>(ours.GetAddressOf()))))
    return nullptr;
  return static_cast<ServedObject*>(ours.Get())->node();
}

int64_t Server::liveReferences() const {
  int64_t references = 0;
  for (const auto& [node, object] : objects_) references += object->references();
  return references;
}

void Server::disconnectAll() {
  // Disconnecting releases references and so removes entries: work on a copy.
  std::vector<ComPtr<IDispatch>> objects;
  objects.reserve(objects_.size());
  for (const auto& [node, object] : objects_) objects.emplace_back(object);
  objects_.clear();
  for (const auto& object : objects) static_cast<ServedObject*>(object.Get())->disconnect();
}

void Server::beforeMemberCall() {
  const int64_t next = session_.callCount() + 1;
  if (pause_ && std::find(pause_calls_.begin(), pause_calls_.end(), next) != pause_calls_.end())
    pause_();
}

void Server::onBusy(const host::sim::Fault& fault) {
  for (BusyState& state : busy_) {
    if (state.fault.call == fault.call && state.fault.member == fault.member &&
        state.rejected_when_served < 0)
      state.rejected_when_served = state.rejected;
  }
}

void Server::onExit(const host::sim::Fault& fault) {
  std::fprintf(stderr, "fake-catia: ending at call %lld as the fixture plans\n",
               static_cast<long long>(fault.call));
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace fake_catia
