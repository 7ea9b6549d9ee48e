#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/object.h"

namespace host {

// An object that stands in for another object of the same host and hands its
// calls on, to count, time or intercept them: the shared part of such
// wrappers. `Self` is the wrapper (final, made only by `new`); it implements
// invoke, hands its calls on with Unwrapped arguments and wraps the objects a
// call answers in turn. Its type questions go to the object it stands for.
template <typename Self>
class StandIn : public Object {
 public:
  void addRef() override { ++references_; }
  void release() override {
    if (--references_ == 0) delete static_cast<Self*>(this);
  }
  std::u16string typeName() override { return inner_->typeName(); }
  bool isA(std::u16string_view kind) override { return inner_->isA(kind); }

 protected:
  explicit StandIn(Ref inner) : inner_(std::move(inner)) {}
  ~StandIn() = default;

  // The object this one stands for.
  const Ref& inner() const { return inner_; }

  // What `value` stands for: the object behind a stand-in of this kind, any
  // other value as it is.
  static Value Unwrapped(const Value& value) {
    if (const auto* ref = std::get_if<Ref>(&value)) {
      if (const auto* stand_in = dynamic_cast<const Self*>(ref->get())) return stand_in->inner_;
    }
    return value;
  }
  // `args` as the object stood for takes them.
  static std::vector<Value> Unwrapped(std::span<const Value> args) {
    std::vector<Value> inner_args;
    inner_args.reserve(args.size());
    for (const Value& arg : args) inner_args.push_back(Unwrapped(arg));
    return inner_args;
  }

 private:
  Ref inner_;
  int64_t references_ = 0;
};

}  // namespace host
