#include "convert/display_hold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/texts.h"
#include "convert/stop_request.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "run_fixture.h"
#include "samples/sample_session.h"
#include "tools/sim/stop_after.h"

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
  out << call.name;
  if (!call.args.empty()) {
    if (const auto* text = std::get_if<std::u16string>(&call.args[0])) {
      out << " = \"" << host::ToUtf8(*text) << "\"";
    } else if (const auto* flag = std::get_if<bool>(&call.args[0])) {
      out << " = " << (*flag ? "true" : "false");
    }
  }
  return out;
}

DisplayCall Read(const char* member) { return {std::string("Application.") + member, {}}; }
DisplayCall Put(const char* member, CallArg value) {
  return {std::string("Application.") + member, {std::move(value)}};
}

bool IsDisplayCall(const std::string& name) {
  return name == "Application.RefreshDisplay" || name == "Application.StatusBar";
}

std::vector<DisplayCall> DisplayCalls(const Session& session) {
  std::vector<DisplayCall> calls;
  const auto names = CallNames(session);
  for (size_t i = 0; i < names.size(); ++i) {
    if (IsDisplayCall(names[i])) calls.push_back({names[i], session.calls()[i].args});
  }
  return calls;
}

// What the heal reads of a CATIA that a finished run left as it should.
const std::vector<DisplayCall> kHealReads = {Read("RefreshDisplay"), Read("StatusBar")};

