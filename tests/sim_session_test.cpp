/*
 * Drives the simulated CATIA session through the reference-based calls of the host layer, then
 * checks the outcome through the returned references, the session's own C++ objects and its call
 * log. A typical test fills a Session with documents, attaches to get the application reference
 * and walks from there to parts, bodies, products, selections or windows. Expected failures are
 * caught and compared by error number, often followed by a check that the refused call changed
 * nothing. Sessions are declared before the references taken from them, so the references are
 * released first. Table-driven tests build a new session for each row, so no clipboard, log or
 * document carries over.
 */
#include "host/sim/session.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <variant>

#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"
#include "host/sim/fixture.h"
#include "host/sim/objects.h"
#include "host/text.h"
#include "host_error_number.h"
#include "session_builder.h"

namespace {

using namespace host;
using host::sim::Document;
using host::sim::DumpSession;
using host::sim::Fault;
using host::sim::HybridBody;
using host::sim::PartDocument;
using host::sim::Product;
using host::sim::ProductDocument;
using host::sim::Session;

using testing_support::AddPart;

using testing_support::ErrorNumberOf;

TEST(SimAttachTest, AnswersAsComDoes) {
  Session session;
  EXPECT_EQ(ErrorNumberOf([&] { session.attach(u"Catia.Application"); }),
            static_cast<int32_t>(0x800401F3));
  {
    // The inner scope ends the life of this reference: the count is 1 while `application` is held
    // and must be 0 after the brace. The type name query in between leaves no reference behind.
    const Ref application = session.attach(kApplicationClass);
    EXPECT_EQ(TypeNameOf(application), u"Application");
    EXPECT_EQ(session.liveReferences(), 1);
  }
  EXPECT_EQ(session.liveReferences(), 0);
  // The class name is the right one this time, so the failure comes from the stopped application
  // alone, and its number differs from the one for an unknown class.
  session.setRunning(false);
  EXPECT_EQ(ErrorNumberOf([&] { session.attach(kApplicationClass); }),
            static_cast<int32_t>(0x800401E3));
}

TEST(SimObjectsTest, ConversionsFollowTypeAndBaseTypes) {
  Session session;
  AddPart(session, u"Werkzeug.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  const Ref document = ActiveDocument(session.attach(kApplicationClass));
  // A part document converts to its own type and to each of its base types, up to the most general
  // object.
  for (auto kind : {kind::kPartDocument, kind::kDocument, kind::kAnyObject})
    EXPECT_NO_THROW(As(document, kind)) << ToUtf8(kind);
  // Three ways to miss: a sibling document type, the type of an object the document merely
  // contains, and the right name in lower case. The last shows that type names are compared by
  // exact case.
  for (std::u16string_view kind :
       {kind::kProductDocument, kind::kPart, std::u16string_view(u"partdocument")})
    EXPECT_EQ(ErrorNumberOf([&] { As(document, kind); }), hresult::kNoInterface);
  // A null reference fails with its own number, not with the one for a missing type, whereas
  // asking for its type name is allowed and gives "Nothing".
  EXPECT_EQ(ErrorNumberOf([&] { As(Ref(), kind::kAnyObject); }), hresult::kPointer);
  EXPECT_EQ(TypeNameOf(Ref()), u"Nothing");
}

TEST(SimObjectsTest, UnknownMembersAndBadArgumentsAreHostErrors) {
  Session session;
  AddPart(session, u"Werkzeug.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  const Ref application = session.attach(kApplicationClass);
  const Ref bodies = BodiesOf(PartOf(ActiveDocument(application)));
  // `bodies` is the collection, not a body. HybridBodies is a member of a single body, so the
  // collection does not know the name.
  EXPECT_EQ(ErrorNumberOf([&] { HybridBodies(bodies); }), hresult::kUnknownName);
  // Stops the test here if the log is empty, since back() on an empty container is undefined.
  ASSERT_FALSE(session.calls().empty());
  EXPECT_EQ(session.calls().back().member, u"HybridBodies");  // the failing call is logged
  // Positions start at 1 and the fixture has one body, so 0 and 2 are the nearest values on either
  // side of the valid range.
  EXPECT_EQ(ErrorNumberOf([&] { Item(bodies, 0); }), hresult::kBadIndex);
  EXPECT_EQ(ErrorNumberOf([&] { Item(bodies, 2); }), hresult::kBadIndex);
  // A put of an unknown member fails with the same number as the read above.
  EXPECT_EQ(ErrorNumberOf([&] { SetProductName(bodies, u"x"); }), hresult::kUnknownName);
  EXPECT_EQ(ErrorNumberOf([&] { Name(Ref()); }), hresult::kPointer);
}

TEST(SimObjectsTest, OpenBodiesByPositionAndFirstByName) {
  Session session;
  // Two open bodies share the name "Kontur", so a lookup by name has to choose between them, while
  // positions 1 and 2 still tell them apart.
  AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur", u"Kontur", u"Bohrung"}}});
  const Ref body = Item(BodiesOf(PartOf(ActiveDocument(session.attach(kApplicationClass)))), 1);
  const Ref open_bodies = HybridBodies(body);
  EXPECT_EQ(Count(open_bodies), 3);
  // Compares object identity, not names: both are called "Kontur" and must still be two objects.
  EXPECT_EQ(Item(open_bodies, 2).get() == Item(open_bodies, 1).get(), false);
  EXPECT_EQ(Item(open_bodies, u"Kontur").get(), Item(open_bodies, 1).get());
  EXPECT_EQ(Name(Item(open_bodies, 3)), u"Bohrung");
  // Names are matched by exact case. A name that is not found gives kFail, unlike a position out
  // of range, which gives kBadIndex.
  EXPECT_EQ(ErrorNumberOf([&] { Item(open_bodies, u"kontur"); }), hresult::kFail);
}

TEST(SimObjectsTest, GetItemFindsFirstInTreeOrderAndParentsLeadToThePart) {
  Session session;
  AddPart(session, u"W.CATPart", {});
  const Ref application = session.attach(kApplicationClass);
  const Ref document = As(Add(Documents(application), u"Product"), kind::kProductDocument);
  const Ref root = RootProductOf(document);
  SetProductName(root, u"W");
  const Ref sides = ChildProducts(root);
  const Ref side = AddProductChild(sides, u"Product", u"Side");
  // This X lies two levels below the root. With the second X added below, the tree order is W,
  // Side, X, X_P, X. A search level by level would meet the second X first, so finding `component`
  // shows that the lookup goes down each branch before the next.
  const Ref component = AddComponent(ChildProducts(side), u"X");
  // A second X right under the root comes later in tree order than Side/X.
  AddComponent(sides, u"X");
  AddProductChild(ChildProducts(component), u"Part", u"X_P");

  EXPECT_EQ(ItemByName(document, u"X").get(), component.get());
  EXPECT_EQ(ItemByName(document, u"W").get(), root.get());
  // A product with a document of its own has that document as its parent. The component further
  // down has none, and its parent is the Products collection that holds it.
  EXPECT_EQ(ParentOf(root).get(), document.get());
  // The part child is found by its part number, and its parent is the document made for it, named
  // after that number with the extension added.
  const Ref reference = ItemByName(document, u"X_P");
  const Ref part_document = ParentOf(reference);
  EXPECT_EQ(TypeNameOf(part_document), u"PartDocument");
  EXPECT_EQ(Name(part_document), u"X_P.CATPart");
  EXPECT_EQ(TypeNameOf(PartOf(part_document)), u"Part");
  EXPECT_EQ(TypeNameOf(ParentOf(component)), u"Products");
  EXPECT_EQ(ErrorNumberOf([&] { ItemByName(document, u"x_p"); }), hresult::kFail);
  // The side product's own document sees only its own tree.
  const Ref side_document = ParentOf(side);
  EXPECT_EQ(Name(side_document), u"Side.CATProduct");
  EXPECT_EQ(ErrorNumberOf([&] { ItemByName(side_document, u"W"); }), hresult::kFail);
}

// A session built in code may hold a product whose way up loops; the lookup
// by name passes over it and ends.
TEST(SimObjectsTest, GetItemEndsWhereTheWayUpLoops) {
  Session session;
  ProductDocument& document = session.addProductDocument(u"P.CATProduct");
  Product& outer = session.make<Product>(u"A", &document);
  Product& inner = session.make<Product>(u"B", &document);
  // Each addChild also sets the child's parent. After the three calls the way up from A goes to B
  // and back to A, so neither of the two ever reaches the root.
  document.root().addChild(outer);
  outer.addChild(inner);
  inner.addChild(outer);  // A's parent is B now, and B's is A
  // Reaching the end of these lookups is part of the test: a walk up without a stop for loops
  // would hang here instead of failing.
  EXPECT_EQ(session.findProduct(document.root(), u"A"), nullptr);
  EXPECT_EQ(session.findProduct(document.root(), u"B"), nullptr);
  // The root is not part of the loop and is still found, under the number taken from its
  // document's name.
  EXPECT_EQ(session.findProduct(document.root(), u"P"), &document.root());
}

TEST(SimSelectionTest, CopyPastesADeepCopyIntoTheSelectedPart) {
  Session session;
  PartDocument& source = AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  // Adding a document directly on the session does not make it active: ActiveDocument below still
  // gives W.CATPart, the source of the copy.
  PartDocument& target = session.addPartDocument(u"Ziel.CATPart");
  const Ref application = session.attach(kApplicationClass);
  const Ref document = ActiveDocument(application);
  const Ref open_body = Item(HybridBodies(Item(BodiesOf(PartOf(document)), 1)), 1);

  // Copy with an empty selection is refused, so the later paste can rest only on the second,
  // successful Copy.
  EXPECT_EQ(ErrorNumberOf([&] { SelectionCopy(SelectionOf(document)); }), hresult::kFail);
  SelectionAdd(SelectionOf(document), As(open_body, kind::kAnyObject));
  EXPECT_EQ(SelectionOf(document).get(), SelectionOf(document).get());  // one persistent selection
  SelectionCopy(SelectionOf(document));
  // Changes the source between Copy and Paste. If the clipboard held a pointer to the open body
  // instead of a copy of its content, "später" would show up in the pasted body.
  source.part().bodies().items()[0]->hybridBodies().items()[0]->elements().push_back(u"später");

  // Holds the Documents collection. The target document itself is picked from it by name on the
  // next line.
  const Ref target_document = Documents(application);
  const Ref target_part = PartOf(Item(target_document, u"Ziel.CATPart"));
  const Ref selection = SelectionOf(document);
  // Clearing the selection leaves the clipboard alone, and so does the refused paste after it: the
  // paste into `target_part` still finds the copy.
  SelectionClear(selection);
  EXPECT_EQ(ErrorNumberOf([&] { SelectionPaste(selection); }), hresult::kFail);  // no target
  SelectionAdd(selection, target_part);
  SelectionPaste(selection);
  // Guards the access to the first item below, which would be undefined on an empty list.
  ASSERT_EQ(target.part().hybridBodies().items().size(), 1u);
  const HybridBody& pasted = *target.part().hybridBodies().items()[0];
  EXPECT_EQ(pasted.name(), u"Kontur");
  // The cast is needed because elements() cannot be called on a const body; nothing is written
  // through it. The one expected element is what the source held when Copy ran.
  EXPECT_EQ(const_cast<HybridBody&>(pasted).elements(),
            std::vector<std::u16string>{u"Kontur.Element"});
}

// Paste takes what Copy put on the clipboard into exactly one selected part;
// anything else is refused, and no part changes.
TEST(SimSelectionTest, PasteRefusesAnythingButOnePartAndACopy) {
  const struct {
    const char* name;
    bool copied;
    // Taken from the front of the `targets` array below, so the value must lie between 0 and 2.
    int targets;  // parts selected
    bool refused;
  } cases[] = {
      {"one part, something copied", true, 1, false},
      {"nothing copied", false, 1, true},
      {"two parts", true, 2, true},
      {"no part", true, 0, true},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur"}}});
    PartDocument& first = session.addPartDocument(u"Erstes.CATPart");
    PartDocument& second = session.addPartDocument(u"Zweites.CATPart");
    const Ref application = session.attach(kApplicationClass);
    const Ref document = ActiveDocument(application);
    if (c.copied) {
      SelectionAdd(
          SelectionOf(document),
          As(Item(HybridBodies(Item(BodiesOf(PartOf(document)), 1)), 1), kind::kAnyObject));
      SelectionCopy(SelectionOf(document));
      // The copied open body has to leave the selection, or it would count beside the parts and
      // the accepted row would no longer have exactly one target.
      SelectionClear(SelectionOf(document));
    }
    const Ref selection = SelectionOf(document);
    const std::u16string_view targets[] = {u"Erstes.CATPart", u"Zweites.CATPart"};
    for (int i = 0; i < c.targets; ++i)
      SelectionAdd(selection, PartOf(Item(Documents(application), targets[i])));
    if (c.refused) {
      EXPECT_EQ(ErrorNumberOf([&] { SelectionPaste(selection); }), hresult::kFail) << c.name;
    } else {
      SelectionPaste(selection);
    }
    // An accepted paste adds one open body to the first part. The second part stays empty in each
    // row, also when both are selected, so a refused paste does not fill one of the two before
    // failing.
    EXPECT_EQ(first.part().hybridBodies().items().size(), c.refused ? 0u : 1u) << c.name;
    EXPECT_TRUE(second.part().hybridBodies().items().empty()) << c.name;
  }
}

// Paste's one target is a part: a product or an open body (or a body, or a
// document) selected alone is refused, with the copy on the clipboard, and no
// part changes.
TEST(SimSelectionTest, PasteRefusesATargetThatIsNoPart) {
  const struct {
    const char* name;
    // A function instead of a reference, because each row's objects exist only once that row's
    // session has been built.
    std::function<Ref(const Ref& application)> target;
  } cases[] = {
      {"a root product",
       [](const Ref& application) {
         return RootProductOf(Item(Documents(application), u"Baugruppe.CATProduct"));
       }},
      {"a component",
       [](const Ref& application) {
         const Ref root = RootProductOf(Item(Documents(application), u"Baugruppe.CATProduct"));
         return AddComponent(ChildProducts(root), u"Komponente");
       }},
      {"an open body",
       [](const Ref& application) {
         // Takes the second open body, while the first is the one copied, so the target is not the
         // copied object itself.
         return Item(HybridBodies(Item(BodiesOf(PartOf(ActiveDocument(application))), 1)), 2);
       }},
      {"a body",
       [](const Ref& application) {
         return Item(BodiesOf(PartOf(ActiveDocument(application))), 1);
       }},
      {"a part document", [](const Ref& application) { return ActiveDocument(application); }},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur", u"Bohrung"}}});
    session.addPartDocument(u"Ziel.CATPart");
    session.addProductDocument(u"Baugruppe.CATProduct");
    const Ref application = session.attach(kApplicationClass);
    const Ref document = ActiveDocument(application);
    // Resolved before the state is recorded below: the component row adds a component to the
    // assembly, and that change must not be counted against the paste.
    const Ref target = As(c.target(application), kind::kAnyObject);
    SelectionAdd(SelectionOf(document),
                 As(Item(HybridBodies(Item(BodiesOf(PartOf(document)), 1)), 1), kind::kAnyObject));
    SelectionCopy(SelectionOf(document));
    SelectionClear(SelectionOf(document));
    SelectionAdd(SelectionOf(document), target);
    // The tree of documents alone is compared, as the rule checked here is that no document's
    // content changes.
    const auto before = host::sim::DumpSession(session)["documents"];
    EXPECT_EQ(ErrorNumberOf([&] { SelectionPaste(SelectionOf(document)); }), hresult::kFail)
        << c.name;
    EXPECT_EQ(host::sim::DumpSession(session)["documents"], before) << c.name;
  }
}

// Clear empties the whole selection, however much it holds.
TEST(SimSelectionTest, ClearEmptiesALargerSelection) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur", u"Bohrung"}}, {u"DS_Platte", {}}});
  const Ref application = session.attach(kApplicationClass);
  const Ref document = ActiveDocument(application);
  const Ref bodies = BodiesOf(PartOf(document));
  const Ref open_bodies = HybridBodies(Item(bodies, 1));
  const Ref selection = SelectionOf(document);
  // Four entries of three kinds and from different depths: two open bodies, the second body and
  // the part. A Clear that handled one entry or one kind would leave a rest.
  SelectionAdd(selection, As(Item(open_bodies, 1), kind::kAnyObject));
  SelectionAdd(selection, As(Item(open_bodies, 2), kind::kAnyObject));
  SelectionAdd(selection, As(Item(bodies, 2), kind::kAnyObject));
  SelectionAdd(selection, As(PartOf(document), kind::kAnyObject));
  ASSERT_EQ(Count(selection), 4);
  SelectionClear(selection);
  // Fetches the selection anew, so the count comes from the document's selection and not just from
  // the reference that was cleared.
  EXPECT_EQ(Count(SelectionOf(document)), 0);
  EXPECT_EQ(ErrorNumberOf([&] { SelectionCopy(selection); }), hresult::kFail);  // nothing left
}

// Documents.Add: each new document, of either kind, becomes the active one.
TEST(SimDocumentsTest, AddMakesTheNewDocumentActive) {
  Session session;
  AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur"}}});
  const Ref application = session.attach(kApplicationClass);
  // "Product" comes twice, with a part in between. The second one must be a new document as well,
  // not the earlier product made active again.
  for (const std::u16string_view kind : {u"Product", u"Part", u"Product"}) {
    const Ref before = ActiveDocument(application);
    const Ref added = Add(Documents(application), kind);
    EXPECT_NE(added.get(), before.get()) << ToUtf8(kind);
    EXPECT_EQ(ActiveDocument(application).get(), added.get()) << ToUtf8(kind);
  }
  // The fixture's part and the three added documents.
  EXPECT_EQ(Count(Documents(application)), 4);
}

// HybridDesignMode decides, at each call, whether Bodies.Add and the main
// body of a new part (Documents.Add, AddNewComponent) are hybrid bodies, whose
// HybridBodies answers Nothing; a put on the controller changes it for the
// calls that follow. Each round starts with one value and puts the other.
TEST(SimHybridDesignTest, NewBodiesFollowTheModeAtTheirCall) {
  for (const bool first : {true, false}) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"AS_Platte", {u"Kontur"}}});
    session.application().setHybridDesignMode(first);
    const Ref application = session.attach(kApplicationClass);
    // Taken once, before further documents are added. Documents.Add changes the active document,
    // but this reference stays with the fixture's part, so its first item remains the fixture's
    // body.
    const Ref bodies = BodiesOf(PartOf(ActiveDocument(application)));
    const Ref products = ChildProducts(RootProductOf(Add(Documents(application), u"Product")));
    // Whether each way of making a body makes a hybrid one, and the fixture's
    // body stays standard either way.
    const auto made = [&](std::u16string_view number) {
      // Collects one letter for each body in a fixed order: Bodies.Add, the main body from
      // Documents.Add, the main body from AddNewComponent, the fixture's body. 'y' stands for
      // hybrid. Where HybridBodies is asked, a null reference means hybrid, hence the 'n' for a
      // reference that is set.
      std::string hybrid;
      const Ref added = AddItem(bodies);
      hybrid += HybridBodies(added) ? 'n' : 'y';
      const Ref new_part = PartOf(Add(Documents(application), u"Part"));
      hybrid += HybridBodies(MainBodyOf(new_part)) ? 'n' : 'y';
      // The number has to differ between the two rounds (T1, T2): it must be unique in the
      // assembly, and it names the document looked up next.
      AddProductChild(products, u"Part", number);
      const Document* child = session.findDocument(std::u16string(number) + u".CATPart");
      const auto* child_part = dynamic_cast<const PartDocument*>(child);
      // Returns a text that matches neither expected string, so a missing child shows up as a
      // failed comparison instead of a null dereference.
      if (child_part == nullptr) return std::string("no part child");
      // Asks the simulated body directly, since this document is found through the session and not
      // through a reference. The cast is needed because part() cannot be called on a const
      // document.
      hybrid += const_cast<PartDocument*>(child_part)->part().mainBody()->hybrid() ? 'y' : 'n';
      hybrid += HybridBodies(Item(bodies, 1)) ? 'n' : 'y';
      return hybrid;
    };
    // Starting with the mode on gives "yyyn", and after the put of false "nnnn". The fourth letter
    // stays 'n' in both rounds, as a change of mode does not touch a body that already exists.
    const std::string expect_first = first ? "yyyn" : "nnnn";
    const std::string expect_then = first ? "nnnn" : "yyyn";
    EXPECT_EQ(made(u"T1"), expect_first) << first;
    const Ref controller =
        SettingControllerOf(application, setting_controller::kPartInfrastructure);
    const std::array<Value, 1> put{Value(!first)};
    controller->invoke(member::kHybridDesignMode, CallKind::kPut, put, Answer::kDropped);
    // Reads the value back through the controller, to show that the put took effect before the
    // second round relies on it.
    EXPECT_EQ(std::get<bool>(SettingValue(controller, member::kHybridDesignMode)), !first);
    EXPECT_EQ(made(u"T2"), expect_then) << first;
    // The fixture's body still has its one open body after both rounds.
    EXPECT_EQ(Count(HybridBodies(Item(bodies, 1))), 1) << first;
  }
}

