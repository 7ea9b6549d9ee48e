#include "host/sim/objects.h"

#include <algorithm>
#include <cassert>

#include "host/error.h"
#include "host/text.h"

namespace host::sim {
namespace {

Error UnknownMember(std::u16string_view type, std::u16string_view member) {
  return Error(hresult::kUnknownName,
               u"Unknown name: " + std::u16string(type) + u"." + std::u16string(member));
}

Error ReadOnly(std::u16string_view member) {
  return Error(hresult::kMemberNotFound,
               u"Member not found: " + std::u16string(member) + u" cannot be assigned");
}

void ExpectCount(std::span<const Value> args, size_t count) {
  if (args.size() != count) throw Error(hresult::kBadParamCount, u"Invalid number of parameters.");
}

const std::u16string& TextArg(std::span<const Value> args, size_t index) {
  if (const auto* text = std::get_if<std::u16string>(&args[index])) return *text;
  throw TypeMismatchError();
}

Node& ObjectArgument(std::span<const Value> args, size_t index) {
  const auto* ref = std::get_if<Ref>(&args[index]);
  if (ref == nullptr) throw TypeMismatchError();
  if (!*ref) throw EmptyReferenceError();
  auto* node = dynamic_cast<Node*>(ref->get());
  if (node == nullptr)
    throw Error(hresult::kInvalidArg, u"The object does not belong to this session.");
  return *node;
}

bool Is(std::u16string_view member, std::u16string_view name) { return member == name; }

// The first product in tree order under `root` whose instance name is `name`.
Product* FindInstance(Product& root, std::u16string_view name) {
  std::vector<Product*> pending(root.children().rbegin(), root.children().rend());
  // A tree loops only in a session built in code: a bound keeps the walk finite.
  for (size_t steps = 0; !pending.empty() && steps < 1000000; ++steps) {
    Product* product = pending.back();
    pending.pop_back();
    if (product->name() == name) return product;
    pending.insert(pending.end(), product->children().rbegin(), product->children().rend());
  }
  return nullptr;
}

// Our model of a PartNumber put in a session that deviates so: every
// character beyond ASCII becomes "?".
std::u16string AsciiOnly(std::u16string text) {
  for (char16_t& c : text)
    if (c > 0x7F) c = u'?';
  return text;
}

// Reads and method calls are interchangeable, as IDispatch callers pass both
// flags; only assignable members accept a put.
bool IsRead(CallKind kind) { return kind != CallKind::kPut; }

Value RefTo(Node& node) { return Ref(&node); }

// --- Part numbers -------------------------------------------------------------
//
// CATIA's product-structure documentation: "The Part Number must be unique
// within the complete assembly", with one exception, two components whose
// references are local references inserted in two different documents.
// Interactively CATIA meets a conflict with its "Part Number Conflict" dialog;
// what its automation does on such a call is not documented. Our model of the
// documented rule: AddNewProduct, AddNewComponent and a PartNumber put fail,
// as CATIA's methods fail, when the number is held by another product of the
// same assembly, the tree under its topmost product across the documents that
// tree holds. Products outside that tree (another open document's, an earlier
// conversion's) do not count. Only these calls refuse: a fixture may hold
// duplicates, as files loaded from disk can.

// A component made inside a product document: a local reference, without a
// document of its own.
const Document* LocalDocumentOf(const Product& product) {
  if (product.ownDocument() != nullptr) return nullptr;
  return dynamic_cast<const ProductDocument*>(product.document());
}

// Throws unless `number` may be held, in the assembly of `place`, by `self`
// (null for a product not made yet), whose local document is `local` (null
// when it is a document's own product).
void CheckPartNumberFree(Session& session, std::u16string_view member, Product& place,
                         const Product* self, const Document* local, const std::u16string& number) {
  const Product* root = session.assemblyRoot(place);
  if (root == nullptr) return;
  for (Product* holder : session.productsNumbered(number)) {
    if (holder == self || session.assemblyRoot(*holder) != root) continue;
    const Document* holder_local = LocalDocumentOf(*holder);
    if (local != nullptr && holder_local != nullptr && holder_local != local) continue;
    throw MethodFailed(member, u"the part number " + number + u" is used in this assembly already");
  }
}

}  // namespace

size_t CheckedIndex(const Session& session, int32_t position, size_t size) {
  if (position < 1 || static_cast<size_t>(position) > size) {
    if (session.deviates(Deviation::kBadIndexFails)) throw LookupFailed(session, member::kItem);
    throw Error(hresult::kBadIndex, u"Invalid index.");
  }
  return static_cast<size_t>(position) - 1;
}

std::u16string NewItemName(std::u16string_view prefix, size_t count) {
  return std::u16string(prefix) + DecimalText(static_cast<int64_t>(count));
}

Error MethodFailed(std::u16string_view member, std::u16string_view why, int32_t number) {
  return Error(number,
               u"The method " + std::u16string(member) + u" failed: " + std::u16string(why));
}

Error LookupFailed(const Session& session, std::u16string_view member) {
  // Public error dumps: "The method GetItem failed", in CATIA's language
  // ("La méthode … a échoué"); the German wording is our model.
  if (session.deviates(Deviation::kGermanErrors))
    return Error(hresult::kFail, u"Die Methode " + std::u16string(member) + u" ist fehlgeschlagen");
  return Error(hresult::kFail, u"The method " + std::u16string(member) + u" failed");
}

Error NoItemNamed(const Session& session, std::u16string_view) {
  return LookupFailed(session, member::kItem);
}

// --- Node -----------------------------------------------------------------

void Node::addRef() {
  ++references_;
  session_.referenceTaken();
}

void Node::release() {
  assert(references_ > 0 && "a client released a reference it did not hold");
  --references_;
  session_.referenceGiven();
}

Value Node::invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
                   host::Answer answer) {
  session_.beginCall(*this, member, kind, args);
  Value result = call(member, kind, args);
  // A dropped answer is not handed out, as a binding that does not ask for it.
  if (answer == host::Answer::kDropped) return {};
  return result;
}

