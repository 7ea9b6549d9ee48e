#include "app/main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

#include "app/texts.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/text.h"
#include "run_fixture.h"
#include "samples/sample_session.h"

namespace app {
namespace {

using host::sim::Session;
using testing_support::AddPart;
using testing_support::CallNames;
using testing_support::RunMain;

void LoadSample(Session& session) {
  host::sim::LoadFixtureText(session, samples::kSampleSession, "sample");
}

// A user whose display settings differ from what a run holds (refresh off)
// and shows (its progress): a run that converts nothing only reads them.
void UserSettings(Session& session) {
  session.application().setRefreshDisplay(true);
  session.application().setStatusBar(u"Bereit f\u00fcr die Formteilung");
}

// Every display call of the run was a read: nothing was written.
void ExpectNoDisplayPut(const Session& session, const std::string& name) {
  const auto calls = CallNames(session);
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "Application.RefreshDisplay" || calls[i] == "Application.StatusBar") {
      EXPECT_TRUE(session.calls()[i].args.empty()) << name << ": " << calls[i] << " written";
    }
  }
}

// Whatever keeps the run from reaching a CATIA: one box, and no call at all.
TEST(MainTest, EveryAttachFailureShowsOnlyTheHostMissingBox) {
  const struct {
    const char* name;
    std::function<AttachHost(Session&)> attach;
  } cases[] = {
      {"CATIA not running", [](Session& session) { return testing_support::AttachTo(session); }},
      {"host error",
       [](Session&) -> AttachHost {
         return [](std::u16string_view) -> host::Ref { throw host::Error(-1, u"kaputt"); };
       }},
      {"other exception",
       [](Session&) -> AttachHost {
         return [](std::u16string_view) -> host::Ref { throw std::runtime_error("anything"); };
       }},
      {"empty reference",
       [](Session&) -> AttachHost { return [](std::u16string_view) { return host::Ref(); }; }},
  };
  for (const auto& c : cases) {
    Session session;
    LoadSample(session);
    session.setRunning(false);
    ScriptedDialogs dialogs({Reply::kOk, Reply::kOk});
    EXPECT_EQ(Main(c.attach(session), dialogs).outcome, Outcome::kHostMissing) << c.name;
    ASSERT_EQ(dialogs.shown().size(), 1u) << c.name;
    EXPECT_EQ(dialogs.shown()[0].box.title, u"Gliederwerk") << c.name;
    EXPECT_EQ(dialogs.shown()[0].box.text, u"CATIA ist nicht gestartet!") << c.name;
    EXPECT_EQ(dialogs.shown()[0].box.style, 48) << c.name;
    EXPECT_TRUE(session.calls().empty()) << c.name;
  }
}

TEST(MainTest, CancelOrClosingTheInfoDialogChangesNothing) {
  for (const Reply reply : {Reply::kCancel, Reply::kClose}) {
    Session session;
    LoadSample(session);
    UserSettings(session);
    const auto run = RunMain(session, {reply, Reply::kOk});
    EXPECT_EQ(run.result.outcome, Outcome::kCancelled);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk");
    EXPECT_EQ(run.boxes[0].box.text, texts::InfoText());
    EXPECT_EQ(run.boxes[0].box.style, 65);
    EXPECT_EQ(run.boxes[0].answer, kAnswerCancel);
    // No host operation after the heal's three reads.
    EXPECT_EQ(CallNames(session),
              (std::vector<std::string>{"Application.RefreshDisplay", "Application.StatusBar",
                                        "Application.DisplayFileAlerts"}));
    ExpectNoDisplayPut(session, "cancel");
    EXPECT_EQ(session.documents().size(), 1u);
    EXPECT_EQ(session.liveReferences(), 0);
  }
}

