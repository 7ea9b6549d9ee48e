#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "host/object.h"

// The simulated CATIA: an in-memory session of the part of CATIA's object
// model that the program drives, behind the same host::Object port as the COM
// binding. It records every member call, counts the references its clients
// hold and can be told to fail chosen calls.
namespace host::sim {

class Node;
class Application;
class Document;
class PartDocument;
class ProductDocument;
class Product;
class Part;
class HybridBody;
class HybridBodies;
class Window;

// An argument as the call log keeps it: an integer, a text, or an object by
// its type name.
struct ObjectArg {
  std::u16string_view type;
  bool operator==(const ObjectArg&) const = default;
};
using CallArg = std::variant<int32_t, std::u16string, ObjectArg, std::monostate, bool>;

struct CallRecord {
  std::u16string_view on;      // type name of the object called
  std::u16string_view member;  // interned member name
  std::vector<CallArg> args;   // a property put has the new value as its one argument
};

// What Copy puts on the clipboard: a deep copy of an open body.
struct OpenBodyCopy {
  std::u16string name;
  std::vector<std::u16string> elements;
  // The elements whose input (the point a point was placed on) lies outside
  // the copied open body.
  std::vector<std::u16string> outsideInputs;
};

// A paste that answered as done and arrives later (Fault::Kind::kPastesLate):
// where its copies land, and the copies.
struct LatePaste {
  HybridBodies* landing = nullptr;
  std::vector<OpenBodyCopy> copies;
};

// A fault planned for the run. `call` counts from 1: the call-th call of
// `member`, or without a member the call-th member call of the run.
struct Fault {
  // kPastesNothing, kPastesEmpty and kPastesLate are the clipboard's
  // failures, for a Paste: the call answers as done, but the copy was lost and
  // nothing is pasted, or the open body arrives without its elements, or it
  // arrives in its target only at the run's next Selection.Copy.
  enum class Kind { kError, kBusy, kExit, kPastesNothing, kPastesEmpty, kPastesLate };
  Kind kind = Kind::kError;
  std::optional<std::u16string> member;
  int64_t call = 0;
  int32_t number = 0;
  std::u16string description;
  int32_t busy = 0;  // kBusy: how often the call is rejected before it is served
};

// The most Reframe calls a window counts: the largest integer that every JSON
// reader keeps exactly, so that a dump keeps the count.
inline constexpr int64_t kMaxReframeCalls = (int64_t{1} << 53) - 1;

// How the application's ActiveDocument answers.
enum class ActiveDocumentMode { kDocument, kFails, kEmpty };

// A way in which a CATIA may differ from our model, one row of
// host/sim/README.md each: a session told to deviate acts like such a CATIA
// in that row and in nothing else. The site check probes each row; its tests
// show with these that every probe can see its row differ.
enum class Deviation {
  kAddLeavesActive,          // Documents.Add: the new document and its window do not become active
  kComponentOpensWindow,     // AddNewComponent opens a window for its new document
  kComponentOwnDocument,     // AddNewProduct makes a product document of its own
  kGetItemInstanceNames,     // GetItem also finds a product by its instance name
  kProductsParentDocument,   // a Products collection's Parent is its owner's document
  kCopyKeepsSelection,       // Selection.Copy leaves the selection as it was
  kPasteRenamesRepeat,       // a Paste of an open body whose name the part holds gets ".1" appended
  kPasteOntoProduct,         // a Paste onto a product is accepted (and does nothing)
  kBadIndexFails,            // Item out of range fails with E_FAIL, not DISP_E_BADINDEX
  kGermanErrors,             // a failed lookup by name is described in German
  kRootNameStays,            // a root product's Name stays what it was made with
  kStatusBarPrompt,          // StatusBar reads CATIA's own prompt, not what a client wrote
  kPartNumberAscii,          // a PartNumber put turns every character beyond ASCII into "?"
  kCloseKeepsChildren,       // closing a product document leaves the documents it holds open
  kNewPartGeometricalSet,    // every new part holds an empty open body directly in the part
  kPasteLandsMainBody,       // a Paste onto a part puts the open bodies into its main body
  kSelectionKeepsStatusBar,  // StatusBar keeps a client's text after Selection calls
  kPasteKeepsTarget,         // after a Paste the target stays selected
  kPasteDropsExternal,       // a Paste leaves out an element whose input lies outside the copy
};

// A deviation as a fixture names it: "deviations": {KEY: VALUE}.
struct DeviationKey {
  Deviation deviation;
  std::string_view key;
  std::string_view value;
};
inline constexpr DeviationKey kDeviationKeys[] = {
    {Deviation::kAddLeavesActive, "documentsAdd", "leavesActive"},
    {Deviation::kComponentOpensWindow, "addNewComponent", "opensWindow"},
    {Deviation::kComponentOwnDocument, "addNewProduct", "ownDocument"},
    {Deviation::kGetItemInstanceNames, "getItem", "instanceNames"},
    {Deviation::kProductsParentDocument, "parent", "productsToDocument"},
    {Deviation::kCopyKeepsSelection, "copy", "keepsSelection"},
    {Deviation::kPasteRenamesRepeat, "paste", "renamesRepeat"},
    {Deviation::kPasteOntoProduct, "pasteOntoProduct", "accepted"},
    {Deviation::kBadIndexFails, "itemOutOfRange", "fails"},
    {Deviation::kGermanErrors, "errors", "german"},
    {Deviation::kRootNameStays, "rootName", "stays"},
    {Deviation::kStatusBarPrompt, "statusBar", "prompt"},
    {Deviation::kPartNumberAscii, "partNumber", "ascii"},
    {Deviation::kCloseKeepsChildren, "close", "keepsChildren"},
    {Deviation::kNewPartGeometricalSet, "newPart", "geometricalSet"},
    {Deviation::kPasteLandsMainBody, "pasteLands", "mainBody"},
    {Deviation::kSelectionKeepsStatusBar, "statusBarAfterSelection", "kept"},
    {Deviation::kPasteKeepsTarget, "selectionAfterPaste", "target"},
    {Deviation::kPasteDropsExternal, "pasteExternal", "dropsElement"},
};
inline constexpr size_t kDeviationCount = std::size(kDeviationKeys);

// CATIA's own prompt, which the status bar reads after every Selection call
// until the next put (and always, in a session that deviates so): the German
// text, as public code that learns CATIA's language from it lists it.
inline constexpr std::u16string_view kStatusBarPromptText =
    u"Ein Objekt oder einen Befehl ausw\u00e4hlen";

// The name of the main body that every new part holds: CATIA's English
// default, as public code shows it (the name depends on CATIA's language).
inline constexpr std::u16string_view kMainBodyName = u"PartBody";

// Reacts to the faults that only a server process can act out (a busy
// rejection, the process ending). In one process, a busy call is simply
// served and an exit fails the call as a lost connection.
class FaultHandler {
 public:
  virtual ~FaultHandler() = default;
  virtual void onBusy(const Fault& fault) = 0;
  virtual void onExit(const Fault& fault) = 0;
};

// Starts programs for the application's SystemService: the one thing of the
// simulated CATIA that needs the operating system. A session without one (the
// simulated CATIA in one process) fails every start.
class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts the command line and returns at once, without waiting for the
  // program, with the number that ExecuteBackgroundProcessus answers. Throws
  // host::Error when it cannot be started.
  virtual int32_t start(const std::u16string& command_line) = 0;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- Attaching ---------------------------------------------------------
  // The application object when CATIA "runs" and `class_name` is the
  // registered application class; otherwise throws host::Error.
  Ref attach(std::u16string_view class_name);
  void setRunning(bool running) { running_ = running; }
  bool running() const { return running_; }

