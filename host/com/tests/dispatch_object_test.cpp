/*
 * Runs DispatchObject against in-process fakes and checks both what reaches the server through
 * IDispatch and what the host caller gets back. A test scripts the fake's members and handler,
 * invokes through a wrapper, then reads the recorded calls. Reference counts show leaks: the
 * fixtures expect them back at zero, and many tests keep the wrapper in an inner scope so that
 * they can look at the counts or calls after it is gone. The later tests add a graph of type
 * informations and check type names and kinds, including how often the server is asked.
 */
#include "host/com/dispatch_object.h"

#include <gtest/gtest.h>

#include <array>

#include "host/com/bstr.h"
#include "host/com/scoped_variant.h"
#include "host/com/tests/fakes.h"
#include "host/error.h"
#include "host/members.h"
#include "host/text.h"

namespace host::com {
namespace {

using testing::Answer;
using testing::FakeDispatch;
using testing::FakeTypeInfo;
using testing::Raise;

constexpr DISPID kNameId = 7;
constexpr DISPID kAddId = 12;
// Zero is a valid DISPID, so a remembered id of 0 must not be taken for a member not yet looked
// up; the once-per-member test uses Item for this.
constexpr DISPID kItemId = 0;

// Gives each test a server with three known members and a second object that can travel as an
// argument or a result.
class DispatchObjectTest : public ::testing::Test {
 protected:
  DispatchObjectTest() {
    fake_.members = {{u"Name", kNameId}, {u"AddNewComponent", kAddId}, {u"Item", kItemId}};
  }
  // This body runs while fake_ and other_ still exist, so an object held by a recorded argument or
  // by the handler's kept value still counts here. A test that leaves one there has to clear it
  // first.
  ~DispatchObjectTest() override {
    // Every reference that the binding took is given back.
    EXPECT_EQ(fake_.references, 0);
    EXPECT_EQ(other_.references, 0);
  }

  // A VARIANT of another type fails the expectation and yields an empty text, so its union is
  // never read as a BSTR and the test can go on.
  static std::u16string TextOf(const VARIANT& v) {
    EXPECT_EQ(V_VT(&v), VT_BSTR);
    return V_VT(&v) == VT_BSTR ? ToText(V_BSTR(&v)) : u"";
  }

  FakeDispatch fake_;
  FakeDispatch other_;
};

TEST_F(DispatchObjectTest, GetIsAPropertyGetWithoutArguments) {
  ScopedVariant name;
  V_BSTR(name.ptr()) = SysAllocString(L"Werkzeug.CATPart");
  V_VT(name.ptr()) = VT_BSTR;
  // The handler keeps its own copy, so name still owns and frees the string allocated above.
  fake_.handler = Answer(name.get());
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    const Value value = object->invoke(member::kName, CallKind::kGet, {}, host::Answer::kUsed);
    EXPECT_EQ(std::get<std::u16string>(value), u"Werkzeug.CATPart");
  }
  ASSERT_EQ(fake_.calls.size(), 1u);
  EXPECT_EQ(fake_.calls[0].dispid, kNameId);
  // The flags must equal this one value: a plain get is not combined with DISPATCH_METHOD, unlike
  // a kMethod call.
  EXPECT_EQ(fake_.calls[0].flags, DISPATCH_PROPERTYGET);
  EXPECT_TRUE(fake_.calls[0].args.empty());
  EXPECT_TRUE(fake_.calls[0].named.empty());
  EXPECT_TRUE(fake_.calls[0].wants_result);
  EXPECT_TRUE(fake_.calls[0].has_exception_info);
}

TEST_F(DispatchObjectTest, MethodPassesArgumentsLastFirst) {
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    const std::array<Value, 3> args{Value(std::u16string(u"Part")),
                                    Value(std::u16string(u"K\u00f6rper_links")), Value(int32_t{3})};
    object->invoke(member::kAddNewComponent, CallKind::kMethod, args, host::Answer::kUsed);
  }
  ASSERT_EQ(fake_.calls.size(), 1u);
  const testing::InvokeCall& call = fake_.calls[0];
  EXPECT_EQ(call.dispid, kAddId);
  // A kMethod call carries both flags, 1 | 2 = 3, so that a server may also treat it as a property
  // get with arguments, as for an indexed property.
  EXPECT_EQ(call.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_TRUE(call.named.empty());
  // Stops the test here on a wrong count, since the lines below index the vector.
  ASSERT_EQ(call.args.size(), 3u);
  ASSERT_EQ(V_VT(&call.args[0]), VT_I4);
  EXPECT_EQ(V_I4(&call.args[0]), 3);
  EXPECT_EQ(TextOf(call.args[1]), u"K\u00f6rper_links");
  EXPECT_EQ(TextOf(call.args[2]), u"Part");
}

TEST_F(DispatchObjectTest, PutNamesItsValueAsThePropertyPutArgument) {
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    const std::array<Value, 1> value{Value(std::u16string(u"Oberteil"))};
    // The caller asks for the answer, yet a put has none: the value comes back empty, and the
    // server gets a null result pointer, as checked below.
    const Value result = object->invoke(member::kName, CallKind::kPut, value, host::Answer::kUsed);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
  }
  ASSERT_EQ(fake_.calls.size(), 1u);
  const testing::InvokeCall& call = fake_.calls[0];
  EXPECT_EQ(call.dispid, kNameId);
  EXPECT_EQ(call.flags, DISPATCH_PROPERTYPUT);
  ASSERT_EQ(call.named.size(), 1u);
  // IDispatch expects the new value of a property put as a named argument with this special
  // DISPID, even when it is the only argument.
  EXPECT_EQ(call.named[0], DISPID_PROPERTYPUT);
  ASSERT_EQ(call.args.size(), 1u);
  EXPECT_EQ(TextOf(call.args[0]), u"Oberteil");
  EXPECT_FALSE(call.wants_result);
}

