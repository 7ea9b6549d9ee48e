// The site check and CATIA's hybrid design: HybridDesignMode held at the
// value the check's own Bodies.Add calls need and put back at once, never
// saved, a note of the user's value for a check killed meanwhile, and the
// hybridBody point.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/design_mode.h"
#include "check/expectation.h"
#include "check/probes.h"
#include "check/site_check.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/stand_in.h"
#include "host/text.h"
#include "samples/sample_session.h"
#include "session_builder.h"
#include "tools/sim/scripted_dialogs.h"

namespace {

using host::sim::Fault;
using host::sim::Session;
using Json = nlohmann::json;

constexpr int32_t kFaultNumber = static_cast<int32_t>(0x80041234);

class MemorySink final : public check::ReportSink {
 public:
  std::u16string write(const check::Report& report) override {
    written.push_back(report);
    return u"C:\\Bericht.txt";
  }
  std::vector<check::Report> written;
};

// A note that also keeps when it was written and removed: the session's
// call count at that moment.
class SpyNote final : public check::DesignModeNote {
 public:
  explicit SpyNote(const Session& session, std::optional<bool> noted = std::nullopt)
      : session_(session), value(noted) {}
  std::optional<bool> read() override { return value; }
  void write(bool user_value) override {
    value = user_value;
    writes.push_back(session_.callCount());
  }
  void remove() override {
    value.reset();
    removes.push_back(session_.callCount());
  }

 private:
  const Session& session_;

 public:
  std::optional<bool> value;
  std::vector<int64_t> writes;
  std::vector<int64_t> removes;
};

// The sample part open as the user's, beside a product of the user's, with
// the user's HybridDesignMode.
void LoadUserSession(Session& session, bool hybrid_design) {
  Json fixture = Json::parse(samples::kSampleSession);
  fixture["documents"].push_back({{"name", "Baugruppe.CATProduct"}, {"type", "ProductDocument"}});
  fixture["application"] = {{"statusBar", "Bereit"}};
  host::sim::LoadFixtureText(session, fixture.dump(), "fixture");
  session.application().setHybridDesignMode(hybrid_design);
}

struct CheckRun {
  check::CheckResult result;
  std::vector<app::ScriptedDialogs::Shown> boxes;
  Json json() const { return Json::parse(result.report->json); }
};

CheckRun RunCheck(Session& session, check::DesignModeNote& note,
                  std::vector<app::Reply> replies = {app::Reply::kOk}) {
  app::ScriptedDialogs dialogs(std::move(replies));
  MemorySink sink;
  double now = 0;
  CheckRun run{
      check::Main(testing_support::AttachTo(session), dialogs, sink, note,
                  {u"1.0.0", u"10.0.19045", u"19.12.2026 08:30:00"}, [&now] { return now += 0.5; }),
      dialogs.shown()};
  return run;
}

std::vector<std::string> Differing(const Json& report) {
  std::vector<std::string> ids;
  for (const auto& point : report["check"]["points"])
    if (point["status"] != "asExpected") ids.push_back(point["id"]);
  return ids;
}

Json PointNamed(const Json& report, const std::string& id) {
  for (const auto& point : report["check"]["points"])
    if (point["id"] == id) return point;
  return nullptr;
}

bool IsPartOption(std::u16string_view member) {
  const auto& names = host::member::kPartInfrastructureValues;
  return std::find(std::begin(names), std::end(names), member) != std::end(names);
}

// A stand-in for the session's objects whose HybridDesignMode reads answer
// `read` in CATIA's place, when given, and whose puts of it are dropped, when
// told: a CATIA whose value is of another type, or one that keeps its value
// (an administrator's lock) and says nothing.
struct DesignModeAnswers {
  std::optional<host::Value> read;
  bool dropPuts = false;
};
class Answering final : public host::StandIn<Answering> {
 public:
  Answering(host::Ref inner, std::shared_ptr<const DesignModeAnswers> answers)
      : StandIn(std::move(inner)), answers_(std::move(answers)) {}
  static host::Ref Wrap(host::Ref inner, const std::shared_ptr<const DesignModeAnswers>& answers) {
    if (!inner) return inner;
    return host::Ref(new Answering(std::move(inner), answers));
  }
  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    if (member == host::member::kHybridDesignMode) {
      if (kind == host::CallKind::kPut && answers_->dropPuts) return {};
      if (kind != host::CallKind::kPut && answers_->read) return *answers_->read;
    }
    host::Value result = inner()->invoke(member, kind, Unwrapped(args), answer);
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), answers_);
    return result;
  }

 private:
  std::shared_ptr<const DesignModeAnswers> answers_;
};

