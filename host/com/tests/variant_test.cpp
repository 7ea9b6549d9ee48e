#include "host/com/variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/com/bstr.h"
#include "host/com/dispatch_object.h"
#include "host/com/scoped_variant.h"
#include "host/com/tests/fakes.h"
#include "host/error.h"

namespace host::com {
namespace {

using testing::FakeDispatch;
using testing::FakeHostObject;
using testing::FakeUnknown;

// Storage for the VT_BYREF cases, alive for the whole table.
LONG g_i4 = -123456;
SHORT g_i2 = -12;
BYTE g_ui1 = 250;
ULONG g_ui4 = 7;
BSTR g_bstr = SysAllocString(L"Geh\u00e4use");

struct IntegerCase {
  const char* name;
  VARTYPE vt;
  void (*fill)(VARIANT&);
  int32_t expected;
};

const IntegerCase kIntegerCases[] = {
    {"I4", VT_I4, [](VARIANT& v) { V_I4(&v) = std::numeric_limits<int32_t>::min(); },
     std::numeric_limits<int32_t>::min()},
    {"INT", VT_INT, [](VARIANT& v) { V_INT(&v) = 424242; }, 424242},
    {"I2", VT_I2, [](VARIANT& v) { V_I2(&v) = -32768; }, -32768},
    {"I1", VT_I1, [](VARIANT& v) { V_I1(&v) = -100; }, -100},
    {"UI1", VT_UI1, [](VARIANT& v) { V_UI1(&v) = 255; }, 255},
    {"UI2", VT_UI2, [](VARIANT& v) { V_UI2(&v) = 65535; }, 65535},
    {"UI4 largest that fits", VT_UI4, [](VARIANT& v) { V_UI4(&v) = 0x7FFFFFFF; }, 0x7FFFFFFF},
    {"UINT", VT_UINT, [](VARIANT& v) { V_UINT(&v) = 99; }, 99},
    {"BYREF I4", VT_BYREF | VT_I4, [](VARIANT& v) { V_I4REF(&v) = &g_i4; }, -123456},
    {"BYREF I2", VT_BYREF | VT_I2, [](VARIANT& v) { V_I2REF(&v) = &g_i2; }, -12},
    {"BYREF UI1", VT_BYREF | VT_UI1, [](VARIANT& v) { V_UI1REF(&v) = &g_ui1; }, 250},
    {"BYREF UI4", VT_BYREF | VT_UI4, [](VARIANT& v) { V_UI4REF(&v) = &g_ui4; }, 7},
};

// VT_BOOL is a boolean, not the integer -1 or 0; any value but VARIANT_FALSE
// is true, and a boolean travels as VARIANT_TRUE or VARIANT_FALSE.
TEST(FromVariant, ReadsAndWritesBooleans) {
  const struct {
    VARTYPE vt;
    VARIANT_BOOL value;
    bool expected;
  } cases[] = {{VT_BOOL, VARIANT_TRUE, true},
               {VT_BOOL, VARIANT_FALSE, false},
               {VT_BOOL, 1, true},
               {VT_BYREF | VT_BOOL, VARIANT_TRUE, true},
               {VT_BYREF | VT_BOOL, VARIANT_FALSE, false}};
  for (const auto& c : cases) {
    VARIANT_BOOL stored = c.value;
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = c.vt;
    if ((c.vt & VT_BYREF) != 0) {
      V_BOOLREF(&v) = &stored;
    } else {
      V_BOOL(&v) = stored;
    }
    const Value value = FromVariant(v);
    ASSERT_TRUE(std::holds_alternative<bool>(value)) << c.vt << " " << c.value;
    EXPECT_EQ(std::get<bool>(value), c.expected) << c.vt << " " << c.value;
  }
  for (const bool boolean : {true, false}) {
    ScopedVariant v;
    ToVariant(Value(boolean), v.receive());
    EXPECT_EQ(v.type(), VT_BOOL);
    EXPECT_EQ(V_BOOL(v.ptr()), boolean ? VARIANT_TRUE : VARIANT_FALSE);
  }
}

TEST(FromVariant, ReadsEveryIntegerKind) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.name);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = c.vt;
    c.fill(v);
    const Value value = FromVariant(v);
    ASSERT_TRUE(std::holds_alternative<int32_t>(value));
    EXPECT_EQ(std::get<int32_t>(value), c.expected);
  }
}

