#include "host/com/interface_cache.h"

#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/com/bstr.h"
#include "host/com/dispatch_object.h"
#include "host/com/tests/fakes.h"
#include "host/error.h"
#include "host/members.h"
#include "host/operations.h"

// The binding's shared knowledge of interfaces, seen through the wrappers that
// use it: counted on a fake server whose interfaces give the same member names
// different DISPIDs, as CATIA's do. The tests name the members called, not
// their DISPIDs: each served object names a DISPID by its own interface.
namespace host::com {
namespace {

using testing::FakeDispatch;
using testing::FakeFunc;
using testing::FakeTypeInfo;
using testing::InvokeCall;
using Result = FakeFunc::Result;

// A dual interface: the dispatch half that IDispatch::GetTypeInfo gives lists
// the members, inherited ones first; the interface half names the base.
struct Dual {
  Dual(const std::u16string& name, FakeTypeInfo& dispatch_base, FakeTypeInfo& base)
      : dispatch(name, TKIND_DISPATCH, TYPEFLAG_FDUAL),
        vtable(name, TKIND_INTERFACE, TYPEFLAG_FDUAL) {
    dispatch.bases = {&dispatch_base};
    dispatch.other_half = &vtable;
    vtable.bases = {&base};
    vtable.other_half = &dispatch;
  }
  Dual(const std::u16string& name, FakeTypeInfo& dispatch_base, Dual& base)
      : Dual(name, dispatch_base, base.vtable) {}

  // Lists `own` after the members inherited from `base`.
  void declare(const Dual* base, const std::vector<FakeFunc>& own) {
    if (base != nullptr) dispatch.funcs = base->dispatch.funcs;
    dispatch.funcs.insert(dispatch.funcs.end(), own.begin(), own.end());
  }

  FakeTypeInfo dispatch;
  FakeTypeInfo vtable;
};

// Members as an interface declares them; Own gives them their DISPIDs.
FakeFunc Text(const char16_t* name) { return {name}; }
FakeFunc Number(const char16_t* name) {
  return {name, MEMBERID_NIL, INVOKE_PROPERTYGET, Result::kNumber};
}
FakeFunc Object(const char16_t* name) {
  return {name, MEMBERID_NIL, INVOKE_PROPERTYGET, Result::kObject};
}
FakeFunc Typed(const char16_t* name, Dual& type, INVOKEKIND kind = INVOKE_PROPERTYGET) {
  return {name, MEMBERID_NIL, kind, Result::kInterface, &type.dispatch};
}

// The members an interface declares itself, with DISPIDs of a block of its
// own: `block` times a hundred, and up.
std::vector<FakeFunc> Own(MEMBERID block, std::vector<FakeFunc> funcs) {
  for (size_t i = 0; i < funcs.size(); ++i)
    funcs[i].id = block * 100 + static_cast<MEMBERID>(i) + 1;
  return funcs;
}

// One object of the fake server: it knows the names of its type's members and
// answers their DISPIDs, and fails every other DISPID, as a server does.
struct Served {
  FakeDispatch fake;
  const FakeTypeInfo* type = nullptr;
  std::map<DISPID, FakeFunc> funcs;
  // What an object member answers, by DISPID; Item answers the one at its
  // index.
  std::map<DISPID, std::vector<IDispatch*>> objects;
  int32_t count = 0;  // what a number member answers

  // The members of `info` and of its bases: a dual interface's dispatch half
  // lists them all, any other interface its own.
  void collect(const FakeTypeInfo& info) {
    for (const FakeFunc& func : info.funcs) {
      funcs.emplace(func.id, func);
      fake.members.emplace(func.name, func.id);
    }
    if (info.kind() != TKIND_INTERFACE) return;
    for (const FakeTypeInfo* base : info.bases) {
      collect(base->other_half != nullptr ? *base->other_half : *base);
    }
  }

  // The objects that the member `member` answers with.
  std::vector<IDispatch*>& objectsOf(const std::u16string& member) {
    return objects[fake.members.at(member)];
  }
  const std::vector<IDispatch*>& objectsOf(const std::u16string& member) const {
    return objects.at(fake.members.at(member));
  }

