#include "host/operations.h"

#include <array>

#include "host/error.h"
#include "host/members.h"

namespace host {
namespace {

Value Call(const Ref& object, std::u16string_view member, CallKind kind,
           std::span<const Value> args = {}) {
  if (!object) throw EmptyReferenceError();
  return object->invoke(member, kind, args);
}

Ref ToRef(Value value) {
  if (auto* ref = std::get_if<Ref>(&value)) return std::move(*ref);
  // An automation property that has no object answers with an empty value.
  if (std::holds_alternative<std::monostate>(value)) return Ref();
  throw TypeMismatchError();
}

std::u16string ToText(Value value) {
  if (auto* text = std::get_if<std::u16string>(&value)) return std::move(*text);
  throw TypeMismatchError();
}

int32_t ToInteger(const Value& value) {
  if (const auto* integer = std::get_if<int32_t>(&value)) return *integer;
  throw TypeMismatchError();
}

Ref GetRef(const Ref& object, std::u16string_view member) {
  return ToRef(Call(object, member, CallKind::kGet));
}

template <typename... Args>
Value Method(const Ref& object, std::u16string_view member, Args&&... args) {
  const std::array<Value, sizeof...(Args)> values{Value(std::forward<Args>(args))...};
  return Call(object, member, CallKind::kMethod, values);
}

}  // namespace

Ref As(const Ref& object, std::u16string_view kind) {
  if (!object) throw EmptyReferenceError();
  if (!object->isA(kind)) throw NoInterfaceError(kind);
  return object;
}

std::u16string TypeNameOf(const Ref& object) {
  if (!object) return std::u16string(kind::kNothing);
  return object->typeName();
}

Ref ActiveDocument(const Ref& application) { return GetRef(application, member::kActiveDocument); }
Ref Documents(const Ref& application) { return GetRef(application, member::kDocuments); }
Ref Windows(const Ref& application) { return GetRef(application, member::kWindows); }
Ref ActiveWindow(const Ref& application) { return GetRef(application, member::kActiveWindow); }

Ref Add(const Ref& documents, std::u16string_view kind) {
  return ToRef(Method(documents, member::kAdd, std::u16string(kind)));
}

std::u16string DocumentName(const Ref& document) { return Name(document); }
Ref RootProductOf(const Ref& product_document) {
  return GetRef(product_document, member::kProduct);
}
Ref PartOf(const Ref& part_document) { return GetRef(part_document, member::kPart); }
Ref SelectionOf(const Ref& document) { return GetRef(document, member::kSelection); }
Ref ItemByName(const Ref& product_document, std::u16string_view name) {
  return ToRef(Method(product_document, member::kGetItem, std::u16string(name)));
}

void SetProductName(const Ref& product, std::u16string_view name) {
  const std::array<Value, 1> value{std::u16string(name)};
  Call(product, member::kPartNumber, CallKind::kPut, value);
}
Ref ChildProducts(const Ref& product) { return GetRef(product, member::kProducts); }
Ref AddProductChild(const Ref& products, std::u16string_view kind, std::u16string_view name) {
  return ToRef(
      Method(products, member::kAddNewComponent, std::u16string(kind), std::u16string(name)));
}
Ref AddComponent(const Ref& products, std::u16string_view name) {
  return ToRef(Method(products, member::kAddNewProduct, std::u16string(name)));
}
void FinishProduct(const Ref& product) { Method(product, member::kUpdate); }

Ref BodiesOf(const Ref& part) { return GetRef(part, member::kBodies); }
int32_t BodyCount(const Ref& bodies) { return Count(bodies); }
Ref BodyAt(const Ref& bodies, int32_t position) { return Item(bodies, position); }
std::u16string Name(const Ref& object) {
  return ToText(Call(object, member::kName, CallKind::kGet));
}
Ref HybridBodies(const Ref& body) { return GetRef(body, member::kHybridBodies); }
int32_t Count(const Ref& collection) {
  return ToInteger(Call(collection, member::kCount, CallKind::kGet));
}
Ref Item(const Ref& collection, int32_t position) {
  return ToRef(Method(collection, member::kItem, position));
}
Ref Item(const Ref& collection, std::u16string_view name) {
  return ToRef(Method(collection, member::kItem, std::u16string(name)));
}
Ref ParentOf(const Ref& object) { return GetRef(object, member::kParent); }
Ref Parent(const Ref& object) { return ParentOf(object); }
Ref Part(const Ref& object) { return PartOf(object); }

void SelectionClear(const Ref& selection) { Method(selection, member::kClear); }
void SelectionAdd(const Ref& selection, const Ref& object) {
  Method(selection, member::kAdd, object);
}
void SelectionCopy(const Ref& selection) { Method(selection, member::kCopy); }
void SelectionPaste(const Ref& selection) { Method(selection, member::kPaste); }

void ApplyWindowCode(const Ref& windows, int32_t code) { Method(windows, member::kArrange, code); }
Ref ViewerOf(const Ref& window) { return GetRef(window, member::kActiveViewer); }
void FinishViewer(const Ref& viewer) { Method(viewer, member::kReframe); }

}  // namespace host