TEST_F(DispatchObjectTest, PutWithoutExactlyOneValueIsRefusedBeforeTheCall) {
  const Ref object = DispatchObject::Wrap(&fake_);
  const std::array<Value, 2> two{Value(int32_t{1}), Value(int32_t{2})};
  // Zero and two values lie on either side of the one count allowed. The error is raised by the
  // wrapper itself, so the fake records no Invoke.
  for (const std::span<const Value> args :
       {std::span<const Value>(), std::span<const Value>(two)}) {
    try {
      object->invoke(member::kName, CallKind::kPut, args, host::Answer::kUsed);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kBadParamCount);
    }
  }
  EXPECT_TRUE(fake_.calls.empty());
}

// Without type information (the fixture's fake has none), a wrapper knows no
// interface and asks its own object, once per member.
TEST_F(DispatchObjectTest, WithoutTypeInformationLooksUpEachMemberOncePerObject) {
  {
    const Ref bodies = DispatchObject::Wrap(&fake_);
    for (int32_t i = 1; i <= 3; ++i) {
      const std::array<Value, 1> position{Value(i)};
      bodies->invoke(member::kItem, CallKind::kMethod, position, host::Answer::kUsed);
    }
    bodies->invoke(member::kName, CallKind::kGet, {}, host::Answer::kUsed);
  }
  // Three calls of Item and one of Name make four Invokes but only two lookups, recorded in the
  // order of first use.
  EXPECT_EQ(fake_.looked_up, (std::vector<std::u16string>{u"Item", u"Name"}));
  EXPECT_EQ(fake_.calls.size(), 4u);
  {
    // A new wrapper asks again: without an interface there is nothing to share.
    const Ref again = DispatchObject::Wrap(&fake_);
    again->invoke(member::kName, CallKind::kGet, {}, host::Answer::kUsed);
  }
  // Two lookups from the first wrapper and one from the second.
  EXPECT_EQ(fake_.looked_up.size(), 3u);
}

TEST_F(DispatchObjectTest, UnknownMemberFailsWithoutACall) {
  const Ref object = DispatchObject::Wrap(&fake_);
  try {
    // The fixture's table has no such member, so GetIDsOfNames refuses the name and there is no
    // DISPID to invoke.
    object->invoke(member::kReframe, CallKind::kMethod, {}, host::Answer::kUsed);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), hresult::kUnknownName);
    EXPECT_FALSE(error.description().empty());
  }
  EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(DispatchObjectTest, FailedCallReportsTheServersExceptionAndReleasesArguments) {
  // Invoke itself returns DISP_E_EXCEPTION here. The number the caller sees must be the scode from
  // the EXCEPINFO, and the text its description.
  fake_.handler = Raise(static_cast<HRESULT>(0x80042000), u"Der Name ist schon vergeben.");
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    const Ref argument = DispatchObject::Wrap(&other_);
    const std::array<Value, 2> args{Value(argument), Value(std::u16string(u"x"))};
    try {
      object->invoke(member::kAddNewComponent, CallKind::kMethod, args, host::Answer::kUsed);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), static_cast<int32_t>(0x80042000));
      EXPECT_EQ(error.description(), u"Der Name ist schon vergeben.");
    }
    ASSERT_EQ(fake_.calls.size(), 1u);
    // The object was the first of two arguments, so in reversed order it is at index 1.
    ASSERT_EQ(V_VT(&fake_.calls[0].args[1]), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&fake_.calls[0].args[1]), &other_);
    // The fake's recorded copy holds one, the wrapper one; the argument's own is back.
    EXPECT_EQ(other_.references, 2);
    // The recorded copies must go now: the fixture's destructor counts references before fake_
    // clears its calls, and other_ is destroyed before fake_ is. Clearing leaves each VARIANT
    // empty, so the later clearing by the fake does nothing.
    for (VARIANT& recorded : fake_.calls[0].args) VariantClear(&recorded);
  }
}

