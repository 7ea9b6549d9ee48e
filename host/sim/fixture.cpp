#include "host/sim/fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/members.h"
#include "host/sim/fixture_json.h"
#include "host/sim/objects.h"
#include "host/text.h"

namespace host::sim {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

// Walks a fixture and names the place of every complaint, as
// "file: documents[1].part.bodies[0].name: ...".
class Reader {
 public:
  Reader(std::string_view source) : source_(source) {}

  [[noreturn]] void fail(const std::string& place, const std::string& message) const {
    throw FixtureErrorAt(source_, place, message);
  }

  const json& object(const json& value, const std::string& place) const {
    if (!value.is_object()) fail(place, "expected an object");
    return value;
  }
  const json& array(const json& value, const std::string& place) const {
    if (!value.is_array()) fail(place, "expected an array");
    return value;
  }
  std::u16string text(const json& value, const std::string& place) const {
    if (!value.is_string()) fail(place, "expected a text");
    try {
      return FromUtf8(value.get_ref<const std::string&>());
    } catch (const std::invalid_argument&) {
      fail(place, "malformed UTF-8");
    }
  }
  int64_t integer(const json& value, const std::string& place) const {
    if (!value.is_number_integer()) fail(place, "expected an integer");
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      fail(place, "out of range");
    return value.get<int64_t>();
  }
  bool boolean(const json& value, const std::string& place) const {
    if (!value.is_boolean()) fail(place, "expected true or false");
    return value.get<bool>();
  }
  // Refuses keys outside `allowed`, so that a misspelt key is not ignored.
  void keys(const json& value, const std::string& place,
            std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, unused] : value.items()) {
      (void)unused;
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        fail(KeyPlace(place, key), "unknown key");
    }
  }
  const json* optional(const json& value, const char* key) const {
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
  }
  const json& required(const json& value, const std::string& place, const char* key) const {
    const json* found = optional(value, key);
    if (found == nullptr) fail(place, std::string("missing \"") + key + "\"");
    return *found;
  }
  std::u16string requiredText(const json& value, const std::string& place, const char* key) const {
    return text(required(value, place, key), KeyPlace(place, key));
  }

 private:
  std::string_view source_;
};

void LoadOpenBodies(const Reader& reader, const json& list, const std::string& place,
                    HybridBodies& target) {
  reader.array(list, place);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = IndexPlace(place, i);
    const json& entry = reader.object(list[i], at);
    reader.keys(entry, at, {"name", "elements"});
    HybridBody& body = target.add(reader.requiredText(entry, at, "name"));
    if (const json* elements = reader.optional(entry, "elements")) {
      const std::string elements_at = KeyPlace(at, "elements");
      reader.array(*elements, elements_at);
      for (size_t k = 0; k < elements->size(); ++k)
        body.elements().push_back(reader.text((*elements)[k], IndexPlace(elements_at, k)));
    }
  }
}

void LoadPart(const Reader& reader, const json& value, const std::string& place, Part& part) {
  reader.object(value, place);
  reader.keys(value, place, {"bodies", "openBodies"});
  if (const json* bodies = reader.optional(value, "bodies")) {
    const std::string bodies_at = KeyPlace(place, "bodies");
    reader.array(*bodies, bodies_at);
    for (size_t i = 0; i < bodies->size(); ++i) {
      const std::string at = IndexPlace(bodies_at, i);
      const json& entry = reader.object((*bodies)[i], at);
      reader.keys(entry, at, {"name", "hybrid", "openBodies"});
      Body& body = part.bodies().add(reader.requiredText(entry, at, "name"));
      if (const json* open_bodies = reader.optional(entry, "openBodies"))
        LoadOpenBodies(reader, *open_bodies, KeyPlace(at, "openBodies"), body.hybridBodies());
      // A body made with hybrid design on holds no geometrical sets.
      if (const json* hybrid = reader.optional(entry, "hybrid")) {
        const bool on = reader.boolean(*hybrid, KeyPlace(at, "hybrid"));
        if (on && !body.hybridBodies().items().empty())
          reader.fail(KeyPlace(at, "openBodies"), "a hybrid body holds no open bodies");
        body.setHybrid(on);
      }
    }
  }
  if (const json* open_bodies = reader.optional(value, "openBodies"))
    LoadOpenBodies(reader, *open_bodies, KeyPlace(place, "openBodies"), part.hybridBodies());
}

