#include "host/sim/fixture.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/objects.h"
#include "run_fixture.h"
#include "samples/sample_session.h"

namespace {

using namespace host;
using host::sim::ActiveDocumentMode;
using host::sim::DumpSession;
using host::sim::FixtureError;
using host::sim::LoadFixture;
using host::sim::LoadFixtureText;
using host::sim::Session;
using ojson = nlohmann::ordered_json;

// The message with which a new session refuses `text`, named "bad.json";
// empty, and a failure of the test, when the text loads.
std::string Refusal(const std::string& text) {
  Session session;
  try {
    LoadFixtureText(session, text, "bad.json");
  } catch (const FixtureError& error) {
    return error.what();
  }
  ADD_FAILURE() << "accepted: " << text.substr(0, 200);
  return "";
}

// Loads `dump` into a new session and dumps that again.
ojson DumpAgain(const ojson& dump) {
  Session again;
  LoadFixtureText(again, dump.dump(), "dump");
  return DumpSession(again);
}

TEST(FixtureTest, SampleLoadsAndDumpsBackToItself) {
  Session session;
  LoadFixtureText(session, samples::kSampleSession, "sample");
  const auto dump = DumpSession(session);
  EXPECT_EQ(dump["activeDocument"], "Werkzeug.CATPart");
  ASSERT_EQ(dump["documents"].size(), 1u);
  const auto& part = dump["documents"][0]["part"];
  EXPECT_EQ(part["bodies"][1]["name"], "AS_Platte");
  EXPECT_EQ(part["bodies"][1]["openBodies"][1]["name"], "Bohrungen");
  EXPECT_EQ(part["openBodies"][0]["name"], "Konstruktion");

  // A dump is a fixture for the same session.
  EXPECT_EQ(DumpAgain(dump), dump);
}

// After a run the session holds a product tree that names the documents made
// for it, listed after their own, with their trees written out again, the
// window records, and after a failed paste the target part still selected in
// the product document.
TEST(FixtureTest, SessionAfterARunLoadsAndDumpsBackToItself) {
  const struct {
    const char* name;
    std::optional<host::sim::Fault> fault;
    app::Outcome outcome;
    size_t selected_in_product;  // in the new product document
  } cases[] = {
      {"converted", std::nullopt, app::Outcome::kConverted, 0},
      {"third paste fails",
       host::sim::Fault{host::sim::Fault::Kind::kError, u"Paste", 3, -2147467259, u"nein", 0},
       app::Outcome::kFailed, 1},
  };
  for (const auto& c : cases) {
    Session session;
    LoadFixtureText(session, samples::kSampleSession, "sample");
    if (c.fault) session.addFault(*c.fault);
    ASSERT_EQ(testing_support::RunMain(session, {app::Reply::kOk, app::Reply::kOk}).result.outcome,
              c.outcome)
        << c.name;
    const auto dump = DumpSession(session);
    ASSERT_GT(dump["documents"].size(), 5u) << c.name;
    EXPECT_EQ(dump["documents"][1]["type"], "ProductDocument") << c.name;
    EXPECT_EQ(dump["documents"][1]["selection"].size(), c.selected_in_product) << c.name;
    EXPECT_EQ(DumpAgain(dump), dump) << c.name;
  }
}

// The part documents of `dump` from its document `from` on, by part number.
std::map<std::string, ojson> PartsByNumber(const ojson& dump, size_t from) {
  std::map<std::string, ojson> parts;
  const auto& documents = dump["documents"];
  for (size_t i = from; i < documents.size(); ++i)
    if (documents[i]["type"] == "PartDocument")
      parts[documents[i]["partNumber"].get<std::string>()] = documents[i]["part"];
  return parts;
}

// `product` without the names of the documents it holds.
ojson WithoutDocumentNames(ojson product) {
  product.erase("document");
  for (auto& child : product["children"]) child = WithoutDocumentNames(child);
  return product;
}

// A new part child whose document name is taken keeps a default name and its
// part number, and the open body is pasted into it, not into the document
// that has the name.
TEST(FixtureTest, APartChildWhoseDocumentNameIsTakenKeepsADefaultName) {
  Session session;
  LoadFixtureText(session, R"({"documents": [
      {"name": "a.CATPart", "type": "PartDocument", "part": {"bodies": [
          {"name": "AS", "openBodies": [{"name": "K", "elements": ["Skizze.1"]}]}]}},
      {"name": "AS_K.CATPart", "type": "PartDocument"}]})",
                  "f.json");
  ASSERT_EQ(testing_support::RunMain(session).result.outcome, app::Outcome::kConverted);
  const auto dump = DumpSession(session);
  const auto& documents = dump["documents"];
  ASSERT_EQ(documents.size(), 7u);
  EXPECT_EQ(documents[1], ojson::parse(R"({"name": "AS_K.CATPart", "type": "PartDocument",
      "partNumber": "AS_K", "window": {"arrangement": 2, "reframeCalls": 0}, "selection": [],
      "part": {"bodies": [], "openBodies": []}})"));
  EXPECT_EQ(documents[6], ojson::parse(R"({"name": "Part2.CATPart", "type": "PartDocument",
      "partNumber": "AS_K", "window": null, "selection": [], "part": {"bodies":
      [{"name": "PartBody", "hybrid": true}],
      "openBodies": [{"name": "K", "elements": ["Skizze.1"]}]}})"));
  EXPECT_EQ(DumpAgain(dump), dump);
}

