#pragma once

#include <windows.h>

#include <oleauto.h>

#include <optional>
#include <span>
#include <string_view>

// The server's DISPID table: per simulated type (an interface of
// fake_catia.idl) the members the simulated session answers on it
// (host/members.h), each with the DISPID of the interface that declares it; an
// inherited member keeps its base's DISPID. A type the table does not know is
// a document of another kind (the session knows it by its name only), whose
// members are Document's. Names compare case-sensitively, as the simulated
// session does.
namespace fake_catia {

struct MemberId {
  std::u16string_view name;
  DISPID id;
};

// One interface of the table: its name, its base's (empty for AnyObject) and
// the members it declares itself.
struct InterfaceIds {
  std::u16string_view name;
  std::u16string_view base;
  std::span<const MemberId> members;
};

// Every interface of the table.
std::span<const InterfaceIds> Interfaces();

// The DISPID of `member` on an object of `type`; nothing for a member the
// type neither declares nor inherits.
std::optional<DISPID> DispidOf(std::u16string_view type, std::u16string_view member);
// The member of `type` that `id` names; empty for an id the type lacks.
std::u16string_view MemberOf(std::u16string_view type, DISPID id);

}  // namespace fake_catia
