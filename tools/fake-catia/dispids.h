#pragma once

#include <windows.h>

#include <oleauto.h>

#include <optional>
#include <string_view>

// The server's one DISPID table: every member the simulated session knows
// (host/members.h), each with one DISPID whichever object it is called on.
// Names compare case-sensitively, as the simulated session does.
namespace fake_catia {

// The DISPID of `name`; nothing for a name the session does not know.
std::optional<DISPID> DispidOf(std::u16string_view name);
// The member name of `id`; empty for an id outside the table.
std::u16string_view MemberOf(DISPID id);

}  // namespace fake_catia
