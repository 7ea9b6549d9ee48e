#include "host/operations.h"

#include <array>

#include "host/error.h"
#include "host/members.h"

namespace host {
namespace {

Value Call(const Ref& object, std::u16string_view member, CallKind kind,
           std::span<const Value> args, Answer answer) {
  if (!object) throw EmptyReferenceError();
  return object->invoke(member, kind, args, answer);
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

bool ToBoolean(const Value& value) {
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean;
  throw TypeMismatchError();
}

Value Get(const Ref& object, std::u16string_view member) {
  return Call(object, member, CallKind::kGet, {}, Answer::kUsed);
}

Ref GetRef(const Ref& object, std::u16string_view member) { return ToRef(Get(object, member)); }

void Put(const Ref& object, std::u16string_view member, Value value) {
  const std::array<Value, 1> values{std::move(value)};
  Call(object, member, CallKind::kPut, values, Answer::kDropped);
}

template <typename... Args>
Value Method(const Ref& object, std::u16string_view member, Answer answer, Args&&... args) {
  const std::array<Value, sizeof...(Args)> values{Value(std::forward<Args>(args))...};
  return Call(object, member, CallKind::kMethod, values, answer);
}

// A method whose answer the caller uses.
template <typename... Args>
Ref Function(const Ref& object, std::u16string_view member, Args&&... args) {
  return ToRef(Method(object, member, Answer::kUsed, std::forward<Args>(args)...));
}

// A method called for its effect alone (a Sub, or a result nobody reads).
template <typename... Args>
void Sub(const Ref& object, std::u16string_view member, Args&&... args) {
  Method(object, member, Answer::kDropped, std::forward<Args>(args)...);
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
bool RefreshDisplay(const Ref& application) {
  return ToBoolean(Get(application, member::kRefreshDisplay));
}
void SetRefreshDisplay(const Ref& application, bool refresh) {
  Put(application, member::kRefreshDisplay, refresh);
}
std::u16string StatusBar(const Ref& application) {
  return ToText(Get(application, member::kStatusBar));
}
void SetStatusBar(const Ref& application, std::u16string_view text) {
  Put(application, member::kStatusBar, std::u16string(text));
}

Ref Add(const Ref& documents, std::u16string_view kind) {
  return Function(documents, member::kAdd, std::u16string(kind));
}

std::u16string Name(const Ref& object) { return ToText(Get(object, member::kName)); }
Ref ParentOf(const Ref& object) { return GetRef(object, member::kParent); }

Ref RootProductOf(const Ref& product_document) {
  return GetRef(product_document, member::kProduct);
}
Ref PartOf(const Ref& part_document) { return GetRef(part_document, member::kPart); }
Ref SelectionOf(const Ref& document) { return GetRef(document, member::kSelection); }
Ref ItemByName(const Ref& product_document, std::u16string_view name) {
  return Function(product_document, member::kGetItem, std::u16string(name));
}

void SetProductName(const Ref& product, std::u16string_view name) {
  Put(product, member::kPartNumber, std::u16string(name));
}
Ref ChildProducts(const Ref& product) { return GetRef(product, member::kProducts); }
Ref AddProductChild(const Ref& products, std::u16string_view kind, std::u16string_view name,
                    Answer answer) {
  return ToRef(Method(products, member::kAddNewComponent, answer, std::u16string(kind),
                      std::u16string(name)));
}
Ref AddComponent(const Ref& products, std::u16string_view name) {
  return Function(products, member::kAddNewProduct, std::u16string(name));
}
void FinishProduct(const Ref& product) { Sub(product, member::kUpdate); }

Ref BodiesOf(const Ref& part) { return GetRef(part, member::kBodies); }
Ref HybridBodies(const Ref& body_or_part) { return GetRef(body_or_part, member::kHybridBodies); }
Ref HybridShapes(const Ref& open_body) { return GetRef(open_body, member::kHybridShapes); }
Ref MainBodyOf(const Ref& part) { return GetRef(part, member::kMainBody); }
int32_t Count(const Ref& collection) { return ToInteger(Get(collection, member::kCount)); }
Ref Item(const Ref& collection, int32_t position) {
  return Function(collection, member::kItem, position);
}
Ref Item(const Ref& collection, std::u16string_view name) {
  return Function(collection, member::kItem, std::u16string(name));
}

void SelectionClear(const Ref& selection) { Sub(selection, member::kClear); }
void SelectionAdd(const Ref& selection, const Ref& object) { Sub(selection, member::kAdd, object); }
void SelectionCopy(const Ref& selection) { Sub(selection, member::kCopy); }
void SelectionPaste(const Ref& selection) { Sub(selection, member::kPaste); }

void ApplyWindowCode(const Ref& windows, int32_t code) { Sub(windows, member::kArrange, code); }
Ref ViewerOf(const Ref& window) { return GetRef(window, member::kActiveViewer); }
void FinishViewer(const Ref& viewer) { Sub(viewer, member::kReframe); }

bool DisplayFileAlerts(const Ref& application) {
  return ToBoolean(Get(application, member::kDisplayFileAlerts));
}
void SetDisplayFileAlerts(const Ref& application, bool alerts) {
  Put(application, member::kDisplayFileAlerts, alerts);
}

Ref AddItem(const Ref& collection) { return Function(collection, member::kAdd); }
void SetName(const Ref& object, std::u16string_view name) {
  Put(object, member::kName, std::u16string(name));
}
Ref ShapeFactoryOf(const Ref& part) { return GetRef(part, member::kHybridShapeFactory); }
Ref AddPoint(const Ref& factory, int32_t x, int32_t y, int32_t z) {
  return Function(factory, member::kAddNewPointCoord, x, y, z);
}
void AppendShape(const Ref& open_body, const Ref& shape) {
  Sub(open_body, member::kAppendHybridShape, shape);
}
void UpdatePart(const Ref& part) { Sub(part, member::kUpdate); }
Ref ReferenceProductOf(const Ref& product) { return GetRef(product, member::kReferenceProduct); }
std::u16string PartNumber(const Ref& product) { return ToText(Get(product, member::kPartNumber)); }
int32_t SelectionCount(const Ref& selection) { return ToInteger(Get(selection, member::kCount2)); }
void Close(const Ref& document) { Sub(document, member::kClose); }
void Activate(const Ref& window) { Sub(window, member::kActivate); }
Ref SystemConfigurationOf(const Ref& application) {
  return GetRef(application, member::kSystemConfiguration);
}
int32_t Version(const Ref& configuration) {
  return ToInteger(Get(configuration, member::kVersion));
}
int32_t Release(const Ref& configuration) {
  return ToInteger(Get(configuration, member::kRelease));
}
int32_t ServicePack(const Ref& configuration) {
  return ToInteger(Get(configuration, member::kServicePack));
}

Ref AxisSystemsOf(const Ref& part) { return GetRef(part, member::kAxisSystems); }
Ref ReferenceTo(const Ref& part, const Ref& object) {
  return Function(part, member::kCreateReferenceFromObject, object);
}
Ref AddPointOn(const Ref& factory, int32_t x, int32_t y, int32_t z, const Ref& reference) {
  return Function(factory, member::kAddNewPointCoordWithReference, x, y, z, reference);
}

Ref SettingControllerOf(const Ref& application, std::u16string_view name) {
  return Item(GetRef(application, member::kSettingControllers), name);
}
Value SettingValue(const Ref& controller, std::u16string_view member) {
  return Get(controller, member);
}
void SetSettingValue(const Ref& controller, std::u16string_view member, bool value) {
  Put(controller, member, value);
}
bool NewWithPanel(const Ref& part_infrastructure) {
  return ToBoolean(Get(part_infrastructure, member::kNewWithPanel));
}

}  // namespace host
