#pragma once

#include <vector>

#include "check/report.h"
#include "check/steps.h"
#include "host/sim/session.h"

namespace check {

// The simulated CATIA that gives the check's expectations: a session that
// holds the user's open documents (by name and type, with nothing in them:
// the check reads nothing inside them), the same active document and the
// same settings, so that every name the probes are given is free or taken
// there as it is in CATIA.
void MirrorUserState(host::sim::Session& session, const UserState& user);

// The setting controllers' values as the check read them from CATIA: the
// mirror holds the same (HybridDesignMode decides what Bodies.Add and a new
// part make), and lacks a controller that CATIA's Item could not give. A
// value that could not be read keeps the simulated CATIA's default.
void MirrorSettings(host::sim::Session& session, const std::vector<ControllerSettings>& settings);

}  // namespace check
