// The site check against the simulated CATIA: every point as expected on a
// CATIA like our model, each deviation seen by its point alone, and a fault
// at every call position put back and named.

#include "check/site_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "check/probes.h"
#include "check/texts.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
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

class MemorySink final : public check::ReportSink {
 public:
  explicit MemorySink(bool fails = false) : fails_(fails) {}
  std::u16string write(const check::Report& report) override {
    if (fails_) throw host::Error(host::hresult::kFail, u"Zugriff verweigert");
    written.push_back(report);
    return std::u16string(kReportPath);
  }
  std::vector<check::Report> written;

 private:
  bool fails_;
};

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
                  bool sink_fails = false) {
  app::ScriptedDialogs dialogs(std::move(replies));
  MemorySink sink(sink_fails);
  const check::Environment environment{u"1.0.0", u"10.0.19045", u"19.12.2026 08:30:00"};
  double now = 0;
  CheckRun run{check::Main(testing_support::AttachTo(session), dialogs, sink, environment,
                           [&now] { return now += 0.5; }),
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
  EXPECT_NE(
      run.boxes[0].box.text.find(u"Sie pr\u00fcft " + count + u" Verhaltensweisen von CATIA."),
      std::u16string::npos);
  EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk-Pr\u00fcfung");
  EXPECT_EQ(run.boxes[1].box.style, 64);
  EXPECT_EQ(run.boxes[1].box.text, u"Alle " + count +
                                       u" Punkte wie erwartet\rDer Bericht liegt in:\r" +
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
        u" Punkten weichen ab"))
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
            u"Die Verbindung zu CATIA ist abgebrochen.\rDer Bericht bis hierher liegt in:\r" +
                std::u16string(kReportPath));
  const Json points = ReportJson(run)["check"]["points"];
  EXPECT_EQ(points[0]["status"], "asExpected");
  EXPECT_EQ(points[points.size() - 1]["status"], "notReached");
  EXPECT_NE(run.result.report->text.find("Die Verbindung zu CATIA ist abgebrochen."),
            std::string::npos);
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

TEST(SiteCheckTest, AReportThatCannotBeWrittenIsSaid) {
  Session session;
  LoadUserSession(session);
  const CheckRun run = RunCheck(session, {app::Reply::kOk}, true);
  EXPECT_EQ(run.result.outcome, check::Outcome::kReportFailed);
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].box.text,
            u"Der Bericht der Pr\u00fcfung lie\u00df sich nicht schreiben:\rZugriff verweigert");
  EXPECT_EQ(run.boxes[1].box.style, 16);
  ExpectPutBack(session, kUserDocuments, "sink fails");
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
    // Nothing of the controllers was written.
    for (const auto& call : session.calls()) {
      if (call.on == host::kind::kPartInfrastructureSettingAtt ||
          call.on == host::kind::kCacheSettingAtt) {
        EXPECT_TRUE(call.args.empty()) << host::ToUtf8(call.member);
      }
    }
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

}  // namespace
