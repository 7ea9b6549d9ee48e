#include "check/texts.h"

#include <vector>

#include "host/text.h"

namespace check::texts {
namespace {

std::u16string Lines(std::initializer_list<std::u16string_view> lines) {
  std::u16string text;
  for (const std::u16string_view line : lines) {
    if (!text.empty()) text += u'\r';
    text += line;
  }
  return text;
}

}  // namespace

std::u16string Fill(std::u16string_view pattern, std::initializer_list<std::u16string_view> texts) {
  const std::vector<std::u16string_view> values(texts);
  std::u16string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}' &&
        pattern[i + 1] >= u'0' && pattern[i + 1] <= u'9' &&
        static_cast<size_t>(pattern[i + 1] - u'0') < values.size()) {
      out += values[static_cast<size_t>(pattern[i + 1] - u'0')];
      i += 2;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

std::u16string InfoText(int32_t points) {
  const std::u16string count = host::DecimalText(points);
  return Lines({
      u"Die Gliederwerk-Pr\u00fcfung probiert Gliederwerk an diesem CATIA aus:",
      u"\u2013 Sie legt ein eigenes Testteil an und wandelt es um.",
      Fill(u"\u2013 Sie pr\u00fcft {0} Punkte im Verhalten von CATIA.", {count}),
      u"\u2013 Sie schlie\u00dft alles, was sie angelegt hat, ohne zu speichern.",
      u"\u2013 Sie schreibt einen Bericht in Ihren Ordner \u201eDokumente\u201c.",
      u"",
      u"Ihre eigenen Dokumente bleiben unber\u00fchrt. Die Fensteranordnung \u00e4ndert sich.",
      u"Die Zwischenablage wird benutzt: Was Sie vorher kopiert haben, geht verloren. "
      u"Kopieren Sie w\u00e4hrenddessen in keinem Programm etwas.",
      u"Die Pr\u00fcfung dauert etwa eine Minute. Arbeiten Sie so lange nicht in CATIA.",
      u"Fragt CATIA nach dem Namen eines neuen Teils (je nach Einstellung), "
      u"gen\u00fcgt es, ihn zu best\u00e4tigen.",
  });
}

std::u16string ClosingText(int32_t differing, int32_t points, std::u16string_view report_path) {
  const std::u16string first =
      differing == 0 ? Fill(u"Alle {0} Punkte sind wie erwartet.", {host::DecimalText(points)})
                     : Fill(u"{0} von {1} Punkten weichen ab.",
                            {host::DecimalText(differing), host::DecimalText(points)});
  const std::u16string text = Lines({first, u"Bericht gespeichert unter:", report_path});
  if (differing == 0) return text;
  return Lines({text, kForMaintainer});
}

std::u16string ConnectionLostText(std::u16string_view report_path) {
  return Lines({kConnectionLost, u"Der bis dahin geschriebene Bericht:", report_path});
}

std::u16string ReportFailedText(std::u16string_view description) {
  return Lines({u"Der Bericht der Pr\u00fcfung lie\u00df sich nicht schreiben:", description});
}

std::u16string ErrorText(int32_t number, std::u16string_view description) {
  return u"Fehler " + host::HexText(number) +
         (description.empty() ? u"" : u": " + std::u16string(description));
}

std::u16string_view YesNo(bool yes) { return yes ? u"ja" : u"nein"; }

}  // namespace check::texts