struct RefusedCase {
  const char* name;
  VARTYPE vt;
  void (*fill)(VARIANT&);
  HRESULT number;
};

const RefusedCase kRefusedCases[] = {
    {"UI4 beyond int32", VT_UI4, [](VARIANT& v) { V_UI4(&v) = 0x80000000u; }, DISP_E_OVERFLOW},
    {"UINT beyond int32", VT_UINT, [](VARIANT& v) { V_UINT(&v) = 0xFFFFFFFFu; }, DISP_E_OVERFLOW},
    {"R8", VT_R8, [](VARIANT& v) { V_R8(&v) = 1.5; }, DISP_E_TYPEMISMATCH},
    {"R4", VT_R4, [](VARIANT& v) { V_R4(&v) = 1.5f; }, DISP_E_TYPEMISMATCH},
    {"I8", VT_I8, [](VARIANT& v) { V_I8(&v) = 1; }, DISP_E_TYPEMISMATCH},
    {"DATE", VT_DATE, [](VARIANT& v) { V_DATE(&v) = 45000.0; }, DISP_E_TYPEMISMATCH},
    {"CY", VT_CY, [](VARIANT& v) { V_CY(&v).int64 = 10000; }, DISP_E_TYPEMISMATCH},
    {"ERROR", VT_ERROR, [](VARIANT& v) { V_ERROR(&v) = DISP_E_PARAMNOTFOUND; },
     DISP_E_TYPEMISMATCH},
    {"ARRAY", VT_ARRAY | VT_I4, [](VARIANT& v) { V_ARRAY(&v) = nullptr; }, DISP_E_TYPEMISMATCH},
    {"BYREF with null pointer", VT_BYREF | VT_I4, [](VARIANT& v) { V_I4REF(&v) = nullptr; },
     E_POINTER},
};

TEST(FromVariant, RefusesWhatTheProgramCannotHold) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.name);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = c.vt;
    c.fill(v);
    try {
      FromVariant(v);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_FALSE(error.description().empty());
    }
  }
}

TEST(FromVariant, EmptyAndNullAreNothing) {
  for (const VARTYPE vt : {VT_EMPTY, VT_NULL}) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = vt;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(FromVariant(v))) << vt;
  }
}

TEST(FromVariant, ReadsTextWithUmlautsAndEmbeddedNull) {
  const std::u16string text(u"K\u00f6rper\0Rest", 11);
  ScopedVariant v;
  V_BSTR(v.ptr()) = MakeBstr(text).release();
  V_VT(v.ptr()) = VT_BSTR;
  EXPECT_EQ(std::get<std::u16string>(FromVariant(v.get())), text);
}

TEST(FromVariant, NullBstrIsEmptyText) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = nullptr;
  EXPECT_EQ(std::get<std::u16string>(FromVariant(v)), u"");
}

TEST(FromVariant, ReadsThroughReferences) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&v) = &g_bstr;
  EXPECT_EQ(std::get<std::u16string>(FromVariant(v)), u"Geh\u00e4use");

  VARIANT inner;
  VariantInit(&inner);
  V_VT(&inner) = VT_I2;
  V_I2(&inner) = 17;
  VARIANT outer;
  VariantInit(&outer);
  V_VT(&outer) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&outer) = &inner;
  EXPECT_EQ(std::get<int32_t>(FromVariant(outer)), 17);

  // One level only: automation never points a VARIANT reference at another,
  // and a reference that points at itself must not loop.
  VARIANT twice;
  VariantInit(&twice);
  V_VT(&twice) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&twice) = &outer;
  VARIANT itself;
  VariantInit(&itself);
  V_VT(&itself) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&itself) = &itself;
  for (const VARIANT* looping : {&twice, &itself}) {
    try {
      FromVariant(*looping);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kTypeMismatch);
    }
  }
}

