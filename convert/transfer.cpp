// The transfer's call plan is deliberate, and the tests pin it call by call:
// every selection and every collection is asked for at the moment it is
// used, and nothing is held across steps but the context's own fields and,
// within one open body, its paste target and that part's open-body
// collection.
//
// The progress goes into the status bar right before each of an open body's
// slow calls, for CATIA's prompt replaces it after every selection call: one
// StatusBar put after the copy's selection calls, before AddNewComponent,
// and one after the Selection.Add of the paste target, before Paste.
//
// The check of each paste adds eight calls per open body: HybridShapes and
// Count on the open body when its name is read, Part.HybridBodies and Count
// on the paste target before the paste, and after it Count on that same
// collection, Item of its last, HybridShapes and Count. The site's options
// may have put open bodies into the new part, so the paste must add exactly
// one. When it added none directly in the part, the paste may have landed in
// the part's main body: Part.MainBody, HybridBodies and Count, and for one
// open body there Item(1), HybridShapes and Count; a hybrid main body answers
// Nothing for HybridBodies, and the look ends there. A lost paste is copied
// and pasted once more with the calls of the first time, the part child's
// creation and the progress put before it aside, and read back again against
// what the part child held before the first paste. The retry's read of the
// part's open bodies before its paste, after its copy, is also the look for a
// first paste that arrived late: when one has arrived, the retry neither
// selects the part nor pastes, and the read-back checks that one.

#include "convert/transfer.h"

#include "convert/body_component.h"
#include "convert/names.h"
#include "convert/paste_check.h"
#include "convert/window_steps.h"
#include "host/members.h"
#include "host/operations.h"

