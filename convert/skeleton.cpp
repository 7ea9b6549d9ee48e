#include "convert/skeleton.h"

#include "convert/side.h"
#include "host/members.h"
#include "host/operations.h"

namespace convert {

void BuildSkeleton(ConversionContext& context) {
  const std::u16string part_document_name = host::Name(context.partDocument);
  {
    const host::Ref documents = host::Documents(context.application);
    context.productDocument =
        host::As(host::Add(documents, host::document_kind::kProduct), host::kind::kProductDocument);
  }
  context.rootProduct = host::RootProductOf(context.productDocument);

  const std::u16string base_name = BaseName(part_document_name);
  host::SetProductName(context.rootProduct, base_name);
  context.partNumbers.add(base_name);

  // The side products' names are not recorded in the part numbers: none holds
  // the "_" that every part child name holds, so no part child can take one.
  const host::Ref children = host::ChildProducts(context.rootProduct);
  const auto add_side = [&](host::Ref& field, std::u16string_view name) {
    field = host::AddProductChild(children, host::document_kind::kProduct, name);
  };
  add_side(context.ejectorSide, kEjectorSideName);
  add_side(context.nozzleSide, kNozzleSideName);
  add_side(context.otherSide, kOtherSideName);
}

}  // namespace convert