std::vector<DisplayCall> Joined(std::vector<DisplayCall> first,
                                const std::vector<DisplayCall>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A user who works with the refresh on and a status text of their own: both
// differ from what the run holds (off) and shows (its progress).
constexpr std::u16string_view kUserStatus = u"Bereit f\u00fcr die Formteilung";
void UserSettings(Session& session) {
  session.application().setRefreshDisplay(true);
  session.application().setStatusBar(std::u16string(kUserStatus));
}

std::u16string ProgressPut(std::u16string_view place) {
  return u"Gliederwerk: " + std::u16string(place) +
         u" \u2013 zum Anhalten Gliederwerk erneut starten";
}

// What a run killed at open body 537 of 1,000 leaves in the status bar.
std::u16string LeftProgress() {
  return ProgressPut(u"K\u00f6rper 3 von 9 (AS_Platte), offener K\u00f6rper 537 von 1000");
}

void LoadSample(Session& session) {
  host::sim::LoadFixtureText(session, samples::kSampleSession, "sample");
}

// The open bodies of the bundled sample, in the order they are transferred.
constexpr int32_t kSampleOpenBodies = 7;

TEST(ProgressTextTest, NamesBodyAndOpenBodyByPositionAndSaysHowToStop) {
  const struct {
    Progress progress;
    std::u16string place;
  } cases[] = {
      // Progress named in each row: with bare braces GCC 12 at -O3 takes the
      // rows' strings for uninitialised when the array is destroyed.
      {Progress{1, 1, u"AS_Platte", 1, 1},
       u"K\u00f6rper 1 von 1 (AS_Platte), offener K\u00f6rper 1 von 1"},
      {Progress{12, 345, u"2.Schieber links", 6789, 10000},
       u"K\u00f6rper 12 von 345 (2.Schieber links), offener K\u00f6rper 6789 von 10000"},
      {Progress{3, 5, u"", 2, 2}, u"K\u00f6rper 3 von 5 (), offener K\u00f6rper 2 von 2"},
      // A name far past 20 characters, whole.
      {Progress{4, 6, u"DS_Formeinsatz_mit_K\u00fchlkan\u00e4len_links_unten", 1, 3},
       u"K\u00f6rper 4 von 6 (DS_Formeinsatz_mit_K\u00fchlkan\u00e4len_links_unten), offener "
       u"K\u00f6rper 1 von 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceText(c.progress), c.place);
    EXPECT_EQ(ProgressText(c.progress),
              u"Gliederwerk: " + c.place + u" \u2013 zum Anhalten Gliederwerk erneut starten");
    // What a run shows is what the next start's heal clears.
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    session.application().setStatusBar(ProgressText(c.progress));
    RunMain(session, {app::Reply::kCancel});
    EXPECT_EQ(session.application().statusBar(), u"") << host::ToUtf8(c.place);
  }
}

// A run shows a body's name whole, however long, trimmed: in the progress of
// each of its open bodies and in the place line of the error report.
TEST(ProgressTextTest, ARunShowsALongBodyNameWhole) {
  const std::u16string name = u"AS_Auswerferplatte_mit_K\u00fchlkan\u00e4len_oben";
  Session session;
  AddPart(session, u"W.CATPart", {{u"Leer", {}}, {u"  " + name + u" ", {u"K1", u"K2"}}});
  UserSettings(session);
  session.addFault({Fault::Kind::kError, u"Paste", 2, host::hresult::kFail, u"kaputt", 0});
  const auto run = RunMain(session);
  ASSERT_EQ(run.result.outcome, app::Outcome::kFailed);
  const auto place = [&name](int32_t open_body) {
    return u"K\u00f6rper 2 von 2 (" + name + u"), offener K\u00f6rper " +
           host::DecimalText(open_body) + u" von 2";
  };
  const auto display = DisplayCalls(session);
  for (const int32_t open_body : {1, 2}) {
    EXPECT_NE(
        std::find(display.begin(), display.end(), Put("StatusBar", ProgressPut(place(open_body)))),
        display.end())
        << open_body;
  }
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_NE(run.boxes[1].box.text.find(u"\rStelle: " + place(2) + u"\r"), std::u16string::npos);
}

// Right after the attach, before the info dialog: a refresh left off is
// turned on, and a status bar that still shows a run's progress is cleared.
TEST(HealDisplayTest, RepairsWhatARunLeftBehindAndNothingElse) {
  const std::u16string left_progress = LeftProgress();
  const struct {
    const char* name;
    bool refresh;
    std::u16string status;
    std::vector<DisplayCall> calls;
    std::u16string status_after;
  } cases[] = {
      {"both left behind",
       false,
       left_progress,
       {Read("RefreshDisplay"), Put("RefreshDisplay", true), Read("StatusBar"),
        Put("StatusBar", u"")},
       u""},
      {"only the refresh",
       false,
       u"Bereit",
       {Read("RefreshDisplay"), Put("RefreshDisplay", true), Read("StatusBar")},
       u"Bereit"},
      {"only the progress",
       true,
       u"Gliederwerk: ",
       {Read("RefreshDisplay"), Read("StatusBar"), Put("StatusBar", u"")},
       u""},
      {"a text of the user's own", true, u"Gliederwerk ist fertig", kHealReads,
       u"Gliederwerk ist fertig"},
      {"not the prefix, by case", true, u"gliederwerk: K\u00f6rper 1", kHealReads,
       u"gliederwerk: K\u00f6rper 1"},
      {"not the prefix, by its space", true, u"Gliederwerk:K\u00f6rper 1", kHealReads,
       u"Gliederwerk:K\u00f6rper 1"},
      {"the prefix later in the text", true, u" Gliederwerk: ", kHealReads, u" Gliederwerk: "},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    session.application().setRefreshDisplay(c.refresh);
    session.application().setStatusBar(c.status);
    RunMain(session, {app::Reply::kCancel});
    EXPECT_EQ(DisplayCalls(session), c.calls) << c.name;
    // Nothing but the heal, whose last call reads the file alerts.
    EXPECT_EQ(CallNames(session).size(), c.calls.size() + 1) << c.name;
    EXPECT_EQ(CallNames(session).back(), "Application.DisplayFileAlerts") << c.name;
    EXPECT_TRUE(session.application().refreshDisplay()) << c.name;
    EXPECT_EQ(session.application().statusBar(), c.status_after) << c.name;
  }
}

// The file alerts, which the site check turns off while it closes its
// documents, are turned back on at every start, and left alone when on; on
// a CATIA without StatusBar or RefreshDisplay too.
TEST(HealDisplayTest, TurnsTheFileAlertsBackOn) {
  for (const std::u16string_view missing :
       {std::u16string_view(), host::member::kStatusBar, host::member::kRefreshDisplay}) {
    for (const bool alerts : {false, true}) {
      const std::string name =
          "without " + host::ToUtf8(missing) + ", alerts " + (alerts ? "on" : "off");
      Session session;
      AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
      if (!missing.empty()) session.application().setHasMember(missing, false);
      session.application().setDisplayFileAlerts(alerts);
      RunMain(session, {app::Reply::kCancel});
      EXPECT_TRUE(session.application().displayFileAlerts()) << name;
      const auto names = CallNames(session);
      EXPECT_EQ(std::count(names.begin(), names.end(), "Application.DisplayFileAlerts"),
                alerts ? 1 : 2)
          << name;
      EXPECT_EQ(session.calls().back().args,
                alerts ? std::vector<CallArg>{} : std::vector<CallArg>{true})
          << name;
    }
  }
}

// What CATIA shows while a box is up, by the box's title and first line.
struct SettingsAtBox {
  std::u16string text;
  bool refresh;
  std::u16string status;
};

class SettingsWatcher : public app::Dialogs {
 public:
  SettingsWatcher(Session& session, std::vector<int32_t> answers)
      : session_(session), answers_(std::move(answers)) {}
  int32_t show(const app::Box& box) override {
    seen.push_back(
        {box.text, session_.application().refreshDisplay(), session_.application().statusBar()});
    return seen.size() <= answers_.size() ? answers_[seen.size() - 1] : app::kAnswerOk;
  }
  std::vector<SettingsAtBox> seen;

 private:
  Session& session_;
  std::vector<int32_t> answers_;
};

// The heal runs whatever the run then does: CATIA is repaired by the time
// the info dialog shows, and a later failure does not undo it.
TEST(HealDisplayTest, RunsBeforeTheInfoDialogWhateverComesNext) {
  const std::u16string left_progress = LeftProgress();
  const struct {
    const char* name;
    int32_t answer;
    bool product_active;
    std::optional<Fault> fault;
    app::Outcome outcome;
  } cases[] = {
      {"cancel", app::kAnswerCancel, false, std::nullopt, app::Outcome::kCancelled},
      {"wrong document", app::kAnswerOk, true, std::nullopt, app::Outcome::kWrongDocument},
      {"converts", app::kAnswerOk, false, std::nullopt, app::Outcome::kConverted},
      {"fails later", app::kAnswerOk, false,
       Fault{Fault::Kind::kError, u"Paste", 1, host::hresult::kFail, u"kaputt", 0},
       app::Outcome::kFailed},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
    if (c.product_active)
      session.setActiveDocument(&session.addProductDocument(u"Baugruppe.CATProduct"));
    session.application().setRefreshDisplay(false);
    session.application().setStatusBar(left_progress);
    if (c.fault) session.addFault(*c.fault);
    SettingsWatcher dialogs(session, {c.answer});
    EXPECT_EQ(app::Main(testing_support::AttachTo(session), dialogs).outcome, c.outcome) << c.name;
    ASSERT_FALSE(dialogs.seen.empty()) << c.name;
    EXPECT_EQ(dialogs.seen[0].text, app::texts::InfoText()) << c.name;
    EXPECT_TRUE(dialogs.seen[0].refresh) << c.name;
    EXPECT_EQ(dialogs.seen[0].status, u"") << c.name;
    const auto calls = DisplayCalls(session);
    ASSERT_GE(calls.size(), 4u) << c.name;
    EXPECT_EQ(std::vector<DisplayCall>(calls.begin(), calls.begin() + 4),
              (std::vector<DisplayCall>{Read("RefreshDisplay"), Put("RefreshDisplay", true),
                                        Read("StatusBar"), Put("StatusBar", u"")}))
        << c.name;
    // Whatever ran later gave CATIA back as the heal left it.
    EXPECT_TRUE(session.application().refreshDisplay()) << c.name;
    EXPECT_EQ(session.application().statusBar(), u"") << c.name;
  }
}

// The setting is read and turned off once the part document is known, the
// progress goes out twice for each open body, before its part child is made
// and before its paste, and both settings go back before the root product's
// update.
TEST(DisplayHoldTest, HeldOffForTheConversionAndGivenBackBeforeTheUpdate) {
  Session session;
  AddPart(session, u"W.CATPart", {{u" AS_A ", {u"K1", u"K2"}}, {u"Leer", {}}, {u"B", {u"K3"}}});
  UserSettings(session);
  const auto run = RunMain(session);
  ASSERT_EQ(run.result.outcome, app::Outcome::kConverted);

  const std::vector<DisplayCall> expected = Joined(
      kHealReads,
      {
          Read("RefreshDisplay"),
          Read("StatusBar"),
          Put("RefreshDisplay", false),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 1 von 2")),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 1 von 2")),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 2 von 2")),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 1 von 3 (AS_A), offener K\u00f6rper 2 von 2")),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 3 von 3 (B), offener K\u00f6rper 1 von 1")),
          Put("StatusBar", ProgressPut(u"K\u00f6rper 3 von 3 (B), offener K\u00f6rper 1 von 1")),
          Put("RefreshDisplay", true),  // the user's own setting
          Put("StatusBar", std::u16string(kUserStatus)),
      });
  EXPECT_EQ(DisplayCalls(session), expected);

  const auto calls = CallNames(session);
  // The heal first, before anything else; the hold after the document test,
  // before the skeleton's first call.
  EXPECT_EQ(calls[0], "Application.RefreshDisplay");
  EXPECT_EQ(calls[1], "Application.StatusBar");
  const auto hold = static_cast<size_t>(
      std::find(calls.begin() + 2, calls.end(), "Application.RefreshDisplay") - calls.begin());
  // Between them the part options, read before anything is made.
  EXPECT_EQ(calls[hold - 4], "Application.ActiveDocument");
  EXPECT_EQ(calls[hold - 1], "PartInfrastructureSettingAtt.NewWithPanel");
  EXPECT_EQ(calls[hold + 3], "PartDocument.Name");
  // Each progress put stands right before a slow call: the new part child,
  // or, after the paste target's Selection.Add, the paste (whose selection
  // is fetched first).
  size_t puts = 0;
  for (size_t i = 1; i + 2 < calls.size(); ++i) {
    const bool progress = calls[i] == "Application.StatusBar" &&
                          session.calls()[i].args.size() == 1 && calls[i + 1] != "Product.Update";
    if (!progress) continue;
    const std::vector<std::string> around(calls.begin() + static_cast<long>(i) - 1,
                                          calls.begin() + static_cast<long>(i) + 3);
    if (++puts % 2 == 1) {
      EXPECT_EQ(around[2], "Products.AddNewComponent") << "after call " << i;
    } else {
      EXPECT_EQ(around, (std::vector<std::string>{"Selection.Add", "Application.StatusBar",
                                                  "ProductDocument.Selection", "Selection.Paste"}))
          << "after call " << i;
    }
  }
  EXPECT_EQ(puts, 6u);
  // Given back right before the update, which runs with the user's setting.
  EXPECT_EQ(calls.end()[-5], "Application.StatusBar");
  EXPECT_EQ(calls.end()[-4], "Product.Update");
  EXPECT_TRUE(session.application().refreshDisplay());
  EXPECT_EQ(session.application().statusBar(), kUserStatus);
}

