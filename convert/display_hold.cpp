#include "convert/display_hold.h"

#include <utility>

#include "host/error.h"
#include "host/operations.h"

namespace convert {
namespace {

// Runs one optional host call; its failure changes nothing about the run.
template <typename Call>
void Optional(Call&& call) {
  try {
    call();
  } catch (const host::Error&) {
  }
}

}  // namespace

void HealDisplay(const host::Ref& application) {
  Optional([&] {
    if (!host::RefreshDisplay(application)) host::SetRefreshDisplay(application, true);
  });
  Optional([&] {
    if (host::StatusBar(application).starts_with(kProgressPrefix))
      host::SetStatusBar(application, u"");
  });
  Optional([&] {
    if (!host::DisplayFileAlerts(application)) host::SetDisplayFileAlerts(application, true);
  });
}

DisplayHold::~DisplayHold() {
  try {
    restore();
  } catch (...) {
    // Nothing is left to tell: the run has ended.
  }
}

void DisplayHold::hold(host::Ref application) {
  Optional([&] { refresh_display_ = host::RefreshDisplay(application); });
  Optional([&] { status_bar_ = host::StatusBar(application); });
  if (refresh_display_) Optional([&] { host::SetRefreshDisplay(application, false); });
  application_ = std::move(application);
}

void DisplayHold::showProgress(const Progress& progress) {
  if (!application_ || !status_bar_) return;
  Optional([&] { host::SetStatusBar(application_, ProgressText(progress)); });
}

host::Ref DisplayHold::end() { return std::exchange(application_, host::Ref()); }

void DisplayHold::restore() {
  const host::Ref application = end();
  if (!application) return;
  if (refresh_display_) Optional([&] { host::SetRefreshDisplay(application, *refresh_display_); });
  if (status_bar_) Optional([&] { host::SetStatusBar(application, *status_bar_); });
}

void DisplayHold::abandon() { end(); }

}  // namespace convert