// The sample converted twice in one session: the second run makes the same
// product tree and part children as the first, its new documents under
// default names, and the session after it loads back as itself.
TEST(FixtureTest, ASecondConversionInOneSessionLoadsBack) {
  Session first;
  LoadFixtureText(first, samples::kSampleSession, "sample");
  ASSERT_EQ(testing_support::RunMain(first).result.outcome, app::Outcome::kConverted);
  auto after_first = DumpSession(first);
  after_first["activeDocument"] = "Werkzeug.CATPart";
  const size_t first_count = after_first["documents"].size();

  Session second;
  LoadFixtureText(second, after_first.dump(), "dump");
  ASSERT_EQ(testing_support::RunMain(second).result.outcome, app::Outcome::kConverted);
  const auto after_second = DumpSession(second);
  EXPECT_EQ(DumpAgain(after_second), after_second);

  const auto& documents = after_second["documents"];
  ASSERT_GT(documents.size(), first_count);
  const auto& product = documents[first_count];
  EXPECT_EQ(product["name"], "Product2.CATProduct");
  EXPECT_EQ(WithoutDocumentNames(product["product"]),
            WithoutDocumentNames(after_first["documents"][1]["product"]));
  EXPECT_EQ(PartsByNumber(after_second, first_count), PartsByNumber(after_first, 1));
  for (size_t i = first_count; i < documents.size(); ++i) {
    const std::string name = documents[i]["name"];
    EXPECT_TRUE(name.starts_with("Part") || name.starts_with("Product")) << name;
  }
}

TEST(FixtureTest, PasteTargetInAProductDocumentSelectionLoads) {
  Session session;
  LoadFixtureText(session, R"({"documents": [
      {"name": "P.CATProduct", "type": "ProductDocument", "selection": ["T"],
       "product": {"children": [{"partNumber": "K", "children": [{"document": "T.CATPart"}]}]}},
      {"name": "T.CATPart", "type": "PartDocument"}]})",
                  "f.json");
  const auto items = session.documents()[0]->selectedItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], &dynamic_cast<host::sim::PartDocument&>(*session.documents()[1]).part());
}

// The user's settings and the members an older CATIA lacks; a dump lists the
// members only when one is missing, right after the active document.
TEST(FixtureTest, ApplicationSettingsAndMembersLoadAndDump) {
  const struct {
    const char* application;
    bool refresh_display, has_refresh_display, has_status_bar;
    std::u16string_view status_bar;
    const char* dump;
  } cases[] = {
      {nullptr, true, true, true, u"", R"({"refreshDisplay": true, "statusBar": ""})"},
      {R"({"members": ["StatusBar", "RefreshDisplay"]})", true, true, true, u"",
       R"({"refreshDisplay": true, "statusBar": ""})"},
      {R"({"refreshDisplay": false, "statusBar": "Bereit für Körper"})", false, true, true,
       u"Bereit für Körper", R"({"refreshDisplay": false, "statusBar": "Bereit für Körper"})"},
      {R"({"members": []})", true, false, false, u"",
       R"({"refreshDisplay": true, "statusBar": "", "members": []})"},
      {R"({"statusBar": "x", "members": ["StatusBar"]})", true, false, true, u"x",
       R"({"refreshDisplay": true, "statusBar": "x", "members": ["StatusBar"]})"},
      {R"({"refreshDisplay": false, "members": ["RefreshDisplay"]})", false, true, false, u"",
       R"({"refreshDisplay": false, "statusBar": "", "members": ["RefreshDisplay"]})"},
  };
  for (const auto& c : cases) {
    const std::string text = c.application == nullptr
                                 ? std::string("{}")
                                 : std::string(R"({"application": )") + c.application + "}";
    Session session;
    LoadFixtureText(session, text, "f.json");
    const auto& application = session.application();
    EXPECT_EQ(application.refreshDisplay(), c.refresh_display) << text;
    EXPECT_EQ(application.statusBar(), c.status_bar) << text;
    EXPECT_EQ(application.hasMember(host::member::kRefreshDisplay), c.has_refresh_display) << text;
    EXPECT_EQ(application.hasMember(host::member::kStatusBar), c.has_status_bar) << text;
    const auto dump = DumpSession(session);
    EXPECT_EQ(dump["application"], ojson::parse(c.dump)) << text;
    std::vector<std::string> keys;
    for (const auto& [key, unused] : dump.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"activeDocument", "application", "documents",
                                              "arrangeCalls"}));
    EXPECT_EQ(DumpAgain(dump), dump) << text;
  }
}