// A result the caller drops is not handed out: the call does its work, and
// no reference is taken for it.
TEST(SimObjectsTest, ADroppedResultLeavesNoReference) {
  Session session;
  AddPart(session, u"W.CATPart", {});
  const Ref application = session.attach(kApplicationClass);
  const Ref root =
      RootProductOf(As(Add(Documents(application), u"Product"), kind::kProductDocument));
  const Ref products = ChildProducts(root);
  // The baseline is taken once the references needed below are held, so each further one would
  // show as a difference.
  const int64_t held = session.liveReferences();
  const Ref dropped = AddProductChild(products, u"Part", u"Teil_Kontur", Answer::kDropped);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(session.liveReferences(), held);
  // The same rule at the level of invoke: a dropped get answers with the empty alternative of
  // Value, not with a reference set to null.
  const Value answer =
      application->invoke(member::kDocuments, CallKind::kGet, {}, Answer::kDropped);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(answer));
  EXPECT_EQ(session.liveReferences(), held);
  // The component was made all the same.
  EXPECT_EQ(Count(products), 1);
  EXPECT_NE(session.findDocument(u"Teil_Kontur.CATPart"), nullptr);
}

TEST(SimFaultTest, FailsTheChosenCallAndLogsIt) {
  const struct {
    // With no member named, each call counts towards `call`; with one named, only calls of that
    // member do.
    std::optional<std::u16string> member;
    int64_t call;
    // One round of the loop below logs five calls: ActiveDocument, Name, Part, Bodies, Count. The
    // first Name is therefore entry 2, and the second is entry 5 + 2 = 7.
    size_t failing_position;  // 1-based position in the log
  } cases[] = {
      {std::nullopt, 1, 1},
      {std::nullopt, 3, 3},
      {u"Name", 1, 2},
      {u"Name", 2, 7},
  };
  for (const auto& c : cases) {
    Session session;
    AddPart(session, u"W.CATPart", {{u"A", {}}, {u"B", {}}});
    session.addFault({Fault::Kind::kError, c.member, c.call, -5, u"kaputt", 0});
    // Stands outside the try block: attach is not a logged call, so even a fault set for call 1
    // first strikes at ActiveDocument.
    const Ref application = session.attach(kApplicationClass);
    int32_t number = 0;
    std::u16string description;
    try {
      // Three rounds make up to 15 calls, more than the latest fault position in the table needs.
      for (int round = 0; round < 3; ++round) {
        const Ref document = ActiveDocument(application);
        Name(document);
        Count(BodiesOf(PartOf(document)));
      }
    } catch (const Error& error) {
      number = error.number();
      description = error.description();
    }
    EXPECT_EQ(number, -5);
    EXPECT_EQ(description, u"kaputt");
    // The failing call is the last entry: it is logged itself, and nothing runs after it.
    EXPECT_EQ(session.calls().size(), c.failing_position);
    // The references to the document, part and bodies are released while the error unwinds the
    // loop.
    EXPECT_EQ(session.liveReferences(), 1);  // only `application`
  }
}