// The part infrastructure controller: null for none, or its values by their
// member names, each our model's default unless given (HybridDesignMode
// true, the others false).
void LoadPartInfrastructure(const Reader& reader, const json& value, const std::string& place,
                            Application& application) {
  if (value.is_null()) {
    application.setPartInfrastructure(std::nullopt);
    return;
  }
  reader.object(value, place);
  const auto& names = member::kPartInfrastructureValues;
  Application::PartInfrastructure values = Application::DefaultPartInfrastructure();
  for (const auto& [key, entry] : value.items()) {
    const auto found =
        std::find_if(std::begin(names), std::end(names),
                     [&key = key](std::u16string_view name) { return ToUtf8(name) == key; });
    if (found == std::end(names)) reader.fail(KeyPlace(place, key), "unknown key");
    values[static_cast<size_t>(found - std::begin(names))] =
        reader.boolean(entry, KeyPlace(place, key));
  }
  application.setPartInfrastructure(values);
}

// The cache controller: null for none, or {"ActivationMode": bool}, our
// model's default (false) unless given.
void LoadCache(const Reader& reader, const json& value, const std::string& place,
               Application& application) {
  if (value.is_null()) {
    application.setCacheActivation(std::nullopt);
    return;
  }
  reader.object(value, place);
  const std::string key = ToUtf8(member::kActivationMode);
  reader.keys(value, place, {key});
  bool on = false;
  if (const json* mode = reader.optional(value, key.c_str()))
    on = reader.boolean(*mode, KeyPlace(place, key));
  application.setCacheActivation(on);
}

void LoadApplication(const Reader& reader, const json& value, Application& application) {
  const std::string place = "application";
  reader.object(value, place);
  reader.keys(value, place,
              {"refreshDisplay", "statusBar", "displayFileAlerts", "members", "partInfrastructure",
               "cache"});
  if (const json* refresh = reader.optional(value, "refreshDisplay"))
    application.setRefreshDisplay(reader.boolean(*refresh, KeyPlace(place, "refreshDisplay")));
  if (const json* alerts = reader.optional(value, "displayFileAlerts"))
    application.setDisplayFileAlerts(reader.boolean(*alerts, KeyPlace(place, "displayFileAlerts")));
  if (const json* status = reader.optional(value, "statusBar"))
    application.setStatusBar(reader.text(*status, KeyPlace(place, "statusBar")));
  if (const json* values = reader.optional(value, "partInfrastructure"))
    LoadPartInfrastructure(reader, *values, KeyPlace(place, "partInfrastructure"), application);
  if (const json* cache = reader.optional(value, "cache"))
    LoadCache(reader, *cache, KeyPlace(place, "cache"), application);
  const json* members = reader.optional(value, "members");
  if (members == nullptr) return;
  const std::string members_at = KeyPlace(place, "members");
  reader.array(*members, members_at);
  std::vector<std::u16string> listed;
  for (size_t k = 0; k < members->size(); ++k) {
    const std::string at = IndexPlace(members_at, k);
    std::u16string name = reader.text((*members)[k], at);
    const auto& known = Application::kOptionalMembers;
    if (std::find(std::begin(known), std::end(known), name) == std::end(known))
      reader.fail(at, "not an optional member of the application: " + Quoted(ToUtf8(name)));
    if (std::find(listed.begin(), listed.end(), name) != listed.end())
      reader.fail(at, "listed twice");
    listed.push_back(std::move(name));
  }
  for (const std::u16string_view known : Application::kOptionalMembers)
    application.setHasMember(known, std::find(listed.begin(), listed.end(), known) != listed.end());
}

// Loads the product trees of the product documents. A child that names a
// document stands for that document's own product, whose own entry says what
// it holds; that document is loaded first, so a tree may name documents
// listed after its own, and a tree that leads back to a document it is
// loading for is refused.
class ProductTrees {
 public:
  ProductTrees(Session& session, const Reader& reader) : session_(session), reader_(reader) {}

  void add(ProductDocument& document, const json& product, std::string place) {
    order_.push_back(&document);
    trees_.try_emplace(&document, Tree{&product, std::move(place)});
  }

  void loadAll() {
    for (ProductDocument* document : order_) load(*document, 1);
  }

 private:
  enum class State { kPending, kLoading, kLoaded };
  struct Tree {
    const json* product;
    std::string place;
    State state = State::kPending;
    size_t levels = 0;
  };