// What the status bar reads at each slow call of an open body: its new part
// child (AddNewComponent of a part) and its paste.
class StatusAtSlowCalls final : public host::sim::FaultHandler {
 public:
  explicit StatusAtSlowCalls(Session& session) : session_(session) {}
  void onBusy(const Fault&) override {
    const host::sim::CallRecord& call = session_.calls().back();
    const bool part_child = call.member == host::member::kAddNewComponent && !call.args.empty() &&
                            call.args[0] == CallArg(std::u16string(host::document_kind::kPart));
    if (part_child || call.member == host::member::kPaste)
      seen.push_back(host::ToUtf8(call.member) + ": " +
                     host::ToUtf8(session_.application().statusBarShown()));
  }
  void onExit(const Fault&) override {}
  std::vector<std::string> seen;

 private:
  Session& session_;
};

// CATIA's prompt replaces the status bar's text after every selection call:
// at each slow call of an open body the user still reads its progress, also
// at the paste of a retry after a lost one.
TEST(DisplayHoldTest, TheProgressIsLastBeforeEachSlowCallUnderCatiasPrompt) {
  Session session;
  host::sim::LoadFixtureText(session, samples::kSampleSession, "sample");
  UserSettings(session);
  StatusAtSlowCalls status(session);
  session.setFaultHandler(&status);
  // Every call is a busy one, which one process serves at once: the handler
  // sees each before it is served.
  for (int64_t k = 1; k <= 400; ++k) session.addFault({Fault::Kind::kBusy, {}, k, 0, u"", 1});
  session.addFault(
      {Fault::Kind::kPastesNothing, std::u16string(host::member::kPaste), 3, 0, u"", 0});
  const auto run = RunMain(session);
  ASSERT_EQ(run.result.outcome, app::Outcome::kConverted);
  std::vector<std::string> expected;
  const auto progress = [](const char* place) {
    return std::string("Gliederwerk: ") + place + " \u2013 zum Anhalten Gliederwerk erneut starten";
  };
  for (const auto& [place, pastes] : std::vector<std::pair<const char*, int>>{
           {"K\u00f6rper 2 von 7 (AS_Platte), offener K\u00f6rper 1 von 2", 1},
           {"K\u00f6rper 2 von 7 (AS_Platte), offener K\u00f6rper 2 von 2", 1},
           {"K\u00f6rper 3 von 7 (1.Grundplatte), offener K\u00f6rper 1 von 1", 2},
           {"K\u00f6rper 4 von 7 (DS_Einsatz), offener K\u00f6rper 1 von 2", 1},
           {"K\u00f6rper 4 von 7 (DS_Einsatz), offener K\u00f6rper 2 von 2", 1},
           {"K\u00f6rper 5 von 7 (2.Schieber), offener K\u00f6rper 1 von 1", 1},
           {"K\u00f6rper 6 von 7 (Auswerfer), offener K\u00f6rper 1 von 1", 1},
       }) {
    expected.push_back("AddNewComponent: " + progress(place));
    for (int paste = 0; paste < pastes; ++paste) expected.push_back("Paste: " + progress(place));
  }
  EXPECT_EQ(status.seen, expected);
  ASSERT_LT(session.callCount(), 400);
  // The prompt is what a read after a selection call gives, and the user's
  // own text is back at the end.
  EXPECT_EQ(session.application().statusBarShown(), kUserStatus);
}