// A side's objects for the tests: every object read is recorded and stands
// for `read_as`; only `known` can be written, as `dispatch`.
class RecordingObjects final : public VariantObjects {
 public:
  explicit RecordingObjects(Object& read_as, Object& known, IDispatch& dispatch)
      : read_as_(read_as), known_(known), dispatch_(dispatch) {}

  Ref read(IUnknown* object, VARTYPE vt) override {
    reads.emplace_back(object, vt);
    return Ref(&read_as_);
  }
  IDispatch* write(Object& object) override {
    ++writes;
    if (&object != &known_) throw TypeMismatchError();
    dispatch_.AddRef();
    return &dispatch_;
  }

  std::vector<std::pair<IUnknown*, VARTYPE>> reads;
  int writes = 0;

 private:
  Object& read_as_;
  Object& known_;
  IDispatch& dispatch_;
};

// A client reads results, a server arguments: the two readings part only over
// Null and the error value that stands for a left-out optional argument.
TEST(FromVariant, ResultsAndArgumentsDifferInNullAndOmittedOnly) {
  SCODE missing = DISP_E_PARAMNOTFOUND;
  const struct {
    const char* name;
    VARTYPE vt;
    SCODE error;  // for VT_ERROR
    Reading reading;
    HRESULT refused;  // S_OK: read as nothing
  } cases[] = {
      {"EMPTY result", VT_EMPTY, 0, Reading::kResult, S_OK},
      {"EMPTY argument", VT_EMPTY, 0, Reading::kArgument, S_OK},
      {"NULL result", VT_NULL, 0, Reading::kResult, S_OK},
      {"NULL argument", VT_NULL, 0, Reading::kArgument, DISP_E_TYPEMISMATCH},
      {"left out, as a result", VT_ERROR, DISP_E_PARAMNOTFOUND, Reading::kResult,
       DISP_E_TYPEMISMATCH},
      {"left out, as an argument", VT_ERROR, DISP_E_PARAMNOTFOUND, Reading::kArgument, S_OK},
      {"left out, by reference", VT_BYREF | VT_ERROR, DISP_E_PARAMNOTFOUND, Reading::kArgument,
       S_OK},
      {"another error value", VT_ERROR, E_FAIL, Reading::kArgument, DISP_E_TYPEMISMATCH},
  };
  FakeHostObject object;
  FakeDispatch dispatch;
  RecordingObjects objects(object, object, dispatch);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = c.vt;
    if (c.vt == (VT_BYREF | VT_ERROR)) {
      V_ERRORREF(&v) = &missing;
    } else if (c.vt == VT_ERROR) {
      V_ERROR(&v) = c.error;
    }
    try {
      const Value value = FromVariant(v, c.reading, objects);
      EXPECT_EQ(c.refused, S_OK) << "read";
      EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.refused);
    }
  }
  // What both read alike stays alike.
  for (const Reading reading : {Reading::kResult, Reading::kArgument}) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I2;
    V_I2(&v) = -7;
    EXPECT_EQ(std::get<int32_t>(FromVariant(v, reading, objects)), -7);
  }
}

