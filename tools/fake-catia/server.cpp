#include "tools/fake-catia/server.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "host/error.h"
#include "host/members.h"
#include "host/text.h"
#include "tools/fake-catia/dispids.h"

namespace fake_catia {
namespace {

using Microsoft::WRL::ComPtr;

// Asked of a served object, answers with the object itself: how an object
// argument is recognised as one of ours.
constexpr IID kServedObjectIid = {
    0x1413b76f, 0x1418, 0x4590, {0xa7, 0x08, 0x25, 0x4d, 0x8f, 0x2e, 0x3e, 0x3f}};

std::u16string_view View(const wchar_t* text) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  return text == nullptr ? std::u16string_view()
                         : std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

BSTR AllocBstr(std::u16string_view text) {
  BSTR bstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                static_cast<UINT>(text.size()));
  if (bstr == nullptr) throw std::bad_alloc();
  return bstr;
}

// Marks one IDispatch call in the server's span, from construction to
// destruction.
class SpanMark {
 public:
  explicit SpanMark(ServedSpan& span) : span_(span) { span_.begin(); }
  SpanMark(const SpanMark&) = delete;
  SpanMark& operator=(const SpanMark&) = delete;
  ~SpanMark() { span_.end(); }

 private:
  ServedSpan& span_;
};

// An argument that is not of a type the session takes.
struct ArgumentError {
  HRESULT hr;
};

int32_t Narrow(int64_t value) {
  if (value < INT32_MIN || value > INT32_MAX) throw ArgumentError{DISP_E_OVERFLOW};
  return static_cast<int32_t>(value);
}

host::Value FromVariant(const VARIANT& given) {
  const VARIANT* v = &given;
  if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
    v = V_VARIANTREF(v);
    if (v == nullptr) throw ArgumentError{E_POINTER};
  }
  const bool by_ref = (V_VT(v) & VT_BYREF) != 0;
  if (by_ref && V_BYREF(v) == nullptr) throw ArgumentError{E_POINTER};
  switch (V_VT(v) & ~VT_BYREF) {
    case VT_EMPTY:
      return std::monostate{};
    case VT_BSTR: {
      const BSTR text = by_ref ? *V_BSTRREF(v) : V_BSTR(v);
      if (text == nullptr) return std::u16string();
      return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
    }
    case VT_I4:
      return int32_t{by_ref ? *V_I4REF(v) : V_I4(v)};
    case VT_INT:
      return int32_t{by_ref ? *V_INTREF(v) : V_INT(v)};
    case VT_I2:
      return int32_t{by_ref ? *V_I2REF(v) : V_I2(v)};
    case VT_I1:
      return int32_t{by_ref ? *V_I1REF(v) : V_I1(v)};
    case VT_UI1:
      return int32_t{by_ref ? *V_UI1REF(v) : V_UI1(v)};
    case VT_UI2:
      return int32_t{by_ref ? *V_UI2REF(v) : V_UI2(v)};
    case VT_UI4:
      return Narrow(by_ref ? *V_UI4REF(v) : V_UI4(v));
    case VT_UINT:
      return Narrow(by_ref ? *V_UINTREF(v) : V_UINT(v));
    case VT_BOOL:
      return (by_ref ? *V_BOOLREF(v) : V_BOOL(v)) != VARIANT_FALSE;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* object = (V_VT(v) & ~VT_BYREF) == VT_DISPATCH
                             ? (by_ref ? *V_DISPATCHREF(v) : V_DISPATCH(v))
                             : (by_ref ? *V_UNKNOWNREF(v) : V_UNKNOWN(v));
      if (object == nullptr) return host::Ref();
      host::sim::Node* node = Server::NodeOf(object);
      if (node == nullptr) throw ArgumentError{DISP_E_TYPEMISMATCH};
      return host::Ref(node);
    }
    case VT_ERROR:
      // An optional argument left out.
      if (V_ERROR(v) == DISP_E_PARAMNOTFOUND) return std::monostate{};
      throw ArgumentError{DISP_E_TYPEMISMATCH};
    default:
      throw ArgumentError{DISP_E_TYPEMISMATCH};
  }
}

}  // namespace

// One session node as an automation object. Its reference count is the
// references clients hold (through COM) plus the server's own holds; it keeps
// a host::Ref on its node while it lives.
class ServedObject final : public IDispatch {
 public:
  ServedObject(Server& server, host::sim::Node& node)
      : server_(server), node_(&node), ref_(&node) {}
  ServedObject(const ServedObject&) = delete;
  ServedObject& operator=(const ServedObject&) = delete;

