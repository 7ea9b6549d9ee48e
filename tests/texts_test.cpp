#include "app/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/boxes.h"
#include "check/site_check.h"
#include "check/texts.h"
#include "convert/progress.h"
#include "host/error.h"
#include "host/text.h"

namespace app::texts {
namespace {

std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\r', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::u16string_view::npos) return lines;
    start = end + 1;
  }
}

TEST(InfoTextTest, SixteenLinesJoinedBySingleCarriageReturns) {
  const std::u16string text = InfoText();
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\r'), 15);
  EXPECT_EQ(text.find(u'\n'), std::u16string::npos);
  EXPECT_EQ(text.find(u'"'), std::u16string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\u201c'), 4);
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\u201d'), 4);

  const std::vector<std::u16string> expected = {
      u"Dieses Programm konvertiert ein <CATPart> in ein <CATProduct>.",
      u"",
      u"Zu erst wird ein CATProduct erstellt mit 3 Unterprodukten:",
      u"1.Product = Auswerferseite",
      u"2.Product = D\u00fcsenseite",
      u"3.Product = Sonstiges",
      u" ",
      u"Jeder <K\u00f6rper> wird zur <Komponente> und jeder <offener K\u00f6rper> zu <CATPart>",
      u"Je nach dem wie der K\u00f6rper hei\u00dft wird er unter dem richtigen Product kopiert.",
      u"Alles was mit \u201c1.\u201d oder \u201cAS\u201d anf\u00e4ngt kommt unter dem Product "
      u"<Auswerferseite>",
      u"Alles was mit \u201c2.\u201d oder \u201cDS\u201d anf\u00e4ngt kommt unter dem Product "
      u"<D\u00fcsenseite>",
      u"Alles was nicht zugeordnet werden kann kommt unter dem Product <Sonstiges>",
      u" ",
      u"Alle <Offener K\u00f6rper> die nicht in ein <K\u00f6rper> liegen werden nicht kopiert!",
      u"",
      u"Datum: 22.01.2007",
  };
  EXPECT_EQ(Lines(text), expected);
}

// What the system's message box makes of a style value: its buttons, its
// icon and which button is the default, decoded bit by bit as MessageBoxW
// defines them; anything else set in the style is kept in `rest`.
struct Decoded {
  std::vector<std::string> buttons;
  std::string icon;
  std::string default_button;
  int32_t rest = 0;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  out << "[";
  for (const auto& button : d.buttons) out << button << " ";
  return out << "] icon " << d.icon << ", default " << d.default_button << ", rest " << d.rest;
}

Decoded Decode(int32_t style) {
  // The style bits as MessageBoxW defines them.
  static const std::map<int32_t, std::vector<std::string>> kButtons = {
      {0x0, {"OK"}},            // MB_OK
      {0x1, {"OK", "Cancel"}},  // MB_OKCANCEL
      {0x4, {"Yes", "No"}},     // MB_YESNO
  };
  static const std::map<int32_t, std::string> kIcons = {
      {0x00, "none"},         // no icon
      {0x10, "stop"},         // MB_ICONHAND
      {0x20, "question"},     // MB_ICONQUESTION
      {0x30, "exclamation"},  // MB_ICONEXCLAMATION
      {0x40, "information"},  // MB_ICONASTERISK
  };
  Decoded decoded;
  const auto buttons = kButtons.find(style & 0xF);
  decoded.buttons = buttons != kButtons.end() ? buttons->second : std::vector<std::string>{"?"};
  const auto icon = kIcons.find(style & 0xF0);
  decoded.icon = icon != kIcons.end() ? icon->second : "?";
  const size_t default_index = static_cast<size_t>((style & 0xF00) >> 8);  // MB_DEFBUTTONn
  decoded.default_button =
      default_index < decoded.buttons.size() ? decoded.buttons[default_index] : "?";
  decoded.rest = style & ~0xFFF;
  return decoded;
}

// Every box the program shows, built as the run builds it: its title and
// text, and what the system's box shows for its style.
TEST(BoxesTest, EveryBoxWithItsButtonsIconAndDefault) {
  const std::u16string place = u"K\u00f6rper 3 von 9 (AS_Platte), offener K\u00f6rper 2 von 5";
  const struct {
    const char* name;
    Box box;
    std::u16string title;
    std::vector<std::u16string> lines;  // none: the text is checked elsewhere
    Decoded decoded;
  } cases[] = {
      {"host missing",
       HostMissingBox(),
       u"Gliederwerk",
       {u"CATIA ist nicht gestartet!"},
       {{"OK"}, "exclamation", "OK"}},
      {"info", InfoBox(), u"Info zu Gliederwerk", {}, {{"OK", "Cancel"}, "information", "OK"}},
      {"part panel",
       PartPanelBox(),
       u"Gliederwerk",
       {u"In CATIA ist eingestellt, dass beim Anlegen eines neuen CATParts das Fenster "
        u"\u201eNeues Teil\u201c erscheint.",
        u"Gliederwerk legt f\u00fcr jeden offenen K\u00f6rper ein neues CATPart an. CATIA zeigt "
        u"dann jedes Mal das Fenster \u201eNeues Teil\u201c, und Sie m\u00fcssen es jedes Mal "
        u"best\u00e4tigen.",
        u"",
        u"Die Einstellung finden Sie unter Tools > Optionen > Infrastruktur > "
        u"Teileinfrastruktur > Registerkarte \u201eTeiledokument\u201c",
        u"(englisch: Tools > Options > Infrastructure > Part Infrastructure > Part Document).",
        u"Gliederwerk \u00e4ndert diese Einstellung nicht.", u"",
        u"OK: trotzdem umwandeln. Abbrechen: beenden, ohne etwas anzulegen."},
       {{"OK", "Cancel"}, "exclamation", "OK"}},
      {"wrong document",
       WrongDocumentBox(),
       u"Gliederwerk",
       {u"Fehler!", u"Dieses Document ist kein <CATPart>!"},
       {{"OK"}, "stop", "OK"}},
      {"error report",
       ErrorReportBox(host::Error(-2147467259, u"kaputt"),
                      convert::Progress{3, 9, u"AS_Platte", 2, 5}),
       u"Gliederwerk",
       {u"Fehler!", u"Gliederwerk wurde wegen eines Fehlers abgebrochen.", u"Stelle: " + place,
        u"Fehlernummer: -2147467259 (0x80004005)", u"Beschreibung: kaputt"},
       {{"OK"}, "stop", "OK"}},
      {"stopped",
       StoppedBox(7),
       u"Gliederwerk",
       {u"Gliederwerk wurde angehalten.", u"\u00dcbertragene offene K\u00f6rper: 7",
        u"Was bis dahin erstellt wurde, bleibt in CATIA."},
       {{"OK"}, "information", "OK"}},
      {"already running",
       AlreadyRunningBox(),
       u"Gliederwerk",
       {u"Gliederwerk l\u00e4uft bereits!"},
       {{"OK"}, "exclamation", "OK"}},
      {"stop question",
       StopQuestionBox(),
       u"Gliederwerk",
       {u"Gliederwerk l\u00e4uft bereits!",
        u"Soll die laufende Umwandlung nach dem aktuellen offenen K\u00f6rper angehalten "
        u"werden?"},
       {{"Yes", "No"}, "question", "No"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.box.title, c.title) << c.name;
    if (!c.lines.empty()) {
      EXPECT_EQ(Lines(c.box.text), c.lines) << c.name;
    }
    EXPECT_EQ(Decode(c.box.style), c.decoded) << c.name << ": style " << c.box.style;
  }
  EXPECT_EQ(InfoBox().text, InfoText());
}

TEST(MessageTextsTest, StoppedTextCountsTheTransferredOpenBodies) {
  for (const int32_t count : {0, 7, 1234567}) {
    EXPECT_EQ(Lines(StoppedText(count)),
              (std::vector<std::u16string>{
                  u"Gliederwerk wurde angehalten.",
                  u"\u00dcbertragene offene K\u00f6rper: " + host::DecimalText(count),
                  u"Was bis dahin erstellt wurde, bleibt in CATIA."}))
        << count;
  }
}

// The report line by line: the number in decimal and as an HRESULT of eight
// hex digits, the lost-connection line where it applies, the place line after
// the line that the run was abandoned (and the lost-connection line), before
// the number, and none without a place; the host's line breaks (CR LF, LF or
// a lone CR) become single CRs, and the text ends with text, however many
// breaks the host's description ends with.
TEST(ErrorReportTextTest, LinesOfTheReport) {
  const std::u16string place = u"K\u00f6rper 3 von 9 (AS_Platte), offener K\u00f6rper 2 von 5";
  const std::u16string fehler = u"Fehler!";
  const std::u16string abgebrochen = u"Gliederwerk wurde wegen eines Fehlers abgebrochen.";
  const std::u16string lost = u"Die Verbindung zu CATIA ist abgebrochen.";
  const struct {
    const char* name;
    int32_t number;
    std::u16string description;
    std::u16string place;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"a failure",
       -2147467259,
       u"Einf\u00fcgen fehlgeschlagen",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: -2147467259 (0x80004005)",
        u"Beschreibung: Einf\u00fcgen fehlgeschlagen"}},
      {"a small number",
       5,
       u"x",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: x"}},
      {"the largest number",
       0x7FFFFFFF,
       u"x",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 2147483647 (0x7FFFFFFF)", u"Beschreibung: x"}},
      {"with a place",
       -2147467259,
       u"kaputt",
       place,
       {fehler, abgebrochen, u"Stelle: " + place, u"Fehlernummer: -2147467259 (0x80004005)",
        u"Beschreibung: kaputt"}},
      {"connection lost, with a place",
       static_cast<int32_t>(0x80010108),
       u"weg",
       place,
       {fehler, abgebrochen, lost, u"Stelle: " + place, u"Fehlernummer: -2147417848 (0x80010108)",
        u"Beschreibung: weg"}},
      {"the host's line breaks",
       5,
       u"erste Zeile\r\nzweite Zeile\nEnde\r\n",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: erste Zeile",
        u"zweite Zeile", u"Ende"}},
      {"two line breaks at the end",
       5,
       u"Ende der Meldung\r\n\r\n",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: Ende der Meldung"}},
      {"a lone CR between two lines",
       5,
       u"a\rb",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: a", u"b"}},
      {"no description",
       5,
       u"",
       u"",
       {fehler, abgebrochen, u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: (keine)"}},
  };
  for (const auto& c : cases) {
    const std::u16string text = ErrorReportText(c.number, c.description, c.place);
    EXPECT_EQ(Lines(text), c.lines) << c.name;
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos) << c.name;
    EXPECT_NE(text.back(), u'\r') << c.name;
  }
}

// The report of a paste that the run's own check did not trust: CATIA gave
// no error, so there is no number; the description says what was found, with
// the names of the open body and of the part child as CATIA gives them, in
// German quotation marks.
TEST(ErrorReportTextTest, APasteNotTrustedHasNoErrorNumber) {
  using Kind = convert::PasteFinding::Kind;
  const std::u16string place = u"K\u00f6rper 3 von 9 (AS_Platte), offener K\u00f6rper 2 von 5";
  const std::u16string first = u"Fehler!";
  const std::u16string second =
      u"Gliederwerk wurde abgebrochen, weil ein eingef\u00fcgter offener K\u00f6rper nicht "
      u"richtig angekommen ist.";
  const std::u16string last =
      u"CATIA hat dabei keinen Fehler gemeldet, daher gibt es keine Fehlernummer.";
  const struct {
    const char* name;
    convert::PasteFinding finding;
    std::u16string place;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"lost twice",
       {Kind::kLostTwice, u"Kontur", u"AS_Platte_Kontur", 2, {0, 0}},
       place,
       {first, second, u"Stelle: " + place,
        u"Beschreibung: Der offene K\u00f6rper \u201eKontur\u201c wurde zweimal in "
        u"\u201eAS_Platte_Kontur\u201c eingef\u00fcgt, ist aber beide Male nicht angekommen.",
        last}},
      {"several open bodies",
       {Kind::kOpenBodies, u"Bohrungen", u"AS_Platte_Bohrungen", 3, {2, 0}},
       place,
       {first, second, u"Stelle: " + place,
        u"Beschreibung: Der offene K\u00f6rper \u201eBohrungen\u201c wurde in "
        u"\u201eAS_Platte_Bohrungen\u201c eingef\u00fcgt, dort sind danach aber 2 offene "
        u"K\u00f6rper statt eines einzigen angekommen.",
        last}},
      {"other elements, the name with spaces, without a place",
       {Kind::kElements, u" Kontur ", u"AS_Platte_Kontur_2", 1, {1, 4}},
       u"",
       {first, second,
        u"Beschreibung: Der offene K\u00f6rper \u201e Kontur \u201c wurde in "
        u"\u201eAS_Platte_Kontur_2\u201c eingef\u00fcgt, dort stimmt aber die Anzahl der "
        u"Elemente nicht (kopiert: 1, angekommen: 4).",
        last}},
      {"a name with a line feed and a NUL",
       {Kind::kLostTwice, std::u16string(u"a\nb\0c", 5), u"K_a", 0, {0, 0}},
       u"",
       {first, second, u"Beschreibung: Der offene K\u00f6rper \u201ea",
        u"b c\u201c wurde "
        u"zweimal in \u201eK_a\u201c eingef\u00fcgt, ist aber beide Male nicht angekommen.",
        last}},
  };
  for (const auto& c : cases) {
    const std::u16string text = PasteReportText(c.finding, c.place);
    EXPECT_EQ(Lines(text), c.lines) << c.name;
    EXPECT_EQ(text.find(u'\n'), std::u16string::npos) << c.name;
    EXPECT_EQ(text.find(u"Fehlernummer:"), std::u16string::npos) << c.name;
  }
}

TEST(ErrorReportTextTest, NamesALostConnection) {
  const std::u16string_view line = u"Die Verbindung zu CATIA ist abgebrochen.";
  const struct {
    uint32_t number;
    bool lost;
  } cases[] = {
      {0x80010108, true},   // RPC_E_DISCONNECTED
      {0x80010007, true},   // RPC_E_SERVER_DIED
      {0x80010012, true},   // RPC_E_SERVER_DIED_DNE
      {0x800401FD, true},   // CO_E_OBJNOTCONNECTED
      {0x800706BA, true},   // RPC_S_SERVER_UNAVAILABLE
      {0x800706BE, true},   // RPC_S_CALL_FAILED
      {0x800706BF, true},   // RPC_S_CALL_FAILED_DNE
      {0x80004005, false},  // E_FAIL
      {0x80020006, false},  // DISP_E_UNKNOWNNAME
      {0x80010001, false},  // RPC_E_CALL_REJECTED: CATIA is busy, not gone
      {0x000006BA, false},  // the Win32 code of an unavailable server, not as an HRESULT
  };
  for (const auto& c : cases) {
    const std::u16string text = ErrorReportText(static_cast<int32_t>(c.number), u"x");
    EXPECT_EQ(text.find(line) != std::u16string::npos, c.lost) << std::hex << c.number;
  }
}

// The description as the box shows it: after "Beschreibung: ", to the end.
std::u16string ShownDescription(std::u16string_view description) {
  const std::u16string text = ErrorReportText(5, description);
  const std::u16string_view label = u"Beschreibung: ";
  const size_t at = text.find(label);
  EXPECT_NE(at, std::u16string::npos);
  return text.substr(at + label.size());
}

// Descriptions of any length and content fit the box: cut after 1,000 UTF-16
// units, never inside a surrogate pair, NULs shown as spaces.
TEST(ErrorReportTextTest, LongAndNulHoldingDescriptionsFitTheBox) {
  const std::u16string a999(999, u'a');
  const std::u16string pair = u"\U0001F600";  // a surrogate pair
  const struct {
    const char* name;
    std::u16string description;
    std::u16string shown;
  } cases[] = {
      {"exactly 1000", std::u16string(1000, u'x'), std::u16string(1000, u'x')},
      {"1001 cut", std::u16string(1001, u'x'), std::u16string(1000, u'x') + u"\u2026"},
      {"one million cut", std::u16string(1000000, u'y'), std::u16string(1000, u'y') + u"\u2026"},
      {"pair straddles the cut", a999 + pair + u"zz", a999 + u"\u2026"},
      {"pair ends at the cut", std::u16string(998, u'a') + pair + u"z",
       std::u16string(998, u'a') + pair + u"\u2026"},
      {"pair fits whole", a999 + u"\u00e4", a999 + u"\u00e4"},
      {"NULs", std::u16string(u"vor\0nach\0", 9), u"vor nach "},
      {"NUL past the cut", std::u16string(1000, u'n') + std::u16string(1, u'\0'),
       std::u16string(1000, u'n') + u"\u2026"},
  };
  for (const auto& c : cases) {
    const std::u16string shown = ShownDescription(c.description);
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(shown.find(u'\0'), std::u16string::npos) << c.name;
  }
}

// A body's name of any length gives boxes of a size that can be read: the
// place line bounds the body's name in it (the counts after it stay), and
// bounds itself as a description is bounded; the paste report bounds each
// name, so that its sentence keeps its end.
TEST(ErrorReportTextTest, LongNamesGiveBoxesOfReadableSize) {
  const std::u16string long_body(5000, u'K');
  const std::u16string shown_body = std::u16string(kMaxShownName, u'K') + u"\u2026";
  const std::u16string long_open_body = std::u16string(4999, u'o') + u"E";
  const std::u16string shown_open_body = std::u16string(kMaxShownName, u'o') + u"\u2026";
  const convert::Progress place{2, 6, long_body, 1, 2};
  const std::u16string place_line =
      u"Stelle: K\u00f6rper 2 von 6 (" + shown_body + u"), offener K\u00f6rper 1 von 2";

  EXPECT_EQ(Lines(ErrorReportBox(host::Error(5, u"kaputt"), place).text),
            (std::vector<std::u16string>{
                u"Fehler!", u"Gliederwerk wurde wegen eines Fehlers abgebrochen.", place_line,
                u"Fehlernummer: 5 (0x00000005)", u"Beschreibung: kaputt"}));

  const convert::PasteFinding finding{convert::PasteFinding::Kind::kLostTwice,
                                      long_open_body,
                                      long_body + u"_" + long_open_body,
                                      1,
                                      {0, 0}};
  const std::vector<std::u16string> lines = Lines(ErrorReportBox(finding, place).text);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], place_line);
  EXPECT_EQ(lines[3], u"Beschreibung: Der offene K\u00f6rper \u201e" + shown_open_body +
                          u"\u201c wurde zweimal in \u201e" + shown_body +
                          u"\u201c eingef\u00fcgt, ist aber beide Male nicht angekommen.");

  // A place given as text is bounded as a description is.
  EXPECT_EQ(Lines(ErrorReportText(5, u"x", std::u16string(5000, u'p')))[2],
            u"Stelle: " + std::u16string(kMaxShownDescription, u'p') + u"\u2026");
}

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The headings of the guide's section „Die Meldungen“, each a box's words in
// German quotation marks: without the marks, Markdown's backslash escapes
// taken off, and the single quotation marks of a name inside as the double
// ones the box writes.
std::vector<std::u16string> MessageHeadings() {
  std::vector<std::u16string> headings;
  bool in_section = false;
  bool fenced = false;
  for (const std::string& line : FileLines(ReadFile(GLIEDERWERK_LIESMICH))) {
    if (line.starts_with("```")) fenced = !fenced;
    if (fenced) continue;
    if (line.starts_with("## ")) in_section = line == "## Die Meldungen";
    if (!in_section || !line.starts_with("### ")) continue;
    std::u16string heading;
    const std::u16string words = host::FromUtf8(line.substr(4));
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == u'\\' && i + 1 < words.size()) ++i;
      heading += words[i] == u'\u201a' ? u'\u201e' : words[i] == u'\u2018' ? u'\u201c' : words[i];
    }
    EXPECT_TRUE(heading.size() > 2 && heading.front() == u'\u201e' && heading.back() == u'\u201c')
        << "a heading that quotes no box: " << line;
    headings.push_back(heading.size() > 2 ? heading.substr(1, heading.size() - 2) : heading);
  }
  return headings;
}

