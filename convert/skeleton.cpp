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

  // The side products' names are taken part numbers too: a body component of
  // one of their names gets a suffix, as CATIA wants every part number of an
  // assembly to be its own. For the same reason a side product of the root's
  // name (a part called Sonstiges.CATPart) gets one itself.
  const host::Ref children = host::ChildProducts(context.rootProduct);
  const auto add_side = [&](host::Ref& field, std::u16string_view name) {
    field = host::AddProductChild(children, host::document_kind::kProduct,
                                  context.partNumbers.claimUnique(name));
  };
  add_side(context.ejectorSide, kEjectorSideName);
  add_side(context.nozzleSide, kNozzleSideName);
  add_side(context.otherSide, kOtherSideName);
}

}  // namespace convert
