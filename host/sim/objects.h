#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/error.h"
#include "host/members.h"
#include "host/object.h"
#include "host/sim/session.h"

// The objects of the simulated session. Each answers its CATIA members by
// name; the session owns them all, clients only count references.
namespace host::sim {

inline constexpr std::u16string_view kCollection = u"Collection";

// The type names of CATIA's other document kinds, which the session knows by
// their type name only.
inline constexpr std::u16string_view kOtherDocumentTypes[] = {
    u"AnalysisDocument",   u"CatalogDocument",  u"DrawingDocument",
    u"FunctionalDocument", u"MaterialDocument", u"ProcessDocument",
};

// The index of a position counted from 1; throws host::Error outside 1..size
// (DISP_E_BADINDEX, or in a session that deviates so Item's LookupFailed).
size_t CheckedIndex(const Session& session, int32_t position, size_t size);
// The error of a lookup that finds nothing, as CATIA describes it: E_FAIL,
// the method named and no reason ("The method GetItem failed"; in German in
// a session that deviates so).
Error LookupFailed(const Session& session, std::u16string_view member);
// The error of Item for a name that no item has: Item's LookupFailed.
Error NoItemNamed(const Session& session, std::u16string_view name);
// The error of a simulated CATIA method that fails, as CATIA's methods fail:
// by default E_FAIL, with a description that names the method and says why.
Error MethodFailed(std::u16string_view member, std::u16string_view why,
                   int32_t number = hresult::kFail);

class Node : public host::Object {
 public:
  explicit Node(Session& session) : session_(session) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  void addRef() final;
  void release() final;
  Value invoke(std::u16string_view member, CallKind kind, std::span<const Value> args,
               Answer answer) final;
  std::u16string typeName() final { return std::u16string(type()); }
  bool isA(std::u16string_view kind) final;

  virtual std::u16string_view type() const = 0;
  // The name under which the object shows in a selection.
  virtual std::u16string displayName() const { return std::u16string(type()); }
  int64_t references() const { return references_; }
  Session& session() const { return session_; }

 protected:
  // The direct base type: Document, Collection or the generic AnyObject.
  virtual std::u16string_view baseType() const { return kind::kAnyObject; }
  // Answers one member. The default has no members: every call is a host
  // error for an unknown name.
  virtual Value call(std::u16string_view member, CallKind kind, std::span<const Value> args);

 private:
  Session& session_;
  int64_t references_ = 0;
};

class Selection;
class Documents;
class Windows;
class Window;
class Viewer;
class SystemService;
class Bodies;
class Body;
class HybridBodies;
class Products;
class HybridShapeFactory;
class SystemConfiguration;
class SettingControllers;

// The name a new item of a collection gets, as Bodies.Add and HybridBodies.Add
// make them: the prefix and the collection's new count ("Body.2"). Our model:
// CATIA's reference gives no names.
std::u16string NewItemName(std::u16string_view prefix, size_t count);

// A collection of named items: Count, Item by position (from 1) or by name
// (the first of that name, found in constant time, so that a large part costs
// no more per item than a small one), and Parent.
template <typename Self, typename Item>
class ListNode : public Node {
 public:
  ListNode(Session& session, Node& owner) : Node(session), owner_(owner) {}

  Item& add(std::u16string name) {
    Item& item = session().template make<Item>(std::move(name), static_cast<Self&>(*this));
    by_name_.try_emplace(item.name(), items_.size());
    items_.push_back(&item);
    return item;
  }
  const std::vector<Item*>& items() const { return items_; }
  Node& owner() const { return owner_; }
  // An item's name has changed: the lookup by name follows it.
  void renamed() {
    by_name_.clear();
    for (size_t i = 0; i < items_.size(); ++i) by_name_.try_emplace(items_[i]->name(), i);
  }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override {
    if (kind != CallKind::kPut) {
      if (member == member::kCount && args.empty()) return static_cast<int32_t>(items_.size());
      if (member == member::kItem && args.size() == 1) return Ref(&at(args[0]));
      if (member == member::kParent && args.empty()) return Ref(&owner_);
      // Bodies.Add and HybridBodies.Add: a new, empty item at the end.
      if (member == member::kAdd && args.empty())
        return Ref(&add(NewItemName(Self::kNewItemPrefix, items_.size() + 1)));
    }
    return Node::call(member, kind, args);
  }

