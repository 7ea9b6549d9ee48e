// The site check's timing of its conversion: each kind of call with its
// count and time, slowest first, Gliederwerk's own share and the estimate
// for a part of 100 open bodies, in the report's text and its JSON.

#include "check/call_meter.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <regex>

#include "check/design_mode.h"
#include "check/probes.h"
#include "check/report.h"
#include "check/steps.h"
#include "check/test_part.h"
#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/session.h"
#include "host/stand_in.h"

namespace {

using Json = nlohmann::json;

// A host's time: each call takes what `duration` gives its kind, each
// question for an object's type what `typeQuery` gives, outside the member
// calls.
struct Clock {
  double now = 1000;
  std::function<double(const check::CallKindKey&)> duration;
  std::function<double()> typeQuery;
  struct TypeQuery {
    double at;  // when it began
    double milliseconds;
  };
  std::vector<TypeQuery> typeQueries;

  // What the questions for types that began in [from, to) took.
  double typeQueriesIn(double from, double to) const {
    double sum = 0;
    for (const TypeQuery& query : typeQueries)
      if (query.at >= from && query.at < to) sum += query.milliseconds;
    return sum;
  }
};

// Stands in for every object of a host and makes it take its time on `clock`.
class Slow final : public host::StandIn<Slow> {
 public:
  Slow(host::Ref inner, Clock& clock) : StandIn(std::move(inner)), clock_(clock) {}
  static host::Ref Wrap(host::Ref inner, Clock& clock) {
    if (!inner) return inner;
    return host::Ref(new Slow(std::move(inner), clock));
  }

  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    check::CallKindKey key{std::u16string(member), kind, {}};
    if (kind == host::CallKind::kMethod && !args.empty()) {
      if (const auto* text = std::get_if<std::u16string>(&args[0]);
          text != nullptr && (*text == u"Part" || *text == u"Product"))
        key.documentKind = *text;
    }
    clock_.now += clock_.duration(key);
    host::Value result = inner()->invoke(member, kind, Unwrapped(args), answer);
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), clock_);
    return result;
  }
  std::u16string typeName() override {
    typeQuery();
    return StandIn::typeName();
  }
  bool isA(std::u16string_view kind) override {
    typeQuery();
    return StandIn::isA(kind);
  }

 private:
  void typeQuery() {
    const double took = clock_.typeQuery();
    clock_.typeQueries.push_back({clock_.now, took});
    clock_.now += took;
  }
  Clock& clock_;
};

// A duration for each kind of call that the conversion makes of its own; 0,5
// ms for every read and for the other methods.
struct Known {
  std::u16string_view member;
  host::CallKind kind;
  std::u16string_view documentKind;
  const char* label;  // as the report writes it
  double milliseconds;
};
constexpr Known kKnown[] = {
    {u"AddNewComponent", host::CallKind::kMethod, u"Part", "AddNewComponent(\"Part\", \u2026)", 40},
    {u"Paste", host::CallKind::kMethod, u"", "Paste", 25},
    {u"Copy", host::CallKind::kMethod, u"", "Copy", 9},
    {u"Add", host::CallKind::kMethod, u"", "Add", 3},
    {u"Clear", host::CallKind::kMethod, u"", "Clear", 1.5},
    {u"StatusBar", host::CallKind::kPut, u"", "StatusBar = \u2026", 2},
    {u"AddNewComponent", host::CallKind::kMethod, u"Product",
     "AddNewComponent(\"Product\", \u2026)", 6},
    {u"Add", host::CallKind::kMethod, u"Product", "Add(\"Product\")", 4.75},
};
constexpr double kOther = 0.5;
// The last open body's paste, slower than the others: the median leaves it
// out, the total and the longest call do not.
constexpr double kLastPaste = 61;

double DurationOf(const check::CallKindKey& key) {
  for (const Known& known : kKnown)
    if (key.member == known.member && key.kind == known.kind &&
        key.documentKind == known.documentKind)
      return known.milliseconds;
  return kOther;
}

// "1234,5 ms" as a number.
double Ms(const std::string& shown) {
  std::string number = shown.substr(0, shown.find(' '));
  std::replace(number.begin(), number.end(), ',', '.');
  return std::stod(number);
}

struct TableRow {
  std::string label;
  int64_t calls;
  double total;
  double median;
};