// An active document that is no part document, none at all, or one that
// cannot be had: after the info dialog, one box, and the display only read.
TEST(MainTest, ActiveDocumentsThatAreNoPartEndAfterTheInfoDialog) {
  // The active document: one of a type of its own name, or in a mode of the
  // session for a part that cannot be had.
  const struct {
    const char* name;
    std::u16string_view type;
    host::sim::ActiveDocumentMode mode;
    Outcome outcome;
  } cases[] = {
      {"product document", u"ProductDocument", {}, Outcome::kWrongDocument},
      {"drawing document", u"DrawingDocument", {}, Outcome::kWrongDocument},
      {"type name in other case", u"Partdocument", {}, Outcome::kWrongDocument},
      {"type name with a small first letter", u"partDocument", {}, Outcome::kWrongDocument},
      {"type name with a trailing space", u"PartDocument ", {}, Outcome::kWrongDocument},
      {"type name with a leading space", u" PartDocument", {}, Outcome::kWrongDocument},
      {"no active document", u"", host::sim::ActiveDocumentMode::kEmpty, Outcome::kWrongDocument},
      {"the active document fails", u"", host::sim::ActiveDocumentMode::kFails, Outcome::kFailed},
  };
  for (const auto& c : cases) {
    Session session;
    if (c.type == u"ProductDocument") {
      session.setActiveDocument(&session.addProductDocument(u"Baugruppe.CATProduct"));
    } else if (!c.type.empty()) {
      session.setActiveDocument(&session.addOtherDocument(u"x", std::u16string(c.type)));
    } else {
      LoadSample(session);
      session.setActiveDocumentMode(c.mode);
    }
    UserSettings(session);
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, c.outcome) << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk") << c.name;
    EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk") << c.name;
    EXPECT_EQ(run.boxes[1].box.style, 16) << c.name;
    if (c.outcome == Outcome::kFailed) {
      ASSERT_TRUE(run.result.error.has_value()) << c.name;
      EXPECT_EQ(run.result.error->number(), host::hresult::kFail) << c.name;
      EXPECT_NE(run.boxes[1].box.text.find(u"-2147467259"), std::u16string::npos) << c.name;
    } else {
      EXPECT_FALSE(run.result.error.has_value()) << c.name;
      EXPECT_EQ(run.boxes[1].box.text, u"Fehler!\rDieses Document ist kein <CATPart>!") << c.name;
    }
    EXPECT_EQ(
        CallNames(session),
        (std::vector<std::string>{"Application.RefreshDisplay", "Application.StatusBar",
                                  "Application.DisplayFileAlerts", "Application.ActiveDocument"}))
        << c.name;
    ExpectNoDisplayPut(session, c.name);
    EXPECT_EQ(session.documents().size(), 1u) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
  }
}

