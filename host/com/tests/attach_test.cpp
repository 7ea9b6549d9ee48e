/*
 * Checks AttachHost against the table of running objects: the tests register a fake under their
 * own class id, attach by that id's text form, and compare the wrapped pointer or the error
 * number. Each registration is revoked before its fake, a stack object, goes out of scope.
 */
#include "host/com/attach.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include "host/com/dispatch_object.h"
#include "host/com/tests/fakes.h"
#include "host/error.h"
#include "host/members.h"

namespace host::com {
namespace {

// A class id of these tests' own, never registered as a server.
constexpr CLSID kTestClass = {
    0x6b1f3c52, 0x9d47, 0x4e0a, {0x8c, 0x21, 0x5a, 0x3e, 0x77, 0x10, 0xd4, 0x9b}};
// The same id as kTestClass, in text form; the two must be changed together.
constexpr char16_t kTestClassText[] = u"{6B1F3C52-9D47-4E0A-8C21-5A3E7710D49B}";

int32_t AttachError(std::u16string_view class_name) {
  try {
    AttachHost(class_name);
  } catch (const Error& error) {
    EXPECT_FALSE(error.description().empty());
    return error.number();
  }
  // Reached only when nothing was thrown; the 0 returned then fails the caller's comparison as
  // well.
  ADD_FAILURE() << "attached";
  return 0;
}

TEST(AttachHost, UnknownClassNameIsAnError) {
  EXPECT_EQ(AttachError(u"Gliederwerk.NoSuchApplication"), CO_E_CLASSSTRING);
}

TEST(AttachHost, FindsOnlyARunningInstance) {
  EXPECT_EQ(AttachError(kTestClassText), MK_E_UNAVAILABLE);

  testing::FakeDispatch server;
  server.members = {{u"Name", 1}};
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(&server, kTestClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  {
    // The inner scope drops this reference before the revoke, so the final count of zero covers
    // both the wrapper and the table's strong reference.
    const Ref application = AttachHost(kTestClassText);
    ASSERT_TRUE(application);
    EXPECT_EQ(static_cast<DispatchObject*>(application.get())->dispatch(),
              static_cast<IDispatch*>(&server));
    application->invoke(member::kName, CallKind::kGet, {}, host::Answer::kUsed);
    EXPECT_EQ(server.calls.size(), 1u);
  }
  ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  EXPECT_EQ(AttachError(kTestClassText), MK_E_UNAVAILABLE);
  EXPECT_EQ(server.references, 0);
}

TEST(AttachHost, ObjectWithoutDispatchIsAnError) {
  testing::FakeUnknown server;
  DWORD cookie = 0;
  ASSERT_EQ(RegisterActiveObject(&server, kTestClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
  EXPECT_EQ(AttachError(kTestClassText), E_NOINTERFACE);
  ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
  EXPECT_EQ(server.references, 0);
}

}  // namespace
}  // namespace host::com