// The table of the report's conversion section, between its heading and
// its line for the time between the calls.
std::vector<TableRow> TableOf(const std::string& text) {
  const std::string heading = "Zeit nach Art des Aufrufs, die langsamste zuerst:\r\n";
  std::vector<TableRow> rows;
  size_t at = text.find(heading);
  if (at == std::string::npos) return rows;
  at = text.find("\r\n", at + heading.size()) + 2;  // past the column heads
  const std::regex row(R"(^    (.+?) {2,} *(\d+) +(\d+,\d) ms +(\d+,\d) ms$)");
  while (true) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    std::smatch match;
    if (!std::regex_match(line, match, row)) break;
    rows.push_back(
        {match[1], std::stoll(match[2]), Ms(match[3].str() + " ms"), Ms(match[4].str() + " ms")});
    at = end + 2;
  }
  return rows;
}

// The value that follows `label` on its line of the report.
std::string After(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const size_t start = at + label.size();
  return text.substr(start, text.find("\r\n", start) - start);
}

// The conversion point alone on a simulated CATIA whose calls take the time
// of their kind: the table, the share and the estimate in the text and the
// JSON, read back against what the test part's shape makes.
TEST(CallMeterTest, TheReportTimesTheConversionsCallsByTheirKind) {
  host::sim::Session session;
  Clock clock;
  int64_t pastes = 0;
  clock.duration = [&pastes](const check::CallKindKey& key) {
    if (key.member == host::member::kPaste && ++pastes == 6) return kLastPaste;
    return DurationOf(key);
  };
  // Gliederwerk's own time between the calls differs from one open body to
  // the next: its questions for types take longer after some pastes.
  clock.typeQuery = [&pastes] {
    constexpr double kAfterPastes[] = {0.125, 0.125, 0.125, 1, 0.125, 0.25, 0.5};
    return kAfterPastes[std::min<size_t>(static_cast<size_t>(pastes), std::size(kAfterPastes) - 1)];
  };
  // The meter reads the clock from the conversion's start to its end only.
  std::vector<double> reads;
  check::CallMeter meter([&] { return reads.emplace_back(clock.now); });
  check::MemoryDesignModeNote note;
  check::ProbeEnv env{
      meter.wrap(Slow::Wrap(session.attach(host::kApplicationClass), clock)), meter, {}, note, {}};
  check::Observation seen;
  check::Points().front().run(env, seen);
  const check::ConversionRecord& conversion = env.conversion;

  // What the test part's shape makes: a part child, a paste and a copy for
  // each open body in a body, a component for each body that has any, the
  // three side products in one new product document; two selection adds and
  // two progress puts for each open body, the status bar put back once; three
  // selection clears for each open body, one more after each copy of the
  // part's last body.
  int64_t open_bodies = 0;
  int64_t bodies = 0;
  for (const check::TestBody& body : check::kTestBodies) {
    open_bodies += static_cast<int64_t>(body.open_bodies.size());
    if (body.open_bodies.size() > 0) ++bodies;
  }
  const auto in_last_body =
      static_cast<int64_t>(std::rbegin(check::kTestBodies)->open_bodies.size());
  ASSERT_EQ(open_bodies, 6);
  ASSERT_EQ(conversion.openBodyMilliseconds.size(), 6u);
  const std::map<std::string, std::pair<int64_t, int64_t>> expected = {
      // label: calls, per open body
      {"AddNewComponent(\"Part\", \u2026)", {open_bodies, 1}},
      {"Paste", {open_bodies, 1}},
      {"Copy", {open_bodies, 1}},
      {"Add", {2 * open_bodies, 2}},
      {"Clear", {3 * open_bodies + in_last_body, 3}},
      {"StatusBar = \u2026", {2 * open_bodies + 1, 2}},
      {"AddNewComponent(\"Product\", \u2026)", {3, 0}},
      {"Add(\"Product\")", {1, 0}},
      {"AddNewProduct", {bodies, 0}},
  };

  const check::Report report = [&] {
    check::StepsResult result;
    result.seen.assign(check::Points().size(), std::u16string(u"gesehen"));
    result.conversion = conversion;
    check::ReportInput input;
    input.expected = &result;
    input.observed = &result;
    return check::MakeReport(input);
  }();
  const std::vector<TableRow> table = TableOf(report.text);
  const Json json = Json::parse(report.json)["check"]["conversion"];
  const Json& kinds = json["callKinds"];
  ASSERT_EQ(kinds.size(), table.size()) << report.text;

  // The known kinds slowest first, the others among them by their sums.
  std::vector<std::string> known_order;
  for (const TableRow& row : table)
    for (const Known& known : kKnown)
      if (row.label == known.label) known_order.push_back(row.label);
  EXPECT_EQ(known_order,
            (std::vector<std::string>{"AddNewComponent(\"Part\", \u2026)", "Paste", "Copy", "Add",
                                      "Clear", "StatusBar = \u2026",
                                      "AddNewComponent(\"Product\", \u2026)", "Add(\"Product\")"}))
      << report.text;
  double calls_time = 0;
  int64_t calls = 0;
  double per_open_body_time = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const TableRow& row = table[i];
    if (i > 0) {
      EXPECT_GE(table[i - 1].total, row.total) << row.label;
    }
    const Json& kind = kinds[i];
    EXPECT_EQ(kind["kind"], row.label);
    EXPECT_EQ(kind["calls"], row.calls) << row.label;
    const check::CallKindKey key{host::FromUtf8(kind["member"].get<std::string>()),
                                 kind["call"] == "get"   ? host::CallKind::kGet
                                 : kind["call"] == "put" ? host::CallKind::kPut
                                                         : host::CallKind::kMethod,
                                 host::FromUtf8(kind.value("documentKind", ""))};
    const double each = DurationOf(key);
    const bool paste = row.label == "Paste";
    const double total = each * static_cast<double>(row.calls) + (paste ? kLastPaste - each : 0);
    EXPECT_NEAR(row.total, total, 0.05) << row.label;
    EXPECT_NEAR(row.median, each, 0.05) << row.label;
    EXPECT_DOUBLE_EQ(kind["totalMilliseconds"].get<double>(), total) << row.label;
    EXPECT_DOUBLE_EQ(kind["medianMilliseconds"].get<double>(), each) << row.label;
    EXPECT_DOUBLE_EQ(kind["longestMilliseconds"].get<double>(), paste ? kLastPaste : each)
        << row.label;
    if (const auto wanted = expected.find(row.label); wanted != expected.end()) {
      EXPECT_EQ(row.calls, wanted->second.first) << row.label;
      EXPECT_EQ(kind["perOpenBody"], wanted->second.second) << row.label;
    }
    calls_time += total;
    calls += row.calls;
    per_open_body_time += each * kind["perOpenBody"].get<double>();
  }
  for (const auto& [label, counts] : expected)
    EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                            [&](const TableRow& row) { return row.label == label; }))
        << label << " missing in\n"
        << report.text;
  EXPECT_EQ(calls, conversion.calls);

  // The conversion's time: its calls' and its questions for types between
  // them.
  ASSERT_FALSE(reads.empty());
  const double between = clock.typeQueriesIn(reads.front(), reads.back());
  EXPECT_GT(between, 0);
  EXPECT_DOUBLE_EQ(json["betweenCallsMilliseconds"].get<double>(), between);
  const double conversion_time = calls_time + between;
  EXPECT_DOUBLE_EQ(json["milliseconds"].get<double>(), conversion_time);
  const double catias = static_cast<double>(open_bodies) * (40 + 25 + 9) + kLastPaste - 25;
  const double own_percent = 100 * (conversion_time - catias) / conversion_time;
  EXPECT_DOUBLE_EQ(json["gliederwerkPercent"].get<double>(), own_percent);
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.1f %% der Umwandlung (%.1f ms)", own_percent,
                conversion_time);
  std::string share = shown;
  std::replace(share.begin(), share.end(), '.', ',');
  EXPECT_EQ(After(report.text,
                  "Anteil von Gliederwerk (alles au\u00dfer AddNewComponent(\"Part\", \u2026), "
                  "Paste und Copy): "),
            share)
      << report.text;

  // The test part's calls at their medians, and 94 open bodies more, each
  // with the calls of the first one, which has a second one in its body
  // after it.
  const std::vector<double>& starts = meter.openBodyStarts();
  ASSERT_EQ(starts.size(), 6u);
  const double first_open_body = starts[1] - starts[0] - clock.typeQueriesIn(starts[0], starts[1]);
  EXPECT_DOUBLE_EQ(per_open_body_time, first_open_body);
  const double estimated_calls = calls_time - (kLastPaste - 25) + 94 * first_open_body;
  // And the time between the calls: in each open body's span to the next
  // one, its median 100 times, and what the test part took beyond its six
  // open bodies' medians once.
  std::vector<double> spans;
  for (size_t i = 0; i + 1 < starts.size(); ++i)
    spans.push_back(clock.typeQueriesIn(starts[i], starts[i + 1]));
  EXPECT_EQ(json["betweenCallsPerOpenBodyMilliseconds"], Json(spans));
  std::vector<double> sorted = spans;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[2];
  // The spans differ, so that neither the whole conversion's time between
  // the calls per open body, nor the median with the last span, which runs on
  // to the conversion's end, nor the mean matches it by accident.
  const double last = clock.typeQueriesIn(starts.back(), reads.back());
  std::vector<double> with_last = spans;
  with_last.push_back(last);
  std::sort(with_last.begin(), with_last.end());
  ASSERT_NE(median, between / 6);
  ASSERT_NE(median, (with_last[2] + with_last[3]) / 2);
  ASSERT_NE(median, std::accumulate(spans.begin(), spans.end(), 0.0) / 5);
  const double once = between - 6 * median;
  ASSERT_GT(once, 0);
  const double estimated_between = once + 100 * median;
  const double estimate = estimated_calls + estimated_between;
  EXPECT_EQ(json["estimate"], Json({{"openBodies", 100},
                                    {"milliseconds", estimate},
                                    {"callsMilliseconds", estimated_calls},
                                    {"betweenCallsMilliseconds", estimated_between},
                                    {"betweenCallsPerOpenBodyMilliseconds", median},
                                    {"betweenCallsOnceMilliseconds", once}}));
  const auto one_decimal = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string with_comma = text;
    std::replace(with_comma.begin(), with_comma.end(), '.', ',');
    return with_comma;
  };
  const std::string estimate_line = "Gesch\u00e4tzt f\u00fcr 100 offene K\u00f6rper: ";
  EXPECT_EQ(After(report.text, estimate_line),
            one_decimal(estimate) + " ms (" + one_decimal(estimate / 1000) + " s)")
      << report.text;
  const size_t how = report.text.find("\r\n", report.text.find(estimate_line)) + 2;
  EXPECT_EQ(report.text.substr(how, report.text.find("\r\n\r\n", how) - how),
            "    aus den Medianen: die Aufrufe, die jeder offene K\u00f6rper macht, 100-mal, die "
            "\u00fcbrigen so oft wie beim Testteil (" +
                one_decimal(estimated_calls) +
                " ms);\r\n"
                "    dazu die Zeit zwischen den Aufrufen: ihr Median von einem offenen "
                "K\u00f6rper zum n\u00e4chsten (" +
                one_decimal(median) + " ms) 100-mal, die \u00fcbrige wie beim Testteil (" +
                one_decimal(once) + " ms)")
      << report.text;
}

}  // namespace

