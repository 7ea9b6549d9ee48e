#include "convert/transfer.h"

#include <gtest/gtest.h>

#include "convert/context.h"
#include "convert/skeleton.h"
#include "convert/window_steps.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "run_fixture.h"

namespace convert {
namespace {

using host::sim::Session;
using testing_support::AddPart;
using testing_support::CallNames;
using testing_support::RunMain;
using Json = nlohmann::ordered_json;
using Children = std::vector<std::pair<std::string, std::vector<std::string>>>;

const Json& DocumentDump(const Json& dump, std::string_view name) {
  for (const auto& document : dump["documents"])
    if (document["name"] == name) return document;
  static const Json none;
  ADD_FAILURE() << "no document " << name;
  return none;
}

// The new product document's root product.
const Json& Root(const Json& dump) { return DocumentDump(dump, "Product1.CATProduct")["product"]; }

// Each part child under `component` with the elements pasted into it.
Children PartChildren(const Json& dump, const Json& component) {
  Children result;
  for (const auto& child : component["children"]) {
    std::vector<std::string> elements;
    const auto& part = DocumentDump(dump, child["document"].get<std::string>())["part"];
    for (const auto& open_body : part["openBodies"])
      for (const auto& element : open_body["elements"]) elements.push_back(element);
    result.emplace_back(child["partNumber"], elements);
  }
  return result;
}

Json Converted(Session& session) {
  EXPECT_EQ(RunMain(session).result.outcome, app::Outcome::kConverted);
  EXPECT_EQ(session.liveReferences(), 0);
  return host::sim::DumpSession(session);
}

TEST(TransferTest, PartWithoutBodiesStillFinishesProductAndView) {
  Session session;
  AddPart(session, u"Leer.CATPart", {});
  const Json dump = Converted(session);
  const auto calls = CallNames(session);
  ASSERT_GE(calls.size(), 7u);
  EXPECT_EQ(
      std::vector<std::string>(calls.end() - 7, calls.end()),
      (std::vector<std::string>{
          "Bodies.Count", "Application.RefreshDisplay", "Application.StatusBar", "Product.Update",
          "Application.ActiveWindow", "Window.ActiveViewer", "Viewer.Reframe"}));
  EXPECT_EQ(session.arrangeCalls(), std::vector<int32_t>{2});
  EXPECT_EQ(DocumentDump(dump, "Product1.CATProduct")["window"]["reframeCalls"], 1);
  for (const auto& side : Root(dump)["children"]) EXPECT_TRUE(side["children"].empty());
}

TEST(TransferTest, WindowCodeGoesOutOnceBetweenSkeletonAndFirstBody) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
  Converted(session);
  const auto calls = CallNames(session);
  const auto arrange = std::find(calls.begin(), calls.end(), "Windows.Arrange");
  ASSERT_NE(arrange, calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Windows.Arrange"), 1);
  EXPECT_EQ(*(arrange - 1), "Application.Windows");
  EXPECT_EQ(*(arrange - 2), "Products.AddNewComponent");  // the third side product
  EXPECT_EQ(*(arrange + 1), "PartDocument.Part");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Viewer.Reframe"), 1);
}

// The order of the open-body steps, each selection fetched anew.
TEST(TransferTest, OpenBodyStepsInOrder) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}, {u"Leer", {}}});
  Converted(session);
  const auto calls = CallNames(session);
  const auto first = std::find(calls.begin(), calls.end(), "Products.AddNewProduct");
  ASSERT_NE(first, calls.end());
  const std::vector<std::string> expected = {
      "Products.AddNewProduct",
      "Product.Products",
      "Body.HybridBodies",
      "HybridBodies.Item",
      "HybridBody.Name",
      "HybridBody.HybridShapes",  // the elements, read with the name
      "HybridShapes.Count",
      "PartDocument.Selection",
      "Selection.Clear",
      "PartDocument.Selection",
      "Body.HybridBodies",
      "HybridBodies.Item",
      "Selection.Add",
      "PartDocument.Selection",
      "Selection.Copy",
      "Application.StatusBar",  // the progress, before the new part child
      "Products.AddNewComponent",
      "Product.Parent",
      "ProductDocument.Selection",
      "Selection.Clear",
      "ProductDocument.Selection",
      "ProductDocument.GetItem",
      "Product.Parent",
      "PartDocument.Part",
      "Part.HybridBodies",  // what the new part holds before the paste
      "HybridBodies.Count",
      "Selection.Add",
      "Application.StatusBar",  // the progress again, before the paste
      "ProductDocument.Selection",
      "Selection.Paste",
      "ProductDocument.Selection",
      "Selection.Clear",
      "HybridBodies.Count",  // the check of the paste, on the same collection
      "HybridBodies.Item",
      "HybridBody.HybridShapes",
      "HybridShapes.Count",
      "Bodies.Item",  // the next body
  };
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
  // The open body is taken by position, in both lookups, and so is the pasted
  // one, the last of the part's open bodies.
  for (const size_t at : {3u, 11u, 33u}) {
    const auto& item = session.calls()[static_cast<size_t>(first - calls.begin()) + at];
    ASSERT_EQ(CallNames(session)[static_cast<size_t>(first - calls.begin()) + at],
              "HybridBodies.Item");
    ASSERT_EQ(item.args.size(), 1u);
    EXPECT_EQ(item.args[0], host::sim::CallArg(int32_t{1}));
  }
}

