// The site check against the simulated CATIA: every point as expected on a
// CATIA like our model, each deviation seen by its point alone, and a fault
// at every call position put back and named.

#include "check/site_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <thread>

#include "check/call_meter.h"
#include "check/probes.h"
#include "check/report_name.h"
#include "check/steps.h"
#include "check/texts.h"
#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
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

constexpr std::u16string_view kReportPath = u"C:\\Users\\Pr\u00fcfer\\Documents\\Bericht.txt";
constexpr std::u16string_view kUserStatus = u"Bereit";

// How the report's writer ends: it writes, CATIA's way of refusing (a host
// error), or out of memory.
enum class Writes { kYes, kRefused, kOutOfMemory };

class MemorySink final : public check::ReportSink {
 public:
  explicit MemorySink(Writes writes = Writes::kYes) : writes_(writes) {}
  std::u16string write(const check::Report& report) override {
    if (writes_ == Writes::kRefused) throw host::Error(host::hresult::kFail, u"Zugriff verweigert");
    if (writes_ == Writes::kOutOfMemory) throw std::bad_alloc();
    written.push_back(report);
    return std::u16string(kReportPath);
  }
  std::vector<check::Report> written;

 private:
  Writes writes_;
};

// A stand-in for the session's objects that hands each call to a handler,
// which may throw, answer in the object's place, or pass the call on and act
// around it (on the session's own object, which it is given); what the call
// answers is wrapped in turn.
class Intercepting final : public host::StandIn<Intercepting> {
 public:
  using Handler = std::function<host::Value(std::u16string_view member, const host::Ref& on,
                                            const std::function<host::Value()>& pass_on)>;
  Intercepting(host::Ref inner, std::shared_ptr<Handler> handler)
      : StandIn(std::move(inner)), handler_(std::move(handler)) {}
  static host::Ref Wrap(host::Ref inner, const std::shared_ptr<Handler>& handler) {
    if (!inner) return inner;
    return host::Ref(new Intercepting(std::move(inner), handler));
  }
  host::Value invoke(std::u16string_view member, host::CallKind kind,
                     std::span<const host::Value> args, host::Answer answer) override {
    const std::vector<host::Value> inner_args = Unwrapped(args);
    host::Value result = (*handler_)(
        member, inner(), [&] { return inner()->invoke(member, kind, inner_args, answer); });
    if (auto* ref = std::get_if<host::Ref>(&result)) return Wrap(std::move(*ref), handler_);
    return result;
  }

 private:
  std::shared_ptr<Handler> handler_;
};

// A lack of memory, something other than a host error, at the n-th call of
// one member; every other call passed on.
Intercepting::Handler OutOfMemoryAt(std::u16string_view member, int nth) {
  return [member = std::u16string(member), left = nth](
             std::u16string_view called, const host::Ref&,
             const std::function<host::Value()>& pass_on) mutable {
    if (called == member && --left == 0) throw std::bad_alloc();
    return pass_on();
  };
}

// The sample part open as the user's own document, with a second document
// of the user's, a status text of the user's and a deviation or faults.
void LoadUserSession(Session& session, const Json& deviations = Json::object()) {
  Json fixture = Json::parse(samples::kSampleSession);
  fixture["documents"].push_back({{"name", "Baugruppe.CATProduct"}, {"type", "ProductDocument"}});
  fixture["application"] = {{"statusBar", host::ToUtf8(kUserStatus)}};
  if (!deviations.empty()) fixture["deviations"] = deviations;
  host::sim::LoadFixtureText(session, fixture.dump(), "fixture");
}

struct CheckRun {
  check::CheckResult result;
  std::vector<app::ScriptedDialogs::Shown> boxes;
};

CheckRun RunCheck(Session& session, std::vector<app::Reply> replies = {app::Reply::kOk},
                  Writes writes = Writes::kYes, Intercepting::Handler handler = {}) {
  app::ScriptedDialogs dialogs(std::move(replies));
  MemorySink sink(writes);
  const check::Environment environment{u"1.0.0", u"10.0.19045", u"19.12.2026 08:30:00"};
  double now = 0;
  app::AttachHost attach = testing_support::AttachTo(session);
  if (handler) {
    attach = [&session, shared = std::make_shared<Intercepting::Handler>(std::move(handler))](
                 std::u16string_view name) {
      return Intercepting::Wrap(session.attach(name), shared);
    };
  }
  check::MemoryDesignModeNote note;
  CheckRun run{check::Main(attach, dialogs, sink, note, environment, [&now] { return now += 0.5; }),
               dialogs.shown()};
  return run;
}

Json ReportJson(const CheckRun& run) { return Json::parse(run.result.report->json); }

std::vector<std::string> Differing(const CheckRun& run) {
  std::vector<std::string> ids;
  const Json report = ReportJson(run);
  for (const auto& point : report["check"]["points"])
    if (point["status"] != "asExpected") ids.push_back(point["id"]);
  return ids;
}

std::vector<std::string> DocumentNames(const Session& session) {
  std::vector<std::string> names;
  for (const auto* document : session.documents()) names.push_back(host::ToUtf8(document->name()));
  return names;
}

// The user's state is back: the same documents, the same active one, the
// settings as they were.
void ExpectPutBack(const Session& session, const std::vector<std::string>& documents,
                   const std::string& where) {
  EXPECT_EQ(DocumentNames(session), documents) << where;
  ASSERT_NE(session.activeDocument(), nullptr) << where;
  EXPECT_EQ(session.activeDocument()->name(), u"Werkzeug.CATPart") << where;
  EXPECT_TRUE(session.application().refreshDisplay()) << where;
  EXPECT_EQ(session.application().statusBar(), kUserStatus) << where;
  EXPECT_TRUE(session.application().displayFileAlerts()) << where;
  EXPECT_EQ(session.liveReferences(), 0) << where;
}

// The report of a result made by hand, as both the expected and the
// observed side.
check::Report ReportOf(const check::StepsResult& result) {
  check::ReportInput input;
  input.expected = &result;
  input.observed = &result;
  return check::MakeReport(input);
}

const std::vector<std::string> kUserDocuments = {"Werkzeug.CATPart", "Baugruppe.CATProduct"};