// A conversion that ended before its second open body gives no estimate,
// for no open body's own calls are known; one that took no time gives no
// share.
TEST(CallMeterTest, WithoutASecondOpenBodyThereIsNoEstimateAndWithoutTimeNoShare) {
  const struct {
    int64_t openBodies;
    double milliseconds;
    const char* estimate;  // as the report writes it
    const char* share;
  } cases[] = {
      {1, 80,
       "keine Sch\u00e4tzung, denn es wurden weniger als zwei offene K\u00f6rper umgewandelt",
       "62,5 % der Umwandlung (80,0 ms)"},
      {0, 0, "keine Sch\u00e4tzung, denn es wurden weniger als zwei offene K\u00f6rper umgewandelt",
       "\u2013 der Umwandlung (0,0 ms)"},
  };
  for (const auto& c : cases) {
    check::StepsResult result;
    result.seen.assign(check::Points().size(), std::u16string(u"gesehen"));
    result.conversion.times.openBodies = c.openBodies;
    result.conversion.times.milliseconds = c.milliseconds;
    if (c.milliseconds > 0) {
      result.conversion.times.kinds = {
          {{u"AddNewComponent", host::CallKind::kMethod, u"Part"}, 2, {30}, 0},
          {{u"Name", host::CallKind::kGet, u""}, 0, {1, 4, 2}, 0}};
    }
    check::ReportInput input;
    input.expected = &result;
    input.observed = &result;
    const check::Report report = check::MakeReport(input);
    const Json json = Json::parse(report.json)["check"]["conversion"];
    EXPECT_EQ(After(report.text, "Gesch\u00e4tzt f\u00fcr 100 offene K\u00f6rper: "), c.estimate)
        << report.text;
    EXPECT_EQ(json["estimate"], Json(nullptr));
    EXPECT_EQ(After(report.text,
                    "Anteil von Gliederwerk (alles au\u00dfer AddNewComponent(\"Part\", \u2026), "
                    "Paste und Copy): "),
              c.share)
        << report.text;
    if (c.milliseconds > 0) {
      EXPECT_DOUBLE_EQ(json["gliederwerkPercent"].get<double>(), 62.5);
      EXPECT_DOUBLE_EQ(json["betweenCallsMilliseconds"].get<double>(), 43);
      const std::vector<TableRow> table = TableOf(report.text);
      ASSERT_EQ(table.size(), 2u) << report.text;
      EXPECT_EQ(table[1].label, "Name");
      EXPECT_EQ(table[1].calls, 3);
      EXPECT_DOUBLE_EQ(table[1].median, 2);
    } else {
      EXPECT_EQ(json["gliederwerkPercent"], Json(nullptr));
    }
  }
}