TEST(TransferTest, BodiesWithoutOpenBodiesAreSkippedWithoutHostChanges) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_Leer", {}}, {u"DS_B", {u"K"}}, {u"2.Leer", {}}});
  const Json dump = Converted(session);
  EXPECT_TRUE(Root(dump)["children"][0]["children"].empty());
  ASSERT_EQ(Root(dump)["children"][1]["children"].size(), 1u);
  EXPECT_EQ(Root(dump)["children"][1]["children"][0]["partNumber"], "DS_B");
  const auto calls = CallNames(session);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Products.AddNewProduct"), 1);
}

// What stays selected when the run is done. CATIA's Copy clears the
// selection, so after a run that copied anything the part document's
// selection is empty. The program's own clears stay as they are: on the part
// document's selection, one per open body before its copy, and for the last
// body's open bodies a second one after it.
TEST(TransferTest, SelectionStateAtTheEnd) {
  const struct {
    const char* name;
    std::initializer_list<testing_support::WantedBody> bodies;
    const char16_t* selected_before;  // a body the user left selected, or null
    Json part_selection;
    size_t part_clears;
  } cases[] = {
      {"the last body holds open bodies: its copies are cleared once more",
       {{u"AS_A", {u"K1"}}, {u"DS_B", {u"K2", u"K3"}}},
       nullptr,
       Json::array(),
       1u + 2u * 2u},
      {"the last body holds none: the last copy has cleared the selection",
       {{u"AS_A", {u"K1", u"K2"}}, {u"Leer", {}}},
       nullptr,
       Json::array(),
       2u},
      {"nothing copied: the user's selection stays",
       {{u"AS_Leer", {}}, {u"DS_Leer", {}}},
       u"DS_Leer",
       Json{"DS_Leer"},
       0u},
  };
  for (const auto& c : cases) {
    Session session;
    host::sim::PartDocument& part = AddPart(session, u"W.CATPart", c.bodies);
    if (c.selected_before != nullptr) {
      for (host::sim::Body* body : part.part().bodies().items())
        if (body->name() == c.selected_before) part.selection().add(*body);
    }
    const Json dump = Converted(session);
    EXPECT_EQ(DocumentDump(dump, "W.CATPart")["selection"], c.part_selection) << c.name;
    EXPECT_TRUE(DocumentDump(dump, "Product1.CATProduct")["selection"].empty()) << c.name;
    const auto calls = CallNames(session);
    size_t part_clears = 0;
    for (size_t i = 1; i < calls.size(); ++i)
      part_clears += calls[i] == "Selection.Clear" && calls[i - 1] == "PartDocument.Selection";
    EXPECT_EQ(part_clears, c.part_clears) << c.name;
  }
}