TEST_F(DispatchObjectTest, FailedCallWithoutExceptionReportsTheHresult) {
  // Fails without touching the EXCEPINFO, so the number can only come from the HRESULT, and the
  // description has to be made on the host's side.
  fake_.handler = [](const testing::InvokeCall&, VARIANT*, EXCEPINFO*) {
    return DISP_E_MEMBERNOTFOUND;
  };
  const Ref object = DispatchObject::Wrap(&fake_);
  try {
    object->invoke(member::kName, CallKind::kGet, {}, host::Answer::kUsed);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), hresult::kMemberNotFound);
    EXPECT_FALSE(error.description().empty());
  }
}

TEST_F(DispatchObjectTest, ReturnedObjectHoldsItsOwnReference) {
  ScopedVariant result;
  // The VARIANT releases its object when cleared, so it needs a reference of its own.
  other_.AddRef();
  V_DISPATCH(result.ptr()) = &other_;
  V_VT(result.ptr()) = VT_DISPATCH;
  fake_.handler = Answer(result.get());
  // Gives back the local VARIANT's reference; from here only the handler's copy holds other_.
  result.reset();
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    const std::array<Value, 1> position{Value(int32_t{1})};
    const Ref item = std::get<Ref>(
        object->invoke(member::kItem, CallKind::kMethod, position, host::Answer::kUsed));
    ASSERT_TRUE(item);
    EXPECT_EQ(static_cast<DispatchObject*>(item.get())->dispatch(), &other_);
    // The handler's kept copy and the new wrapper; the call's result VARIANT is cleared.
    EXPECT_EQ(other_.references, 2);
  }
  // Dropping the handler frees its kept VARIANT and with it the last reference.
  fake_.handler = nullptr;
  EXPECT_EQ(other_.references, 0);
}

TEST_F(DispatchObjectTest, WrapperTakesOneReferenceAndGivesItBackWithTheLastRef) {
  Ref copy;
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    EXPECT_EQ(fake_.references, 1);
    // Copying a Ref shares the one wrapper, so the host's count grows while the COM count stays at
    // 1.
    copy = object;
    EXPECT_EQ(fake_.references, 1);
  }
  EXPECT_EQ(fake_.references, 1);
  copy.reset();
  EXPECT_EQ(fake_.references, 0);
  EXPECT_EQ(fake_.add_refs, fake_.releases);
}

// Results of kinds the port does not hold. The array holds an object, so that
// a result left uncleared would show as a reference not given back.
struct UnheldCase {
  const char* name;
  // Writes the result as a server would. Only the array case uses `inside`; the others ignore it.
  void (*fill)(VARIANT* result, IDispatch* inside);
};

const UnheldCase kUnheldCases[] = {
    {"R8",
     [](VARIANT* v, IDispatch*) {
       V_VT(v) = VT_R8;
       V_R8(v) = 2.5;
     }},
    {"DATE",
     [](VARIANT* v, IDispatch*) {
       V_VT(v) = VT_DATE;
       V_DATE(v) = 45000.0;
     }},
    {"CY",
     [](VARIANT* v, IDispatch*) {
       V_VT(v) = VT_CY;
       V_CY(v).int64 = 10000;
     }},
    {"I8 that would fit 32 bits",
     [](VARIANT* v, IDispatch*) {
       // The value 1 would fit an int32_t, but the refusal goes by the VARIANT's type and not by
       // its value.
       V_VT(v) = VT_I8;
       V_I8(v) = 1;
     }},
    {"ERROR",
     [](VARIANT* v, IDispatch*) {
       V_VT(v) = VT_ERROR;
       V_ERROR(v) = E_FAIL;
     }},
    {"SAFEARRAY of objects",
     [](VARIANT* v, IDispatch* inside) {
       SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
       LONG index = 0;
       SafeArrayPutElement(array, &index, inside);  // takes its own reference
       // From here the VARIANT owns the array: clearing it destroys the array, which releases the
       // object inside.
       V_VT(v) = VT_ARRAY | VT_DISPATCH;
       V_ARRAY(v) = array;
     }},
};