// The time between the calls that the test part took beyond its open bodies'
// median goes into the estimate once; where the open bodies' spans took more
// than the whole conversion between its calls, that rest is nothing, never
// less.
TEST(CallMeterTest, TheEstimatesTimeBetweenTheCallsBeyondTheOpenBodiesIsNeverLessThanNothing) {
  const struct {
    std::vector<double> spans;  // the time between the calls per open body
    double once;
  } cases[] = {
      {{4, 9}, 43 - 3 * 6.5},  // 6,5 ms each, 23,5 ms the rest
      {{20, 16}, 0},           // 3 times 18 ms, more than the 43 ms between the calls
  };
  for (const auto& c : cases) {
    check::StepsResult result;
    result.seen.assign(check::Points().size(), std::u16string(u"gesehen"));
    result.conversion.times.openBodies = 3;
    result.conversion.times.milliseconds = 80;
    result.conversion.times.kinds = {
        {{u"AddNewComponent", host::CallKind::kMethod, u"Part"}, 2, {30}, 0},
        {{u"Name", host::CallKind::kGet, u""}, 0, {1, 4, 2}, 0}};
    result.conversion.times.betweenCallsPerOpenBody = c.spans;
    check::ReportInput input;
    input.expected = &result;
    input.observed = &result;
    const Json json = Json::parse(check::MakeReport(input).json)["check"]["conversion"];
    ASSERT_DOUBLE_EQ(json["betweenCallsMilliseconds"].get<double>(), 43);
    const double median = (c.spans[0] + c.spans[1]) / 2;
    const Json& estimate = json["estimate"];
    EXPECT_DOUBLE_EQ(estimate["betweenCallsPerOpenBodyMilliseconds"].get<double>(), median);
    EXPECT_DOUBLE_EQ(estimate["betweenCallsOnceMilliseconds"].get<double>(), c.once);
    EXPECT_DOUBLE_EQ(estimate["betweenCallsMilliseconds"].get<double>(), c.once + 100 * median);
    EXPECT_DOUBLE_EQ(estimate["milliseconds"].get<double>(), 30 + 3 * 2 + c.once + 100 * median);
  }
}