TEST(FromVariant, ObjectsAreReadAsTheSideMapsThem) {
  FakeHostObject object;
  FakeDispatch dispatch;
  FakeUnknown unknown;
  {
    RecordingObjects objects(object, object, dispatch);
    IDispatch* by_ref = &dispatch;
    const struct {
      VARTYPE vt;
      IUnknown* given;
      VARTYPE read_as;
    } cases[] = {{VT_DISPATCH, &dispatch, VT_DISPATCH},
                 {VT_UNKNOWN, &unknown, VT_UNKNOWN},
                 {VT_BYREF | VT_DISPATCH, &dispatch, VT_DISPATCH}};
    for (const auto& c : cases) {
      VARIANT v;
      VariantInit(&v);
      V_VT(&v) = c.vt;
      if (c.vt == VT_DISPATCH) V_DISPATCH(&v) = &dispatch;
      if (c.vt == VT_UNKNOWN) V_UNKNOWN(&v) = &unknown;
      if (c.vt == (VT_BYREF | VT_DISPATCH)) V_DISPATCHREF(&v) = &by_ref;
      const Value value = FromVariant(v, Reading::kArgument, objects);
      EXPECT_EQ(std::get<Ref>(value).get(), &object) << c.vt;
      ASSERT_FALSE(objects.reads.empty());
      EXPECT_EQ(objects.reads.back().first, c.given) << c.vt;
      EXPECT_EQ(objects.reads.back().second, c.read_as) << c.vt;
    }
    // Nothing is Nothing, without asking the side.
    VARIANT null;
    VariantInit(&null);
    V_VT(&null) = VT_DISPATCH;
    V_DISPATCH(&null) = nullptr;
    EXPECT_FALSE(std::get<Ref>(FromVariant(null, Reading::kResult, objects)));
    EXPECT_EQ(objects.reads.size(), 3u);
  }
  // The conversion itself takes no COM reference.
  EXPECT_EQ(dispatch.add_refs, 0);
  EXPECT_EQ(unknown.add_refs, 0);
  EXPECT_EQ(object.count, 0);
}

TEST(FromVariant, DispatchBecomesAReferenceThatHoldsOneCount) {
  FakeDispatch fake;
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_DISPATCH;
  V_DISPATCH(&v) = &fake;
  {
    const Value value = FromVariant(v);
    const Ref& ref = std::get<Ref>(value);
    ASSERT_TRUE(ref);
    EXPECT_EQ(static_cast<DispatchObject*>(ref.get())->dispatch(), &fake);
    EXPECT_EQ(fake.references, 1);
    const Ref copy = ref;  // host references share the one COM reference
    EXPECT_EQ(fake.references, 1);
  }
  EXPECT_EQ(fake.references, 0);
}

TEST(FromVariant, NullObjectsAreNothing) {
  for (const VARTYPE vt : {VT_DISPATCH, VT_UNKNOWN}) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = vt;
    V_UNKNOWN(&v) = nullptr;
    const Value value = FromVariant(v);
    ASSERT_TRUE(std::holds_alternative<Ref>(value)) << vt;
    EXPECT_FALSE(std::get<Ref>(value)) << vt;
  }
}

TEST(FromVariant, UnknownIsAskedForDispatch) {
  FakeDispatch fake;
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_UNKNOWN;
  V_UNKNOWN(&v) = static_cast<IUnknown*>(&fake);
  {
    const Value value = FromVariant(v);
    EXPECT_EQ(static_cast<DispatchObject*>(std::get<Ref>(value).get())->dispatch(), &fake);
  }
  EXPECT_EQ(fake.references, 0);
  EXPECT_GT(fake.add_refs, 0);
}

TEST(FromVariant, UnknownWithoutDispatchIsRefusedAndNotLeaked) {
  FakeUnknown unknown;
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_UNKNOWN;
  V_UNKNOWN(&v) = &unknown;
  try {
    FromVariant(v);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.number(), E_NOINTERFACE);
  }
  EXPECT_EQ(unknown.references, 0);
}

TEST(FromVariant, ByrefDispatch) {
  FakeDispatch fake;
  IDispatch* pointer = &fake;
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_DISPATCH;
  V_DISPATCHREF(&v) = &pointer;
  {
    const Value value = FromVariant(v);
    EXPECT_EQ(static_cast<DispatchObject*>(std::get<Ref>(value).get())->dispatch(), &fake);
  }
  EXPECT_EQ(fake.references, 0);
}