// The setting controllers' values: what the controller answers through
// SettingControllers.Item, by default every value false but HybridDesignMode,
// and the cache off; a controller set to null is not there; a dump writes only
// what differs.
TEST(FixtureTest, SettingControllersLoadAnswerAndDump) {
  const struct {
    const char* application;
    // NewWithPanel, NewWithGS, HybridDesignMode, ActivationMode: y, n, or - for
    // no controller
    const char* answers;
    const char* dump;  // the application's dump beyond its two settings
  } cases[] = {
      {"{}", "nnyn", "{}"},
      {R"({"partInfrastructure": {"NewWithPanel": true}})", "ynyn",
       R"({"partInfrastructure": {"NewWithAxisSystem": false, "NewWithGS": false,
           "NewWithOGS": false, "NewWith3DSupport": false, "NewWithPanel": true,
           "HybridDesignMode": true, "LinkedExternalReferences": false}})"},
      {R"({"partInfrastructure": {"NewWithGS": true, "NewWithPanel": false},
          "cache": {"ActivationMode": true}})",
       "nyyy",
       R"({"partInfrastructure": {"NewWithAxisSystem": false, "NewWithGS": true,
           "NewWithOGS": false, "NewWith3DSupport": false, "NewWithPanel": false,
           "HybridDesignMode": true, "LinkedExternalReferences": false},
           "cache": {"ActivationMode": true}})"},
      {R"({"partInfrastructure": {"HybridDesignMode": false}})", "nnnn",
       R"({"partInfrastructure": {"NewWithAxisSystem": false, "NewWithGS": false,
           "NewWithOGS": false, "NewWith3DSupport": false, "NewWithPanel": false,
           "HybridDesignMode": false, "LinkedExternalReferences": false}})"},
      {R"({"partInfrastructure": null, "cache": null})", "----",
       R"({"partInfrastructure": null, "cache": null})"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"application": )") + c.application + "}";
    Session session;
    LoadFixtureText(session, text, "f.json");
    const host::Ref application = session.attach(host::kApplicationClass);
    const auto answer = [&](std::u16string_view controller, std::u16string_view member) {
      try {
        const host::Value value =
            host::SettingValue(host::SettingControllerOf(application, controller), member);
        return std::get<bool>(value) ? 'y' : 'n';
      } catch (const host::Error& error) {
        EXPECT_EQ(error.number(), host::hresult::kFail) << text;
        return '-';
      }
    };
    std::string answers;
    answers += answer(host::setting_controller::kPartInfrastructure, host::member::kNewWithPanel);
    answers += answer(host::setting_controller::kPartInfrastructure, host::member::kNewWithGS);
    answers +=
        answer(host::setting_controller::kPartInfrastructure, host::member::kHybridDesignMode);
    answers += answer(host::setting_controller::kCache, host::member::kActivationMode);
    EXPECT_EQ(answers, c.answers) << text;
    ojson dump = DumpSession(session)["application"];
    dump.erase("refreshDisplay");
    dump.erase("statusBar");
    EXPECT_EQ(dump, ojson::parse(c.dump)) << text;
    EXPECT_EQ(DumpAgain(DumpSession(session)), DumpSession(session)) << text;
  }
  EXPECT_NE(Refusal(R"({"application": {"partInfrastructure": {"NewWithPanels": true}}})")
                .find("application.partInfrastructure.NewWithPanels: unknown key"),
            std::string::npos);
  EXPECT_NE(Refusal(R"({"application": {"partInfrastructure": {"NewWithPanel": 1}}})")
                .find("expected true or false"),
            std::string::npos);
  EXPECT_NE(Refusal(R"({"application": {"cache": {"Activation": true}}})").find("unknown key"),
            std::string::npos);
}

// A body made with hybrid design on loads as such: its HybridBodies answers
// Nothing, its neighbours keep their open bodies, and a dump writes it back
// as it loads.
TEST(FixtureTest, AHybridBodyAnswersNothingAndDumpsBack) {
  Session session;
  LoadFixtureText(session, R"({"documents": [{"name": "W.CATPart", "type": "PartDocument",
      "part": {"bodies": [{"name": "PartBody", "hybrid": true},
                          {"name": "AS_Platte", "hybrid": false,
                           "openBodies": [{"name": "Kontur", "elements": ["Punkt"]}]}]}}]})",
                  "f.json");
  const host::Ref bodies =
      BodiesOf(PartOf(ActiveDocument(session.attach(host::kApplicationClass))));
  EXPECT_FALSE(HybridBodies(Item(bodies, 1)));
  EXPECT_EQ(Count(HybridBodies(Item(bodies, 2))), 1);
  const ojson dump = DumpSession(session);
  EXPECT_EQ(dump["documents"][0]["part"]["bodies"][0],
            ojson::parse(R"({"name": "PartBody", "hybrid": true})"));
  EXPECT_FALSE(dump["documents"][0]["part"]["bodies"][1].contains("hybrid"));
  EXPECT_EQ(DumpAgain(dump), dump);
}

// Each document's window: by default one of its own, never arranged nor
// reframed; null for none. Windows.Count counts the open ones, and a dump
// writes each document's window as it loads.
TEST(FixtureTest, WindowsLoadAndDump) {
  Session session;
  LoadFixtureText(session, R"({"activeDocument": "B.CATPart", "documents": [
      {"name": "A.CATPart", "type": "PartDocument"},
      {"name": "B.CATPart", "type": "PartDocument",
       "window": {"arrangement": 1, "reframeCalls": 4}},
      {"name": "C.CATProduct", "type": "ProductDocument", "window": null},
      {"name": "D.CATDrawing", "type": "DrawingDocument", "window": {"reframeCalls": 3}}]})",
                  "f.json");
  const Ref application = session.attach(kApplicationClass);
  EXPECT_EQ(Count(Windows(application)), 3);
  ASSERT_NE(session.activeWindow(), nullptr);
  EXPECT_EQ(session.activeWindow()->document().name(), u"B.CATPart");
  const auto dump = DumpSession(session);
  std::vector<ojson> windows;
  for (const auto& document : dump["documents"]) windows.push_back(document["window"]);
  EXPECT_EQ(windows,
            (std::vector<ojson>{ojson::parse(R"({"arrangement": null, "reframeCalls": 0})"),
                                ojson::parse(R"({"arrangement": 1, "reframeCalls": 4})"), nullptr,
                                ojson::parse(R"({"arrangement": null, "reframeCalls": 3})")}));
  EXPECT_EQ(DumpAgain(dump), dump);
}

