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

// Documents.Add(kind): a new document.
Ref Add(const Ref& documents, std::u16string_view kind);

// Documents.
std::u16string DocumentName(const Ref& document);
Ref RootProductOf(const Ref& product_document);
Ref PartOf(const Ref& part_document);
Ref SelectionOf(const Ref& document);
// ProductDocument.GetItem(name): the reference product of that part number.
Ref ItemByName(const Ref& product_document, std::u16string_view name);

// Products.
void SetProductName(const Ref& product, std::u16string_view name);
Ref ChildProducts(const Ref& product);
// Products.AddNewComponent(kind, name): a new document-backed product or part.
Ref AddProductChild(const Ref& products, std::u16string_view kind, std::u16string_view name);
// Products.AddNewProduct(name): a new component without a document of its own.
Ref AddComponent(const Ref& products, std::u16string_view name);
void FinishProduct(const Ref& product);

// Parts and bodies.
Ref BodiesOf(const Ref& part);
int32_t BodyCount(const Ref& bodies);
Ref BodyAt(const Ref& bodies, int32_t position);
std::u16string Name(const Ref& object);
Ref HybridBodies(const Ref& body);
int32_t Count(const Ref& collection);
Ref Item(const Ref& collection, int32_t position);
Ref Item(const Ref& collection, std::u16string_view name);
Ref ParentOf(const Ref& object);
Ref Parent(const Ref& object);
Ref Part(const Ref& object);

// Selection.
void SelectionClear(const Ref& selection);
void SelectionAdd(const Ref& selection, const Ref& object);
void SelectionCopy(const Ref& selection);
void SelectionPaste(const Ref& selection);

// Windows and view.
void ApplyWindowCode(const Ref& windows, int32_t code);
Ref ViewerOf(const Ref& window);
void FinishViewer(const Ref& viewer);

}  // namespace host
