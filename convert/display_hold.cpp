#include "convert/display_hold.h"

#include <utility>

#include "convert/stop_request.h"
#include "host/error.h"
#include "host/operations.h"
#include "host/text.h"

namespace convert {
namespace {

constexpr std::u16string_view kHowToStop = u" \u2013 zum Anhalten Gliederwerk erneut starten";

// Runs one optional host call; its failure changes nothing about the run.
template <typename Call>
void Optional(Call&& call) {
  try {
    call();
  } catch (const host::Error&) {
  }
}

}  // namespace

std::u16string PlaceText(const Progress& progress) {
  return u"K\u00f6rper " + host::DecimalText(progress.body) + u" von " +
         host::DecimalText(progress.bodies) + u" (" + progress.bodyName +
         u"), offener K\u00f6rper " + host::DecimalText(progress.openBody) + u" von " +
         host::DecimalText(progress.openBodies);
}

std::u16string ProgressText(const Progress& progress) {
  return std::u16string(kProgressPrefix) + PlaceText(progress) + std::u16string(kHowToStop);
}

void HealDisplay(const host::Ref& application) {
  Optional([&] {
    if (!host::RefreshDisplay(application)) host::SetRefreshDisplay(application, true);
  });
  Optional([&] {
    if (host::StatusBar(application).starts_with(kProgressPrefix))
      host::SetStatusBar(application, u"");
  });
}

DisplayHold::~DisplayHold() {
  try {
    restore();
  } catch (...) {
    // Nothing is left to tell: the run has ended.
  }
}

void DisplayHold::hold(host::Ref application, StopRequests& stop_requests) {
  Optional([&] { refresh_display_ = host::RefreshDisplay(application); });
  Optional([&] { status_bar_ = host::StatusBar(application); });
  if (refresh_display_) Optional([&] { host::SetRefreshDisplay(application, false); });
  application_ = std::move(application);
  stop_requests_ = &stop_requests;
  stop_requests_->setOpen(true);
}

void DisplayHold::showProgress(const Progress& progress) {
  if (!application_ || !status_bar_) return;
  Optional([&] { host::SetStatusBar(application_, ProgressText(progress)); });
}

bool DisplayHold::stopRequested(int32_t transferred) const {
  return stop_requests_ != nullptr && stop_requests_->requested(transferred);
}

host::Ref DisplayHold::end() {
  if (stop_requests_ != nullptr) std::exchange(stop_requests_, nullptr)->setOpen(false);
  return std::exchange(application_, host::Ref());
}

void DisplayHold::restore() {
  const host::Ref application = end();
  if (!application) return;
  if (refresh_display_) Optional([&] { host::SetRefreshDisplay(application, *refresh_display_); });
  if (status_bar_) Optional([&] { host::SetStatusBar(application, *status_bar_); });
}

void DisplayHold::abandon() { end(); }

}  // namespace convert