  // Loads `document`'s tree with its root at level `level` of the tree that
  // holds it (1 for a tree of its own) and returns how many levels it has.
  size_t load(ProductDocument& document, size_t level) {
    Tree& tree = trees_.at(&document);
    if (tree.state == State::kPending) {
      tree.state = State::kLoading;
      const json& root = reader_.object(*tree.product, tree.place);
      if (const json* own = reader_.optional(root, "document"); own != nullptr && !own->is_null())
        if (reader_.text(*own, KeyPlace(tree.place, "document")) != document.name())
          reader_.fail(KeyPlace(tree.place, "document"),
                       "a document's own product names that document or none");
      tree.levels = loadChildren(root, tree.place, document.root(), level);
      tree.state = State::kLoaded;
    }
    return tree.levels;
  }

  void checkLevels(size_t levels, const std::string& place) const {
    if (levels > kMaxProductLevels)
      reader_.fail(
          place, "product trees nest deeper than " + std::to_string(kMaxProductLevels) + " levels");
  }

  // Returns the number of levels of the tree of `product`, which stands at
  // level `level`.
  size_t loadChildren(const json& value, const std::string& place, Product& product, size_t level) {
    checkLevels(level, place);
    reader_.object(value, place);
    reader_.keys(value, place, {"partNumber", "document", "children"});
    if (const json* number = reader_.optional(value, "partNumber"))
      product.setPartNumber(reader_.text(*number, KeyPlace(place, "partNumber")));
    const json* children = reader_.optional(value, "children");
    if (children == nullptr) return 1;
    const std::string children_at = KeyPlace(place, "children");
    reader_.array(*children, children_at);
    size_t levels = 1;
    for (size_t i = 0; i < children->size(); ++i) {
      const std::string at = IndexPlace(children_at, i);
      const json& child = reader_.object((*children)[i], at);
      const json* document_name = reader_.optional(child, "document");
      if (document_name != nullptr && !document_name->is_null()) {
        const auto [held, held_levels] =
            documentProduct(*document_name, KeyPlace(at, "document"), level + 1);
        checkLevels(level + held_levels, at);
        if (held->parentProduct() != nullptr)
          reader_.fail(KeyPlace(at, "document"),
                       "this document's product is held elsewhere already");
        checkRepeat(child, at, *held);
        product.addChild(*held);
        levels = std::max(levels, 1 + held_levels);
        continue;
      }
      Product& component =
          session_.make<Product>(reader_.requiredText(child, at, "partNumber"), product.document());
      product.addChild(component);
      levels = std::max(levels, 1 + loadChildren(child, at, component, level + 1));
    }
    return levels;
  }

  // The own product of the document named by `name`, its tree loaded, and
  // the number of levels of that tree.
  std::pair<Product*, size_t> documentProduct(const json& name, const std::string& place,
                                              size_t level) {
    Document* document = session_.findDocument(reader_.text(name, place));
    if (document == nullptr || document->product() == nullptr)
      reader_.fail(place, "no part or product document of this name");
    auto* product_document = dynamic_cast<ProductDocument*>(document);
    if (product_document == nullptr || !trees_.contains(product_document))
      return {document->product(), 1};
    if (trees_.at(product_document).state == State::kLoading)
      reader_.fail(place, "this document holds this tree: a product cannot hold itself");
    return {document->product(), load(*product_document, level)};
  }

  // A child that names a document may repeat that document's product, as a
  // dump writes it; what it repeats must agree with the product, so that no
  // value in a fixture is silently passed over. An empty or missing list of
  // children takes them from the document.
  void checkRepeat(const json& value, const std::string& place, const Product& product) const {
    reader_.object(value, place);
    reader_.keys(value, place, {"partNumber", "document", "children"});
    if (const json* number = reader_.optional(value, "partNumber"))
      if (reader_.text(*number, KeyPlace(place, "partNumber")) != product.partNumber())
        reader_.fail(KeyPlace(place, "partNumber"), "differs from the document's product: " +
                                                        Quoted(ToUtf8(product.partNumber())));
    if (const json* document = reader_.optional(value, "document")) {
      const Document* own = product.ownDocument();
      const bool agrees =
          document->is_null()
              ? own == nullptr
              : own != nullptr &&
                    reader_.text(*document, KeyPlace(place, "document")) == own->name();
      if (!agrees) reader_.fail(KeyPlace(place, "document"), "differs from the document's product");
    }
    const json* children = reader_.optional(value, "children");
    if (children == nullptr || reader_.array(*children, KeyPlace(place, "children")).empty())
      return;
    if (children->size() != product.children().size())
      reader_.fail(
          KeyPlace(place, "children"),
          "the document's product has " + std::to_string(product.children().size()) + " children");
    for (size_t i = 0; i < children->size(); ++i)
      checkRepeat((*children)[i], IndexPlace(KeyPlace(place, "children"), i),
                  *product.children()[i]);
  }