TEST(SiteCheckTest, OnACatiaLikeOurModelEveryPointIsAsExpectedAndAllIsPutBack) {
  Session session;
  LoadUserSession(session);
  // The user's documents as they are, but for their windows, which the
  // conversion arranges as Gliederwerk's does.
  const auto without_windows = [](Json documents) {
    for (auto& document : documents) document.erase("window");
    return documents;
  };
  const auto user_documents = without_windows(host::sim::DumpSession(session)["documents"]);
  const CheckRun run = RunCheck(session);
  ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
  const int32_t points = static_cast<int32_t>(check::Points().size());
  const std::u16string count = host::DecimalText(points);
  EXPECT_EQ(run.result.report->points, points);
  EXPECT_EQ(Differing(run), std::vector<std::string>{});
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[0].box.title, u"Gliederwerk-Pr\u00fcfung");
  EXPECT_EQ(run.boxes[0].box.style, 65);
  EXPECT_NE(run.boxes[0].box.text.find(u"Sie pr\u00fcft " + host::DecimalText(points) +
                                       u" Punkte im Verhalten von CATIA."),
            std::u16string::npos);
  EXPECT_NE(run.boxes[0].box.text.find(u"\rIhre eigenen Dokumente bleiben unber\u00fchrt. Die "
                                       u"Fensteranordnung \u00e4ndert sich.\r"),
            std::u16string::npos);
  EXPECT_NE(run.boxes[0].box.text.find(u"\rDie Zwischenablage wird benutzt: Was Sie vorher "
                                       u"kopiert haben, geht verloren. Kopieren Sie "
                                       u"w\u00e4hrenddessen in keinem Programm etwas.\r"),
            std::u16string::npos);
  EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk-Pr\u00fcfung");
  EXPECT_EQ(run.boxes[1].box.style, 64);
  EXPECT_EQ(run.boxes[1].box.text, u"Alle " + count +
                                       u" Punkte sind wie erwartet.\rBericht gespeichert unter:\r" +
                                       std::u16string(kReportPath));
  ExpectPutBack(session, kUserDocuments, "clean run");
  // The user's documents were only listed: nothing in them changed.
  EXPECT_EQ(without_windows(host::sim::DumpSession(session)["documents"]), user_documents);

  // What the conversion made, read back: every part child with its open
  // body and that open body's elements; two open bodies of one name both
  // arrive, each with its own elements.
  const Json report = ReportJson(run);
  const Json& conversion = report["check"]["points"][0];
  EXPECT_EQ(conversion["id"], "conversion");
  EXPECT_EQ(conversion["observed"],
            "Produkt: Part<n>\n"
            "  Auswerferseite\n"
            "    AS_Pruefplatte\n"
            "      AS_Pruefplatte_Kontur \u2192 Kontur (2)\n"
            "      AS_Pruefplatte_Bohrungen \u2192 Bohrungen (1)\n"
            "    AS_Pruefplatte_2\n"
            "      AS_Pruefplatte_Kontur_2 \u2192 Kontur (3)\n"
            "  D\u00fcsenseite\n"
            "    DS_Pruefeinsatz\n"
            "      DS_Pruefeinsatz_K\u00fchlung \u2192 K\u00fchlung (1)\n"
            "      DS_Pruefeinsatz_K\u00fchlung_2 \u2192 K\u00fchlung (2)\n"
            "  Sonstiges\n"
            "    Pruefhilfe\n"
            "      Pruefhilfe_Stifte \u2192 Stifte (1)");
  EXPECT_EQ(report["check"]["conversion"]["openBodies"], 6);
  EXPECT_GT(report["check"]["conversion"]["calls"].get<int>(), 6 * 20);
  EXPECT_EQ(report["check"]["stillOpen"], Json::array());
  EXPECT_EQ(report["check"]["faults"], Json::array());
  EXPECT_EQ(report["check"]["notProbed"].size(), 3u);
  EXPECT_FALSE(report.contains("deviations"));

  const std::string& text = run.result.report->text;
  EXPECT_NE(text.find("CATIA: Version 5, Release 33, Service Pack 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("Ergebnis: Alle " + host::ToUtf8(count) + " Punkte wie erwartet\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("– Eine doppelte Teilenummer: könnte CATIAs Dialog „Part Number "
                      "Conflict“ öffnen und die Sitzung blockieren\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Alle Dokumente der Prüfung sind geschlossen"), std::string::npos);

  // The JSON loads as a fixture, and the session it loads holds what the
  // check left: the user's documents, the active one, the settings.
  Session loaded;
  host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
  EXPECT_EQ(DocumentNames(loaded), kUserDocuments);
  EXPECT_EQ(loaded.activeDocument()->name(), u"Werkzeug.CATPart");
  EXPECT_EQ(loaded.application().statusBar(), kUserStatus);
  EXPECT_TRUE(loaded.application().displayFileAlerts());
  EXPECT_EQ(loaded.documents()[1]->type(), u"ProductDocument");
}

TEST(SiteCheckTest, EachDeviationMakesItsPointDifferAndNoOther) {
  for (const check::Point& point : check::Points()) {
    if (point.deviation.empty()) continue;
    const auto row = std::find_if(
        std::begin(host::sim::kDeviationKeys), std::end(host::sim::kDeviationKeys),
        [&](const host::sim::DeviationKey& key) { return key.key == point.deviation; });
    ASSERT_NE(row, std::end(host::sim::kDeviationKeys)) << point.deviation;
    Session session;
    LoadUserSession(session, {{std::string(row->key), std::string(row->value)}});
    // pasteLands acts on a standard main body only: the new parts that the
    // check pastes into get one with hybrid design off. (The probe's parts
    // come from Documents.Add and AddNewComponent, not from the Bodies.Add
    // calls that the check holds hybrid design off for.)
    if (row->deviation == host::sim::Deviation::kPasteLandsMainBody)
      session.application().setHybridDesignMode(false);
    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << point.deviation;
    EXPECT_EQ(Differing(run), std::vector<std::string>{std::string(point.id)}) << point.deviation;
    EXPECT_EQ(run.result.report->differing, 1) << point.deviation;
    // The report's JSON asks for the deviation that gives CATIA's answer, so
    // that it loads as a session that acts like this CATIA.
    const Json report = ReportJson(run);
    EXPECT_EQ(report["deviations"], Json({{std::string(row->key), std::string(row->value)}}))
        << point.deviation;
    Session loaded;
    host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
    EXPECT_TRUE(loaded.deviates(row->deviation)) << point.deviation;
    // The session it loads acts the deviation out: checked again, the same
    // point differs.
    const CheckRun again = RunCheck(loaded);
    EXPECT_EQ(Differing(again), std::vector<std::string>{std::string(point.id)}) << point.deviation;
    EXPECT_NE(run.result.report->text.find("so antwortet auch das simulierte CATIA mit der "
                                           "Abweichung \"" +
                                           std::string(row->key) + "\": \""),
              std::string::npos)
        << point.deviation;
    EXPECT_TRUE(run.boxes.back().box.text.starts_with(
        u"1 von " + host::DecimalText(static_cast<int64_t>(check::Points().size())) +
        u" Punkten weichen ab.\r"))
        << point.deviation;
    EXPECT_EQ(run.boxes.back().box.style, 48) << point.deviation;
    // What remains open is named; a CATIA that keeps the part children
    // open still ends with nothing of the check's.
    EXPECT_EQ(DocumentNames(session), kUserDocuments) << point.deviation;
    EXPECT_EQ(session.liveReferences(), 0) << point.deviation;
  }
  // Every deviation of the simulated CATIA belongs to one point.
  for (const host::sim::DeviationKey& key : host::sim::kDeviationKeys) {
    EXPECT_TRUE(std::any_of(check::Points().begin(), check::Points().end(),
                            [&](const check::Point& point) { return point.deviation == key.key; }))
        << key.key;
  }
}