// A note that is there but cannot be read.
class UnreadableNote final : public check::DesignModeNote {
 public:
  std::optional<bool> read() override { throw host::Error(kFaultNumber, u"gesperrt"); }
  void write(bool) override { throw host::Error(kFaultNumber, u"gesperrt"); }
  void remove() override { throw host::Error(kFaultNumber, u"gesperrt"); }
};

// The calls of HybridDesignMode in the session's log.
size_t DesignModeCalls(const Session& session) {
  return static_cast<size_t>(std::count_if(
      session.calls().begin(), session.calls().end(),
      [](const auto& call) { return call.member == host::member::kHybridDesignMode; }));
}

// The puts of HybridDesignMode in the session's log: at which call (its
// index in calls()) and with which value.
std::vector<std::pair<size_t, bool>> DesignModePuts(const Session& session) {
  std::vector<std::pair<size_t, bool>> puts;
  const auto& calls = session.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const auto& call = calls[i];
    if (call.on == host::kind::kPartInfrastructureSettingAtt &&
        call.member == host::member::kHybridDesignMode && !call.args.empty())
      puts.emplace_back(i, std::get<bool>(call.args[0]));
  }
  return puts;
}

// The calls strictly between two positions of the log, as "Type.Member".
std::vector<std::string> CallsBetween(const Session& session, size_t first, size_t last) {
  std::vector<std::string> between;
  for (size_t i = first + 1; i < last; ++i)
    between.push_back(host::ToUtf8(session.calls()[i].on) + "." +
                      host::ToUtf8(session.calls()[i].member));
  return between;
}

