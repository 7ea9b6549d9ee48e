#include "check/site_check.h"

#include <algorithm>
#include <iterator>

#include "app/boxes.h"
#include "check/call_meter.h"
#include "check/expectation.h"
#include "check/probes.h"
#include "check/steps.h"
#include "check/texts.h"
#include "convert/display_hold.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/session.h"
#include "host/text.h"

namespace check {
namespace {

// A box whose answer does not matter; a failure to show it changes nothing.
void Tell(app::Dialogs& dialogs, std::u16string text, int32_t style) {
  try {
    dialogs.show({std::u16string(texts::kTitle), std::move(text), style});
  } catch (...) {
  }
}

void ReadVersion(const host::Ref& application, ReportInput& input) {
  try {
    const host::Ref configuration = host::SystemConfigurationOf(application);
    input.catia = CatiaVersion{host::Version(configuration), host::Release(configuration),
                               host::ServicePack(configuration)};
  } catch (const host::Error& error) {
    if (host::IsConnectionLost(error.number())) throw;
    input.catiaUnknown = error;
  }
}

// The part infrastructure's options and the cache setting, each call
// optional: what fails is noted and read no further.
void ReadSettings(const host::Ref& application, ReportInput& input) {
  const std::pair<std::u16string_view, std::vector<std::u16string_view>> controllers[] = {
      {host::setting_controller::kPartInfrastructure,
       {std::begin(host::member::kPartInfrastructureValues),
        std::end(host::member::kPartInfrastructureValues)}},
      {host::setting_controller::kCache, {host::member::kActivationMode}},
  };
  for (const auto& [name, members] : controllers) {
    ControllerSettings settings{name, std::nullopt, {}};
    host::Ref controller;
    settings.missing =
        FailureOf([&] { controller = host::SettingControllerOf(application, name); });
    if (!settings.missing) {
      for (const std::u16string_view member : members) {
        ControllerSettings::Value read{member, std::nullopt, std::nullopt, {}};
        read.failure = FailureOf([&] {
          const host::Value value = host::SettingValue(controller, member);
          if (const auto* boolean = std::get_if<bool>(&value)) {
            read.value = *boolean;
          } else if (const auto* integer = std::get_if<int32_t>(&value)) {
            read.other = host::DecimalText(*integer);
          } else if (const auto* text = std::get_if<std::u16string>(&value)) {
            read.other = *text;
          } else if (const auto* object = std::get_if<host::Ref>(&value)) {
            read.other = host::TypeNameOf(*object);
          } else {
            read.other = host::TypeNameOf(host::Ref());
          }
        });
        settings.values.push_back(std::move(read));
      }
    }
    input.settings.push_back(std::move(settings));
  }
}

// For each point that differs, whether the simulated CATIA's deviation of
// that point's row gives CATIA's answer: the same steps once more, on a
// mirror that deviates so.
void MatchDeviations(const UserState& user, const StepsResult& expected,
                     const StepsResult& observed, const std::function<double()>& clock,
                     ReportInput& input) {
  const std::vector<Point>& points = Points();
  for (size_t i = 0; i < points.size(); ++i) {
    if (!observed.seen[i] || expected.seen[i] == observed.seen[i]) continue;
    const auto row = std::find_if(
        std::begin(host::sim::kDeviationKeys), std::end(host::sim::kDeviationKeys),
        [&](const host::sim::DeviationKey& key) { return key.key == points[i].deviation; });
    if (row == std::end(host::sim::kDeviationKeys)) continue;
    host::sim::Session deviating;
    MirrorUserState(deviating, user);
    MirrorSettings(deviating, input.settings);
    deviating.setDeviation(row->deviation);
    CallMeter meter(clock);
    const host::Ref application = meter.wrap(deviating.attach(host::kApplicationClass));
    MemoryDesignModeNote note;
    const StepsResult answered = RunSteps(application, Record(application), meter, note, i);
    if (answered.seen[i] == observed.seen[i]) input.matchingDeviations.emplace_back(i, *row);
  }
}

}  // namespace

int32_t PointCount() { return static_cast<int32_t>(Points().size()); }

CheckResult Main(const app::AttachHost& attach, app::Dialogs& dialogs, ReportSink& sink,
                 DesignModeNote& note, const Environment& environment,
                 const std::function<double()>& clock) {
  CheckResult result;
  host::Ref attached;
  try {
    attached = attach(host::kApplicationClass);
  } catch (...) {
    attached.reset();
  }
  if (!attached) {
    try {
      dialogs.show(app::HostMissingBox());
    } catch (...) {
    }
    result.outcome = Outcome::kHostMissing;
    return result;
  }
  CallMeter meter(clock);
  const host::Ref application = meter.wrap(attached);
  // What a run that never ended left behind is repaired first, as
  // Gliederwerk does.
  convert::HealDisplay(application);
  // So is a HybridDesignMode that a check killed while it held another value
  // left behind (a call only when the check's note says so).
  std::optional<DesignModeHeal> healed;
  try {
    healed = HealDesignMode(application, note);
  } catch (const host::Error&) {
    // A CATIA that is gone: the check's next call says so, and the note stays.
  }
  int32_t answer = app::kAnswerCancel;
  try {
    answer = dialogs.show(
        {std::u16string(texts::kTitle), texts::InfoText(PointCount()), texts::kInfoStyle});
  } catch (...) {
  }
  if (answer != app::kAnswerOk) {
    result.outcome = Outcome::kCancelled;
    return result;
  }

  ReportInput input;
  input.environment = environment;
  input.designModeHeal = healed;
  // Declared before the results, which hold its objects.
  host::sim::Session simulated;
  StepsResult expected;
  StepsResult observed;
  try {
    ReadVersion(application, input);
    ReadSettings(application, input);
    const UserState user = Record(application);
    // The expectation: the same steps on the simulated CATIA, first.
    MirrorUserState(simulated, user);
    MirrorSettings(simulated, input.settings);
    CallMeter simulated_meter(clock);
    const host::Ref simulated_application =
        simulated_meter.wrap(simulated.attach(host::kApplicationClass));
    MemoryDesignModeNote simulated_note;
    expected = RunSteps(simulated_application, Record(simulated_application), simulated_meter,
                        simulated_note);
    input.expected = &expected;
    observed = RunSteps(application, user, meter, note);
    input.observed = &observed;
    if (!observed.connectionLost) MatchDeviations(user, expected, observed, clock, input);
  } catch (const host::Error& error) {
    input.recordFailure = error;
    input.expected = nullptr;
    input.observed = nullptr;
  } catch (const std::exception& exception) {
    // The probes note whatever they throw; this is what came outside them.
    input.recordFailure = app::ExceptionError(exception);
    input.expected = nullptr;
    input.observed = nullptr;
  }
  std::optional<host::Error> unwritten;
  try {
    result.report = MakeReport(input);
    result.reportPath = sink.write(*result.report);
  } catch (const host::Error& error) {
    unwritten = error;
  } catch (const std::exception& exception) {
    unwritten = app::ExceptionError(exception);
  }
  if (unwritten) {
    result.outcome = Outcome::kReportFailed;
    Tell(dialogs, texts::ReportFailedText(unwritten->description()), texts::kFailureStyle);
    return result;
  }
  if (result.report->connectionLost) {
    result.outcome = Outcome::kConnectionLost;
    Tell(dialogs, texts::ConnectionLostText(result.reportPath), texts::kFailureStyle);
    return result;
  }
  result.outcome = Outcome::kChecked;
  const int32_t differing = result.report->differing;
  Tell(dialogs, texts::ClosingText(differing, result.report->points, result.reportPath),
       differing == 0 ? texts::kAllExpectedStyle : texts::kDifferStyle);
  return result;
}

}  // namespace check
