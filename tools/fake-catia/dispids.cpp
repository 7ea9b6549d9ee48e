#include "tools/fake-catia/dispids.h"

#include <array>

#include "host/members.h"

namespace fake_catia {
namespace {

struct Entry {
  DISPID id;
  std::u16string_view name;
};

// The ids are also written in fake_catia.idl; the server checks at start that
// the type library agrees with this table (TypeLibrary::checkDispids).
namespace m = host::member;
constexpr std::array kTable = {
    Entry{1, m::kActiveDocument},
    Entry{2, m::kDocuments},
    Entry{3, m::kWindows},
    Entry{4, m::kActiveWindow},
    Entry{5, m::kAdd},
    Entry{6, m::kName},
    Entry{7, m::kProduct},
    Entry{8, m::kPartNumber},
    Entry{9, m::kProducts},
    Entry{10, m::kAddNewComponent},
    Entry{11, m::kAddNewProduct},
    Entry{12, m::kPart},
    Entry{13, m::kBodies},
    Entry{14, m::kCount},
    Entry{15, m::kItem},
    Entry{16, m::kHybridBodies},
    Entry{17, m::kParent},
    Entry{18, m::kGetItem},
    Entry{19, m::kSelection},
    Entry{20, m::kClear},
    Entry{21, m::kCopy},
    Entry{22, m::kPaste},
    Entry{23, m::kUpdate},
    Entry{24, m::kArrange},
    Entry{25, m::kActiveViewer},
    Entry{26, m::kReframe},
    Entry{27, m::kRefreshDisplay},
    Entry{28, m::kStatusBar},
};

}  // namespace

std::optional<DISPID> DispidOf(std::u16string_view name) {
  for (const Entry& entry : kTable) {
    if (entry.name == name) return entry.id;
  }
  return std::nullopt;
}

std::u16string_view MemberOf(DISPID id) {
  for (const Entry& entry : kTable) {
    if (entry.id == id) return entry.name;
  }
  return {};
}

}  // namespace fake_catia
