#include "convert/paste_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/members.h"
#include "host/operations.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "run_fixture.h"
#include "samples/sample_session.h"

namespace convert {
namespace {

using host::sim::Fault;
using host::sim::Session;
using testing_support::CallNames;
using testing_support::RunMain;
using Json = nlohmann::ordered_json;

constexpr std::u16string_view kUserStatus = u"Bereit f\u00fcr die Formteilung";

Json Sample() { return Json::parse(samples::kSampleSession); }

// A session of `fixture` whose user keeps a status text of their own, with
// the given faults of Paste.
void Load(Session& session, const Json& fixture,
          std::vector<std::pair<int64_t, Fault::Kind>> faults) {
  host::sim::LoadFixtureText(session, fixture.dump(), "fixture");
  session.application().setStatusBar(std::u16string(kUserStatus));
  for (const auto& [call, kind] : faults)
    session.addFault({kind, std::u16string(host::member::kPaste), call, 0, u"", 0});
}

size_t Count(const std::vector<std::string>& calls, std::string_view name) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
}

// The position of the n-th (from 1) call named `name` at or after `from`.
size_t Find(const std::vector<std::string>& calls, std::string_view name, size_t n = 1,
            size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i)
    if (calls[i] == name && --n == 0) return i;
  ADD_FAILURE() << "no " << name;
  return calls.size();
}

// The open bodies of the product's part children, by part child: their names
// and elements, in the dump's form.
Json PartChildContents(const Json& dump) {
  Json contents = Json::object();
  for (const auto& document : dump["documents"])
    if (document["type"] == "PartDocument" && document["name"] != "Werkzeug.CATPart")
      contents[document["name"].get<std::string>()] = document["part"]["openBodies"];
  return contents;
}

struct Clean {
  Json dump;
  std::vector<std::string> calls;
};

Clean CleanRun(const Json& fixture) {
  Session session;
  Load(session, fixture, {});
  EXPECT_EQ(RunMain(session).result.outcome, app::Outcome::kConverted);
  return {host::sim::DumpSession(session), CallNames(session)};
}

// Turns hybrid design off in `fixture`: the parts the run makes get a
// standard main body, which holds open bodies.
Json WithoutHybridDesign(Json fixture) {
  fixture["application"]["partInfrastructure"] = {{"HybridDesignMode", false}};
  return fixture;
}

bool HybridDesign(const Json& fixture) {
  return !fixture.contains("application") ||
         fixture["application"]["partInfrastructure"].value("HybridDesignMode", true);
}

// The sample without its last body, which holds no open body, on a CATIA
// whose Copy keeps the selection, without hybrid design.
Json SampleEndingInAnOpenBody() {
  Json fixture = Sample();
  Json& bodies = fixture["documents"][0]["part"]["bodies"];
  EXPECT_EQ(bodies.back()["openBodies"], Json::array());
  bodies.erase(bodies.size() - 1);
  EXPECT_NE(bodies.back()["openBodies"], Json::array());
  fixture["deviations"] = {{"copy", "keepsSelection"}};
  return WithoutHybridDesign(fixture);
}

void ALostPasteAtEveryOpenBodyOf(const Json& fixture) {
  const Clean clean = CleanRun(fixture);
  const size_t open_bodies = Count(clean.calls, "Selection.Paste");
  ASSERT_EQ(open_bodies, 7u);
  for (size_t k = 1; k <= open_bodies; ++k) {
    Session session;
    Load(session, fixture, {{static_cast<int64_t>(k), Fault::Kind::kPastesNothing}});
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << "paste " << k;
    EXPECT_FALSE(run.result.pasteFinding.has_value()) << "paste " << k;
    EXPECT_EQ(run.boxes.size(), 1u) << "no box but the info box, paste " << k;
    EXPECT_EQ(session.liveReferences(), 0) << "paste " << k;
    // The product is the one of a run without the loss.
    EXPECT_EQ(host::sim::DumpSession(session), clean.dump) << "paste " << k;

    // The calls are the clean run's, with the retry inserted after the first
    // read-back found no new open body, neither in the part nor in its main
    // body (a hybrid one answers Nothing, which is not counted): the open
    // body's copy and paste calls again (from the first selection of the part
    // document after its elements were counted, up to the read-back), without
    // AddNewComponent and the progress before it, then the whole read-back.
    const size_t paste = Find(clean.calls, "Selection.Paste", k);
    const size_t check = Find(clean.calls, "Selection.Clear", 1, paste) + 1;
    size_t copy = paste;
    while (clean.calls[copy] != "HybridShapes.Count") --copy;
    std::vector<std::string> expected(clean.calls.begin(),
                                      clean.calls.begin() + static_cast<long>(check) + 1);
    for (const char* main_body : {"Part.MainBody", "Body.HybridBodies"})
      expected.push_back(main_body);
    if (!HybridDesign(fixture)) expected.push_back("HybridBodies.Count");
    for (size_t i = copy + 1; i < check; ++i) {
      const bool creation = clean.calls[i] == "Products.AddNewComponent" ||
                            clean.calls[i + 1] == "Products.AddNewComponent";
      if (!creation) expected.push_back(clean.calls[i]);
    }
    expected.insert(expected.end(), clean.calls.begin() + static_cast<long>(check),
                    clean.calls.end());
    EXPECT_EQ(CallNames(session), expected) << "paste " << k;
  }
}