// An application object whose every call throws what `thrower` throws.
class ThrowingApplication final : public host::Object {
 public:
  explicit ThrowingApplication(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  void addRef() override {}
  void release() override {}
  host::Value invoke(std::u16string_view, host::CallKind, std::span<const host::Value>,
                     host::Answer) override {
    thrower_();
    return {};
  }
  std::u16string typeName() override { return u"Application"; }
  bool isA(std::u16string_view kind) override { return kind == u"Application"; }

 private:
  std::function<void()> thrower_;
};

// Whatever a host call throws ends in the one error report: a host error as
// it is, a lack of memory as E_OUTOFMEMORY, any other exception as
// E_UNEXPECTED with its text, every byte outside ASCII shown as "?".
TEST(MainTest, EveryExceptionOfAHostCallEndsInTheErrorReport) {
  const struct {
    const char* name;
    std::function<void()> thrower;
    int32_t number;
    std::u16string description;
    size_t boxes;  // the heal gets past a host error, and the info dialog comes
  } cases[] = {
      {"host error", [] { throw host::Error(-5, u"Fehler \u00df"); }, -5, u"Fehler \u00df", 2},
      {"out of memory", [] { throw std::bad_alloc(); }, host::hresult::kOutOfMemory,
       u"Nicht gen\u00fcgend Arbeitsspeicher", 1},
      {"runtime error", [] { throw std::runtime_error("kaputt"); }, host::hresult::kUnexpected,
       u"kaputt", 1},
      // "kaputt ä" in the system's ANSI code page (Windows-1252).
      {"text outside ASCII", [] { throw std::logic_error("kaputt \xe4"); },
       host::hresult::kUnexpected, u"kaputt ?", 1},
      // The last ASCII byte stays; the first byte past it, the euro sign in
      // Windows-1252, does not.
      {"the edge of ASCII", [] { throw std::runtime_error("kaputt \x7f \x80"); },
       host::hresult::kUnexpected, u"kaputt \x7f ?", 1},
  };
  for (const auto& c : cases) {
    ThrowingApplication application(c.thrower);
    ScriptedDialogs dialogs({Reply::kOk, Reply::kOk});
    const RunResult result =
        Main([&application](std::u16string_view) { return host::Ref(&application); }, dialogs);
    ASSERT_EQ(result.outcome, Outcome::kFailed) << c.name;
    ASSERT_TRUE(result.error.has_value()) << c.name;
    EXPECT_EQ(result.error->number(), c.number) << c.name;
    EXPECT_EQ(result.error->description(), c.description) << c.name;
    ASSERT_EQ(dialogs.shown().size(), c.boxes) << c.name;
    const std::u16string& report = dialogs.shown().back().box.text;
    EXPECT_NE(report.find(u"Fehlernummer: " + host::DecimalText(c.number) + u" ("),
              std::u16string::npos)
        << c.name;
    EXPECT_TRUE(report.ends_with(u"\rBeschreibung: " + c.description)) << c.name;
  }
}

TEST(MainTest, ConvertsTheSampleWithoutClosingMessage) {
  Session session;
  LoadSample(session);
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, Outcome::kConverted);
  EXPECT_FALSE(run.result.error.has_value());
  EXPECT_EQ(run.boxes.size(), 1u);  // the info dialog only
  EXPECT_EQ(session.liveReferences(), 0);

  const auto dump = host::sim::DumpSession(session);
  const auto& root = dump["documents"][1]["product"];
  EXPECT_EQ(root["partNumber"], "Werkzeug");
  ASSERT_EQ(root["children"].size(), 3u);
  const auto& ejector = root["children"][0];
  EXPECT_EQ(ejector["partNumber"], "Auswerferseite");
  EXPECT_EQ(root["children"][1]["partNumber"], "D\u00fcsenseite");
  EXPECT_EQ(root["children"][2]["partNumber"], "Sonstiges");
  ASSERT_EQ(ejector["children"].size(), 2u);
  EXPECT_EQ(ejector["children"][0]["partNumber"], "AS_Platte");
  EXPECT_TRUE(ejector["children"][0]["document"].is_null());
  EXPECT_EQ(ejector["children"][0]["children"][1]["partNumber"], "AS_Platte_Bohrungen");
  EXPECT_EQ(ejector["children"][1]["partNumber"], "1.Grundplatte");
  EXPECT_EQ(root["children"][2]["children"][0]["partNumber"], "Auswerfer");

  ASSERT_NE(session.findDocument(u"AS_Platte_Bohrungen.CATPart"), nullptr);
  const auto part_dump = [&] {
    for (const auto& document : dump["documents"])
      if (document["name"] == "AS_Platte_Bohrungen.CATPart") return document["part"];
    return nlohmann::ordered_json();
  }();
  ASSERT_EQ(part_dump["openBodies"].size(), 1u);
  EXPECT_EQ(part_dump["openBodies"][0]["name"], "Bohrungen");
  EXPECT_EQ(part_dump["openBodies"][0]["elements"],
            (nlohmann::ordered_json{"Punkt.1", "Punkt.2", "Linie.1"}));
  // The open body directly in the part stays where it is and nowhere else.
  EXPECT_EQ(session.findDocument(u"Konstruktion.CATPart"), nullptr);
}