struct FailureCase {
  const char* name;
  Fault fault;
  const char* failing_call;  // as the log names it
  bool restored;             // the settings are back when the report shows
  size_t puts_after_fault;
};

// A run that fails gives the settings back before the error report, once,
// unless the connection to CATIA is gone.
TEST(DisplayHoldTest, FailedRunsGiveTheSettingsBackBeforeTheReport) {
  const FailureCase cases[] = {
      {"paste mid-transfer",
       {Fault::Kind::kError, u"Paste", 2, host::hresult::kFail, u"kaputt", 0},
       "Selection.Paste",
       true,
       2},
      {"update after the restore",
       {Fault::Kind::kError, u"Update", 1, host::hresult::kFail, u"kaputt", 0},
       "Product.Update",
       true,
       0},
      {"reframe after the restore",
       {Fault::Kind::kError, u"Reframe", 1, host::hresult::kFail, u"kaputt", 0},
       "Viewer.Reframe",
       true,
       0},
      {"connection lost",
       {Fault::Kind::kError, u"Paste", 2, static_cast<int32_t>(0x80010108), u"weg", 0},
       "Selection.Paste",
       false,
       0},
  };
  for (const FailureCase& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K1", u"K2", u"K3"}}});
    UserSettings(session);
    session.addFault(c.fault);
    SettingsWatcher dialogs(session, {});
    const auto result = app::Main(testing_support::AttachTo(session), dialogs);
    ASSERT_EQ(result.outcome, app::Outcome::kFailed) << c.name;
    ASSERT_EQ(dialogs.seen.size(), 2u) << c.name;
    const SettingsAtBox& at_report = dialogs.seen[1];
    if (c.restored) {
      EXPECT_TRUE(at_report.refresh) << c.name;
      EXPECT_EQ(at_report.status, kUserStatus) << c.name;
    } else {
      EXPECT_FALSE(at_report.refresh) << c.name;  // held off, never given back
      EXPECT_TRUE(at_report.status.starts_with(kProgressPrefix)) << c.name;
    }
    // Nothing but the restoring puts after the failing call, and the restore
    // happens once per run.
    const auto calls = CallNames(session);
    const auto failing = static_cast<size_t>(
        std::find(calls.rbegin(), calls.rend(), c.failing_call) - calls.rbegin());
    EXPECT_EQ(failing, c.puts_after_fault) << c.name;
    const auto display = DisplayCalls(session);
    EXPECT_EQ(
        std::count(display.begin(), display.end(), Put("StatusBar", std::u16string(kUserStatus))),
        c.restored ? 1 : 0)
        << c.name;
    EXPECT_EQ(std::count(display.begin(), display.end(), Put("RefreshDisplay", true)),
              c.restored ? 1 : 0)
        << c.name;
  }
}