namespace convert {
namespace {

// The open body at `position` of the current body. The open-body collection
// is asked for anew on every use, as the context holds no references but its
// own fields; open bodies are taken by position, so two open bodies of one
// name are still two open bodies.
host::Ref OpenBodyAt(const ConversionContext& context, int32_t position) {
  return host::Item(host::HybridBodies(context.currentBody), position);
}

// Every selection operation asks its document for the selection anew: CATIA
// keeps one selection per document, so what one request adds is what the
// next one copies or pastes, and the run holds no selection between steps.

// Copies the open body at `position` of the current body through the part
// document's selection. CATIA's Copy puts the open body on the clipboard,
// where it stays for the paste, and clears the selection itself. The clear
// before the add and the one after the copies of the part's last body are
// kept all the same: the run's calls do not lean on what Copy leaves behind.
void CopyOpenBody(ConversionContext& context, int32_t position, bool last_body) {
  host::SelectionClear(host::SelectionOf(context.partDocument));
  {
    const host::Ref selection = host::SelectionOf(context.partDocument);
    host::SelectionAdd(selection, host::As(OpenBodyAt(context, position), host::kind::kAnyObject));
  }
  host::SelectionCopy(host::SelectionOf(context.partDocument));
  if (last_body) host::SelectionClear(host::SelectionOf(context.partDocument));
}

// What a paste went into: the part of the part child, the paste target, and
// the open bodies it held right before the paste.
struct PasteTarget {
  host::Ref part;
  OpenBodiesBefore before;
};

// Pastes the copy into the part of the part child named context.partChildName
// through the product document's selection, and returns that part, the paste
// target, with what it held right before, for the check.
//
// For a retry, `first_paste` is what the part held before the first paste. A
// paste that answered as done may arrive late: when an open body has arrived
// directly in the part since then, the retry does not paste again, so that
// the part child does not end with two copies.
PasteTarget PasteIntoPartChild(ConversionContext& context,
                               const OpenBodiesBefore* first_paste = nullptr) {
  // The root product's parent is fetched anew for every open body and kept in
  // the context until the next one replaces it.
  context.rootParent = host::As(host::ParentOf(context.rootProduct), host::kind::kProductDocument);
  host::SelectionClear(host::SelectionOf(context.rootParent));
  PasteTarget target;
  {
    const host::Ref selection = host::SelectionOf(context.rootParent);
    target.part = FindPasteTarget(context.productDocument, context.partChildName);
    target.before = ReadBeforePaste(target.part);
    if (first_paste != nullptr && target.before.count > first_paste->count) return target;
    host::SelectionAdd(selection, host::As(target.part, host::kind::kAnyObject));
  }
  context.display.showProgress(*context.place);
  host::SelectionPaste(host::SelectionOf(context.rootParent));
  host::SelectionClear(host::SelectionOf(context.rootParent));
  return target;
}

// The open-body steps: the open body at `position` of the current body is
// copied into a new part child of its own under the current component, and
// the paste is checked: exactly one open body must have arrived in the part
// child's part, with as many elements as the copied one. A paste from which
// no open body arrived lost the copy on the clipboard: that open body is
// copied and pasted once more. Throws PasteNotTrusted for a second loss and
// for any other wrong paste, which stays as it is, as do the open bodies
// that CATIA made with the new part.
// REQUIRES: context.place is where the transfer stands.
void TransferOpenBody(ConversionContext& context, std::u16string_view body_name, int32_t position,
                      bool last_body) {
  // Read before the copy: the part child's name comes from the name, and the
  // check compares the elements.
  std::u16string open_body_name;
  int32_t elements = 0;
  {
    const host::Ref open_body = OpenBodyAt(context, position);
    open_body_name = host::Name(open_body);
    elements = host::Count(host::HybridShapes(open_body));
  }
  CopyOpenBody(context, position, last_body);

  context.partChildName = context.partNumbers.claimUnique(PartChildName(body_name, open_body_name));
  context.display.showProgress(*context.place);
  // The paste target is found by name, so the new child is not asked for.
  host::AddProductChild(context.componentProducts, host::document_kind::kPart,
                        context.partChildName, host::Answer::kDropped);
  const PasteTarget first = PasteIntoPartChild(context);
  PastedContent pasted = ReadBackPaste(first.part, first.before);
  if (pasted.openBodies == 0) {
    CopyOpenBody(context, position, last_body);
    // Whether or not the retry pastes, what arrived counts against the part
    // child's content before the first paste: a late first paste and the
    // retry's own are two copies, found wrong, never one.
    const PasteTarget retry = PasteIntoPartChild(context, &first.before);
    pasted = ReadBackPaste(retry.part, first.before);
  }
  if (const auto wrong = WrongPaste(pasted, elements))
    throw PasteNotTrusted({*wrong, open_body_name, context.partChildName, elements, pasted});
}

}  // namespace

void EndConverting(ConversionContext& context) {
  context.stopWindow.reset();
  context.display.restore();
}

void AbandonConverting(ConversionContext& context) {
  context.stopWindow.reset();
  context.display.abandon();
}

TransferEnd TransferBodies(ConversionContext& context) {
  {
    const host::Ref part = host::PartOf(context.partDocument);
    context.bodies = host::BodiesOf(part);
  }
  // A check point: on a stop request the conversion ends here, as after the
  // last body.
  const auto stop_here = [&context] {
    if (!context.stopWindow || !context.stopWindow->requested()) return false;
    EndConverting(context);
    return true;
  };
  const int32_t body_count = host::Count(context.bodies);
  for (int32_t body_index = 1; body_index <= body_count; ++body_index) {
    context.currentBody = host::Item(context.bodies, body_index);
    const std::u16string body_name = Trim(host::Name(context.currentBody));
    // A body made with hybrid design holds no geometrical sets, and its
    // HybridBodies answers Nothing: a body without open bodies, as any other.
    const host::Ref open_bodies = host::HybridBodies(context.currentBody);
    const int32_t open_body_count = open_bodies ? host::Count(open_bodies) : 0;
    if (open_body_count <= 0) continue;

    if (stop_here()) return TransferEnd::kStopped;
    CreateBodyComponent(context, body_name);
    for (int32_t position = 1; position <= open_body_count; ++position) {
      if (position > 1 && stop_here()) return TransferEnd::kStopped;
      context.place = Progress{body_index, body_count, body_name, position, open_body_count};
      TransferOpenBody(context, body_name, position, body_index == body_count);
      context.place.reset();
      ++context.transferredOpenBodies;
    }
  }
  // The root product's update and the reframe run with the user's own
  // display settings.
  EndConverting(context);
  host::FinishProduct(context.rootProduct);
  FinishView(context);
  return TransferEnd::kComplete;
}

host::Ref FindPasteTarget(const host::Ref& product_document, std::u16string_view part_child_name) {
  const host::Ref item = host::ItemByName(product_document, part_child_name);
  const host::Ref part_document = host::ParentOf(item);
  return host::As(host::PartOf(part_document), host::kind::kPart);
}

}  // namespace convert
