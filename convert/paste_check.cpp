#include "convert/paste_check.h"

#include "host/operations.h"

namespace convert {

PastedContent ReadBackPaste(const host::Ref& part) {
  const host::Ref open_bodies = host::HybridBodies(part);
  PastedContent content;
  content.openBodies = host::Count(open_bodies);
  // Several open bodies are wrong whatever they hold, so their elements are
  // not asked for.
  if (content.openBodies == 1)
    content.elements = host::Count(host::HybridShapes(host::Item(open_bodies, 1)));
  return content;
}

std::optional<PasteFinding::Kind> WrongPaste(const PastedContent& pasted, int32_t copied_elements) {
  if (pasted.openBodies == 0) return PasteFinding::Kind::kLostTwice;
  if (pasted.openBodies > 1) return PasteFinding::Kind::kOpenBodies;
  if (pasted.elements != copied_elements) return PasteFinding::Kind::kElements;
  return std::nullopt;
}

}  // namespace convert