// A window counts its reframes up to the largest count a fixture holds, so a
// dump of a window reframed there, and once more, still loads.
TEST(FixtureTest, AWindowReframedAtTheCapStillDumpsToAFixture) {
  const int64_t cap = host::sim::kMaxReframeCalls;
  for (const int64_t calls : {cap - 1, cap}) {
    Session session;
    LoadFixtureText(session,
                    R"({"activeDocument": "A.CATPart", "documents": [
        {"name": "A.CATPart", "type": "PartDocument", "window": {"reframeCalls": )" +
                        std::to_string(calls) + "}}]}",
                    "f.json");
    FinishViewer(ViewerOf(ActiveWindow(session.attach(kApplicationClass))));
    const auto dump = DumpSession(session);
    EXPECT_EQ(dump["documents"][0]["window"]["reframeCalls"], cap) << "from " << calls;
    Session again;
    EXPECT_NO_THROW(LoadFixtureText(again, dump.dump(), "dump")) << "from " << calls;
  }
}

// The sample with `application` as the fixture's entry for the application.
void LoadSampleWithApplication(Session& session, const std::string& application) {
  auto fixture = nlohmann::json::parse(samples::kSampleSession);
  fixture["application"] = nlohmann::json::parse(application);
  LoadFixture(session, fixture, "sample");
}

// The fixture's display settings are the user's: a refresh left off and a
// run's progress left in the status bar are healed, a status text of the
// user's own comes back after the run.
TEST(FixtureTest, TheUsersDisplaySettingsAreHealedOrBackAfterARun) {
  const struct {
    const char* application;
    std::u16string status_after;
    size_t heal_puts;
  } cases[] = {
      {R"({"refreshDisplay": false, "statusBar": "Gliederwerk: K\u00f6rper 2 von 7"})", u"", 2},
      {R"({"refreshDisplay": true, "statusBar": "Bereit"})", u"Bereit", 0},
  };
  for (const auto& c : cases) {
    Session session;
    LoadSampleWithApplication(session, c.application);
    const auto run = testing_support::RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << c.application;
    EXPECT_TRUE(session.application().refreshDisplay()) << c.application;
    EXPECT_EQ(session.application().statusBar(), c.status_after) << c.application;
    EXPECT_EQ(session.liveReferences(), 0) << c.application;
    size_t heal_puts = 0;
    for (size_t i = 0; i < 2 + c.heal_puts; ++i) heal_puts += session.calls()[i].args.size();
    EXPECT_EQ(heal_puts, c.heal_puts) << c.application;
  }
}

// An older CATIA without RefreshDisplay or StatusBar: each missing member is
// asked for twice, by the heal and by the hold, which fails, and never
// assigned; the run makes the same documents as with both.
TEST(FixtureTest, ACatiaWithoutTheDisplayMembersConvertsFully) {
  Session reference;
  LoadFixtureText(reference, samples::kSampleSession, "sample");
  testing_support::RunMain(reference);
  const auto reference_documents = DumpSession(reference)["documents"];
  const struct {
    const char* members;
    std::vector<std::string> missing;
  } cases[] = {
      {"[]", {"Application.RefreshDisplay", "Application.StatusBar"}},
      {R"(["StatusBar"])", {"Application.RefreshDisplay"}},
      {R"(["RefreshDisplay"])", {"Application.StatusBar"}},
  };
  for (const auto& c : cases) {
    Session session;
    LoadSampleWithApplication(session, std::string(R"({"members": )") + c.members + "}");
    const auto run = testing_support::RunMain(session);
    EXPECT_EQ(run.result.outcome, app::Outcome::kConverted) << c.members;
    EXPECT_EQ(run.boxes.size(), 1u) << c.members;
    EXPECT_EQ(DumpSession(session)["documents"], reference_documents) << c.members;
    EXPECT_EQ(session.liveReferences(), 0) << c.members;
    const auto names = testing_support::CallNames(session);
    for (const std::string& missing : c.missing) {
      const auto first = std::find(names.begin(), names.end(), missing);
      ASSERT_NE(first, names.end()) << missing << " " << c.members;
      EXPECT_EQ(std::count(first, names.end(), missing), 2) << missing << " " << c.members;
      // A get has no arguments; a put would have the new value as its one.
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == missing) {
          EXPECT_TRUE(session.calls()[i].args.empty()) << missing;
        }
      }
    }
  }
}

