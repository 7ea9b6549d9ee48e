#include "host/com/unique_any.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace host::com {
namespace {

// The values closed, in order, by the owners below.
std::vector<int> g_closed;
void Close(int value) { g_closed.push_back(value); }

using Owner = UniqueAny<int, &Close>;
// An owner whose invalid value is -1, as for handles where 0 is a valid one.
using MinusOneOwner = UniqueAny<int, &Close, -1>;

TEST(UniqueAny, ClosesEachValueItHeldExactlyOnce) {
  const struct {
    const char* what;
    std::function<void()> run;
    std::vector<int> closed;  // in order, after the owners have gone
  } cases[] = {
      {"an owner closes its value when destroyed", [] { const Owner owner(7); }, {7}},
      {"an empty owner closes nothing", [] { const Owner owner; }, {}},
      {"reset closes the value held and holds the new one",
       [] {
         Owner owner(7);
         owner.reset(8);
         EXPECT_EQ(owner.get(), 8);
       },
       {7, 8}},
      {"reset without a value leaves the owner empty",
       [] {
         Owner owner(7);
         owner.reset();
         EXPECT_FALSE(owner);
       },
       {7}},
      {"release gives the value up unclosed",
       [] {
         Owner owner(7);
         EXPECT_EQ(owner.release(), 7);
         EXPECT_FALSE(owner);
       },
       {}},
      {"a moved value has one owner",
       [] {
         Owner from(7);
         const Owner to(std::move(from));
         EXPECT_EQ(to.get(), 7);
       },
       {7}},
      {"assigning over a held value closes it at once",
       [] {
         Owner from(7);
         Owner to(8);
         to = std::move(from);
         EXPECT_EQ(g_closed, std::vector<int>{8});
       },
       {8, 7}},
      {"moving an owner onto itself keeps its value",
       [] {
         Owner owner(7);
         Owner& same = owner;
         owner = std::move(same);
         EXPECT_EQ(owner.get(), 7);
       },
       {7}},
      {"put closes the value held before the out-parameter is filled",
       [] {
         Owner owner(7);
         int* out = owner.put();
         EXPECT_EQ(g_closed, std::vector<int>{7});
         *out = 8;
       },
       {7, 8}},
      {"only the invalid value counts as empty",
       [] {
         const MinusOneOwner invalid(-1);
         const MinusOneOwner zero(0);
         EXPECT_FALSE(invalid);
         EXPECT_TRUE(zero);
       },
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_closed.clear();
    c.run();
    EXPECT_EQ(g_closed, c.closed);
  }
}

}  // namespace
}  // namespace host::com
