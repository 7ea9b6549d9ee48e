#include "check/call_meter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/progress.h"
#include "host/members.h"
#include "host/stand_in.h"

namespace check {

struct CallMeter::State {
  std::function<double()> clock;
  int64_t calls = 0;
  std::vector<double> open_body_starts;
  // The progress text last put: an open body's progress is put again before
  // its paste, and only its first put begins it.
  std::u16string progress;

  // The timing, while it runs.
  struct Kind {
    CallKindTimes times;
    // Its calls in each span from one open body's start to the next, by the
    // open body's number from 0; a span's first call is the put that began it.
    std::vector<int64_t> per_span;
  };
  bool timing = false;
  double timing_start = 0;
  std::vector<Kind> kinds;
  // Each span's start and the time its calls took, by the open body's number
  // from 0: one for each open body whose transfer began while timing.
  std::vector<double> span_starts;
  std::vector<double> span_calls;

  Kind& kindOf(CallKindKey key, size_t arguments) {
    const auto found = std::find_if(kinds.begin(), kinds.end(),
                                    [&](const Kind& kind) { return kind.times.key == key; });
    if (found != kinds.end()) return *found;
    kinds.push_back({{std::move(key), arguments, {}, 0}, {}});
    return kinds.back();
  }
};

namespace {

// The kind of a call of `member`, the document kind among it for a method
// whose first argument names one.
CallKindKey KeyOf(std::u16string_view member, host::CallKind kind,
                  std::span<const host::Value> args) {
  CallKindKey key{std::u16string(member), kind, {}};
  if (kind != host::CallKind::kMethod || args.empty()) return key;
  if (const auto* text = std::get_if<std::u16string>(&args[0])) {
    if (*text == host::document_kind::kPart || *text == host::document_kind::kProduct)
      key.documentKind = *text;
  }
  return key;
}

class Metered final : public host::StandIn<Metered> {
 public:
  Metered(host::Ref inner, std::shared_ptr<CallMeter::State> state)
      : StandIn(std::move(inner)), state_(std::move(state)) {}

  static host::Ref Wrap(host::Ref inner, const std::shared_ptr<CallMeter::State>& state) {
    if (!inner) return inner;
    return host::Ref(new Metered(std::move(inner), state));
  }
  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    const std::vector<host::Value> inner_args = Unwrapped(args);
    CallMeter::State& state = *state_;
    ++state.calls;
    bool begins_open_body = false;
    if (kind == host::CallKind::kPut && member == host::member::kStatusBar && args.size() == 1) {
      const auto* text = std::get_if<std::u16string>(&args[0]);
      if (text != nullptr && text->starts_with(convert::kProgressPrefix) &&
          *text != state.progress) {
        begins_open_body = true;
        state.progress = *text;
      }
    }
    const bool timed = state.timing;
    const double start = timed || begins_open_body ? state.clock() : 0;
    if (begins_open_body) {
      state.open_body_starts.push_back(start);
      if (timed) {
        state.span_starts.push_back(start);
        state.span_calls.push_back(0);
      }
    }
    if (!timed) return Forward(member, kind, inner_args, answer);
    CallMeter::State::Kind& metered = state.kindOf(KeyOf(member, kind, args), args.size());
    // The span the call is made in; none before the first open body.
    const std::optional<size_t> span =
        !state.span_starts.empty() ? std::optional(state.span_starts.size() - 1) : std::nullopt;
    if (span) {
      if (metered.per_span.size() <= *span) metered.per_span.resize(*span + 1);
      ++metered.per_span[*span];
    }
    // A call that fails took its time too.
    struct Stopwatch {
      CallMeter::State& state;
      std::vector<double>& times;
      std::optional<size_t> span;
      double start;
      ~Stopwatch() {
        const double took = state.clock() - start;
        times.push_back(took);
        if (span) state.span_calls[*span] += took;
      }
    } stopwatch{state, metered.times.milliseconds, span, start};
    return Forward(member, kind, inner_args, answer);
  }

 private:
  host::Value Forward(std::u16string_view member, host::CallKind kind,
                      std::span<const host::Value> args, host::Answer answer) {
    host::Value result = inner()->invoke(member, kind, args, answer);
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), state_);
    return result;
  }

  std::shared_ptr<CallMeter::State> state_;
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

void CallMeter::startTiming() {
  State& state = *state_;
  state.kinds.clear();
  state.span_starts.clear();
  state.span_calls.clear();
  state.timing = true;
  state.timing_start = state.clock();
}

CallTimes CallMeter::stopTiming() {
  State& state = *state_;
  CallTimes times;
  if (!state.timing) return times;
  state.timing = false;
  times.milliseconds = state.clock() - state.timing_start;
  times.openBodies = static_cast<int64_t>(state.span_starts.size());
  // The spans that end at the next open body's start; the last one runs on
  // into what the conversion does after its open bodies.
  const size_t complete = state.span_starts.empty() ? 0 : state.span_starts.size() - 1;
  for (State::Kind& kind : state.kinds) {
    if (complete > 0) {
      kind.per_span.resize(std::max(kind.per_span.size(), complete));
      kind.times.perOpenBody =
          *std::min_element(kind.per_span.begin(), kind.per_span.begin() + complete);
    }
    times.kinds.push_back(std::move(kind.times));
  }
  for (size_t span = 0; span < complete; ++span) {
    const double took = state.span_starts[span + 1] - state.span_starts[span];
    times.betweenCallsPerOpenBody.push_back(std::max(took - state.span_calls[span], 0.0));
  }
  state.kinds.clear();
  state.span_starts.clear();
  state.span_calls.clear();
  return times;
}

}  // namespace check
