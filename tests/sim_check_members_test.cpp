// The members of the simulated CATIA that the site check calls: building a
// part, closing documents, the application's file alerts and configuration,
// and the deviations a fixture can ask for.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"
#include "host/text.h"
#include "host_error_number.h"
#include "session_builder.h"

namespace {

using namespace host;
using host::sim::Deviation;
using host::sim::Session;

Value Get(const Ref& object, std::u16string_view member) {
  return object->invoke(member, CallKind::kGet, {}, Answer::kUsed);
}
Ref GetRef(const Ref& object, std::u16string_view member) {
  return std::get<Ref>(Get(object, member));
}
Value Call(const Ref& object, std::u16string_view member, std::initializer_list<Value> args = {}) {
  const std::vector<Value> values(args);
  return object->invoke(member, CallKind::kMethod, values, Answer::kUsed);
}
void Put(const Ref& object, std::u16string_view member, Value value) {
  const std::array<Value, 1> values{std::move(value)};
  object->invoke(member, CallKind::kPut, values, Answer::kDropped);
}
using testing_support::ErrorNumberOf;
std::vector<std::string> DocumentNames(const Session& session) {
  std::vector<std::string> names;
  for (const auto* document : session.documents()) names.push_back(ToUtf8(document->name()));
  return names;
}

TEST(SimCheckMembersTest, APartIsBuiltThroughBodiesOpenBodiesAndPoints) {
  Session session;
  // Standard bodies, which hold open bodies: hybrid design off.
  session.application().setHybridDesignMode(false);
  const Ref application = session.attach(kApplicationClass);
  const Ref document = Add(Documents(application), document_kind::kPart);
  const Ref part = PartOf(document);
  // A new part holds its main body, and the new body comes after it.
  EXPECT_EQ(Name(GetRef(part, member::kMainBody)), u"PartBody");
  const Ref body = std::get<Ref>(Call(BodiesOf(part), member::kAdd));
  EXPECT_EQ(Name(body), u"Body.2");
  Put(body, member::kName, std::u16string(u"AS_Prüfplatte"));
  const Ref open_body = std::get<Ref>(Call(HybridBodies(body), member::kAdd));
  EXPECT_EQ(Name(open_body), u"Geometrical Set.1");
  Put(open_body, member::kName, std::u16string(u"Kontur"));
  const Ref factory = GetRef(part, member::kHybridShapeFactory);
  for (int32_t i = 0; i < 2; ++i) {
    const Ref point = std::get<Ref>(Call(factory, member::kAddNewPointCoord, {i, 2 * i, 3}));
    Call(open_body, member::kAppendHybridShape, {point});
  }
  Call(part, member::kUpdate);
  // The lookup by name follows the new names.
  EXPECT_EQ(Name(Item(BodiesOf(part), std::u16string_view(u"AS_Prüfplatte"))), u"AS_Prüfplatte");
  EXPECT_EQ(Name(Item(HybridBodies(body), std::u16string_view(u"Kontur"))), u"Kontur");
  EXPECT_EQ(ErrorNumberOf([&] { Item(BodiesOf(part), std::u16string_view(u"Body.2")); }),
            hresult::kFail);
  const auto& elements = dynamic_cast<sim::PartDocument&>(*session.documents()[0])
                             .part()
                             .bodies()
                             .items()[1]
                             ->hybridBodies()
                             .items()[0]
                             ->elements();
  EXPECT_EQ(elements, (std::vector<std::u16string>{u"Point.1", u"Point.2"}));
  // Coordinates are numbers; a point goes only into an open body.
  EXPECT_EQ(ErrorNumberOf([&] {
              Call(factory, member::kAddNewPointCoord, {std::u16string(u"1"), 0, 0});
            }),
            hresult::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([&] { Call(open_body, member::kAppendHybridShape, {body}); }),
            hresult::kFail);
}

// A product with a part child and a side product, as a conversion makes
// them; returns the product document.
Ref MakeProduct(const Ref& application) {
  const Ref document = Add(Documents(application), document_kind::kProduct);
  const Ref root = RootProductOf(document);
  SetProductName(root, u"Werkzeug");
  const Ref side = AddProductChild(ChildProducts(root), document_kind::kProduct, u"Sonstiges");
  AddComponent(ChildProducts(side), u"Hilfe");
  AddProductChild(ChildProducts(side), document_kind::kPart, u"Hilfe_Stifte");
  return document;
}

TEST(SimCheckMembersTest, CloseTakesTheDocumentsOfAProductWithItOnlyWithoutAlerts) {
  for (const bool keeps : {false, true}) {
    Session session;
    testing_support::AddPart(session, u"Eigen.CATPart", {});
    session.setDeviation(Deviation::kCloseKeepsChildren, keeps);
    const Ref application = session.attach(kApplicationClass);
    const Ref document = MakeProduct(application);
    EXPECT_EQ(DocumentNames(session),
              (std::vector<std::string>{"Eigen.CATPart", "Product1.CATProduct",
                                        "Sonstiges.CATProduct", "Hilfe_Stifte.CATPart"}));
    // With file alerts on CATIA would ask the user: our model refuses.
    EXPECT_EQ(ErrorNumberOf([&] { Call(document, member::kClose); }), hresult::kFail);
    EXPECT_EQ(session.documents().size(), 4U);
    Put(application, member::kDisplayFileAlerts, false);
    EXPECT_FALSE(std::get<bool>(Get(application, member::kDisplayFileAlerts)));
    Call(document, member::kClose);
    if (keeps) {
      EXPECT_EQ(DocumentNames(session),
                (std::vector<std::string>{"Eigen.CATPart", "Sonstiges.CATProduct",
                                          "Hilfe_Stifte.CATPart"}));
    } else {
      EXPECT_EQ(DocumentNames(session), (std::vector<std::string>{"Eigen.CATPart"}));
    }
    // The active document was the closed one: the last window's is next.
    EXPECT_EQ(Name(ActiveDocument(application)), u"Eigen.CATPart");
    EXPECT_EQ(Count(Windows(application)), 1);
    // A closed document's name is free again; one left open is not.
    MakeProduct(application);
    EXPECT_EQ(session.documents().back()->name(),
              keeps ? u"Part4.CATPart" : u"Hilfe_Stifte.CATPart");
  }
}

TEST(SimCheckMembersTest, WindowActivatesItsDocumentAndIsNamedAfterIt) {
  Session session;
  testing_support::AddPart(session, u"Eigen.CATPart", {});
  const Ref application = session.attach(kApplicationClass);
  const Ref own_window = ActiveWindow(application);
  Add(Documents(application), document_kind::kPart);
  EXPECT_EQ(Name(ActiveWindow(application)), u"Part1.CATPart");
  Call(own_window, member::kActivate);
  EXPECT_EQ(Name(ActiveDocument(application)), u"Eigen.CATPart");
  EXPECT_EQ(Name(ActiveWindow(application)), u"Eigen.CATPart");
}

TEST(SimCheckMembersTest, ProductsAnswerInstanceNamesAndReferenceProducts) {
  Session session;
  const Ref application = session.attach(kApplicationClass);
  const Ref document = MakeProduct(application);
  const Ref root = RootProductOf(document);
  EXPECT_EQ(Name(root), u"Werkzeug");
  const Ref side = Item(ChildProducts(root), 1);
  EXPECT_EQ(Name(side), u"Sonstiges.1");
  EXPECT_EQ(TypeNameOf(GetRef(side, member::kReferenceProduct)), u"Product");
  EXPECT_EQ(
      std::get<std::u16string>(Get(GetRef(side, member::kReferenceProduct), member::kPartNumber)),
      u"Sonstiges");
  // GetItem takes part numbers; an instance name only in a session that
  // deviates so.
  EXPECT_EQ(ErrorNumberOf([&] { ItemByName(document, u"Sonstiges.1"); }), hresult::kFail);
  session.setDeviation(Deviation::kGetItemInstanceNames);
  EXPECT_EQ(Name(ItemByName(document, u"Sonstiges.1")), u"Sonstiges.1");
  // The root's Name follows its part number, or stays in a session that
  // deviates so.
  session.setDeviation(Deviation::kRootNameStays);
  EXPECT_EQ(Name(root), u"Product1");
}

TEST(SimCheckMembersTest, SystemConfigurationAndSelectionCount2Answer) {
  Session session;
  testing_support::AddPart(session, u"Eigen.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  const Ref application = session.attach(kApplicationClass);
  const Ref configuration = GetRef(application, member::kSystemConfiguration);
  EXPECT_EQ(std::get<int32_t>(Get(configuration, member::kVersion)), 5);
  EXPECT_EQ(std::get<int32_t>(Get(configuration, member::kRelease)), 33);
  EXPECT_EQ(std::get<int32_t>(Get(configuration, member::kServicePack)), 0);
  const Ref document = ActiveDocument(application);
  const Ref open_body = Item(HybridBodies(Item(BodiesOf(PartOf(document)), 1)), 1);
  for (const bool keeps : {false, true}) {
    session.setDeviation(Deviation::kCopyKeepsSelection, keeps);
    SelectionAdd(SelectionOf(document), open_body);
    SelectionCopy(SelectionOf(document));
    EXPECT_EQ(std::get<int32_t>(Get(SelectionOf(document), member::kCount2)), keeps ? 1 : 0);
    SelectionClear(SelectionOf(document));
  }
}

// What a site's part options and CATIA's prompt do, each in a session that
// deviates so and in one that does not: every new part holds its main body,
// and a geometrical set only with the deviation; a paste lands in the part
// or in its main body; the status bar reads CATIA's prompt after each
// Selection call until the next put, or keeps the text put.
TEST(SimCheckMembersTest, NewPartsPastesAndThePromptFollowTheirDeviations) {
  for (const bool deviates : {false, true}) {
    const std::string with = deviates ? "with the deviations" : "without";
    Session session;
    testing_support::AddPart(session, u"Eigen.CATPart", {{u"AS_Platte", {u"Kontur"}}});
    session.setDeviation(Deviation::kNewPartGeometricalSet, deviates);
    session.setDeviation(Deviation::kPasteLandsMainBody, deviates);
    session.setDeviation(Deviation::kSelectionKeepsStatusBar, deviates);
    // New parts with a standard main body, on which pasteLands acts.
    session.application().setHybridDesignMode(false);
    const Ref application = session.attach(kApplicationClass);
    const Ref own = ActiveDocument(application);
    const Ref product = MakeProduct(application);
    const Ref added = PartOf(Add(Documents(application), document_kind::kPart));
    const Ref component = PartOf(ParentOf(ItemByName(product, u"Hilfe_Stifte")));
    for (const Ref& part : {added, component}) {
      EXPECT_EQ(Count(BodiesOf(part)), 1) << with;
      EXPECT_EQ(Name(MainBodyOf(part)), u"PartBody") << with;
      EXPECT_EQ(Count(HybridBodies(MainBodyOf(part))), 0) << with;
      EXPECT_EQ(Count(HybridBodies(part)), deviates ? 1 : 0) << with;
      if (deviates) {
        EXPECT_EQ(Name(Item(HybridBodies(part), 1)), u"Geometrical Set.1");
        EXPECT_EQ(Count(HybridShapes(Item(HybridBodies(part), 1))), 0);
      }
    }
    // A fixture's part: its first body is its main body.
    EXPECT_EQ(Name(MainBodyOf(PartOf(own))), u"AS_Platte") << with;

    SetStatusBar(application, u"Gliederwerk: eins");
    const auto status_after = [&](const std::function<void()>& call) {
      SetStatusBar(application, u"Gliederwerk: zwei");
      call();
      return StatusBar(application);
    };
    const std::u16string expected =
        deviates ? u"Gliederwerk: zwei" : u"Ein Objekt oder einen Befehl ausw\u00e4hlen";
    EXPECT_EQ(StatusBar(application), u"Gliederwerk: eins") << with;
    EXPECT_EQ(status_after([&] { SelectionClear(SelectionOf(own)); }), expected) << with;
    EXPECT_EQ(status_after([&] {
                SelectionAdd(SelectionOf(own),
                             Item(HybridBodies(Item(BodiesOf(PartOf(own)), 1)), 1));
              }),
              expected)
        << with;
    EXPECT_EQ(status_after([&] { SelectionCopy(SelectionOf(own)); }), expected) << with;
    EXPECT_EQ(status_after([&] { SelectionAdd(SelectionOf(product), added); }), expected) << with;
    EXPECT_EQ(status_after([&] { SelectionPaste(SelectionOf(product)); }), expected) << with;
    // Other calls leave it; a put replaces the prompt.
    SetStatusBar(application, u"Gliederwerk: drei");
    EXPECT_EQ(Count(BodiesOf(added)), 1);
    EXPECT_EQ(StatusBar(application), u"Gliederwerk: drei") << with;

    // The paste: directly in the part (beside no geometrical set), or in its
    // main body (beside the geometrical set directly in the part).
    const Ref landing = deviates ? HybridBodies(MainBodyOf(added)) : HybridBodies(added);
    ASSERT_EQ(Count(landing), 1) << with;
    EXPECT_EQ(Name(Item(landing, 1)), u"Kontur") << with;
    EXPECT_EQ(Count(HybridShapes(Item(landing, 1))), 1) << with;
  }
}

// With hybrid design on, a new part's main body is a hybrid body, which
// holds no open bodies: a paste lands directly in the part, also in a session
// whose pastes land in the main body.
TEST(SimCheckMembersTest, APasteBesideAHybridMainBodyLandsInThePart) {
  Session session;
  testing_support::AddPart(session, u"Eigen.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  session.setDeviation(Deviation::kPasteLandsMainBody);
  session.application().setHybridDesignMode(true);
  const Ref application = session.attach(kApplicationClass);
  const Ref own = ActiveDocument(application);
  const Ref added_document = Add(Documents(application), document_kind::kPart);
  const Ref added = PartOf(added_document);
  SelectionAdd(SelectionOf(own), Item(HybridBodies(Item(BodiesOf(PartOf(own)), 1)), 1));
  SelectionCopy(SelectionOf(own));
  SelectionAdd(SelectionOf(added_document), added);
  SelectionPaste(SelectionOf(added_document));
  EXPECT_FALSE(HybridBodies(MainBodyOf(added)));
  ASSERT_EQ(Count(HybridBodies(added)), 1);
  EXPECT_EQ(Name(Item(HybridBodies(added), 1)), u"Kontur");
}

// A point placed on another open body's point, its open body copied alone:
// pasted with every element (our model), or without the one whose input lay
// outside the copy; the selection afterwards holds what was pasted (our
// model), or the target. A new part holds no axis system.
TEST(SimCheckMembersTest, PointsOnPointsPasteAndTheSelectionFollowTheirDeviations) {
  for (const bool deviates : {false, true}) {
    const std::string with = deviates ? "with the deviations" : "without";
    Session session;
    session.setDeviation(Deviation::kPasteDropsExternal, deviates);
    session.setDeviation(Deviation::kPasteKeepsTarget, deviates);
    const Ref application = session.attach(kApplicationClass);
    const Ref source = Add(Documents(application), document_kind::kPart);
    const Ref part = PartOf(source);
    EXPECT_EQ(Count(AxisSystemsOf(part)), 0) << with;
    EXPECT_EQ(ErrorNumberOf([&] { Item(AxisSystemsOf(part), 1); }), hresult::kBadIndex) << with;
    const Ref factory = ShapeFactoryOf(part);
    const Ref base = AddItem(HybridBodies(part));
    const Ref base_point = AddPoint(factory, 1, 2, 3);
    AppendShape(base, base_point);
    const Ref linked = AddItem(HybridBodies(part));
    // One point on the other open body's point, one on its own open body's.
    const Ref outside = AddPointOn(factory, 1, 0, 0, ReferenceTo(part, base_point));
    EXPECT_EQ(Name(outside), u"Point.2") << with;
    const Ref inner = AddPoint(factory, 4, 5, 6);
    AppendShape(linked, outside);
    AppendShape(linked, inner);
    AppendShape(linked, AddPointOn(factory, 0, 1, 0, ReferenceTo(part, inner)));
    // Inputs are references to points.
    EXPECT_EQ(ErrorNumberOf([&] { AddPointOn(factory, 0, 0, 0, base_point); }),
              hresult::kTypeMismatch)
        << with;
    EXPECT_EQ(ErrorNumberOf([&] { ReferenceTo(part, base); }), hresult::kFail) << with;
    SelectionClear(SelectionOf(source));
    SelectionAdd(SelectionOf(source), linked);
    SelectionCopy(SelectionOf(source));

    const Ref target_document = Add(Documents(application), document_kind::kPart);
    const Ref target = PartOf(target_document);
    const Ref selection = SelectionOf(target_document);
    SelectionAdd(selection, target);
    SelectionPaste(selection);
    ASSERT_EQ(Count(HybridBodies(target)), 1) << with;
    EXPECT_EQ(Count(HybridShapes(Item(HybridBodies(target), 1))), deviates ? 2 : 3) << with;
    UpdatePart(target);
    EXPECT_EQ(Count(HybridShapes(Item(HybridBodies(target), 1))), deviates ? 2 : 3) << with;
    ASSERT_EQ(SelectionCount(selection), 1) << with;
    const auto& selected = dynamic_cast<sim::Document&>(*session.documents()[1]).selectedItems();
    ASSERT_EQ(selected.size(), 1u) << with;
    EXPECT_EQ(selected[0]->type(), deviates ? kind::kPart : kind::kHybridBody) << with;
  }
}

// A lookup that finds nothing is described as CATIA describes it: the
// method named, no reason; in German in a session that deviates so.
TEST(SimCheckMembersTest, FailedLookupsNameTheMethodOnly) {
  const auto description = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kFail);
      return ToUtf8(error.description());
    }
    ADD_FAILURE() << "no host error";
    return std::string();
  };
  for (const bool german : {false, true}) {
    Session session;
    testing_support::AddPart(session, u"Eigen.CATPart", {{u"AS_Platte", {u"Kontur"}}});
    session.setDeviation(Deviation::kGermanErrors, german);
    session.setDeviation(Deviation::kBadIndexFails);
    const Ref application = session.attach(kApplicationClass);
    const Ref product = MakeProduct(application);
    const Ref bodies = BodiesOf(PartOf(Item(Documents(application), u"Eigen.CATPart")));
    const std::string get_item =
        german ? "Die Methode GetItem ist fehlgeschlagen" : "The method GetItem failed";
    const std::string item =
        german ? "Die Methode Item ist fehlgeschlagen" : "The method Item failed";
    EXPECT_EQ(description([&] { ItemByName(product, u"Fehlt"); }), get_item);
    EXPECT_EQ(description([&] { Item(bodies, u"Fehlt"); }), item);
    EXPECT_EQ(description([&] { Item(bodies, 2); }), item);
    EXPECT_EQ(description([&] { Item(Documents(application), u"Fehlt.CATPart"); }), item);
  }
}

