#pragma once

#include <initializer_list>
#include <string>

#include "app/main.h"
#include "host/sim/objects.h"
#include "host/sim/session.h"

namespace testing_support {

// A body the part is to hold, with the names of its open bodies; each open
// body holds one element named after it.
struct WantedBody {
  std::u16string name;
  std::initializer_list<std::u16string> open_bodies;
};

// A session with one active part document holding the given bodies.
inline host::sim::PartDocument& AddPart(host::sim::Session& session, std::u16string name,
                                        std::initializer_list<WantedBody> bodies) {
  host::sim::PartDocument& document = session.addPartDocument(std::move(name));
  for (const WantedBody& wanted : bodies) {
    host::sim::Body& body = document.part().bodies().add(wanted.name);
    for (const auto& open_body : wanted.open_bodies)
      body.hybridBodies().add(open_body).elements().push_back(open_body + u".Element");
  }
  session.setActiveDocument(&document);
  return document;
}

inline app::AttachHost AttachTo(host::sim::Session& session) {
  return [&session](std::u16string_view class_name) { return session.attach(class_name); };
}

}  // namespace testing_support