  Session& session_;
  const Reader& reader_;
  std::vector<ProductDocument*> order_;
  std::unordered_map<const Document*, Tree> trees_;
};

// The rows whose answer model 2 took from the public record: model 1 answered
// as their deviation does now, and its deviation there, `formerValue`, is what
// our model does now.
struct ChangedRow {
  Deviation deviation;
  std::string_view formerValue;
};
constexpr ChangedRow kChangedInModel2[] = {
    {Deviation::kSelectionKeepsStatusBar, "prompt"},
    {Deviation::kPasteKeepsTarget, "pasted"},
};

const ChangedRow* ChangedRowOf(Deviation deviation) {
  for (const ChangedRow& row : kChangedInModel2)
    if (row.deviation == deviation) return &row;
  return nullptr;
}

// "model": the model the fixture's deviations depart from. Without it, a
// site check's report (a fixture with "check") is of model 1, for the check
// wrote no model before model 2; any other fixture is of this model.
int64_t LoadModel(const Reader& reader, const json& fixture) {
  const json* model = reader.optional(fixture, "model");
  if (model == nullptr) return reader.optional(fixture, "check") ? 1 : kFixtureModel;
  const int64_t number = reader.integer(*model, "model");
  if (number < 1 || number > kFixtureModel)
    reader.fail("model", "expected 1 to " + std::to_string(kFixtureModel));
  return number;
}

// "deviations": {KEY: VALUE, ...}, each key one of kDeviationKeys with its
// one value; a row that model 2 changed also takes its former value, which
// names our model's answer now. A fixture of model 1 that does not name such
// a row found model 1's answer there, which is that row's deviation now.
void LoadDeviations(const Reader& reader, const json* value, int64_t model, Session& session) {
  std::vector<Deviation> named;
  if (value != nullptr) {
    const std::string place = "deviations";
    reader.object(*value, place);
    for (const auto& [key, wanted] : value->items()) {
      const std::string at = KeyPlace(place, key);
      const auto known =
          std::find_if(std::begin(kDeviationKeys), std::end(kDeviationKeys),
                       [&key = key](const DeviationKey& row) { return row.key == key; });
      if (known == std::end(kDeviationKeys)) reader.fail(at, "unknown key");
      named.push_back(known->deviation);
      const std::u16string text = reader.text(wanted, at);
      const ChangedRow* changed = ChangedRowOf(known->deviation);
      if (changed != nullptr && text == FromUtf8(changed->formerValue)) continue;
      if (text != FromUtf8(known->value))
        reader.fail(at, "the one deviation of this row is " + Quoted(std::string(known->value)));
      session.setDeviation(known->deviation);
    }
  }
  if (model >= 2) return;
  for (const ChangedRow& row : kChangedInModel2)
    if (std::find(named.begin(), named.end(), row.deviation) == named.end())
      session.setDeviation(row.deviation);
}

// A fault's member, which some simulated object must answer: a fault on
// another one would never fire.
std::u16string LoadFaultMember(const Reader& reader, const json& value, const std::string& place) {
  std::u16string member = reader.text(value, place);
  if (std::find(std::begin(member::kAll), std::end(member::kAll), member) != std::end(member::kAll))
    return member;
  std::string known;
  for (const std::u16string_view name : member::kAll)
    known += (known.empty() ? "" : ", ") + ToUtf8(name);
  reader.fail(place, "no simulated object has a member " + Quoted(ToUtf8(member)) +
                         "; the members are " + known);
}

// The clipboard's failures, by their names in a fixture.
constexpr std::pair<std::string_view, Fault::Kind> kPasteFaults[] = {
    {"nothing", Fault::Kind::kPastesNothing},
    {"empty", Fault::Kind::kPastesEmpty},
    {"late", Fault::Kind::kPastesLate},
};

