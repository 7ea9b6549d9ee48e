#pragma once

#include "check/steps.h"
#include "host/sim/session.h"

namespace check {

// The simulated CATIA that gives the check's expectations: a session that
// holds the user's open documents (by name and type, with nothing in them:
// the check reads nothing inside them), the same active document and the
// same settings, so that every name the probes are given is free or taken
// there as it is in CATIA.
void MirrorUserState(host::sim::Session& session, const UserState& user);

}  // namespace check
