#include "convert/transfer.h"

#include "convert/body_component.h"
#include "convert/names.h"
#include "convert/window_steps.h"
#include "host/members.h"
#include "host/operations.h"

namespace convert {
namespace {

// The open body at `position` of the current body. The open-body collection
// is asked for anew on every use, and open bodies are taken by position: two
// open bodies of one name are still two open bodies.
host::Ref OpenBodyAt(const ConversionContext& context, int32_t position) {
  return host::Item(host::HybridBodies(context.currentBody), position);
}

// The open-body steps: copy the open body at `position` of the current body
// through the part document's selection and paste it into a new part child.
void TransferOpenBody(ConversionContext& context, std::u16string_view body_name, int32_t position,
                      bool last_body) {
  context.transferName = host::Name(OpenBodyAt(context, position));

  host::SelectionClear(host::SelectionOf(context.partDocument));
  {
    const host::Ref selection = host::SelectionOf(context.partDocument);
    host::SelectionAdd(selection, host::As(OpenBodyAt(context, position), host::kind::kAnyObject));
  }
  host::SelectionCopy(host::SelectionOf(context.partDocument));
  if (last_body) host::SelectionClear(host::SelectionOf(context.partDocument));

  context.transferName =
      context.partNumbers.claimUnique(PartChildName(body_name, context.transferName));
  host::AddProductChild(context.componentProducts, host::document_kind::kPart,
                        context.transferName);

  context.rootParent = host::As(host::ParentOf(context.rootProduct), host::kind::kProductDocument);
  host::SelectionClear(host::SelectionOf(context.rootParent));
  {
    const host::Ref selection = host::SelectionOf(context.rootParent);
    host::SelectionAdd(selection, host::As(FindPasteTarget(context, context.transferName),
                                           host::kind::kAnyObject));
  }
  host::SelectionPaste(host::SelectionOf(context.rootParent));
  host::SelectionClear(host::SelectionOf(context.rootParent));
}

}  // namespace

void TransferBodies(ConversionContext& context) {
  {
    const host::Ref part = host::PartOf(context.partDocument);
    context.bodies = host::BodiesOf(part);
  }
  const int32_t body_count = host::BodyCount(context.bodies);
  for (int32_t body_index = 1; body_index <= body_count; ++body_index) {
    context.currentBody = host::BodyAt(context.bodies, body_index);
    const std::u16string body_name = Trim(host::Name(context.currentBody));
    const int32_t open_body_count = host::Count(host::HybridBodies(context.currentBody));
    if (open_body_count <= 0) continue;

    CreateBodyComponent(context, body_name);
    for (int32_t position = 1; position <= open_body_count; ++position)
      TransferOpenBody(context, body_name, position, body_index == body_count);
  }
  host::FinishProduct(context.rootProduct);
  FinishView(context);
}

host::Ref FindPasteTarget(const ConversionContext& context, const std::u16string& name) {
  const host::Ref item = host::ItemByName(context.productDocument, name);
  const host::Ref parent = host::Parent(item);
  return host::As(host::Part(parent), host::kind::kPart);
}

}  // namespace convert