  HRESULT answer(const InvokeCall& call, VARIANT* result) const {
    const auto func = funcs.find(call.dispid);
    if (func == funcs.end()) return DISP_E_MEMBERNOTFOUND;
    if (result == nullptr) return S_OK;
    switch (func->second.result) {
      case Result::kText:
        V_BSTR(result) = MakeBstr(func->second.name).release();
        V_VT(result) = VT_BSTR;
        return S_OK;
      case Result::kNumber:
        V_I4(result) = count;
        V_VT(result) = VT_I4;
        return S_OK;
      case Result::kObject:
      case Result::kInterface:
        break;
    }
    const std::vector<IDispatch*>& answers = objects.at(call.dispid);
    const size_t index = call.args.empty() ? 0 : static_cast<size_t>(V_I4(&call.args[0]) - 1);
    IDispatch* object = answers.at(index);
    object->AddRef();
    V_DISPATCH(result) = object;
    V_VT(result) = VT_DISPATCH;
    return S_OK;
  }
};

// The members that `served` was called for, in order, named by its own
// interface; a DISPID the interface lacks shows as "?".
std::vector<std::u16string> CalledMembers(const Served& served) {
  std::vector<std::u16string> members;
  for (const InvokeCall& call : served.fake.calls) {
    const auto func = served.funcs.find(call.dispid);
    members.push_back(func != served.funcs.end() ? func->second.name : u"?");
  }
  return members;
}

class InterfaceCacheTest : public ::testing::Test {
 protected:
  InterfaceCacheTest() {
    idispatch_.bases = {&unknown_};
    collection_.declare(nullptr, Own(1, {Number(u"Count")}));
    documents_.declare(&collection_, Own(2, {Typed(u"Item", document_, INVOKE_FUNC)}));
    document_.declare(nullptr, Own(3, {Text(u"Name")}));
    part_document_.declare(&document_, Own(4, {Typed(u"Part", part_), Object(u"Product")}));
    product_document_.declare(&document_, Own(5, {Object(u"Product")}));
    part_.declare(nullptr, Own(6, {Text(u"Name"), Typed(u"Bodies", bodies_)}));
    bodies_.declare(&collection_, Own(7, {Typed(u"Item", body_, INVOKE_FUNC)}));
    body_.declare(nullptr, Own(8, {Text(u"Name"), Typed(u"HybridBodies", hybrid_bodies_),
                                   Object(u"Parent")}));
    hybrid_bodies_.declare(&collection_, Own(9, {Typed(u"Item", hybrid_body_, INVOKE_FUNC)}));
    hybrid_body_.declare(nullptr, Own(10, {Text(u"Name")}));
    sheets_.declare(&collection_, {});
    // A type made at run time: an interface, not dual, deriving from
    // Document's interface half, with a member of its own.
    drawing_document_.bases = {&document_.vtable};
    drawing_document_.funcs = Own(11, {Typed(u"Sheets", sheets_)});
  }

  ~InterfaceCacheTest() override {
    // Every reference the binding took is given back, and every description.
    for (const Served& served : served_) EXPECT_EQ(served.fake.references, 0);
    for (const FakeTypeInfo* info : types()) {
      EXPECT_EQ(info->references, 0);
      EXPECT_EQ(info->open_attrs, 0);
      EXPECT_EQ(info->open_funcs, 0);
    }
  }

  std::vector<FakeTypeInfo*> types() {
    std::vector<FakeTypeInfo*> all{&unknown_, &idispatch_, &drawing_document_};
    for (Dual* dual :
         {&any_object_, &collection_, &documents_, &document_, &part_document_, &product_document_,
          &part_, &bodies_, &body_, &hybrid_bodies_, &hybrid_body_, &sheets_}) {
      all.push_back(&dual->dispatch);
      all.push_back(&dual->vtable);
    }
    return all;
  }

  // A new object whose type information is `type`.
  Served& make(Dual& type) { return make(type.dispatch); }
  Served& make(FakeTypeInfo& type) {
    Served& served = served_.emplace_back();
    served.type = &type;
    served.fake.type_info = &type;
    served.collect(type);
    const Served* self = &served;
    served.fake.handler = [self](const InvokeCall& call, VARIANT* result, EXCEPINFO*) {
      return self->answer(call, result);
    };
    return served;
  }

  // A collection of `type` holding `count` new objects of `item`, answered by
  // its member Item.
  Served& makeCollection(Dual& type, Dual& item, int count) {
    Served& collection = make(type);
    std::vector<IDispatch*>& items = collection.objectsOf(u"Item");
    for (int i = 0; i < count; ++i) items.push_back(&make(item).fake);
    collection.count = count;
    return collection;
  }