std::vector<std::string> Repeated(const std::vector<std::string>& calls, size_t times) {
  std::vector<std::string> all;
  for (size_t i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
  return all;
}

// What the conversion point reads back on a session whose HybridDesignMode
// is off: the test part's product, every body with open bodies converted.
std::string ProductWithHybridDesignOff() {
  Session session;
  LoadUserSession(session, false);
  SpyNote note(session);
  const CheckRun run = RunCheck(session, note);
  return PointNamed(run.json(), "conversion")["observed"];
}

// With hybrid design on at the site, as CATIA's default is, and off: every
// point as expected, the test part converted as with hybrid design off, the
// value held at what the check's own Bodies.Add calls need for those calls
// alone, put back, read back, the note written before and removed after,
// nothing saved, and the report saying so.
TEST(SiteCheckHybridTest, HybridDesignModeIsHeldForTheChecksOwnBodiesAloneAndPutBack) {
  const std::string product = ProductWithHybridDesignOff();
  ASSERT_NE(product.find("AS_Pruefplatte_Kontur \u2192 Kontur (2)"), std::string::npos) << product;
  const std::vector<std::string> body_add = {"Part.Bodies", "Bodies.Add"};
  const struct {
    bool user;
    size_t testPartBodies;  // the Bodies.Add calls inside the first hold
    const char* lines;      // the settings section's lines on HybridDesignMode
  } cases[] = {
      {true, 5,
       "\u2013 HybridDesignMode w\u00e4hrend der Pr\u00fcfung (nur im Speicher von CATIA "
       "ge\u00e4ndert, nie gespeichert):\r\n"
       "    f\u00fcr die K\u00f6rper des Testteils: auf \u201enein\u201c gesetzt, danach wieder "
       "auf \u201eja\u201c; zur\u00fcckgelesen: \u201eja\u201c\r\n"
       "    f\u00fcr den hybriden K\u00f6rper (Punkt hybridBody): war schon \u201eja\u201c, nicht "
       "ge\u00e4ndert\r\n"},
      {false, 1,
       "\u2013 HybridDesignMode w\u00e4hrend der Pr\u00fcfung (nur im Speicher von CATIA "
       "ge\u00e4ndert, nie gespeichert):\r\n"
       "    f\u00fcr die K\u00f6rper des Testteils: war schon \u201enein\u201c, nicht "
       "ge\u00e4ndert\r\n"
       "    f\u00fcr den hybriden K\u00f6rper (Punkt hybridBody): auf \u201eja\u201c gesetzt, "
       "danach wieder auf \u201enein\u201c; zur\u00fcckgelesen: \u201enein\u201c\r\n"},
  };
  for (const auto& c : cases) {
    const std::string name = c.user ? "hybrid design on" : "hybrid design off";
    Session session;
    LoadUserSession(session, c.user);
    SpyNote note(session);
    const CheckRun run = RunCheck(session, note);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << name;
    const Json report = run.json();
    EXPECT_EQ(Differing(report), std::vector<std::string>{}) << name;
    // The test part's main body is made as the site makes it, a hybrid body
    // where hybrid design is on, and gets no component.
    EXPECT_EQ(PointNamed(report, "conversion")["observed"], product) << name;
    EXPECT_EQ(report["check"]["faults"], Json::array()) << name;

    // The option is back, and nothing is noted any more.
    EXPECT_EQ(session.application().hybridDesignMode(), c.user) << name;
    EXPECT_EQ(note.value, std::nullopt) << name;

    // On the controller: reads of the options and puts of HybridDesignMode,
    // nothing else (no Commit, no SaveRepository).
    for (const auto& call : session.calls()) {
      if (call.on != host::kind::kPartInfrastructureSettingAtt) continue;
      EXPECT_TRUE(IsPartOption(call.member)) << name << ": " << host::ToUtf8(call.member);
      if (!call.args.empty()) {
        EXPECT_EQ(call.member, host::member::kHybridDesignMode) << name;
      }
    }
    // One hold, the held value put right before the Bodies.Add calls and the
    // user's right after them; the note written right before the first put.
    const auto puts = DesignModePuts(session);
    ASSERT_EQ(puts.size(), 2u) << name;
    EXPECT_EQ(puts[0].second, !c.user) << name;
    EXPECT_EQ(puts[1].second, c.user) << name;
    EXPECT_EQ(CallsBetween(session, puts[0].first, puts[1].first),
              Repeated(body_add, c.testPartBodies))
        << name;
    ASSERT_EQ(note.writes.size(), 1u) << name;
    EXPECT_EQ(note.writes[0], static_cast<int64_t>(puts[0].first)) << name;
    ASSERT_EQ(note.removes.size(), 1u) << name;
    EXPECT_GT(note.removes[0], static_cast<int64_t>(puts[1].first + 1)) << name;

    // The hybrid body: Nothing for its open bodies, and a conversion that
    // makes the skeleton and no component for it.
    const Json hybrid = PointNamed(report, "hybridBody");
    EXPECT_EQ(hybrid["status"], "asExpected") << name;
    EXPECT_EQ(hybrid["observed"].get<std::string>(),
              "HybridBodies des hybriden K\u00f6rpers: Nothing\n"
              "Produkt der Umwandlung: Part<n>\n"
              "  Auswerferseite\n"
              "  D\u00fcsenseite\n"
              "  Sonstiges")
        << name;

    const std::string& text = run.result.report->text;
    EXPECT_NE(text.find(c.lines), std::string::npos) << name << "\n" << text;
    EXPECT_NE(text.find("    HybridDesignMode: " + std::string(c.user ? "ja" : "nein") +
                        "\r\n    LinkedExternalReferences: nein\r\n"),
              std::string::npos)
        << text;
    const Json& switches = report["check"]["hybridDesignMode"]["switches"];
    ASSERT_EQ(switches.size(), 2u) << name;
    EXPECT_EQ(switches[0]["for"], "testPart") << name;
    EXPECT_EQ(switches[0]["changed"], c.user) << name;
    EXPECT_EQ(switches[1]["for"], "hybridBody") << name;
    EXPECT_EQ(switches[1]["changed"], !c.user) << name;
    for (const auto& record : switches) EXPECT_EQ(record["back"], true) << name;
    EXPECT_EQ(report["check"]["hybridDesignMode"]["healedAtStart"], nullptr) << name;

    // The JSON loads as a session with the site's own value.
    EXPECT_EQ(report["application"]["partInfrastructure"]["HybridDesignMode"], c.user) << name;
    Session loaded;
    host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
    EXPECT_EQ(loaded.application().hybridDesignMode(), c.user) << name;
  }
}

// A fault at each call of the holds and at each Bodies call, with hybrid
// design on and off: the user's value is back, the report names the fault,
// and a note is left only with the user's value.
TEST(SiteCheckHybridTest, AFaultAtEachCallOfTheHoldsIsPutBackAndNamed) {
  for (const bool user : {true, false}) {
    Session reference;
    LoadUserSession(reference, user);
    SpyNote reference_note(reference);
    RunCheck(reference, reference_note);
    std::vector<int64_t> positions;
    for (size_t i = 0; i < reference.calls().size(); ++i) {
      const auto& call = reference.calls()[i];
      // The holds' own calls, and the Bodies.Add calls they hold the value for.
      if (call.on == host::kind::kPartInfrastructureSettingAtt ||
          call.on == host::kind::kSettingControllers || call.on == host::kind::kBodies)
        positions.push_back(static_cast<int64_t>(i + 1));
    }
    ASSERT_GE(positions.size(), 8u);
    for (const int64_t k : positions) {
      const std::string name =
          std::string(user ? "on" : "off") + ", call " + std::to_string(k) + " (" +
          host::ToUtf8(reference.calls()[static_cast<size_t>(k - 1)].member) + ")";
      Session session;
      LoadUserSession(session, user);
      session.addFault({Fault::Kind::kError, std::nullopt, k, kFaultNumber, u"Testfehler", 0});
      SpyNote note(session);
      const CheckRun run = RunCheck(session, note);
      ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << name;
      EXPECT_EQ(session.application().hybridDesignMode(), user) << name;
      EXPECT_TRUE(!note.value || *note.value == user) << name;
      EXPECT_NE(run.result.report->text.find("0x80041234"), std::string::npos) << name;
    }
  }
}

// A check killed while it held the value leaves its note and CATIA's value
// changed: the next start puts the value back before its info box, even when
// the user then cancels, and removes the note; a value that cannot be put
// back keeps the note for the start after.
TEST(SiteCheckHybridTest, TheNextStartPutsBackWhatAKilledCheckLeft) {
  const struct {
    const char* name;
    bool noted;     // the user's value in the note
    bool left;      // the value the killed check left in CATIA
    bool putFails;  // the heal's put fails
  } cases[] = {
      {"off left, on noted", true, false, false},
      {"on left, off noted", false, true, false},
      {"the put fails", true, false, true},
  };
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session, c.left);
    if (c.putFails)
      session.addFault({Fault::Kind::kError, std::u16string(host::member::kHybridDesignMode), 1,
                        kFaultNumber, u"gesperrt", 0});
    SpyNote note(session, c.noted);
    const CheckRun cancelled = RunCheck(session, note, {app::Reply::kCancel});
    EXPECT_EQ(cancelled.result.outcome, check::Outcome::kCancelled) << c.name;
    EXPECT_EQ(session.application().hybridDesignMode(), c.putFails ? c.left : c.noted) << c.name;
    EXPECT_EQ(note.value, c.putFails ? std::optional(c.noted) : std::nullopt) << c.name;
    for (const auto& call : session.calls()) {
      if (call.on == host::kind::kPartInfrastructureSettingAtt && !call.args.empty()) {
        EXPECT_EQ(std::get<bool>(call.args[0]), c.noted) << c.name;
      }
    }
  }
  // A whole check after a kill says in its report what its start put back.
  Session session;
  LoadUserSession(session, false);
  SpyNote note(session, true);
  const CheckRun run = RunCheck(session, note);
  ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
  EXPECT_TRUE(session.application().hybridDesignMode());
  EXPECT_EQ(note.value, std::nullopt);
  const Json report = run.json();
  EXPECT_EQ(Differing(report), std::vector<std::string>{});
  EXPECT_EQ(report["application"]["partInfrastructure"]["HybridDesignMode"], true);
  EXPECT_NE(run.result.report->text.find(
                "    beim Start: Eine abgebrochene Pr\u00fcfung hatte den Wert ge\u00e4ndert; "
                "wieder auf \u201eja\u201c gesetzt\r\n"),
            std::string::npos)
      << run.result.report->text;
  EXPECT_EQ(report["check"]["hybridDesignMode"]["healedAtStart"]["back"], true);

  // A start that cannot put the noted value back, and a whole check after it:
  // its own holds keep the note of the user's value from before the killed
  // check. A connection lost at the start's put leaves the note too.
  for (const int32_t number : {kFaultNumber, host::hresult::kDisconnected}) {
    Session failing;
    LoadUserSession(failing, false);
    failing.addFault({Fault::Kind::kError, std::u16string(host::member::kHybridDesignMode), 1,
                      number, u"gesperrt", 0});
    SpyNote kept(failing, true);
    CheckRun after_failure;
    ASSERT_NO_THROW(after_failure = RunCheck(failing, kept)) << number;
    EXPECT_EQ(after_failure.result.outcome, check::Outcome::kChecked) << number;
    EXPECT_EQ(kept.value, std::optional(true)) << number;
    EXPECT_FALSE(failing.application().hybridDesignMode()) << number;
    if (number != kFaultNumber) continue;
    // The report says that the start's put failed, and the note stays.
    const Json heal = after_failure.json()["check"]["hybridDesignMode"]["healedAtStart"];
    EXPECT_EQ(heal["value"], true);
    EXPECT_EQ(heal["readBack"], nullptr);
    EXPECT_EQ(heal["back"], false);
    EXPECT_NE(heal["failure"].get<std::string>().find("0x80041234"), std::string::npos) << heal;
    EXPECT_NE(after_failure.result.report->text.find(
                  "    beim Start: Eine abgebrochene Pr\u00fcfung hatte den Wert ge\u00e4ndert; er "
                  "lie\u00df sich nicht zur\u00fccksetzen, die Pr\u00fcfung versucht es bei ihrem "
                  "n\u00e4chsten Start wieder (Fehler 0x80041234"),
              std::string::npos)
        << after_failure.result.report->text;
  }
}

