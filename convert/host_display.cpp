#include "convert/host_display.h"

#include <string>

#include "convert/context.h"
#include "host/error.h"
#include "host/operations.h"
#include "host/text.h"

namespace convert {
namespace {

// Runs one optional host call; its failure changes nothing about the run.
template <typename Call>
bool Optional(Call&& call) {
  try {
    call();
    return true;
  } catch (const host::Error&) {
    return false;
  }
}

}  // namespace

std::u16string ProgressText(const Progress& progress) {
  return u"Gliederwerk: K\u00f6rper " + host::DecimalText(progress.body) + u" von " +
         host::DecimalText(progress.bodies) + u" (" + std::u16string(progress.bodyName) +
         u"), offener K\u00f6rper " + host::DecimalText(progress.openBody) + u" von " +
         host::DecimalText(progress.openBodies);
}

void HoldDisplay(ConversionContext& context) {
  HostDisplay& display = context.display;
  Optional([&] { display.refreshDisplay = host::RefreshDisplay(context.application); });
  Optional([&] { display.statusBar = host::StatusBar(context.application); });
  if (display.refreshDisplay)
    Optional([&] { host::SetRefreshDisplay(context.application, false); });
}

void ShowProgress(ConversionContext& context, const Progress& progress) {
  if (!context.display.statusBar || context.display.restored) return;
  Optional([&] { host::SetStatusBar(context.application, ProgressText(progress)); });
}

void RestoreDisplay(ConversionContext& context) {
  HostDisplay& display = context.display;
  if (display.restored) return;
  display.restored = true;
  if (display.refreshDisplay)
    Optional([&] { host::SetRefreshDisplay(context.application, *display.refreshDisplay); });
  if (display.statusBar)
    Optional([&] { host::SetStatusBar(context.application, *display.statusBar); });
}

}  // namespace convert
