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

host::Ref BuildTestPart(const host::Ref& application, DesignModeNote& note,
                        std::vector<DesignModeSwitch>& switches) {
  const host::Ref document = host::Add(host::Documents(application), host::document_kind::kPart);
  const host::Ref part = host::PartOf(document);
  const host::Ref factory = host::ShapeFactoryOf(part);
  // The bodies first, all of them, so that the site's own HybridDesignMode
  // is back before anything else is made.
  std::vector<host::Ref> bodies;
  WithDesignMode(application, note, DesignModeSwitch::For::kTestPart, false, switches, [&] {
    for (size_t i = 0; i < std::size(kTestBodies); ++i)
      bodies.push_back(host::AddItem(host::BodiesOf(part)));
  });
  int32_t next_coordinate = 10;
  for (size_t i = 0; i < std::size(kTestBodies); ++i) {
    const TestBody& wanted = kTestBodies[i];
    host::SetName(bodies[i], wanted.name);
    for (const TestOpenBody& open_body : wanted.open_bodies)
      AddOpenBody(host::HybridBodies(bodies[i]), factory, open_body, next_coordinate);
  }
  AddOpenBody(host::HybridBodies(part), factory, kTestOpenBodyInPart, next_coordinate);
  host::UpdatePart(part);
  return document;
}

}  // namespace check