// A report of the check before model 2 wrote no "model", and its deviations
// departed from model 1, where the status bar kept a client's text after
// Selection calls and a Paste left its target selected. Such a report still
// loads as a session that acts like its site's CATIA: checked again, the
// same points differ, and a report of today asks for the same deviations.
TEST(SiteCheckTest, AnEarlierChecksReportLoadsAsItsSitesCatia) {
  const struct {
    const char* name;
    Json site;     // the site's CATIA, in today's words
    Json written;  // the deviations as the earlier check wrote them
    std::vector<std::string> differing;
  } cases[] = {
      {"like model 1",
       {{"statusBarAfterSelection", "kept"}, {"selectionAfterPaste", "target"}},
       Json::object(),
       {"statusAfterSelection", "selectionAfterPaste"}},
      {"the prompt seen",
       {{"selectionAfterPaste", "target"}},
       {{"statusBarAfterSelection", "prompt"}},
       {"selectionAfterPaste"}},
      {"what was pasted selected, and another row",
       {{"copy", "keepsSelection"}, {"statusBarAfterSelection", "kept"}},
       {{"copy", "keepsSelection"}, {"selectionAfterPaste", "pasted"}},
       {"copy", "statusAfterSelection"}},
      {"like model 2",
       Json::object(),
       {{"statusBarAfterSelection", "prompt"}, {"selectionAfterPaste", "pasted"}},
       {}},
  };
  for (const auto& c : cases) {
    Session site;
    LoadUserSession(site, c.site);
    const CheckRun today = RunCheck(site);
    ASSERT_EQ(today.result.outcome, check::Outcome::kChecked) << c.name;
    EXPECT_EQ(Differing(today), c.differing) << c.name;
    const Json report = ReportJson(today);
    EXPECT_EQ(report.value("model", 0), 2) << c.name;
    EXPECT_EQ(report.value("deviations", Json::object()), c.site) << c.name;

    // The same report as the earlier check wrote it.
    Json earlier = report;
    earlier.erase("model");
    earlier.erase("deviations");
    if (!c.written.empty()) earlier["deviations"] = c.written;
    Session loaded;
    host::sim::LoadFixtureText(loaded, earlier.dump(), "earlier report");
    for (const host::sim::DeviationKey& key : host::sim::kDeviationKeys)
      EXPECT_EQ(loaded.deviates(key.deviation), c.site.contains(key.key))
          << c.name << ": " << key.key;
    const CheckRun again = RunCheck(loaded);
    EXPECT_EQ(Differing(again), c.differing) << c.name;
    EXPECT_EQ(ReportJson(again).value("deviations", Json::object()), c.site) << c.name;
  }
}

// What is wrong after a check with a fault at call `k`: the user's state not
// put back, or a fault the report does not name. Empty when all is right.
std::vector<std::string> ProblemsWithFaultAt(int64_t k, std::u16string_view member) {
  constexpr int32_t kNumber = static_cast<int32_t>(0x80041234);
  const std::string where = "call " + std::to_string(k) + " (" + host::ToUtf8(member) + ")";
  const std::u16string description = u"Testfehler an Aufruf " + host::DecimalText(k);
  Session session;
  LoadUserSession(session);
  session.addFault({Fault::Kind::kError, std::nullopt, k, kNumber, description, 0});
  const CheckRun run = RunCheck(session);
  std::vector<std::string> problems;
  const auto expect = [&](bool ok, const char* what) {
    if (!ok) problems.push_back(where + ": " + what);
  };
  expect(run.result.outcome == check::Outcome::kChecked, "not checked to the end");
  expect(DocumentNames(session) == kUserDocuments, "other documents open");
  expect(session.activeDocument() != nullptr &&
             session.activeDocument()->name() == u"Werkzeug.CATPart",
         "another active document");
  expect(session.application().refreshDisplay(), "RefreshDisplay off");
  expect(session.application().statusBar() == kUserStatus, "another status bar");
  expect(session.application().displayFileAlerts(), "DisplayFileAlerts off");
  expect(session.liveReferences() == 0, "references held");
  // The display settings and the file alerts are optional to the heal and
  // to the held display, as to Gliederwerk: their failures go unreported,
  // and what they should have put back the cleanup puts back.
  const bool optional = member == host::member::kRefreshDisplay ||
                        member == host::member::kStatusBar ||
                        member == host::member::kDisplayFileAlerts;
  // A fault's answer is no deviation of the simulated CATIA.
  expect(!run.result.report || !ReportJson(run).contains("deviations"),
         "the report asks for a deviation");
  if (run.result.report && !optional) {
    const std::string& text = run.result.report->text;
    expect(text.find(host::ToUtf8(description)) != std::string::npos ||
               text.find("0x80041234") != std::string::npos,
           "the report does not name the fault");
  }
  return problems;
}