// Two open bodies of one name in one body are still two open bodies: each is
// copied once, into a part child of its own.
TEST(TransferTest, OpenBodiesOfTheSameNameAreEachCopied) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K", u"K", u"K "}}});
  const Json dump = Converted(session);
  const Json& component = Root(dump)["children"][0]["children"][0];
  EXPECT_EQ(PartChildren(dump, component), (Children{{"AS_A_K", {"K.Element"}},
                                                     {"AS_A_K_2", {"K.Element"}},
                                                     {"AS_A_K_3", {"K .Element"}}}));
}

TEST(TransferTest, CoincidingPartChildNamesStayUnique) {
  const struct {
    const char* title;
    std::u16string part;
    std::initializer_list<testing_support::WantedBody> bodies;
    Children expected;  // all part children in creation order, over all components
  } cases[] = {
      {"two bodies with the same trimmed name",
       u"W.CATPart",
       {{u" AS_P", {u"K"}}, {u"AS_P ", {u"K"}}},
       {{"AS_P_K", {"K.Element"}}, {"AS_P_K_2", {"K.Element"}}}},
      {"pieces that join to the same text",
       u"W.CATPart",
       {{u"A_B", {u"C"}}, {u"A", {u"B_C"}}},
       {{"A_B_C", {"C.Element"}}, {"A_B_C_2", {"B_C.Element"}}}},
      {"a part child named like the root product",
       u"X_Y.CATPart",
       {{u"X", {u"Y"}}},
       {{"X_Y_2", {"Y.Element"}}}},
      {"a part child named like a component",
       u"W.CATPart",
       {{u"A", {u"B"}}, {u"A_B", {u"C"}}},
       {{"A_B", {"B.Element"}}, {"A_B_C", {"C.Element"}}}},
      {"a component named before a part child of its name",
       u"W.CATPart",
       {{u"A_B", {u"C"}}, {u"A", {u"B"}}},
       {{"A_B_C", {"C.Element"}}, {"A_B_2", {"B.Element"}}}},
      {"a part child named like a later suffix",
       u"W.CATPart",
       {{u"A", {u"B", u"B", u"B_2"}}},
       {{"A_B", {"B.Element"}}, {"A_B_2", {"B.Element"}}, {"A_B_2_2", {"B_2.Element"}}}},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, c.part, c.bodies);
    const Json dump = Converted(session);
    Children all;
    for (const auto& side : Root(dump)["children"])
      for (const auto& component : side["children"])
        for (auto& child : PartChildren(dump, component)) all.push_back(std::move(child));
    EXPECT_EQ(all, c.expected) << c.title;
  }
}

// Each body component under its side product, with its part children: side,
// component and part children by part number, in tree order.
using Components = std::vector<std::tuple<std::string, std::string, std::vector<std::string>>>;
Components ComponentsOf(const Json& dump) {
  Components result;
  for (const auto& side : Root(dump)["children"])
    for (const auto& component : side["children"]) {
      std::vector<std::string> children;
      for (const auto& child : component["children"]) children.push_back(child["partNumber"]);
      result.emplace_back(side["partNumber"], component["partNumber"], std::move(children));
    }
  return result;
}