// A fault at the test part's hold in a whole check, hybrid design on: the
// report's line and JSON name the value that could not be set, or the put
// back that failed, each failure once.
TEST(SiteCheckHybridTest, TheReportNamesEachFailureOfAHold) {
  const struct {
    const char* name;
    std::vector<int64_t> faults;  // HybridDesignMode's calls that fail (the settings' read first)
    const char* line;             // the test part's line, up to its failures
    size_t failures;
    bool back;
  } cases[] = {
      {"the put of the held value fails",
       {3},
       "    f\u00fcr die K\u00f6rper des Testteils: lie\u00df sich nicht auf \u201enein\u201c "
       "setzen; auf \u201enein\u201c gesetzt, danach wieder auf \u201eja\u201c; "
       "zur\u00fcckgelesen: \u201eja\u201c (Fehler 0x80041234",
       1,
       true},
      {"the first put back fails",
       {4},
       "    f\u00fcr die K\u00f6rper des Testteils: auf \u201enein\u201c gesetzt, danach wieder "
       "auf \u201eja\u201c; zur\u00fcckgelesen: \u201eja\u201c (Fehler 0x80041234",
       1,
       true},
      {"both puts back fail",
       {4, 5},
       "    f\u00fcr die K\u00f6rper des Testteils: auf \u201enein\u201c gesetzt, nicht wieder "
       "auf \u201eja\u201c; die Pr\u00fcfung setzt den Wert bei ihrem n\u00e4chsten Start "
       "zur\u00fcck (Fehler 0x80041234",
       2,
       false},
  };
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session, true);
    for (const int64_t call : c.faults)
      session.addFault({Fault::Kind::kError, std::u16string(host::member::kHybridDesignMode), call,
                        kFaultNumber, u"Testfehler", 0});
    SpyNote note(session);
    const CheckRun run = RunCheck(session, note);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << c.name;
    const std::string& text = run.result.report->text;
    const size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << text;
    const std::string line = text.substr(at, text.find("\r\n", at) - at);
    size_t named = 0;
    for (size_t i = line.find("0x80041234"); i != std::string::npos;
         i = line.find("0x80041234", i + 1))
      ++named;
    EXPECT_EQ(named, c.failures) << c.name << ": " << line;
    const Json report = run.json();
    const Json& record = report["check"]["hybridDesignMode"]["switches"][0];
    EXPECT_EQ(record["for"], "testPart") << c.name;
    EXPECT_EQ(record["back"], c.back) << c.name;
    EXPECT_EQ(record["failures"].size(), c.failures) << c.name;
  }
}

