#include "app/texts.h"

#include <array>
#include <span>

#include "convert/progress.h"
#include "convert/side.h"
#include "host/error.h"
#include "host/text.h"

namespace app::texts {
namespace {

constexpr char16_t kLineBreak = u'\r';
constexpr std::u16string_view kOpenQuote = u"\u201c";
constexpr std::u16string_view kCloseQuote = u"\u201d";
// German quotation marks, around a name in a sentence: „Kontur“.
constexpr std::u16string_view kGermanOpenQuote = u"\u201e";
constexpr std::u16string_view kGermanCloseQuote = u"\u201c";

std::u16string Quoted(std::u16string_view text) {
  std::u16string quoted(kOpenQuote);
  quoted.append(text).append(kCloseQuote);
  return quoted;
}

std::u16string GermanQuoted(std::u16string_view text) {
  std::u16string quoted(kGermanOpenQuote);
  quoted.append(text).append(kGermanCloseQuote);
  return quoted;
}

// "Alles was mit “1.” oder “AS” anfängt kommt unter dem Product <Auswerferseite>"
std::u16string SideRuleLine(std::u16string_view first, std::u16string_view second,
                            std::u16string_view side) {
  return u"Alles was mit " + Quoted(first) + u" oder " + Quoted(second) +
         u" anf\u00e4ngt kommt unter dem Product <" + std::u16string(side) + u">";
}

std::u16string Join(std::span<const std::u16string> lines) {
  std::u16string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += kLineBreak;
    text += lines[i];
  }
  return text;
}

constexpr char16_t kEllipsis = u'\u2026';

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A description or a name from the host may break its lines with CR LF or LF
// and end with a break, hold NULs (where the system's box would cut the text)
// and be of any length; the box shows single CRs, ends with text and fits on
// a screen, cut after `limit` UTF-16 units.
std::u16string Shown(std::u16string_view text, size_t limit) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (text[i] == u'\n') {
      out += kLineBreak;
    } else if (text[i] == u'\0') {
      out += u' ';
    } else {
      out += text[i];
    }
  }
  while (!out.empty() && out.back() == kLineBreak) out.pop_back();
  if (out.size() > limit) {
    size_t keep = limit;
    if (IsHighSurrogate(out[keep - 1])) --keep;
    out.resize(keep);
    out += kEllipsis;
  }
  return out;
}

std::u16string ShownDescription(std::u16string_view text) {
  return Shown(text, kMaxShownDescription);
}

}  // namespace

std::u16string ShownName(std::u16string_view name) { return Shown(name, kMaxShownName); }

std::u16string ShownPlace(const convert::Progress& progress) {
  convert::Progress shown = progress;
  shown.bodyName = ShownName(progress.bodyName);
  return convert::PlaceText(shown);
}

// Kept word for word, "Zu erst", "Je nach dem" and the date too: do not mend it.
std::u16string InfoText() {
  using convert::kEjectorPrefixes;
  using convert::kNozzlePrefixes;
  const std::array<std::u16string, 16> lines = {
      u"Dieses Programm konvertiert ein <CATPart> in ein <CATProduct>.",
      u"",
      u"Zu erst wird ein CATProduct erstellt mit 3 Unterprodukten:",
      u"1.Product = " + std::u16string(convert::kEjectorSideName),
      u"2.Product = " + std::u16string(convert::kNozzleSideName),
      u"3.Product = " + std::u16string(convert::kOtherSideName),
      u" ",
      u"Jeder <K\u00f6rper> wird zur <Komponente> und jeder <offener K\u00f6rper> zu <CATPart>",
      u"Je nach dem wie der K\u00f6rper hei\u00dft wird er unter dem richtigen Product kopiert.",
      SideRuleLine(kEjectorPrefixes[0], kEjectorPrefixes[1], convert::kEjectorSideName),
      SideRuleLine(kNozzlePrefixes[0], kNozzlePrefixes[1], convert::kNozzleSideName),
      u"Alles was nicht zugeordnet werden kann kommt unter dem Product <" +
          std::u16string(convert::kOtherSideName) + u">",
      u" ",
      u"Alle <Offener K\u00f6rper> die nicht in ein <K\u00f6rper> liegen werden nicht kopiert!",
      u"",
      u"Datum: 22.01.2007",
  };
  return Join(lines);
}

std::u16string StopQuestionText() {
  const std::array<std::u16string, 2> lines = {
      std::u16string(kAlreadyRunning),
      u"Soll die laufende Umwandlung nach dem aktuellen offenen K\u00f6rper angehalten werden?",
  };
  return Join(lines);
}

