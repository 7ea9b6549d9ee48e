#include "convert/host_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/main.h"
#include "host/error.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "run_fixture.h"

namespace convert {
namespace {

using host::sim::CallArg;
using host::sim::Fault;
using host::sim::Session;
using testing_support::AddPart;
using testing_support::CallNames;
using testing_support::RunMain;

// A display call as the log keeps it: "Application.Member" and its arguments
// (none for a read, the new value for a put).
struct DisplayCall {
  std::string name;
  std::vector<CallArg> args;
  bool operator==(const DisplayCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DisplayCall& call) {
  return out << call.name << "/" << call.args.size();
}

DisplayCall Read(const char* member) { return {std::string("Application.") + member, {}}; }
DisplayCall Put(const char* member, CallArg value) {
  return {std::string("Application.") + member, {std::move(value)}};
}

std::vector<DisplayCall> DisplayCalls(const Session& session) {
  std::vector<DisplayCall> calls;
  const auto names = CallNames(session);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "Application.RefreshDisplay" || names[i] == "Application.StatusBar")
      calls.push_back({names[i], session.calls()[i].args});
  }
  return calls;
}

// A user who works with the refresh off and a status text of their own.
void UserSettings(Session& session) {
  session.application().setRefreshDisplay(false);
  session.application().setStatusBar(u"Bereit");
}

TEST(ProgressTextTest, NamesBodyAndOpenBodyByPosition) {
  const struct {
    Progress progress;
    std::u16string text;
  } cases[] = {
      {{1, 1, u"AS_Platte", 1, 1},
       u"Gliederwerk: K\u00f6rper 1 von 1 (AS_Platte), offener K\u00f6rper 1 von 1"},
      {{12, 345, u"2.Schieber links", 6789, 10000},
       u"Gliederwerk: K\u00f6rper 12 von 345 (2.Schieber links), offener K\u00f6rper 6789 von "
       u"10000"},
      {{3, 5, u"", 2, 2}, u"Gliederwerk: K\u00f6rper 3 von 5 (), offener K\u00f6rper 2 von 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.progress), c.text);
}

// The setting is read and turned off once the part document is known, the
// progress goes out before each open body's first call, and both settings
// go back before the root product's update.
TEST(HostDisplayTest, HeldOffForTheConversionAndGivenBackBeforeTheUpdate) {
  Session session;
  AddPart(session, u"W.CATPart", {{u" AS_A ", {u"K1", u"K2"}}, {u"Leer", {}}, {u"B", {u"K3"}}});
  UserSettings(session);
  const auto run = RunMain(session);
  ASSERT_EQ(run.result.outcome, app::Outcome::kConverted);

  const std::vector<DisplayCall> expected = {
      Read("RefreshDisplay"),
      Read("StatusBar"),
      Put("RefreshDisplay", false),
      Put("StatusBar", u"Gliederwerk: K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 1 von 2"),
      Put("StatusBar", u"Gliederwerk: K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 2 von 2"),
      Put("StatusBar", u"Gliederwerk: K\u00f6rper 3 von 3 (B), offener K\u00f6rper 1 von 1"),
      Put("RefreshDisplay", false),  // the user's own setting
      Put("StatusBar", u"Bereit"),
  };
  EXPECT_EQ(DisplayCalls(session), expected);

  const auto calls = CallNames(session);
  const auto at = [&calls](const std::string& name) {
    return std::find(calls.begin(), calls.end(), name) - calls.begin();
  };
  // Held after the document test, before the skeleton's first call.
  EXPECT_EQ(calls[static_cast<size_t>(at("Application.RefreshDisplay")) - 1],
            "Application.ActiveDocument");
  EXPECT_EQ(calls[static_cast<size_t>(at("Application.RefreshDisplay")) + 3], "PartDocument.Name");
  // Each progress put stands right before the open body's first call.
  for (size_t i = 0; i + 1 < calls.size(); ++i) {
    const bool progress = calls[i] == "Application.StatusBar" &&
                          session.calls()[i].args.size() == 1 && calls[i + 1] != "Product.Update";
    if (progress) {
      EXPECT_EQ(calls[i + 1], "Body.HybridBodies") << "after call " << i;
    }
  }
  // Given back right before the update, which runs with the user's setting.
  EXPECT_EQ(calls.end()[-5], "Application.StatusBar");
  EXPECT_EQ(calls.end()[-4], "Product.Update");
  EXPECT_FALSE(session.application().refreshDisplay());
  EXPECT_EQ(session.application().statusBar(), u"Bereit");
}

TEST(HostDisplayTest, RunsThatConvertNothingMakeNoDisplayCalls) {
  // No CATIA, Cancel, and the wrong document.
  {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    session.setRunning(false);
    RunMain(session);
    EXPECT_TRUE(session.calls().empty());
  }
  {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    RunMain(session, {app::Reply::kCancel});
    EXPECT_TRUE(DisplayCalls(session).empty());
  }
  {
    Session session;
    session.setActiveDocument(&session.addProductDocument(u"Baugruppe.CATProduct"));
    RunMain(session, {app::Reply::kOk, app::Reply::kOk});
    EXPECT_TRUE(DisplayCalls(session).empty());
  }
}

// What CATIA shows while the error report is up.
struct SettingsAtReport {
  std::optional<bool> refresh;
  std::u16string status;
};

class ReportWatcher : public app::Dialogs {
 public:
  explicit ReportWatcher(Session& session) : session_(session) {}
  int32_t show(const app::Box& box) override {
    if (box.text.find(u"Fehlernummer") != std::u16string::npos)
      at_report = {session_.application().refreshDisplay(), session_.application().statusBar()};
    return app::kAnswerOk;
  }
  std::optional<SettingsAtReport> at_report;

 private:
  Session& session_;
};

struct FailureCase {
  const char* name;
  Fault fault;
  bool restored;  // the settings are back when the report shows
  size_t puts_after_fault;
};

// A run that fails gives the settings back before the error report, once,
// unless the connection to CATIA is gone.
TEST(HostDisplayTest, FailedRunsGiveTheSettingsBackBeforeTheReport) {
  const FailureCase cases[] = {
      {"paste mid-transfer",
       {Fault::Kind::kError, u"Paste", 2, host::hresult::kFail, u"kaputt", 0},
       true,
       2},
      {"update after the restore",
       {Fault::Kind::kError, u"Update", 1, host::hresult::kFail, u"kaputt", 0},
       true,
       0},
      {"reframe after the restore",
       {Fault::Kind::kError, u"Reframe", 1, host::hresult::kFail, u"kaputt", 0},
       true,
       0},
      {"connection lost",
       {Fault::Kind::kError, u"Paste", 2, static_cast<int32_t>(0x80010108), u"weg", 0},
       false,
       0},
  };
  for (const FailureCase& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K1", u"K2", u"K3"}}});
    UserSettings(session);
    session.addFault(c.fault);
    ReportWatcher dialogs(session);
    const auto result = app::Main(testing_support::AttachTo(session), dialogs);
    ASSERT_EQ(result.outcome, app::Outcome::kFailed) << c.name;
    ASSERT_TRUE(dialogs.at_report.has_value()) << c.name;
    if (c.restored) {
      EXPECT_EQ(dialogs.at_report->refresh, false) << c.name;
      EXPECT_EQ(dialogs.at_report->status, u"Bereit") << c.name;
    } else {
      EXPECT_EQ(dialogs.at_report->refresh, false) << c.name;  // held off, never given back
      EXPECT_NE(dialogs.at_report->status, u"Bereit") << c.name;
    }
    // Nothing but the restoring puts after the failing call, and the restore
    // happens once per run.
    const auto calls = CallNames(session);
    const auto failing =
        static_cast<size_t>(std::find(calls.rbegin(), calls.rend(),
                                      c.fault.member == u"Paste"    ? "Selection.Paste"
                                      : c.fault.member == u"Update" ? "Product.Update"
                                                                    : "Viewer.Reframe") -
                            calls.rbegin());
    EXPECT_EQ(failing, c.puts_after_fault) << c.name;
    const auto display = DisplayCalls(session);
    EXPECT_EQ(std::count(display.begin(), display.end(), Put("StatusBar", u"Bereit")),
              c.restored ? 1 : 0)
        << c.name;
  }
}

// A CATIA without the members, or one whose display calls fail: the run
// converts all the same, and writes no setting it could not read.
TEST(HostDisplayTest, OptionalCallsNeverEndARun) {
  const struct {
    const char* name;
    bool has_refresh;
    bool has_status;
    std::optional<Fault> fault;
    std::vector<DisplayCall> expected;
  } cases[] = {
      {"no RefreshDisplay",
       false,
       true,
       std::nullopt,
       {Read("RefreshDisplay"), Read("StatusBar"),
        Put("StatusBar", u"Gliederwerk: K\u00f6rper 1 von 1 (AS_A), offener K\u00f6rper 1 von 1"),
        Put("StatusBar", u"Bereit")}},
      {"no StatusBar",
       true,
       false,
       std::nullopt,
       {Read("RefreshDisplay"), Read("StatusBar"), Put("RefreshDisplay", false),
        Put("RefreshDisplay", false)}},
      {"neither", false, false, std::nullopt, {Read("RefreshDisplay"), Read("StatusBar")}},
      {"failing put",
       true,
       true,
       Fault{Fault::Kind::kError, u"RefreshDisplay", 2, host::hresult::kFail, u"nein", 0},
       {Read("RefreshDisplay"), Read("StatusBar"), Put("RefreshDisplay", false),
        Put("StatusBar", u"Gliederwerk: K\u00f6rper 1 von 1 (AS_A), offener K\u00f6rper 1 von 1"),
        Put("RefreshDisplay", false), Put("StatusBar", u"Bereit")}},
      {"failing read",
       true,
       true,
       Fault{Fault::Kind::kError, u"StatusBar", 1, host::hresult::kFail, u"nein", 0},
       {Read("RefreshDisplay"), Read("StatusBar"), Put("RefreshDisplay", false),
        Put("RefreshDisplay", false)}},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    UserSettings(session);
    session.application().setHasMember(host::member::kRefreshDisplay, c.has_refresh);
    session.application().setHasMember(host::member::kStatusBar, c.has_status);
    if (c.fault) session.addFault(*c.fault);
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << c.name;
    EXPECT_EQ(run.boxes.size(), 1u) << c.name;
    EXPECT_EQ(DisplayCalls(session), c.expected) << c.name;
    EXPECT_FALSE(session.application().refreshDisplay()) << c.name;
    EXPECT_EQ(session.application().statusBar(), u"Bereit") << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
  }
}

}  // namespace
}  // namespace convert
