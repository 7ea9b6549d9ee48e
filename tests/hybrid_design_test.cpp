// Conversions in a CATIA with hybrid design: a body made with it holds no
// geometrical sets and answers Nothing for its HybridBodies, which the run
// takes as a body without open bodies, in the part it converts and in the
// main body of a new part child; and pastes that answer as done but arrive
// only later, which are never pasted twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/paste_check.h"
#include "host/error.h"
#include "host/members.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "run_fixture.h"
#include "samples/sample_session.h"

namespace {

using convert::PasteFinding;
using host::sim::Fault;
using host::sim::Session;
using testing_support::CallNames;
using testing_support::RunMain;
using Json = nlohmann::ordered_json;

Json Sample() { return Json::parse(samples::kSampleSession); }

// The sample with the named bodies made with hybrid design (they hold no
// open bodies in the sample, or lose them here).
Json SampleWithHybrid(std::initializer_list<std::string_view> names) {
  Json fixture = Sample();
  for (Json& body : fixture["documents"][0]["part"]["bodies"]) {
    if (std::find(names.begin(), names.end(), body["name"].get<std::string>()) == names.end())
      continue;
    body.erase("openBodies");
    body["hybrid"] = true;
  }
  return fixture;
}

// A session of `fixture`, with HybridDesignMode as given for the parts the
// run makes, and the given clipboard faults of Paste.
void Load(Session& session, const Json& fixture, bool hybrid_new_parts,
          std::vector<std::pair<int64_t, Fault::Kind>> faults = {}) {
  host::sim::LoadFixtureText(session, fixture.dump(), "fixture");
  session.application().setHybridDesignMode(hybrid_new_parts);
  for (const auto& [call, kind] : faults)
    session.addFault({kind, std::u16string(host::member::kPaste), call, 0, u"", 0});
}

// Every document the run made, as the dump writes it: the product and the
// part children with what was pasted into them.
Json Made(const Session& session) {
  Json made = host::sim::DumpSession(session)["documents"];
  made.erase(0);  // the converted part
  return made;
}

size_t Count(const std::vector<std::string>& calls, std::string_view name) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), name));
}

struct Clean {
  Json made;
  std::vector<std::string> calls;
};

Clean CleanRun(const Json& fixture, bool hybrid_new_parts) {
  Session session;
  Load(session, fixture, hybrid_new_parts);
  EXPECT_EQ(RunMain(session).result.outcome, app::Outcome::kConverted);
  return {Made(session), CallNames(session)};
}

// A hybrid body gets no component and the run goes on: beside standard
// bodies, the product is the clean run's, with one call less per hybrid body
// (no Count of its Nothing); of hybrid bodies only, the product is the
// skeleton, and no box comes but the info box.
TEST(HybridDesignTest, AHybridBodyIsABodyWithoutOpenBodies) {
  const Clean clean = CleanRun(Sample(), false);
  const struct {
    const char* name;
    Json fixture;
    bool as_clean;
  } cases[] = {
      {"a hybrid PartBody", SampleWithHybrid({"PartBody"}), true},
      {"hybrid bodies before, between and after the others",
       SampleWithHybrid({"PartBody", "1.Grundplatte", "Hilfsk\u00f6rper"}), false},
      {"hybrid bodies only",
       Json::parse(R"({"documents": [{"name": "Hybrid.CATPart", "type": "PartDocument",
           "part": {"bodies": [{"name": "PartBody", "hybrid": true},
                               {"name": "AS_Platte", "hybrid": true}],
                    "openBodies": [{"name": "Konstruktion", "elements": ["Punkt"]}]}}]})"),
       false},
  };
  for (const auto& c : cases) {
    Session session;
    Load(session, c.fixture, false);
    const auto run = RunMain(session);
    ASSERT_EQ(run.result.outcome, app::Outcome::kConverted) << c.name;
    EXPECT_EQ(run.boxes.size(), 1u) << c.name;
    EXPECT_EQ(session.liveReferences(), 0) << c.name;
    const auto calls = CallNames(session);
    const Json made = Made(session);
    if (c.as_clean) {
      EXPECT_EQ(made, clean.made) << c.name;
      EXPECT_EQ(calls.size(), clean.calls.size() - 1) << c.name;
    }
    // No component for a hybrid body, and no paste into one.
    const Json& root = made[0]["product"];
    std::vector<std::string> components;
    for (const Json& side : root["children"])
      for (const Json& component : side["children"]) components.push_back(component["partNumber"]);
    if (std::string(c.name) == "hybrid bodies only") {
      EXPECT_EQ(components, std::vector<std::string>{}) << c.name;
      EXPECT_EQ(root["children"].size(), 3u) << c.name;
      EXPECT_EQ(Count(calls, "Selection.Paste"), 0u) << c.name;
      EXPECT_EQ(Count(calls, "Product.Update"), 1u) << c.name;
    } else if (!c.as_clean) {
      EXPECT_EQ(components,
                (std::vector<std::string>{"AS_Platte", "DS_Einsatz", "2.Schieber", "Auswerfer"}))
          << c.name;
      EXPECT_EQ(Count(calls, "Selection.Paste"), 6u) << c.name;
    }
  }
}