// Records the command lines it is asked to start and answers 4711, 4712, ...;
// refuses those that begin with "kaputt", as a starter refuses a program that
// cannot be started.
class RecordingStarter final : public host::sim::ProcessStarter {
 public:
  int32_t start(const std::u16string& command_line) override {
    // Thrown before anything is recorded, so a refused line neither appears in `started` nor uses
    // up a number.
    if (command_line.starts_with(u"kaputt")) throw Error(-7, u"nicht startbar: " + command_line);
    started.push_back(command_line);
    // The size is read after the push, so the first start gives 4710 + 1 = 4711.
    return 4710 + static_cast<int32_t>(started.size());
  }
  std::vector<std::u16string> started;
};

// The launcher macro's call: CATIA.SystemService.ExecuteBackgroundProcessus.
Value StartInBackground(const Ref& application, std::u16string_view command_line) {
  // Keeps the service's reference alive until the second call has returned; it is released with
  // this local. std::get below throws if the answer is no reference.
  const Value service =
      application->invoke(member::kSystemService, CallKind::kGet, {}, Answer::kUsed);
  const Value args[] = {std::u16string(command_line)};
  return std::get<Ref>(service)->invoke(member::kExecuteBackgroundProcessus, CallKind::kMethod,
                                        args, Answer::kUsed);
}