  // --- Building a session (fixtures, tests) ------------------------------
  // Each document added here is open in a window of its own. A document's
  // part number is by default its name without its extension.
  PartDocument& addPartDocument(std::u16string name,
                                std::optional<std::u16string> part_number = std::nullopt);
  ProductDocument& addProductDocument(std::u16string name);
  // A document of another kind, known by its type name only.
  Document& addOtherDocument(std::u16string name, std::u16string type);
  // The document stays open without a window.
  void closeWindow(Document& document);
  void setActiveDocument(Document* document);
  void setActiveDocumentMode(ActiveDocumentMode mode) { active_mode_ = mode; }
  void addFault(Fault fault) {
    faults_.push_back(std::move(fault));
    fired_.push_back(false);
  }
  void setDeviation(Deviation deviation, bool on = true) {
    deviations_[static_cast<size_t>(deviation)] = on;
  }
  void setFaultHandler(FaultHandler* handler) { fault_handler_ = handler; }
  void setProcessStarter(ProcessStarter* starter) { process_starter_ = starter; }
  // The Windows.Arrange calls of an earlier run, as a dump of it lists them.
  void setArrangeCalls(std::vector<int32_t> arrange_calls) {
    arrange_calls_ = std::move(arrange_calls);
  }

  // --- Reading a session (reports, tests) --------------------------------
  Application& application() { return *application_; }
  const Application& application() const { return *application_; }
  const std::vector<Document*>& documents() const { return documents_; }
  Document* findDocument(std::u16string_view name) const;
  Document* activeDocument() const;
  ActiveDocumentMode activeDocumentMode() const { return active_mode_; }
  const std::vector<CallRecord>& calls() const { return calls_; }
  // The references that clients hold on the session's objects right now.
  int64_t liveReferences() const { return live_references_; }
  // The styles that Windows.Arrange was called with, in order.
  const std::vector<int32_t>& arrangeCalls() const { return arrange_calls_; }
  // The open windows, in the order they were opened.
  const std::vector<Window*>& windows() const { return windows_; }
  // The active document's window; null when there is no active document or
  // it has no window.
  Window* activeWindow() const;
  // Member calls made so far, and the number the next one will get.
  int64_t callCount() const { return call_count_; }
  // The faults planned for the run.
  const std::vector<Fault>& faults() const { return faults_; }
  // Whether the i-th of faults() has fired: its call was made.
  bool fired(size_t i) const { return fired_[i]; }
  // The calls of `member` made so far.
  int64_t callsOf(std::u16string_view member) const {
    const auto found = member_calls_.find(member);
    return found == member_calls_.end() ? 0 : found->second;
  }
  bool deviates(Deviation deviation) const { return deviations_[static_cast<size_t>(deviation)]; }

