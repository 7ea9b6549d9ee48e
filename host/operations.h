#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/object.h"

// The operations on CATIA's automation object model that the conversion calls.
// Each names its automation member once (host/members.h) and goes through the
// host::Object port, so the conversion never knows which binding it runs on.
// Every operation throws host::Error on failure, also when it is called on an
// empty reference or the host's answer is not of the expected kind.
namespace host {

// Converting a reference to a kind: succeeds when `kind` is the object's type
// or one of its base types; an empty reference never converts.
Ref As(const Ref& object, std::u16string_view kind);

// The object's type name; "Nothing" for an empty reference.
std::u16string TypeNameOf(const Ref& object);

// Application.
Ref ActiveDocument(const Ref& application);
Ref Documents(const Ref& application);
Ref Windows(const Ref& application);
Ref ActiveWindow(const Ref& application);
// Application.RefreshDisplay: whether CATIA repaints after every late-bound
// method call.
bool RefreshDisplay(const Ref& application);
void SetRefreshDisplay(const Ref& application, bool refresh);
// Application.StatusBar: the text of CATIA's status bar.
std::u16string StatusBar(const Ref& application);
void SetStatusBar(const Ref& application, std::u16string_view text);

// Documents.Add(kind): a new document of that kind, which becomes active.
Ref Add(const Ref& documents, std::u16string_view kind);

// Any object's Name: a document's includes its extension.
std::u16string Name(const Ref& object);
// Any object's Parent; a root product's is its product document.
Ref ParentOf(const Ref& object);

// Documents.
// ProductDocument.Product: the root product.
Ref RootProductOf(const Ref& product_document);
// PartDocument.Part.
Ref PartOf(const Ref& part_document);
// Document.Selection: the document's one selection, whose content persists
// between requests.
Ref SelectionOf(const Ref& document);
// ProductDocument.GetItem(name): the product of that part number.
Ref ItemByName(const Ref& product_document, std::u16string_view name);

// Products.
// Product.PartNumber put.
void SetProductName(const Ref& product, std::u16string_view name);
// Product.Products.
Ref ChildProducts(const Ref& product);
// Products.AddNewComponent(kind, name): a new child with a document of its
// own. With Answer::kDropped the new child is not asked for (empty result).
Ref AddProductChild(const Ref& products, std::u16string_view kind, std::u16string_view name,
                    Answer answer = Answer::kUsed);
// Products.AddNewProduct(name): a new component without a document of its own.
Ref AddComponent(const Ref& products, std::u16string_view name);
// Product.Update: CATIA recomputes the product and every component below it.
void FinishProduct(const Ref& product);

// Parts, bodies and open bodies.
// Part.Bodies: the part's direct bodies.
Ref BodiesOf(const Ref& part);
// Body.HybridBodies: the body's open-body collection; Part.HybridBodies: the
// open bodies directly in the part.
Ref HybridBodies(const Ref& body_or_part);
// HybridBody.HybridShapes: the open body's elements.
Ref HybridShapes(const Ref& open_body);
// Part.MainBody: the part's main body (its name depends on CATIA's language).
Ref MainBodyOf(const Ref& part);
// Collection.Count.
int32_t Count(const Ref& collection);
// Collection.Item: by position (from 1) or by name.
Ref Item(const Ref& collection, int32_t position);
Ref Item(const Ref& collection, std::u16string_view name);

// Selection.
void SelectionClear(const Ref& selection);
void SelectionAdd(const Ref& selection, const Ref& object);
void SelectionCopy(const Ref& selection);
// Pastes the last copy into the one selected object.
void SelectionPaste(const Ref& selection);

// Windows and view.
// Windows.Arrange(style): CATIA arranges its document windows.
void ApplyWindowCode(const Ref& windows, int32_t code);
// Window.ActiveViewer.
Ref ViewerOf(const Ref& window);
// Viewer.Reframe: CATIA fits the whole model into the viewer.
void FinishViewer(const Ref& viewer);

// Application.DisplayFileAlerts: whether CATIA asks before it closes a
// document that needs saving.
bool DisplayFileAlerts(const Ref& application);
void SetDisplayFileAlerts(const Ref& application, bool alerts);

// The site check's own operations: building its test part, reading back what
// it made, and closing it again.
// Bodies.Add, HybridBodies.Add: a new body or open body at the end.
Ref AddItem(const Ref& collection);
// Any object's Name put.
void SetName(const Ref& object, std::u16string_view name);
// Part.HybridShapeFactory.
Ref ShapeFactoryOf(const Ref& part);
// HybridShapeFactory.AddNewPointCoord(x, y, z).
Ref AddPoint(const Ref& factory, int32_t x, int32_t y, int32_t z);
// HybridBody.AppendHybridShape(shape).
void AppendShape(const Ref& open_body, const Ref& shape);
// Part.Update.
void UpdatePart(const Ref& part);
// Product.ReferenceProduct.
Ref ReferenceProductOf(const Ref& product);
// Product.PartNumber.
std::u16string PartNumber(const Ref& product);
// Selection.Count2: the number of selected items.
int32_t SelectionCount(const Ref& selection);
// Document.Close.
void Close(const Ref& document);
// Window.Activate.
void Activate(const Ref& window);
// Application.SystemConfiguration, and its Version, Release and ServicePack.
Ref SystemConfigurationOf(const Ref& application);
int32_t Version(const Ref& configuration);
int32_t Release(const Ref& configuration);
int32_t ServicePack(const Ref& configuration);
// Part.AxisSystems: the part's axis systems.
Ref AxisSystemsOf(const Ref& part);
// Part.CreateReferenceFromObject(object): a reference to a geometric element,
// as the shape factory's methods take their inputs.
Ref ReferenceTo(const Ref& part, const Ref& object);
// HybridShapeFactory.AddNewPointCoordWithReference(x, y, z, reference): a
// point placed relative to the referenced point.
Ref AddPointOn(const Ref& factory, int32_t x, int32_t y, int32_t z, const Ref& reference);

// CATIA's settings, read; the site check writes HybridDesignMode alone.
// Application.SettingControllers.Item(name): the setting controller of that
// name (host::setting_controller).
Ref SettingControllerOf(const Ref& application, std::u16string_view name);
// A controller's value by its member name (for the part infrastructure's,
// one of member::kPartInfrastructureValues), as CATIA answers it.
Value SettingValue(const Ref& controller, std::u16string_view member);
// A controller's value put: it changes in CATIA's memory only (nothing here
// calls Commit or SaveRepository, which would write the user's settings).
void SetSettingValue(const Ref& controller, std::u16string_view member, bool value);
// PartInfrastructureSettingAtt.NewWithPanel: whether CATIA shows its
// "New Part" panel for every new part.
bool NewWithPanel(const Ref& part_infrastructure);

}  // namespace host