TEST(SimSystemServiceTest, StartsTheWholeCommandLineThroughTheStarterAndLogsIt) {
  // Quotes, spaces and an umlaut in one line: it must reach the starter and the log as a single
  // unchanged argument, not split at the spaces.
  const std::u16string quoted = u"\"C:\\Program Files\\Gliederwerk Prüfung\\Gliederwerk.exe\"";
  Session session;
  RecordingStarter starter;
  session.setProcessStarter(&starter);
  const Ref application = session.attach(kApplicationClass);
  EXPECT_EQ(std::get<int32_t>(StartInBackground(application, quoted)), 4711);
  EXPECT_EQ(starter.started, std::vector<std::u16string>{quoted});
  // The starter's own error comes through with its number, -7, and is not replaced by a general
  // one.
  EXPECT_EQ(ErrorNumberOf([&] { StartInBackground(application, u"kaputt.exe"); }), -7);
  EXPECT_EQ(starter.started.size(), 1u);
  // Each start logs two calls, the get of SystemService and the method on it. The refused start is
  // logged like the first, which makes four.
  ASSERT_EQ(session.calls().size(), 4u);
  EXPECT_EQ(session.calls()[0].member, u"SystemService");
  EXPECT_EQ(session.calls()[1].on, u"SystemService");
  EXPECT_EQ(session.calls()[1].member, u"ExecuteBackgroundProcessus");
  EXPECT_EQ(session.calls()[1].args, std::vector<host::sim::CallArg>{quoted});
  EXPECT_EQ(session.liveReferences(), 1);  // only `application`
}

