#pragma once

#include <windows.h>

#include <oaidl.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The server's type information: the type library built from fake_catia.idl
// and embedded in the exe, plus types made at run time for documents of other
// kinds, each handed out behind a delegate that counts the calls made on it.
namespace fake_catia {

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

  // Calls made on the type information handed out.
  int64_t calls() const { return *calls_; }
  // Types made at run time, by name.
  const std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>>& madeTypes()
      const {
    return made_;
  }

  // Verifies the library against the server's DISPID table, interface by
  // interface: every interface of the table is in the library, with the same
  // members (inherited ones included) under the same DISPIDs, and
  // Application.RefreshDisplay reads as a VT_BOOL. Throws std::runtime_error.
  void check();

 private:
  Microsoft::WRL::ComPtr<ITypeInfo> makeDocumentType(const std::u16string& name);

  Microsoft::WRL::ComPtr<ITypeLib> library_;
  CLSID application_class_{};
  // The library's interfaces by name (their dispatch halves), as compiled.
  std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>> types_;
  // What clients get: the counting delegates, one per type.
  std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>> handed_out_;
  std::map<std::u16string, Microsoft::WRL::ComPtr<ITypeInfo>, std::less<>> made_;
  Microsoft::WRL::ComPtr<ICreateTypeLib2> made_library_;
  std::shared_ptr<int64_t> calls_;
};

}  // namespace fake_catia
