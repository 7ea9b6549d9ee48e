#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/dialogs.h"
#include "convert/paste_check.h"
#include "convert/progress.h"

// Every text the program shows the user, with the style of its box. Line
// breaks inside a message are a single CR; no message ends with one.
namespace app::texts {

// The application title, shown by every box that names no title of its own.
inline constexpr std::u16string_view kApplicationTitle = u"Gliederwerk";

inline constexpr std::u16string_view kHostMissing = u"CATIA ist nicht gestartet!";
inline constexpr int32_t kHostMissingStyle = style::kOk | style::kIconExclamation;  // 48

inline constexpr std::u16string_view kWrongDocument =
    u"Fehler!\rDieses Document ist kein <CATPart>!";
inline constexpr int32_t kWrongDocumentStyle = style::kOk | style::kIconStop;  // 16

inline constexpr std::u16string_view kInfoTitle = u"Info zu Gliederwerk";
inline constexpr int32_t kInfoStyle = style::kOkCancel | style::kIconInformation;  // 65

inline constexpr int32_t kErrorReportStyle = style::kOk | style::kIconStop;  // 16

inline constexpr std::u16string_view kAlreadyRunning = u"Gliederwerk l\u00e4uft bereits!";
inline constexpr int32_t kAlreadyRunningStyle = style::kOk | style::kIconExclamation;  // 48

// A second start while a run converts: the already-running line, then the
// question whether to stop it.
std::u16string StopQuestionText();
inline constexpr int32_t kStopQuestionStyle =
    style::kYesNo | style::kIconQuestion | style::kDefaultButton2;  // 292

// The run stopped on request: how many open bodies it transferred, and that
// they stay.
std::u16string StoppedText(int32_t transferred);
inline constexpr int32_t kStoppedStyle = style::kOk | style::kIconInformation;  // 64

// CATIA's part options show its "New Part" panel for every new part: what
// that means for the run, where the option lies (in German and in English),
// OK to go on or Cancel. A warning, OK the default.
std::u16string PartPanelText();
inline constexpr int32_t kPartPanelStyle = style::kOkCancel | style::kIconExclamation;  // 49

// The info dialog's 16 lines joined by 15 CRs, word for word as the program
// has always shown them.
std::u16string InfoText();

// The error report: the number (decimal, and as HRESULT in hex) and the
// description of the error that ended the run, with a line saying so when the
// connection to CATIA was lost, and a line with `place` where it is not
// empty: where the transfer stood. The description and the place are each
// shown with single CRs as line breaks, NULs as spaces, and cut after
// kMaxShownDescription UTF-16 units (never inside a surrogate pair), followed
// by "…".
std::u16string ErrorReportText(int32_t number, std::u16string_view description,
                               std::u16string_view place = {});
inline constexpr size_t kMaxShownDescription = 1000;

// The error report for a paste that the run's own check did not trust, where
// CATIA reported no error: what went wrong, the place line as above, a
// description of what the check found, and in place of an error number the
// line that CATIA reported none.
std::u16string PasteReportText(const convert::PasteFinding& finding,
                               std::u16string_view place = {});
// That description alone, as the report shows it: what the check found, the
// names of the open body and of the part child in quotes, each as ShownName
// shows it.
std::u16string PasteFindingText(const convert::PasteFinding& finding);

// A name from CATIA as a box shows it: as a description is shown, but cut
// after kMaxShownName UTF-16 units, so that a box with a name or two stays
// of a size that can be read.
std::u16string ShownName(std::u16string_view name);
inline constexpr size_t kMaxShownName = 200;
// The place of a run as the error reports show it: convert::PlaceText with
// the body's name as ShownName shows it.
std::u16string ShownPlace(const convert::Progress& progress);

// The description of the error that ends a run for lack of memory.
inline constexpr std::u16string_view kOutOfMemory = u"Nicht gen\u00fcgend Arbeitsspeicher";

// Button captions and icon names where the program draws a box itself.
inline constexpr std::u16string_view kButtonOk = u"OK";
inline constexpr std::u16string_view kButtonCancel = u"Abbrechen";
inline constexpr std::u16string_view kIconInformation = u"Information";
inline constexpr std::u16string_view kIconWarning = u"Warnung";
inline constexpr std::u16string_view kIconError = u"Fehler";
inline constexpr std::u16string_view kIconQuestion = u"Frage";

}  // namespace app::texts