// The optional calls: the display settings and the file alerts, whose
// failures never end a run.
// The optional calls: the display's and the read of the part options.
bool IsDisplayCall(const std::string& name) {
  return name == "Application.RefreshDisplay" || name == "Application.StatusBar" ||
         name == "Application.DisplayFileAlerts" || name == "Application.SettingControllers" ||
         name == "SettingControllers.Item" || name == "PartInfrastructureSettingAtt.NewWithPanel";
}

// The place of every call position (from 1) that lies in an open body's
// steps, from the lookup of the open body to the last call of its paste's
// check, as its progress puts name it; empty elsewhere.
std::vector<std::u16string> PlacesOfOpenBodySteps(const Session& session, size_t restore_at) {
  const auto calls = CallNames(session);
  const std::u16string_view prefix = u"Gliederwerk: ";
  const std::u16string_view how_to_stop = u" \u2013 zum Anhalten Gliederwerk erneut starten";
  std::vector<std::u16string> places(calls.size() + 1);
  std::vector<size_t> puts;
  for (size_t i = 0; i + 1 < restore_at; ++i) {
    if (calls[i] == "Application.StatusBar" && session.calls()[i].args.size() == 1)
      puts.push_back(i);
  }
  // Each open body's progress is put twice, before its part child and before
  // its paste; its steps begin with the lookup of the open body, before the
  // first put.
  std::vector<std::pair<size_t, std::u16string>> starts;
  for (const size_t put : puts) {
    const std::u16string text = std::get<std::u16string>(session.calls()[put].args[0]);
    if (!starts.empty() && starts.back().second == text) continue;
    size_t begin = put;
    while (begin > 2 && calls[begin] != "HybridBody.Name") --begin;
    starts.emplace_back(begin - 2, text);
  }
  for (size_t n = 0; n < starts.size(); ++n) {
    const size_t begin = starts[n].first;
    const size_t next = n + 1 < starts.size() ? starts[n + 1].first : restore_at - 1;
    // The steps end with the check of the paste, whose last call counts the
    // pasted open body's elements.
    size_t last_step = begin;
    for (size_t i = begin; i < next; ++i)
      if (calls[i] == "HybridShapes.Count") last_step = i;
    std::u16string text = starts[n].second;
    EXPECT_TRUE(text.starts_with(prefix) && text.ends_with(how_to_stop)) << "put at " << begin;
    text = text.substr(prefix.size(), text.size() - prefix.size() - how_to_stop.size());
    for (size_t i = begin; i <= last_step; ++i) places[i + 1] = text;
  }
  return places;
}