 private:
  Item& at(const Value& key) const {
    if (const auto* position = std::get_if<int32_t>(&key))
      return *items_[CheckedIndex(session(), *position, items_.size())];
    if (const auto* name = std::get_if<std::u16string>(&key)) {
      const auto found = by_name_.find(*name);
      if (found == by_name_.end()) throw NoItemNamed(session(), *name);
      return *items_[found->second];
    }
    throw TypeMismatchError();
  }

  Node& owner_;
  std::vector<Item*> items_;
  std::unordered_map<std::u16string, size_t> by_name_;
};

class Application final : public Node {
 public:
  explicit Application(Session& session);
  std::u16string_view type() const override { return kind::kApplication; }
  Documents& documents() { return *documents_; }

  // The user's settings that a run holds off and gives back.
  bool refreshDisplay() const { return refresh_display_; }
  void setRefreshDisplay(bool refresh) { refresh_display_ = refresh; }
  // The text last put into the status bar (what a dump shows).
  const std::u16string& statusBar() const { return status_bar_; }
  void setStatusBar(std::u16string text) { status_bar_ = std::move(text); }
  // A Selection call was served: the status bar reads CATIA's prompt from
  // now until the next put, unless the session deviates so.
  void selectionCalled();
  // What a read of StatusBar answers now: the text last put, or CATIA's
  // prompt after a Selection call (always, in a session that deviates so).
  std::u16string statusBarShown() const;
  // Whether CATIA asks before it closes a document that needs saving.
  bool displayFileAlerts() const { return display_file_alerts_; }
  void setDisplayFileAlerts(bool alerts) { display_file_alerts_ = alerts; }

  // The part infrastructure controller's values (PartInfrastructureSettingAtt),
  // in the order of member::kPartInfrastructureValues; empty for a CATIA
  // whose SettingControllers has no such controller. By default it exists
  // with the values of DefaultPartInfrastructure.
  using PartInfrastructure = std::array<bool, std::size(member::kPartInfrastructureValues)>;
  // Our model's defaults: HybridDesignMode on, as CATIA's documentation calls
  // hybrid design the default environment (since V5R14); every other value
  // off.
  static PartInfrastructure DefaultPartInfrastructure();
  const std::optional<PartInfrastructure>& partInfrastructure() const {
    return part_infrastructure_;
  }
  void setPartInfrastructure(std::optional<PartInfrastructure> values) {
    part_infrastructure_ = values;
  }
  // The controller's HybridDesignMode: whether Bodies.Add and every new
  // part's main body make hybrid bodies. False for a CATIA without the
  // controller (our model). The put changes the controller's value; it does
  // nothing for a CATIA without the controller.
  bool hybridDesignMode() const;
  void setHybridDesignMode(bool on);
  // The cache controller's ActivationMode; empty for a CATIA without that
  // controller. Our model: it exists, and the cache is off (false).
  const std::optional<bool>& cacheActivation() const { return cache_activation_; }
  void setCacheActivation(std::optional<bool> on) { cache_activation_ = on; }