TEST(SiteCheckTest, AFaultAtEveryCallPositionIsPutBackAndNamed) {
  Session reference;
  LoadUserSession(reference);
  RunCheck(reference);
  const int64_t calls = reference.callCount();
  ASSERT_GT(calls, 300);
  // The positions are independent runs, spread over a few threads.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
  std::vector<std::vector<std::string>> problems(threads);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int64_t k = 1 + t; k <= calls; k += threads) {
        const auto found =
            ProblemsWithFaultAt(k, reference.calls()[static_cast<size_t>(k - 1)].member);
        problems[t].insert(problems[t].end(), found.begin(), found.end());
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::vector<std::string> all;
  for (const auto& found : problems) all.insert(all.end(), found.begin(), found.end());
  EXPECT_EQ(all, std::vector<std::string>{}) << calls << " positions";
}

// The line of the report that sums up the points, and the points that the
// report's JSON gives as not as expected (unreached ones too).
std::pair<std::string, int> ResultLine(const CheckRun& run) {
  const std::string& text = run.result.report->text;
  const size_t at = text.find("Ergebnis: ");
  const std::string line =
      at == std::string::npos ? std::string() : text.substr(at, text.find("\r\n", at) - at);
  int not_as_expected = 0;
  const Json report = ReportJson(run);
  for (const auto& point : report["check"]["points"])
    if (point["status"] != "asExpected") ++not_as_expected;
  return {line, not_as_expected};
}

TEST(SiteCheckTest, ALostConnectionWritesTheReportSoFarAndSaysSo) {
  Session reference;
  LoadUserSession(reference);
  RunCheck(reference);
  // Lost in the middle of the probes, at the first Copy of a probe.
  size_t copies = 0;
  int64_t at = 0;
  for (size_t i = 0; i < reference.calls().size() && at == 0; ++i)
    if (reference.calls()[i].member == host::member::kCopy && ++copies == 7)
      at = static_cast<int64_t>(i + 1);
  ASSERT_GT(at, 0);
  Session session;
  LoadUserSession(session);
  session.addFault({Fault::Kind::kExit, std::nullopt, at, 0, u"", 0});
  const CheckRun run = RunCheck(session);
  EXPECT_EQ(run.result.outcome, check::Outcome::kConnectionLost);
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk-Pr\u00fcfung");
  EXPECT_EQ(run.boxes[1].box.style, 16);
  EXPECT_EQ(run.boxes[1].box.text,
            u"Die Verbindung zu CATIA ist abgebrochen.\rDer bis dahin geschriebene Bericht:\r" +
                std::u16string(kReportPath));
  const Json points = ReportJson(run)["check"]["points"];
  EXPECT_EQ(points[0]["status"], "asExpected");
  EXPECT_EQ(points[points.size() - 1]["status"], "notReached");
  EXPECT_NE(run.result.report->text.find("Die Verbindung zu CATIA ist abgebrochen."),
            std::string::npos);
  // The points left unreached count as not as expected.
  const auto [line, not_as_expected] = ResultLine(run);
  EXPECT_GT(not_as_expected, 1);
  EXPECT_EQ(line, "Ergebnis: " + std::to_string(not_as_expected) + " von " +
                      std::to_string(check::Points().size()) + " Punkten weichen ab");
}

// A spoiled paste in the check's conversion, as a site's clipboard may spoil
// one: the conversion point differs and names what Gliederwerk's own report
// would name, the other points are checked, everything is put back and the
// report written.
TEST(SiteCheckTest, ASpoiledPasteInTheConversionIsReportedAndTheCheckGoesOn) {
  const struct {
    const char* name;
    std::vector<std::pair<int64_t, Fault::Kind>> pastes;
    std::u16string place;
    std::u16string finding;
  } cases[] = {
      // The conversion's first paste, its first open body, arrives without
      // its elements. The test part's first body is the main body that
      // every new part holds.
      {"empty",
       {{1, Fault::Kind::kPastesEmpty}},
       u"K\u00f6rper 2 von 6 (AS_Pruefplatte), offener K\u00f6rper 1 von 2",
       u"Der offene K\u00f6rper \u201eKontur\u201c wurde in \u201eAS_Pruefplatte_Kontur\u201c "
       u"eingef\u00fcgt, dort stimmt aber die Anzahl der Elemente nicht (kopiert: 2, "
       u"angekommen: 0)."},
      // The second, and its retry, paste nothing.
      {"lost twice",
       {{2, Fault::Kind::kPastesNothing}, {3, Fault::Kind::kPastesNothing}},
       u"K\u00f6rper 2 von 6 (AS_Pruefplatte), offener K\u00f6rper 2 von 2",
       u"Der offene K\u00f6rper \u201eBohrungen\u201c wurde zweimal in "
       u"\u201eAS_Pruefplatte_Bohrungen\u201c eingef\u00fcgt, ist aber beide Male nicht "
       u"angekommen."},
  };
  const std::u16string points = host::DecimalText(static_cast<int64_t>(check::Points().size()));
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session);
    for (const auto& [call, kind] : c.pastes)
      session.addFault({kind, std::u16string(host::member::kPaste), call, 0, u"", 0});
    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << c.name;
    ASSERT_TRUE(run.result.report.has_value()) << c.name;
    EXPECT_EQ(run.result.reportPath, kReportPath) << c.name;
    EXPECT_EQ(Differing(run), std::vector<std::string>{"conversion"}) << c.name;
    const Json report = ReportJson(run);
    const Json& conversion = report["check"]["points"][0];
    EXPECT_EQ(conversion["observed"],
              host::ToUtf8(u"Stelle: " + c.place + u"\nBefund: " + c.finding))
        << c.name;
    EXPECT_NE(run.result.report->text.find(host::ToUtf8(u"     Befund: " + c.finding + u"\r\n")),
              std::string::npos)
        << c.name;
    EXPECT_EQ(report["check"]["faults"], Json::array()) << c.name;
    EXPECT_EQ(report["check"]["stillOpen"], Json::array()) << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_EQ(run.boxes[1].box.style, 48) << c.name;
    // Where the report lies, and to whom to send it.
    EXPECT_EQ(run.boxes[1].box.text,
              u"1 von " + points + u" Punkten weichen ab.\rBericht gespeichert unter:\r" +
                  std::u16string(kReportPath) +
                  u"\rBitte senden Sie den Bericht und die gleichnamige JSON-Datei im selben "
                  u"Ordner an die Person, die Gliederwerk bei Ihnen betreut.")
        << c.name;
    ExpectPutBack(session, kUserDocuments, c.name);
  }
}