// A fault at any call position of the conversion ends the run with exactly
// one error report, after which only the user's display settings go back to
// CATIA; everything created before it stays. A fault in an open body's steps
// names the open body in the report. A fault at one of the optional display
// calls, the heal's included, changes nothing about the outcome.
TEST(MainTest, FaultAtEveryCallPositionEndsWithOneErrorReport) {
  constexpr std::u16string_view kUserStatus = u"Bereit";
  Session reference;
  LoadSample(reference);
  reference.application().setStatusBar(std::u16string(kUserStatus));
  RunMain(reference);
  const auto calls = CallNames(reference);
  const auto reference_documents = host::sim::DumpSession(reference)["documents"];
  ASSERT_GT(calls.size(), 100u);
  // Positions from 1: the heal reads the settings first; the display is held
  // by the first put of RefreshDisplay and given back by the two calls just
  // before Product.Update.
  ASSERT_EQ(calls[0], "Application.RefreshDisplay");
  ASSERT_EQ(calls[1], "Application.StatusBar");
  const auto position_of = [&calls](const std::string& name) {
    return static_cast<size_t>(std::find(calls.begin(), calls.end(), name) - calls.begin()) + 1;
  };
  size_t held_at = 0;
  for (size_t i = 0; i < calls.size() && held_at == 0; ++i)
    if (calls[i] == "Application.RefreshDisplay" && reference.calls()[i].args.size() == 1)
      held_at = i + 1;
  const size_t restore_at = position_of("Product.Update") - 2;
  // After the heal's reads, both ActiveDocument calls, the part options' three
  // reads and the display's two.
  ASSERT_EQ(held_at, 11u);
  ASSERT_EQ(calls[restore_at - 1], "Application.RefreshDisplay");
  const std::vector<std::u16string> places = PlacesOfOpenBodySteps(reference, restore_at);
  const auto first_place = std::find_if(places.begin(), places.end(),
                                        [](const std::u16string& place) { return !place.empty(); });
  ASSERT_NE(first_place, places.end());
  EXPECT_EQ(*first_place, u"K\u00f6rper 2 von 7 (AS_Platte), offener K\u00f6rper 1 von 2");
  EXPECT_EQ(calls[static_cast<size_t>(first_place - places.begin()) - 1], "Body.HybridBodies");

  for (size_t k = 1; k <= calls.size(); ++k) {
    Session session;
    LoadSample(session);
    session.application().setStatusBar(std::u16string(kUserStatus));
    session.addFault({host::sim::Fault::Kind::kError, std::nullopt, static_cast<int64_t>(k),
                      -2147467259, u"Fehler an Stelle k", 0});
    const auto run = RunMain(session);
    EXPECT_EQ(session.liveReferences(), 0) << "call " << k;
    // The settings are back, unless giving one back was what failed.
    if (k != restore_at) {
      EXPECT_TRUE(session.application().refreshDisplay()) << "call " << k;
    }
    if (k != restore_at + 1) {
      EXPECT_EQ(session.application().statusBar(), kUserStatus) << "call " << k;
    }
    if (IsDisplayCall(calls[k - 1])) {
      EXPECT_EQ(run.result.outcome, Outcome::kConverted) << "call " << k;
      EXPECT_EQ(run.boxes.size(), 1u) << "call " << k;
      EXPECT_EQ(host::sim::DumpSession(session)["documents"], reference_documents) << "call " << k;
      continue;
    }
    ASSERT_EQ(run.result.outcome, Outcome::kFailed) << "call " << k;
    ASSERT_EQ(run.boxes.size(), 2u) << "call " << k;
    const std::u16string& report = run.boxes[1].box.text;
    EXPECT_EQ(run.boxes[1].box.style, 16);
    EXPECT_NE(report.find(u"Fehler an Stelle k"), std::u16string::npos);
    EXPECT_EQ(run.result.error->number(), -2147467259);
    if (places[k].empty()) {
      EXPECT_EQ(report.find(u"Stelle:"), std::u16string::npos) << "call " << k;
    } else {
      EXPECT_NE(report.find(u"abgebrochen.\rStelle: " + places[k] + u"\rFehlernummer: "),
                std::u16string::npos)
          << "call " << k;
    }
    const bool restores = k > held_at && k < restore_at;
    const auto made = CallNames(session);
    ASSERT_EQ(made.size(), k + (restores ? 2 : 0)) << "nothing else runs after call " << k;
    if (restores) {
      EXPECT_EQ(made[k], "Application.RefreshDisplay");
      EXPECT_EQ(made[k + 1], "Application.StatusBar");
    }
    const auto creating = std::count_if(
        calls.begin(), calls.begin() + static_cast<long>(k - 1), [](const std::string& name) {
          return name == "Documents.Add" || name == "Products.AddNewComponent";
        });
    EXPECT_EQ(session.documents().size(), static_cast<size_t>(1 + creating)) << "call " << k;
  }
}