// Every paste of the run read back: a part child's part that holds no open
// body after a paste lost the copy on the clipboard. That open body is copied
// and pasted once more, with the calls of the first time but the part child's
// creation, and read back again; the run goes on as if nothing had happened.
//
// Also on a part whose last body holds open bodies, on a CATIA whose Copy
// keeps the selection: a retry in the last body clears the selection after
// its copy as the first copy does.
TEST(PasteCheckTest, ALostPasteAtEveryOpenBodyIsTriedOnceMore) {
  for (const Json& fixture : {Sample(), SampleEndingInAnOpenBody()}) {
    SCOPED_TRACE(fixture.contains("deviations")
                     ? "the last body holds open bodies, no hybrid design"
                     : "sample");
    ALostPasteAtEveryOpenBodyOf(fixture);
  }
}

// The error report of a paste found wrong: the same box as for a step that
// CATIA refused, with the place, what was found and no error number.
std::u16string Report(std::u16string_view place, std::u16string_view found) {
  return u"Fehler!\rGliederwerk wurde abgebrochen, weil ein eingef\u00fcgter offener K\u00f6rper "
         u"nicht richtig angekommen ist.\rStelle: " +
         std::u16string(place) + u"\rBeschreibung: " + std::u16string(found) +
         u"\rCATIA hat dabei keinen Fehler gemeldet, daher gibt es keine Fehlernummer.";
}

// What a failed run must have left: the user's display settings back, the
// report as the last box, and no call after the read-back (which ends with
// `last_check`) but the two that give the settings back.
void ExpectEndedAfterTheCheck(const Session& session, const testing_support::Run& run,
                              const std::u16string& report, const std::string& last_check) {
  EXPECT_EQ(run.result.outcome, app::Outcome::kFailed);
  EXPECT_FALSE(run.result.error.has_value());
  ASSERT_EQ(run.boxes.size(), 2u);
  EXPECT_EQ(run.boxes[1].box.title, u"Gliederwerk");
  EXPECT_EQ(run.boxes[1].box.style, 16);
  EXPECT_EQ(run.boxes[1].box.text, report);
  EXPECT_TRUE(session.application().refreshDisplay());
  EXPECT_EQ(session.application().statusBar(), kUserStatus);
  EXPECT_EQ(session.liveReferences(), 0);
  const auto calls = CallNames(session);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{last_check, "Application.RefreshDisplay",
                                      "Application.StatusBar"}));
  EXPECT_EQ(Count(calls, "Product.Update"), 0u);
}