TEST_F(DispatchObjectTest, ResultOfAKindThePortDoesNotHoldFailsOnlyWhenUsed) {
  for (const UnheldCase& c : kUnheldCases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so its calls are indexed from zero and its references are
    // checked alone. other_ is shared by the cases and must be back at zero after each.
    FakeDispatch server;
    server.members = {{u"Update", 23}};
    IDispatch* inside = &other_;
    server.handler = [&c, inside](const testing::InvokeCall&, VARIANT* result, EXCEPINFO*) {
      // The pointer is null for the dropped call, so the handler succeeds without filling
      // anything.
      if (result != nullptr) c.fill(result, inside);
      return S_OK;
    };
    {
      const Ref object = DispatchObject::Wrap(&server);
      // Dropped: the server is not asked for the result, and the call stands.
      const Value dropped =
          object->invoke(member::kUpdate, CallKind::kMethod, {}, host::Answer::kDropped);
      EXPECT_TRUE(std::holds_alternative<std::monostate>(dropped));
      ASSERT_EQ(server.calls.size(), 1u);
      EXPECT_FALSE(server.calls[0].wants_result);
      // Used: the same answer is an error the caller sees.
      try {
        object->invoke(member::kUpdate, CallKind::kMethod, {}, host::Answer::kUsed);
        ADD_FAILURE() << "no error";
      } catch (const Error& error) {
        EXPECT_EQ(error.number(), hresult::kTypeMismatch);
      }
      ASSERT_EQ(server.calls.size(), 2u);
      EXPECT_TRUE(server.calls[1].wants_result);
      // Nothing of the refused result is kept.
      EXPECT_EQ(other_.references, 0);
    }
    EXPECT_EQ(server.references, 0);
  }
}

TEST_F(DispatchObjectTest, NullIsNothing) { EXPECT_FALSE(DispatchObject::Wrap(nullptr)); }

// The type information of a CATIA-like object, in both shapes a server gives:
// the dispatch half of a dual interface (PartDocument) and a plain
// dispinterface with its base as implemented type (ProductDocument).
class TypeInfoTest : public DispatchObjectTest {
 protected:
  // ProductDocument reaches Document directly. The dispatch half of PartDocument shows only
  // IDispatch as its base, so Document and AnyObject can be found only by way of its other half.
  // From Document both chains go on through AnyObject and IDispatch to IUnknown.
  TypeInfoTest() {
    dispatch_.bases = {&unknown_};
    any_object_.bases = {&dispatch_};
    document_.bases = {&any_object_};
    part_document_interface_.bases = {&document_};
    part_document_.bases = {&dispatch_};  // what every dispatch half shows
    part_document_.other_half = &part_document_interface_;
    product_document_.bases = {&document_};
  }
  // Runs before the base fixture's destructor and after the test's own wrappers are gone, so
  // whatever is still counted on a type information or an open TYPEATTR was not given back.
  ~TypeInfoTest() override {
    for (FakeTypeInfo* info : {&part_document_, &part_document_interface_, &product_document_,
                               &document_, &any_object_, &dispatch_, &unknown_}) {
      EXPECT_EQ(info->references, 0);
      EXPECT_EQ(info->open_attrs, 0);
    }
  }

  FakeTypeInfo unknown_{u"IUnknown", TKIND_INTERFACE};
  FakeTypeInfo dispatch_{u"IDispatch", TKIND_INTERFACE};
  FakeTypeInfo any_object_{u"AnyObject", TKIND_INTERFACE, TYPEFLAG_FDUAL};
  FakeTypeInfo document_{u"Document", TKIND_INTERFACE, TYPEFLAG_FDUAL};
  FakeTypeInfo part_document_interface_{u"PartDocument", TKIND_INTERFACE, TYPEFLAG_FDUAL};
  FakeTypeInfo part_document_{u"PartDocument", TKIND_DISPATCH, TYPEFLAG_FDUAL};
  FakeTypeInfo product_document_{u"ProductDocument", TKIND_DISPATCH};
};

TEST_F(TypeInfoTest, TypeNameIsTheTypeInformationsName) {
  fake_.type_info = &part_document_;
  const Ref object = DispatchObject::Wrap(&fake_);
  EXPECT_EQ(object->typeName(), u"PartDocument");
  EXPECT_EQ(object->typeName(), u"PartDocument");
  // The name was asked for twice, but the server and its type information were asked once: the
  // second answer comes from what the wrapper kept.
  EXPECT_EQ(fake_.type_info_requests, 1);
  EXPECT_EQ(part_document_.name_requests, 1);
}