TEST(ToVariant, WritesNothingIntegerAndText) {
  {
    ScopedVariant v;
    ToVariant(Value(), v.receive());
    EXPECT_EQ(v.type(), VT_EMPTY);
  }
  {
    ScopedVariant v;
    ToVariant(Value(int32_t{-42}), v.receive());
    ASSERT_EQ(v.type(), VT_I4);
    EXPECT_EQ(V_I4(&v.get()), -42);
  }
  {
    const std::u16string text(u"Seite \u00fc\0x", 9);
    ScopedVariant v;
    ToVariant(Value(text), v.receive());
    ASSERT_EQ(v.type(), VT_BSTR);
    EXPECT_EQ(SysStringLen(V_BSTR(&v.get())), text.size());
    EXPECT_EQ(ToText(V_BSTR(&v.get())), text);
  }
}

TEST(ToVariant, PassesOwnObjectsWithTheirOwnReference) {
  FakeDispatch fake;
  {
    const Ref ref = DispatchObject::Wrap(&fake);
    ScopedVariant v;
    ToVariant(Value(ref), v.receive());
    ASSERT_EQ(v.type(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&v.get()), &fake);
    EXPECT_EQ(fake.references, 2);  // the wrapper's and the VARIANT's
    v.reset();
    EXPECT_EQ(fake.references, 1);
  }
  EXPECT_EQ(fake.references, 0);
}

TEST(ToVariant, NothingIsANullDispatch) {
  ScopedVariant v;
  ToVariant(Value(Ref()), v.receive());
  ASSERT_EQ(v.type(), VT_DISPATCH);
  EXPECT_EQ(V_DISPATCH(&v.get()), nullptr);
}

TEST(ToVariant, RefusesObjectsOfAnotherBinding) {
  FakeHostObject foreign;
  {
    ScopedVariant v;
    try {
      ToVariant(Value(Ref(&foreign)), v.receive());
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kTypeMismatch);
    }
    EXPECT_EQ(v.type(), VT_EMPTY);
  }
  EXPECT_EQ(foreign.count, 0);
}

TEST(ToVariant, ObjectsAreWrittenAsTheSideMapsThem) {
  FakeHostObject known;
  FakeHostObject other;
  FakeDispatch dispatch;
  RecordingObjects objects(known, known, dispatch);
  {
    ScopedVariant v;
    ToVariant(Value(Ref(&known)), v.receive(), objects);
    ASSERT_EQ(v.type(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&v.get()), &dispatch);
    EXPECT_EQ(dispatch.references, 1);  // the VARIANT's, given back with it
  }
  EXPECT_EQ(dispatch.references, 0);
  {
    ScopedVariant v;
    try {
      ToVariant(Value(Ref(&other)), v.receive(), objects);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), hresult::kTypeMismatch);
    }
    EXPECT_EQ(v.type(), VT_EMPTY);
  }
  EXPECT_EQ(objects.writes, 2);
  {
    ScopedVariant v;
    ToVariant(Value(Ref()), v.receive(), objects);
    EXPECT_EQ(v.type(), VT_DISPATCH);
    EXPECT_EQ(V_DISPATCH(&v.get()), nullptr);
  }
  EXPECT_EQ(objects.writes, 2);  // Nothing asks the side for nothing
  EXPECT_EQ(known.count, 0);
  EXPECT_EQ(other.count, 0);
}

TEST(Variant, TextAndIntegerRoundTrip) {
  const std::vector<Value> values{Value(int32_t{0}), Value(int32_t{2147483647}),
                                  Value(std::u16string(u"Unterteil")), Value(std::u16string())};
  for (const Value& value : values) {
    ScopedVariant v;
    ToVariant(value, v.receive());
    const Value back = FromVariant(v.get());
    ASSERT_EQ(back.index(), value.index());
    if (const auto* integer = std::get_if<int32_t>(&value)) {
      EXPECT_EQ(std::get<int32_t>(back), *integer);
    } else {
      EXPECT_EQ(std::get<std::u16string>(back), std::get<std::u16string>(value));
    }
  }
}

}  // namespace
}  // namespace host::com