// Whatever a probe throws ends that probe alone: it is noted as Gliederwerk
// would report it, and the check goes on, puts everything back and writes
// its report. The conversion's point notes where its conversion ended, as
// Gliederwerk reports it.
TEST(SiteCheckTest, AnExceptionOtherThanAHostErrorEndsOnlyItsProbe) {
  const std::string out_of_memory =
      "Fehler: Fehler 0x8007000E: Nicht gen\u00fcgend Arbeitsspeicher";
  const struct {
    const char* name;
    std::u16string_view member;
    int nth;
    size_t point;
    std::string observed;
  } cases[] = {
      // The seventh Copy, the first after the conversion's six: the copy point's.
      {"in a probe", host::member::kCopy, 7, 6, out_of_memory},
      // The conversion's first Paste, its first open body's.
      {"in the conversion", host::member::kPaste, 1, 0,
       "Stelle: K\u00f6rper 2 von 6 (AS_Pruefplatte), offener K\u00f6rper 1 von 2\n" +
           out_of_memory},
  };
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session);
    const CheckRun run =
        RunCheck(session, {app::Reply::kOk}, Writes::kYes, OutOfMemoryAt(c.member, c.nth));
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << c.name;
    const Json report = ReportJson(run);
    const std::string id = report["check"]["points"][c.point]["id"];
    EXPECT_EQ(Differing(run), std::vector<std::string>{id}) << c.name;
    EXPECT_EQ(report["check"]["points"][c.point]["observed"], c.observed) << c.name;
    EXPECT_EQ(report["check"]["faults"], Json::array()) << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_EQ(run.boxes[1].box.style, 48) << c.name;
    ExpectPutBack(session, kUserDocuments, c.name);
  }
}

// What throws before the probes, here while CATIA's version is read: the
// check still ends with its report, which says why nothing was checked.
TEST(SiteCheckTest, AnExceptionBeforeTheProbesIsReported) {
  Session session;
  LoadUserSession(session);
  CheckRun run;
  ASSERT_NO_THROW(run = RunCheck(session, {app::Reply::kOk}, Writes::kYes,
                                 OutOfMemoryAt(host::member::kSystemConfiguration, 1)));
  ASSERT_TRUE(run.result.report.has_value());
  EXPECT_NE(run.result.report->text.find("Fehler 0x8007000E: Nicht gen\u00fcgend Arbeitsspeicher"),
            std::string::npos)
      << run.result.report->text;
  EXPECT_EQ(run.result.report->differing, run.result.report->points);
  ASSERT_EQ(run.boxes.size(), 2u);
  ExpectPutBack(session, kUserDocuments, "out of memory before the probes");
}

// The fixture's "deviations" for the given keys, each with its one value.
Json DeviationsOf(std::initializer_list<std::string_view> keys) {
  Json deviations = Json::object();
  for (const std::string_view key : keys) {
    const auto row =
        std::find_if(std::begin(host::sim::kDeviationKeys), std::end(host::sim::kDeviationKeys),
                     [&](const host::sim::DeviationKey& k) { return k.key == key; });
    deviations[std::string(key)] = std::string(row->value);
  }
  return deviations;
}

// What the point `id` notes, run alone on `session`, its calls made through
// `handler` when one is given.
std::u16string Observed(Session& session, std::string_view id, Intercepting::Handler handler) {
  const auto& points = check::Points();
  const auto point =
      std::find_if(points.begin(), points.end(), [&](const check::Point& p) { return p.id == id; });
  if (point == points.end()) return u"no point " + host::FromUtf8(std::string(id));
  host::Ref application = session.attach(host::kApplicationClass);
  if (handler)
    application = Intercepting::Wrap(application,
                                     std::make_shared<Intercepting::Handler>(std::move(handler)));
  check::CallMeter meter([] { return 0.0; });
  check::MemoryDesignModeNote note;
  check::ProbeEnv env{meter.wrap(application), meter, {}, note, {}};
  check::Observation seen;
  point->run(env, seen);
  return seen.text();
}

