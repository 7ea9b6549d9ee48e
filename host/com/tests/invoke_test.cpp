#include "host/com/invoke.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "host/com/scoped_variant.h"
#include "host/com/tests/fakes.h"
#include "host/error.h"

namespace host::com {
namespace {

using testing::FakeDispatch;
using testing::FakeHostObject;

constexpr DISPID kAddId = 1402;

// One side's objects: `passed` travels as `carrier`; every object read is
// recorded and stands for `answered`.
class SideObjects final : public VariantObjects {
 public:
  SideObjects(Object& passed, IDispatch& carrier, Object& answered)
      : passed_(passed), carrier_(carrier), answered_(answered) {}

  Ref read(IUnknown* object, VARTYPE) override {
    read_objects.push_back(object);
    return Ref(&answered_);
  }
  IDispatch* write(Object& object) override {
    if (&object != &passed_) throw TypeMismatchError();
    carrier_.AddRef();
    return &carrier_;
  }

  std::vector<IUnknown*> read_objects;

 private:
  Object& passed_;
  IDispatch& carrier_;
  Object& answered_;
};

class InvokeDispidTest : public ::testing::Test {
 protected:
  ~InvokeDispidTest() override {
    // The recorded arguments hold references of their own.
    for (testing::InvokeCall& call : server_.calls) {
      for (VARIANT& arg : call.args) VariantClear(&arg);
    }
    server_.calls.clear();
    server_.handler = {};
    EXPECT_EQ(carrier_.references, 0);
    EXPECT_EQ(answer_.references, 0);
    EXPECT_EQ(passed_.count, 0);
    EXPECT_EQ(answered_.count, 0);
  }

  void answerWithAnObject() {
    ScopedVariant object;
    answer_.AddRef();
    V_DISPATCH(object.ptr()) = &answer_;
    V_VT(object.ptr()) = VT_DISPATCH;
    server_.handler = testing::Answer(object.get());
  }

  FakeDispatch carrier_;  // what carries `passed_` to the server
  FakeDispatch answer_;   // the object the server answers with
  FakeDispatch server_;
  FakeHostObject passed_;
  FakeHostObject other_;
  FakeHostObject answered_;
  SideObjects objects_{passed_, carrier_, answered_};
};

// Object arguments go out as the side writes them and objects in the result
// come back as the side reads them; nothing of the COM binding's own.
TEST_F(InvokeDispidTest, ObjectsTravelAsTheSideMapsThem) {
  answerWithAnObject();
  const std::array<Value, 2> args{Value(Ref(&passed_)), Value(int32_t{5})};
  {
    const Value result =
        InvokeDispid(&server_, kAddId, CallKind::kMethod, args, Answer::kUsed, objects_);
    EXPECT_EQ(std::get<Ref>(result).get(), &answered_);
  }
  ASSERT_EQ(server_.calls.size(), 1u);
  const testing::InvokeCall& call = server_.calls[0];
  EXPECT_EQ(call.dispid, kAddId);
  ASSERT_EQ(call.args.size(), 2u);
  ASSERT_EQ(V_VT(&call.args[1]), VT_DISPATCH);  // the first argument, passed last
  EXPECT_EQ(V_DISPATCH(&call.args[1]), &carrier_);
  ASSERT_EQ(objects_.read_objects.size(), 1u);
  EXPECT_EQ(objects_.read_objects[0], &answer_);
}

// A dropped answer is not asked for, so the side reads nothing, even where the
// server would have answered with an object.
TEST_F(InvokeDispidTest, DroppedAnswerIsNeitherAskedForNorRead) {
  answerWithAnObject();
  const Value result =
      InvokeDispid(&server_, kAddId, CallKind::kMethod, {}, Answer::kDropped, objects_);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
  ASSERT_EQ(server_.calls.size(), 1u);
  EXPECT_FALSE(server_.calls[0].wants_result);
  EXPECT_TRUE(objects_.read_objects.empty());
}

// Calls that cannot be made fail before the server hears of them, and give
// back what the arguments written so far hold.
TEST_F(InvokeDispidTest, RefusedCallsNeverReachTheServer) {
  const std::array<Value, 2> unwritable{Value(Ref(&passed_)), Value(Ref(&other_))};
  const std::array<Value, 2> two_values{Value(int32_t{1}), Value(int32_t{2})};
  const struct {
    const char* name;
    CallKind kind;
    std::span<const Value> args;
    int32_t number;
  } cases[] = {
      {"an object the side cannot write", CallKind::kMethod, unwritable, hresult::kTypeMismatch},
      {"a put of two values", CallKind::kPut, two_values, hresult::kBadParamCount},
      {"a put of none", CallKind::kPut, {}, hresult::kBadParamCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      InvokeDispid(&server_, kAddId, c.kind, c.args, Answer::kUsed, objects_);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), c.number);
    }
    EXPECT_TRUE(server_.calls.empty());
    EXPECT_EQ(carrier_.references, 0);
  }
}

}  // namespace
}  // namespace host::com