// A fault is exactly one of an error (a number), a busy server, an exit or a
// failure of the clipboard (what a Paste pastes).
Fault LoadFault(const Reader& reader, const json& value, const std::string& place) {
  reader.object(value, place);
  reader.keys(value, place, {"member", "call", "number", "description", "busy", "exit", "pastes"});
  Fault fault;
  if (const json* member = reader.optional(value, "member"))
    fault.member = LoadFaultMember(reader, *member, KeyPlace(place, "member"));
  fault.call = reader.integer(reader.required(value, place, "call"), KeyPlace(place, "call"));
  if (fault.call < 1) reader.fail(KeyPlace(place, "call"), "calls count from 1");
  const json* busy = reader.optional(value, "busy");
  const json* exit = reader.optional(value, "exit");
  const json* number = reader.optional(value, "number");
  const json* pastes = reader.optional(value, "pastes");
  const int kinds =
      (busy != nullptr) + (exit != nullptr) + (number != nullptr) + (pastes != nullptr);
  if (kinds == 0) reader.fail(place, "missing \"number\", \"busy\", \"exit\" or \"pastes\"");
  if (kinds > 1)
    reader.fail(place, "\"number\", \"busy\", \"exit\" and \"pastes\" exclude each other");
  if (number == nullptr && reader.optional(value, "description") != nullptr)
    reader.fail(KeyPlace(place, "description"), "only an error fault has a description");
  if (busy != nullptr) {
    // A server sees that it is called before it learns which member is meant.
    if (fault.member)
      reader.fail(KeyPlace(place, "member"),
                  "a busy fault counts every member call and names no member");
    fault.kind = Fault::Kind::kBusy;
    const int64_t times = reader.integer(*busy, KeyPlace(place, "busy"));
    if (times < 0 || times > 1000000) reader.fail(KeyPlace(place, "busy"), "out of range");
    fault.busy = static_cast<int32_t>(times);
  } else if (pastes != nullptr) {
    if (fault.member != member::kPaste)
      reader.fail(place, "a \"pastes\" fault is one of Paste and names the member \"" +
                             ToUtf8(member::kPaste) + "\"");
    const std::string what = ToUtf8(reader.text(*pastes, KeyPlace(place, "pastes")));
    const auto found = std::find_if(std::begin(kPasteFaults), std::end(kPasteFaults),
                                    [&what](const auto& known) { return known.first == what; });
    if (found == std::end(kPasteFaults))
      reader.fail(KeyPlace(place, "pastes"),
                  "\"nothing\", \"empty\" or \"late\", not " + Quoted(what));
    fault.kind = found->second;
  } else if (exit != nullptr) {
    if (!reader.boolean(*exit, KeyPlace(place, "exit")))
      reader.fail(KeyPlace(place, "exit"), "only true is meaningful");
    fault.kind = Fault::Kind::kExit;
  } else {
    const int64_t code = reader.integer(*number, KeyPlace(place, "number"));
    if (code < INT32_MIN || code > UINT32_MAX)
      reader.fail(KeyPlace(place, "number"), "not a 32-bit number");
    if (code == 0) reader.fail(KeyPlace(place, "number"), "0 means success, not an error");
    fault.number = static_cast<int32_t>(static_cast<uint32_t>(code));
    if (const json* description = reader.optional(value, "description"))
      fault.description = reader.text(*description, KeyPlace(place, "description"));
  }
  return fault;
}

// What a selection may name, by name: in a part document its bodies and open
// bodies; in a product document the parts its product tree holds, where a
// paste goes. Of two things of one name the first in the order of the tree
// is meant.
class Selectables {
 public:
  explicit Selectables(Document& document) {
    if (auto* part_document = dynamic_cast<PartDocument*>(&document)) {
      Part& part = part_document->part();
      for (Body* body : part.bodies().items()) {
        add(body->name(), *body);
        for (HybridBody* open_body : body->hybridBodies().items())
          add(open_body->name(), *open_body);
      }
      for (HybridBody* open_body : part.hybridBodies().items()) add(open_body->name(), *open_body);
    } else if (auto* product_document = dynamic_cast<ProductDocument*>(&document)) {
      std::vector<Product*> pending{&product_document->root()};
      while (!pending.empty()) {
        const Product* product = pending.back();
        pending.pop_back();
        if (auto* held = dynamic_cast<PartDocument*>(product->ownDocument()))
          add(held->part().displayName(), held->part());
        pending.insert(pending.end(), product->children().rbegin(), product->children().rend());
      }
    }
  }

  // Null when the document can select nothing of this name.
  Node* find(const std::u16string& name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
  }

 private:
  void add(std::u16string name, Node& node) { by_name_.try_emplace(std::move(name), &node); }

  std::unordered_map<std::u16string, Node*> by_name_;
};

// A document's window: null for none, or an object with its records.
void LoadWindow(const Reader& reader, const json& value, const std::string& place, Session& session,
                Document& document) {
  if (value.is_null()) {
    session.closeWindow(document);
    return;
  }
  if (!value.is_object()) reader.fail(place, "expected an object or null");
  reader.keys(value, place, {"arrangement", "reframeCalls"});
  Window& window = session.openWindow(document);
  if (const json* arrangement = reader.optional(value, "arrangement");
      arrangement != nullptr && !arrangement->is_null()) {
    const std::string at = KeyPlace(place, "arrangement");
    const int64_t style = reader.integer(*arrangement, at);
    if (style < INT32_MIN || style > INT32_MAX) reader.fail(at, "not a 32-bit number");
    window.setArrangement(static_cast<int32_t>(style));
  }
  if (const json* reframe = reader.optional(value, "reframeCalls")) {
    const std::string at = KeyPlace(place, "reframeCalls");
    const int64_t calls = reader.integer(*reframe, at);
    if (calls < 0 || calls > kMaxReframeCalls) reader.fail(at, "out of range");
    window.setReframeCalls(calls);
  }
}

