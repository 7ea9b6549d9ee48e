#include "convert/names.h"

#include <gtest/gtest.h>

#include "convert/side.h"
#include "host/text.h"

namespace convert {
namespace {

TEST(TrimTest, RemovesOnlyOuterSpaces) {
  const struct {
    std::u16string_view in, out;
  } cases[] = {
      {u"  AS_Platte", u"AS_Platte"},
      {u"Kontur   ", u"Kontur"},
      {u"  a b  ", u"a b"},
      {u"", u""},
      {u"    ", u""},
      {u"\tKontur\t", u"\tKontur\t"},
      {u"\u00a0Kontur", u"\u00a0Kontur"},  // no-break space stays
      {u" \tx\t ", u"\tx\t"},
  };
  for (const auto& c : cases) EXPECT_EQ(Trim(c.in), c.out) << "input of " << c.in.size();
}

TEST(BaseNameTest, CutsAtFirstExtension) {
  const struct {
    std::u16string_view document, base;
  } cases[] = {
      {u"Werkzeug.CATPart", u"Werkzeug"},
      {u"Werkzeug.CATPart.CATPart", u"Werkzeug"},
      {u"Platte.neu.CATPart", u"Platte.neu"},
      {u".CATPart", u""},
      {u"D\u00fcse.CATPart", u"D\u00fcse"},
      // Other letter cases count only where the exact extension is missing.
      {u"Werkzeug.catpart", u"Werkzeug"},
      {u"Werkzeug.CATPART", u"Werkzeug"},
      {u"a.catpart.CATPart", u"a.catpart"},
      // No extension at all: the whole name.
      {u"Werkzeug", u"Werkzeug"},
      {u"Werkzeug.CATProduct", u"Werkzeug.CATProduct"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseName(c.document), c.base);
}

TEST(PartChildNameTest, JoinsBodyAndTrimmedOpenBody) {
  EXPECT_EQ(PartChildName(u"AS_Platte", u"Kontur"), u"AS_Platte_Kontur");
  EXPECT_EQ(PartChildName(u"AS_Platte", u"  Kontur  "), u"AS_Platte_Kontur");
  EXPECT_EQ(PartChildName(u"A B", u" C D "), u"A B_C D");
  EXPECT_EQ(PartChildName(u"Body", u""), u"Body_");
}

// The side products' names are not recorded among the part numbers, which
// holds only while no part child can be named like one: every part child name
// holds a "_", and no side name does.
TEST(PartChildNameTest, NoPartChildIsNamedLikeASide) {
  for (const std::u16string_view side : {kEjectorSideName, kNozzleSideName, kOtherSideName}) {
    EXPECT_EQ(side.find(u'_'), std::u16string_view::npos) << host::ToUtf8(side);
  }
  EXPECT_NE(PartChildName(u"", u"").find(u'_'), std::u16string::npos);
}

TEST(PartNumbersTest, KeepsPartChildNamesUnique) {
  PartNumbers numbers;
  numbers.add(u"Werkzeug");
  numbers.add(u"A_B");
  EXPECT_EQ(numbers.claimUnique(u"A_B_C"), u"A_B_C");
  EXPECT_EQ(numbers.claimUnique(u"A_B_C"), u"A_B_C_2");
  EXPECT_EQ(numbers.claimUnique(u"A_B_C"), u"A_B_C_3");
  // A name given to a component or the root counts as taken.
  EXPECT_EQ(numbers.claimUnique(u"A_B"), u"A_B_2");
  EXPECT_EQ(numbers.claimUnique(u"Werkzeug"), u"Werkzeug_2");
  // A suffixed name that is itself taken is skipped.
  numbers.add(u"X_2");
  EXPECT_EQ(numbers.claimUnique(u"X"), u"X");
  EXPECT_EQ(numbers.claimUnique(u"X"), u"X_3");
  EXPECT_EQ(numbers.claimUnique(u"X_2"), u"X_2_2");
  // Numbers are compared exactly: another letter case is another number.
  EXPECT_EQ(numbers.claimUnique(u"a_b"), u"a_b");
  EXPECT_EQ(numbers.claimUnique(u"WERKZEUG"), u"WERKZEUG");
}

TEST(SideOfTest, FirstTwoCharactersExactly) {
  const struct {
    std::u16string_view name;
    Side side;
  } cases[] = {
      {u"AS_Platte", Side::kEjector}, {u"1.Grundplatte", Side::kEjector},
      {u"DS_Einsatz", Side::kNozzle}, {u"2.Schieber", Side::kNozzle},
      {u"as_Platte", Side::kOther},   {u"As_Platte", Side::kOther},
      {u"ds_Einsatz", Side::kOther},  {u"1_Platte", Side::kOther},
      {u"2Platte", Side::kOther},     {u"10.Platte", Side::kOther},
      {u"ASDS", Side::kEjector},      {u"DSAS", Side::kNozzle},
      {u"AS", Side::kEjector},        {u"2.", Side::kNozzle},
      {u"A", Side::kOther},           {u"", Side::kOther},
      {u" AS_Platte", Side::kOther},  {u"Auswerfer", Side::kOther},
      {u"\uff21S", Side::kOther},  // a full-width A is not an A
  };
  for (const auto& c : cases)
    EXPECT_EQ(SideOf(c.name), c.side) << "name of length " << c.name.size();
}

}  // namespace
}  // namespace convert
