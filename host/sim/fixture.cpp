#include "host/sim/fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "host/members.h"
#include "host/sim/objects.h"
#include "host/text.h"

namespace host::sim {
namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;

constexpr std::string_view kEmptyActiveDocument = "empty";

// Walks a fixture and names the place of every complaint, as
// "file: documents[1].part.bodies[0].name: ...".
class Reader {
 public:
  Reader(std::string_view source) : source_(source) {}

  [[noreturn]] void fail(const std::string& place, const std::string& message) const {
    throw FixtureError(std::string(source_) + ": " + (place.empty() ? "top level" : place) + ": " +
                       message);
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
        fail(join(place, key), "unknown key");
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
  static std::string join(const std::string& place, std::string_view key) {
    return place.empty() ? std::string(key) : place + "." + std::string(key);
  }
  static std::string index(const std::string& place, size_t i) {
    return place + "[" + std::to_string(i) + "]";
  }

 private:
  std::string_view source_;
};

void LoadOpenBodies(const Reader& reader, const json& list, const std::string& place,
                    HybridBodies& target) {
  reader.array(list, place);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string at = Reader::index(place, i);
    const json& entry = reader.object(list[i], at);
    reader.keys(entry, at, {"name", "elements"});
    HybridBody& body = target.add(reader.text(reader.required(entry, at, "name"), at + ".name"));
    if (const json* elements = reader.optional(entry, "elements")) {
      const std::string elements_at = at + ".elements";
      reader.array(*elements, elements_at);
      for (size_t k = 0; k < elements->size(); ++k)
        body.elements().push_back(reader.text((*elements)[k], Reader::index(elements_at, k)));
    }
  }
}

void LoadPart(const Reader& reader, const json& value, const std::string& place, Part& part) {
  reader.object(value, place);
  reader.keys(value, place, {"bodies", "openBodies"});
  if (const json* bodies = reader.optional(value, "bodies")) {
    const std::string bodies_at = place + ".bodies";
    reader.array(*bodies, bodies_at);
    for (size_t i = 0; i < bodies->size(); ++i) {
      const std::string at = Reader::index(bodies_at, i);
      const json& entry = reader.object((*bodies)[i], at);
      reader.keys(entry, at, {"name", "openBodies"});
      Body& body = part.bodies().add(reader.text(reader.required(entry, at, "name"), at + ".name"));
      if (const json* open_bodies = reader.optional(entry, "openBodies"))
        LoadOpenBodies(reader, *open_bodies, at + ".openBodies", body.hybridBodies());
    }
  }
  if (const json* open_bodies = reader.optional(value, "openBodies"))
    LoadOpenBodies(reader, *open_bodies, place + ".openBodies", part.hybridBodies());
}

// Children that name a document are that document's own product.
void LoadProductChildren(Session& session, const Reader& reader, const json& value,
                         const std::string& place, Product& product) {
  reader.object(value, place);
  reader.keys(value, place, {"partNumber", "document", "children"});
  if (const json* number = reader.optional(value, "partNumber"))
    product.setPartNumber(reader.text(*number, place + ".partNumber"));
  const json* children = reader.optional(value, "children");
  if (children == nullptr) return;
  const std::string children_at = place + ".children";
  reader.array(*children, children_at);
  for (size_t i = 0; i < children->size(); ++i) {
    const std::string at = Reader::index(children_at, i);
    const json& child = reader.object((*children)[i], at);
    const json* document_name = reader.optional(child, "document");
    if (document_name != nullptr && !document_name->is_null()) {
      reader.keys(child, at, {"partNumber", "document", "children"});
      const json* grandchildren = reader.optional(child, "children");
      if (grandchildren != nullptr && !grandchildren->empty())
        reader.fail(at + ".children", "a child that names a document takes its children from it");
      Document* document = session.findDocument(reader.text(*document_name, at + ".document"));
      if (document == nullptr || document->product() == nullptr)
        reader.fail(at + ".document", "no part or product document of this name");
      if (document->product()->parentProduct() != nullptr || document->product() == &product)
        reader.fail(at + ".document", "this document's product is held elsewhere already");
      product.addChild(*document->product());
      continue;
    }
    Product& component = session.make<Product>(
        reader.text(reader.required(child, at, "partNumber"), at + ".partNumber"),
        product.document());
    product.addChild(component);
    LoadProductChildren(session, reader, child, at, component);
  }
}

Fault LoadFault(const Reader& reader, const json& value, const std::string& place) {
  reader.object(value, place);
  reader.keys(value, place, {"member", "call", "number", "description", "busy", "exit"});
  Fault fault;
  if (const json* member = reader.optional(value, "member"))
    fault.member = reader.text(*member, place + ".member");
  fault.call = reader.integer(reader.required(value, place, "call"), place + ".call");
  if (fault.call < 1) reader.fail(place + ".call", "calls count from 1");
  if (const json* busy = reader.optional(value, "busy")) {
    fault.kind = Fault::Kind::kBusy;
    const int64_t times = reader.integer(*busy, place + ".busy");
    if (times < 0 || times > 1000000) reader.fail(place + ".busy", "out of range");
    fault.busy = static_cast<int32_t>(times);
  } else if (const json* exit = reader.optional(value, "exit")) {
    if (!reader.boolean(*exit, place + ".exit"))
      reader.fail(place + ".exit", "only true is meaningful");
    fault.kind = Fault::Kind::kExit;
  } else {
    const int64_t number =
        reader.integer(reader.required(value, place, "number"), place + ".number");
    if (number < INT32_MIN || number > UINT32_MAX)
      reader.fail(place + ".number", "not a 32-bit number");
    fault.number = static_cast<int32_t>(static_cast<uint32_t>(number));
    if (const json* description = reader.optional(value, "description"))
      fault.description = reader.text(*description, place + ".description");
  }
  return fault;
}

// Other document kinds are known by their type name; anything that does not
// name a document kind is a mistake in the fixture.
bool IsDocumentTypeName(std::u16string_view type) {
  constexpr std::u16string_view suffix = u"document";
  if (type.size() <= suffix.size()) return false;
  const auto tail = type.substr(type.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char16_t c =
        tail[i] >= u'A' && tail[i] <= u'Z' ? char16_t(tail[i] - u'A' + u'a') : tail[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

Node* FindSelectable(Document& document, std::u16string_view name) {
  auto* part_document = dynamic_cast<PartDocument*>(&document);
  if (part_document == nullptr) return nullptr;
  Part& part = part_document->part();
  for (Body* body : part.bodies().items()) {
    if (body->name() == name) return body;
    for (HybridBody* open_body : body->hybridBodies().items())
      if (open_body->name() == name) return open_body;
  }
  for (HybridBody* open_body : part.hybridBodies().items())
    if (open_body->name() == name) return open_body;
  return nullptr;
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

ojson DumpProduct(const Product& product) {
  ojson children = ojson::array();
  for (const Product* child : product.children()) children.push_back(DumpProduct(*child));
  const bool own = product.document() != nullptr && product.document()->product() == &product;
  return {{"partNumber", Utf8(product.partNumber())},
          {"document", own ? Utf8(product.document()->name()) : ojson(nullptr)},
          {"children", std::move(children)}};
}

}  // namespace

void LoadFixture(Session& session, const json& fixture, std::string_view source) {
  const Reader reader(source);
  reader.object(fixture, "");
  reader.keys(fixture, "",
              {"running", "activeDocument", "documents", "faults", "arrangeCalls", "reframeCalls"});
  if (const json* running = reader.optional(fixture, "running"))
    session.setRunning(reader.boolean(*running, "running"));

  std::vector<std::tuple<ProductDocument*, const json*, std::string>> products;
  std::vector<std::pair<Document*, const json*>> selections;
  if (const json* documents = reader.optional(fixture, "documents")) {
    reader.array(*documents, "documents");
    for (size_t i = 0; i < documents->size(); ++i) {
      const std::string at = Reader::index("documents", i);
      const json& entry = reader.object((*documents)[i], at);
      reader.keys(entry, at, {"name", "type", "selection", "part", "product"});
      std::u16string name = reader.text(reader.required(entry, at, "name"), at + ".name");
      if (session.findDocument(name) != nullptr)
        reader.fail(at + ".name", "a second document of this name");
      const std::u16string type = reader.text(reader.required(entry, at, "type"), at + ".type");
      Document* document = nullptr;
      if (type == kind::kPartDocument) {
        if (entry.contains("product")) reader.fail(at + ".product", "a part document has a part");
        PartDocument& part_document = session.addPartDocument(std::move(name));
        if (const json* part = reader.optional(entry, "part"))
          LoadPart(reader, *part, at + ".part", part_document.part());
        document = &part_document;
      } else if (type == kind::kProductDocument) {
        if (entry.contains("part")) reader.fail(at + ".part", "a product document has a product");
        ProductDocument& product_document = session.addProductDocument(std::move(name));
        if (const json* product = reader.optional(entry, "product"))
          products.emplace_back(&product_document, product, at + ".product");
        document = &product_document;
      } else if (IsDocumentTypeName(type)) {
        if (entry.contains("part") || entry.contains("product"))
          reader.fail(at, "a document of type " + ToUtf8(type) + " has no part or product here");
        document = &session.addOtherDocument(std::move(name), type);
      } else {
        reader.fail(at + ".type", "unknown document type \"" + ToUtf8(type) + "\"");
      }
      if (const json* selection = reader.optional(entry, "selection"))
        selections.emplace_back(document, &reader.array(*selection, at + ".selection"));
    }
  }

  // Products may hold documents listed after their own.
  for (const auto& [document, product, place] : products)
    LoadProductChildren(session, reader, *product, place, document->root());
  for (size_t i = 0; i < selections.size(); ++i) {
    auto [document, names] = selections[i];
    for (size_t k = 0; k < names->size(); ++k) {
      const std::string at =
          "documents[" + ToUtf8(document->name()) + "].selection[" + std::to_string(k) + "]";
      Node* node = FindSelectable(*document, reader.text((*names)[k], at));
      if (node == nullptr) reader.fail(at, "no body or open body of this name in the document");
      document->selection().add(*node);
    }
  }

  if (const json* active = reader.optional(fixture, "activeDocument")) {
    if (active->is_null()) {
      session.setActiveDocumentMode(ActiveDocumentMode::kFails);
    } else if (active->is_string() &&
               active->get_ref<const std::string&>() == kEmptyActiveDocument) {
      session.setActiveDocumentMode(ActiveDocumentMode::kEmpty);
    } else {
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
      session.addFault(LoadFault(reader, (*faults)[i], Reader::index("faults", i)));
  }
  // A dump's window records are accepted so that a dump loads as a fixture;
  // they describe an earlier run and start this one afresh.
  if (const json* arrange = reader.optional(fixture, "arrangeCalls"))
    reader.array(*arrange, "arrangeCalls");
  if (const json* reframe = reader.optional(fixture, "reframeCalls"))
    reader.integer(*reframe, "reframeCalls");
}

void LoadFixtureText(Session& session, std::string_view text, std::string_view source) {
  json fixture;
  try {
    fixture = json::parse(text);
  } catch (const json::parse_error& error) {
    throw FixtureError(std::string(source) + ": not JSON: " + error.what());
  }
  LoadFixture(session, fixture, source);
}

void LoadFixtureFile(Session& session, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FixtureError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  LoadFixtureText(session, text.str(), path);
}

nlohmann::ordered_json DumpSession(const Session& session) {
  ojson documents = ojson::array();
  for (Document* document : session.documents()) {
    ojson selection = ojson::array();
    for (Node* item : document->selectedItems()) selection.push_back(Utf8(item->displayName()));
    ojson entry = {{"name", Utf8(document->name())},
                   {"type", Utf8(document->type())},
                   {"selection", std::move(selection)}};
    if (auto* part_document = dynamic_cast<PartDocument*>(document)) {
      ojson bodies = ojson::array();
      for (Body* body : part_document->part().bodies().items())
        bodies.push_back(
            {{"name", Utf8(body->name())}, {"openBodies", DumpOpenBodies(body->hybridBodies())}});
      entry["part"] = {{"bodies", std::move(bodies)},
                       {"openBodies", DumpOpenBodies(part_document->part().hybridBodies())}};
    } else if (auto* product_document = dynamic_cast<ProductDocument*>(document)) {
      entry["product"] = DumpProduct(product_document->root());
    }
    documents.push_back(std::move(entry));
  }
  const Document* active = session.activeDocument();
  return {{"activeDocument", active != nullptr ? Utf8(active->name()) : ojson(nullptr)},
          {"documents", std::move(documents)},
          {"arrangeCalls", session.arrangeCalls()},
          {"reframeCalls", session.reframeCalls()}};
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
