#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/dialogs.h"

// Every text the site check shows or writes in German: its boxes and its
// report. Line breaks inside a box are a single CR; no box text ends with one.
// The boxes it shares with Gliederwerk (CATIA not running, already running)
// are Gliederwerk's own (app/texts.h).
namespace check::texts {

// The title of every box of the check but the shared ones.
inline constexpr std::u16string_view kTitle = u"Gliederwerk-Pr\u00fcfung";

// The info box: what the check does, for `points` points; OK or Cancel.
std::u16string InfoText(int32_t points);
inline constexpr int32_t kInfoStyle = app::style::kOkCancel | app::style::kIconInformation;

// The closing box: how many of `points` points differ, where the report
// lies and, when points differ, to whom to send it.
std::u16string ClosingText(int32_t differing, int32_t points, std::u16string_view report_path);
inline constexpr int32_t kAllExpectedStyle = app::style::kOk | app::style::kIconInformation;
inline constexpr int32_t kDifferStyle = app::style::kOk | app::style::kIconExclamation;

// The connection to CATIA was lost: the report so far and where it lies.
std::u16string ConnectionLostText(std::u16string_view report_path);
// The report could not be written.
std::u16string ReportFailedText(std::u16string_view description);
inline constexpr int32_t kFailureStyle = app::style::kOk | app::style::kIconStop;

// --- The report ---------------------------------------------------------------

inline constexpr std::u16string_view kReportHeading = u"Gliederwerk-Pr\u00fcfung";
inline constexpr std::u16string_view kStarted = u"Gestartet";
inline constexpr std::u16string_view kCatia = u"CATIA";
inline constexpr std::u16string_view kCatiaVersion = u"Version {0}, Release {1}, Service Pack {2}";
inline constexpr std::u16string_view kGliederwerk = u"Gliederwerk";
inline constexpr std::u16string_view kWindows = u"Windows";
inline constexpr std::u16string_view kUnknown = u"unbekannt";
inline constexpr std::u16string_view kPointsHeading = u"Die Punkte";
// The settings section: the part infrastructure's options and the cache.
inline constexpr std::u16string_view kSettingsHeading = u"Einstellungen von CATIA";
inline constexpr std::u16string_view kPartInfrastructureSettings =
    u"Teileinfrastruktur (Tools > Optionen > Infrastruktur > Teileinfrastruktur)";
inline constexpr std::u16string_view kCacheSettings = u"Cache";
inline constexpr std::u16string_view kControllerMissing = u"nicht lesbar";
inline constexpr std::u16string_view kValueUnreadable = u"nicht lesbar";
// The settings section's lines on HybridDesignMode, which the check sets for
// its own Bodies.Add calls alone and puts back; "ja" and "nein" in quotes.
inline constexpr std::u16string_view kDesignModeHeading =
    u"HybridDesignMode w\u00e4hrend der Pr\u00fcfung (nur im Speicher von CATIA ge\u00e4ndert, "
    u"nie gespeichert)";
inline constexpr std::u16string_view kDesignModeForTestPart =
    u"f\u00fcr die K\u00f6rper des Testteils";
inline constexpr std::u16string_view kDesignModeForHybridBody =
    u"f\u00fcr den hybriden K\u00f6rper (Punkt hybridBody)";
// {0} the value found.
inline constexpr std::u16string_view kDesignModeUnchanged =
    u"war schon \u201e{0}\u201c, nicht ge\u00e4ndert";
// {0} the value set, {1} the user's value, {2} the value read back.
inline constexpr std::u16string_view kDesignModeBack =
    u"auf \u201e{0}\u201c gesetzt, danach wieder auf \u201e{1}\u201c; zur\u00fcckgelesen: "
    u"\u201e{2}\u201c";
inline constexpr std::u16string_view kDesignModeNotBack =
    u"auf \u201e{0}\u201c gesetzt, nicht wieder auf \u201e{1}\u201c; die Pr\u00fcfung setzt den "
    u"Wert bei ihrem n\u00e4chsten Start zur\u00fcck";
inline constexpr std::u16string_view kDesignModeNotSet =
    u"lie\u00df sich nicht auf \u201e{0}\u201c setzen";
inline constexpr std::u16string_view kDesignModeUnread = u"nicht lesbar, nicht ge\u00e4ndert";
// A check before this one had changed the value and not put it back; {0} the
// value the start put back.
inline constexpr std::u16string_view kDesignModeHealed =
    u"beim Start: Eine abgebrochene Pr\u00fcfung hatte den Wert ge\u00e4ndert; wieder auf "
    u"\u201e{0}\u201c gesetzt";
inline constexpr std::u16string_view kDesignModeNotHealed =
    u"beim Start: Eine abgebrochene Pr\u00fcfung hatte den Wert ge\u00e4ndert; er lie\u00df sich "
    u"nicht zur\u00fccksetzen, die Pr\u00fcfung versucht es bei ihrem n\u00e4chsten Start wieder";
inline constexpr std::u16string_view kAsExpected = u"wie erwartet";
inline constexpr std::u16string_view kDiffers = u"weicht ab";
inline constexpr std::u16string_view kExpected = u"erwartet";
inline constexpr std::u16string_view kAnswered = u"CATIA antwortete";
// A differing point whose answer a deviation of the simulated CATIA gives.
inline constexpr std::u16string_view kModelledBy =
    u"so antwortet auch das simulierte CATIA mit der Abweichung";
inline constexpr std::u16string_view kNotProbedHeading = u"Nicht gepr\u00fcft";
inline constexpr std::u16string_view kNotReached =
    u"nicht erreicht: die Verbindung zu CATIA brach vorher ab";
inline constexpr std::u16string_view kConversionHeading = u"Die Umwandlung des Testteils";
inline constexpr std::u16string_view kOpenBodies = u"offene K\u00f6rper";
inline constexpr std::u16string_view kPerOpenBody = u"Zeit je offenem K\u00f6rper";
inline constexpr std::u16string_view kMedian = u"Median";
inline constexpr std::u16string_view kMaximum = u"H\u00f6chstwert";
inline constexpr std::u16string_view kCalls = u"Aufrufe an CATIA";
// The conversion's calls by their kind, as a table, and what they come to.
inline constexpr std::u16string_view kCallKindsHeading =
    u"Zeit nach Art des Aufrufs, die langsamste zuerst:";
inline constexpr std::u16string_view kCallColumn = u"Aufruf";
inline constexpr std::u16string_view kCountColumn = u"Anzahl";
inline constexpr std::u16string_view kTotalColumn = u"Summe";
inline constexpr std::u16string_view kBetweenCalls = u"zwischen den Aufrufen (Gliederwerk selbst)";
// {0}, {1}, {2}: CATIA's own slow calls; {3}: the percentage; {4}: the conversion's time.
inline constexpr std::u16string_view kOwnShare =
    u"Anteil von Gliederwerk (alles au\u00dfer {0}, {1} und {2}): {3} der Umwandlung ({4})";
// {0}: the open bodies; {1}: the time.
inline constexpr std::u16string_view kEstimate =
    u"Gesch\u00e4tzt f\u00fcr {0} offene K\u00f6rper: {1}";
// How the estimate is made, in two lines: {0}: the open bodies; {1}: the
// calls' part of the estimate.
inline constexpr std::u16string_view kEstimateCallsHow =
    u"aus den Medianen: die Aufrufe, die jeder offene K\u00f6rper macht, {0}-mal, "
    u"die \u00fcbrigen so oft wie beim Testteil ({1});";
// {0}: the open bodies; {1}: the median of the time between the calls from
// one open body's start to the next one's; {2}: the rest of that time.
inline constexpr std::u16string_view kEstimateBetweenHow =
    u"dazu die Zeit zwischen den Aufrufen: ihr Median von einem offenen K\u00f6rper zum "
    u"n\u00e4chsten ({1}) {0}-mal, die \u00fcbrige wie beim Testteil ({2})";
inline constexpr std::u16string_view kNoEstimate =
    u"keine Sch\u00e4tzung, denn es wurden weniger als zwei offene K\u00f6rper umgewandelt";
inline constexpr std::u16string_view kCleanupHeading = u"Aufger\u00e4umt";
inline constexpr std::u16string_view kAllClosed =
    u"Alle Dokumente der Pr\u00fcfung sind geschlossen; offen sind dieselben Dokumente wie vorher.";
inline constexpr std::u16string_view kStillOpen = u"Noch offen, von der Pr\u00fcfung angelegt";
inline constexpr std::u16string_view kMissing = u"Vorher offen, jetzt nicht mehr";
inline constexpr std::u16string_view kListingFailed = u"Die Liste der offenen Dokumente";
inline constexpr std::u16string_view kFaultsHeading = u"Fehler w\u00e4hrend der Pr\u00fcfung";
inline constexpr std::u16string_view kConnectionLost = u"Die Verbindung zu CATIA ist abgebrochen.";
inline constexpr std::u16string_view kRecordFailed =
    u"Der Zustand von CATIA lie\u00df sich nicht erfassen; die Pr\u00fcfung hat nichts angelegt.";
inline constexpr std::u16string_view kForMaintainer =
    u"Bitte senden Sie den Bericht und die gleichnamige JSON-Datei im selben Ordner an die "
    u"Person, die Gliederwerk bei Ihnen betreut.";
inline constexpr std::u16string_view kResultAll = u"Ergebnis: Alle {1} Punkte wie erwartet";
inline constexpr std::u16string_view kResultSome = u"Ergebnis: {0} von {1} Punkten weichen ab";

// Why a file of the check's (its report, its note) could not be made, read,
// written or removed, after its path; why a folder for them is missing.
inline constexpr std::u16string_view kCannotCreate = u"l\u00e4sst sich nicht anlegen";
inline constexpr std::u16string_view kCannotRead = u"l\u00e4sst sich nicht lesen";
inline constexpr std::u16string_view kCannotWrite = u"l\u00e4sst sich nicht schreiben";
inline constexpr std::u16string_view kCannotRemove = u"l\u00e4sst sich nicht l\u00f6schen";
inline constexpr std::u16string_view kNoDocumentsFolder =
    u"Der Ordner \u201eDokumente\u201c fehlt.";
inline constexpr std::u16string_view kNoLocalAppDataFolder =
    u"Der Ordner f\u00fcr lokale Anwendungsdaten fehlt.";

// Why the report could not be written: a file of the report's name is there
// already, or every name of the day's second is taken.
inline constexpr std::u16string_view kFileExists = u"existiert bereits";
inline constexpr std::u16string_view kEveryNameTaken = u"jeder Name ist schon vergeben";

// An error as the report writes it: "Fehler 0x80004005: description".
std::u16string ErrorText(int32_t number, std::u16string_view description);
// "ja" or "nein".
std::u16string_view YesNo(bool yes);
// "keines" for an empty list.
inline constexpr std::u16string_view kNone = u"keines";
// "nicht gefunden" for a lookup that failed.
inline constexpr std::u16string_view kNotFound = u"nicht gefunden";
inline constexpr std::u16string_view kRefused = u"abgelehnt";
inline constexpr std::u16string_view kAccepted = u"angenommen";

// Replaces "{0}", "{1}", ... in `pattern` by the texts given.
std::u16string Fill(std::u16string_view pattern, std::initializer_list<std::u16string_view> texts);

}  // namespace check::texts