TEST(SimSystemServiceTest, ASessionWithoutStarterStartsNothing) {
  Session session;
  const Ref application = session.attach(kApplicationClass);
  // Getting the service still works without a starter. The second call is the one that fails,
  // which is why two entries are logged.
  EXPECT_EQ(ErrorNumberOf([&] { StartInBackground(application, u"notepad.exe"); }), hresult::kFail);
  EXPECT_EQ(session.calls().size(), 2u);  // the failing call is logged
}

// A product structure as a conversion leaves it, beside a product document of
// its own and the part: Product1.CATProduct with the root "Werkzeug", its
// product "Seite" in Seite.CATProduct, there a component "Platte" (a local
// reference of that document) with a part child "Platte_Kontur".
struct Assembly {
  // The two documents outside the assembly come first; Documents.Add then makes the product
  // document that becomes the assembly.
  explicit Assembly(Session& session) {
    AddPart(session, u"Teil.CATPart", {});
    session.addProductDocument(u"Fremd.CATProduct");
    application = session.attach(kApplicationClass);
    document = As(Add(Documents(application), u"Product"), kind::kProductDocument);
    root = RootProductOf(document);
    SetProductName(root, u"Werkzeug");
    // AddProductChild gives its child a document of its own, AddComponent does not. The cases
    // below depend on this difference.
    side = AddProductChild(ChildProducts(root), u"Product", u"Seite");
    component = AddComponent(ChildProducts(side), u"Platte");
    AddProductChild(ChildProducts(component), u"Part", u"Platte_Kontur");
  }
  // These references point into the session passed to the constructor, so the session must outlive
  // the Assembly.
  Ref application, document, root, side, component;
};