bool IsOtherDocumentType(std::u16string_view type) {
  return std::find(std::begin(kOtherDocumentTypes), std::end(kOtherDocumentTypes), type) !=
         std::end(kOtherDocumentTypes);
}

// Adds the document of the entry at `place` to the session; a product
// document's tree is left to `products`.
Document& LoadDocument(const Reader& reader, const json& entry, const std::string& place,
                       Session& session, ProductTrees& products) {
  reader.keys(entry, place,
              {"name", "type", "partNumber", "window", "selection", "part", "product"});
  std::u16string name = reader.requiredText(entry, place, "name");
  if (session.findDocument(name) != nullptr)
    reader.fail(KeyPlace(place, "name"), "a second document of this name");
  const std::u16string type = reader.requiredText(entry, place, "type");
  const bool part = type == kind::kPartDocument;
  const bool product = type == kind::kProductDocument;
  if (!part && !product && !IsOtherDocumentType(type))
    reader.fail(KeyPlace(place, "type"), "unknown document type " + Quoted(ToUtf8(type)));
  if (part) {
    if (entry.contains("product"))
      reader.fail(KeyPlace(place, "product"), "a part document has a part");
    std::optional<std::u16string> part_number;
    if (const json* number = reader.optional(entry, "partNumber"))
      part_number = reader.text(*number, KeyPlace(place, "partNumber"));
    PartDocument& part_document = session.addPartDocument(std::move(name), std::move(part_number));
    if (const json* part_entry = reader.optional(entry, "part"))
      LoadPart(reader, *part_entry, KeyPlace(place, "part"), part_document.part());
    return part_document;
  }
  if (product) {
    if (entry.contains("part"))
      reader.fail(KeyPlace(place, "part"), "a product document has a product");
    if (entry.contains("partNumber"))
      reader.fail(KeyPlace(place, "partNumber"),
                  "a product document's part number is its product's \"partNumber\"");
    ProductDocument& product_document = session.addProductDocument(std::move(name));
    if (const json* product_entry = reader.optional(entry, "product"))
      products.add(product_document, *product_entry, KeyPlace(place, "product"));
    return product_document;
  }
  for (const char* key : {"partNumber", "part", "product"}) {
    if (entry.contains(key))
      reader.fail(KeyPlace(place, key),
                  "a document of type " + Quoted(ToUtf8(type)) + " has no part or product here");
  }
  return session.addOtherDocument(std::move(name), type);
}

// --- Dumping ----------------------------------------------------------------

ojson Utf8(std::u16string_view text) { return ToUtf8(text); }

ojson DumpOpenBodies(const HybridBodies& open_bodies) {
  ojson list = ojson::array();
  for (HybridBody* open_body : open_bodies.items()) {
    ojson elements = ojson::array();
    for (const auto& element : open_body->elements()) elements.push_back(Utf8(element));
    list.push_back({{"name", Utf8(open_body->name())}, {"elements", std::move(elements)}});
  }
  return list;
}

// `path` holds the products above `product`. A product that recurs on its
// own path, which only a session built in code can hold, is written once
// more without its children, so that the dump ends.
ojson DumpProduct(const Product& product, std::vector<const Product*>& path) {
  ojson children = ojson::array();
  if (std::find(path.begin(), path.end(), &product) == path.end()) {
    path.push_back(&product);
    for (const Product* child : product.children()) children.push_back(DumpProduct(*child, path));
    path.pop_back();
  }
  const Document* own = product.ownDocument();
  return {{"partNumber", Utf8(product.partNumber())},
          {"document", own != nullptr ? Utf8(own->name()) : ojson(nullptr)},
          {"children", std::move(children)}};
}

