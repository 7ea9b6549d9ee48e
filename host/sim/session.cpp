#include "host/sim/session.h"

#include <algorithm>

#include "host/error.h"
#include "host/members.h"
#include "host/sim/objects.h"
#include "host/text.h"

namespace host::sim {
namespace {

// The part number a document's name stands for: the name without its
// extension.
std::u16string StemOf(std::u16string_view name) {
  const auto dot = name.rfind(u'.');
  return std::u16string(dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

CallArg ToCallArg(const Value& value) {
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean;
  if (const auto* integer = std::get_if<int32_t>(&value)) return *integer;
  if (const auto* text = std::get_if<std::u16string>(&value)) return *text;
  if (const auto* ref = std::get_if<Ref>(&value)) {
    if (auto* node = dynamic_cast<Node*>(ref->get())) return ObjectArg{node->type()};
    return ObjectArg{kind::kNothing};
  }
  return std::monostate{};
}

}  // namespace

Session::Session() : application_(&make<Application>()) {}

Session::~Session() = default;

Ref Session::attach(std::u16string_view class_name) {
  // The same answers COM gives: an unregistered class, then no running object.
  if (class_name != kApplicationClass)
    throw Error(hresult::kInvalidClassString, u"Invalid class string");
  if (!running_) throw Error(hresult::kOperationUnavailable, u"Operation unavailable");
  return Ref(application_);
}

template <typename T>
T& Session::addDocument(std::u16string name, std::u16string part_number) {
  auto& document = make<T>(std::move(name), std::move(part_number));
  documents_.push_back(&document);
  documents_by_name_.try_emplace(document.name(), &document);
  return document;
}

PartDocument& Session::addPartDocument(std::u16string name,
                                       std::optional<std::u16string> part_number) {
  std::u16string number = part_number ? std::move(*part_number) : StemOf(name);
  auto& document = addDocument<PartDocument>(std::move(name), std::move(number));
  openWindow(document);
  return document;
}

ProductDocument& Session::addProductDocument(std::u16string name) {
  std::u16string stem = StemOf(name);
  auto& document = addDocument<ProductDocument>(std::move(name), std::move(stem));
  openWindow(document);
  return document;
}

Document& Session::addOtherDocument(std::u16string name, std::u16string type) {
  auto& document = make<Document>(std::move(name), type);
  documents_.push_back(&document);
  documents_by_name_.try_emplace(document.name(), &document);
  openWindow(document);
  return document;
}

Window& Session::openWindow(Document& document) {
  if (Window* open = document.window()) return *open;
  Window& window = make<Window>(document);
  document.setWindow(&window);
  windows_.push_back(&window);
  return window;
}

void Session::closeWindow(Document& document) {
  Window* window = document.window();
  if (window == nullptr) return;
  windows_.erase(std::find(windows_.begin(), windows_.end(), window));
  document.setWindow(nullptr);
}

void Session::closeDocument(Document& document) {
  std::vector<Document*> closing{&document};
  // Our model: the documents that a product's tree holds go with it.
  if (auto* product_document = dynamic_cast<ProductDocument*>(&document);
      product_document != nullptr && !deviates(Deviation::kCloseKeepsChildren)) {
    std::vector<Product*> pending(product_document->root().children());
    for (size_t steps = 0; !pending.empty() && steps <= products_by_number_.size(); ++steps) {
      Product* product = pending.back();
      pending.pop_back();
      Document* own = product->ownDocument();
      if (own != nullptr &&
          std::find(documents_.begin(), documents_.end(), own) != documents_.end() &&
          std::find(closing.begin(), closing.end(), own) == closing.end())
        closing.push_back(own);
      pending.insert(pending.end(), product->children().begin(), product->children().end());
    }
  }
  bool active_closed = false;
  for (Document* closed : closing) {
    closeWindow(*closed);
    documents_.erase(std::find(documents_.begin(), documents_.end(), closed));
    if (const auto named = documents_by_name_.find(closed->name());
        named != documents_by_name_.end() && named->second == closed)
      documents_by_name_.erase(named);
    active_closed = active_closed || closed == active_document_;
  }
  if (active_closed) setActiveDocument(windows_.empty() ? nullptr : &windows_.back()->document());
}

Window* Session::activeWindow() const {
  const Document* active = activeDocument();
  return active != nullptr ? active->window() : nullptr;
}

void Session::setActiveDocument(Document* document) {
  active_document_ = document;
  active_mode_ = ActiveDocumentMode::kDocument;
}

Document* Session::findDocument(std::u16string_view name) const {
  const auto found = documents_by_name_.find(name);
  return found == documents_by_name_.end() ? nullptr : found->second;
}

Document* Session::activeDocument() const {
  return active_mode_ == ActiveDocumentMode::kDocument ? active_document_ : nullptr;
}

Document& Session::createDocument(std::u16string_view kind, std::u16string_view part_number) {
  const bool part = kind == document_kind::kPart;
  if (!part && kind != document_kind::kProduct)
    throw Error(hresult::kInvalidArg, u"Unknown document type: " + std::u16string(kind));
  const std::u16string_view extension = part ? u".CATPart" : u".CATProduct";
  std::u16string number(part_number);
  std::u16string name = number + std::u16string(extension);
  // A new document is named after its part number. Without one, or when a
  // document of the session has that name already, it gets the next free
  // default name of its kind, Part1, Product2, ... as CATIA names the
  // documents of Documents.Add. For a part number whose name is taken, this
  // is our model of CATIA, not a documented fact: its documentation says
  // only that for an unsaved document CATIA "tries" to change the name of
  // the file to the part number. The part number stays as given.
  if (number.empty() || findDocument(name) != nullptr) {
    std::u16string stem;
    do {
      stem = std::u16string(part ? u"Part" : u"Product") + DecimalText(next_document_number_++);
      name = stem + std::u16string(extension);
    } while (findDocument(name) != nullptr);
    if (number.empty()) number = std::move(stem);
  }
  if (!part) return addDocument<ProductDocument>(std::move(name), std::move(number));
  PartDocument& created = addDocument<PartDocument>(std::move(name), std::move(number));
  // Its main body is made as Bodies.Add makes one.
  created.part().bodies().addNew(std::u16string(kMainBodyName));
  if (deviates(Deviation::kNewPartGeometricalSet))
    created.part().hybridBodies().add(NewItemName(HybridBodies::kNewItemPrefix, 1));
  return created;
}

void Session::beginCall(Node& on, std::u16string_view member, CallKind,
                        std::span<const Value> args) {
  CallRecord record{on.type(), intern(member), {}};
  record.args.reserve(args.size());
  for (const Value& arg : args) record.args.push_back(ToCallArg(arg));
  calls_.push_back(std::move(record));
  const int64_t number = ++call_count_;
  const int64_t of_member = ++member_calls_[calls_.back().member];
  paste_fault_.reset();
  for (size_t i = 0; i < faults_.size(); ++i) {
    const Fault& fault = faults_[i];
    const bool hit =
        fault.member ? (*fault.member == member && fault.call == of_member) : fault.call == number;
    if (!hit) continue;
    fired_[i] = true;
    switch (fault.kind) {
      case Fault::Kind::kError:
        throw Error(fault.number, fault.description);
      case Fault::Kind::kBusy:
        if (fault_handler_ != nullptr) fault_handler_->onBusy(fault);
        break;
      case Fault::Kind::kExit:
        if (fault_handler_ != nullptr) fault_handler_->onExit(fault);
        throw Error(hresult::kDisconnected,
                    u"The object invoked has disconnected from its clients.");
      case Fault::Kind::kPastesNothing:
      case Fault::Kind::kPastesEmpty:
      case Fault::Kind::kPastesLate:
        paste_fault_ = fault.kind;
        break;
    }
  }
}

std::u16string_view Session::intern(std::u16string_view text) {
  return *interned_.emplace(text).first;
}

Product* Session::findProduct(Product& root, std::u16string_view name) const {
  // Candidates come from the part-number index; among those below `root`,
  // the first in tree order is the one whose path of child positions from
  // the root is the smallest.
  Product* best = nullptr;
  std::vector<size_t> best_path;
  const auto [first, last] = products_by_number_.equal_range(std::u16string(name));
  for (auto it = first; it != last; ++it) {
    std::vector<size_t> path;
    Product* node = it->second;
    // Every product is indexed, so a longer way up than there are products
    // has come round in a loop.
    while (node != &root && node != nullptr && path.size() <= products_by_number_.size()) {
      path.push_back(node->indexInParent());
      node = node->parentProduct();
    }
    if (node != &root) continue;
    std::reverse(path.begin(), path.end());
    if (best == nullptr || path < best_path) {
      best = it->second;
      best_path = std::move(path);
    }
  }
  return best;
}

std::vector<Product*> Session::productsNumbered(std::u16string_view number) const {
  std::vector<Product*> found;
  const auto [first, last] = products_by_number_.equal_range(std::u16string(number));
  for (auto it = first; it != last; ++it) found.push_back(it->second);
  return found;
}

Product* Session::assemblyRoot(Product& product) const {
  Product* node = &product;
  // Every product is indexed, so a longer way up than there are products has
  // come round in a loop.
  for (size_t steps = 0; node->parentProduct() != nullptr; ++steps) {
    if (steps > products_by_number_.size()) return nullptr;
    node = node->parentProduct();
  }
  return node;
}

void Session::indexPartNumber(Product& product, const std::u16string* old_number) {
  if (old_number != nullptr) {
    const auto [first, last] = products_by_number_.equal_range(*old_number);
    for (auto it = first; it != last; ++it) {
      if (it->second == &product) {
        products_by_number_.erase(it);
        break;
      }
    }
  }
  products_by_number_.emplace(product.partNumber(), &product);
}

}  // namespace host::sim
