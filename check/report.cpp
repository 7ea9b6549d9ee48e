#include "check/report.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "check/probes.h"
#include "check/texts.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/text.h"

namespace check {
namespace {

using ojson = nlohmann::ordered_json;

std::string Utf8(std::u16string_view text) { return host::ToUtf8(text); }

// "12,3 ms": one decimal, after a decimal comma as German readers write it.
std::u16string OneDecimal(double value, const char* unit) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  std::u16string shown = host::FromUtf8(text);
  std::replace(shown.begin(), shown.end(), u'.', u',');
  return shown;
}
std::u16string Milliseconds(double ms) { return OneDecimal(ms, "ms"); }

// The report's text, written line by line.
class Text {
 public:
  void line(std::u16string_view text = {}) { out_ += Utf8(text) + "\r\n"; }
  // `text`'s lines, each after `indent`.
  void block(std::u16string_view indent, std::u16string_view text) {
    size_t start = 0;
    while (true) {
      const size_t end = text.find(u'\n', start);
      line(std::u16string(indent) + std::u16string(text.substr(start, end - start)));
      if (end == std::u16string_view::npos) break;
      start = end + 1;
    }
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

std::u16string VersionText(const std::optional<CatiaVersion>& catia) {
  if (!catia) return std::u16string(texts::kUnknown);
  return texts::Fill(texts::kCatiaVersion,
                     {host::DecimalText(catia->version), host::DecimalText(catia->release),
                      host::DecimalText(catia->servicePack)});
}

bool IsKnownDocumentType(std::u16string_view type) {
  return type == host::kind::kPartDocument || type == host::kind::kProductDocument ||
         std::find(std::begin(host::sim::kOtherDocumentTypes),
                   std::end(host::sim::kOtherDocumentTypes),
                   type) != std::end(host::sim::kOtherDocumentTypes);
}

// The end state in the vocabulary of the simulated CATIA's dumps: it loads
// as a fixture (host/sim/fixture.h). The documents' contents are not read,
// so each document loads empty.
ojson EndStateJson(const EndState& end, ojson& left_out) {
  ojson fixture = ojson::object();
  fixture["activeDocument"] =
      end.activeDocument ? ojson(Utf8(*end.activeDocument)) : ojson(nullptr);
  ojson application = ojson::object();
  if (end.refreshDisplay) application["refreshDisplay"] = *end.refreshDisplay;
  if (end.statusBar) application["statusBar"] = Utf8(*end.statusBar);
  if (end.displayFileAlerts) application["displayFileAlerts"] = *end.displayFileAlerts;
  ojson members = ojson::array();
  if (end.refreshDisplay) members.push_back(Utf8(host::member::kRefreshDisplay));
  if (end.statusBar) members.push_back(Utf8(host::member::kStatusBar));
  if (members.size() < 2) application["members"] = std::move(members);
  fixture["application"] = std::move(application);
  ojson documents = ojson::array();
  for (const DocumentEntry& entry : end.documents) {
    // A document kind the simulated CATIA does not know would not load.
    if (!IsKnownDocumentType(entry.type)) {
      left_out.push_back({{"name", Utf8(entry.name)}, {"type", Utf8(entry.type)}});
      continue;
    }
    documents.push_back({{"name", Utf8(entry.name)}, {"type", Utf8(entry.type)}});
  }
  fixture["documents"] = std::move(documents);
  return fixture;
}

// The settings section: each controller's values, or why it could not be read.
void SettingsSection(const std::vector<ControllerSettings>& settings, Text& text) {
  if (settings.empty()) return;
  text.line();
  text.line(texts::kSettingsHeading);
  for (const ControllerSettings& controller : settings) {
    const std::u16string title(controller.name == host::setting_controller::kCache
                                   ? texts::kCacheSettings
                                   : texts::kPartInfrastructureSettings);
    if (controller.missing) {
      text.line(u"\u2013 " + title + u": " + std::u16string(texts::kControllerMissing) + u" (" +
                texts::ErrorText(controller.missing->number(), controller.missing->description()) +
                u")");
      continue;
    }
    text.line(u"\u2013 " + title + u":");
    for (const ControllerSettings::Value& value : controller.values) {
      std::u16string shown;
      if (value.failure) {
        shown = std::u16string(texts::kValueUnreadable) + u" (" +
                texts::ErrorText(value.failure->number(), value.failure->description()) + u")";
      } else if (value.value) {
        shown = std::u16string(texts::YesNo(*value.value));
      } else {
        shown = value.other;
      }
      text.line(u"    " + std::u16string(value.member) + u": " + shown);
    }
  }
}

// The settings section's lines on HybridDesignMode: what the start did with
// a value a check before left changed, and what each hold of the value for
// the check's own Bodies.Add calls did, with every failure.
void DesignModeLines(const ReportInput& input, Text& text) {
  const std::vector<DesignModeSwitch>* switches =
      input.observed != nullptr ? &input.observed->designModes : nullptr;
  if (!input.designModeHeal && (switches == nullptr || switches->empty())) return;
  if (input.settings.empty()) {
    text.line();
    text.line(texts::kSettingsHeading);
  }
  const auto quoted = [](bool value) { return texts::YesNo(value); };
  const auto failure = [](const host::Error& error) {
    return u" (" + texts::ErrorText(error.number(), error.description()) + u")";
  };
  text.line(u"\u2013 " + std::u16string(texts::kDesignModeHeading) + u":");
  if (const auto& heal = input.designModeHeal) {
    std::u16string line = heal->back()
                              ? texts::Fill(texts::kDesignModeHealed, {quoted(*heal->value)})
                              : std::u16string(texts::kDesignModeNotHealed);
    if (heal->failure) line += failure(*heal->failure);
    text.line(u"    " + line);
  }
  if (switches == nullptr) return;
  for (const DesignModeSwitch& record : *switches) {
    std::u16string line(record.purpose == DesignModeSwitch::For::kTestPart
                            ? texts::kDesignModeForTestPart
                            : texts::kDesignModeForHybridBody);
    line += u": ";
    if (!record.userValue) {
      line += texts::kDesignModeUnread;
    } else if (!record.changed) {
      line += texts::Fill(texts::kDesignModeUnchanged, {quoted(*record.userValue)});
    } else {
      if (record.failure)
        line += texts::Fill(texts::kDesignModeNotSet, {quoted(record.wanted)}) + u"; ";
      line += record.back() ? texts::Fill(texts::kDesignModeBack,
                                          {quoted(record.wanted), quoted(*record.userValue),
                                           quoted(*record.readBack)})
                            : texts::Fill(texts::kDesignModeNotBack,
                                          {quoted(record.wanted), quoted(*record.userValue)});
    }
    if (record.failure) line += failure(*record.failure);
    for (const host::Error& error : record.restoreFailures) line += failure(error);
    text.line(u"    " + line);
  }
}

// The same for the report's JSON.
ojson DesignModeJson(const ReportInput& input) {
  const auto optional_boolean = [](const std::optional<bool>& value) {
    return value ? ojson(*value) : ojson(nullptr);
  };
  const auto error_text = [](const host::Error& error) {
    return Utf8(texts::ErrorText(error.number(), error.description()));
  };
  ojson json = ojson::object();
  if (const auto& heal = input.designModeHeal) {
    json["healedAtStart"] = {
        {"value", optional_boolean(heal->value)},
        {"readBack", optional_boolean(heal->readBack)},
        {"back", heal->back()},
        {"failure", heal->failure ? ojson(error_text(*heal->failure)) : ojson(nullptr)}};
  } else {
    json["healedAtStart"] = nullptr;
  }
  ojson switches = ojson::array();
  if (input.observed != nullptr) {
    for (const DesignModeSwitch& record : input.observed->designModes) {
      ojson failures = ojson::array();
      if (record.failure) failures.push_back(error_text(*record.failure));
      for (const host::Error& error : record.restoreFailures) failures.push_back(error_text(error));
      switches.push_back(
          {{"for", record.purpose == DesignModeSwitch::For::kTestPart ? "testPart" : "hybridBody"},
           {"wanted", record.wanted},
           {"userValue", optional_boolean(record.userValue)},
           {"changed", record.changed},
           {"readBack", optional_boolean(record.readBack)},
           {"back", record.back()},
           {"failures", std::move(failures)}});
    }
  }
  json["switches"] = std::move(switches);
  return json;
}

// The settings in the fixture's vocabulary (host/sim/fixture.h): the values
// read as Booleans under the application's "partInfrastructure" and "cache",
// null for a controller that Item could not give, so that the report loads as
// a session with the site's options.
void AddSettingsJson(const std::vector<ControllerSettings>& settings, ojson& fixture) {
  for (const ControllerSettings& controller : settings) {
    const char* key =
        controller.name == host::setting_controller::kCache ? "cache" : "partInfrastructure";
    ojson values = ojson::object();
    for (const ControllerSettings::Value& value : controller.values)
      if (value.value) values[Utf8(value.member)] = *value.value;
    fixture["application"][key] = controller.missing ? ojson(nullptr) : std::move(values);
  }
}

// The open bodies of the part that the estimate is for.
constexpr int64_t kEstimateOpenBodies = 100;

// The kinds of call in which CATIA itself does the conversion's work: a new
// part document for each open body, and the copy through the clipboard.
bool IsCatiasOwnWork(const CallKindKey& key) {
  if (key.kind != host::CallKind::kMethod) return false;
  return (key.member == host::member::kAddNewComponent &&
          key.documentKind == host::document_kind::kPart) ||
         key.member == host::member::kPaste || key.member == host::member::kCopy;
}

// A kind of call as a macro writes it: "Name", "StatusBar = …", "Paste",
// "Add("Product")", "AddNewComponent("Part", …)".
std::u16string KindLabel(const CallKindKey& key, size_t arguments) {
  if (key.kind == host::CallKind::kPut) return key.member + u" = \u2026";
  if (key.documentKind.empty()) return key.member;
  return key.member + u"(\"" + key.documentKind + u"\"" + (arguments > 1 ? u", \u2026" : u"") +
         u")";
}

const char* CallKindName(host::CallKind kind) {
  switch (kind) {
    case host::CallKind::kGet:
      return "get";
    case host::CallKind::kPut:
      return "put";
    case host::CallKind::kMethod:
      break;
  }
  return "method";
}

std::u16string Padded(std::u16string text, size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::u16string fill(width - text.size(), u' ');
  return right ? fill + text : text + fill;
}

// The conversion's calls by their kind, slowest first, with what they come
// to: the share of Gliederwerk's own calls and the time between them, and an
// estimate for a part of kEstimateOpenBodies open bodies. The estimate takes
// each kind's median for each of its calls: the calls that each open body
// makes (CallKindTimes::perOpenBody) once per open body of that part, the
// others as often as the test part made them. To these it adds the time
// between the calls in the same way: the median of the time between the
// calls from one open body's start to the next one's once per open body of
// that part, and what the test part took beyond that for its own open
// bodies, before the first and after the last, once.
void CallKindsSection(const CallTimes& times, Text& text, ojson& conversion) {
  struct Row {
    std::u16string label;
    const CallKindTimes* kind;
    double total;
    double median;
  };
  std::vector<Row> rows;
  double calls_total = 0;
  double catias_total = 0;
  for (const CallKindTimes& kind : times.kinds) {
    double total = 0;
    for (const double ms : kind.milliseconds) total += ms;
    rows.push_back({KindLabel(kind.key, kind.arguments), &kind, total, Median(kind.milliseconds)});
    calls_total += total;
    if (IsCatiasOwnWork(kind.key)) catias_total += total;
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.total > b.total; });
  const double between = std::max(times.milliseconds - calls_total, 0.0);
  // No share of a conversion that took no time, and no estimate before the
  // second open body, where perOpenBody is known.
  const bool shared = times.milliseconds > 0;
  const double own_percent =
      shared ? 100 * (times.milliseconds - catias_total) / times.milliseconds : 0;
  const bool estimated = times.openBodies >= 2 && !times.betweenCallsPerOpenBody.empty();
  double estimated_calls = 0;
  if (estimated) {
    for (const Row& row : rows) {
      const auto count = static_cast<int64_t>(row.kind->milliseconds.size());
      const int64_t per_open_body = row.kind->perOpenBody;
      const int64_t per_run = std::max<int64_t>(count - per_open_body * times.openBodies, 0);
      estimated_calls +=
          row.median * static_cast<double>(per_run + per_open_body * kEstimateOpenBodies);
    }
  }
  const double between_per_open_body = Median(times.betweenCallsPerOpenBody);
  const double between_once =
      std::max(between - between_per_open_body * static_cast<double>(times.openBodies), 0.0);
  const double estimated_between =
      between_once + between_per_open_body * static_cast<double>(kEstimateOpenBodies);
  const double estimate = estimated_calls + estimated_between;

  size_t width = texts::kCallColumn.size();
  for (const Row& row : rows) width = std::max(width, row.label.size());
  width = std::max(width, texts::kBetweenCalls.size()) + 2;
  constexpr size_t kColumn = 12;
  const auto table_line = [&](std::u16string label, std::u16string count, std::u16string total,
                              std::u16string median) {
    std::u16string line =
        u"    " + Padded(std::move(label), width, false) + Padded(std::move(count), 8, true) +
        Padded(std::move(total), kColumn, true) + Padded(std::move(median), kColumn, true);
    line.erase(line.find_last_not_of(u' ') + 1);
    text.line(line);
  };
  text.line();
  text.line(texts::kCallKindsHeading);
  table_line(std::u16string(texts::kCallColumn), std::u16string(texts::kCountColumn),
             std::u16string(texts::kTotalColumn), std::u16string(texts::kMedian));
  ojson kinds = ojson::array();
  for (const Row& row : rows) {
    const auto count = static_cast<int64_t>(row.kind->milliseconds.size());
    table_line(row.label, host::DecimalText(count), Milliseconds(row.total),
               Milliseconds(row.median));
    ojson kind = {{"kind", Utf8(row.label)},
                  {"member", Utf8(row.kind->key.member)},
                  {"call", CallKindName(row.kind->key.kind)}};
    if (!row.kind->key.documentKind.empty())
      kind["documentKind"] = Utf8(row.kind->key.documentKind);
    kind["calls"] = count;
    kind["totalMilliseconds"] = row.total;
    kind["medianMilliseconds"] = row.median;
    kind["longestMilliseconds"] =
        row.kind->milliseconds.empty()
            ? 0.0
            : *std::max_element(row.kind->milliseconds.begin(), row.kind->milliseconds.end());
    kind["perOpenBody"] = row.kind->perOpenBody;
    kind["catiasOwnWork"] = IsCatiasOwnWork(row.kind->key);
    kinds.push_back(std::move(kind));
  }
  table_line(std::u16string(texts::kBetweenCalls), u"", Milliseconds(between), u"");

  const auto label = [](std::u16string_view member, std::u16string_view document_kind,
                        size_t arguments) {
    return KindLabel(
        {std::u16string(member), host::CallKind::kMethod, std::u16string(document_kind)},
        arguments);
  };
  text.line(texts::Fill(
      texts::kOwnShare,
      {label(host::member::kAddNewComponent, host::document_kind::kPart, 2),
       label(host::member::kPaste, u"", 0), label(host::member::kCopy, u"", 0),
       shared ? OneDecimal(own_percent, "%") : u"\u2013", Milliseconds(times.milliseconds)}));
  const std::u16string open_bodies = host::DecimalText(kEstimateOpenBodies);
  if (estimated) {
    text.line(texts::Fill(
        texts::kEstimate,
        {open_bodies, Milliseconds(estimate) + u" (" + OneDecimal(estimate / 1000, "s") + u")"}));
    text.line(u"    " +
              texts::Fill(texts::kEstimateCallsHow, {open_bodies, Milliseconds(estimated_calls)}));
    text.line(u"    " + texts::Fill(texts::kEstimateBetweenHow,
                                    {open_bodies, Milliseconds(between_per_open_body),
                                     Milliseconds(between_once)}));
  } else {
    text.line(texts::Fill(texts::kEstimate, {open_bodies, std::u16string(texts::kNoEstimate)}));
  }

  conversion["milliseconds"] = times.milliseconds;
  conversion["callKinds"] = std::move(kinds);
  conversion["betweenCallsMilliseconds"] = between;
  conversion["betweenCallsPerOpenBodyMilliseconds"] = times.betweenCallsPerOpenBody;
  conversion["gliederwerkPercent"] = shared ? ojson(own_percent) : ojson(nullptr);
  conversion["estimate"] =
      estimated ? ojson({{"openBodies", kEstimateOpenBodies},
                         {"milliseconds", estimate},
                         {"callsMilliseconds", estimated_calls},
                         {"betweenCallsMilliseconds", estimated_between},
                         {"betweenCallsPerOpenBodyMilliseconds", between_per_open_body},
                         {"betweenCallsOnceMilliseconds", between_once}})
                : ojson(nullptr);
}

}  // namespace

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Report MakeReport(const ReportInput& input) {
  Report report;
  Text text;
  ojson check = ojson::object();
  text.line(texts::kReportHeading);
  text.line();
  text.line(std::u16string(texts::kStarted) + u": " + input.environment.started);
  text.line(std::u16string(texts::kCatia) + u": " + VersionText(input.catia) +
            (input.catiaUnknown ? u" (" +
                                      texts::ErrorText(input.catiaUnknown->number(),
                                                       input.catiaUnknown->description()) +
                                      u")"
                                : u""));
  text.line(std::u16string(texts::kGliederwerk) + u": " + input.environment.gliederwerkVersion);
  text.line(std::u16string(texts::kWindows) + u": " + input.environment.windowsVersion);
  check["started"] = Utf8(input.environment.started);
  if (input.catia) {
    check["catia"] = {{"version", input.catia->version},
                      {"release", input.catia->release},
                      {"servicePack", input.catia->servicePack}};
  } else {
    check["catia"] = nullptr;
  }
  check["gliederwerk"] = Utf8(input.environment.gliederwerkVersion);
  check["windows"] = Utf8(input.environment.windowsVersion);
  SettingsSection(input.settings, text);
  DesignModeLines(input, text);
  check["hybridDesignMode"] = DesignModeJson(input);

  const std::vector<Point>& points = Points();
  report.points = static_cast<int32_t>(points.size());
  ojson fixture = ojson::object();
  if (input.recordFailure) {
    text.line();
    text.line(texts::kRecordFailed);
    text.line(texts::ErrorText(input.recordFailure->number(), input.recordFailure->description()));
    check["recordFailure"] =
        Utf8(texts::ErrorText(input.recordFailure->number(), input.recordFailure->description()));
    report.differing = report.points;
    report.connectionLost = host::IsConnectionLost(input.recordFailure->number());
  }

  const StepsResult* expected = input.expected;
  const StepsResult* observed = input.observed;
  ojson rows = ojson::array();
  if (expected != nullptr && observed != nullptr) {
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& wanted = expected->seen[i];
      const auto& got = observed->seen[i];
      if (!got || !wanted || *got != *wanted) ++report.differing;
    }
    text.line();
    text.line(report.differing == 0
                  ? texts::Fill(texts::kResultAll, {u"", host::DecimalText(report.points)})
                  : texts::Fill(texts::kResultSome, {host::DecimalText(report.differing),
                                                     host::DecimalText(report.points)}));
    text.line(texts::kForMaintainer);
    text.line();
    text.line(texts::kPointsHeading);
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& wanted = expected->seen[i];
      const auto& got = observed->seen[i];
      const std::u16string number = host::DecimalText(static_cast<int64_t>(i + 1)) + u". ";
      std::string status;
      text.line();
      if (!got) {
        status = "notReached";
        text.line(number + std::u16string(points[i].title) + u": " +
                  std::u16string(texts::kNotReached));
      } else if (wanted && *got == *wanted) {
        status = "asExpected";
        text.line(number + std::u16string(points[i].title) + u": " +
                  std::u16string(texts::kAsExpected));
        text.block(u"     ", *got);
      } else {
        status = "differs";
        text.line(number + std::u16string(points[i].title) + u": " +
                  std::u16string(texts::kDiffers));
        text.line(std::u16string(u"   ") + std::u16string(texts::kExpected) + u":");
        text.block(u"     ", wanted ? *wanted : std::u16string(texts::kNotReached));
        text.line(std::u16string(u"   ") + std::u16string(texts::kAnswered) + u":");
        text.block(u"     ", *got);
        for (const auto& [index, row] : input.matchingDeviations) {
          if (index != i) continue;
          text.line(std::u16string(u"   (") + std::u16string(texts::kModelledBy) + u" \"" +
                    host::FromUtf8(row.key) + u"\": \"" + host::FromUtf8(row.value) + u"\")");
        }
      }
      rows.push_back({{"id", std::string(points[i].id)},
                      {"title", Utf8(points[i].title)},
                      {"status", status},
                      {"deviation", std::string(points[i].deviation)},
                      {"expected", wanted ? ojson(Utf8(*wanted)) : ojson(nullptr)},
                      {"observed", got ? ojson(Utf8(*got)) : ojson(nullptr)}});
    }
  }
  check["points"] = std::move(rows);

  text.line();
  text.line(texts::kNotProbedHeading);
  ojson not_probed = ojson::array();
  for (const NotProbed& row : NotProbedPoints()) {
    text.line(u"\u2013 " + std::u16string(row.title) + u": " + std::u16string(row.why));
    not_probed.push_back(
        {{"id", std::string(row.id)}, {"title", Utf8(row.title)}, {"why", Utf8(row.why)}});
  }
  check["notProbed"] = std::move(not_probed);

  if (observed != nullptr) {
    const ConversionRecord& conversion = observed->conversion;
    const auto& times = conversion.openBodyMilliseconds;
    const double median = Median(times);
    const double maximum = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    text.line();
    text.line(texts::kConversionHeading);
    text.line(std::u16string(texts::kOpenBodies) + u": " +
              host::DecimalText(static_cast<int64_t>(times.size())));
    text.line(std::u16string(texts::kPerOpenBody) + u": " + std::u16string(texts::kMedian) + u" " +
              Milliseconds(median) + u", " + std::u16string(texts::kMaximum) + u" " +
              Milliseconds(maximum));
    text.line(std::u16string(texts::kCalls) + u": " + host::DecimalText(conversion.calls));
    ojson conversion_json = {{"openBodies", times.size()},
                             {"medianMilliseconds", median},
                             {"maximumMilliseconds", maximum},
                             {"calls", conversion.calls}};
    CallKindsSection(conversion.times, text, conversion_json);
    check["conversion"] = std::move(conversion_json);

    text.line();
    text.line(texts::kCleanupHeading);
    if (observed->connectionLost) {
      text.line(texts::kConnectionLost);
    } else if (observed->stillOpen.empty() && observed->missing.empty()) {
      text.line(texts::kAllClosed);
    }
    ojson still = ojson::array();
    for (const auto& name : observed->stillOpen) still.push_back(Utf8(name));
    ojson missing = ojson::array();
    for (const auto& name : observed->missing) missing.push_back(Utf8(name));
    if (!observed->stillOpen.empty()) {
      text.line(std::u16string(texts::kStillOpen) + u":");
      for (const auto& name : observed->stillOpen) text.line(u"\u2013 " + name);
    }
    if (!observed->missing.empty()) {
      text.line(std::u16string(texts::kMissing) + u":");
      for (const auto& name : observed->missing) text.line(u"\u2013 " + name);
    }
    check["stillOpen"] = std::move(still);
    check["missing"] = std::move(missing);

    ojson faults = ojson::array();
    if (!observed->faults.empty()) {
      text.line();
      text.line(texts::kFaultsHeading);
      for (const auto& fault : observed->faults) {
        text.line(u"\u2013 " + fault);
        faults.push_back(Utf8(fault));
      }
    }
    check["faults"] = std::move(faults);
    report.connectionLost = observed->connectionLost;
    ojson left_out = ojson::array();
    if (!observed->connectionLost) fixture = EndStateJson(observed->end, left_out);
    if (!input.matchingDeviations.empty()) {
      ojson deviations = ojson::object();
      for (const auto& [index, row] : input.matchingDeviations)
        deviations[std::string(row.key)] = std::string(row.value);
      fixture["deviations"] = std::move(deviations);
    }
    check["documentsLeftOut"] = std::move(left_out);
  }
  AddSettingsJson(input.settings, fixture);
  // The model that the deviations depart from, so that the report loads as
  // this CATIA also when the simulated CATIA's model has moved on.
  fixture["model"] = host::sim::kFixtureModel;
  fixture["check"] = std::move(check);
  report.text = text.take();
  report.json = fixture.dump(1) + "\n";
  return report;
}

}  // namespace check