// A tree as deep as allowed loads, one level more is refused, whether the
// levels lie in one document or are counted through the documents a tree
// holds; neither overflows the stack of the loader.
TEST(FixtureTest, ProductTreesNestAtMostTheLevelLimit) {
  const auto components = [](size_t levels) {
    std::string text = R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument",
                           "product": {"partNumber": "P")";
    for (size_t i = 1; i < levels; ++i) text += R"(, "children": [{"partNumber": "K")";
    for (size_t i = 1; i < levels; ++i) text += "}]";
    return text + "}}]}";
  };
  // Document i holds document i + 1; the last one is a part.
  const auto documents = [](size_t levels) {
    std::string text = R"({"documents": [)";
    for (size_t i = 1; i < levels; ++i)
      text +=
          R"({"name": "D)" + std::to_string(i) +
          R"(.CATProduct", "type": "ProductDocument", "product": {"children": [{"document": "D)" +
          std::to_string(i + 1) + (i + 1 == levels ? ".CATPart" : ".CATProduct") + R"("}]}},)";
    return text + R"({"name": "D)" + std::to_string(levels) +
           R"(.CATPart", "type": "PartDocument"}]})";
  };
  for (const auto& make : {std::function<std::string(size_t)>(components),
                           std::function<std::string(size_t)>(documents)}) {
    {
      Session session;
      EXPECT_NO_THROW(LoadFixtureText(session, make(host::sim::kMaxProductLevels), "f.json"));
    }
    for (const size_t levels : {host::sim::kMaxProductLevels + 1, size_t{10000}}) {
      const std::string message = Refusal(make(levels));
      EXPECT_NE(message.find("product trees nest deeper than"), std::string::npos) << message;
    }
  }
}

// A session built in code may hold a product below itself; its dump ends.
TEST(FixtureTest, DumpEndsAtAProductThatHoldsItself) {
  Session session;
  host::sim::ProductDocument& document = session.addProductDocument(u"P.CATProduct");
  auto& outer = session.make<host::sim::Product>(u"A", &document);
  auto& inner = session.make<host::sim::Product>(u"B", &document);
  document.root().addChild(outer);
  outer.addChild(inner);
  inner.addChild(outer);
  const auto root = DumpSession(session)["documents"][0]["product"];
  const auto& again = root["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(again["partNumber"], "A");
  EXPECT_TRUE(again["children"].empty());
}

// Texts built in code bypass the JSON parser's own check of UTF-8: an
// overlong form, an encoded surrogate, a code point above U+10FFFF.
TEST(FixtureTest, RefusesMalformedUtf8InTexts) {
  for (const char* name : {"\xC0\xAE", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    const nlohmann::json document = {{"name", name}, {"type", "PartDocument"}};
    const nlohmann::json fixture = {{"documents", nlohmann::json::array({document})}};
    Session session;
    try {
      LoadFixture(session, fixture, "code");
      ADD_FAILURE() << "accepted";
    } catch (const FixtureError& error) {
      EXPECT_STREQ(error.what(), "code: documents[0].name: malformed UTF-8");
    }
  }
}

// What ActiveDocument answers, before and after a dump; a document may have
// any name, "empty" too.
TEST(FixtureTest, ActiveDocumentModesAndRunning) {
  const struct {
    const char* text;
    ActiveDocumentMode mode;
    bool running;
    std::u16string_view active;  // the active document's name
  } cases[] = {
      {R"({"documents": [{"name": "a.CATPart", "type": "PartDocument"}]})",
       ActiveDocumentMode::kDocument, true, u"a.CATPart"},
      {R"({"activeDocument": null, "documents": []})", ActiveDocumentMode::kFails, true, u""},
      {R"({"activeDocument": false})", ActiveDocumentMode::kEmpty, true, u""},
      {R"({"documents": [{"name": "empty", "type": "PartDocument"}]})",
       ActiveDocumentMode::kDocument, true, u"empty"},
      {R"({"activeDocument": "empty", "documents": [{"name": "x", "type": "PartDocument"},
                                                   {"name": "empty", "type": "PartDocument"}]})",
       ActiveDocumentMode::kDocument, true, u"empty"},
      {R"({"running": false})", ActiveDocumentMode::kFails, false, u""},
  };
  const auto active_name = [](const Session& session) {
    return session.activeDocument() != nullptr ? session.activeDocument()->name() : u"";
  };
  for (const auto& c : cases) {
    Session session;
    LoadFixtureText(session, c.text, "f.json");
    EXPECT_EQ(session.activeDocumentMode(), c.mode) << c.text;
    EXPECT_EQ(session.running(), c.running) << c.text;
    EXPECT_EQ(active_name(session), c.active) << c.text;
    Session again;
    LoadFixtureText(again, DumpSession(session).dump(), "dump");
    EXPECT_EQ(again.activeDocumentMode(), c.mode) << "dumped from " << c.text;
    EXPECT_EQ(active_name(again), c.active) << "dumped from " << c.text;
  }
}

TEST(FixtureTest, OtherDocumentKindsKeepTheirTypeName) {
  Session session;
  LoadFixtureText(session,
                  R"({"activeDocument": "z.CATDrawing",
                      "documents": [{"name": "z.CATDrawing", "type": "DrawingDocument"},
                                    {"name": "p.CATProcess", "type": "ProcessDocument"}]})",
                  "f.json");
  const Ref document = ActiveDocument(session.attach(kApplicationClass));
  EXPECT_EQ(TypeNameOf(document), u"DrawingDocument");
  EXPECT_TRUE(document->isA(kind::kDocument));
  EXPECT_FALSE(document->isA(kind::kPartDocument));
  EXPECT_EQ(session.documents()[1]->type(), u"ProcessDocument");
}