// A component whose body's name is taken in the new product gets the first
// free suffix, as part children do; its part children keep the body's name.
// The simulated CATIA refuses a part number that its assembly holds already,
// so each case is also a whole run that CATIA takes.
TEST(TransferTest, ComponentsWhosePartNumberIsTakenGetTheFirstFreeSuffix) {
  const struct {
    const char* title;
    std::u16string part;
    std::initializer_list<testing_support::WantedBody> bodies;
    Components expected;
  } cases[] = {
      {"two bodies AS_Platte on one side",
       u"W.CATPart",
       {{u"AS_Platte", {u"Kontur"}}, {u"AS_Platte", {u"Kontur", u"Bohrung"}}},
       {{"Auswerferseite", "AS_Platte", {"AS_Platte_Kontur"}},
        {"Auswerferseite", "AS_Platte_2", {"AS_Platte_Kontur_2", "AS_Platte_Bohrung"}}}},
      {"bodies named like the side products",
       u"W.CATPart",
       {{u"Sonstiges", {u"Rest"}}, {u"Auswerferseite", {u"Rand"}}, {u"D\u00fcsenseite", {u"Kern"}}},
       {{"Sonstiges", "Sonstiges_2", {"Sonstiges_Rest"}},
        {"Sonstiges", "Auswerferseite_2", {"Auswerferseite_Rand"}},
        {"Sonstiges", "D\u00fcsenseite_2", {"D\u00fcsenseite_Kern"}}}},
      {"a body named like the part, and one like its suffix",
       u"Werkzeug.CATPart",
       {{u"Werkzeug", {u"Form"}}, {u"Werkzeug_2", {u"Form"}}},
       {{"Sonstiges", "Werkzeug_2", {"Werkzeug_Form"}},
        {"Sonstiges", "Werkzeug_2_2", {"Werkzeug_2_Form"}}}},
      {"a body named like an earlier part child",
       u"W.CATPart",
       {{u"AS_A", {u"K"}}, {u"AS_A_K", {u"L"}}},
       {{"Auswerferseite", "AS_A", {"AS_A_K"}}, {"Auswerferseite", "AS_A_K_2", {"AS_A_K_L"}}}},
      {"a part named like a side product, with a body of that name too",
       u"Sonstiges.CATPart",
       {{u"Sonstiges", {u"Rest"}}, {u"AS_Sonstiges", {u"Rest"}}},
       {{"Auswerferseite", "AS_Sonstiges", {"AS_Sonstiges_Rest"}},
        {"Sonstiges_2", "Sonstiges_3", {"Sonstiges_Rest"}}}},
      {"three bodies of one name between one named like a suffix",
       u"W.CATPart",
       {{u"DS_E", {u"K"}}, {u"DS_E_2", {u"L"}}, {u"DS_E", {u"M"}}},
       {{"D\u00fcsenseite", "DS_E", {"DS_E_K"}},
        {"D\u00fcsenseite", "DS_E_2", {"DS_E_2_L"}},
        {"D\u00fcsenseite", "DS_E_3", {"DS_E_M"}}}},
      {"two bodies whose names differ only in letter case",
       u"W.CATPart",
       {{u"AS_Platte", {u"Kontur"}}, {u"AS_PLATTE", {u"Kontur"}}},
       {{"Auswerferseite", "AS_Platte", {"AS_Platte_Kontur"}},
        {"Auswerferseite", "AS_PLATTE", {"AS_PLATTE_Kontur"}}}},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, c.part, c.bodies);
    const Json dump = Converted(session);
    EXPECT_EQ(ComponentsOf(dump), c.expected) << c.title;
  }
}

// FinishView reframes the window of the new product document, which
// Documents.Add made active, not the part's; Windows.Arrange arranges every
// open window, and the documents that AddNewComponent makes have none.
TEST(TransferTest, TheNewProductsWindowIsReframedAndEveryWindowArranged) {
  Session session;
  session.addOtherDocument(u"Zeichnung.CATDrawing", u"DrawingDocument");
  session.closeWindow(session.addOtherDocument(u"Versteckt.CATDrawing", u"DrawingDocument"));
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
  const Json dump = Converted(session);
  const Json arranged = {{"arrangement", kArrangeTiledVertical}, {"reframeCalls", 0}};
  const Json reframed = {{"arrangement", kArrangeTiledVertical}, {"reframeCalls", 1}};
  std::vector<std::pair<std::string, Json>> windows;
  for (const auto& document : dump["documents"])
    windows.emplace_back(document["name"], document["window"]);
  EXPECT_EQ(windows, (std::vector<std::pair<std::string, Json>>{
                         {"Zeichnung.CATDrawing", arranged},
                         {"Versteckt.CATDrawing", nullptr},
                         {"W.CATPart", arranged},
                         {"Product1.CATProduct", reframed},
                         {"Auswerferseite.CATProduct", nullptr},
                         {"D\u00fcsenseite.CATProduct", nullptr},
                         {"Sonstiges.CATProduct", nullptr},
                         {"AS_A_K.CATPart", nullptr},
                     }));
}