Value Node::call(std::u16string_view member, CallKind, std::span<const Value>) {
  throw UnknownMember(type(), member);
}

bool Node::isA(std::u16string_view kind) {
  return kind == type() || kind == baseType() || kind == kind::kAnyObject;
}

// --- Application ------------------------------------------------------------

Application::Application(Session& session)
    : Node(session),
      documents_(&session.make<Documents>()),
      windows_(&session.make<Windows>()),
      system_service_(&session.make<SystemService>()),
      system_configuration_(&session.make<SystemConfiguration>()),
      setting_controllers_(&session.make<SettingControllers>(*this)) {
  has_optional_.fill(true);
}

bool Application::hasMember(std::u16string_view member) const {
  for (size_t i = 0; i < std::size(kOptionalMembers); ++i) {
    if (Is(member, kOptionalMembers[i])) return has_optional_[i];
  }
  return true;
}

void Application::setHasMember(std::u16string_view member, bool has) {
  for (size_t i = 0; i < std::size(kOptionalMembers); ++i) {
    if (Is(member, kOptionalMembers[i])) has_optional_[i] = has;
  }
}

std::u16string Application::statusBarShown() const {
  if (session().deviates(Deviation::kStatusBarPrompt) || prompt_shown_)
    return std::u16string(kStatusBarPromptText);
  return status_bar_;
}

namespace {

// HybridDesignMode's place among the part infrastructure's values.
constexpr size_t HybridDesignModeIndex() {
  const auto& names = member::kPartInfrastructureValues;
  for (size_t i = 0; i < std::size(names); ++i)
    if (names[i] == member::kHybridDesignMode) return i;
  return std::size(names);
}
constexpr size_t kHybridDesignModeIndex = HybridDesignModeIndex();
static_assert(kHybridDesignModeIndex < std::size(member::kPartInfrastructureValues));

}  // namespace

Application::PartInfrastructure Application::DefaultPartInfrastructure() {
  PartInfrastructure values{};
  values[kHybridDesignModeIndex] = true;
  return values;
}

bool Application::hybridDesignMode() const {
  return part_infrastructure_ && (*part_infrastructure_)[kHybridDesignModeIndex];
}

void Application::setHybridDesignMode(bool on) {
  if (part_infrastructure_) (*part_infrastructure_)[kHybridDesignModeIndex] = on;
}

void Application::selectionCalled() {
  if (!session().deviates(Deviation::kSelectionKeepsStatusBar)) prompt_shown_ = true;
}

