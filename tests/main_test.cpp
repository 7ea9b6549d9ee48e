#include "app/main.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/texts.h"
#include "host/error.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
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

TEST(MainTest, NoCatiaShowsOnlyTheHostMissingBox) {
  Session session;
  LoadSample(session);
  session.setRunning(false);
  const auto run = RunMain(session, {Reply::kOk, Reply::kOk});
  EXPECT_EQ(run.result.outcome, Outcome::kHostMissing);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].box.title, u"Gliederwerk");
  EXPECT_EQ(run.boxes[0].box.text, u"CATIA ist nicht gestartet!");
  EXPECT_EQ(run.boxes[0].box.style, 48);
  EXPECT_TRUE(session.calls().empty());
}

TEST(MainTest, EveryAttachFailureMeansHostMissing) {
  const AttachHost attaches[] = {
      [](std::u16string_view) -> host::Ref { throw host::Error(-1, u"kaputt"); },
      [](std::u16string_view) -> host::Ref { throw std::runtime_error("anything"); },
      [](std::u16string_view) { return host::Ref(); },
  };
  for (const AttachHost& attach : attaches) {
    ScriptedDialogs dialogs({Reply::kOk});
    EXPECT_EQ(Main(attach, dialogs).outcome, Outcome::kHostMissing);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].box.text, texts::kHostMissing);
  }
}

TEST(MainTest, CancelOrClosingTheInfoDialogChangesNothing) {
  for (const Reply reply : {Reply::kCancel, Reply::kClose}) {
    Session session;
    LoadSample(session);
    const auto run = RunMain(session, {reply, Reply::kOk});
    EXPECT_EQ(run.result.outcome, Outcome::kCancelled);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk");
    EXPECT_EQ(run.boxes[0].box.text, texts::InfoText());
    EXPECT_EQ(run.boxes[0].box.style, 65);
    EXPECT_EQ(run.boxes[0].answer, kAnswerCancel);
    // No host operation after the heal's two reads.
    EXPECT_EQ(CallNames(session),
              (std::vector<std::string>{"Application.RefreshDisplay", "Application.StatusBar"}));
    EXPECT_EQ(session.documents().size(), 1u);
    EXPECT_EQ(session.liveReferences(), 0);
  }
}

TEST(MainTest, OtherDocumentsGetTheWrongDocumentBoxAfterTheInfoDialog) {
  const std::u16string_view types[] = {u"ProductDocument", u"DrawingDocument", u"Partdocument",
                                       u"partDocument",    u"PartDocument ",   u" PartDocument"};
  for (const auto type : types) {
    Session session;
    if (type == u"ProductDocument") {
      session.setActiveDocument(&session.addProductDocument(u"Baugruppe.CATProduct"));
    } else {
      session.setActiveDocument(&session.addOtherDocument(u"x", std::u16string(type)));
    }
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, Outcome::kWrongDocument);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].box.title, u"Info zu Gliederwerk");
    EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk");
    EXPECT_EQ(run.boxes[1].box.text, u"Fehler!\rDieses Document ist kein <CATPart>!");
    EXPECT_EQ(run.boxes[1].box.style, 16);
    EXPECT_EQ(CallNames(session),
              (std::vector<std::string>{"Application.RefreshDisplay", "Application.StatusBar",
                                        "Application.ActiveDocument"}));
    EXPECT_EQ(session.documents().size(), 1u);
    EXPECT_EQ(session.liveReferences(), 0);
  }
}

TEST(MainTest, EmptyActiveDocumentIsTheWrongKind) {
  Session session;
  LoadSample(session);
  session.setActiveDocumentMode(host::sim::ActiveDocumentMode::kEmpty);
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, Outcome::kWrongDocument);
  EXPECT_EQ(run.boxes.size(), 2u);
}

TEST(MainTest, FailingActiveDocumentEndsWithTheErrorReport) {
  Session session;
  LoadSample(session);
  session.setActiveDocumentMode(host::sim::ActiveDocumentMode::kFails);
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, Outcome::kFailed);
  ASSERT_TRUE(run.result.error.has_value());
  EXPECT_EQ(run.result.error->number(), host::hresult::kFail);
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk");
  EXPECT_EQ(run.boxes[1].box.style, 16);
  EXPECT_NE(run.boxes[1].box.text.find(u"-2147467259"), std::u16string::npos);
  EXPECT_EQ(session.liveReferences(), 0);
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

bool IsDisplayCall(const std::string& name) {
  return name == "Application.RefreshDisplay" || name == "Application.StatusBar";
}

// The place of every call position (from 1) that lies in an open body's
// steps, from the call after its progress put to its last selection clear,
// as the progress put names it; empty elsewhere.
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
  for (size_t n = 0; n < puts.size(); ++n) {
    const size_t put = puts[n];
    const size_t next = n + 1 < puts.size() ? puts[n + 1] : restore_at - 1;
    size_t last_clear = put;
    for (size_t i = put + 1; i < next; ++i)
      if (calls[i] == "Selection.Clear") last_clear = i;
    std::u16string text = std::get<std::u16string>(session.calls()[put].args[0]);
    EXPECT_TRUE(text.starts_with(prefix) && text.ends_with(how_to_stop)) << "put " << put;
    text = text.substr(prefix.size(), text.size() - prefix.size() - how_to_stop.size());
    for (size_t i = put + 1; i <= last_clear; ++i) places[i + 1] = text;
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
  // Positions from 1: the heal reads both settings first; the display is held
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
  ASSERT_EQ(held_at, 7u);  // after the heal's reads, both ActiveDocument calls and the reads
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
  EXPECT_EQ(CallNames(session).size(), 2u);  // the heal's reads only
}

}  // namespace
}  // namespace app