ojson DumpApplication(const Application& application) {
  ojson dump = {{"refreshDisplay", application.refreshDisplay()},
                {"statusBar", Utf8(application.statusBar())}};
  if (!application.displayFileAlerts()) dump["displayFileAlerts"] = false;
  ojson members = ojson::array();
  for (const std::u16string_view known : Application::kOptionalMembers)
    if (application.hasMember(known)) members.push_back(Utf8(known));
  if (members.size() < std::size(Application::kOptionalMembers))
    dump["members"] = std::move(members);
  // The controllers only where they differ from our model's defaults.
  const auto& values = application.partInfrastructure();
  if (!values) {
    dump["partInfrastructure"] = nullptr;
  } else if (*values != Application::DefaultPartInfrastructure()) {
    ojson set = ojson::object();
    for (size_t i = 0; i < values->size(); ++i)
      set[Utf8(member::kPartInfrastructureValues[i])] = (*values)[i];
    dump["partInfrastructure"] = std::move(set);
  }
  if (!application.cacheActivation()) {
    dump["cache"] = nullptr;
  } else if (*application.cacheActivation()) {
    dump["cache"] = {{Utf8(member::kActivationMode), true}};
  }
  return dump;
}

ojson DumpWindow(const Window* window) {
  if (window == nullptr) return nullptr;
  const auto arrangement = window->arrangement();
  return {{"arrangement", arrangement ? ojson(*arrangement) : ojson(nullptr)},
          {"reframeCalls", window->reframeCalls()}};
}

ojson DumpActiveDocument(const Session& session) {
  if (session.activeDocumentMode() == ActiveDocumentMode::kEmpty) return false;
  const Document* active = session.activeDocument();
  return active != nullptr ? Utf8(active->name()) : ojson(nullptr);
}

}  // namespace

void LoadFixture(Session& session, const json& fixture, std::string_view source) {
  const Reader reader(source);
  reader.object(fixture, "");
  reader.keys(fixture, "",
              {"running", "activeDocument", "application", "documents", "faults", "arrangeCalls",
               "deviations", "model", "check"});
  // The site check's observations beside the session they end with: read by
  // people, not by the session.
  if (const json* check = reader.optional(fixture, "check")) reader.object(*check, "check");
  LoadDeviations(reader, reader.optional(fixture, "deviations"), LoadModel(reader, fixture),
                 session);
  if (const json* running = reader.optional(fixture, "running"))
    session.setRunning(reader.boolean(*running, "running"));
  if (const json* application = reader.optional(fixture, "application"))
    LoadApplication(reader, *application, session.application());

  ProductTrees products(session, reader);
  // Each document's selection, with its place.
  std::vector<std::tuple<Document*, const json*, std::string>> selections;
  if (const json* documents = reader.optional(fixture, "documents")) {
    reader.array(*documents, "documents");
    for (size_t i = 0; i < documents->size(); ++i) {
      const std::string at = IndexPlace("documents", i);
      const json& entry = reader.object((*documents)[i], at);
      Document& document = LoadDocument(reader, entry, at, session, products);
      if (const json* window = reader.optional(entry, "window"))
        LoadWindow(reader, *window, KeyPlace(at, "window"), session, document);
      if (const json* selection = reader.optional(entry, "selection")) {
        std::string selection_at = KeyPlace(at, "selection");
        selections.emplace_back(&document, &reader.array(*selection, selection_at),
                                std::move(selection_at));
      }
    }
  }

  // Product trees may hold documents listed after their own.
  products.loadAll();
  for (const auto& [document, names, place] : selections) {
    const Selectables selectables(*document);
    for (size_t k = 0; k < names->size(); ++k) {
      const std::string at = IndexPlace(place, k);
      Node* node = selectables.find(reader.text((*names)[k], at));
      if (node == nullptr) reader.fail(at, "nothing of this name that the document can select");
      document->selection().add(*node);
    }
  }

  if (const json* active = reader.optional(fixture, "activeDocument")) {
    if (active->is_null()) {
      session.setActiveDocumentMode(ActiveDocumentMode::kFails);
    } else if (active->is_boolean() && !active->get<bool>()) {
      session.setActiveDocumentMode(ActiveDocumentMode::kEmpty);
    } else {
      if (!active->is_string())
        reader.fail("activeDocument", "expected a document's name, null or false");
      Document* document = session.findDocument(reader.text(*active, "activeDocument"));
      if (document == nullptr) reader.fail("activeDocument", "no document of this name");
      session.setActiveDocument(document);
    }
  } else if (!session.documents().empty()) {
    session.setActiveDocument(session.documents().front());
  } else {
    session.setActiveDocumentMode(ActiveDocumentMode::kFails);
  }

  if (const json* faults = reader.optional(fixture, "faults")) {
    reader.array(*faults, "faults");
    for (size_t i = 0; i < faults->size(); ++i)
      session.addFault(LoadFault(reader, (*faults)[i], IndexPlace("faults", i)));
  }
  // A dump's record of the Arrange calls, so that a dump loads as the session
  // it shows.
  std::vector<int32_t> arrange_calls;
  if (const json* arrange = reader.optional(fixture, "arrangeCalls")) {
    reader.array(*arrange, "arrangeCalls");
    for (size_t i = 0; i < arrange->size(); ++i) {
      const std::string at = IndexPlace("arrangeCalls", i);
      const int64_t code = reader.integer((*arrange)[i], at);
      if (code < INT32_MIN || code > INT32_MAX) reader.fail(at, "not a 32-bit number");
      arrange_calls.push_back(static_cast<int32_t>(code));
    }
  }
  session.setArrangeCalls(std::move(arrange_calls));
}