// The first text of each MsgBox of the macro, which is kept in Windows-1252:
// its letters above 0x9F are Latin-1's.
std::vector<std::u16string> MacroBoxTexts() {
  std::vector<std::u16string> texts;
  for (const std::string& line : FileLines(ReadFile(GLIEDERWERK_MACRO))) {
    const size_t box = line.find("MsgBox \"");
    if (box == std::string::npos || line.find('\'') < box) continue;
    const size_t start = box + 8;
    std::u16string text;
    for (size_t i = start; i < line.size() && line[i] != '"'; ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      EXPECT_TRUE(byte < 0x80 || byte > 0x9F) << "a Windows-1252 letter of its own: " << line;
      text += static_cast<char16_t>(byte);
    }
    texts.push_back(text);
  }
  return texts;
}

// How many boxes app/boxes.h makes: each of its functions that returns a Box.
size_t BoxFunctions() {
  size_t count = 0;
  for (const std::string& line : FileLines(ReadFile(GLIEDERWERK_BOXES_H))) {
    if (line.starts_with("Box ")) ++count;
  }
  return count;
}

// What the site check's code shows its boxes with: in each call of
// dialogs.show or Tell in check/, the makers its arguments name, a box of
// app/boxes.h ("HostMissingBox") or a text of check/texts.h
// ("texts::InfoText").
std::set<std::string> CheckBoxMakers() {
  std::set<std::string> makers;
  const std::regex call(R"((?:\bdialogs\.show|\bTell)\()");
  const std::regex maker(R"(\b(\w+Box|texts::\w+Text)\()");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(GLIEDERWERK_CHECK_DIR)) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = ReadFile(entry.path().string().c_str());
    for (auto found = std::sregex_iterator(text.begin(), text.end(), call);
         found != std::sregex_iterator(); ++found) {
      // The call's arguments, to the parenthesis that closes them.
      const size_t begin = static_cast<size_t>(found->position() + found->length());
      size_t end = begin;
      for (int depth = 1; end < text.size() && depth > 0; ++end) {
        if (text[end] == '(') ++depth;
        if (text[end] == ')') --depth;
      }
      const std::string arguments = text.substr(begin, end - begin);
      for (auto named = std::sregex_iterator(arguments.begin(), arguments.end(), maker);
           named != std::sregex_iterator(); ++named) {
        makers.insert((*named)[1].str());
      }
    }
  }
  return makers;
}