TEST(SimCheckMembersTest, FixtureLoadsAndDumpsDeviationsAndFileAlerts) {
  const std::string text = R"({
    "application": {"displayFileAlerts": false},
    "deviations": {"copy": "keepsSelection", "close": "keepsChildren"},
    "model": 2,
    "check": {"points": []}
  })";
  Session session;
  sim::LoadFixtureText(session, text, "fixture");
  EXPECT_TRUE(session.deviates(Deviation::kCopyKeepsSelection));
  EXPECT_TRUE(session.deviates(Deviation::kCloseKeepsChildren));
  EXPECT_FALSE(session.deviates(Deviation::kPasteOntoProduct));
  EXPECT_FALSE(session.application().displayFileAlerts());
  const auto dump = sim::DumpSession(session);
  EXPECT_EQ(dump["application"]["displayFileAlerts"], false);
  EXPECT_EQ(dump["deviations"].dump(), R"({"copy":"keepsSelection","close":"keepsChildren"})");
  Session again;
  sim::LoadFixtureText(again, dump.dump(), "dump");
  EXPECT_EQ(sim::DumpSession(again), dump);
  // A session like most has neither key in its dump.
  EXPECT_FALSE(sim::DumpSession(Session()).contains("deviations"));
  EXPECT_FALSE(sim::DumpSession(Session())["application"].contains("displayFileAlerts"));

  for (const auto& [bad, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"deviations": {"copy": "clears"}})",
            "deviations.copy: the one deviation of this row is \"keepsSelection\""},
           {R"({"deviations": {"kopie": "keepsSelection"}})", "deviations.kopie: unknown key"},
           {R"({"deviations": []})", "deviations: expected an object"},
           {R"({"check": 1})", "check: expected an object"},
           {R"({"deviations": {"statusBarAfterSelection": "prompted"}})",
            "deviations.statusBarAfterSelection: the one deviation of this row is \"kept\""},
           {R"({"deviations": {"selectionAfterPaste": "prompt"}})",
            "deviations.selectionAfterPaste: the one deviation of this row is \"target\""},
           {R"({"model": 3})", "model: expected 1 to 2"},
           {R"({"model": 0, "check": {}})", "model: expected 1 to 2"},
           {R"({"model": "2"})", "model: expected an integer"},
       }) {
    Session refused;
    try {
      sim::LoadFixtureText(refused, bad, "f.json");
      ADD_FAILURE() << bad;
    } catch (const sim::FixtureError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

// The two rows that model 2 took from the public record, as a fixture's
// model and deviations give them: a fixture of model 1 (a site check's
// report without "model") that names neither value of such a row found
// model 1's answer there, now that row's deviation; a former deviation's
// value names our model's answer now, in any fixture.
TEST(SimCheckMembersTest, AFixturesModelGivesTheRowsItDoesNotName) {
  const struct {
    const char* fixture;
    bool keeps_status;
    bool keeps_target;
  } cases[] = {
      {R"({})", false, false},
      {R"({"check": {}, "model": 2})", false, false},
      {R"({"check": {}})", true, true},
      {R"({"model": 1})", true, true},
      {R"({"check": {}, "deviations": {"statusBarAfterSelection": "prompt"}})", false, true},
      {R"({"check": {}, "deviations": {"selectionAfterPaste": "pasted", "copy": "keepsSelection"}})",
       true, false},
      {R"({"check": {}, "deviations": {"statusBarAfterSelection": "kept"}})", true, true},
      {R"({"deviations": {"statusBarAfterSelection": "prompt", "selectionAfterPaste": "pasted"}})",
       false, false},
      {R"({"deviations": {"selectionAfterPaste": "target"}})", false, true},
  };
  for (const auto& c : cases) {
    Session session;
    sim::LoadFixtureText(session, c.fixture, "fixture");
    EXPECT_EQ(session.deviates(Deviation::kSelectionKeepsStatusBar), c.keeps_status) << c.fixture;
    EXPECT_EQ(session.deviates(Deviation::kPasteKeepsTarget), c.keeps_target) << c.fixture;
    EXPECT_EQ(session.deviates(Deviation::kCopyKeepsSelection),
              std::string_view(c.fixture).find("keepsSelection") != std::string_view::npos)
        << c.fixture;
    // A dump names the deviations in today's words, and loads back alike.
    const auto dump = sim::DumpSession(session);
    Session again;
    sim::LoadFixtureText(again, dump.dump(), "dump");
    EXPECT_EQ(sim::DumpSession(again), dump) << c.fixture;
    EXPECT_EQ(again.deviates(Deviation::kSelectionKeepsStatusBar), c.keeps_status) << c.fixture;
    EXPECT_EQ(again.deviates(Deviation::kPasteKeepsTarget), c.keeps_target) << c.fixture;
  }
}

}  // namespace
