#pragma once

#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The server's type information: the type library built from fake_catia.idl
// and embedded in the exe, plus types made at run time for documents of other
// kinds, each handed out behind a delegate that counts the calls made on it.
// The library is also what the server's IDispatch answers from: the DISPIDs of
// a served object's members are those of its interface.
namespace fake_catia {

// One interface of the library as the server's IDispatch serves it: the
// members its dispatch half lists, inherited ones included, under their
// DISPIDs. IUnknown's and IDispatch's own methods, which the dispatch half
// lists too, are no members. Calls on it are not counted.
class ServedInterface {
 public:
  // Reads the members' names with ITypeInfo::GetNames, once: the server names
  // the member of every call by its DISPID. REQUIRES: `info` is the dispatch
  // half of an interface of the library. Throws std::runtime_error.
  explicit ServedInterface(Microsoft::WRL::ComPtr<ITypeInfo> info);

  // The interface's type information, as compiled.
  const Microsoft::WRL::ComPtr<ITypeInfo>& info() const { return info_; }

  // The DISPID of the member `name`, as ITypeInfo::GetIDsOfNames finds it;
  // nothing for a name that no member has. The name must be spelt as the
  // library spells it: the simulated session matches names case-sensitively,
  // where ITypeInfo matches in any case.
  std::optional<DISPID> idOf(LPOLESTR name) const;
  // The name of the member `id`, as ITypeInfo::GetNames gives it; empty for
  // an id that is no member of the interface.
  std::u16string_view nameOf(DISPID id) const;

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> info_;
  std::unordered_map<DISPID, std::u16string> names_;
};

class TypeLibrary {
 public:
  // Loads the library from the exe's own resources (nothing is registered).
  // Throws std::runtime_error.
  TypeLibrary();
  TypeLibrary(const TypeLibrary&) = delete;
  TypeLibrary& operator=(const TypeLibrary&) = delete;

  // The class registered as "CATIA.Application".
  const CLSID& applicationClass() const { return application_class_; }

  // The type information of a simulated type, counting the calls made on it.
  // A name the library lacks is a document kind: a type of that name deriving
  // from Document is made for it (once). Throws std::runtime_error.
  Microsoft::WRL::ComPtr<ITypeInfo> typeInfoFor(std::u16string_view type);

  // The interface whose members an object of `type` serves: the library's
  // interface of that name; for a name the library lacks, a document of
  // another kind, Document's (without making a type for it).
  const ServedInterface& servedInterface(std::u16string_view type) const;

  // Calls made on the type information handed out.
  int64_t calls() const { return *calls_; }
  // Types made at run time, by name.
  const std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>>& madeTypes()
      const {
    return made_;
  }

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> makeDocumentType(const std::u16string& name);

  Microsoft::WRL::ComPtr<ITypeLib> library_;
  CLSID application_class_{};
  // The library's interfaces by name (their dispatch halves), as compiled.
  std::map<std::u16string, ServedInterface, std::less<>> types_;
  // What clients get: the counting delegates, one per type.
  std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>> handed_out_;
  std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>> made_;
  Microsoft::WRL::ComPtr<ICreateTypeLib2> made_library_;
  std::shared_ptr<int64_t> calls_;
};

}  // namespace fake_catia