// A CATIA without the members, or one whose display calls fail: the run
// converts all the same, and writes no setting it could not read.
TEST(DisplayHoldTest, OptionalCallsNeverEndARun) {
  const std::u16string progress =
      ProgressPut(u"K\u00f6rper 1 von 1 (AS_A), offener K\u00f6rper 1 von 1");
  const std::u16string user_status(kUserStatus);
  // The heal's reads, then the hold's.
  const std::vector<DisplayCall> reads = Joined(kHealReads, kHealReads);
  const struct {
    const char* name;
    bool has_refresh;
    bool has_status;
    std::optional<Fault> fault;
    std::vector<DisplayCall> expected;
  } cases[] = {
      {"no RefreshDisplay", false, true, std::nullopt,
       Joined(reads, {Put("StatusBar", progress), Put("StatusBar", progress),
                      Put("StatusBar", user_status)})},
      {"no StatusBar", true, false, std::nullopt,
       Joined(reads, {Put("RefreshDisplay", false), Put("RefreshDisplay", true)})},
      {"neither", false, false, std::nullopt, reads},
      {"failing put", true, true,
       Fault{Fault::Kind::kError, u"RefreshDisplay", 3, host::hresult::kFail, u"nein", 0},
       Joined(reads,
              {Put("RefreshDisplay", false), Put("StatusBar", progress), Put("StatusBar", progress),
               Put("RefreshDisplay", true), Put("StatusBar", user_status)})},
      {"failing read", true, true,
       Fault{Fault::Kind::kError, u"StatusBar", 2, host::hresult::kFail, u"nein", 0},
       Joined(reads, {Put("RefreshDisplay", false), Put("RefreshDisplay", true)})},
      {"failing heal", true, true,
       Fault{Fault::Kind::kError, u"RefreshDisplay", 1, host::hresult::kFail, u"nein", 0},
       Joined(reads,
              {Put("RefreshDisplay", false), Put("StatusBar", progress), Put("StatusBar", progress),
               Put("RefreshDisplay", true), Put("StatusBar", user_status)})},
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
    EXPECT_TRUE(session.application().refreshDisplay()) << c.name;
    EXPECT_EQ(session.application().statusBar(), kUserStatus) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
  }
}