Value Application::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (!hasMember(member)) return Node::call(member, kind, args);
  if (Is(member, member::kRefreshDisplay)) {
    if (kind == CallKind::kPut) {
      ExpectCount(args, 1);
      const auto* refresh = std::get_if<bool>(&args[0]);
      if (refresh == nullptr) throw TypeMismatchError();
      refresh_display_ = *refresh;
      return {};
    }
    if (args.empty()) return refresh_display_;
  }
  if (Is(member, member::kStatusBar)) {
    if (kind == CallKind::kPut) {
      ExpectCount(args, 1);
      status_bar_ = TextArg(args, 0);
      prompt_shown_ = false;
      return {};
    }
    if (args.empty()) return statusBarShown();
  }
  // The reference: boolean, default True; our model keeps it as set and
  // prompts for nothing, but Document.Close fails while it is on.
  if (Is(member, member::kDisplayFileAlerts)) {
    if (kind == CallKind::kPut) {
      ExpectCount(args, 1);
      const auto* alerts = std::get_if<bool>(&args[0]);
      if (alerts == nullptr) throw TypeMismatchError();
      display_file_alerts_ = *alerts;
      return {};
    }
    if (args.empty()) return display_file_alerts_;
  }
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kActiveDocument)) {
      switch (session().activeDocumentMode()) {
        case ActiveDocumentMode::kFails:
          throw MethodFailed(member, u"no document is open");
        case ActiveDocumentMode::kEmpty:
          return Ref();
        case ActiveDocumentMode::kDocument:
          if (Document* active = session().activeDocument()) return RefTo(*active);
          throw MethodFailed(member, u"no document is open");
      }
    }
    if (Is(member, member::kDocuments)) return RefTo(*documents_);
    if (Is(member, member::kWindows)) return RefTo(*windows_);
    if (Is(member, member::kActiveWindow)) {
      // The reference is silent on an active document without a window; our
      // model fails, as ActiveDocument does without a document.
      if (Window* active = session().activeWindow()) return RefTo(*active);
      throw MethodFailed(member, u"no window is active");
    }
    if (Is(member, member::kSystemService)) return RefTo(*system_service_);
    if (Is(member, member::kSystemConfiguration)) return RefTo(*system_configuration_);
    if (Is(member, member::kSettingControllers)) return RefTo(*setting_controllers_);
  }
  return Node::call(member, kind, args);
}

// --- Setting controllers ------------------------------------------------------

SettingControllers::SettingControllers(Session& session, Application& application)
    : Node(session),
      application_(application),
      part_infrastructure_(&session.make<SettingController>(
          application, SettingController::Of::kPartInfrastructure)),
      cache_(&session.make<SettingController>(application, SettingController::Of::kCache)) {}

Value SettingControllers::call(std::u16string_view member, CallKind kind,
                               std::span<const Value> args) {
  if (IsRead(kind) && Is(member, member::kItem)) {
    ExpectCount(args, 1);
    const std::u16string& name = TextArg(args, 0);
    if (name == setting_controller::kPartInfrastructure && application_.partInfrastructure())
      return RefTo(*part_infrastructure_);
    if (name == setting_controller::kCache && application_.cacheActivation()) return RefTo(*cache_);
    throw NoItemNamed(session(), name);
  }
  if (IsRead(kind) && Is(member, member::kParent) && args.empty()) return RefTo(application_);
  return Node::call(member, kind, args);
}

Value SettingController::call(std::u16string_view member, CallKind kind,
                              std::span<const Value> args) {
  const auto boolean_member = [&](bool& value) -> Value {
    if (kind == CallKind::kPut) {
      ExpectCount(args, 1);
      const auto* put = std::get_if<bool>(&args[0]);
      if (put == nullptr) throw TypeMismatchError();
      value = *put;
      return {};
    }
    ExpectCount(args, 0);
    return value;
  };
  if (of_ == Of::kPartInfrastructure && application_.partInfrastructure()) {
    Application::PartInfrastructure values = *application_.partInfrastructure();
    const auto& names = member::kPartInfrastructureValues;
    for (size_t i = 0; i < std::size(names); ++i) {
      if (!Is(member, names[i])) continue;
      Value answer = boolean_member(values[i]);
      application_.setPartInfrastructure(values);
      return answer;
    }
  }
  if (of_ == Of::kCache && application_.cacheActivation() && Is(member, member::kActivationMode)) {
    bool on = *application_.cacheActivation();
    Value answer = boolean_member(on);
    application_.setCacheActivation(on);
    return answer;
  }
  return Node::call(member, kind, args);
}

// --- SystemConfiguration ----------------------------------------------------

Value SystemConfiguration::call(std::u16string_view member, CallKind kind,
                                std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kVersion)) return kVersion;
    if (Is(member, member::kRelease)) return kRelease;
    if (Is(member, member::kServicePack)) return kServicePack;
  }
  return Node::call(member, kind, args);
}

// --- SystemService ----------------------------------------------------------