TEST(TransferTest, NamesAreTrimmedOfSpacesOnly) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"   AS_Platte", {u"Kontur   "}}, {u"\tAS_Tab", {u"K"}}});
  const Json dump = Converted(session);
  const Json& ejector = Root(dump)["children"][0];
  ASSERT_EQ(ejector["children"].size(), 1u);
  EXPECT_EQ(ejector["children"][0]["partNumber"], "AS_Platte");
  EXPECT_EQ(PartChildren(dump, ejector["children"][0]),
            (Children{{"AS_Platte_Kontur", {"Kontur   .Element"}}}));
  const Json& other = Root(dump)["children"][2];
  ASSERT_EQ(other["children"].size(), 1u);
  EXPECT_EQ(other["children"][0]["partNumber"], "\tAS_Tab");
}

TEST(TransferTest, BaseNameWithoutExactExtensionStillConverts) {
  const struct {
    std::u16string document;
    std::string root;
  } cases[] = {{u"Werkzeug.catpart", "Werkzeug"},
               {u"Werkzeug.CATPART", "Werkzeug"},
               {u"Werkzeug", "Werkzeug"},
               {u".CATPart", ""}};
  for (const auto& c : cases) {
    Session session;
    AddPart(session, c.document, {{u"AS_A", {u"K"}}});
    const Json dump = Converted(session);
    EXPECT_EQ(Root(dump)["partNumber"], c.root);
    EXPECT_EQ(Root(dump)["children"].size(), 3u);
  }
}

TEST(TransferTest, FailureInFinishViewComesAfterACompleteConversion) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
  session.addFault({host::sim::Fault::Kind::kError, u"ActiveViewer", 1, -1, u"kein Fenster", 0});
  const auto run = RunMain(session);
  EXPECT_EQ(run.result.outcome, app::Outcome::kFailed);
  const Json dump = host::sim::DumpSession(session);
  EXPECT_EQ(PartChildren(dump, Root(dump)["children"][0]["children"][0]),
            (Children{{"AS_A_K", {"K.Element"}}}));
  EXPECT_EQ(CallNames(session).end()[-3], "Product.Update");
}

// While the stages run, the program holds only the context's references.
TEST(TransferTest, OnlyTheContextHoldsReferencesBetweenStages) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K1", u"K2"}}, {u"Leer", {}}});
  {
    ConversionContext context;
    context.application = session.attach(host::kApplicationClass);
    context.partDocument =
        host::As(host::ActiveDocument(context.application), host::kind::kPartDocument);
    const auto held = [&context] {
      int64_t count = 0;
      for (const host::Ref* field :
           {&context.application, &context.partDocument, &context.productDocument,
            &context.rootProduct, &context.ejectorSide, &context.nozzleSide, &context.otherSide,
            &context.componentProducts, &context.bodies, &context.currentBody, &context.rootParent})
        count += static_cast<bool>(*field);
      return count;
    };
    BuildSkeleton(context);
    EXPECT_EQ(session.liveReferences(), held());
    EXPECT_EQ(held(), 7);
    PrepareWindows(context);
    EXPECT_EQ(session.liveReferences(), held());
    TransferBodies(context);
    EXPECT_EQ(session.liveReferences(), held());
    EXPECT_EQ(held(), 11);
    EXPECT_EQ(context.partChildName, u"AS_A_K2");  // nothing is reset at the end
    EXPECT_EQ(host::Name(context.currentBody), u"Leer");
  }
  EXPECT_EQ(session.liveReferences(), 0);
}

TEST(TransferTest, FindPasteTargetReachesThePartOfThePartChild) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_A", {u"K"}}});
  Converted(session);
  ConversionContext context;
  context.application = session.attach(host::kApplicationClass);
  context.productDocument =
      host::Item(host::Documents(context.application), u"Product1.CATProduct");
  const host::Ref part = FindPasteTarget(context.productDocument, u"AS_A_K");
  EXPECT_EQ(host::TypeNameOf(part), u"Part");
  EXPECT_EQ(host::Name(host::ParentOf(part)), u"AS_A_K.CATPart");
  EXPECT_THROW(FindPasteTarget(context.productDocument, u"AS_A_k"), host::Error);
}

}  // namespace
}  // namespace convert