// A stop asked for from the moment K open bodies are transferred takes effect
// at the next check point: the display goes back, nothing more is made, the
// update and the reframe are skipped, and one box says how far the run got.
// A request after the last check point changes nothing.
TEST(StopTest, StopsAtEveryCheckPointOfTheSample) {
  Session reference;
  LoadSample(reference);
  UserSettings(reference);
  ASSERT_EQ(RunMain(reference).result.outcome, app::Outcome::kConverted);
  const auto reference_calls = CallNames(reference);
  const auto reference_documents = host::sim::DumpSession(reference)["documents"];

  for (int32_t k = 0; k <= kSampleOpenBodies + 1; ++k) {
    Session session;
    LoadSample(session);
    UserSettings(session);
    tools::StopAfter stop(session, k);
    app::ScriptedDialogs dialogs({app::Reply::kOk, app::Reply::kOk});
    const app::RunResult result = app::Main(testing_support::AttachTo(session), dialogs, stop);
    EXPECT_EQ(session.liveReferences(), 0) << "K = " << k;
    EXPECT_TRUE(session.application().refreshDisplay()) << "K = " << k;
    EXPECT_EQ(session.application().statusBar(), kUserStatus) << "K = " << k;
    const auto calls = CallNames(session);
    if (k >= kSampleOpenBodies) {
      EXPECT_EQ(result.outcome, app::Outcome::kConverted) << "K = " << k;
      EXPECT_EQ(calls, reference_calls) << "K = " << k;
      EXPECT_EQ(dialogs.shown().size(), 1u) << "K = " << k;
      continue;
    }
    ASSERT_EQ(result.outcome, app::Outcome::kStopped) << "K = " << k;
    EXPECT_FALSE(result.error.has_value());
    ASSERT_EQ(dialogs.shown().size(), 2u) << "K = " << k;
    const app::Box& box = dialogs.shown()[1].box;
    EXPECT_EQ(box.title, u"Gliederwerk");
    EXPECT_EQ(box.style, 64);
    EXPECT_EQ(box.text, u"Gliederwerk wurde angehalten.\r\u00dcbertragene offene K\u00f6rper: " +
                            host::DecimalText(k) +
                            u"\rWas bis dahin erstellt wurde, bleibt in CATIA.")
        << "K = " << k;

    // The run is the reference run up to the check point, then the restore.
    ASSERT_GE(calls.size(), 2u);
    const std::vector<std::string> before(calls.begin(), calls.end() - 2);
    ASSERT_LE(before.size(), reference_calls.size()) << "K = " << k;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), reference_calls.begin())) << "K = " << k;
    EXPECT_EQ(DisplayCalls(session).end()[-2], Put("RefreshDisplay", true)) << "K = " << k;
    EXPECT_EQ(DisplayCalls(session).end()[-1], Put("StatusBar", std::u16string(kUserStatus)))
        << "K = " << k;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Selection.Paste"), k) << "K = " << k;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Product.Update"), 0) << "K = " << k;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Viewer.Reframe"), 0) << "K = " << k;

    // No component is left empty, and the part children are the K open
    // bodies transferred.
    const auto documents = host::sim::DumpSession(session)["documents"];
    const auto& sides = documents[1]["product"]["children"];
    ASSERT_EQ(sides.size(), 3u);
    size_t part_children = 0;
    for (const auto& side : sides) {
      for (const auto& component : side["children"]) {
        EXPECT_FALSE(component["children"].empty())
            << "K = " << k << ": " << component["partNumber"];
        part_children += component["children"].size();
      }
    }
    EXPECT_EQ(part_children, static_cast<size_t>(k));
  }
}

// A stop double that says yes from its n-th question on (from 1), and notes
// for every question how many calls the session had logged when it came.
class StopFromQuestion final : public StopRequests {
 public:
  static constexpr size_t kNever = SIZE_MAX;
  StopFromQuestion(const Session& session, size_t n) : session_(session), n_(n) {}
  void setOpen(bool) override {}
  bool requested() const override {
    asked_at.push_back(session_.calls().size());
    return asked_at.size() >= n_;
  }
  mutable std::vector<size_t> asked_at;

 private:
  const Session& session_;
  size_t n_;
};

size_t Pastes(const std::vector<std::string>& calls, size_t first_n) {
  return static_cast<size_t>(
      std::count(calls.begin(), calls.begin() + static_cast<long>(first_n), "Selection.Paste"));
}

