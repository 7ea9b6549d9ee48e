#include "app/main.h"

#include <new>

#include "app/boxes.h"
#include "app/texts.h"
#include "convert/context.h"
#include "convert/conversion.h"
#include "convert/display_hold.h"
#include "convert/stop_request.h"
#include "convert/transfer.h"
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

// Whether CATIA's part options show its "New Part" panel for every new part.
// The read is optional, as the display calls are: a CATIA without the
// controller, or a read that fails, answers no. Nothing is ever written.
bool NewPartPanelOn(const host::Ref& application) {
  try {
    return host::NewWithPanel(
        host::SettingControllerOf(application, host::setting_controller::kPartInfrastructure));
  } catch (const host::Error&) {
    return false;
  }
}

// Everything from the heal to the end of the conversion. Errors leave it
// unhandled; Main reports them.
Outcome Run(convert::ConversionContext& context, Dialogs& dialogs,
            convert::StopRequests& stop_requests) {
  // Whatever the user answers next: what a run that never ended left behind
  // is repaired first.
  convert::HealDisplay(context.application);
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

  // The options that would block the run are read before anything is made
  // and before the display is held: a Cancel leaves CATIA as it was.
  if (NewPartPanelOn(context.application) && dialogs.show(PartPanelBox()) != kAnswerOk)
    return Outcome::kCancelled;

  if (convert::Convert(context, stop_requests) == convert::TransferEnd::kStopped) {
    ShowClosingBox(dialogs, StoppedBox(context.transferredOpenBodies));
    return Outcome::kStopped;
  }
  return Outcome::kConverted;
}

}  // namespace

host::Error ExceptionError(const std::exception& exception) {
  if (dynamic_cast<const std::bad_alloc*>(&exception) != nullptr)
    return host::Error(host::hresult::kOutOfMemory, std::u16string(texts::kOutOfMemory));
  return host::Error(host::hresult::kUnexpected, AsciiText(exception.what()));
}

RunResult Main(const AttachHost& attach, Dialogs& dialogs, convert::StopRequests& stop_requests) {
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
    return {Outcome::kHostMissing, std::nullopt, std::nullopt};
  }

  std::optional<host::Error> failure;
  std::optional<convert::PasteFinding> finding;
  try {
    return {Run(context, dialogs, stop_requests), std::nullopt, std::nullopt};
  } catch (const convert::PasteNotTrusted& untrusted) {
    finding = untrusted.finding();
  } catch (const host::Error& error) {
    failure = error;
  } catch (const std::exception& error) {
    failure = ExceptionError(error);
  }
  // The user's display settings go back before the report, unless CATIA is
  // gone: then the box appears at once.
  if (failure && host::IsConnectionLost(failure->number()))
    convert::AbandonConverting(context);
  else
    convert::EndConverting(context);
  ShowClosingBox(dialogs, finding ? ErrorReportBox(*finding, context.place)
                                  : ErrorReportBox(*failure, context.place));
  return {Outcome::kFailed, failure, finding};
}

RunResult Main(const AttachHost& attach, Dialogs& dialogs) {
  class Never final : public convert::StopRequests {
    void setOpen(bool) override {}
    bool requested() const override { return false; }
  } never;
  return Main(attach, dialogs, never);
}

}  // namespace app
