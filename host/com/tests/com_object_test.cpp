/*
 * Checks how ComObject counts references and answers QueryInterface under its two lifetimes. A
 * probe sets a bool when its destructor runs, so a test can see the end of the object apart from
 * what its count says. The counted probe lives on the heap and ends with its last reference; the
 * owned one lives on the stack and outlasts a count of zero. Each bool is declared before the
 * probe that writes to it and so outlives it.
 */
#include "host/com/com_object.h"

#include <gtest/gtest.h>

#include <objidl.h>
#include <wrl/client.h>

namespace host::com {
namespace {

using Microsoft::WRL::ComPtr;

// A private IID an object can be known by besides its interface's.
constexpr IID kPrivateIid = {
    0x6f1c2a40, 0x0b5e, 0x4d7a, {0x9a, 0x3e, 0x51, 0x27, 0x84, 0xc0, 0x11, 0x9d}};

// An IMessageFilter that marks its own end; the filter is just an interface
// with few methods.
template <Lifetime kLifetime, const IID&... kIids>
class Probe final : public ComObject<kLifetime, IMessageFilter, kIids...> {
 public:
  explicit Probe(bool* ended) : ended_(ended) {}
  ~Probe() override { *ended_ = true; }

  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return 0; }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return 0; }

 private:
  bool* ended_;
};

using Counted = Probe<Lifetime::kCounted, IID_IMessageFilter, kPrivateIid>;
using Owned = Probe<Lifetime::kOwned, IID_IMessageFilter>;

TEST(ComObject, AnswersItsListedInterfacesWithOnePointerAndAReference) {
  bool ended = false;
  Owned owned(&ended);
  Counted* counted_raw = nullptr;
  bool counted_ended = false;
  // The raw pointer is kept because references() is not reachable through the IMessageFilter that
  // the ComPtr holds. The ComPtr adds the first reference itself, so the new object has to start
  // at zero.
  const ComPtr<IMessageFilter> counted(counted_raw = new Counted(&counted_ended));
  const struct {
    IMessageFilter* object;
    IID iid;
    bool answered;
  } cases[] = {
      {&owned, IID_IUnknown, true},          {&owned, IID_IMessageFilter, true},
      {&owned, kPrivateIid, false},          {&owned, IID_IDispatch, false},
      {counted.Get(), IID_IUnknown, true},   {counted.Get(), IID_IMessageFilter, true},
      {counted.Get(), kPrivateIid, true},    {counted.Get(), IID_IDispatch, false},
      {counted.Get(), IID_ITypeInfo, false},
  };
  for (const auto& c : cases) {
    const bool is_owned = c.object == &owned;
    const ULONG before = is_owned ? owned.references() : counted_raw->references();
    // A non-null start value shows that a refused query really writes null.
    void* answer = reinterpret_cast<void*>(1);
    const HRESULT hr = c.object->QueryInterface(c.iid, &answer);
    const ULONG after = is_owned ? owned.references() : counted_raw->references();
    if (c.answered) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(answer, static_cast<void*>(c.object));
      EXPECT_EQ(after, before + 1);
      // Gives the answer's reference back, so each case starts from the same count: 0 for the
      // owned probe, 1 for the counted one.
      static_cast<IUnknown*>(answer)->Release();
    } else {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(answer, nullptr);
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_EQ(owned.QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(owned.references(), 0u);
  EXPECT_EQ(counted_raw->references(), 1u);  // the ComPtr's
  EXPECT_FALSE(ended);
  EXPECT_FALSE(counted_ended);
}

TEST(ComObject, CountedEndsWithItsLastReferenceOwnedDoesNot) {
  bool counted_ended = false;
  {
    ComPtr<IMessageFilter> counted(new Counted(&counted_ended));
    // The copy makes the count 2, so the first Reset leaves 1 and the probe alive.
    ComPtr<IMessageFilter> second = counted;
    counted.Reset();
    EXPECT_FALSE(counted_ended);
    EXPECT_EQ(second->AddRef(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    second.Reset();
    EXPECT_TRUE(counted_ended);
  }

  bool owned_ended = false;
  {
    Owned owned(&owned_ended);
    {
      // Leaving this scope takes the count from 1 to 0, the step that would end a counted probe.
      const ComPtr<IMessageFilter> held(&owned);
      EXPECT_EQ(owned.references(), 1u);
    }
    EXPECT_EQ(owned.references(), 0u);
    EXPECT_FALSE(owned_ended);
    // Still alive and usable after its count went to zero.
    EXPECT_EQ(owned.HandleInComingCall(0, nullptr, 0, nullptr),
              static_cast<DWORD>(SERVERCALL_ISHANDLED));
  }
  EXPECT_TRUE(owned_ended);
}

}  // namespace
}  // namespace host::com
