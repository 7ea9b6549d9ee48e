#include "convert/paste_check.h"

#include "host/operations.h"

namespace convert {

OpenBodiesBefore ReadBeforePaste(const host::Ref& part) {
  OpenBodiesBefore before;
  before.openBodies = host::HybridBodies(part);
  before.count = host::Count(before.openBodies);
  return before;
}

PastedContent ReadBackPaste(const host::Ref& part, const OpenBodiesBefore& before) {
  PastedContent content;
  const int32_t count = host::Count(before.openBodies);
  content.openBodies = count > before.count ? count - before.count : 0;
  // Several new open bodies are wrong whatever they hold, so their elements
  // are not asked for. The new one is the last: the open bodies the site's
  // options made come first.
  if (content.openBodies == 1)
    content.elements = host::Count(host::HybridShapes(host::Item(before.openBodies, count)));
  if (content.openBodies > 0) return content;
  // Where a paste onto a part lands is CATIA's choice: none directly in the
  // part may mean one in its main body, its in-work object.
  const host::Ref in_main_body = host::HybridBodies(host::MainBodyOf(part));
  // A main body made with hybrid design holds no open bodies: its
  // HybridBodies answers Nothing, so none arrived there.
  if (!in_main_body) return content;
  content.openBodies = host::Count(in_main_body);
  if (content.openBodies == 1)
    content.elements = host::Count(host::HybridShapes(host::Item(in_main_body, 1)));
  return content;
}

std::optional<PasteFinding::Kind> WrongPaste(const PastedContent& pasted, int32_t copied_elements) {
  if (pasted.openBodies == 0) return PasteFinding::Kind::kLostTwice;
  if (pasted.openBodies > 1) return PasteFinding::Kind::kOpenBodies;
  if (pasted.elements != copied_elements) return PasteFinding::Kind::kElements;
  return std::nullopt;
}

}  // namespace convert
