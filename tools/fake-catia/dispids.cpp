/*
 * Holds a constant table of interfaces, their bases and their numbered members, and translates
 * between member names and DISPIDs in both directions. Both lookups pick a starting interface from
 * the type name, scan the members it declares itself, then follow the base name to the next entry
 * until no base is found. The table is constant and the lookups keep no state, so they can be
 * called in any order.
 */
#include "tools/fake-catia/dispids.h"

#include <array>

#include "host/members.h"
#include "host/sim/objects.h"

namespace fake_catia {
namespace {

// The ids are also written in fake_catia.idl; the server checks at start that
// the type library agrees with this table (TypeLibrary::check). Each interface
// has a block of a hundred ids.
namespace m = host::member;
namespace k = host::kind;

constexpr std::array kCollectionIds = {MemberId{m::kCount, 101}};
constexpr std::array kApplicationIds = {
    MemberId{m::kActiveDocument, 201}, MemberId{m::kDocuments, 202},
    MemberId{m::kWindows, 203},        MemberId{m::kActiveWindow, 204},
    MemberId{m::kRefreshDisplay, 205}, MemberId{m::kStatusBar, 206},
};
constexpr std::array kDocumentsIds = {MemberId{m::kAdd, 301}, MemberId{m::kItem, 302}};
constexpr std::array kDocumentIds = {MemberId{m::kName, 401}, MemberId{m::kSelection, 402}};
constexpr std::array kPartDocumentIds = {MemberId{m::kPart, 501}, MemberId{m::kProduct, 502}};
// The same member name can carry different ids on unrelated interfaces: m::kProduct is 601 here
// but 502 on a part document. An id therefore means something only together with its type.
constexpr std::array kProductDocumentIds = {MemberId{m::kProduct, 601}, MemberId{m::kGetItem, 602}};
constexpr std::array kPartIds = {MemberId{m::kName, 701}, MemberId{m::kBodies, 702},
                                 MemberId{m::kHybridBodies, 703}, MemberId{m::kParent, 704}};
constexpr std::array kBodiesIds = {MemberId{m::kItem, 801}, MemberId{m::kParent, 802}};
constexpr std::array kBodyIds = {MemberId{m::kName, 901}, MemberId{m::kHybridBodies, 902},
                                 MemberId{m::kParent, 903}};
constexpr std::array kHybridBodiesIds = {MemberId{m::kItem, 1001}, MemberId{m::kParent, 1002}};
constexpr std::array kHybridBodyIds = {MemberId{m::kName, 1101}, MemberId{m::kHybridBodies, 1102},
                                       MemberId{m::kParent, 1103}};
constexpr std::array kProductIds = {
    MemberId{m::kPartNumber, 1201}, MemberId{m::kName, 1202},   MemberId{m::kProducts, 1203},
    MemberId{m::kUpdate, 1204},     MemberId{m::kParent, 1205},
};
constexpr std::array kProductsIds = {
    MemberId{m::kItem, 1301},
    MemberId{m::kAddNewComponent, 1302},
    MemberId{m::kAddNewProduct, 1303},
    MemberId{m::kParent, 1304},
};
// Selection derives from AnyObject rather than the collection interface, so it needs its own
// m::kCount, 1405; Bodies, for instance, inherits 101.
constexpr std::array kSelectionIds = {
    MemberId{m::kClear, 1401}, MemberId{m::kAdd, 1402},   MemberId{m::kCopy, 1403},
    MemberId{m::kPaste, 1404}, MemberId{m::kCount, 1405}, MemberId{m::kParent, 1406},
};
constexpr std::array kWindowsIds = {MemberId{m::kArrange, 1501}};
constexpr std::array kWindowIds = {MemberId{m::kActiveViewer, 1601}};
constexpr std::array kViewerIds = {MemberId{m::kReframe, 1701}};

// Ends the walk up the bases: no entry may have this name, so that Find answers null for it.
constexpr std::u16string_view kNoBase;
// The size must equal the number of rows. A larger one would add an entry with an empty name and
// an empty base, which Find would match for kNoBase, and the lookups would then loop forever on a
// miss.
constexpr std::array<InterfaceIds, 18> kInterfaces = {{
    {k::kAnyObject, kNoBase, {}},
    {host::sim::kCollection, k::kAnyObject, kCollectionIds},
    {k::kApplication, k::kAnyObject, kApplicationIds},
    {k::kDocuments, host::sim::kCollection, kDocumentsIds},
    {k::kDocument, k::kAnyObject, kDocumentIds},
    {k::kPartDocument, k::kDocument, kPartDocumentIds},
    {k::kProductDocument, k::kDocument, kProductDocumentIds},
    {k::kPart, k::kAnyObject, kPartIds},
    {k::kBodies, host::sim::kCollection, kBodiesIds},
    {k::kBody, k::kAnyObject, kBodyIds},
    {k::kHybridBodies, host::sim::kCollection, kHybridBodiesIds},
    {k::kHybridBody, k::kAnyObject, kHybridBodyIds},
    {k::kProduct, k::kAnyObject, kProductIds},
    {k::kProducts, host::sim::kCollection, kProductsIds},
    {k::kSelection, k::kAnyObject, kSelectionIds},
    {k::kWindows, host::sim::kCollection, kWindowsIds},
    {k::kWindow, k::kAnyObject, kWindowIds},
    {k::kViewer, k::kAnyObject, kViewerIds},
}};

const InterfaceIds* Find(std::u16string_view type) {
  for (const InterfaceIds& entry : kInterfaces) {
    if (entry.name == type) return &entry;
  }
  return nullptr;
}

// The interface of `type`: its own, or Document's for another document kind.
const InterfaceIds* InterfaceOf(std::u16string_view type) {
  const InterfaceIds* found = Find(type);
  // An unknown or misspelled type is not reported; it gets Document's ids, such as 401 for
  // m::kName.
  return found != nullptr ? found : Find(k::kDocument);
}

}  // namespace

std::span<const InterfaceIds> Interfaces() { return kInterfaces; }

std::optional<DISPID> DispidOf(std::u16string_view type, std::u16string_view member) {
  // Bases go through Find, not InterfaceOf, whose fallback would lead from AnyObject back to
  // Document without end. For m::kName on a part document, 501 and 502 do not match, then Document
  // gives 401.
  for (const InterfaceIds* entry = InterfaceOf(type); entry != nullptr; entry = Find(entry->base)) {
    for (const MemberId& id : entry->members) {
      if (id.name == member) return id.id;
    }
  }
  return std::nullopt;
}

std::u16string_view MemberOf(std::u16string_view type, DISPID id) {
  // Climbs the same chain as DispidOf, so inherited ids resolve too: 101 on Bodies passes 801 and
  // 802 and is found in the collection's entry.
  for (const InterfaceIds* entry = InterfaceOf(type); entry != nullptr; entry = Find(entry->base)) {
    for (const MemberId& member : entry->members) {
      if (member.id == id) return member.name;
    }
  }
  return {};
}

}  // namespace fake_catia