// ExecuteBackgroundProcessus starts a command line and does not wait for the
// program: an error when it cannot be started. CATIA's reference calls the
// number it answers "non significative", never the started program's return
// code; the session answers what its starter says (our model: the fake
// server's starter answers the started process's id, so that a client that
// reads the number as an error is caught).
Value SystemService::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && Is(member, member::kExecuteBackgroundProcessus)) {
    ExpectCount(args, 1);
    const std::u16string& command_line = TextArg(args, 0);
    ProcessStarter* starter = session().processStarter();
    if (starter == nullptr) throw MethodFailed(member, u"this session starts no programs");
    return starter->start(command_line);
  }
  return Node::call(member, kind, args);
}

// --- Documents --------------------------------------------------------------

Value Documents::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind)) {
    if (Is(member, member::kAdd)) {
      ExpectCount(args, 1);
      const auto& kind_name = TextArg(args, 0);
      // The reference: "This document becomes the active one, and a window is
      // created to accommodate it which becomes the active window."
      Document& created = session().createDocument(kind_name, u"");
      session().openWindow(created);
      if (!session().deviates(Deviation::kAddLeavesActive)) session().setActiveDocument(&created);
      return RefTo(created);
    }
    if (Is(member, member::kCount)) return static_cast<int32_t>(session().documents().size());
    if (Is(member, member::kItem)) {
      ExpectCount(args, 1);
      if (const auto* position = std::get_if<int32_t>(&args[0])) {
        const auto& documents = session().documents();
        return RefTo(*documents[CheckedIndex(session(), *position, documents.size())]);
      }
      if (Document* found = session().findDocument(TextArg(args, 0))) return RefTo(*found);
      throw NoItemNamed(session(), TextArg(args, 0));
    }
  }
  return Node::call(member, kind, args);
}

// --- Documents of every kind --------------------------------------------------

Document::Document(Session& session, std::u16string name, std::u16string_view type)
    : Node(session), name_(std::move(name)), type_(session.intern(type)) {}

Selection& Document::selection() {
  if (selection_ == nullptr) selection_ = &session().make<Selection>(*this);
  return *selection_;
}

std::vector<Node*> Document::selectedItems() const {
  return selection_ != nullptr ? selection_->items() : std::vector<Node*>();
}

Value Document::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kName)) return name_;
    if (Is(member, member::kSelection)) return RefTo(selection());
    // The reference: "If the document needs to be saved, the end user is
    // prompted". Nothing is ever saved here, so every document needs it: our
    // model fails the close while DisplayFileAlerts is on, for that prompt
    // would hold the client.
    if (Is(member, member::kClose)) {
      if (session().application().displayFileAlerts())
        throw MethodFailed(member, u"the document needs saving and CATIA would ask the user");
      session().closeDocument(*this);
      return {};
    }
  }
  return Node::call(member, kind, args);
}

PartDocument::PartDocument(Session& session, std::u16string name, std::u16string part_number)
    : Document(session, std::move(name), kind::kPartDocument),
      part_(&session.make<Part>(part_number, *this)),
      product_(&session.make<Product>(std::move(part_number), this)) {}

Value PartDocument::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kPart)) return RefTo(*part_);
    if (Is(member, member::kProduct)) return RefTo(*product_);
  }
  return Document::call(member, kind, args);
}

ProductDocument::ProductDocument(Session& session, std::u16string name, std::u16string part_number)
    : Document(session, std::move(name), kind::kProductDocument),
      root_(&session.make<Product>(std::move(part_number), this)) {}

Value ProductDocument::call(std::u16string_view member, CallKind kind,
                            std::span<const Value> args) {
  if (IsRead(kind)) {
    if (Is(member, member::kProduct) && args.empty()) return RefTo(*root_);
    if (Is(member, member::kGetItem)) {
      ExpectCount(args, 1);
      const auto& name = TextArg(args, 0);
      if (Product* found = session().findProduct(*root_, name)) return RefTo(*found);
      if (session().deviates(Deviation::kGetItemInstanceNames)) {
        if (Product* found = FindInstance(*root_, name)) return RefTo(*found);
      }
      throw LookupFailed(session(), member);
    }
  }
  return Document::call(member, kind, args);
}

// --- Part, bodies and open bodies ---------------------------------------------

Part::Part(Session& session, std::u16string name, PartDocument& document)
    : Node(session),
      name_(std::move(name)),
      document_(document),
      bodies_(&session.make<Bodies>(*this)),
      hybrid_bodies_(&session.make<HybridBodies>(*this)) {}

Body* Part::mainBody() const {
  return bodies_->items().empty() ? nullptr : bodies_->items().front();
}