// What a point notes of a CATIA that differs in its row, line by line, where
// the point would differ all the same with a line read from the wrong place:
// each line must name what that CATIA did.
TEST(SiteCheckTest, APointNotesEachAnswerOfACatiaThatDiffersInItsRow) {
  using host::sim::Deviation;
  const struct {
    const char* name;
    std::string_view id;
    Json deviations;
    // The calls' handler, for what no deviation gives alone; none: none.
    std::function<Intercepting::Handler(Session&)> handler;
    std::u16string observed;
  } cases[] = {
      // Only the part that AddNewComponent makes gets a geometrical set,
      // not the one Documents.Add makes.
      {"newPart for AddNewComponent alone", "newPart", Json::object(),
       [](Session& session) -> Intercepting::Handler {
         return [&session](std::u16string_view member, const host::Ref&,
                           const std::function<host::Value()>& pass_on) {
           if (member != host::member::kAddNewComponent) return pass_on();
           session.setDeviation(Deviation::kNewPartGeometricalSet);
           host::Value made = pass_on();
           session.setDeviation(Deviation::kNewPartGeometricalSet, false);
           return made;
         };
       },
       u"Documents.Add: K\u00f6rper: 1\n"
       u"Documents.Add: offene K\u00f6rper: 0\n"
       u"Documents.Add: Achsensysteme: 0\n"
       u"AddNewComponent: K\u00f6rper: 1\n"
       u"AddNewComponent: offene K\u00f6rper: 1\n"
       u"AddNewComponent: Achsensysteme: 0"},
      {"pasteLands",
       "pasteLands",
       DeviationsOf({"pasteLands"}),
       {},
       u"offene K\u00f6rper direkt im Teil dazu: 0\n"
       u"offene K\u00f6rper im Hauptk\u00f6rper dazu: 1"},
      // Both pastes in the main body, the second renamed: the second is
      // named as it arrived.
      {"paste into the main body, renamed",
       "paste",
       DeviationsOf({"pasteLands", "paste"}),
       {},
       u"erstes Einf\u00fcgen: offene K\u00f6rper dazu: 1\n"
       u"erstes Einf\u00fcgen: Name: GWP_Quelle\n"
       u"erstes Einf\u00fcgen: Elemente: 2\n"
       u"zweites Einf\u00fcgen: offene K\u00f6rper dazu: 2\n"
       u"zweites Einf\u00fcgen: Name: GWP_Quelle.1\n"
       u"zweites Einf\u00fcgen: Elemente: 2"},
      // The element that the paste left out comes back at the update of the
      // part it was pasted into (the probe's second Part.Update): a point
      // more in that part's last open body.
      {"pasteExternal, the dropped element back at the target's update", "pasteExternal",
       DeviationsOf({"pasteExternal"}),
       [](Session&) -> Intercepting::Handler {
         return [updates = 0](std::u16string_view member, const host::Ref& on,
                              const std::function<host::Value()>& pass_on) mutable {
           if (member != host::member::kUpdate || !on->isA(host::kind::kPart) || ++updates != 2)
             return pass_on();
           host::Value updated = pass_on();
           const host::Ref open_bodies = host::HybridBodies(on);
           host::AppendShape(host::Item(open_bodies, host::Count(open_bodies)),
                             host::AddPoint(host::ShapeFactoryOf(on), 7, 8, 9));
           return updated;
         };
       },
       u"Einf\u00fcgen: angenommen\n"
       u"vor Part.Update: offene K\u00f6rper dazu: 1\n"
       u"vor Part.Update: Elemente: 1\n"
       u"Part.Update: angenommen\n"
       u"nach Part.Update: offene K\u00f6rper dazu: 1\n"
       u"nach Part.Update: Elemente: 2"},
      // A hybrid body that answers an empty collection, not Nothing: its
      // part's own, which holds none.
      {"hybridBody with a collection", "hybridBody", Json::object(),
       [](Session&) -> Intercepting::Handler {
         return [](std::u16string_view member, const host::Ref& on,
                   const std::function<host::Value()>& pass_on) {
           host::Value answer = pass_on();
           const auto* ref = std::get_if<host::Ref>(&answer);
           if (member != host::member::kHybridBodies || ref == nullptr || *ref) return answer;
           return host::Value(host::HybridBodies(host::ParentOf(host::ParentOf(on))));
         };
       },
       u"HybridBodies des hybriden K\u00f6rpers: HybridBodies, Count 0\n"
       u"Produkt der Umwandlung: Part<n>\n"
       u"  Auswerferseite\n"
       u"  D\u00fcsenseite\n"
       u"  Sonstiges"},
  };
  for (const auto& c : cases) {
    Session session;
    LoadUserSession(session, c.deviations);
    // pasteLands acts on a standard main body only, as above.
    if (c.deviations.contains("pasteLands")) session.application().setHybridDesignMode(false);
    EXPECT_EQ(host::ToUtf8(Observed(session, c.id, c.handler ? c.handler(session) : nullptr)),
              host::ToUtf8(c.observed))
        << c.name;
  }
}

// What a site's CATIA may hold when the check starts: no document at all,
// or only one of the optional display members. Each ends checked with every
// point as expected, no fault, and the user's state back as it was.
TEST(SiteCheckTest, UnusualSessionsAreCheckedAndPutBack) {
  const struct {
    const char* name;
    Json documents;
    Json application;
  } cases[] = {
      {"no document open", Json::array(), {{"statusBar", "Bereit"}}},
      {"RefreshDisplay only",
       Json::parse(samples::kSampleSession)["documents"],
       {{"members", {"RefreshDisplay"}}}},
      {"StatusBar only",
       Json::parse(samples::kSampleSession)["documents"],
       {{"members", {"StatusBar"}}, {"statusBar", "Bereit"}}},
  };
  for (const auto& c : cases) {
    Json fixture = {{"documents", c.documents}, {"application", c.application}};
    Session session;
    host::sim::LoadFixtureText(session, fixture.dump(), "fixture");
    const std::vector<std::string> documents = DocumentNames(session);
    const auto* active = session.activeDocument();
    const std::u16string active_name = active != nullptr ? active->name() : u"";
    const bool refresh = session.application().refreshDisplay();
    const std::u16string status = session.application().statusBar();
    const bool has_refresh = session.application().hasMember(host::member::kRefreshDisplay);
    const bool has_status = session.application().hasMember(host::member::kStatusBar);

    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked) << c.name;
    EXPECT_EQ(Differing(run), std::vector<std::string>{}) << c.name;
    const Json report = ReportJson(run);
    EXPECT_EQ(report["check"]["faults"], Json::array()) << c.name;
    EXPECT_EQ(report["check"]["stillOpen"], Json::array()) << c.name;
    EXPECT_EQ(report["check"]["missing"], Json::array()) << c.name;
    EXPECT_NE(run.result.report->text.find("Alle Dokumente der Pr\u00fcfung sind geschlossen"),
              std::string::npos)
        << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_EQ(run.boxes[1].box.style, 64) << c.name;

    EXPECT_EQ(DocumentNames(session), documents) << c.name;
    EXPECT_EQ(session.activeDocument() != nullptr ? session.activeDocument()->name() : u"",
              active_name)
        << c.name;
    EXPECT_EQ(session.application().refreshDisplay(), refresh) << c.name;
    EXPECT_EQ(session.application().statusBar(), status) << c.name;
    EXPECT_TRUE(session.application().displayFileAlerts()) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;

    // The JSON loads as a CATIA with the same members.
    Session loaded;
    host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
    EXPECT_EQ(DocumentNames(loaded), documents) << c.name;
    EXPECT_EQ(loaded.application().hasMember(host::member::kRefreshDisplay), has_refresh) << c.name;
    EXPECT_EQ(loaded.application().hasMember(host::member::kStatusBar), has_status) << c.name;
  }
}

// A document of the user's that is gone after the check is named under what
// went, and the report does not say that all is as before.
TEST(SiteCheckTest, AUserDocumentThatWentIsReported) {
  Session session;
  LoadUserSession(session);
  check::CallMeter meter([] { return 0.0; });
  const host::Ref application = meter.wrap(session.attach(host::kApplicationClass));
  check::UserState user = check::Record(application);
  user.documents.push_back({u"Verschwunden.CATPart", u"PartDocument"});
  check::MemoryDesignModeNote note;
  const check::StepsResult result = check::RunSteps(application, user, meter, note);
  EXPECT_EQ(result.missing, std::vector<std::u16string>{u"Verschwunden.CATPart"});
  EXPECT_EQ(result.stillOpen, std::vector<std::u16string>{});

  const check::Report report = ReportOf(result);
  EXPECT_NE(report.text.find("Aufger\u00e4umt\r\nVorher offen, jetzt nicht mehr:\r\n"
                             "\u2013 Verschwunden.CATPart\r\n"),
            std::string::npos);
  EXPECT_EQ(report.text.find("Alle Dokumente der Pr\u00fcfung sind geschlossen"),
            std::string::npos);
  EXPECT_EQ(Json::parse(report.json)["check"]["missing"], Json({"Verschwunden.CATPart"}));
}

