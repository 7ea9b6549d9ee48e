#include "host/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/error.h"

namespace host {
namespace {

// Prints a byte string as hex, so that a failing case can be told apart.
std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
    out += digits;
  }
  return out;
}

// Well-formed UTF-8 and its UTF-16, which converts back to the same bytes.
TEST(TextTest, ConvertsWellFormedTextBothWays) {
  const struct {
    std::string_view utf8;
    std::u16string_view utf16;
  } cases[] = {
      {"", u""},
      {"AS_Platte 1.", u"AS_Platte 1."},
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
      {"\x7F", u"\x7F"},
      // Two bytes: the first, an umlaut, the last.
      {"\xC2\x80", u"\u0080"},
      {"K\xC3\xB6rper", u"K\u00f6rper"},
      {"\xDF\xBF", u"\u07ff"},
      // Three bytes: the first, the euro sign, both sides of the surrogates, the last.
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xE2\x82\xAC", u"\u20ac"},
      {"\xED\x9F\xBF", u"\ud7ff"},
      {"\xEE\x80\x80", u"\ue000"},
      {"\xEF\xBF\xBF", u"\uffff"},
      // Four bytes, as surrogate pairs: the first, an emoji, the last.
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"x\xF0\x9F\x98\x80y\xC3\xA4", u"x\U0001F600y\u00e4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.utf8), c.utf16) << Hex(c.utf8);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << Hex(c.utf8);
  }
}

TEST(TextTest, RefusesMalformedUtf8) {
  const std::string_view cases[] = {
      "\x80",  // a continuation byte without a lead
      "a\xBF"
      "b",             // the same inside a text
      "\xC3",          // a lead without its continuation
      "a\xE2\x82",     // a three-byte sequence cut short at the end
      "\xC3\x41",      // a lead followed by no continuation byte
      "\xE2\x28\xA1",  // the second byte of three is no continuation
      "\xC0\x80",      // overlong forms: NUL, U+007F, U+07FF, U+FFFF
      "\xC1\xBF",
      "\xE0\x9F\xBF",
      "\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80",  // encoded surrogates: the first high, a low, the last
      "\xED\xB0\x80",
      "\xED\xBF\xBF",
      "\xED\xA0\xBD\xED\xB8\x80",  // a surrogate pair written as two sequences
      "\xF4\x90\x80\x80",          // above U+10FFFF
      "\xF7\xBF\xBF\xBF",
      "\xF8\x88\x80\x80\x80",  // five and six byte forms, and bytes that never occur
      "\xFC\x84\x80\x80\x80\x80",
      "\xFE",
      "\xFF",
  };
  for (const std::string_view bytes : cases)
    EXPECT_THROW(FromUtf8(bytes), std::invalid_argument) << Hex(bytes);
}

// UTF-8 cannot carry a surrogate on its own; each lone one becomes U+FFFD and
// the text around it stays.
TEST(TextTest, LoneSurrogatesBecomeReplacementCharacters) {
  constexpr char16_t kHigh = 0xD83D;
  constexpr char16_t kLow = 0xDE00;
  const struct {
    std::u16string utf16;
    std::string_view utf8;
  } cases[] = {
      {{kHigh}, "\xEF\xBF\xBD"},
      {{kLow}, "\xEF\xBF\xBD"},
      {{u'a', kHigh, u'b'},
       "a\xEF\xBF\xBD"
       "b"},
      {{kLow, kHigh}, "\xEF\xBF\xBD\xEF\xBF\xBD"},             // a pair in the wrong order
      {{kHigh, kHigh, kLow}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // the second high one pairs
      {{u'x', kHigh}, "x\xEF\xBF\xBD"},                        // cut off at the end
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << Hex(c.utf8);
}

// Only A-Z and a-z are one letter in two cases; the neighbours of both
// ranges and every other script stay apart.
TEST(TextTest, AsciiCaseFoldComparesOnlyAsciiLettersBlindly) {
  const struct {
    std::u16string_view a, b;
    bool equal;
  } cases[] = {
      {u"", u"", true},
      {u"PartDocument", u"partdocument", true},
      {u"AZaz", u"azAZ", true},
      {u"@[", u"`{", false},
      {u"\u00c4", u"\u00e4", false},
      {u"\u0130", u"i", false},
      {u"a", u"ab", false},
      {u"ab", u"a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    EXPECT_EQ(EqualsIgnoringAsciiCase(ToUtf8(c.a), ToUtf8(c.b)), c.equal) << ToUtf8(c.a);
  }
  // Bytes of UTF-8 beyond ASCII are compared as they are.
  EXPECT_FALSE(EqualsIgnoringAsciiCase(std::string_view("\xC3\x84"), std::string_view("\xC3\xA4")));
}

TEST(TextTest, AsciiCaseFoldFinds) {
  constexpr size_t npos = std::u16string_view::npos;
  const struct {
    std::u16string_view text, needle;
    size_t found;
  } cases[] = {
      {u"Werkzeug.catpart", u".CATPart", 8},
      {u"a.CATPART.x", u".CATPart", 1},
      {u"Teil", u"", 0},
      {u"", u"x", npos},
      {u"Part", u"xPart", npos},
      {u"D\u00dcSE", u"d\u00fcse", npos},
      {u"PartDocument", u"DOCUMENT", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindIgnoringAsciiCase(c.text, c.needle), c.found) << ToUtf8(c.text);
}

TEST(TextTest, DecimalTextOfIntegers) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(10000), u"10000");
  EXPECT_EQ(DecimalText(-7), u"-7");
  EXPECT_EQ(DecimalText(INT64_MIN), u"-9223372036854775808");
}

// Padded to eight digits, and a negative number as its HRESULT's bits.
TEST(TextTest, HexTextOfHresults) {
  EXPECT_EQ(HexText(0x1B6), u"0x000001B6");
  EXPECT_EQ(HexText(static_cast<int32_t>(0x80070003u)), u"0x80070003");
  EXPECT_EQ(HexText(-1), u"0xFFFFFFFF");
}

// A host error says what went wrong in what() too, as UTF-8, for whoever
// catches it as a std::exception; the description stays as it came.
TEST(HostErrorTest, WhatIsTheDescriptionInUtf8) {
  const struct {
    std::u16string description;
    std::string what;
  } cases[] = {
      {u"Einf\u00fcgen fehlgeschlagen", "Einf\xC3\xBCgen fehlgeschlagen"},
      {u"\u201cAS\u201d \U0001F600",
       "\xE2\x80\x9C"
       "AS\xE2\x80\x9D \xF0\x9F\x98\x80"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    const Error error(hresult::kFail, c.description);
    const std::exception& as_exception = error;
    EXPECT_EQ(std::string(as_exception.what()), c.what) << Hex(c.what);
    EXPECT_EQ(error.description(), c.description) << Hex(c.what);
    const Error copy = error;  // what() belongs to each copy
    EXPECT_EQ(std::string(copy.what()), c.what) << Hex(c.what);
  }
}

}  // namespace
}  // namespace host
