#include "host/sim/fixture.h"

#include <gtest/gtest.h>

#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/objects.h"
#include "samples/sample_session.h"

namespace {

using namespace host;
using host::sim::ActiveDocumentMode;
using host::sim::DumpSession;
using host::sim::FixtureError;
using host::sim::LoadFixtureText;
using host::sim::Session;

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
  Session again;
  LoadFixtureText(again, dump.dump(), "dump");
  EXPECT_EQ(DumpSession(again), dump);
}

TEST(FixtureTest, ActiveDocumentModesAndRunning) {
  const struct {
    const char* text;
    ActiveDocumentMode mode;
    bool running;
  } cases[] = {
      {R"({"documents": [{"name": "a.CATPart", "type": "PartDocument"}]})",
       ActiveDocumentMode::kDocument, true},
      {R"({"activeDocument": null, "documents": []})", ActiveDocumentMode::kFails, true},
      {R"({"activeDocument": "empty"})", ActiveDocumentMode::kEmpty, true},
      {R"({"running": false})", ActiveDocumentMode::kFails, false},
  };
  for (const auto& c : cases) {
    Session session;
    LoadFixtureText(session, c.text, "f.json");
    EXPECT_EQ(session.activeDocumentMode(), c.mode) << c.text;
    EXPECT_EQ(session.running(), c.running) << c.text;
  }
}

TEST(FixtureTest, OtherDocumentKindsKeepTheirTypeName) {
  Session session;
  LoadFixtureText(session,
                  R"({"activeDocument": "z.CATDrawing",
                      "documents": [{"name": "z.CATDrawing", "type": "DrawingDocument"},
                                    {"name": "p.CATPart", "type": "Partdocument"}]})",
                  "f.json");
  const Ref document = ActiveDocument(session.attach(kApplicationClass));
  EXPECT_EQ(TypeNameOf(document), u"DrawingDocument");
  EXPECT_TRUE(document->isA(kind::kDocument));
  EXPECT_FALSE(document->isA(kind::kPartDocument));
  EXPECT_EQ(session.documents()[1]->type(), u"Partdocument");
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

TEST(FixtureTest, RefusesBadFilesNamingFileAndPlace) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"{not json", "bad.json: not JSON"},
      {"[]", "bad.json: top level: expected an object"},
      {R"({"documents": {}})", "bad.json: documents: expected an array"},
      {R"({"documents": [{"name": "a", "type": "K\u00f6rper"}]})",
       "bad.json: documents[0].type: unknown document type"},
      {R"({"documents": [{"type": "PartDocument"}]})", "bad.json: documents[0]: missing \"name\""},
      {R"({"documents": [{"name": "a", "type": "PartDocument", "part": {"bodies": [{"name": 3}]}}]})",
       "bad.json: documents[0].part.bodies[0].name: expected a text"},
      {R"({"documnets": []})", "bad.json: documnets: unknown key"},
      {R"({"activeDocument": "nirgends.CATPart"})", "bad.json: activeDocument: no document"},
      {R"({"faults": [{"member": "Paste", "number": 1}]})",
       "bad.json: faults[0]: missing \"call\""},
      {R"({"faults": [{"call": 0, "number": 1}]})", "bad.json: faults[0].call: calls count from 1"},
      {R"({"documents": [{"name": "a", "type": "PartDocument"}, {"name": "a", "type": "PartDocument"}]})",
       "bad.json: documents[1].name: a second document"},
      {R"({"running": "ja"})", "bad.json: running: expected true or false"},
  };
  for (const auto& c : cases) {
    Session session;
    try {
      LoadFixtureText(session, c.text, "bad.json");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const FixtureError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u)
          << "message \"" << error.what() << "\" for " << c.text;
    }
  }
}

}  // namespace