// The box shows a cut description; the run's result keeps all of it.
TEST(MainTest, ErrorReportBoxCutsALongDescriptionTheResultKeepsIt) {
  Session session;
  LoadSample(session);
  const std::u16string description = std::u16string(3000, u'z') + std::u16string(1, u'\0') + u"!";
  session.addFault({host::sim::Fault::Kind::kError, u"Paste", 1, -5, description, 0});
  const auto run = RunMain(session);
  ASSERT_EQ(run.result.outcome, Outcome::kFailed);
  EXPECT_EQ(run.result.error->description(), description);
  ASSERT_EQ(run.boxes.size(), 2u);
  const std::u16string& text = run.boxes[1].box.text;
  EXPECT_LT(text.size(), 1200u);
  EXPECT_EQ(text.back(), u'\u2026');
  EXPECT_EQ(text.find(u'\0'), std::u16string::npos);
}

// A wrong-document box that cannot be shown is an error like any other: the
// run fails with it, and the error report names it.
TEST(MainTest, AWrongDocumentBoxThatCannotBeShownFailsTheRun) {
  struct FailingWrongDocumentBox : Dialogs {
    std::vector<Box> shown;
    int32_t show(const Box& box) override {
      shown.push_back(box);
      if (box.text == texts::kWrongDocument) throw host::Error(-9, u"kein Fehlerfenster");
      return kAnswerOk;
    }
  } dialogs;
  Session session;
  session.setActiveDocument(&session.addProductDocument(u"Baugruppe.CATProduct"));
  const RunResult result = Main(testing_support::AttachTo(session), dialogs);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(result.error->number(), -9);
  ASSERT_EQ(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[1].text, texts::kWrongDocument);
  EXPECT_NE(dialogs.shown[2].text.find(u"Beschreibung: kein Fehlerfenster"), std::u16string::npos);
  EXPECT_EQ(session.documents().size(), 1u);
  EXPECT_EQ(session.liveReferences(), 0);
}

TEST(MainTest, ErrorInTheInfoDialogIsReported) {
  struct FailingInfo : Dialogs {
    std::vector<Box> shown;
    int32_t show(const Box& box) override {
      shown.push_back(box);
      if (shown.size() == 1) throw host::Error(-7, u"kein Dialog");
      return kAnswerOk;
    }
  } dialogs;
  Session session;
  LoadSample(session);
  const auto result = Main(testing_support::AttachTo(session), dialogs);
  EXPECT_EQ(result.outcome, Outcome::kFailed);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_NE(dialogs.shown[1].text.find(u"kein Dialog"), std::u16string::npos);
  EXPECT_EQ(CallNames(session).size(), 3u);  // the heal's reads only
}

// The part options' values, each of them set but the one that `on` names.
host::sim::Application::PartInfrastructure AllBut(std::u16string_view on, bool others) {
  host::sim::Application::PartInfrastructure values{};
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = host::member::kPartInfrastructureValues[i] == on ? !others : others;
  return values;
}

// Every call on the part options' controller read a value: none was written.
void ExpectNoSettingPut(const Session& session, const std::string& name) {
  for (const auto& call : session.calls()) {
    if (call.on == host::kind::kPartInfrastructureSettingAtt ||
        call.on == host::kind::kSettingControllers) {
      EXPECT_TRUE(call.args.empty() || call.member == host::member::kItem)
          << name << ": " << host::ToUtf8(call.member) << " written";
    }
  }
}