// The simulated CATIA of the expectation holds the settings as the check
// read them from the site's: each value, and a controller that Item could
// not give as none.
TEST(SiteCheckHybridTest, TheExpectationMirrorsTheSitesSettings) {
  using check::ControllerSettings;
  const host::Error missing(kFaultNumber, u"fehlt");
  const ControllerSettings cache_on{host::setting_controller::kCache,
                                    std::nullopt,
                                    {{host::member::kActivationMode, true, std::nullopt, {}}}};
  const ControllerSettings cache_missing{host::setting_controller::kCache, missing, {}};
  const ControllerSettings options{
      host::setting_controller::kPartInfrastructure,
      std::nullopt,
      {{host::member::kHybridDesignMode, false, std::nullopt, {}},
       {host::member::kLinkedExternalReferences, true, std::nullopt, {}}}};
  const ControllerSettings options_missing{
      host::setting_controller::kPartInfrastructure, missing, {}};
  {
    Session session;
    session.application().setCacheActivation(false);
    check::MirrorSettings(session, {cache_on, options});
    EXPECT_EQ(session.application().cacheActivation(), std::optional(true));
    auto wanted = host::sim::Application::DefaultPartInfrastructure();
    const auto& names = host::member::kPartInfrastructureValues;
    for (size_t i = 0; i < std::size(names); ++i) {
      if (names[i] == host::member::kHybridDesignMode) wanted[i] = false;
      if (names[i] == host::member::kLinkedExternalReferences) wanted[i] = true;
    }
    EXPECT_EQ(session.application().partInfrastructure(), std::optional(wanted));
  }
  {
    Session session;
    session.application().setCacheActivation(false);
    check::MirrorSettings(session, {cache_missing, options_missing});
    EXPECT_EQ(session.application().cacheActivation(), std::nullopt);
    EXPECT_EQ(session.application().partInfrastructure(), std::nullopt);
  }
}