// One question to isA: `type` is what the server hands out as its type information, and it belongs
// to the fixture.
struct KindCase {
  FakeTypeInfo* type;
  std::u16string_view kind;
  bool expected;
};

// The relation runs one way: a PartDocument is a Document, but a Document is not a PartDocument,
// and two types with the same base are not each other. An empty kind matches nothing.
TEST_F(TypeInfoTest, IsAKnowsTheTypeAndItsBases) {
  const KindCase cases[] = {
      {&part_document_, kind::kPartDocument, true},
      {&part_document_, kind::kDocument, true},
      {&part_document_, kind::kAnyObject, true},
      {&part_document_, u"IDispatch", true},
      {&part_document_, kind::kProductDocument, false},
      {&part_document_, kind::kPart, false},
      {&part_document_, u"", false},
      // Type names compare exactly, as CATIA gives them.
      {&part_document_, u"Partdocument", false},
      {&part_document_, u"document", false},
      {&product_document_, kind::kProductDocument, true},
      {&product_document_, kind::kDocument, true},
      {&product_document_, kind::kPartDocument, false},
      {&document_, kind::kDocument, true},
      {&document_, kind::kPartDocument, false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.kind));
    FakeDispatch dispatch;
    dispatch.type_info = c.type;
    {
      const Ref object = DispatchObject::Wrap(&dispatch);
      EXPECT_EQ(object->isA(c.kind), c.expected);
    }
    EXPECT_EQ(dispatch.references, 0);
  }
}

TEST_F(TypeInfoTest, AnyObjectNeedsNoTypeInformation) {
  // Any request for type information would fail, so a true answer shows that the wrapper gave it
  // without asking the server.
  fake_.type_info_result = E_NOTIMPL;
  const Ref object = DispatchObject::Wrap(&fake_);
  EXPECT_TRUE(object->isA(kind::kAnyObject));
  EXPECT_EQ(fake_.type_info_requests, 0);
}

TEST_F(TypeInfoTest, OwnKindIsAnsweredWithoutWalkingTheBases) {
  fake_.type_info = &part_document_;
  const Ref object = DispatchObject::Wrap(&fake_);
  EXPECT_TRUE(object->isA(kind::kPartDocument));
  // Both halves have the same name but count their requests apart, so these zeros show that
  // neither the other half nor its base was read.
  EXPECT_EQ(document_.name_requests, 0);
  EXPECT_EQ(part_document_interface_.name_requests, 0);
}

TEST_F(TypeInfoTest, BasesAreWalkedOncePerObject) {
  fake_.type_info = &part_document_;
  const Ref object = DispatchObject::Wrap(&fake_);
  EXPECT_TRUE(object->isA(kind::kDocument));
  // No type in the chain has this name, so the answer needs the whole list of bases; Document's
  // name is still read only once over all the questions.
  EXPECT_FALSE(object->isA(kind::kProduct));
  EXPECT_TRUE(object->isA(kind::kAnyObject));
  EXPECT_EQ(object->typeName(), u"PartDocument");
  EXPECT_EQ(fake_.type_info_requests, 1);
  EXPECT_EQ(document_.name_requests, 1);
}

TEST_F(TypeInfoTest, MissingTypeInformationIsAnError) {
  fake_.type_info_result = E_NOTIMPL;
  const Ref object = DispatchObject::Wrap(&fake_);
  // The first pass asks for the name, the second for a kind other than AnyObject, which needs type
  // information too. Both use the same wrapper, so the second shows that a failure is reported
  // again and not remembered as an empty type.
  for (int i = 0; i < 2; ++i) {
    try {
      if (i == 0) {
        object->typeName();
      } else {
        object->isA(kind::kPart);
      }
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), E_NOTIMPL);
    }
  }
}

TEST_F(TypeInfoTest, TypeInformationIsReleasedWithTheObject) {
  fake_.type_info = &part_document_;
  {
    const Ref object = DispatchObject::Wrap(&fake_);
    object->isA(kind::kAnyObject);
    // Makes the wrapper fetch the type information and walk the bases; the question before it
    // needs neither.
    object->isA(kind::kProduct);
    // The wrapper keeps its reference between calls and gives it back only when it ends.
    EXPECT_GT(part_document_.references, 0);
  }
  // Checked for every type by the fixture: all references and TYPEATTRs back.
  EXPECT_EQ(part_document_.references, 0);
}

}  // namespace
}  // namespace host::com