  // The members that an older CATIA may lack; a call of a member the
  // application lacks fails as an unknown name.
  static constexpr std::u16string_view kOptionalMembers[] = {member::kRefreshDisplay,
                                                             member::kStatusBar};
  // False only for an optional member that this application lacks.
  bool hasMember(std::u16string_view member) const;
  // REQUIRES: `member` is one of kOptionalMembers.
  void setHasMember(std::u16string_view member, bool has);

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Documents* documents_;
  Windows* windows_;
  SystemService* system_service_;
  SystemConfiguration* system_configuration_;
  SettingControllers* setting_controllers_;
  std::optional<PartInfrastructure> part_infrastructure_ = DefaultPartInfrastructure();
  std::optional<bool> cache_activation_ = false;
  bool refresh_display_ = true;
  std::u16string status_bar_;
  bool prompt_shown_ = false;  // CATIA's prompt replaces status_bar_ until the next put
  bool display_file_alerts_ = true;
  // Which of kOptionalMembers exist, in their order.
  std::array<bool, std::size(kOptionalMembers)> has_optional_;
};

class Documents final : public Node {
 public:
  using Node::Node;
  std::u16string_view type() const override { return kind::kDocuments; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;
};

class Document : public Node {
 public:
  Document(Session& session, std::u16string name, std::u16string_view type);
  std::u16string_view type() const override { return type_; }
  std::u16string displayName() const override { return name_; }
  const std::u16string& name() const { return name_; }
  Selection& selection();
  // What the document's selection holds; empty before it was first asked for.
  std::vector<Node*> selectedItems() const;
  // The document's own product: a product document's root product, a part
  // document's reference product; null for other kinds.
  virtual Product* product() { return nullptr; }
  // The window that shows the document; null when it has none.
  Window* window() const { return window_; }
  // Kept by the session, which opens and closes the windows.
  void setWindow(Window* window) { window_ = window; }

 protected:
  std::u16string_view baseType() const override { return kind::kDocument; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string name_;
  std::u16string_view type_;
  Selection* selection_ = nullptr;
  Window* window_ = nullptr;
};

class PartDocument final : public Document {
 public:
  // `part_number` names the part and its reference product.
  PartDocument(Session& session, std::u16string name, std::u16string part_number);
  Part& part() { return *part_; }
  Product* product() override { return product_; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Part* part_;
  Product* product_;
};

class ProductDocument final : public Document {
 public:
  ProductDocument(Session& session, std::u16string name, std::u16string part_number);
  Product* product() override { return root_; }
  Product& root() { return *root_; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Product* root_;
};

class HybridShapes;

class HybridBody final : public Node {
 public:
  HybridBody(Session& session, std::u16string name, HybridBodies& owner);
  std::u16string_view type() const override { return kind::kHybridBody; }
  std::u16string displayName() const override { return name_; }
  const std::u16string& name() const { return name_; }
  void rename(std::u16string name);
  std::vector<std::u16string>& elements() { return elements_; }
  const std::vector<std::u16string>& elements() const { return elements_; }
  // The input of each element made on another point, by the element's name:
  // that point's name.
  std::unordered_map<std::u16string, std::u16string>& inputs() { return inputs_; }
  // The collection of its elements, made when it is first asked for.
  HybridShapes& hybridShapes();

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string name_;
  HybridBodies& owner_;
  std::vector<std::u16string> elements_;
  std::unordered_map<std::u16string, std::u16string> inputs_;
  HybridShapes* hybrid_shapes_ = nullptr;
};

// An open body's elements (its HybridShapes), which the session keeps as
// names only: the collection answers Count and Parent.
class HybridShapes final : public Node {
 public:
  HybridShapes(Session& session, HybridBody& owner) : Node(session), owner_(owner) {}
  std::u16string_view type() const override { return kind::kHybridShapes; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  HybridBody& owner_;
};

class HybridBodies final : public ListNode<HybridBodies, HybridBody> {
 public:
  static constexpr std::u16string_view kNewItemPrefix = u"Geometrical Set.";
  using ListNode::ListNode;
  std::u16string_view type() const override { return kind::kHybridBodies; }
};

class Body final : public Node {
 public:
  Body(Session& session, std::u16string name, Bodies& owner);
  std::u16string_view type() const override { return kind::kBody; }
  std::u16string displayName() const override { return name_; }
  const std::u16string& name() const { return name_; }
  HybridBodies& hybridBodies() { return *hybrid_bodies_; }
  void rename(std::u16string name);
  // A body made with hybrid design on: it holds no open bodies, and its
  // HybridBodies answers Nothing. REQUIRES for setHybrid(true): it holds no
  // open bodies.
  bool hybrid() const { return hybrid_; }
  void setHybrid(bool hybrid);

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string name_;
  Bodies& owner_;
  HybridBodies* hybrid_bodies_;
  bool hybrid_ = false;
};

class Bodies final : public ListNode<Bodies, Body> {
 public:
  static constexpr std::u16string_view kNewItemPrefix = u"Body.";
  using ListNode::ListNode;
  std::u16string_view type() const override { return kind::kBodies; }
  // A new body as Bodies.Add makes one (and a new part its main body): a
  // hybrid body while the application's HybridDesignMode is on.
  Body& addNew(std::u16string name);