// The end state that the JSON gives as a fixture, from a hand-made result
// whose settings all differ from the simulated CATIA's defaults: it loads
// with them, and a document of a kind the simulated CATIA does not know is
// listed apart.
TEST(SiteCheckTest, TheReportsJsonHoldsTheEndStateAndListsAnUnknownDocumentApart) {
  check::StepsResult result;
  result.seen.assign(check::Points().size(), std::u16string(u"gesehen"));
  result.end.documents = {{u"Werkzeug.CATPart", u"PartDocument"},
                          {u"Sonderding.CATfct", u"UnbekanntesDocument"},
                          {u"Zeichnung.CATDrawing", u"DrawingDocument"}};
  result.end.activeDocument = u"Zeichnung.CATDrawing";
  result.end.refreshDisplay = false;
  result.end.statusBar = u"Meine Statuszeile";
  result.end.displayFileAlerts = false;
  const check::Report report = ReportOf(result);
  const Json json = Json::parse(report.json);
  EXPECT_EQ(json["check"]["documentsLeftOut"],
            Json::parse(R"([{"name": "Sonderding.CATfct", "type": "UnbekanntesDocument"}])"));
  Session loaded;
  host::sim::LoadFixtureText(loaded, report.json, "report");
  EXPECT_EQ(DocumentNames(loaded),
            (std::vector<std::string>{"Werkzeug.CATPart", "Zeichnung.CATDrawing"}));
  ASSERT_NE(loaded.activeDocument(), nullptr);
  EXPECT_EQ(loaded.activeDocument()->name(), u"Zeichnung.CATDrawing");
  EXPECT_FALSE(loaded.application().refreshDisplay());
  EXPECT_EQ(loaded.application().statusBar(), u"Meine Statuszeile");
  EXPECT_FALSE(loaded.application().displayFileAlerts());
}

TEST(SiteCheckTest, TheMedianOfTheOpenBodiesTimes) {
  const struct {
    std::vector<double> values;
    double median;
  } cases[] = {{{}, 0}, {{3}, 3}, {{4, 1, 3, 2}, 2.5}, {{5, 1, 3}, 3}};
  for (const auto& c : cases) EXPECT_EQ(check::Median(c.values), c.median) << c.values.size();
}

// The times as German readers write them: a decimal comma; the largest as
// the "Höchstwert".
TEST(SiteCheckTest, TheReportsTimesHaveADecimalComma) {
  check::StepsResult result;
  result.seen.assign(check::Points().size(), std::u16string(u"gesehen"));
  result.conversion.openBodyMilliseconds = {12.3, 3.5, 40.04};
  const check::Report report = ReportOf(result);
  EXPECT_NE(report.text.find("Zeit je offenem K\u00f6rper: Median 12,3 ms, H\u00f6chstwert "
                             "40,0 ms\r\n"),
            std::string::npos)
      << report.text;
}

// The report's name and its header's time, for a date whose day differs from
// its month.
TEST(SiteCheckTest, TheReportIsNamedAfterTheDateItStarted) {
  const check::LocalTime started{2026, 12, 19, 8, 30, 5};
  EXPECT_EQ(check::ReportFileName(started, 1, u".txt"),
            u"Gliederwerk-Pruefung-2026-12-19-083005.txt");
  EXPECT_EQ(check::ReportFileName(started, 2, u".json"),
            u"Gliederwerk-Pruefung-2026-12-19-083005-2.json");
  EXPECT_EQ(check::ShownTime(started), u"19.12.2026 08:30:05");
  EXPECT_EQ(check::ShownTime({2027, 1, 2, 23, 4, 0}), u"02.01.2027 23:04:00");
}

TEST(SiteCheckTest, CancelAndAMissingCatiaMakeNothing) {
  for (const app::Reply reply : {app::Reply::kCancel, app::Reply::kClose}) {
    Session session;
    LoadUserSession(session);
    const CheckRun run = RunCheck(session, {reply});
    EXPECT_EQ(run.result.outcome, check::Outcome::kCancelled);
    EXPECT_FALSE(run.result.report.has_value());
    ASSERT_EQ(run.boxes.size(), 1u);
    // Nothing after the heal's three reads.
    EXPECT_EQ(session.callCount(), 3);
  }
  Session session;
  session.setRunning(false);
  const CheckRun run = RunCheck(session);
  EXPECT_EQ(run.result.outcome, check::Outcome::kHostMissing);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].box.text, u"CATIA ist nicht gestartet!");
  EXPECT_EQ(run.boxes[0].box.title, u"Gliederwerk");
}

// A writer that fails, with a host error or out of memory: the box says why,
// and the user's state is back.
TEST(SiteCheckTest, AReportThatCannotBeWrittenIsSaid) {
  const struct {
    Writes writes;
    std::u16string why;
  } cases[] = {
      {Writes::kRefused, u"Zugriff verweigert"},
      {Writes::kOutOfMemory, u"Nicht gen\u00fcgend Arbeitsspeicher"},
  };
  for (const auto& c : cases) {
    const std::string name = host::ToUtf8(c.why);
    Session session;
    LoadUserSession(session);
    const CheckRun run = RunCheck(session, {app::Reply::kOk}, c.writes);
    EXPECT_EQ(run.result.outcome, check::Outcome::kReportFailed) << name;
    ASSERT_EQ(run.boxes.size(), 2u) << name;
    EXPECT_EQ(run.boxes[1].box.text,
              u"Der Bericht der Pr\u00fcfung lie\u00df sich nicht schreiben:\r" + c.why)
        << name;
    EXPECT_EQ(run.boxes[1].box.style, 16) << name;
    ExpectPutBack(session, kUserDocuments, name);
  }
}