// A copy lost twice at one open body ends the run with the report, naming
// that place; the part children made before keep what was pasted into them,
// and the one that stayed empty stays too. The last call of the check is the
// look into the part child's hybrid main body.
TEST(PasteCheckTest, TwoLossesAtOneOpenBodyAreReported) {
  const Clean clean = CleanRun(Sample());
  Session session;
  // The fifth open body, Kühlung of DS_Einsatz, and its retry.
  Load(session, Sample(), {{5, Fault::Kind::kPastesNothing}, {6, Fault::Kind::kPastesNothing}});
  const auto run = RunMain(session);
  ExpectEndedAfterTheCheck(
      session, run,
      Report(u"K\u00f6rper 4 von 7 (DS_Einsatz), offener K\u00f6rper 2 von 2",
             u"Der offene K\u00f6rper \u201eK\u00fchlung\u201c wurde zweimal in "
             u"\u201eDS_Einsatz_K\u00fchlung\u201c eingef\u00fcgt, ist aber beide Male nicht "
             u"angekommen."),
      "Body.HybridBodies");
  ASSERT_TRUE(run.result.pasteFinding.has_value());
  EXPECT_EQ(
      *run.result.pasteFinding,
      (PasteFinding{
          PasteFinding::Kind::kLostTwice, u"K\u00fchlung", u"DS_Einsatz_K\u00fchlung", 1, {0, 0}}));
  const auto calls = CallNames(session);
  EXPECT_EQ(Count(calls, "Selection.Paste"), 6u);
  EXPECT_EQ(Count(calls, "Selection.Copy"), 6u);

  Json expected = PartChildContents(clean.dump);
  for (const char* later : {"2.Schieber_Schr\u00e4ge.CATPart", "Auswerfer_Stifte.CATPart"})
    expected.erase(later);
  expected["DS_Einsatz_K\u00fchlung.CATPart"] = Json::array();
  EXPECT_EQ(PartChildContents(host::sim::DumpSession(session)), expected);
}

// A paste whose open body arrived without its elements cannot be trusted: the
// report comes at once, without a retry, and the part child keeps the empty
// open body.
TEST(PasteCheckTest, AnEmptyPasteIsReportedAtOnce) {
  const Clean clean = CleanRun(Sample());
  Session session;
  Load(session, Sample(), {{2, Fault::Kind::kPastesEmpty}});
  const auto run = RunMain(session);
  ExpectEndedAfterTheCheck(session, run,
                           Report(u"K\u00f6rper 2 von 7 (AS_Platte), offener K\u00f6rper 2 von 2",
                                  u"Der offene K\u00f6rper \u201eBohrungen\u201c wurde in "
                                  u"\u201eAS_Platte_Bohrungen\u201c eingef\u00fcgt, kam dort aber "
                                  u"mit einer anderen Zahl von Elementen an (kopiert: 3, "
                                  u"angekommen: 0)."),
                           "HybridShapes.Count");
  ASSERT_TRUE(run.result.pasteFinding.has_value());
  EXPECT_EQ(*run.result.pasteFinding,
            (PasteFinding{
                PasteFinding::Kind::kElements, u"Bohrungen", u"AS_Platte_Bohrungen", 3, {1, 0}}));
  const auto calls = CallNames(session);
  EXPECT_EQ(Count(calls, "Selection.Paste"), 2u);
  EXPECT_EQ(Count(calls, "Selection.Copy"), 2u);

  const Json contents = PartChildContents(host::sim::DumpSession(session));
  const Json clean_contents = PartChildContents(clean.dump);
  EXPECT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents["AS_Platte_Kontur.CATPart"], clean_contents["AS_Platte_Kontur.CATPart"]);
  EXPECT_EQ(contents["AS_Platte_Bohrungen.CATPart"],
            Json::parse(R"([{"name": "Bohrungen", "elements": []}])"));
}

// An open body that holds no elements arrives as such also from a paste that
// drops elements: the right paste, no report.
TEST(PasteCheckTest, AnOpenBodyWithoutElementsPastedEmptyIsRight) {
  Json fixture = Sample();
  Json& bodies = fixture["documents"][0]["part"]["bodies"];
  ASSERT_EQ(bodies[1]["name"], "AS_Platte");
  bodies[1]["openBodies"].push_back({{"name", "Leer"}, {"elements", Json::array()}});
  const Clean clean = CleanRun(fixture);
  Session session;
  // The third paste is that of Leer, after Kontur and Bohrungen.
  Load(session, fixture, {{3, Fault::Kind::kPastesEmpty}});
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, app::Outcome::kConverted);
  EXPECT_EQ(run.boxes.size(), 1u);
  const Json dump = host::sim::DumpSession(session);
  EXPECT_EQ(dump, clean.dump);
  EXPECT_EQ(PartChildContents(dump)["AS_Platte_Leer.CATPart"],
            Json::parse(R"([{"name": "Leer", "elements": []}])"));
  EXPECT_EQ(CallNames(session), clean.calls);
}

