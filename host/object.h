#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace host {

// How a member is called: read a property, write a property, or call a method.
enum class CallKind { kGet, kPut, kMethod };

// Whether the caller uses what a call answers. A binding does not ask for a
// dropped result, so that a call that has done its work in the host is never
// reported as failed for an answer nobody reads (a property put drops its).
enum class Answer { kUsed, kDropped };

class Ref;
// A value exchanged with the host: nothing, a boolean, an integer, a text or
// an object.
using Value = std::variant<std::monostate, bool, int32_t, std::u16string, Ref>;

// One object of the host, the single port through which the program drives it.
// The COM binding wraps an IDispatch; the simulated host implements it directly.
class Object {
 public:
  virtual void addRef() = 0;
  virtual void release() = 0;

  // Calls `member` by name. For kPut, `args` holds the new value as its one
  // element. With Answer::kDropped the result is empty. On failure throws
  // host::Error.
  virtual Value invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
                       Answer answer) = 0;

  // The name of the object's type, as the host's type information gives it.
  virtual std::u16string typeName() = 0;

  // True when `kind` is the object's type or one of its base types.
  virtual bool isA(std::u16string_view kind) = 0;

 protected:
  ~Object() = default;
};

// A counted reference to a host object; copying takes a reference, destruction
// gives it back. An empty Ref stands for the host's "Nothing".
class Ref {
 public:
  Ref() = default;
  // Takes a new reference on `object`.
  explicit Ref(Object* object) : object_(object) {
    if (object_ != nullptr) object_->addRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) object_->release();
  }

  Object* get() const { return object_; }
  Object* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() { Ref().swap(*this); }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }

 private:
  Object* object_ = nullptr;
};

}  // namespace host