Value Part::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kName)) return name_;
    if (Is(member, member::kBodies)) return RefTo(*bodies_);
    if (Is(member, member::kMainBody)) {
      if (Body* main = mainBody()) return RefTo(*main);
      throw MethodFailed(member, u"the part has no body");
    }
    if (Is(member, member::kHybridBodies)) return RefTo(*hybrid_bodies_);
    if (Is(member, member::kParent)) return RefTo(document_);
    if (Is(member, member::kHybridShapeFactory)) {
      if (factory_ == nullptr) factory_ = &session().make<HybridShapeFactory>();
      return RefTo(*factory_);
    }
    // Our model: the update recomputes nothing, for nothing here is computed.
    if (Is(member, member::kUpdate)) return {};
    if (Is(member, member::kAxisSystems)) {
      if (axis_systems_ == nullptr) axis_systems_ = &session().make<AxisSystems>(*this);
      return RefTo(*axis_systems_);
    }
  }
  if (IsRead(kind) && Is(member, member::kCreateReferenceFromObject)) {
    ExpectCount(args, 1);
    auto* point = dynamic_cast<HybridShapePointCoord*>(&ObjectArgument(args, 0));
    if (point == nullptr) throw MethodFailed(member, u"only points are simulated");
    return RefTo(session().make<Reference>(point->name()));
  }
  return Node::call(member, kind, args);
}

Value AxisSystems::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind)) {
    if (Is(member, member::kCount) && args.empty()) return 0;
    if (Is(member, member::kItem)) {
      ExpectCount(args, 1);
      if (const auto* position = std::get_if<int32_t>(&args[0])) {
        CheckedIndex(session(), *position, 0);
      }
      throw NoItemNamed(session(), TextArg(args, 0));
    }
    if (Is(member, member::kParent) && args.empty()) return RefTo(owner_);
  }
  return Node::call(member, kind, args);
}

Value HybridShapeFactory::call(std::u16string_view member, CallKind kind,
                               std::span<const Value> args) {
  if (IsRead(kind) && Is(member, member::kAddNewPointCoord)) {
    // The coordinates (doubles in CATIA's reference; integers here, which an
    // automation server converts, as it does VBScript's integer literals).
    ExpectCount(args, 3);
    for (const Value& coordinate : args)
      if (!std::holds_alternative<int32_t>(coordinate)) throw TypeMismatchError();
    ++points_;
    return RefTo(session().make<HybridShapePointCoord>(NewItemName(u"Point.", points_)));
  }
  if (IsRead(kind) && Is(member, member::kAddNewPointCoordWithReference)) {
    // The coordinates, as for AddNewPointCoord, relative to the referenced
    // point.
    ExpectCount(args, 4);
    for (const Value& coordinate : args.first(3))
      if (!std::holds_alternative<int32_t>(coordinate)) throw TypeMismatchError();
    auto* reference = dynamic_cast<Reference*>(&ObjectArgument(args, 3));
    if (reference == nullptr) throw TypeMismatchError();
    ++points_;
    return RefTo(session().make<HybridShapePointCoord>(NewItemName(u"Point.", points_),
                                                       reference->target()));
  }
  return Node::call(member, kind, args);
}

Value HybridShapePointCoord::call(std::u16string_view member, CallKind kind,
                                  std::span<const Value> args) {
  if (IsRead(kind) && args.empty() && Is(member, member::kName)) return name_;
  return Node::call(member, kind, args);
}

Body::Body(Session& session, std::u16string name, Bodies& owner)
    : Node(session),
      name_(std::move(name)),
      owner_(owner),
      hybrid_bodies_(&session.make<HybridBodies>(*this)) {}

void Body::rename(std::u16string name) {
  name_ = std::move(name);
  owner_.renamed();
}

void Body::setHybrid(bool hybrid) {
  assert(!hybrid || hybrid_bodies_->items().empty());
  hybrid_ = hybrid;
}

Value Body::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (kind == CallKind::kPut && Is(member, member::kName)) {
    ExpectCount(args, 1);
    rename(TextArg(args, 0));
    return {};
  }
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kName)) return name_;
    // A hybrid body cannot hold geometrical sets (the Part Design guide);
    // public automation code finds its HybridBodies to be Nothing.
    if (Is(member, member::kHybridBodies)) return hybrid_ ? Ref() : RefTo(*hybrid_bodies_);
    if (Is(member, member::kParent)) return RefTo(owner_);
  }
  return Node::call(member, kind, args);
}