  // --- Used by the session's objects -------------------------------------
  template <typename T, typename... Args>
  T& make(Args&&... args) {
    auto node = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& ref = *node;
    nodes_.push_back(std::move(node));
    return ref;
  }
  // Logs the call and acts out a planned fault for it (throws host::Error).
  // A clipboard fault is left for the call to act out (takePasteFault).
  void beginCall(Node& on, std::u16string_view member, CallKind kind, std::span<const Value> args);
  // The clipboard fault planned for the call being served, once; empty when
  // there is none.
  std::optional<Fault::Kind> takePasteFault() { return std::exchange(paste_fault_, std::nullopt); }
  std::u16string_view intern(std::u16string_view text);
  void referenceTaken() { ++live_references_; }
  void referenceGiven() { --live_references_; }
  // A new document as Documents.Add (no part number) or AddNewComponent
  // create it, named after its part number when that name is free; it has no
  // window. A new part holds its main body (kMainBodyName), a hybrid body
  // while the application's HybridDesignMode is on, and no open body,
  // or, in a session that deviates so, one empty open body directly in the
  // part, named as HybridBodies.Add names the first ("Geometrical Set.1").
  Document& createDocument(std::u16string_view kind, std::u16string_view part_number);
  // Opens a window for `document`, unless it has one: our model holds at most
  // one window per document.
  Window& openWindow(Document& document);
  // Document.Close: `document` leaves the session with its window; a product
  // document takes with it the documents its tree holds (unless the session
  // deviates so). The active document, when
  // it was one of them, becomes that of the most recently opened window left,
  // or none.
  void closeDocument(Document& document);
  // The first product in tree order under `root` whose part number is `name`;
  // null when there is none, or when the way up from a product loops.
  Product* findProduct(Product& root, std::u16string_view name) const;
  // Keeps the part-number index current; `old_number` is null for a new product.
  void indexPartNumber(Product& product, const std::u16string* old_number);
  // Every product whose part number is `number`, in no particular order.
  std::vector<Product*> productsNumbered(std::u16string_view number) const;
  // The root of the assembly that holds `product`: the topmost product above
  // it, or `product` itself; null when the way up loops.
  Product* assemblyRoot(Product& product) const;
  void recordArrange(int32_t code) { arrange_calls_.push_back(code); }
  std::vector<OpenBodyCopy>& clipboard() { return clipboard_; }
  // The pastes that answered as done and have not arrived yet, in order.
  std::vector<LatePaste>& latePastes() { return late_pastes_; }
  // Null when the session starts no programs.
  ProcessStarter* processStarter() const { return process_starter_; }

 private:
  template <typename T>
  T& addDocument(std::u16string name, std::u16string part_number);

  std::vector<std::unique_ptr<Node>> nodes_;
  Application* application_ = nullptr;
  std::vector<Document*> documents_;
  std::unordered_map<std::u16string_view, Document*> documents_by_name_;
  Document* active_document_ = nullptr;
  ActiveDocumentMode active_mode_ = ActiveDocumentMode::kDocument;
  bool running_ = true;

  std::unordered_multimap<std::u16string, Product*> products_by_number_;
  std::vector<OpenBodyCopy> clipboard_;
  std::vector<LatePaste> late_pastes_;

  std::vector<CallRecord> calls_;
  std::unordered_set<std::u16string> interned_;
  std::unordered_map<std::u16string_view, int64_t> member_calls_;
  int64_t call_count_ = 0;
  std::vector<Fault> faults_;
  std::vector<bool> fired_;  // beside faults_
  std::array<bool, kDeviationCount> deviations_{};
  std::optional<Fault::Kind> paste_fault_;
  FaultHandler* fault_handler_ = nullptr;
  ProcessStarter* process_starter_ = nullptr;
  int64_t live_references_ = 0;

  std::vector<Window*> windows_;
  std::vector<int32_t> arrange_calls_;
  int64_t next_document_number_ = 1;
};

}  // namespace host::sim
