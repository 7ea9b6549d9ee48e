#include "check/call_meter.h"

#include <string>
#include <vector>

#include "convert/progress.h"
#include "host/members.h"

namespace check {

struct CallMeter::State {
  std::function<double()> clock;
  int64_t calls = 0;
  std::vector<double> open_body_starts;
  // The progress text last put: an open body's progress is put again before
  // its paste, and only its first put begins it.
  std::u16string progress;
};

namespace {

class Metered final : public host::Object {
 public:
  Metered(host::Ref inner, std::shared_ptr<CallMeter::State> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  static host::Ref Wrap(host::Ref inner, const std::shared_ptr<CallMeter::State>& state) {
    if (!inner) return inner;
    return host::Ref(new Metered(std::move(inner), state));
  }
  // The host's own object behind a stand-in; any other object as it is.
  static host::Value Unwrap(const host::Value& value) {
    if (const auto* ref = std::get_if<host::Ref>(&value)) {
      if (auto* metered = dynamic_cast<Metered*>(ref->get())) return metered->inner_;
    }
    return value;
  }

  void addRef() override { ++references_; }
  void release() override {
    if (--references_ == 0) delete this;
  }

  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    std::vector<host::Value> inner_args;
    inner_args.reserve(args.size());
    for (const host::Value& arg : args) inner_args.push_back(Unwrap(arg));
    ++state_->calls;
    if (kind == host::CallKind::kPut && member == host::member::kStatusBar && args.size() == 1) {
      const auto* text = std::get_if<std::u16string>(&args[0]);
      if (text != nullptr && text->starts_with(convert::kProgressPrefix) &&
          *text != state_->progress) {
        state_->open_body_starts.push_back(state_->clock());
        state_->progress = *text;
      }
    }
    host::Value result = inner_->invoke(member, kind, inner_args, answer);
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), state_);
    return result;
  }
  std::u16string typeName() override { return inner_->typeName(); }
  bool isA(std::u16string_view kind) override { return inner_->isA(kind); }

 private:
  ~Metered() = default;

  host::Ref inner_;
  std::shared_ptr<CallMeter::State> state_;
  int64_t references_ = 0;
};

}  // namespace

CallMeter::CallMeter(std::function<double()> clock) : state_(std::make_shared<State>()) {
  state_->clock = std::move(clock);
}

host::Ref CallMeter::wrap(host::Ref object) const {
  return Metered::Wrap(std::move(object), state_);
}
int64_t CallMeter::calls() const { return state_->calls; }
const std::vector<double>& CallMeter::openBodyStarts() const { return state_->open_body_starts; }
double CallMeter::now() const { return state_->clock(); }
void CallMeter::clearOpenBodyStarts() { state_->open_body_starts.clear(); }

}  // namespace check