// One hold on its own, the user's value on: the note is removed only once the
// user's value reads back, a lost connection ends the put back without a
// further call, and the record is kept whatever ends the hold.
TEST(SiteCheckHybridTest, AHoldWhoseValueIsNotBackKeepsTheNote) {
  const struct {
    const char* name;
    std::vector<std::pair<int64_t, int32_t>> faults;  // HybridDesignMode's calls that fail
    bool makeFails;                                   // the Bodies.Add calls fail
    size_t restoreFailures;
    size_t designModeCalls;  // read, put, the puts back, the read back
    bool back;
  } cases[] = {
      {"both puts back fail", {{3, kFaultNumber}, {4, kFaultNumber}}, false, 2, 5, false},
      {"the connection is lost at the put back",
       {{3, host::hresult::kDisconnected}},
       false,
       1,
       3,
       false},
      {"the Bodies.Add calls fail", {}, true, 0, 4, true},
  };
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session, true);
    for (const auto& [call, number] : c.faults)
      session.addFault({Fault::Kind::kError, std::u16string(host::member::kHybridDesignMode), call,
                        number, u"gesperrt", 0});
    SpyNote note(session);
    std::vector<check::DesignModeSwitch> switches;
    bool failed = false;
    try {
      check::WithDesignMode(session.attach(host::kApplicationClass), note,
                            check::DesignModeSwitch::For::kTestPart, false, switches, [&] {
                              if (c.makeFails) throw host::Error(kFaultNumber, u"Testfehler");
                            });
    } catch (const host::Error&) {
      failed = true;
    }
    EXPECT_EQ(failed, c.makeFails) << c.name;
    ASSERT_EQ(switches.size(), 1u) << c.name;
    const check::DesignModeSwitch& record = switches[0];
    EXPECT_TRUE(record.changed) << c.name;
    EXPECT_EQ(record.back(), c.back) << c.name;
    EXPECT_EQ(record.restoreFailures.size(), c.restoreFailures) << c.name;
    EXPECT_EQ(DesignModeCalls(session), c.designModeCalls) << c.name;
    EXPECT_EQ(session.application().hybridDesignMode(), c.back) << c.name;
    EXPECT_EQ(note.value, c.back ? std::nullopt : std::optional(true)) << c.name;
  }
}

