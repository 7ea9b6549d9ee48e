#include "check/expectation.h"

#include <algorithm>
#include <iterator>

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

void MirrorSettings(host::sim::Session& session, const std::vector<ControllerSettings>& settings) {
  host::sim::Application& application = session.application();
  for (const ControllerSettings& controller : settings) {
    if (controller.name == host::setting_controller::kCache) {
      if (controller.missing) {
        application.setCacheActivation(std::nullopt);
        continue;
      }
      for (const ControllerSettings::Value& value : controller.values)
        if (value.member == host::member::kActivationMode && value.value)
          application.setCacheActivation(*value.value);
      continue;
    }
    if (controller.missing) {
      application.setPartInfrastructure(std::nullopt);
      continue;
    }
    host::sim::Application::PartInfrastructure values =
        application.partInfrastructure().value_or(host::sim::Application::PartInfrastructure{});
    const auto& names = host::member::kPartInfrastructureValues;
    for (const ControllerSettings::Value& value : controller.values) {
      const auto at = std::find(std::begin(names), std::end(names), value.member);
      if (at != std::end(names) && value.value)
        values[static_cast<size_t>(at - std::begin(names))] = *value.value;
    }
    application.setPartInfrastructure(values);
  }
}

}  // namespace check