Body& Bodies::addNew(std::u16string name) {
  // CAA's notes: a new body is a standard or a hybrid body according to the
  // HybridDesignMode setting, read at the time of the call.
  Body& body = add(std::move(name));
  body.setHybrid(session().application().hybridDesignMode());
  return body;
}

Value Bodies::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && Is(member, member::kAdd) && args.empty())
    return RefTo(addNew(NewItemName(kNewItemPrefix, items().size() + 1)));
  return ListNode::call(member, kind, args);
}

HybridBody::HybridBody(Session& session, std::u16string name, HybridBodies& owner)
    : Node(session), name_(std::move(name)), owner_(owner) {}

void HybridBody::rename(std::u16string name) {
  name_ = std::move(name);
  owner_.renamed();
}

HybridShapes& HybridBody::hybridShapes() {
  if (hybrid_shapes_ == nullptr) hybrid_shapes_ = &session().make<HybridShapes>(*this);
  return *hybrid_shapes_;
}

Value HybridBody::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (kind == CallKind::kPut && Is(member, member::kName)) {
    ExpectCount(args, 1);
    rename(TextArg(args, 0));
    return {};
  }
  if (IsRead(kind) && Is(member, member::kAppendHybridShape)) {
    ExpectCount(args, 1);
    auto* point = dynamic_cast<HybridShapePointCoord*>(&ObjectArgument(args, 0));
    if (point == nullptr) throw MethodFailed(member, u"only points are simulated");
    elements_.push_back(point->name());
    if (!point->input().empty()) inputs_[point->name()] = point->input();
    return {};
  }
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kName)) return name_;
    if (Is(member, member::kHybridBodies)) {
      // Nested open bodies are outside what the session models.
      throw MethodFailed(member, u"nested open bodies are not simulated");
    }
    if (Is(member, member::kHybridShapes)) return RefTo(hybridShapes());
    if (Is(member, member::kParent)) return RefTo(owner_);
  }
  return Node::call(member, kind, args);
}

Value HybridShapes::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kCount)) return static_cast<int32_t>(owner_.elements().size());
    if (Is(member, member::kParent)) return RefTo(owner_);
  }
  return Node::call(member, kind, args);
}

// --- Products -------------------------------------------------------------------

Product::Product(Session& session, std::u16string part_number, Document* document)
    : Node(session),
      part_number_(std::move(part_number)),
      made_number_(part_number_),
      document_(document) {
  session.indexPartNumber(*this, nullptr);
}

std::u16string Product::name() const {
  if (parent_ != nullptr) return part_number_ + u".1";
  return session().deviates(Deviation::kRootNameStays) ? made_number_ : part_number_;
}

Document* Product::ownDocument() const {
  return document_ != nullptr && document_->product() == this ? document_ : nullptr;
}

void Product::setPartNumber(std::u16string part_number) {
  const std::u16string old = std::exchange(part_number_, std::move(part_number));
  session().indexPartNumber(*this, &old);
}

void Product::addChild(Product& child) {
  child.parent_ = this;
  child.index_in_parent_ = children_.size();
  children_.push_back(&child);
}

Products& Product::products() {
  if (products_ == nullptr) products_ = &session().make<Products>(*this);
  return *products_;
}

Value Product::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (Is(member, member::kPartNumber)) {
    if (kind == CallKind::kPut) {
      ExpectCount(args, 1);
      const std::u16string number = session().deviates(Deviation::kPartNumberAscii)
                                        ? AsciiOnly(TextArg(args, 0))
                                        : TextArg(args, 0);
      CheckPartNumberFree(session(), member, *this, this, LocalDocumentOf(*this), number);
      setPartNumber(number);
      return {};
    }
    if (args.empty()) return part_number_;
  }
  if (IsRead(kind)) {
    if (Is(member, member::kName) && args.empty()) return name();
    // Our model: the sim keeps no instances apart from their references, so
    // a product is its own reference product.
    if (Is(member, member::kReferenceProduct) && args.empty()) return RefTo(*this);
    if (Is(member, member::kProducts) && args.empty()) return RefTo(products());
    if (Is(member, member::kUpdate) && args.empty()) return {};
    if (Is(member, member::kParent) && args.empty()) {
      // A document's own product answers with its document; a component with
      // the collection that holds it.
      if (Document* own = ownDocument()) return RefTo(*own);
      if (parent_ != nullptr) return RefTo(parent_->products());
      return {};
    }
  }
  if (kind == CallKind::kPut) throw ReadOnly(member);
  return Node::call(member, kind, args);
}