// NewWithPanel on: after the info box and the document check, the panel box;
// OK converts as a run without it does, Cancel (or closing the box) makes
// nothing and leaves the display as it was. The other options, all set, show
// no box.
TEST(MainTest, APanelForEveryNewPartIsAskedAboutBeforeAnythingIsMade) {
  Session reference;
  LoadSample(reference);
  UserSettings(reference);
  // Every option on but the panel: no box, and the same conversion. But
  // HybridDesignMode, which makes the new parts' main bodies hybrid bodies
  // and so the documents differ from the panel's run.
  reference.application().setPartInfrastructure(AllBut(host::member::kNewWithPanel, true));
  reference.application().setHybridDesignMode(false);
  const auto plain = RunMain(reference);
  ASSERT_EQ(plain.result.outcome, Outcome::kConverted);
  ASSERT_EQ(plain.boxes.size(), 1u);
  const auto plain_calls = CallNames(reference);
  const auto made = host::sim::DumpSession(reference)["documents"];

  const struct {
    const char* name;
    Reply reply;
    Outcome outcome;
  } cases[] = {
      {"OK", Reply::kOk, Outcome::kConverted},
      {"Cancel", Reply::kCancel, Outcome::kCancelled},
      {"closed", Reply::kClose, Outcome::kCancelled},
  };
  for (const auto& c : cases) {
    Session session;
    LoadSample(session);
    UserSettings(session);
    // The panel alone on.
    session.application().setPartInfrastructure(AllBut(host::member::kNewWithPanel, false));
    const auto run = RunMain(session, {Reply::kOk, c.reply});
    EXPECT_EQ(run.result.outcome, c.outcome) << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk") << c.name;
    EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk") << c.name;
    EXPECT_EQ(run.boxes[1].box.text, texts::PartPanelText()) << c.name;
    EXPECT_EQ(run.boxes[1].box.style, 49) << c.name;
    ExpectNoSettingPut(session, c.name);
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
    if (c.outcome == Outcome::kConverted) {
      EXPECT_EQ(CallNames(session), plain_calls) << c.name;
      EXPECT_EQ(host::sim::DumpSession(session)["documents"], made) << c.name;
      continue;
    }
    // Nothing after the three reads of the options: no hold, nothing made.
    EXPECT_EQ(CallNames(session),
              (std::vector<std::string>{"Application.RefreshDisplay", "Application.StatusBar",
                                        "Application.DisplayFileAlerts",
                                        "Application.ActiveDocument", "Application.ActiveDocument",
                                        "Application.SettingControllers", "SettingControllers.Item",
                                        "PartInfrastructureSettingAtt.NewWithPanel"}))
        << c.name;
    ExpectNoDisplayPut(session, c.name);
    EXPECT_EQ(session.documents().size(), 1u) << c.name;
  }
}

// The options read is optional: a CATIA without the controller or without
// SettingControllers, or any of the three calls failing, shows no box and
// converts, even where the panel is on.
TEST(MainTest, APartOptionsReadThatFailsShowsNoBoxAndConverts) {
  const struct {
    const char* name;
    std::optional<std::u16string_view> member;  // the call that fails
    int32_t number;
    bool controller;
  } cases[] = {
      {"no such controller", std::nullopt, 0, false},
      {"no SettingControllers", host::member::kSettingControllers, host::hresult::kUnknownName,
       true},
      {"SettingControllers fails", host::member::kSettingControllers, host::hresult::kFail, true},
      {"Item fails", host::member::kItem, host::hresult::kFail, true},
      {"NewWithPanel fails", host::member::kNewWithPanel, host::hresult::kFail, true},
  };
  for (const auto& c : cases) {
    Session session;
    LoadSample(session);
    UserSettings(session);
    session.application().setPartInfrastructure(
        c.controller ? std::optional(AllBut(host::member::kNewWithPanel, false)) : std::nullopt);
    // The first Item call of the run is the controller's.
    if (c.member)
      session.addFault(
          {host::sim::Fault::Kind::kError, std::u16string(*c.member), 1, c.number, u"kaputt", 0});
    const auto run = RunMain(session, {Reply::kOk, Reply::kCancel});
    EXPECT_EQ(run.result.outcome, Outcome::kConverted) << c.name;
    ASSERT_EQ(run.boxes.size(), 1u) << c.name;
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk") << c.name;
    EXPECT_GT(session.documents().size(), 1u) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
  }
}

}  // namespace
}  // namespace app