// A site whose new parts hold a geometrical set, or whose pastes land in the
// part's main body (a standard one: hybrid design off), or both: the check
// counts what each paste added and finds it where it landed, so the run
// converts, recovers from a lost paste as anywhere else and reports two
// losses and an empty paste. The open body that CATIA made with the part
// stays.
TEST(PasteCheckTest, WithADefaultOpenBodyOrAMainBodyLandingLossesAreRecoveredOrReported) {
  using host::sim::Deviation;
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> deviations;
    Json direct;     // AS_Platte_Kontur's open bodies directly in the part
    Json main_body;  // and in its main body
  } cases[] = {
      {"a geometrical set in every new part",
       {{"newPart", "geometricalSet"}},
       Json::parse(R"([{"name": "Geometrical Set.1", "elements": []},
                       {"name": "Kontur", "elements": ["Skizze.1", "Extrudieren.1"]}])"),
       Json::array()},
      {"pastes into the main body",
       {{"pasteLands", "mainBody"}},
       Json::array(),
       Json::parse(R"([{"name": "Kontur", "elements": ["Skizze.1", "Extrudieren.1"]}])")},
      {"both",
       {{"newPart", "geometricalSet"}, {"pasteLands", "mainBody"}},
       Json::parse(R"([{"name": "Geometrical Set.1", "elements": []}])"),
       Json::parse(R"([{"name": "Kontur", "elements": ["Skizze.1", "Extrudieren.1"]}])")},
  };
  for (const auto& c : cases) {
    Json fixture = Sample();
    for (const auto& [key, value] : c.deviations) fixture["deviations"][key] = value;
    if (!c.main_body.empty()) fixture = WithoutHybridDesign(fixture);
    const Clean clean = CleanRun(fixture);
    const Json& kontur = [&]() -> const Json& {
      for (const auto& document : clean.dump["documents"])
        if (document["name"] == "AS_Platte_Kontur.CATPart") return document["part"];
      static const Json none;
      return none;
    }();
    EXPECT_EQ(kontur["openBodies"], c.direct) << c.name;
    EXPECT_EQ(kontur["bodies"],
              c.main_body.empty()
                  ? Json::parse(R"([{"name": "PartBody", "hybrid": true}])")
                  : Json::array({{{"name", "PartBody"}, {"openBodies", c.main_body}}}))
        << c.name;

    for (int64_t k = 1; k <= 7; ++k) {
      Session session;
      Load(session, fixture, {{k, Fault::Kind::kPastesNothing}});
      const auto run = RunMain(session);
      EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << c.name << ", paste " << k;
      EXPECT_EQ(run.boxes.size(), 1u) << c.name << ", paste " << k;
      EXPECT_EQ(host::sim::DumpSession(session), clean.dump) << c.name << ", paste " << k;
    }

    Session twice;
    Load(twice, fixture, {{5, Fault::Kind::kPastesNothing}, {6, Fault::Kind::kPastesNothing}});
    const auto lost = RunMain(twice);
    EXPECT_EQ(lost.result.outcome, app::Outcome::kFailed) << c.name;
    ASSERT_TRUE(lost.result.pasteFinding.has_value()) << c.name;
    EXPECT_EQ(*lost.result.pasteFinding, (PasteFinding{PasteFinding::Kind::kLostTwice,
                                                       u"K\u00fchlung",
                                                       u"DS_Einsatz_K\u00fchlung",
                                                       1,
                                                       {0, 0}}))
        << c.name;

    Session empty;
    Load(empty, fixture, {{2, Fault::Kind::kPastesEmpty}});
    const auto emptied = RunMain(empty);
    EXPECT_EQ(emptied.result.outcome, app::Outcome::kFailed) << c.name;
    ASSERT_TRUE(emptied.result.pasteFinding.has_value()) << c.name;
    EXPECT_EQ(*emptied.result.pasteFinding,
              (PasteFinding{
                  PasteFinding::Kind::kElements, u"Bohrungen", u"AS_Platte_Bohrungen", 3, {1, 0}}))
        << c.name;
    // Nothing was deleted: the part child keeps the empty paste, and the
    // geometrical set beside it.
    const Json after = host::sim::DumpSession(empty);
    for (const auto& document : after["documents"]) {
      if (document["name"] != "AS_Platte_Bohrungen.CATPart") continue;
      const Json& part = document["part"];
      const Json empty_paste = Json::parse(R"([{"name": "Bohrungen", "elements": []}])");
      const Json& landed =
          c.main_body.empty() ? part["openBodies"] : part["bodies"][0]["openBodies"];
      EXPECT_EQ(landed.back(), empty_paste[0]) << c.name;
      EXPECT_EQ(part["openBodies"].size(), c.direct.size()) << c.name;
    }
  }
}