// With hybrid new parts, each part child's main body answers Nothing: a lost
// paste is found lost there too and tried once more, and the product is the
// clean run's; a second loss is reported.
TEST(HybridDesignTest, WithHybridNewPartsALostPasteIsRetriedAndASecondLossReported) {
  const Clean clean = CleanRun(Sample(), true);
  for (int64_t k = 1; k <= 7; ++k) {
    Session session;
    Load(session, Sample(), true, {{k, Fault::Kind::kPastesNothing}});
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << "paste " << k;
    EXPECT_EQ(run.boxes.size(), 1u) << "paste " << k;
    EXPECT_EQ(Made(session), clean.made) << "paste " << k;
    // The look into the main body ends at its Nothing, and the retry's copy
    // follows.
    const auto calls = CallNames(session);
    const auto main_body = std::find(calls.begin(), calls.end(), "Part.MainBody");
    ASSERT_GE(std::distance(main_body, calls.end()), 3) << "paste " << k;
    EXPECT_EQ(*(main_body + 1), "Body.HybridBodies") << "paste " << k;
    EXPECT_EQ(*(main_body + 2), "PartDocument.Selection") << "paste " << k;
    EXPECT_EQ(Count(calls, "Selection.Paste"), 8u) << "paste " << k;
  }
  Session twice;
  Load(twice, Sample(), true, {{5, Fault::Kind::kPastesNothing}, {6, Fault::Kind::kPastesNothing}});
  const auto run = RunMain(twice);
  EXPECT_EQ(run.result.outcome, app::Outcome::kFailed);
  EXPECT_FALSE(run.result.error.has_value());
  ASSERT_TRUE(run.result.pasteFinding.has_value());
  EXPECT_EQ(
      *run.result.pasteFinding,
      (PasteFinding{
          PasteFinding::Kind::kLostTwice, u"K\u00fchlung", u"DS_Einsatz_K\u00fchlung", 1, {0, 0}}));
}

// Only Nothing means "no open bodies": an error of CATIA from HybridBodies,
// on a body of the part or on a part child's main body after a lost paste,
// ends the run with that error's report.
TEST(HybridDesignTest, AnErrorFromHybridBodiesIsStillAnError) {
  // The position among the run's HybridBodies calls of the look into the
  // first part child's main body after a lost first paste.
  const int64_t main_body_look = [] {
    Session session;
    Load(session, SampleWithHybrid({"PartBody"}), true, {{1, Fault::Kind::kPastesNothing}});
    RunMain(session);
    int64_t position = 0;
    bool after_main_body = false;
    for (const auto& call : session.calls()) {
      if (call.member == host::member::kMainBody) after_main_body = true;
      if (call.member != host::member::kHybridBodies) continue;
      ++position;
      if (after_main_body) return position;
    }
    ADD_FAILURE() << "no look into the main body";
    return position;
  }();
  const struct {
    const char* name;
    int64_t call;
    bool lost_paste;
  } cases[] = {
      {"the first body's open bodies", 1, false},
      {"the second body's open bodies", 2, false},
      {"the main body's open bodies", main_body_look, true},
  };
  constexpr int32_t kNumber = static_cast<int32_t>(0x80040123);
  for (const auto& c : cases) {
    Session session;
    Load(session, SampleWithHybrid({"PartBody"}), true);
    if (c.lost_paste) session.addFault({Fault::Kind::kPastesNothing, u"Paste", 1, 0, u"", 0});
    session.addFault({Fault::Kind::kError, std::u16string(host::member::kHybridBodies), c.call,
                      kNumber, u"Die Methode HybridBodies ist fehlgeschlagen", 0});
    const auto run = RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kFailed) << c.name;
    ASSERT_TRUE(run.result.error.has_value()) << c.name;
    EXPECT_EQ(run.result.error->number(), kNumber) << c.name;
    EXPECT_FALSE(run.result.pasteFinding.has_value()) << c.name;
    ASSERT_EQ(run.boxes.size(), 2u) << c.name;
    EXPECT_NE(run.boxes[1].box.text.find(u"Die Methode HybridBodies ist fehlgeschlagen"),
              std::u16string::npos)
        << c.name;
  }
}

// A paste that answers as done and arrives at the next Copy, which is the
// retry's: the retry reads the part child's open bodies again after its copy,
// finds the late one, checks it and does not paste again. The part child
// holds one copy, the product is the clean run's, and the run pastes no more
// than once per open body. Where the paste lands in the main body, the read
// before the retry's paste does not see it arrive: the part child ends with
// two copies, which is reported.
TEST(HybridDesignTest, ALatePasteLeavesOneCopy) {
  for (const bool hybrid : {false, true}) {
    const Clean clean = CleanRun(Sample(), hybrid);
    for (int64_t k = 1; k <= 7; ++k) {
      Session session;
      Load(session, Sample(), hybrid, {{k, Fault::Kind::kPastesLate}});
      const auto run = RunMain(session);
      EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << hybrid << ", paste " << k;
      EXPECT_FALSE(run.result.pasteFinding.has_value()) << hybrid << ", paste " << k;
      EXPECT_EQ(Made(session), clean.made) << hybrid << ", paste " << k;
      const auto calls = CallNames(session);
      EXPECT_EQ(Count(calls, "Selection.Paste"), 7u) << hybrid << ", paste " << k;
      EXPECT_EQ(Count(calls, "Selection.Copy"), 8u) << hybrid << ", paste " << k;
      EXPECT_EQ(session.liveReferences(), 0) << hybrid << ", paste " << k;
    }
  }
  Json fixture = Sample();
  fixture["deviations"] = {{"pasteLands", "mainBody"}};
  Session session;
  Load(session, fixture, false, {{2, Fault::Kind::kPastesLate}});
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, app::Outcome::kFailed);
  ASSERT_TRUE(run.result.pasteFinding.has_value());
  EXPECT_EQ(*run.result.pasteFinding,
            (PasteFinding{
                PasteFinding::Kind::kOpenBodies, u"Bohrungen", u"AS_Platte_Bohrungen", 3, {2, 0}}));
}

}  // namespace