// A stop that comes at any question of the run, whichever it is: the run is
// the unstopped run up to that question, then gives the display back; no
// component is left without its part children, and the stopped box counts
// the open bodies pasted, shown once the display is given back. Past the last
// question, the run converts fully.
TEST(StopTest, StopsAtEveryQuestionOfTheSample) {
  Session reference;
  LoadSample(reference);
  UserSettings(reference);
  StopFromQuestion never(reference, StopFromQuestion::kNever);
  app::ScriptedDialogs reference_dialogs({app::Reply::kOk});
  ASSERT_EQ(app::Main(testing_support::AttachTo(reference), reference_dialogs, never).outcome,
            app::Outcome::kConverted);
  const auto reference_calls = CallNames(reference);
  const size_t questions = never.asked_at.size();
  // One question per open body: before its body's component for the first,
  // before the open body itself for every further one.
  EXPECT_EQ(questions, static_cast<size_t>(kSampleOpenBodies));

  for (size_t n = 1; n <= questions + 1; ++n) {
    Session session;
    LoadSample(session);
    UserSettings(session);
    StopFromQuestion stop(session, n);
    SettingsWatcher dialogs(session, {app::kAnswerOk, app::kAnswerOk});
    const app::RunResult result = app::Main(testing_support::AttachTo(session), dialogs, stop);
    EXPECT_EQ(session.liveReferences(), 0) << "n = " << n;
    EXPECT_TRUE(session.application().refreshDisplay()) << "n = " << n;
    EXPECT_EQ(session.application().statusBar(), kUserStatus) << "n = " << n;
    const auto calls = CallNames(session);
    if (n > questions) {
      EXPECT_EQ(result.outcome, app::Outcome::kConverted) << "n = " << n;
      EXPECT_EQ(calls, reference_calls) << "n = " << n;
      continue;
    }
    ASSERT_EQ(result.outcome, app::Outcome::kStopped) << "n = " << n;
    ASSERT_EQ(stop.asked_at.size(), n);
    const size_t stopped_at = never.asked_at[n - 1];
    EXPECT_EQ(stop.asked_at.back(), stopped_at) << "n = " << n;
    const size_t transferred = Pastes(reference_calls, stopped_at);
    // The reference run up to the question, then only the two restoring puts.
    ASSERT_EQ(calls.size(), stopped_at + 2) << "n = " << n;
    EXPECT_TRUE(std::equal(calls.begin(), calls.begin() + static_cast<long>(stopped_at),
                           reference_calls.begin()))
        << "n = " << n;
    EXPECT_EQ(DisplayCalls(session).end()[-2], Put("RefreshDisplay", true)) << "n = " << n;
    EXPECT_EQ(DisplayCalls(session).end()[-1], Put("StatusBar", std::u16string(kUserStatus)))
        << "n = " << n;
    // The stopped box comes with the user's settings back in CATIA.
    ASSERT_EQ(dialogs.seen.size(), 2u) << "n = " << n;
    EXPECT_EQ(dialogs.seen[1].text, app::texts::StoppedText(static_cast<int32_t>(transferred)))
        << "n = " << n;
    EXPECT_TRUE(dialogs.seen[1].refresh) << "n = " << n;
    EXPECT_EQ(dialogs.seen[1].status, kUserStatus) << "n = " << n;

    const auto documents = host::sim::DumpSession(session)["documents"];
    size_t part_children = 0;
    for (const auto& side : documents[1]["product"]["children"]) {
      for (const auto& component : side["children"]) {
        EXPECT_FALSE(component["children"].empty())
            << "n = " << n << ": " << component["partNumber"];
        part_children += component["children"].size();
      }
    }
    EXPECT_EQ(part_children, transferred) << "n = " << n;
  }
}

// The stop does not depend on the display: a CATIA whose settings cannot be
// read (so nothing is held off) is stopped all the same.
TEST(StopTest, ARunWhoseDisplayIsNotHeldCanStillBeStopped) {
  const struct {
    const char* name;
    bool has_members;
    std::vector<Fault> faults;
  } cases[] = {
      {"no display members", false, {}},
      {"the hold's reads fail",
       true,
       {{Fault::Kind::kError, u"RefreshDisplay", 2, host::hresult::kFail, u"nein", 0},
        {Fault::Kind::kError, u"StatusBar", 2, host::hresult::kFail, u"nein", 0}}},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K1", u"K2"}}, {u"DS_B", {u"K3"}}});
    UserSettings(session);
    session.application().setHasMember(host::member::kRefreshDisplay, c.has_members);
    session.application().setHasMember(host::member::kStatusBar, c.has_members);
    for (const Fault& fault : c.faults) session.addFault(fault);
    // The questions: before AS_A's component, before K2, before DS_B's.
    StopFromQuestion stop(session, 2);
    app::ScriptedDialogs dialogs({app::Reply::kOk, app::Reply::kOk});
    const app::RunResult result = app::Main(testing_support::AttachTo(session), dialogs, stop);
    ASSERT_EQ(result.outcome, app::Outcome::kStopped) << c.name;
    ASSERT_EQ(dialogs.shown().size(), 2u) << c.name;
    EXPECT_EQ(dialogs.shown()[1].box.text, app::texts::StoppedText(1)) << c.name;
    const auto calls = CallNames(session);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Selection.Paste"), 1) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Product.Update"), 0) << c.name;
    // Nothing was held off, so nothing is written back.
    const auto display = DisplayCalls(session);
    EXPECT_TRUE(std::none_of(display.begin(), display.end(), [](const DisplayCall& call) {
      return !call.args.empty();
    })) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
  }
}