TEST(FixtureTest, ProductChildrenLinkToDocuments) {
  Session session;
  LoadFixtureText(session, R"({"documents": [
      {"name": "Baugruppe.CATProduct", "type": "ProductDocument",
       "product": {"partNumber": "Baugruppe", "children": [
          {"partNumber": "Teil", "document": "Teil.CATPart"},
          {"partNumber": "Gruppe", "children": [{"partNumber": "Innen"}]}]}},
      {"name": "Teil.CATPart", "type": "PartDocument"}]})",
                  "f.json");
  const auto dump = DumpSession(session);
  const auto& root = dump["documents"][0]["product"];
  EXPECT_EQ(root["children"][0]["document"], "Teil.CATPart");
  EXPECT_EQ(root["children"][1]["children"][0]["partNumber"], "Innen");
  EXPECT_TRUE(root["children"][1]["document"].is_null());
}

// In one process a busy call is simply served, and a server that ends is a
// lost connection; error numbers may be written as unsigned HRESULTs.
TEST(FixtureTest, FaultsOfEveryKindActInOneProcess) {
  Session session;
  LoadFixtureText(session, R"({"activeDocument": "w.CATPart",
      "documents": [{"name": "w.CATPart", "type": "PartDocument"}],
      "faults": [{"busy": 3, "call": 1}, {"member": "Name", "call": 1, "number": 2147500037},
                 {"exit": true, "call": 3}]})",
                  "f.json");
  const Ref application = session.attach(kApplicationClass);
  const Ref document = ActiveDocument(application);
  int32_t numbers[2] = {};
  for (int32_t& number : numbers) {
    try {
      Name(document);
    } catch (const Error& error) {
      number = error.number();
    }
  }
  EXPECT_EQ(numbers[0], static_cast<int32_t>(0x80004005));
  EXPECT_EQ(numbers[1], static_cast<int32_t>(0x80010108));
}

// The clipboard's failures act at the call-th Paste, counted over every Paste
// call: a lost copy pastes nothing, answers as done and leaves nothing to
// paste again; an empty paste brings the open body without its elements and
// keeps the copy, so the next Paste brings it whole; a late paste arrives at
// the next Copy.
TEST(FixtureTest, ClipboardFaultsActAtTheirPaste) {
  Session session;
  LoadFixtureText(session, R"({"activeDocument": "w.CATPart",
      "documents": [{"name": "w.CATPart", "type": "PartDocument", "part": {"bodies": [
                       {"name": "AS_A", "openBodies": [{"name": "K", "elements": ["e1", "e2"]}]}]}},
                    {"name": "Ziel.CATPart", "type": "PartDocument"}],
      "faults": [{"member": "Paste", "call": 1, "pastes": "nothing"},
                 {"member": "Paste", "call": 3, "pastes": "empty"},
                 {"member": "Paste", "call": 5, "pastes": "late"}]})",
                  "f.json");
  const Ref application = session.attach(kApplicationClass);
  const Ref document = ActiveDocument(application);
  const auto copy = [&] {
    SelectionClear(SelectionOf(document));
    SelectionAdd(SelectionOf(document),
                 As(Item(HybridBodies(Item(BodiesOf(PartOf(document)), 1)), 1), kind::kAnyObject));
    SelectionCopy(SelectionOf(document));
  };
  const auto paste = [&] {
    SelectionClear(SelectionOf(document));
    SelectionAdd(SelectionOf(document), PartOf(Item(Documents(application), u"Ziel.CATPart")));
    SelectionPaste(SelectionOf(document));
  };
  const auto pasted = [&] { return DumpSession(session)["documents"][1]["part"]["openBodies"]; };
  copy();
  paste();
  EXPECT_EQ(pasted(), ojson::array());
  bool refused = false;
  try {
    paste();
  } catch (const Error& error) {
    refused = error.number() == hresult::kFail;
  }
  EXPECT_TRUE(refused) << "the lost copy is not on the clipboard any more";
  copy();
  paste();
  paste();
  EXPECT_EQ(pasted(), ojson::parse(R"([{"name": "K", "elements": []},
                                       {"name": "K", "elements": ["e1", "e2"]}])"));
  // A late paste puts nothing at first; its copy arrives at the next Copy.
  paste();
  EXPECT_EQ(pasted().size(), 2u);
  copy();
  EXPECT_EQ(pasted().size(), 3u);
  EXPECT_EQ(pasted().back(), ojson::parse(R"({"name": "K", "elements": ["e1", "e2"]})"));
}

// However long or deep the input, a message is one short line: a name is cut
// after 80 characters, a deep place in its middle, the parser's own words
// after 200.
TEST(FixtureTest, MessagesStayOneShortLine) {
  const std::string long_name(1000000, 'x');
  const std::string cut_name = std::string(80, 'x') + "…";
  const size_t depth = 100000;
  const struct {
    std::string text;
    std::string starts, ends;
  } cases[] = {
      {R"({"documents": [{"name": "a", "type": ")" + long_name + R"("}]})",
       "bad.json: documents[0].type: unknown document type \"" + cut_name + "\"", "…\""},
      {"{\"\\u0000" + long_name + "\": 1}", "bad.json: [\"\\u0000" + std::string(74, 'x') + "…\"]",
       ": unknown key"},
      {R"({"x": )" + std::string(depth, '[') + R"({"a": 1, "a": 2})" + std::string(depth, ']') +
           "}",
       "bad.json: x[0][0][0]", "[0][0][0].a: a key given twice"},
      {R"({"documents": [{"window": {"reframeCalls": 1)" + std::string(1000000, '0') + "e999}}]}",
       "bad.json: documents[0].window.reframeCalls: not JSON: number overflow parsing '1000",
       "000…"},
  };
  for (const auto& c : cases) {
    const std::string message = Refusal(c.text);
    EXPECT_TRUE(message.starts_with(c.starts)) << message;
    EXPECT_TRUE(message.ends_with(c.ends)) << message;
    EXPECT_LT(message.size(), 400u) << message;
    EXPECT_TRUE(std::none_of(message.begin(), message.end(), [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20;
    })) << message;
  }
}