Value Products::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind)) {
    if (Is(member, member::kCount) && args.empty())
      return static_cast<int32_t>(owner_.children().size());
    if (Is(member, member::kItem)) {
      ExpectCount(args, 1);
      const auto* position = std::get_if<int32_t>(&args[0]);
      if (position == nullptr) throw TypeMismatchError();
      return RefTo(
          *owner_.children()[CheckedIndex(session(), *position, owner_.children().size())]);
    }
    if (Is(member, member::kAddNewComponent)) {
      ExpectCount(args, 2);
      const auto& kind_name = TextArg(args, 0);
      const auto& part_number = TextArg(args, 1);
      CheckPartNumberFree(session(), member, owner_, nullptr, nullptr, part_number);
      Document& created = session().createDocument(kind_name, part_number);
      if (session().deviates(Deviation::kComponentOpensWindow)) session().openWindow(created);
      Product& child = *created.product();
      owner_.addChild(child);
      return RefTo(child);
    }
    if (Is(member, member::kAddNewProduct)) {
      ExpectCount(args, 1);
      const auto& part_number = TextArg(args, 0);
      CheckPartNumberFree(session(), member, owner_, nullptr,
                          dynamic_cast<const ProductDocument*>(owner_.document()), part_number);
      if (session().deviates(Deviation::kComponentOwnDocument)) {
        Product& child = *session().createDocument(document_kind::kProduct, part_number).product();
        owner_.addChild(child);
        return RefTo(child);
      }
      Product& child = session().make<Product>(part_number, owner_.document());
      owner_.addChild(child);
      return RefTo(child);
    }
    if (Is(member, member::kParent) && args.empty()) {
      if (session().deviates(Deviation::kProductsParentDocument) && owner_.document() != nullptr)
        return RefTo(*owner_.document());
      return RefTo(owner_);
    }
  }
  return Node::call(member, kind, args);
}

// --- Selection --------------------------------------------------------------------

namespace {

// Pastes `copies` into `landing` as Selection.Paste does, and returns the
// open bodies pasted; `empty` leaves out their elements (a clipboard fault).
std::vector<Node*> PasteCopies(Session& session, HybridBodies& landing,
                               const std::vector<OpenBodyCopy>& copies, bool empty) {
  std::vector<Node*> pasted_bodies;
  for (const OpenBodyCopy& copy : copies) {
    const auto& held = landing.items();
    const bool repeat = std::any_of(held.begin(), held.end(), [&](const HybridBody* open_body) {
      return open_body->name() == copy.name;
    });
    const bool renames = repeat && session.deviates(Deviation::kPasteRenamesRepeat);
    HybridBody& pasted = landing.add(renames ? copy.name + u".1" : copy.name);
    pasted_bodies.push_back(&pasted);
    if (empty) continue;
    // Our model: an element whose input lay outside the copy arrives as
    // any other; a session that deviates so leaves it out.
    for (const std::u16string& element : copy.elements) {
      const auto& outside = copy.outsideInputs;
      if (session.deviates(Deviation::kPasteDropsExternal) &&
          std::find(outside.begin(), outside.end(), element) != outside.end())
        continue;
      pasted.elements().push_back(element);
    }
  }
  return pasted_bodies;
}

}  // namespace