// The read-back counts what the paste added to what the part held before,
// reads the last open body, and looks into the main body only when nothing
// new lies directly in the part; it asks for the elements only of a single
// new open body.
TEST(PasteCheckTest, ReadBackCountsTheNewOpenBodiesAndTheElementsOfTheOnlyOne) {
  using Elements = std::vector<std::vector<std::u16string>>;  // of each open body
  const struct {
    const char* name;
    Elements before;     // directly in the part, before the paste
    Elements added;      // directly in the part, by the paste
    Elements main_body;  // in the main body, by the paste
    PastedContent expected;
    size_t calls;
  } cases[] = {
      {"none", {}, {}, {}, {0, 0}, 4},
      {"one with three elements", {}, {{u"a", u"b", u"c"}}, {}, {1, 3}, 4},
      {"one without elements", {}, {{}}, {}, {1, 0}, 4},
      {"two", {}, {{u"a"}, {u"b", u"c"}}, {}, {2, 0}, 1},
      {"one after a geometrical set", {{}}, {{u"a", u"b"}}, {}, {1, 2}, 4},
      {"one after two open bodies with elements", {{u"x"}, {u"y", u"z"}}, {{}}, {}, {1, 0}, 4},
      {"none beside a geometrical set", {{}}, {}, {}, {0, 0}, 4},
      {"two beside a geometrical set", {{}}, {{u"a"}, {u"b"}}, {}, {2, 0}, 1},
      {"one in the main body", {{}}, {}, {{u"a", u"b", u"c"}}, {1, 3}, 7},
      {"one without elements in the main body", {}, {}, {{}}, {1, 0}, 7},
      {"two in the main body", {}, {}, {{u"a"}, {u"b"}}, {2, 0}, 4},
      {"one in the part and one in the main body", {}, {{u"a"}}, {{u"b", u"c"}}, {1, 1}, 4},
  };
  for (const auto& c : cases) {
    Session session;
    host::sim::PartDocument& document = session.addPartDocument(u"Ziel.CATPart");
    host::sim::Body& main_body = document.part().bodies().add(u"PartBody");
    document.part().bodies().add(u"Body.2").hybridBodies().add(u"Fremd").elements() = {u"f"};
    for (const auto& elements : c.before)
      document.part().hybridBodies().add(u"Geometrical Set").elements() = elements;
    const host::Ref application = session.attach(host::kApplicationClass);
    const host::Ref part = host::PartOf(host::Item(host::Documents(application), u"Ziel.CATPart"));
    const OpenBodiesBefore before = ReadBeforePaste(part);
    EXPECT_EQ(before.count, static_cast<int32_t>(c.before.size())) << c.name;
    for (const auto& elements : c.added)
      document.part().hybridBodies().add(u"Offen").elements() = elements;
    for (const auto& elements : c.main_body)
      main_body.hybridBodies().add(u"Offen").elements() = elements;
    const size_t calls_before = session.calls().size();
    const PastedContent read = ReadBackPaste(part, before);
    EXPECT_EQ(read.openBodies, c.expected.openBodies) << c.name;
    EXPECT_EQ(read.elements, c.expected.elements) << c.name;
    EXPECT_EQ(session.calls().size() - calls_before, c.calls) << c.name;
  }
}

TEST(PasteCheckTest, WrongPasteNamesWhatIsWrong) {
  using Kind = PasteFinding::Kind;
  const struct {
    PastedContent pasted;
    int32_t copied;
    std::optional<Kind> expected;
  } cases[] = {
      {{1, 2}, 2, std::nullopt},     {{1, 0}, 0, std::nullopt},      {{0, 0}, 0, Kind::kLostTwice},
      {{0, 0}, 2, Kind::kLostTwice}, {{2, 0}, 2, Kind::kOpenBodies}, {{3, 0}, 0, Kind::kOpenBodies},
      {{1, 0}, 2, Kind::kElements},  {{1, 3}, 2, Kind::kElements},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WrongPaste(c.pasted, c.copied), c.expected)
        << c.pasted.openBodies << " open bodies, " << c.pasted.elements << " of " << c.copied;
}

}  // namespace
}  // namespace convert