TEST(FixtureTest, RefusesBadFilesNamingFileAndPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{not json", "bad.json: top level: not JSON: parse error at line 1, column 3"},
      // Numbers JSON's values cannot hold, and counts that could overflow.
      {R"({"documents": [{"name": "a", "window": {"reframeCalls": 1e999}}]})",
       "bad.json: documents[0].window.reframeCalls: not JSON: number overflow parsing '1e999'"},
      {R"({"documents": [{"name": "a", "type": "PartDocument",
                          "window": {"reframeCalls": 9007199254740992}}]})",
       "bad.json: documents[0].window.reframeCalls: out of range"},
      // No value is silently passed over.
      {R"({"documents": [{"name": "a.CATPart", "type": "PartDocument", "name": "b.CATPart"}]})",
       "bad.json: documents[0].name: a key given twice"},
      {R"({"faults": [{"call": 1, "member": "paste", "number": 5}]})",
       "bad.json: faults[0].member: no simulated object has a member \"paste\"; the members are "
       "ActiveDocument, Documents,"},
      {R"({"documents": [{"name": "a.CATPart", "type": "Partdocument"}]})",
       "bad.json: documents[0].type: unknown document type \"Partdocument\""},
      {R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument", "partNumber": "P"}]})",
       "bad.json: documents[0].partNumber: a product document's part number is its product's"},
      {R"({"activeDocument": true})",
       "bad.json: activeDocument: expected a document's name, null or false"},
      // Keys that are not plain words, shown as JSON writes them.
      {"{\"a\\nb\": 1}", "bad.json: [\"a\\nb\"]: unknown key"},
      {R"({"documents": [{"": 1}]})", "bad.json: documents[0][\"\"]: unknown key"},
      {"[]", "bad.json: top level: expected an object"},
      {R"({"documents": {}})", "bad.json: documents: expected an array"},
      {R"({"documents": [{"type": "PartDocument"}]})", "bad.json: documents[0]: missing \"name\""},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "part": {"bodies": [{"name": 3}]}}]})",
       "bad.json: documents[0].part.bodies[0].name: expected a text"},
      {R"({"documnets": []})", "bad.json: documnets: unknown key"},
      // A body made with hybrid design on cannot hold open bodies.
      {R"({"documents": [{"name": "a", "type": "PartDocument", "part": {"bodies": [
          {"name": "PartBody", "hybrid": true, "openBodies": [{"name": "Kontur"}]}]}}]})",
       "bad.json: documents[0].part.bodies[0].openBodies: a hybrid body holds no open bodies"},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "part": {"bodies": [
          {"name": "PartBody", "hybrid": "ja"}]}}]})",
       "bad.json: documents[0].part.bodies[0].hybrid: expected true or false"},
      {R"({"activeDocument": "nirgends.CATPart"})", "bad.json: activeDocument: no document"},
      {R"({"faults": [{"member": "Paste", "number": 1}]})",
       "bad.json: faults[0]: missing \"call\""},
      {R"({"faults": [{"call": 0, "number": 1}]})", "bad.json: faults[0].call: calls count from 1"},
      {R"({"documents": [{"name": "a", "type": "PartDocument"}, {"name": "a", "type": "PartDocument"}]})",
       "bad.json: documents[1].name: a second document"},
      {R"({"running": "ja"})", "bad.json: running: expected true or false"},
      {R"({"arrangeCalls": ["2"]})", "bad.json: arrangeCalls[0]: expected an integer"},
      // A document's window.
      {R"({"documents": [{"name": "a", "type": "PartDocument", "window": {"reframeCalls": -1}}]})",
       "bad.json: documents[0].window.reframeCalls: out of range"},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "window": false}]})",
       "bad.json: documents[0].window: expected an object or null"},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "window": {"reframe": 1}}]})",
       "bad.json: documents[0].window.reframe: unknown key"},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "window": {"arrangement": "2"}}]})",
       "bad.json: documents[0].window.arrangement: expected an integer"},
      {R"({"documents": [{"name": "a", "type": "PartDocument",
                          "window": {"arrangement": 2147483648}}]})",
       "bad.json: documents[0].window.arrangement: not a 32-bit number"},
      {R"({"reframeCalls": 1})", "bad.json: reframeCalls: unknown key"},
      // The user's display settings and the optional members.
      {R"({"application": []})", "bad.json: application: expected an object"},
      {R"({"application": {"refreshDisplay": 0}})",
       "bad.json: application.refreshDisplay: expected true or false"},
      {R"({"application": {"statusBar": null}})",
       "bad.json: application.statusBar: expected a text"},
      {R"({"application": {"statusbar": ""}})", "bad.json: application.statusbar: unknown key"},
      {R"({"application": {"members": "StatusBar"}})",
       "bad.json: application.members: expected an array"},
      {R"({"application": {"members": ["RefreshDisplay", "Statusbar"]}})",
       "bad.json: application.members[1]: not an optional member of the application"},
      {R"({"application": {"members": ["ActiveDocument"]}})",
       "bad.json: application.members[0]: not an optional member of the application"},
      {R"({"application": {"members": ["StatusBar", "StatusBar"]}})",
       "bad.json: application.members[1]: listed twice"},
      // Faults that say nothing, or two things at once.
      {R"({"faults": [{"call": 1}]})",
       "bad.json: faults[0]: missing \"number\", \"busy\", \"exit\" or \"pastes\""},
      {R"({"faults": [{"call": 1, "number": 0}]})", "bad.json: faults[0].number: 0 means success"},
      {R"({"faults": [{"call": 1, "busy": 2, "exit": true}]})",
       "bad.json: faults[0]: \"number\", \"busy\", \"exit\" and \"pastes\" exclude each other"},
      {R"({"faults": [{"call": 1, "busy": 2, "number": 5}]})",
       "bad.json: faults[0]: \"number\", \"busy\", \"exit\" and \"pastes\" exclude each other"},
      {R"({"faults": [{"call": 1, "exit": true, "number": 5}]})",
       "bad.json: faults[0]: \"number\", \"busy\", \"exit\" and \"pastes\" exclude each other"},
      {R"({"faults": [{"call": 1, "pastes": "nothing", "number": 5, "member": "Paste"}]})",
       "bad.json: faults[0]: \"number\", \"busy\", \"exit\" and \"pastes\" exclude each other"},
      // The clipboard's failures are a Paste's, and one of two.
      {R"({"faults": [{"call": 1, "pastes": "nothing"}]})",
       "bad.json: faults[0]: a \"pastes\" fault is one of Paste and names the member \"Paste\""},
      {R"({"faults": [{"call": 1, "pastes": "empty", "member": "Copy"}]})",
       "bad.json: faults[0]: a \"pastes\" fault is one of Paste"},
      {R"({"faults": [{"call": 1, "pastes": "half", "member": "Paste"}]})",
       "bad.json: faults[0].pastes: \"nothing\", \"empty\" or \"late\", not \"half\""},
      {R"({"faults": [{"call": 1, "pastes": true, "member": "Paste"}]})",
       "bad.json: faults[0].pastes: expected a text"},
      {R"({"faults": [{"call": 1, "pastes": "empty", "member": "Paste", "description": "x"}]})",
       "bad.json: faults[0].description: only an error fault has a description"},
      {R"({"faults": [{"call": 1, "busy": 2, "member": "Paste"}]})",
       "bad.json: faults[0].member: a busy fault counts every member call"},
      {R"({"faults": [{"call": 1, "exit": true, "description": "weg"}]})",
       "bad.json: faults[0].description: only an error fault has a description"},
      {R"({"faults": [{"call": 1, "number": 18446744073709551615}]})",
       "bad.json: faults[0].number: out of range"},
      // Product trees that hold their own document, directly or further down.
      {R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument",
                          "product": {"children": [{"document": "P.CATProduct"}]}}]})",
       "bad.json: documents[0].product.children[0].document: this document holds this tree"},
      {R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument",
                          "product": {"children": [{"partNumber": "K", "children": [
                              {"document": "P.CATProduct"}]}]}}]})",
       "bad.json: documents[0].product.children[0].children[0].document: this document holds"},
      {R"({"documents": [
          {"name": "P.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"document": "Q.CATProduct"}]}},
          {"name": "Q.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"partNumber": "K", "children": [{"document": "R.CATProduct"}]}]}},
          {"name": "R.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"document": "P.CATProduct"}]}}]})",
       "bad.json: documents[2].product.children[0].document: this document holds this tree"},
      {R"({"documents": [
          {"name": "P.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"document": "T.CATPart"}, {"document": "T.CATPart"}]}},
          {"name": "T.CATPart", "type": "PartDocument"}]})",
       "bad.json: documents[0].product.children[1].document: this document's product is held"},
      {R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument",
                          "product": {"document": "Q.CATProduct"}},
                         {"name": "Q.CATProduct", "type": "ProductDocument"}]})",
       "bad.json: documents[0].product.document: a document's own product names that document"},
      // What a child repeats of the document it names agrees with that document.
      {R"({"documents": [
          {"name": "P.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"partNumber": "Teil", "document": "Tiel.CATPart"}]}},
          {"name": "Tiel.CATPart", "type": "PartDocument"}]})",
       "bad.json: documents[0].product.children[0].partNumber: differs from the document's "
       "product"},
      {R"({"documents": [
          {"name": "P.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"document": "Q.CATProduct", "children": [
               {"partNumber": "A"}, {"partNumber": "B"}]}]}},
          {"name": "Q.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"partNumber": "A"}]}}]})",
       "bad.json: documents[0].product.children[0].children: the document's product has 1 "
       "children"},
      {R"({"documents": [
          {"name": "P.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"document": "Q.CATProduct", "children": [
               {"partNumber": "A", "document": "A.CATPart"}]}]}},
          {"name": "Q.CATProduct", "type": "ProductDocument",
           "product": {"children": [{"partNumber": "A"}]}}]})",
       "bad.json: documents[0].product.children[0].children[0].document: differs from the "
       "document's"},
      // A selection names what its document can select.
      {R"({"documents": [{"name": "P.CATProduct", "type": "ProductDocument",
                          "selection": ["P"]}]})",
       "bad.json: documents[0].selection[0]: nothing of this name"},
  };
  for (const auto& c : cases) {
    const std::string message = Refusal(c.text);
    EXPECT_TRUE(message.starts_with(c.message)) << "message \"" << message << "\" for " << c.text;
  }
}

}  // namespace