// A box's line as its heading gives it: each number the box fills in (a
// count, a date) as „…“.
std::u16string WithoutNumbers(std::u16string_view line) {
  std::u16string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] < u'0' || line[i] > u'9') {
      out += line[i];
      continue;
    }
    out += u'\u2026';
    while (i + 1 < line.size() && line[i + 1] >= u'0' && line[i + 1] <= u'9') ++i;
  }
  return out;
}

// The guide names every box a designer meets under „Die Meldungen“, with
// what to do next, and names no box that is not there: Gliederwerk's, the
// macro's and the site check's. A box's heading is its own title, where it
// has one of its own, or its first lines joined by blanks, each number in
// them as „…“; of these, the longest that is a heading (the stop question
// begins with the already-running line). Each box has one heading, each
// heading one box.
TEST(BoxesTest, TheGuidesMessagesNameEveryBoxAndNoOther) {
  struct Shown {
    std::string name;
    Box box;
  };
  const convert::Progress place{3, 9, u"AS_Platte", 2, 5};
  std::vector<Shown> boxes = {
      {"host missing", HostMissingBox()},
      {"info", InfoBox()},
      {"wrong document", WrongDocumentBox()},
      {"part panel", PartPanelBox()},
      {"error report", ErrorReportBox(host::Error(5, u"kaputt"), place)},
      {"paste report",
       ErrorReportBox(
           convert::PasteFinding{
               convert::PasteFinding::Kind::kLostTwice, u"Kontur", u"AS_Platte_Kontur", 2, {0, 0}},
           place)},
      {"stopped", StoppedBox(3)},
      {"already running", AlreadyRunningBox()},
      {"stop question", StopQuestionBox()},
  };
  EXPECT_EQ(boxes.size(), BoxFunctions()) << "a box of app/boxes.h that this test does not show";
  const std::vector<std::u16string> macro = MacroBoxTexts();
  EXPECT_EQ(macro.size(), 2u);
  for (const std::u16string& text : macro) {
    boxes.push_back({"macro: " + host::ToUtf8(text), Box{u"Gliederwerk", text, 0}});
  }

  // The site check's own boxes, all of one title; the two it shares with
  // Gliederwerk (CATIA not running, already running) are among those above.
  const int32_t points = check::PointCount();
  const std::u16string report =
      u"C:\\Users\\Pr\u00fcfer\\Documents\\Gliederwerk-Pruefung-2027-01-05-034512.txt";
  const struct {
    const char* maker;
    const char* name;
    std::u16string text;
  } check_boxes[] = {
      {"texts::InfoText", "check: info", check::texts::InfoText(points)},
      {"texts::ClosingText", "check: all as expected",
       check::texts::ClosingText(0, points, report)},
      {"texts::ClosingText", "check: some differ", check::texts::ClosingText(3, points, report)},
      {"texts::ConnectionLostText", "check: connection lost",
       check::texts::ConnectionLostText(report)},
      {"texts::ReportFailedText", "check: report not written",
       check::texts::ReportFailedText(u"Zugriff verweigert")},
  };
  std::set<std::string> makers = {"HostMissingBox", "AlreadyRunningBox"};
  for (const auto& c : check_boxes) {
    boxes.push_back({c.name, Box{std::u16string(check::texts::kTitle), c.text, 0}});
    makers.insert(c.maker);
  }
  EXPECT_EQ(CheckBoxMakers(), makers) << "a box of the site check that this test does not show";

  const std::vector<std::u16string> headings = MessageHeadings();
  std::map<std::u16string, std::string> named;  // heading -> the box it names
  for (const Shown& shown : boxes) {
    std::vector<std::u16string> candidates;
    if (shown.box.title != kApplicationTitle && shown.box.title != check::texts::kTitle) {
      candidates.push_back(shown.box.title);
    }
    std::u16string first_lines;
    for (const std::u16string& line : Lines(shown.box.text)) {
      if (!first_lines.empty()) first_lines += u' ';
      first_lines += WithoutNumbers(line);
      candidates.push_back(first_lines);
    }
    std::u16string heading;
    for (const std::u16string& candidate : candidates) {
      if (std::find(headings.begin(), headings.end(), candidate) != headings.end() &&
          candidate.size() > heading.size()) {
        heading = candidate;
      }
    }
    if (heading.empty()) {
      ADD_FAILURE() << "no heading under \u201eDie Meldungen\u201c for the box " << shown.name
                    << ": " << host::ToUtf8(shown.box.text);
      continue;
    }
    const auto [at, added] = named.emplace(heading, shown.name);
    EXPECT_TRUE(added) << "one heading for two boxes, " << at->second << " and " << shown.name;
  }
  for (const std::u16string& heading : headings) {
    EXPECT_EQ(std::count(headings.begin(), headings.end(), heading), 1) << host::ToUtf8(heading);
    EXPECT_TRUE(named.contains(heading))
        << "a heading under \u201eDie Meldungen\u201c that names no box: " << host::ToUtf8(heading);
  }
}

}  // namespace
}  // namespace app::texts