// The meter's kinds on their own: a put whose text names a document kind is a
// put of its member and nothing more, and a call that fails took its time
// too.
TEST(CallMeterTest, APutIsOfItsMemberAloneAndAFailedCallIsTimed) {
  host::sim::Session session;
  double now = 0;
  check::CallMeter meter([&now] { return now += 1; });
  const host::Ref application = meter.wrap(session.attach(host::kApplicationClass));
  const host::Ref documents = host::Documents(application);
  meter.startTiming();
  host::SetStatusBar(application, u"Part");
  EXPECT_THROW(host::Item(documents, 99), host::Error);
  const check::CallTimes times = meter.stopTiming();
  std::map<std::u16string, const check::CallKindTimes*> kinds;
  for (const check::CallKindTimes& kind : times.kinds) kinds[kind.key.member] = &kind;
  ASSERT_EQ(kinds.size(), 2u);
  ASSERT_TRUE(kinds.count(std::u16string(host::member::kStatusBar)));
  const check::CallKindTimes& put = *kinds[std::u16string(host::member::kStatusBar)];
  EXPECT_EQ(put.key.kind, host::CallKind::kPut);
  EXPECT_EQ(put.key.documentKind, u"");
  EXPECT_EQ(put.milliseconds.size(), 1u);
  ASSERT_TRUE(kinds.count(std::u16string(host::member::kItem)));
  EXPECT_EQ(kinds[std::u16string(host::member::kItem)]->milliseconds.size(), 1u);
}