// A part number is unique within its assembly: a call that would give one
// that another product of the assembly holds fails as the host's methods
// fail and changes nothing. The one exception: two local components in
// different documents. Numbers outside the assembly do not count.
TEST(SimPartNumberTest, CallsRefuseANumberTheAssemblyHolds) {
  const struct {
    const char* name;
    std::function<void(const Assembly&)> call;
    // The number that the error's description must name. Read in refused rows only.
    std::u16string number;
    bool refused;
  } cases[] = {
      {"a second component of one number in one document",
       [](const Assembly& a) { AddComponent(ChildProducts(a.side), u"Platte"); }, u"Platte", true},
      {"a local component of that number in another document",
       [](const Assembly& a) { AddComponent(ChildProducts(a.root), u"Platte"); }, u"Platte", false},
      {"a component named like the root",
       [](const Assembly& a) { AddComponent(ChildProducts(a.side), u"Werkzeug"); }, u"Werkzeug",
       true},
      {"a component named like a product with a document of its own",
       [](const Assembly& a) { AddComponent(ChildProducts(a.root), u"Seite"); }, u"Seite", true},
      {"a component named like a part child",
       [](const Assembly& a) { AddComponent(ChildProducts(a.root), u"Platte_Kontur"); },
       u"Platte_Kontur", true},
      {"a part child named like a component",
       [](const Assembly& a) { AddProductChild(ChildProducts(a.component), u"Part", u"Platte"); },
       u"Platte", true},
      {"a product document named like the root",
       [](const Assembly& a) { AddProductChild(ChildProducts(a.root), u"Product", u"Werkzeug"); },
       u"Werkzeug", true},
      {"a number held only outside the assembly",
       [](const Assembly& a) {
         // "Fremd" and "Teil" belong to documents open in the same session but not under the root
         // "Werkzeug", so both calls go through.
         AddComponent(ChildProducts(a.side), u"Fremd");
         AddProductChild(ChildProducts(a.component), u"Part", u"Teil");
       },
       u"", false},
      {"a number in another letter case",
       [](const Assembly& a) { AddComponent(ChildProducts(a.side), u"platte"); }, u"", false},
      {"a component renamed to a side's number",
       [](const Assembly& a) { SetProductName(a.component, u"Seite"); }, u"Seite", true},
      {"a component renamed to its own number",
       [](const Assembly& a) { SetProductName(a.component, u"Platte"); }, u"", false},
      {"the root renamed to a part child's number",
       [](const Assembly& a) { SetProductName(a.root, u"Platte_Kontur"); }, u"Platte_Kontur", true},
  };
  for (const auto& c : cases) {
    Session session;
    const Assembly assembly(session);
    // Recorded after the assembly is built, so a difference found later can come only from the
    // row's call.
    const auto before = DumpSession(session);
    if (!c.refused) {
      EXPECT_NO_THROW(c.call(assembly)) << c.name;
      continue;
    }
    try {
      c.call(assembly);
      // Records the failure without leaving the loop, so the comparison of the state below still
      // runs for this row.
      ADD_FAILURE() << "accepted: " << c.name;
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kFail) << c.name;
      // The spaces on both sides make the whole number match: "Platte" is not found inside
      // "Platte_Kontur".
      EXPECT_NE(error.description().find(u" " + c.number + u" "), std::u16string::npos)
          << c.name << ": " << ToUtf8(error.description());
    }
    EXPECT_EQ(DumpSession(session), before) << c.name;
  }
}