std::u16string PartPanelText() {
  const std::u16string panel =
      std::u16string(kGermanOpenQuote) + u"Neues Teil" + std::u16string(kGermanCloseQuote);
  const std::array<std::u16string, 8> lines = {
      u"In CATIA ist eingestellt, dass beim Anlegen eines neuen CATParts das Fenster " + panel +
          u" erscheint.",
      u"Gliederwerk legt f\u00fcr jeden offenen K\u00f6rper ein neues CATPart an. CATIA zeigt "
      u"dann jedes Mal das Fenster " +
          panel + u", und Sie m\u00fcssen es jedes Mal best\u00e4tigen.",
      u"",
      u"Die Einstellung finden Sie unter Tools > Optionen > Infrastruktur > Teileinfrastruktur > "
      u"Registerkarte " +
          std::u16string(kGermanOpenQuote) + u"Teiledokument" + std::u16string(kGermanCloseQuote),
      u"(englisch: Tools > Options > Infrastructure > Part Infrastructure > Part Document).",
      u"Gliederwerk \u00e4ndert diese Einstellung nicht.",
      u"",
      u"OK: trotzdem umwandeln. Abbrechen: beenden, ohne etwas anzulegen.",
  };
  return Join(lines);
}

std::u16string StoppedText(int32_t transferred) {
  const std::array<std::u16string, 3> lines = {
      u"Gliederwerk wurde angehalten.",
      u"\u00dcbertragene offene K\u00f6rper: " + host::DecimalText(transferred),
      u"Was bis dahin erstellt wurde, bleibt in CATIA.",
  };
  return Join(lines);
}

namespace {

// The place line of the error reports, with the line break before it, the
// place bounded as a description is; empty for no place.
std::u16string PlaceLine(std::u16string_view place) {
  if (place.empty()) return {};
  std::u16string line(1, kLineBreak);
  line += u"Stelle: ";
  line += ShownDescription(place);
  return line;
}

// What the check of a paste found, in one sentence.
std::u16string FindingText(const convert::PasteFinding& finding) {
  using Kind = convert::PasteFinding::Kind;
  const std::u16string open_body =
      u"Der offene K\u00f6rper " + GermanQuoted(ShownName(finding.openBody));
  const std::u16string part_child = GermanQuoted(ShownName(finding.partChild));
  switch (finding.kind) {
    case Kind::kLostTwice:
      return open_body + u" wurde zweimal in " + part_child +
             u" eingef\u00fcgt, ist aber beide Male nicht angekommen.";
    case Kind::kOpenBodies:
      return open_body + u" wurde in " + part_child + u" eingef\u00fcgt, dort sind danach aber " +
             host::DecimalText(finding.pasted.openBodies) +
             u" offene K\u00f6rper statt eines einzigen angekommen.";
    case Kind::kElements:
      break;
  }
  return open_body + u" wurde in " + part_child +
         u" eingef\u00fcgt, dort stimmt aber die Anzahl der Elemente nicht (kopiert: " +
         host::DecimalText(finding.copiedElements) + u", angekommen: " +
         host::DecimalText(finding.pasted.elements) + u").";
}

}  // namespace

std::u16string PasteFindingText(const convert::PasteFinding& finding) {
  // The names come from CATIA: each is bounded, and the sentence as a whole
  // as CATIA's descriptions are.
  return ShownDescription(FindingText(finding));
}

std::u16string PasteReportText(const convert::PasteFinding& finding, std::u16string_view place) {
  std::u16string text = u"Fehler!";
  text += kLineBreak;
  text +=
      u"Gliederwerk wurde abgebrochen, weil ein eingef\u00fcgter offener K\u00f6rper nicht "
      u"richtig angekommen ist.";
  text += PlaceLine(place);
  text += kLineBreak;
  text += u"Beschreibung: " + PasteFindingText(finding);
  text += kLineBreak;
  text += u"CATIA hat dabei keinen Fehler gemeldet, daher gibt es keine Fehlernummer.";
  return text;
}

std::u16string ErrorReportText(int32_t number, std::u16string_view description,
                               std::u16string_view place) {
  const std::u16string number_text =
      host::DecimalText(number) + u" (" + host::HexText(number) + u")";
  std::u16string text = u"Fehler!";
  text += kLineBreak;
  text += u"Gliederwerk wurde wegen eines Fehlers abgebrochen.";
  if (host::IsConnectionLost(number)) {
    text += kLineBreak;
    text += u"Die Verbindung zu CATIA ist abgebrochen.";
  }
  text += PlaceLine(place);
  text += kLineBreak;
  text += u"Fehlernummer: " + number_text;
  text += kLineBreak;
  const std::u16string lines = ShownDescription(description);
  text += u"Beschreibung: " + (lines.empty() ? std::u16string(u"(keine)") : lines);
  return text;
}

}  // namespace app::texts
