#include "convert/body_component.h"

#include "convert/side.h"
#include "host/operations.h"

namespace convert {
namespace {

const host::Ref& SideProduct(const ConversionContext& context, Side side) {
  switch (side) {
    case Side::kEjector:
      return context.ejectorSide;
    case Side::kNozzle:
      return context.nozzleSide;
    case Side::kOther:
      break;
  }
  return context.otherSide;
}

}  // namespace

void CreateBodyComponent(ConversionContext& context, std::u16string_view body_name) {
  const host::Ref& side_product = SideProduct(context, SideOf(body_name));
  const host::Ref siblings = host::ChildProducts(side_product);
  const host::Ref component =
      host::AddComponent(siblings, context.partNumbers.claimUnique(body_name));
  context.componentProducts = host::ChildProducts(component);
}

}  // namespace convert