// The report's settings section: the part infrastructure's values and the
// cache's, each read on its own; its JSON gives them to the session it loads.
TEST(SiteCheckTest, TheReportNamesThePartOptionsAndTheCacheAndItsJsonLoadsThem) {
  using host::sim::Application;
  const auto names = [] {
    std::vector<std::string> out;
    for (const auto name : host::member::kPartInfrastructureValues)
      out.push_back(host::ToUtf8(name));
    return out;
  }();
  // On a site unlike our model's defaults: every other value on, the cache on.
  Application::PartInfrastructure site{};
  for (size_t i = 0; i < site.size(); ++i) site[i] = i % 2 == 1;
  {
    Session session;
    LoadUserSession(session);
    session.application().setPartInfrastructure(site);
    session.application().setCacheActivation(true);
    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
    // The options change nothing the simulated CATIA does.
    EXPECT_EQ(Differing(run), std::vector<std::string>{});
    const std::string& text = run.result.report->text;
    std::string section =
        "\r\nEinstellungen von CATIA\r\n"
        "\u2013 Teileinfrastruktur (Tools > Optionen > Infrastruktur > Teileinfrastruktur):\r\n";
    for (size_t i = 0; i < names.size(); ++i)
      section += "    " + names[i] + ": " + (site[i] ? "ja" : "nein") + "\r\n";
    section += "\u2013 Cache:\r\n    ActivationMode: ja\r\n";
    EXPECT_NE(text.find(section), std::string::npos) << text;
    Json values = Json::object();
    for (size_t i = 0; i < names.size(); ++i) values[names[i]] = bool(site[i]);
    const Json report = ReportJson(run);
    EXPECT_EQ(report["application"]["partInfrastructure"], values);
    EXPECT_EQ(report["application"]["cache"], Json({{"ActivationMode", true}}));
    Session loaded;
    host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
    EXPECT_EQ(loaded.application().partInfrastructure(), std::optional(site));
    EXPECT_EQ(loaded.application().cacheActivation(), std::optional(true));
    // Nothing of the controllers was written but HybridDesignMode, which the
    // check holds for its own Bodies.Add calls and puts back.
    for (const auto& call : session.calls()) {
      if (call.on == host::kind::kPartInfrastructureSettingAtt ||
          call.on == host::kind::kCacheSettingAtt) {
        EXPECT_TRUE(call.args.empty() || call.member == host::member::kHybridDesignMode)
            << host::ToUtf8(call.member);
      }
    }
    EXPECT_EQ(session.application().partInfrastructure(), std::optional(site));
  }
  // A CATIA without the part infrastructure's controller, whose cache value
  // cannot be read: each said, the rest read; the JSON loads without the
  // controller.
  {
    Session session;
    LoadUserSession(session);
    session.application().setPartInfrastructure(std::nullopt);
    session.addFault({Fault::Kind::kError, std::u16string(host::member::kActivationMode), 1,
                      static_cast<int32_t>(0x80041234), u"kein Cache", 0});
    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
    EXPECT_EQ(Differing(run), std::vector<std::string>{});
    const std::string& text = run.result.report->text;
    EXPECT_NE(text.find("\u2013 Teileinfrastruktur (Tools > Optionen > Infrastruktur > "
                        "Teileinfrastruktur): nicht lesbar (Fehler 0x80004005: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\u2013 Cache:\r\n    ActivationMode: nicht lesbar (Fehler 0x80041234: "
                        "kein Cache)\r\n"),
              std::string::npos)
        << text;
    const Json report = ReportJson(run);
    EXPECT_EQ(report["application"]["partInfrastructure"], nullptr);
    EXPECT_EQ(report["application"]["cache"], Json::object());
    Session loaded;
    host::sim::LoadFixtureText(loaded, run.result.report->json, "report");
    EXPECT_EQ(loaded.application().partInfrastructure(), std::nullopt);
    EXPECT_EQ(loaded.application().cacheActivation(), std::optional(false));
  }
}

// Each value on its own: one that CATIA refuses leaves the others of its
// controller read, and one that is no Boolean is shown as CATIA answered it,
// which the JSON does not give as a Boolean.
TEST(SiteCheckTest, EachSettingsValueIsReadAndShownOnItsOwn) {
  const auto names = [] {
    std::vector<std::string> out;
    for (const auto name : host::member::kPartInfrastructureValues)
      out.push_back(host::ToUtf8(name));
    return out;
  }();
  // The first value refused, the others as our model's defaults but one.
  {
    Session session;
    LoadUserSession(session);
    host::sim::Application::PartInfrastructure site{};
    site[3] = true;
    session.application().setPartInfrastructure(site);
    session.addFault({Fault::Kind::kError, std::u16string(host::member::kNewWithAxisSystem), 1,
                      static_cast<int32_t>(0x80041234), u"gesperrt", 0});
    const CheckRun run = RunCheck(session);
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
    std::string section =
        "\u2013 Teileinfrastruktur (Tools > Optionen > Infrastruktur > "
        "Teileinfrastruktur):\r\n    NewWithAxisSystem: nicht lesbar (Fehler "
        "0x80041234: gesperrt)\r\n";
    Json values = Json::object();
    for (size_t i = 1; i < names.size(); ++i) {
      section += "    " + names[i] + ": " + (site[i] ? "ja" : "nein") + "\r\n";
      values[names[i]] = bool(site[i]);
    }
    EXPECT_NE(run.result.report->text.find(section), std::string::npos) << run.result.report->text;
    EXPECT_NE(run.result.report->text.find("    NewWithPanel: nein\r\n"), std::string::npos);
    EXPECT_EQ(ReportJson(run)["application"]["partInfrastructure"], values);
  }
  // The cache's value answered as the whole number 2.
  {
    Session session;
    LoadUserSession(session);
    const CheckRun run = RunCheck(session, {app::Reply::kOk}, Writes::kYes,
                                  [](std::u16string_view member, const host::Ref&,
                                     const std::function<host::Value()>& pass_on) {
                                    if (member == host::member::kActivationMode)
                                      return host::Value(int32_t{2});
                                    return pass_on();
                                  });
    ASSERT_EQ(run.result.outcome, check::Outcome::kChecked);
    EXPECT_NE(run.result.report->text.find("\u2013 Cache:\r\n    ActivationMode: 2\r\n"),
              std::string::npos)
        << run.result.report->text;
    EXPECT_EQ(ReportJson(run)["application"]["cache"], Json::object());
  }
}

}  // namespace
