#include "check/expectation.h"

#include "host/members.h"
#include "host/sim/objects.h"

namespace check {

void MirrorUserState(host::sim::Session& session, const UserState& user) {
  for (const DocumentEntry& entry : user.documents) {
    if (entry.type == host::kind::kPartDocument) {
      session.addPartDocument(entry.name);
    } else if (entry.type == host::kind::kProductDocument) {
      session.addProductDocument(entry.name);
    } else {
      session.addOtherDocument(entry.name, entry.type);
    }
  }
  if (user.activeDocument) session.setActiveDocument(session.findDocument(*user.activeDocument));
  host::sim::Application& application = session.application();
  // A member this CATIA lacks, the mirror lacks too.
  application.setHasMember(host::member::kRefreshDisplay, user.refreshDisplay.has_value());
  application.setHasMember(host::member::kStatusBar, user.statusBar.has_value());
  if (user.refreshDisplay) application.setRefreshDisplay(*user.refreshDisplay);
  if (user.statusBar) application.setStatusBar(*user.statusBar);
  if (user.displayFileAlerts) application.setDisplayFileAlerts(*user.displayFileAlerts);
}

}  // namespace check
