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
// different DISPIDs, as CATIA's do.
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

FakeFunc Text(const char16_t* name, MEMBERID id) { return {name, id}; }
FakeFunc Number(const char16_t* name, MEMBERID id) {
  return {name, id, INVOKE_PROPERTYGET, Result::kNumber};
}
FakeFunc Object(const char16_t* name, MEMBERID id) {
  return {name, id, INVOKE_PROPERTYGET, Result::kObject};
}
FakeFunc Typed(const char16_t* name, MEMBERID id, Dual& type,
               INVOKEKIND kind = INVOKE_PROPERTYGET) {
  return {name, id, kind, Result::kInterface, &type.dispatch};
}

// One object of the fake server: it knows the names of its type's members and
// answers their DISPIDs, and fails every other DISPID, as a server does.
struct Served {
  FakeDispatch fake;
  const FakeTypeInfo* type = nullptr;
  std::map<DISPID, FakeFunc> funcs;
  // What an object member answers; Item answers the one at its index.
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

// The DISPIDs that `served` was called with, in order.
std::vector<DISPID> CalledIds(const Served& served) {
  std::vector<DISPID> ids;
  for (const InvokeCall& call : served.fake.calls) ids.push_back(call.dispid);
  return ids;
}

class InterfaceCacheTest : public ::testing::Test {
 protected:
  InterfaceCacheTest() {
    idispatch_.bases = {&unknown_};
    collection_.declare(nullptr, {Number(u"Count", 101)});
    documents_.declare(&collection_, {Typed(u"Item", 302, document_, INVOKE_FUNC)});
    document_.declare(nullptr, {Text(u"Name", 401)});
    part_document_.declare(&document_, {Typed(u"Part", 501, part_), Object(u"Product", 502)});
    product_document_.declare(&document_, {Object(u"Product", 601)});
    part_.declare(nullptr, {Text(u"Name", 701), Typed(u"Bodies", 702, bodies_)});
    bodies_.declare(&collection_, {Typed(u"Item", 801, body_, INVOKE_FUNC)});
    body_.declare(nullptr, {Text(u"Name", 901), Typed(u"HybridBodies", 902, hybrid_bodies_),
                            Object(u"Parent", 903)});
    hybrid_bodies_.declare(&collection_, {Typed(u"Item", 1001, hybrid_body_, INVOKE_FUNC)});
    hybrid_body_.declare(nullptr, {Text(u"Name", 1101)});
    sheets_.declare(&collection_, {});
    // A type made at run time: an interface, not dual, deriving from
    // Document's interface half, with a member of its own.
    drawing_document_.bases = {&document_.vtable};
    drawing_document_.funcs = {Typed(u"Sheets", 1901, sheets_)};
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
  // its member `item_id`.
  Served& makeCollection(Dual& type, DISPID item_id, Dual& item, int count) {
    Served& collection = make(type);
    for (int i = 0; i < count; ++i) collection.objects[item_id].push_back(&make(item).fake);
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
    Served& collection = makeCollection(bodies_, 801, body_, bodies);
    part.objects[702] = {&collection.fake};
    for (IDispatch* body : collection.objects[801]) {
      servedOf(body).objects[902] = {&makeCollection(hybrid_bodies_, 1001, hybrid_body_, 2).fake};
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
  // Item and Name have other DISPIDs on each interface; Count is inherited
  // from Collection by both collections and keeps Collection's.
  for (const Served& served : served_) {
    const std::vector<DISPID> ids = CalledIds(served);
    if (served.type == &bodies_.dispatch) {
      EXPECT_EQ(ids, (std::vector<DISPID>{101, 801, 801}));
    } else if (served.type == &hybrid_bodies_.dispatch) {
      EXPECT_EQ(ids, (std::vector<DISPID>{101, 1001, 1001}));
    } else if (served.type == &body_.dispatch) {
      EXPECT_EQ(ids, (std::vector<DISPID>{901, 902, 902, 902}));
    } else if (served.type == &hybrid_body_.dispatch) {
      EXPECT_EQ(ids, (std::vector<DISPID>{1101}));
    } else {
      EXPECT_EQ(ids, (std::vector<DISPID>{702, 702, 702}));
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
  Served& bodies = makeCollection(bodies_, 801, body_, 3);
  std::vector<Served*> parents;
  for (IDispatch* body : bodies.objects[801]) {
    parents.push_back(&make(part_));
    servedOf(body).objects[903] = {&parents.back()->fake};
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
  for (IDispatch* body : bodies.objects[801]) EXPECT_EQ(servedOf(body).fake.type_info_requests, 0);
}

// A generic result that is an object a wrapper holds already, its type known,
// is that object: the run's product document, reached again as the root
// product's Parent for every open body, is asked for its type once. Once no
// wrapper holds it, its pointer may stand for another object and is asked
// again.
TEST_F(InterfaceCacheTest, GenericResultHeldElsewhereIsNotAskedAgain) {
  Served& bodies = makeCollection(bodies_, 801, body_, 3);
  Served& part = make(part_);
  for (IDispatch* body : bodies.objects[801]) servedOf(body).objects[903] = {&part.fake};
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
  Served& bodies = makeCollection(bodies_, 801, body_, 6);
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
  for (IDispatch* body : bodies.objects[801]) EXPECT_EQ(servedOf(body).fake.type_info_requests, 0);

  // What the declared interface does not say, the object's own type tells.
  const Ref second = host::Item(collection, 2);
  EXPECT_FALSE(second->isA(kind::kPart));
  EXPECT_FALSE(second->isA(kind::kHybridBody));
  EXPECT_EQ(servedOf(bodies.objects[801][1]).fake.type_info_requests, 1);
  // A declared interface may be a base of the object's own: only the object
  // names its type.
  const Ref third = host::Item(collection, 3);
  EXPECT_EQ(third->typeName(), u"Body");
  EXPECT_EQ(third->typeName(), u"Body");
  EXPECT_EQ(servedOf(bodies.objects[801][2]).fake.type_info_requests, 1);
}

TEST_F(InterfaceCacheTest, MemberOfADerivedInterfaceAsksForTheObjectsOwnType) {
  Served& documents = make(documents_);
  Served* docs[] = {&make(part_document_), &make(product_document_), &make(part_document_),
                    &make(part_document_), &make(part_document_)};
  for (Served* doc : docs) documents.objects[302].push_back(&doc->fake);
  Served& part = make(part_);
  Served& product = make(body_);  // any object will do for Product's answer
  for (Served* doc : docs) {
    doc->objects[501] = {&part.fake};
    doc->objects[502] = {&product.fake};
    doc->objects[601] = {&product.fake};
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
  EXPECT_EQ(CalledIds(*docs[0]), (std::vector<DISPID>{401, 501}));
  EXPECT_EQ(CalledIds(*docs[1]), (std::vector<DISPID>{601}));
  EXPECT_EQ(CalledIds(*docs[2]), (std::vector<DISPID>{502, 501}));
  EXPECT_EQ(CalledIds(*docs[3]), (std::vector<DISPID>{501}));
  EXPECT_EQ(CalledIds(*docs[4]), (std::vector<DISPID>{401}));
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
    documents.objects[302].push_back(&drawing->fake);
    drawing->objects[1901] = {&sheets.fake};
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
  EXPECT_EQ(CalledIds(*drawings[0]), (std::vector<DISPID>{401, 1901}));
  EXPECT_EQ(CalledIds(*drawings[1]), (std::vector<DISPID>{401}));
  EXPECT_EQ(drawings[1]->fake.type_info_requests, 1);
}

TEST_F(InterfaceCacheTest, WithoutTypeInformationTheObjectIsAskedForEachMemberOnce) {
  Served& bodies = makeCollection(bodies_, 801, body_, 2);
  std::vector<Served*> parents;
  for (IDispatch* body : bodies.objects[801]) {
    Served& parent = make(part_);
    parent.fake.type_info_result = E_NOTIMPL;
    parent.objects[702] = {&makeCollection(bodies_, 801, body_, 0).fake};
    servedOf(body).objects[903] = {&parent.fake};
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
    EXPECT_EQ(servedOf(parent->objects.at(702)[0]).fake.type_info_requests, 1);
  }
}

TEST_F(InterfaceCacheTest, DeclaredObjectWithoutTypeInformationNeedsNoneForWhatIsDeclared) {
  Served& bodies = makeCollection(bodies_, 801, body_, 1);
  Served& body = servedOf(bodies.objects[801][0]);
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
  EXPECT_EQ(CalledIds(body), (std::vector<DISPID>{901, 901}));
}

}  // namespace
}  // namespace host::com