// A fixture may hold two products of one number in one assembly, as a file
// loaded from disk can; only a call that would add a third refuses.
TEST(SimPartNumberTest, AFixtureMayHoldDuplicatesButACallMayNotAddOne) {
  Session session;
  host::sim::LoadFixtureText(session, R"({"documents": [
      {"name": "P.CATProduct", "type": "ProductDocument",
       "product": {"children": [{"partNumber": "K"}, {"partNumber": "K"}]}}]})",
                             "f.json");
  const Ref application = session.attach(kApplicationClass);
  const Ref root = RootProductOf(ActiveDocument(application));
  EXPECT_EQ(Count(ChildProducts(root)), 2);
  EXPECT_EQ(ErrorNumberOf([&] { AddComponent(ChildProducts(root), u"K"); }), hresult::kFail);
  // Renaming is held to the same rule as adding: the root may not take a number its children hold,
  // and the last check shows that it is still "P", the name of its document.
  EXPECT_EQ(ErrorNumberOf([&] { SetProductName(root, u"K"); }), hresult::kFail);
  EXPECT_EQ(Count(ChildProducts(root)), 2);
  EXPECT_EQ(dynamic_cast<Product&>(*root.get()).partNumber(), u"P");
}

// Documents.Add opens a window for its new document, and both become
// active; AddNewComponent's documents get none. Windows counts the open
// windows, ActiveWindow is the active document's.
TEST(SimWindowTest, DocumentsAddOpensTheActiveWindow) {
  Session session;
  // Added first, so the drawing's window is entry 0 and the part's is entry 1 in the session's
  // list, which the indexes below rely on.
  session.addOtherDocument(u"Z.CATDrawing", u"DrawingDocument");
  AddPart(session, u"W.CATPart", {});
  const Ref application = session.attach(kApplicationClass);
  const Ref windows = Windows(application);
  EXPECT_EQ(Count(windows), 2);
  const Ref part_window = ActiveWindow(application);
  ASSERT_EQ(session.windows().size(), 2u);
  EXPECT_EQ(part_window.get(), session.windows()[1]);
  EXPECT_EQ(&session.windows()[1]->document(), session.activeDocument());

  const Ref document = Add(Documents(application), u"Product");
  EXPECT_EQ(Count(windows), 3);
  const Ref product_window = ActiveWindow(application);
  EXPECT_NE(product_window.get(), part_window.get());
  EXPECT_EQ(ActiveDocument(application).get(), document.get());
  // The window gives the document under its own static type. The cast to the common base makes the
  // pointer comparable with the one in the reference.
  EXPECT_EQ(static_cast<host::Object*>(&session.activeWindow()->document()), document.get());
  // The viewer belongs to its window: a reframe counts on that window alone.
  FinishViewer(ViewerOf(product_window));
  EXPECT_EQ(session.activeWindow()->reframeCalls(), 1);
  EXPECT_EQ(session.windows()[1]->reframeCalls(), 0);

  // One child of each kind, part and product. Both get documents, yet the number of windows and
  // the active window stay as they were.
  AddProductChild(ChildProducts(RootProductOf(document)), u"Part", u"T");
  AddProductChild(ChildProducts(RootProductOf(document)), u"Product", u"U");
  EXPECT_EQ(Count(windows), 3);
  EXPECT_EQ(ActiveWindow(application).get(), product_window.get());
}

// An active document without a window has no active window.
TEST(SimWindowTest, ActiveWindowFailsWhenTheActiveDocumentHasNone) {
  Session session;
  PartDocument& part = AddPart(session, u"W.CATPart", {});
  // The product document's window stays open, so one window is left after the part's is closed.
  // ActiveWindow must still fail and not fall back to that one.
  session.addProductDocument(u"P.CATProduct");
  // Closes the window but not the document: the part stays the active document, now without a
  // window.
  session.closeWindow(part);
  const Ref application = session.attach(kApplicationClass);
  EXPECT_EQ(Count(Windows(application)), 1);
  EXPECT_EQ(ErrorNumberOf([&] { ActiveWindow(application); }), hresult::kFail);
}

}  // namespace