 protected:
  // Add makes its body as addNew does.
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;
};

class Part final : public Node {
 public:
  Part(Session& session, std::u16string name, PartDocument& document);
  std::u16string_view type() const override { return kind::kPart; }
  std::u16string displayName() const override { return name_; }
  Bodies& bodies() { return *bodies_; }
  HybridBodies& hybridBodies() { return *hybrid_bodies_; }
  PartDocument& document() { return document_; }
  // Part.MainBody: the first of its bodies, as a new part's PartBody is (our
  // model for a part that a fixture describes); null for a part without
  // bodies, which only a fixture can hold.
  Body* mainBody() const;

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string name_;
  PartDocument& document_;
  Bodies* bodies_;
  HybridBodies* hybrid_bodies_;
  HybridShapeFactory* factory_ = nullptr;
  Node* axis_systems_ = nullptr;
};

// Part.AxisSystems. Our model: a new part holds no axis system, and nothing
// adds one, so the collection stays empty.
class AxisSystems final : public Node {
 public:
  AxisSystems(Session& session, Part& owner) : Node(session), owner_(owner) {}
  std::u16string_view type() const override { return kind::kAxisSystems; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Part& owner_;
};

// Part.CreateReferenceFromObject: a reference to a point, which
// AddNewPointCoordWithReference takes as its input.
class Reference final : public Node {
 public:
  Reference(Session& session, std::u16string target) : Node(session), target_(std::move(target)) {}
  std::u16string_view type() const override { return kind::kReference; }
  // The name of the point referred to.
  const std::u16string& target() const { return target_; }

