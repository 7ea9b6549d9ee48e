#include "check/test_part.h"

#include "host/members.h"
#include "host/operations.h"

namespace check {
namespace {

// The open body `wanted` in `open_bodies`, its points made by `factory` at
// coordinates that differ from point to point.
void AddOpenBody(const host::Ref& open_bodies, const host::Ref& factory, const TestOpenBody& wanted,
                 int32_t& next_coordinate) {
  const host::Ref open_body = host::AddItem(open_bodies);
  host::SetName(open_body, wanted.name);
  for (int k = 0; k < wanted.points; ++k) {
    const int32_t c = next_coordinate++;
    host::AppendShape(open_body, host::AddPoint(factory, c, 2 * c, 3 * c));
  }
}

}  // namespace

host::Ref BuildTestPart(const host::Ref& application) {
  const host::Ref document = host::Add(host::Documents(application), host::document_kind::kPart);
  const host::Ref part = host::PartOf(document);
  const host::Ref factory = host::ShapeFactoryOf(part);
  int32_t next_coordinate = 10;
  for (const TestBody& wanted : kTestBodies) {
    const host::Ref body = host::AddItem(host::BodiesOf(part));
    host::SetName(body, wanted.name);
    for (const TestOpenBody& open_body : wanted.open_bodies)
      AddOpenBody(host::HybridBodies(body), factory, open_body, next_coordinate);
  }
  AddOpenBody(host::HybridBodies(part), factory, kTestOpenBodyInPart, next_coordinate);
  host::UpdatePart(part);
  return document;
}

}  // namespace check