  Served& servedOf(IDispatch* object) {
    for (Served& served : served_) {
      if (static_cast<IDispatch*>(&served.fake) == object) return served;
    }
    throw std::logic_error("not served here");
  }

  // Every name asked of GetIDsOfNames on the objects of `type`, in order.
  std::vector<std::u16string> lookedUp(const Dual& type) const { return lookedUp(type.dispatch); }
  std::vector<std::u16string> lookedUp(const FakeTypeInfo& type) const {
    std::vector<std::u16string> names;
    for (const Served& served : served_) {
      if (served.type != &type) continue;
      names.insert(names.end(), served.fake.looked_up.begin(), served.fake.looked_up.end());
    }
    return names;
  }

  // The calls made on all type information so far.
  int typeInfoCalls() {
    int calls = 0;
    for (const FakeTypeInfo* info : types()) calls += info->calls;
    return calls;
  }

  FakeTypeInfo unknown_{u"IUnknown", TKIND_INTERFACE};
  FakeTypeInfo idispatch_{u"IDispatch", TKIND_INTERFACE};
  Dual any_object_{u"AnyObject", idispatch_, idispatch_};
  Dual collection_{u"Collection", idispatch_, any_object_};
  Dual documents_{u"Documents", idispatch_, collection_};
  Dual document_{u"Document", idispatch_, any_object_};
  Dual part_document_{u"PartDocument", idispatch_, document_};
  Dual product_document_{u"ProductDocument", idispatch_, document_};
  Dual part_{u"Part", idispatch_, any_object_};
  Dual bodies_{u"Bodies", idispatch_, collection_};
  Dual body_{u"Body", idispatch_, any_object_};
  Dual hybrid_bodies_{u"HybridBodies", idispatch_, collection_};
  Dual hybrid_body_{u"HybridBody", idispatch_, any_object_};
  Dual sheets_{u"Sheets", idispatch_, collection_};
  FakeTypeInfo drawing_document_{u"DrawingDocument", TKIND_INTERFACE};
  std::deque<Served> served_;
};

// A part of `bodies` bodies with two open bodies each, walked as the
// conversion walks it: every object fetched anew from its collection, so each
// call is on a new wrapper.
void WalkPart(IDispatch* part) {
  const Ref root = DispatchObject::Wrap(part);
  const int32_t bodies = host::Count(host::BodiesOf(root));
  for (int32_t i = 1; i <= bodies; ++i) {
    const Ref body = host::Item(host::BodiesOf(root), i);
    host::Name(body);
    const int32_t open_bodies = host::Count(host::HybridBodies(body));
    for (int32_t k = 1; k <= open_bodies; ++k) host::Name(host::Item(host::HybridBodies(body), k));
  }
}

class PartWalkTest : public InterfaceCacheTest {
 protected:
  Served& makePart(int bodies) {
    Served& part = make(part_);
    Served& collection = makeCollection(bodies_, body_, bodies);
    part.objectsOf(u"Bodies") = {&collection.fake};
    for (IDispatch* body : collection.objectsOf(u"Item")) {
      servedOf(body).objectsOf(u"HybridBodies") = {
          &makeCollection(hybrid_bodies_, hybrid_body_, 2).fake};
    }
    return part;
  }
};

TEST_F(PartWalkTest, OneNameLookupPerInterfaceAndMemberForAllItsObjects) {
  WalkPart(&makePart(4).fake);
  EXPECT_EQ(lookedUp(part_), (std::vector<std::u16string>{u"Bodies"}));
  EXPECT_EQ(lookedUp(bodies_), (std::vector<std::u16string>{u"Count", u"Item"}));
  EXPECT_EQ(lookedUp(body_), (std::vector<std::u16string>{u"Name", u"HybridBodies"}));
  EXPECT_EQ(lookedUp(hybrid_bodies_), (std::vector<std::u16string>{u"Count", u"Item"}));
  EXPECT_EQ(lookedUp(hybrid_body_), (std::vector<std::u16string>{u"Name"}));
  // Only the part, which no call gave, was asked for its type; every other
  // object's interface is what the call that gave it declares.
  for (const Served& served : served_) {
    EXPECT_EQ(served.fake.type_info_requests, served.type == &part_.dispatch ? 1 : 0);
  }
}

TEST_F(PartWalkTest, SameNameOnTwoInterfacesKeepsEachInterfacesDispid) {
  Served& part = makePart(2);
  WalkPart(&part.fake);
  // Item and Name have other DISPIDs on each interface, and each object is
  // called with its own interface's; Count is inherited from Collection by
  // both collections and keeps Collection's.
  for (const Served& served : served_) {
    const std::vector<std::u16string> members = CalledMembers(served);
    if (served.type == &bodies_.dispatch || served.type == &hybrid_bodies_.dispatch) {
      EXPECT_EQ(members, (std::vector<std::u16string>{u"Count", u"Item", u"Item"}));
    } else if (served.type == &body_.dispatch) {
      EXPECT_EQ(members, (std::vector<std::u16string>{u"Name", u"HybridBodies", u"HybridBodies",
                                                      u"HybridBodies"}));
    } else if (served.type == &hybrid_body_.dispatch) {
      EXPECT_EQ(members, (std::vector<std::u16string>{u"Name"}));
    } else {
      EXPECT_EQ(members, (std::vector<std::u16string>{u"Bodies", u"Bodies", u"Bodies"}));
    }
  }
}

TEST_F(PartWalkTest, TypeInformationIsReadOncePerRunWhateverTheNumberOfObjects) {
  // Each walk attaches anew, with a cache of its own.
  int calls = typeInfoCalls();
  WalkPart(&makePart(2).fake);
  const int small = typeInfoCalls() - calls;
  calls = typeInfoCalls();
  WalkPart(&makePart(12).fake);
  const int large = typeInfoCalls() - calls;
  EXPECT_GT(small, 0);
  EXPECT_EQ(large, small);
}

TEST_F(InterfaceCacheTest, GenericResultIsAskedForItsTypeOncePerObject) {
  Served& bodies = makeCollection(bodies_, body_, 3);
  std::vector<Served*> parents;
  for (IDispatch* body : bodies.objectsOf(u"Item")) {
    parents.push_back(&make(part_));
    servedOf(body).objectsOf(u"Parent") = {&parents.back()->fake};
  }
  {
    const Ref collection = DispatchObject::Wrap(&bodies.fake);
    int calls = 0;
    for (int32_t i = 1; i <= 3; ++i) {
      // Body.Parent declares a generic object.
      const Ref parent = host::ParentOf(host::Item(collection, i));
      EXPECT_TRUE(parent->isA(kind::kPart));
      host::Name(parent);
      host::Name(parent);
      EXPECT_EQ(parent->typeName(), u"Part");
      EXPECT_FALSE(parent->isA(kind::kBody));
      // The same type information again is known without a call on it.
      if (i == 1) calls = typeInfoCalls();
      EXPECT_EQ(typeInfoCalls(), calls);
    }
  }
  for (const Served* parent : parents) EXPECT_EQ(parent->fake.type_info_requests, 1);
  EXPECT_EQ(lookedUp(part_), (std::vector<std::u16string>{u"Name"}));
  for (IDispatch* body : bodies.objectsOf(u"Item"))
    EXPECT_EQ(servedOf(body).fake.type_info_requests, 0);
}

// A generic result that is an object a wrapper holds already, its type known,
// is that object: the run's product document, reached again as the root
// product's Parent for every open body, is asked for its type once. Once no
// wrapper holds it, its pointer may stand for another object and is asked
// again.
TEST_F(InterfaceCacheTest, GenericResultHeldElsewhereIsNotAskedAgain) {
  Served& bodies = makeCollection(bodies_, body_, 3);
  Served& part = make(part_);
  for (IDispatch* body : bodies.objectsOf(u"Item"))
    servedOf(body).objectsOf(u"Parent") = {&part.fake};
  {
    const Ref collection = DispatchObject::Wrap(&bodies.fake);
    {
      const Ref held = host::ParentOf(host::Item(collection, 1));
      EXPECT_TRUE(held->isA(kind::kPart));
      for (int32_t i = 2; i <= 3; ++i) {
        const Ref parent = host::ParentOf(host::Item(collection, i));
        EXPECT_TRUE(parent->isA(kind::kPart));
        EXPECT_EQ(parent->typeName(), u"Part");
        host::Name(parent);
      }
      EXPECT_EQ(part.fake.type_info_requests, 1);
    }
    const Ref again = host::ParentOf(host::Item(collection, 2));
    EXPECT_TRUE(again->isA(kind::kPart));
    EXPECT_EQ(part.fake.type_info_requests, 2);
  }
  EXPECT_EQ(part.fake.references, 0);
}

TEST_F(InterfaceCacheTest, ConversionsAreAnsweredFromTheDeclaredInterface) {
  Served& bodies = makeCollection(bodies_, body_, 6);
  const Ref collection = DispatchObject::Wrap(&bodies.fake);
  int calls = 0;
  for (int32_t i = 1; i <= 6; ++i) {
    const Ref body = host::Item(collection, i);
    EXPECT_TRUE(body->isA(kind::kBody));
    EXPECT_TRUE(body->isA(kind::kAnyObject));
    EXPECT_TRUE(body->isA(u"IDispatch"));
    // The bases are walked for the first body only.
    if (i == 1) calls = typeInfoCalls();
    EXPECT_EQ(typeInfoCalls(), calls);
  }
  for (IDispatch* body : bodies.objectsOf(u"Item"))
    EXPECT_EQ(servedOf(body).fake.type_info_requests, 0);

  // What the declared interface does not say, the object's own type tells.
  const Ref second = host::Item(collection, 2);
  EXPECT_FALSE(second->isA(kind::kPart));
  EXPECT_FALSE(second->isA(kind::kHybridBody));
  EXPECT_EQ(servedOf(bodies.objectsOf(u"Item")[1]).fake.type_info_requests, 1);
  // A declared interface may be a base of the object's own: only the object
  // names its type.
  const Ref third = host::Item(collection, 3);
  EXPECT_EQ(third->typeName(), u"Body");
  EXPECT_EQ(third->typeName(), u"Body");
  EXPECT_EQ(servedOf(bodies.objectsOf(u"Item")[2]).fake.type_info_requests, 1);
}

TEST_F(InterfaceCacheTest, MemberOfADerivedInterfaceAsksForTheObjectsOwnType) {
  Served& documents = make(documents_);
  Served* docs[] = {&make(part_document_), &make(product_document_), &make(part_document_),
                    &make(part_document_), &make(part_document_)};
  for (Served* doc : docs) documents.objectsOf(u"Item").push_back(&doc->fake);
  Served& part = make(part_);
  Served& product = make(body_);  // any object will do for Product's answer
  for (Served* doc : docs) {
    if (doc->type == &part_document_.dispatch) doc->objectsOf(u"Part") = {&part.fake};
    doc->objectsOf(u"Product") = {&product.fake};
  }
  {
    const Ref collection = DispatchObject::Wrap(&documents.fake);
    // Documents.Item declares a Document: Name is the Document's own.
    const Ref first = host::Item(collection, 1);
    host::Name(first);
    EXPECT_EQ(docs[0]->fake.type_info_requests, 0);
    // Part is not: the first object asked for it tells its own type.
    EXPECT_TRUE(host::As(host::PartOf(first), kind::kPart));
    EXPECT_EQ(docs[0]->fake.type_info_requests, 1);

    // Product is a member of both document kinds, with two DISPIDs.
    host::RootProductOf(host::Item(collection, 2));
    const Ref third = host::Item(collection, 3);
    host::RootProductOf(third);
    host::PartOf(third);
    host::PartOf(host::Item(collection, 4));
    host::Name(host::Item(collection, 5));
  }
  const std::vector<std::u16string> called[] = {
      {u"Name", u"Part"}, {u"Product"}, {u"Product", u"Part"}, {u"Part"}, {u"Name"}};
  for (size_t i = 0; i < std::size(docs); ++i) {
    EXPECT_EQ(CalledMembers(*docs[i]), called[i]) << "document " << i + 1;
  }
  // Each name once per interface that declares it.
  EXPECT_EQ(lookedUp(part_document_), (std::vector<std::u16string>{u"Name", u"Part", u"Product"}));
  EXPECT_EQ(lookedUp(product_document_), (std::vector<std::u16string>{u"Product"}));
  const int asked[] = {1, 1, 1, 1, 0};
  for (size_t i = 0; i < std::size(docs); ++i) {
    EXPECT_EQ(docs[i]->fake.type_info_requests, asked[i]) << "document " << i + 1;
  }
}

TEST_F(InterfaceCacheTest, TypeMadeAtRunTimeFindsItsMembersThroughItsBase) {
  Served& documents = make(documents_);
  Served* drawings[] = {&make(drawing_document_), &make(drawing_document_)};
  Served& sheets = make(sheets_);
  for (Served* drawing : drawings) {
    documents.objectsOf(u"Item").push_back(&drawing->fake);
    drawing->objectsOf(u"Sheets") = {&sheets.fake};
  }
  sheets.count = 3;
  {
    const Ref collection = DispatchObject::Wrap(&documents.fake);
    const Ref first = host::Item(collection, 1);
    host::Name(first);
    EXPECT_EQ(drawings[0]->fake.type_info_requests, 0);
    // Its own member, declared by its [out, retval] parameter.
    const Ref own = std::get<Ref>(first->invoke(u"Sheets", CallKind::kGet, {}, Answer::kUsed));
    EXPECT_EQ(host::Count(own), 3);
    EXPECT_EQ(sheets.fake.type_info_requests, 0);
    EXPECT_TRUE(first->isA(kind::kDocument));
    EXPECT_FALSE(first->isA(kind::kPartDocument));
    EXPECT_EQ(first->typeName(), u"DrawingDocument");

    // Its own type known first, an inherited member is found in the base.
    const Ref second = host::Item(collection, 2);
    EXPECT_FALSE(second->isA(kind::kPart));
    host::Name(second);
  }
  EXPECT_EQ(CalledMembers(*drawings[0]), (std::vector<std::u16string>{u"Name", u"Sheets"}));
  EXPECT_EQ(CalledMembers(*drawings[1]), (std::vector<std::u16string>{u"Name"}));
  EXPECT_EQ(drawings[1]->fake.type_info_requests, 1);
}

TEST_F(InterfaceCacheTest, WithoutTypeInformationTheObjectIsAskedForEachMemberOnce) {
  Served& bodies = makeCollection(bodies_, body_, 2);
  std::vector<Served*> parents;
  for (IDispatch* body : bodies.objectsOf(u"Item")) {
    Served& parent = make(part_);
    parent.fake.type_info_result = E_NOTIMPL;
    parent.objectsOf(u"Bodies") = {&makeCollection(bodies_, body_, 0).fake};
    servedOf(body).objectsOf(u"Parent") = {&parent.fake};
    parents.push_back(&parent);
  }
  {
    const Ref collection = DispatchObject::Wrap(&bodies.fake);
    for (int32_t i = 1; i <= 2; ++i) {
      const Ref parent = host::ParentOf(host::Item(collection, i));
      host::Name(parent);
      host::Name(parent);
      // The result of a member no interface declares is a generic object:
      // asked for its own type.
      EXPECT_EQ(host::Count(host::BodiesOf(parent)), 0);
      EXPECT_TRUE(parent->isA(kind::kAnyObject));
      for (int k = 0; k < 2; ++k) {
        try {
          if (k == 0) {
            parent->typeName();
          } else {
            parent->isA(kind::kPart);
          }
          ADD_FAILURE() << "no error";
        } catch (const Error& error) {
          EXPECT_EQ(error.number(), E_NOTIMPL);
        }
      }
    }
  }
  for (const Served* parent : parents) {
    EXPECT_EQ(parent->fake.looked_up, (std::vector<std::u16string>{u"Name", u"Bodies"}));
    EXPECT_EQ(parent->fake.type_info_requests, 1);
    EXPECT_EQ(servedOf(parent->objectsOf(u"Bodies")[0]).fake.type_info_requests, 1);
  }
}

TEST_F(InterfaceCacheTest, DeclaredObjectWithoutTypeInformationNeedsNoneForWhatIsDeclared) {
  Served& bodies = makeCollection(bodies_, body_, 1);
  Served& body = servedOf(bodies.objectsOf(u"Item")[0]);
  body.fake.type_info_result = E_NOTIMPL;
  {
    const Ref item = host::Item(DispatchObject::Wrap(&bodies.fake), 1);
    host::Name(item);
    EXPECT_TRUE(item->isA(kind::kBody));
    EXPECT_EQ(body.fake.type_info_requests, 0);
    EXPECT_THROW(item->isA(kind::kPart), Error);
    EXPECT_EQ(body.fake.type_info_requests, 1);
    host::Name(item);
  }
  EXPECT_EQ(CalledMembers(body), (std::vector<std::u16string>{u"Name", u"Name"}));
}

}  // namespace
}  // namespace host::com