Value Selection::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  // Public macro code reads the status bar right after Selection.Clear to
  // learn CATIA's language from its prompt; that Add, Copy and Paste show it
  // too is our model.
  if (IsRead(kind) && (Is(member, member::kClear) || Is(member, member::kAdd) ||
                       Is(member, member::kCopy) || Is(member, member::kPaste)))
    session().application().selectionCalled();
  if (IsRead(kind)) {
    if (Is(member, member::kClear) && args.empty()) {
      items_.clear();
      return {};
    }
    if (Is(member, member::kAdd)) {
      ExpectCount(args, 1);
      items_.push_back(&ObjectArgument(args, 0));
      return {};
    }
    if (Is(member, member::kCopy) && args.empty()) {
      // A late paste arrives in its target now (our model of a clipboard
      // that hands the copy over after the paste answered).
      for (const LatePaste& late : std::exchange(session().latePastes(), {}))
        PasteCopies(session(), *late.landing, late.copies, false);
      if (items_.empty()) throw MethodFailed(member, u"the selection is empty");
      std::vector<OpenBodyCopy> copies;
      for (Node* item : items_) {
        auto* open_body = dynamic_cast<HybridBody*>(item);
        if (open_body == nullptr)
          throw MethodFailed(member, u"only open bodies can be copied in this session");
        OpenBodyCopy copy{open_body->name(), open_body->elements(), {}};
        for (const auto& [element, input] : open_body->inputs()) {
          const auto& own = open_body->elements();
          if (std::find(own.begin(), own.end(), input) == own.end())
            copy.outsideInputs.push_back(element);
        }
        copies.push_back(std::move(copy));
      }
      session().clipboard() = std::move(copies);
      // The reference: Copy "puts the contents of the selection in the
      // clipboard, but leaves the selected elements in the document, and
      // clears the selection".
      if (!session().deviates(Deviation::kCopyKeepsSelection)) items_.clear();
      return {};
    }
    if (Is(member, member::kPaste) && args.empty()) {
      const std::optional<Fault::Kind> fault = session().takePasteFault();
      if (session().clipboard().empty()) throw MethodFailed(member, u"nothing has been copied");
      if (items_.size() != 1) throw MethodFailed(member, u"select exactly one target");
      if (session().deviates(Deviation::kPasteOntoProduct) &&
          dynamic_cast<Product*>(items_.front()) != nullptr)
        return {};
      auto* part = dynamic_cast<Part*>(items_.front());
      if (part == nullptr) throw MethodFailed(member, u"the target is not a part");
      // The clipboard's failures (our model of a public report: a paste that
      // raised no error came out empty). A lost copy pastes nothing and leaves
      // the clipboard empty; an empty paste brings the open bodies without
      // their elements.
      if (fault == Fault::Kind::kPastesNothing) {
        session().clipboard().clear();
        return {};
      }
      // Our model: directly into the part; in a session that deviates so, into
      // its main body (its in-work object), when it has one that can hold
      // open bodies (a standard body, not a hybrid one).
      Body* main_body = part->mainBody();
      HybridBodies& landing =
          session().deviates(Deviation::kPasteLandsMainBody) && main_body && !main_body->hybrid()
              ? main_body->hybridBodies()
              : part->hybridBodies();
      // A late paste puts nothing now; its copy arrives at the next Copy,
      // where it was to land, and the clipboard keeps it meanwhile.
      if (fault == Fault::Kind::kPastesLate) {
        session().latePastes().push_back({&landing, session().clipboard()});
        return {};
      }
      std::vector<Node*> pasted_bodies = PasteCopies(session(), landing, session().clipboard(),
                                                     fault == Fault::Kind::kPastesEmpty);
      // What was pasted is selected, as public code reads it with
      // Selection.Item2(1) right after a paste; a session that deviates so
      // keeps the target selected.
      if (!session().deviates(Deviation::kPasteKeepsTarget)) items_ = std::move(pasted_bodies);
      return {};
    }
    // Count2 is the reference's count of the selection since R16 (Count is
    // deprecated); both answer the number of selected items.
    if ((Is(member, member::kCount) || Is(member, member::kCount2)) && args.empty())
      return static_cast<int32_t>(items_.size());
    if (Is(member, member::kParent) && args.empty()) return RefTo(owner_);
  }
  return Node::call(member, kind, args);
}

// --- Windows and view ---------------------------------------------------------------

Value Windows::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind)) {
    if (Is(member, member::kArrange)) {
      ExpectCount(args, 1);
      const auto* code = std::get_if<int32_t>(&args[0]);
      if (code == nullptr) throw TypeMismatchError();
      session().recordArrange(*code);
      for (Window* window : session().windows()) window->setArrangement(*code);
      return {};
    }
    if (Is(member, member::kCount) && args.empty())
      return static_cast<int32_t>(session().windows().size());
  }
  return Node::call(member, kind, args);
}

Window::Window(Session& session, Document& document)
    : Node(session), document_(document), viewer_(&session.make<Viewer>(*this)) {}

void Window::recordReframe() {
  if (reframe_calls_ < kMaxReframeCalls) ++reframe_calls_;
}

Value Window::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty()) {
    if (Is(member, member::kActiveViewer)) return RefTo(*viewer_);
    if (Is(member, member::kName)) return document_.name();
    // Window.Activate: the window and its document become the active ones.
    if (Is(member, member::kActivate)) {
      session().setActiveDocument(&document_);
      return {};
    }
  }
  return Node::call(member, kind, args);
}

Value Viewer::call(std::u16string_view member, CallKind kind, std::span<const Value> args) {
  if (IsRead(kind) && args.empty() && Is(member, member::kReframe)) {
    window_.recordReframe();
    return {};
  }
  return Node::call(member, kind, args);
}

}  // namespace host::sim
