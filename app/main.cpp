#include "app/main.h"

#include <new>

#include "app/boxes.h"
#include "convert/context.h"
#include "convert/host_display.h"
#include "convert/skeleton.h"
#include "convert/transfer.h"
#include "convert/window_steps.h"
#include "host/members.h"
#include "host/operations.h"

namespace app {
namespace {

// Shows a box whose answer does not matter; a failure to show it changes
// nothing about how the run ends.
void ShowClosingBox(Dialogs& dialogs, const Box& box) {
  try {
    dialogs.show(box);
  } catch (...) {
  }
}

std::u16string AsciiText(std::string_view text) {
  std::u16string out;
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'?';
  return out;
}

// Everything from the info dialog to the end of the conversion. Errors leave
// it unhandled; Main reports them.
Outcome Run(convert::ConversionContext& context, Dialogs& dialogs) {
  if (ShowInfo(dialogs) == kAnswerCancel) return Outcome::kCancelled;

  // The reference taken for the type test goes right after it.
  const bool part_document =
      host::TypeNameOf(host::ActiveDocument(context.application)) == host::kind::kPartDocument;
  if (!part_document) {
    dialogs.show(WrongDocumentBox());
    return Outcome::kWrongDocument;
  }
  context.partDocument =
      host::As(host::ActiveDocument(context.application), host::kind::kPartDocument);

  convert::HoldDisplay(context);
  convert::BuildSkeleton(context);
  convert::PrepareWindows(context);
  convert::TransferBodies(context);
  return Outcome::kConverted;
}

// Before the error report: the user's display settings go back to CATIA,
// unless CATIA is gone, so that the box appears at once.
void RestoreDisplayAfter(convert::ConversionContext& context, const host::Error& error) {
  if (host::IsConnectionLost(error.number())) return;
  try {
    convert::RestoreDisplay(context);
  } catch (...) {
  }
}

}  // namespace

RunResult Main(const AttachHost& attach, Dialogs& dialogs) {
  convert::ConversionContext context;

  // Tolerant phase: any failure to attach, whatever its cause, means that no
  // CATIA can be driven.
  try {
    context.application = attach(host::kApplicationClass);
  } catch (...) {
    context.application.reset();
  }
  if (!context.application) {
    ShowClosingBox(dialogs, HostMissingBox());
    return {Outcome::kHostMissing, std::nullopt};
  }

  std::optional<host::Error> failure;
  try {
    return {Run(context, dialogs), std::nullopt};
  } catch (const host::Error& error) {
    failure = error;
  } catch (const std::bad_alloc&) {
    failure.emplace(host::hresult::kOutOfMemory, u"Not enough memory");
  } catch (const std::exception& error) {
    failure.emplace(host::hresult::kUnexpected, AsciiText(error.what()));
  }
  RestoreDisplayAfter(context, *failure);
  ShowClosingBox(dialogs, ErrorReportBox(*failure));
  return {Outcome::kFailed, failure};
}

}  // namespace app