void LoadFixtureText(Session& session, std::string_view text, std::string_view source) {
  LoadFixture(session, ParseFixtureJson(text, source), source);
}

void LoadFixtureFile(Session& session, const std::string& path) {
  // Looked at before it is opened, so that a device or a fifo is not read.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) throw FixtureError(path + ": cannot be read");
  if (std::filesystem::is_directory(status))
    throw FixtureError(path + ": a directory, not a fixture file");
  if (!std::filesystem::is_regular_file(status)) throw FixtureError(path + ": not a regular file");
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw FixtureError(path + ": cannot be read");
  if (size > kMaxFixtureBytes)
    throw FixtureError(path + ": larger than " + std::to_string(kMaxFixtureBytes >> 20) + " MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FixtureError(path + ": cannot be read");
  // No more than the size seen, should the file grow meanwhile.
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw FixtureError(path + ": cannot be read");
  text.resize(static_cast<size_t>(in.gcount()));
  LoadFixtureText(session, text, path);
}

nlohmann::ordered_json DumpSession(const Session& session) {
  ojson documents = ojson::array();
  for (Document* document : session.documents()) {
    ojson selection = ojson::array();
    for (Node* item : document->selectedItems()) selection.push_back(Utf8(item->displayName()));
    ojson entry = {{"name", Utf8(document->name())}, {"type", Utf8(document->type())}};
    auto* part_document = dynamic_cast<PartDocument*>(document);
    if (part_document != nullptr)
      entry["partNumber"] = Utf8(part_document->product()->partNumber());
    entry["window"] = DumpWindow(document->window());
    entry["selection"] = std::move(selection);
    if (part_document != nullptr) {
      ojson bodies = ojson::array();
      for (Body* body : part_document->part().bodies().items())
        bodies.push_back(body->hybrid()
                             ? ojson{{"name", Utf8(body->name())}, {"hybrid", true}}
                             : ojson{{"name", Utf8(body->name())},
                                     {"openBodies", DumpOpenBodies(body->hybridBodies())}});
      entry["part"] = {{"bodies", std::move(bodies)},
                       {"openBodies", DumpOpenBodies(part_document->part().hybridBodies())}};
    } else if (auto* product_document = dynamic_cast<ProductDocument*>(document)) {
      std::vector<const Product*> path;
      entry["product"] = DumpProduct(product_document->root(), path);
    }
    documents.push_back(std::move(entry));
  }
  ojson dump = {{"activeDocument", DumpActiveDocument(session)},
                {"application", DumpApplication(session.application())},
                {"documents", std::move(documents)},
                {"arrangeCalls", session.arrangeCalls()}};
  ojson deviations = ojson::object();
  for (const DeviationKey& row : kDeviationKeys)
    if (session.deviates(row.deviation)) deviations[std::string(row.key)] = row.value;
  if (!deviations.empty()) dump["deviations"] = std::move(deviations);
  return dump;
}

nlohmann::ordered_json DumpCalls(const std::vector<CallRecord>& calls) {
  ojson list = ojson::array();
  for (const CallRecord& call : calls) {
    ojson args = ojson::array();
    for (const CallArg& arg : call.args) {
      if (const auto* boolean = std::get_if<bool>(&arg)) {
        args.push_back(*boolean);
      } else if (const auto* integer = std::get_if<int32_t>(&arg)) {
        args.push_back(*integer);
      } else if (const auto* text = std::get_if<std::u16string>(&arg)) {
        args.push_back(Utf8(*text));
      } else if (const auto* object = std::get_if<ObjectArg>(&arg)) {
        args.push_back({{"object", Utf8(object->type)}});
      } else {
        args.push_back(nullptr);
      }
    }
    list.push_back(
        {{"on", Utf8(call.on)}, {"member", Utf8(call.member)}, {"args", std::move(args)}});
  }
  return list;
}

}  // namespace host::sim
