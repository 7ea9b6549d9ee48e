// The site check's timing of its conversion: each kind of call with its
// count and time, slowest first, Gliederwerk's own share and the estimate
// for a part of 100 open bodies, in the report's text and its JSON.

#include "check/call_meter.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "check/probes.h"
#include "check/report.h"
#include "check/steps.h"
#include "check/test_part.h"
#include "host/members.h"
#include "host/sim/session.h"

namespace {

using Json = nlohmann::json;

// Stands in for every object of a host and makes each call take the time
// that `duration` gives its kind, on the clock `now`.
class Slow final : public host::Object {
 public:
  using Duration = std::function<double(const check::CallKindKey&)>;
  Slow(host::Ref inner, double& now, const Duration& duration)
      : inner_(std::move(inner)), now_(now), duration_(duration) {}
  static host::Ref Wrap(host::Ref inner, double& now, const Duration& duration) {
    if (!inner) return inner;
    return host::Ref(new Slow(std::move(inner), now, duration));
  }

  void addRef() override { ++references_; }
  void release() override {
    if (--references_ == 0) delete this;
  }
  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    std::vector<host::Value> inner_args;
    for (const host::Value& arg : args) {
      const auto* ref = std::get_if<host::Ref>(&arg);
      const auto* slow = ref != nullptr ? dynamic_cast<Slow*>(ref->get()) : nullptr;
      inner_args.push_back(slow != nullptr ? host::Value(slow->inner_) : arg);
    }
    check::CallKindKey key{std::u16string(member), kind, {}};
    if (kind == host::CallKind::kMethod && !args.empty()) {
      if (const auto* text = std::get_if<std::u16string>(&args[0]);
          text != nullptr && (*text == u"Part" || *text == u"Product"))
        key.documentKind = *text;
    }
    now_ += duration_(key);
    host::Value result = inner_->invoke(member, kind, inner_args, answer);
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), now_, duration_);
    return result;
  }
  std::u16string typeName() override { return inner_->typeName(); }
  bool isA(std::u16string_view kind) override { return inner_->isA(kind); }

 private:
  ~Slow() = default;
  host::Ref inner_;
  double& now_;
  const Duration& duration_;
  int64_t references_ = 0;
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
  double now = 1000;
  const Slow::Duration duration = DurationOf;
  check::CallMeter meter([&now] { return now; });
  check::ProbeEnv env{
      meter.wrap(Slow::Wrap(session.attach(host::kApplicationClass), now, duration)), meter, {}};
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
    EXPECT_NEAR(row.total, each * static_cast<double>(row.calls), 0.05) << row.label;
    EXPECT_NEAR(row.median, each, 0.05) << row.label;
    EXPECT_DOUBLE_EQ(kind["totalMilliseconds"].get<double>(), each * static_cast<double>(row.calls))
        << row.label;
    EXPECT_DOUBLE_EQ(kind["medianMilliseconds"].get<double>(), each) << row.label;
    EXPECT_DOUBLE_EQ(kind["longestMilliseconds"].get<double>(), each) << row.label;
    if (const auto wanted = expected.find(row.label); wanted != expected.end()) {
      EXPECT_EQ(row.calls, wanted->second.first) << row.label;
      EXPECT_EQ(kind["perOpenBody"], wanted->second.second) << row.label;
    }
    calls_time += each * static_cast<double>(row.calls);
    calls += row.calls;
    per_open_body_time += each * kind["perOpenBody"].get<double>();
  }
  for (const auto& [label, counts] : expected)
    EXPECT_TRUE(std::any_of(table.begin(), table.end(),
                            [&](const TableRow& row) { return row.label == label; }))
        << label << " missing in\n"
        << report.text;
  EXPECT_EQ(calls, conversion.calls);

  // The clock moves in the calls only: the conversion's time is its calls'.
  EXPECT_DOUBLE_EQ(json["milliseconds"].get<double>(), calls_time);
  EXPECT_DOUBLE_EQ(json["betweenCallsMilliseconds"].get<double>(), 0);
  const double catias = static_cast<double>(open_bodies) * (40 + 25 + 9);
  const double own_percent = 100 * (calls_time - catias) / calls_time;
  EXPECT_DOUBLE_EQ(json["gliederwerkPercent"].get<double>(), own_percent);
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.1f %% der Umwandlung (%.1f ms)", own_percent, calls_time);
  std::string share = shown;
  std::replace(share.begin(), share.end(), '.', ',');
  EXPECT_EQ(After(report.text,
                  "Anteil von Gliederwerk (alles au\u00dfer AddNewComponent(\"Part\", \u2026), "
                  "Paste und Copy): "),
            share)
      << report.text;

  // 94 open bodies more than the test part's, each as the first one, which
  // has a second one in its body after it.
  EXPECT_DOUBLE_EQ(per_open_body_time, conversion.openBodyMilliseconds[0]);
  const double estimate = calls_time + 94 * conversion.openBodyMilliseconds[0];
  EXPECT_EQ(json["estimate"], Json({{"openBodies", 100}, {"milliseconds", estimate}}));
  std::snprintf(shown, sizeof shown, "%.1f ms (%.1f s)", estimate, estimate / 1000);
  std::string estimated = shown;
  std::replace(estimated.begin(), estimated.end(), '.', ',');
  EXPECT_EQ(After(report.text, "Gesch\u00e4tzt f\u00fcr 100 offene K\u00f6rper: "), estimated)
      << report.text;
}

}  // namespace