 private:
  std::u16string target_;
};

// A part's HybridShapeFactory: makes points, which belong to no open body
// until one appends them. Our model: each point is named "Point.{n}", n
// counting the points made in the part.
class HybridShapeFactory final : public Node {
 public:
  using Node::Node;
  std::u16string_view type() const override { return kind::kHybridShapeFactory; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  size_t points_ = 0;
};

// A point made by AddNewPointCoord, or by AddNewPointCoordWithReference on
// another point (its input); an open body that appends it holds it as an
// element of its name.
class HybridShapePointCoord final : public Node {
 public:
  HybridShapePointCoord(Session& session, std::u16string name, std::u16string input = {})
      : Node(session), name_(std::move(name)), input_(std::move(input)) {}
  std::u16string_view type() const override { return kind::kHybridShapePointCoord; }
  std::u16string displayName() const override { return name_; }
  const std::u16string& name() const { return name_; }
  // The name of the point it was placed on; empty for none.
  const std::u16string& input() const { return input_; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string name_;
  std::u16string input_;
};

class Product final : public Node {
 public:
  // `document` is the document whose own product this is, or null for a
  // component that lives inside its parent's document.
  Product(Session& session, std::u16string part_number, Document* document);
  std::u16string_view type() const override { return kind::kProduct; }
  std::u16string displayName() const override { return part_number_; }
  const std::u16string& partNumber() const { return part_number_; }
  void setPartNumber(std::u16string part_number);
  // Product.Name. Our model: a product under another product is an instance
  // named "{part number}.1"; a product at the top (a root, or a document's own
  // product held nowhere) answers its part number, or in a session that
  // deviates so the part number it was made with.
  std::u16string name() const;
  Document* document() const { return document_; }
  // The document whose own product this is; null for a component.
  Document* ownDocument() const;
  const std::vector<Product*>& children() const { return children_; }
  Product* parentProduct() const { return parent_; }
  size_t indexInParent() const { return index_in_parent_; }
  void addChild(Product& child);
  Products& products();

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  std::u16string part_number_;
  std::u16string made_number_;
  Document* document_;
  Product* parent_ = nullptr;
  size_t index_in_parent_ = 0;
  std::vector<Product*> children_;
  Products* products_ = nullptr;
};

class Products final : public Node {
 public:
  Products(Session& session, Product& owner) : Node(session), owner_(owner) {}
  std::u16string_view type() const override { return kind::kProducts; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Product& owner_;
};

class Selection final : public Node {
 public:
  Selection(Session& session, Document& owner) : Node(session), owner_(owner) {}
  std::u16string_view type() const override { return kind::kSelection; }
  const std::vector<Node*>& items() const { return items_; }
  void add(Node& node) { items_.push_back(&node); }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Document& owner_;
  std::vector<Node*> items_;
};

class Windows final : public Node {
 public:
  using Node::Node;
  std::u16string_view type() const override { return kind::kWindows; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;
};

// A document's window, with its viewer. Our model: its Name is its
// document's name, as CATIA's window caption shows it.
class Window final : public Node {
 public:
  Window(Session& session, Document& document);
  std::u16string_view type() const override { return kind::kWindow; }
  Document& document() const { return document_; }
  // The style of the last Windows.Arrange that took this window in; empty
  // when none has since the window was opened.
  std::optional<int32_t> arrangement() const { return arrangement_; }
  void setArrangement(std::optional<int32_t> style) { arrangement_ = style; }
  // How often its viewer was reframed; the count stops at kMaxReframeCalls.
  int64_t reframeCalls() const { return reframe_calls_; }
  void setReframeCalls(int64_t calls) { reframe_calls_ = calls; }
  void recordReframe();

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Document& document_;
  Viewer* viewer_;
  std::optional<int32_t> arrangement_;
  int64_t reframe_calls_ = 0;
};

class Viewer final : public Node {
 public:
  Viewer(Session& session, Window& window) : Node(session), window_(window) {}
  std::u16string_view type() const override { return kind::kViewer; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Window& window_;
};

// Application.SystemConfiguration: which CATIA this is. Our model: V5-6R2023
// without a service pack (Version 5, Release 33, ServicePack 0).
class SystemConfiguration final : public Node {
 public:
  static constexpr int32_t kVersion = 5;
  static constexpr int32_t kRelease = 33;
  static constexpr int32_t kServicePack = 0;
  using Node::Node;
  std::u16string_view type() const override { return kind::kSystemConfiguration; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;
};

// Application.SettingControllers: CATIA's setting controllers by name. Our
// model holds the two that the program reads, when the application has them;
// Item by another name fails as a lookup by name fails.
class SettingControllers final : public Node {
 public:
  SettingControllers(Session& session, Application& application);
  std::u16string_view type() const override { return kind::kSettingControllers; }

 protected:
  std::u16string_view baseType() const override { return kCollection; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Application& application_;
  Node* part_infrastructure_;
  Node* cache_;
};

// A setting controller, whose values live in the application: the part
// infrastructure's (its kPartInfrastructureValues) or the cache's
// (ActivationMode). Each value reads and writes as a boolean; a write changes
// the value in memory only, as CATIA's controllers do until SaveRepository.
class SettingController final : public Node {
 public:
  enum class Of { kPartInfrastructure, kCache };
  SettingController(Session& session, Application& application, Of of)
      : Node(session), application_(application), of_(of) {}
  std::u16string_view type() const override {
    return of_ == Of::kPartInfrastructure ? kind::kPartInfrastructureSettingAtt
                                          : kind::kCacheSettingAtt;
  }

 protected:
  std::u16string_view baseType() const override { return kind::kSettingController; }
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;

 private:
  Application& application_;
  Of of_;
};

// Starts programs, through the session's process starter.
class SystemService final : public Node {
 public:
  using Node::Node;
  std::u16string_view type() const override { return kind::kSystemService; }

 protected:
  Value call(std::u16string_view member, CallKind kind, std::span<const Value> args) override;
};

}  // namespace host::sim
