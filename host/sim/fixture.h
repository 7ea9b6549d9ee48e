#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/sim/fixture_error.h"
#include "host/sim/session.h"

// Loading a simulated session from a JSON fixture, and dumping a session and
// its call log as JSON.
//
// A fixture has the shape of a session dump, and a dump loads back as a
// fixture of the same session (but for "running" and "faults", which a dump
// does not show). Every key is optional unless marked; a key that is not one
// of these is refused, as is a key given twice in one object and a value of
// the wrong kind.
//
//   "running": false        no CATIA at all (attaching fails)
//   "activeDocument"        the name of a document; null for an ActiveDocument
//                           that fails, false for one that yields Nothing
//                           (no name, so no document can be taken for it);
//                           without it, the first document
//   "application": {        the user's settings that a run holds off:
//     "refreshDisplay"      true (the default) or false
//     "statusBar"           the status bar's text ("" by default)
//     "displayFileAlerts"   true (the default) or false
//     "members"             the optional members that this CATIA has, by
//                           their names in host/members.h (kRefreshDisplay,
//                           kStatusBar); without it, both; a call of one it
//                           lacks fails
//     "partInfrastructure"  the values that the part infrastructure's setting
//                           controller (SettingControllers.Item(
//                           "CATMmuPartInfrastructureSettingCtrl")) answers, by
//                           their member names (kPartInfrastructureValues in
//                           host/members.h): {"NewWithPanel": true, ...}, each
//                           its default unless given (HybridDesignMode true,
//                           CATIA's default environment; the others false);
//                           null for a CATIA without the controller. Without
//                           it, the controller exists with the defaults.
//                           HybridDesignMode takes
//                           effect (Bodies.Add and every new part's main body
//                           make hybrid bodies while it is on); the other
//                           values are answered only: no new part holds more
//                           for them
//     "cache"               the cache's controller ("CATSysCacheSettingCtrl"):
//                           {"ActivationMode": true or false (the default)};
//                           null for a CATIA without it
//   }
//   "documents": [ {
//     "name", "type"        both required; type "PartDocument",
//                           "ProductDocument", or the type name of one of
//                           CATIA's other document kinds (kOtherDocumentTypes
//                           in host/sim/objects.h), exactly as written
//     "partNumber"          a part document's part number, which names its part
//                           and its own product; by default the document's
//                           name without its extension
//     "window"              the document's window: null for none; without
//                           it, a window of its own ({}). A window may give
//       "arrangement"       the style of the last Windows.Arrange that took it
//                           in (a 32-bit number; null, the default, for none)
//       "reframeCalls"      how often its viewer was reframed (0 by default;
//                           at most kMaxReframeCalls)
//     "part": {             a part document's bodies and the open bodies that
//       "bodies": [{"name", "openBodies": [{"name", "elements": [texts]}]}],
//       "openBodies": [...] lie directly in the part
//     }                     A body with "hybrid": true was made with hybrid
//                           design on: it holds no open bodies (a fixture that
//                           gives it some is refused) and its HybridBodies
//                           answers Nothing; the others are standard bodies
//     "product": {          a product document's root product:
//       "partNumber"        by default the document's name without its extension
//       "document"          its own document's name, or null
//       "children": [...]   components {"partNumber", "children"}, or
//                           {"document": NAME}, the own product of another
//                           part or product document, which that document's
//                           entry describes; its "partNumber" and
//                           "children", when given (as a dump writes them),
//                           must agree with that entry
//     }
//     "selection": [names]  in a part document, bodies and open bodies; in a
//                           product document, the parts its tree holds; the
//                           first of a name, in the order of the tree
//   } ]
//   "faults": [ {           planned failures, each one of:
//     "call", "member"      "call" (required, from 1): the call-th call of
//                           "member" (a member that some simulated object
//                           answers, exactly as written), or without a member
//                           the call-th member call of the run
//     "number", "description"   the call fails with this error (not 0);
//     "busy": N             the server rejects the call N times as busy
//                           (counted over all member calls, no member);
//     "exit": true          the server ends at the call;
//     "pastes": "nothing"   with "member": "Paste": the call answers as done
//                           but pastes nothing, as when the clipboard lost the
//                           copy, and leaves the clipboard empty;
//     "pastes": "empty"     with "member": "Paste": the call pastes the open
//                           bodies without their elements;
//     "pastes": "late"      with "member": "Paste": the call answers as done
//                           and pastes nothing at first; its copy arrives in
//                           its target at the run's next Selection.Copy
//   } ]
//   "arrangeCalls"        the styles Windows.Arrange was called with in an
//                           earlier run
//   "deviations": {         the rows of host/sim/README.md in which this CATIA
//                           differs from our model, each KEY with its one
//                           VALUE (kDeviationKeys in host/sim/session.h):
//     "documentsAdd": "leavesActive"      Documents.Add leaves the active
//                           document and window as they were
//     "addNewComponent": "opensWindow"    its new document gets a window
//     "addNewProduct": "ownDocument"      the new component is a product
//                           document of its own
//     "getItem": "instanceNames"          GetItem also finds a product by its
//                           instance name ("AS_Platte_Kontur.1")
//     "parent": "productsToDocument"      a Products collection's Parent is
//                           its owner's document, not its owner
//     "copy": "keepsSelection"            Selection.Copy leaves the selection
//     "paste": "renamesRepeat"            a pasted open body whose name the
//                           part holds already gets ".1" appended
//     "pasteOntoProduct": "accepted"      a Paste onto a product succeeds and
//                           does nothing
//     "itemOutOfRange": "fails"           Item out of range fails with E_FAIL
//     "errors": "german"                  a failed lookup by name is described
//                           in German
//     "rootName": "stays"                 a root product's Name stays the part
//                           number it was made with
//     "statusBar": "prompt"               StatusBar reads CATIA's own prompt
//                           (kStatusBarPromptText) always, not only after
//                           Selection calls
//     "partNumber": "ascii"               a PartNumber put turns each character
//                           beyond ASCII into "?"
//     "close": "keepsChildren"            closing a product document leaves
//                           the documents its tree holds open
//     "newPart": "geometricalSet"         every new part (Documents.Add,
//                           AddNewComponent) holds one empty open body
//                           directly in the part, "Geometrical Set.1"
//     "pasteLands": "mainBody"            a Paste onto a part puts the open
//                           bodies into the part's main body
//     "statusBarAfterSelection": "kept"   StatusBar keeps the text last put
//                           after Selection calls (Clear, Add, Copy, Paste),
//                           where our model reads CATIA's prompt
//                           (kStatusBarPromptText) until the next put
//     "selectionAfterPaste": "target"     after a Paste the target stays
//                           selected, where our model selects the pasted open
//                           bodies
//     "pasteExternal": "dropsElement"     a pasted open body arrives without
//                           each element whose input (the point it was placed
//                           on) lay outside the copied open body
//   }
//   "model"                 the edition of our model that "deviations" departs
//                           from: kFixtureModel (2) or 1. Without it, 1 for a
//                           fixture with "check" (the report of a site check
//                           from before model 2, which wrote none), otherwise
//                           kFixtureModel. Model 2 took two rows from the
//                           public record: in model 1 the status bar kept a
//                           client's text after Selection calls and a Paste
//                           left the target selected, and their deviations
//                           were "statusBarAfterSelection": "prompt" and
//                           "selectionAfterPaste": "pasted". Those two values
//                           still load, as our model's answer now; a fixture of
//                           model 1 that names neither value of such a row
//                           loads with that row's deviation ("kept",
//                           "target"), the answer its CATIA gave
//   "check": {...}          the site check's observations, which its report
//                           writes beside the session it ended with; an object,
//                           read by people and passed over by the session
//
// A new part that a run makes holds its main body, "PartBody" (kMainBodyName),
// a hybrid body while HybridDesignMode is on (by default), and no open body;
// the bodies a fixture gives are standard bodies unless they say
// "hybrid": true. Part.MainBody answers a part's first body.
//
// The active window is the active document's window. Documents.Add opens a
// window for the document it makes and makes both active, as CATIA's
// reference says; the documents that AddNewComponent makes have none. A
// document has at most one window: our model. host/sim/README.md lists what
// the simulated CATIA assumes, member by member.
//
// A new document that a run makes is named after its part number,
// "{part number}.CATPart" or ".CATProduct". When a document of the session
// has that name already, the new document keeps the next free default name of
// its kind, "Part{n}.CATPart" or "Product{n}.CATProduct", as Documents.Add
// names its documents, and its part number stays as given. This is our model
// of CATIA, not a documented fact (Session::createDocument says more).
//
// A product tree may hold a document's product only once, never its own
// document's (however many documents lie between), and nests at most
// kMaxProductLevels levels, counted through the documents it holds.
//
// A fixture file is a regular file of at most kMaxFixtureBytes, in UTF-8 (a
// byte order mark may begin it). Examples lie in samples/.
namespace host::sim {

inline constexpr size_t kMaxProductLevels = 100;
// The edition of our model that this simulated CATIA acts out, as a fixture's
// "model" names it; the site check writes it into every report.
inline constexpr int64_t kFixtureModel = 2;
inline constexpr uintmax_t kMaxFixtureBytes = uintmax_t{256} << 20;

// Fills an empty session from `fixture`. `source` names the fixture in
// messages. Throws FixtureError.
void LoadFixture(Session& session, const nlohmann::json& fixture, std::string_view source);
// Reads and loads a fixture file. Throws FixtureError.
void LoadFixtureFile(Session& session, const std::string& path);
// Parses and loads fixture text. Throws FixtureError.
void LoadFixtureText(Session& session, std::string_view text, std::string_view source);

// Dumps keep their keys in a fixed order, the order a reader expects.
nlohmann::ordered_json DumpSession(const Session& session);
nlohmann::ordered_json DumpCalls(const std::vector<CallRecord>& calls);

}  // namespace host::sim