  host::sim::Node* node() const { return node_; }
  ULONG references() const { return references_; }
  // Cuts the object off: COM drops its clients' references, and the node's
  // reference goes. Calls that still arrive fail as disconnected.
  void disconnect() {
    const ComPtr<IDispatch> keep(this);
    CoDisconnectObject(static_cast<IDispatch*>(this), 0);
    node_ = nullptr;
    ref_.reset();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++server_.counters().query_interface;
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kServedObjectIid) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      if (node_ != nullptr) server_.forget(node_);
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    ++server_.counters().get_type_info_count;
    const SpanMark mark(server_.span());
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    ++server_.counters().get_type_info;
    const SpanMark mark(server_.span());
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
    const SpanMark mark(server_.span());
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    if (node_ == nullptr) return RPC_E_DISCONNECTED;
    // The first name is the member; the others would name its arguments,
    // which the members do not have.
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      const auto id = i == 0 ? idOf(View(names[i])) : std::nullopt;
      ids[i] = id ? *id : DISPID_UNKNOWN;
      if (!id) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    ++server_.counters().invoke;
    const SpanMark mark(server_.span());
    if (result != nullptr) VariantInit(result);
    if (params == nullptr) return E_INVALIDARG;
    if (node_ == nullptr) return RPC_E_DISCONNECTED;
    const std::u16string_view member = MemberOf(node_->type(), id);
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

    try {
      // Positional arguments arrive last first.
      std::vector<host::Value> args;
      args.reserve(params->cArgs);
      for (UINT i = 0; i < params->cArgs; ++i) {
        const UINT at = params->cArgs - 1 - i;
        try {
          args.push_back(FromVariant(params->rgvarg[at]));
        } catch (const ArgumentError& error) {
          if (argument_error != nullptr) *argument_error = at;
          return error.hr;
        }
      }
      host::Value answer = node_->invoke(
          member, kind, args, result != nullptr ? host::Answer::kUsed : host::Answer::kDropped);
      if (result != nullptr) toVariant(std::move(answer), result);
      return S_OK;
    } catch (const host::Error& error) {
      if (exception == nullptr) return static_cast<HRESULT>(error.number());
      *exception = EXCEPINFO{};
      exception->scode = static_cast<SCODE>(error.number());
      try {
        exception->bstrSource = AllocBstr(host::kApplicationClass);
        exception->bstrDescription = AllocBstr(error.description());
      } catch (const std::bad_alloc&) {
        SysFreeString(exception->bstrSource);
        *exception = EXCEPINFO{};
        return E_OUTOFMEMORY;
      }
      return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake-catia: %s\n", e.what());
      return E_UNEXPECTED;
    }
  }

 private:
  ~ServedObject() = default;

  // The DISPID of `member` on this node's type. A member that the simulated
  // application lacks has none; asking for it counts as a call of it, logged
  // as the session logs the in-process call that fails for the same reason,
  // so that the served call log equals the in-process one.
  std::optional<DISPID> idOf(std::u16string_view member) {
    const auto id = DispidOf(node_->type(), member);
    if (!id) return std::nullopt;
    auto* application = dynamic_cast<host::sim::Application*>(node_);
    if (application == nullptr || application->hasMember(member)) return id;
    try {
      server_.session().beginCall(*node_, member, host::CallKind::kGet, {});
    } catch (const host::Error&) {
      // A fault planned for this call: the name is unknown all the same.
    }
    return std::nullopt;
  }

  void toVariant(host::Value answer, VARIANT* result) {
    if (auto* boolean = std::get_if<bool>(&answer)) {
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = *boolean ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (auto* integer = std::get_if<int32_t>(&answer)) {
      V_VT(result) = VT_I4;
      V_I4(result) = *integer;
    } else if (auto* text = std::get_if<std::u16string>(&answer)) {
      V_BSTR(result) = AllocBstr(*text);
      V_VT(result) = VT_BSTR;
    } else if (auto* ref = std::get_if<host::Ref>(&answer)) {
      IDispatch* object = nullptr;
      if (*ref) {
        auto* node = dynamic_cast<host::sim::Node*>(ref->get());
        if (node == nullptr) throw std::logic_error("the session answered with a foreign object");
        object = server_.serve(*node).Detach();
      }
      V_VT(result) = VT_DISPATCH;
      V_DISPATCH(result) = object;
    }
  }

  Server& server_;
  host::sim::Node* node_;
  host::Ref ref_;
  ULONG references_ = 0;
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