// The window in which a second start may ask for a stop is open from the
// hold to the restore, and never outside a conversion.
TEST(StopTest, StopWindowIsOpenFromTheHoldToTheRestore) {
  class WatchedStop : public StopRequests {
   public:
    explicit WatchedStop(Session& session) : session_(session) {}
    void setOpen(bool open) override { changes.push_back({open, session_.calls().size()}); }
    bool requested() const override {
      asked_while_closed = asked_while_closed || changes.empty() || !changes.back().open;
      return false;
    }
    struct Change {
      bool open;
      size_t calls_before;
    };
    std::vector<Change> changes;
    mutable bool asked_while_closed = false;

   private:
    Session& session_;
  };

  for (const app::Reply reply : {app::Reply::kOk, app::Reply::kCancel}) {
    Session session;
    LoadSample(session);
    WatchedStop stop(session);
    app::ScriptedDialogs dialogs({reply});
    app::Main(testing_support::AttachTo(session), dialogs, stop);
    EXPECT_FALSE(stop.asked_while_closed);
    if (reply == app::Reply::kCancel) {
      EXPECT_TRUE(stop.changes.empty());
      continue;
    }
    ASSERT_EQ(stop.changes.size(), 2u);
    const auto calls = CallNames(session);
    // Opened right after the hold turned the refresh off, closed as the
    // restore begins, before the update.
    EXPECT_TRUE(stop.changes[0].open);
    EXPECT_EQ(calls[stop.changes[0].calls_before - 1], "Application.RefreshDisplay");
    EXPECT_EQ(session.calls()[stop.changes[0].calls_before - 1].args.size(), 1u);
    EXPECT_FALSE(stop.changes[1].open);
    EXPECT_EQ(calls[stop.changes[1].calls_before], "Application.RefreshDisplay");
    EXPECT_EQ(calls[stop.changes[1].calls_before + 2], "Product.Update");
  }
}

// A run that fails closes its stop window before the error report shows, also
// when the connection to CATIA is gone: a second start while the report is up
// finds no converting run and only says that Gliederwerk is running.
TEST(StopTest, StopWindowIsClosedBeforeTheErrorReport) {
  // Notes whether the window was open as each box showed.
  class WindowAtBox final : public StopRequests, public app::Dialogs {
   public:
    void setOpen(bool open) override {
      opened = opened || open;
      open_ = open;
    }
    bool requested() const override { return false; }
    int32_t show(const app::Box& box) override {
      seen.push_back({box.title, open_});
      return app::kAnswerOk;
    }
    struct AtBox {
      std::u16string title;
      bool open;
    };
    std::vector<AtBox> seen;
    bool opened = false;

   private:
    bool open_ = false;
  };

  const struct {
    const char* name;
    int32_t number;
  } cases[] = {
      {"a paste refused", host::hresult::kFail},
      {"the connection lost at a paste", host::hresult::kDisconnected},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_A", {u"K1", u"K2", u"K3"}}});
    session.addFault({Fault::Kind::kError, u"Paste", 2, c.number, u"kaputt", 0});
    WindowAtBox watcher;
    const auto result = app::Main(testing_support::AttachTo(session), watcher, watcher);
    ASSERT_EQ(result.outcome, app::Outcome::kFailed) << c.name;
    EXPECT_EQ(result.error->number(), c.number) << c.name;
    EXPECT_TRUE(watcher.opened) << c.name;
    ASSERT_EQ(watcher.seen.size(), 2u) << c.name;
    EXPECT_EQ(watcher.seen[0].title, u"Info zu Gliederwerk") << c.name;
    EXPECT_FALSE(watcher.seen[0].open) << c.name;
    EXPECT_EQ(watcher.seen[1].title, u"Gliederwerk") << c.name;  // the error report
    EXPECT_FALSE(watcher.seen[1].open) << c.name;
  }
}

}  // namespace
}  // namespace convert