// A value that is no Boolean is left alone, and so is the note; a note whose
// value does not read back after the start's put stays for the start after;
// a note that cannot be read is said, with no call to CATIA.
TEST(SiteCheckHybridTest, AnAnswerOtherThanTheOneWantedChangesNothing) {
  {
    Session session;
    LoadUserSession(session, false);
    const auto answers = std::make_shared<DesignModeAnswers>();
    answers->read = int32_t{0};
    SpyNote note(session);
    std::vector<check::DesignModeSwitch> switches;
    check::WithDesignMode(Answering::Wrap(session.attach(host::kApplicationClass), answers), note,
                          check::DesignModeSwitch::For::kTestPart, false, switches, [] {});
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].userValue, std::nullopt);
    ASSERT_TRUE(switches[0].failure);
    EXPECT_EQ(switches[0].failure->number(), host::hresult::kTypeMismatch);
    EXPECT_FALSE(switches[0].changed);
    EXPECT_TRUE(DesignModePuts(session).empty());
    EXPECT_TRUE(note.writes.empty());
  }
  {
    Session session;
    LoadUserSession(session, false);
    const auto answers = std::make_shared<DesignModeAnswers>();
    answers->dropPuts = true;
    SpyNote note(session, true);
    const auto heal = check::HealDesignMode(
        Answering::Wrap(session.attach(host::kApplicationClass), answers), note);
    ASSERT_TRUE(heal);
    EXPECT_EQ(heal->readBack, std::optional(false));
    EXPECT_FALSE(heal->back());
    EXPECT_EQ(note.value, std::optional(true));
  }
  {
    Session session;
    LoadUserSession(session, false);
    UnreadableNote note;
    const auto heal = check::HealDesignMode(session.attach(host::kApplicationClass), note);
    ASSERT_TRUE(heal);
    ASSERT_TRUE(heal->failure);
    EXPECT_EQ(heal->failure->number(), kFaultNumber);
    EXPECT_FALSE(heal->back());
    EXPECT_EQ(DesignModeCalls(session), 0u);
  }
}

// A CATIA without the part infrastructure's controller (older than hybrid
// design) gets no put: the bodies are made as it makes them, and the report
// says that the value could not be read.
TEST(SiteCheckHybridTest, WithoutTheControllerNothingIsHeld) {
  Session session;
  LoadUserSession(session, false);
  session.application().setPartInfrastructure(std::nullopt);
  SpyNote note(session);
  const CheckRun run = RunCheck(session, note);
  ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
  const Json report = run.json();
  EXPECT_EQ(Differing(report), std::vector<std::string>{});
  EXPECT_TRUE(note.writes.empty());
  EXPECT_TRUE(DesignModePuts(session).empty());
  EXPECT_NE(run.result.report->text.find(
                "    f\u00fcr die K\u00f6rper des Testteils: nicht lesbar, nicht ge\u00e4ndert ("
                "Fehler 0x80004005: "),
            std::string::npos)
      << run.result.report->text;
}

}  // namespace
