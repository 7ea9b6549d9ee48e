/*
 * Loads the type library from the running exe, indexes its interfaces by name as dispatch halves,
 * and answers two kinds of question from them. Member lookups go through ServedInterface straight
 * to the compiled type information, so they leave the call counter alone. Type information for
 * clients goes through typeInfoFor, which looks in the cache, then the library, then makes a type
 * derived from Document, and wraps the result in a counting delegate. All delegates of one
 * TypeLibrary share one counter. The constructor fills the index and makes sure Document is in it,
 * which the later fallbacks rely on.
 */
#include "tools/fake-catia/type_library.h"

#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/com/bstr.h"
#include "host/com/com_object.h"
#include "host/com/type_descs.h"
#include "host/members.h"

namespace fake_catia {
namespace {

using host::com::FuncDesc;
using host::com::ToText;
using host::com::TypeAttr;
using host::com::UniqueBstr;
using host::com::Wide;
using Microsoft::WRL::ComPtr;

// The library of the types made at run time; any fixed id will do, nothing
// registers it.
constexpr GUID kMadeLibraryGuid = {
    0x532b35f8, 0x9e5b, 0x4a49, {0xa6, 0xd2, 0x0d, 0x00, 0x55, 0xd5, 0x61, 0x89}};

// Puts the HRESULT behind the text as eight hex digits: E_POINTER from GetNames reads "GetNames
// failed: 0x80004003".
std::runtime_error Failure(const std::string& what, HRESULT hr) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
  return std::runtime_error(what + " failed: " + number);
}

// FAILED looks only at the sign, so success codes other than S_OK, such as S_FALSE, pass without a
// throw.
void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Failure(what, hr);
}

// Hands every call on to the real type information and counts it. Type
// information reached through it (base types) comes wrapped the same way, so
// that every call a client makes on the server's types is counted.
class CountingTypeInfo final
    : public host::com::ComObject<host::com::Lifetime::kCounted, ITypeInfo, IID_ITypeInfo> {
 public:
  CountingTypeInfo(ComPtr<ITypeInfo> inner, std::shared_ptr<int64_t> calls)
      : inner_(std::move(inner)), calls_(std::move(calls)) {}

  static ComPtr<ITypeInfo> Wrap(ComPtr<ITypeInfo> inner, std::shared_ptr<int64_t> calls) {
    return ComPtr<ITypeInfo>(new CountingTypeInfo(std::move(inner), std::move(calls)));
  }

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attr) override {
    count();
    return inner_->GetTypeAttr(attr);
  }
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override {
    count();
    return inner_->GetTypeComp(comp);
  }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** desc) override {
    count();
    return inner_->GetFuncDesc(index, desc);
  }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** desc) override {
    count();
    return inner_->GetVarDesc(index, desc);
  }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID id, BSTR* names, UINT max_names,
                                     UINT* count_names) override {
    count();
    return inner_->GetNames(id, names, max_names, count_names);
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override {
    count();
    return inner_->GetRefTypeOfImplType(index, reference);
  }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override {
    count();
    return inner_->GetImplTypeFlags(index, flags);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count_names,
                                          MEMBERID* ids) override {
    count();
    return inner_->GetIDsOfNames(names, count_names, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argument_error) override {
    count();
    return inner_->Invoke(instance, id, flags, params, result, exception, argument_error);
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc,
                                             DWORD* help_context, BSTR* help_file) override {
    count();
    return inner_->GetDocumentation(id, name, doc, help_context, help_file);
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID id, INVOKEKIND kind, BSTR* dll, BSTR* name,
                                        WORD* ordinal) override {
    count();
    return inner_->GetDllEntry(id, kind, dll, name, ordinal);
  }
  // The one call whose result is replaced on its way out: the type found is wrapped with the same
  // counter, so that following a chain of base types keeps counting. A call with a null `info` is
  // counted too, before it is refused.
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override {
    count();
    if (info == nullptr) return E_POINTER;
    ComPtr<ITypeInfo> found;
    const HRESULT hr = inner_->GetRefTypeInfo(reference, &found);
    if (FAILED(hr)) {
      *info = nullptr;
      return hr;
    }
    // The wrapper is allocated here, and no C++ exception may cross a COM method, so bad_alloc
    // becomes an HRESULT. Detach passes the wrapper's reference on to the caller.
    try {
      *info = Wrap(std::move(found), calls_).Detach();
    } catch (const std::bad_alloc&) {
      *info = nullptr;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID id, INVOKEKIND kind, PVOID* address) override {
    count();
    return inner_->AddressOfMember(id, kind, address);
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, PVOID* object) override {
    count();
    return inner_->CreateInstance(outer, iid, object);
  }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID id, BSTR* mops) override {
    count();
    return inner_->GetMops(id, mops);
  }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override {
    count();
    return inner_->GetContainingTypeLib(library, index);
  }
  // The attributes came from the inner object, since GetTypeAttr passes its pointer through, so
  // the same object must free them. A client that gets and releases one TYPEATTR adds 2 to the
  // count.
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attr) override {
    count();
    inner_->ReleaseTypeAttr(attr);
  }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* desc) override {
    count();
    inner_->ReleaseFuncDesc(desc);
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* desc) override {
    count();
    inner_->ReleaseVarDesc(desc);
  }

 private:
  // Private, so that outside code can neither delete a wrapper nor put one on the stack; clients
  // may still hold references.
  ~CountingTypeInfo() override = default;
  void count() { ++*calls_; }

  ComPtr<ITypeInfo> inner_;
  // Shared with the TypeLibrary, so a wrapper that a client still holds after the library object
  // is gone has a valid counter to add to.
  std::shared_ptr<int64_t> calls_;
};

// The dispatch half of a dual interface (the half IDispatch::GetTypeInfo
// answers with), whichever half the library listed.
ComPtr<ITypeInfo> DispatchHalf(ComPtr<ITypeInfo> info) {
  TypeAttr attr;
  Check(attr.borrow(info.Get()), "GetTypeAttr");
  // A plain dispinterface, or an interface that is not dual, has no other half to fetch and is
  // returned as it came.
  if (attr->typekind != TKIND_INTERFACE || (attr->wTypeFlags & TYPEFLAG_FDUAL) == 0) return info;
  HREFTYPE reference = 0;
  // Index -1 asks for the other half of a dual pair. From the interface half it leads to the
  // dispatch half; makeDocumentType uses it the other way round.
  Check(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference), "GetRefTypeOfImplType(-1)");
  ComPtr<ITypeInfo> half;
  Check(info->GetRefTypeInfo(reference, &half), "GetRefTypeInfo");
  return half;
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Failure("GetModuleFileNameW", HRESULT_FROM_WIN32(GetLastError()));
    // On success the length leaves out the final NUL, so it is below the buffer size. A path that
    // was cut off gives a length equal to the size, and the loop tries again with 520, then 1040
    // characters.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// IUnknown's and IDispatch's own methods, which a dual interface's dispatch
// half lists too, carry ids of the reserved range.
bool Reserved(DISPID id) { return (static_cast<uint32_t>(id) & 0x60000000u) == 0x60000000u; }

}  // namespace

ServedInterface::ServedInterface(ComPtr<ITypeInfo> info) : info_(std::move(info)) {
  TypeAttr attr;
  Check(attr.borrow(info_.Get()), "GetTypeAttr");
  for (UINT i = 0; i < attr->cFuncs; ++i) {
    FuncDesc desc;
    Check(desc.borrow(info_.Get(), i), "GetFuncDesc");
    // Both bits of 0x60000000 mark a reserved id: 0x60010000 is skipped, 1 is kept. A property's
    // getter and setter are two functions under one id, so the second one met is skipped as well.
    if (Reserved(desc->memid) || names_.contains(desc->memid)) continue;
    UniqueBstr name;
    UINT count = 0;
    // The first name GetNames gives is the member's own and the parameters' names follow, so room
    // for one is enough.
    Check(info_->GetNames(desc->memid, name.put(), 1, &count), "GetNames");
    if (count == 0) throw std::runtime_error("a member of the type library has no name");
    names_.emplace(desc->memid, ToText(name.get()));
  }
}

std::optional<DISPID> ServedInterface::idOf(LPOLESTR name) const {
  if (name == nullptr) return std::nullopt;
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(info_->GetIDsOfNames(&name, 1, &id))) return std::nullopt;
  // GetIDsOfNames ignores case, so its id is only a candidate. If the library spells a member
  // "Name", then "name" finds the id but fails the comparison. "AddRef" is found as well, but its
  // reserved id was never put into `names_`.
  const auto spelt = names_.find(id);
  if (spelt == names_.end() || std::wcscmp(Wide(spelt->second), name) != 0) return std::nullopt;
  return id;
}

// The view points into `names_`, which only the constructor fills, so it holds as long as this
// object does.
std::u16string_view ServedInterface::nameOf(DISPID id) const {
  const auto found = names_.find(id);
  return found != names_.end() ? std::u16string_view(found->second) : std::u16string_view();
}

TypeLibrary::TypeLibrary() : calls_(std::make_shared<int64_t>(0)) {
  // The exe carries the library as its TYPELIB resource 1.
  const std::wstring exe = ModulePath();
  // REGKIND_NONE loads the library without registering it. A path with no resource number after it
  // means the first TYPELIB resource.
  Check(LoadTypeLibEx(exe.c_str(), REGKIND_NONE, &library_), "LoadTypeLibEx");
  const UINT count = library_->GetTypeInfoCount();
  bool have_class = false;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<ITypeInfo> info;
    Check(library_->GetTypeInfo(i, &info), "ITypeLib::GetTypeInfo");
    UniqueBstr name;
    Check(library_->GetDocumentation(static_cast<INT>(i), name.put(), nullptr, nullptr, nullptr),
          "ITypeLib::GetDocumentation");
    TYPEKIND kind = TKIND_MAX;
    Check(library_->GetTypeInfoType(i, &kind), "GetTypeInfoType");
    if (kind == TKIND_COCLASS) {
      TypeAttr attr;
      Check(attr.borrow(info.Get()), "GetTypeAttr");
      // With several coclasses in the library, the last one listed would win.
      application_class_ = attr->guid;
      have_class = true;
    } else if (kind == TKIND_DISPATCH || kind == TKIND_INTERFACE) {
      // The key is the name the library lists, while the value is always the dispatch half, whose
      // functions include the inherited ones. Enums, aliases and other kinds are passed over.
      types_.emplace(ToText(name.get()), ServedInterface(DispatchHalf(std::move(info))));
    }
  }
  if (!have_class) throw std::runtime_error("the type library has no application class");
  // servedInterface dereferences its lookup of Document without a check, so a library lacking it
  // must be refused here.
  if (!types_.contains(host::kind::kDocument))
    throw std::runtime_error("the type library has no Document interface");
}

const ServedInterface& TypeLibrary::servedInterface(std::u16string_view type) const {
  const auto found = types_.find(type);
  // The reference stays valid for the life of the TypeLibrary, as `types_` does not change after
  // construction.
  return found != types_.end() ? found->second : types_.find(host::kind::kDocument)->second;
}

ComPtr<ITypeInfo> TypeLibrary::typeInfoFor(std::u16string_view type) {
  // Asking again for a type gives the same wrapper, which also keeps a document kind from being
  // made twice.
  const auto handed = handed_out_.find(type);
  if (handed != handed_out_.end()) return handed->second;
  ComPtr<ITypeInfo> info;
  const auto known = types_.find(type);
  if (known != types_.end()) {
    info = known->second.info();
  } else {
    info = makeDocumentType(std::u16string(type));
  }
  ComPtr<ITypeInfo> counted = CountingTypeInfo::Wrap(std::move(info), calls_);
  // Cached only once everything before it has worked; a throw on the way leaves no entry for this
  // type.
  handed_out_.emplace(std::u16string(type), counted);
  return counted;
}

ComPtr<ITypeInfo> TypeLibrary::makeDocumentType(const std::u16string& name) {
  // One library holds all the made types and is created when the first is needed. The file name is
  // only where it would be saved: nothing here calls SaveAllChanges, so it stays in memory.
  if (!made_library_) {
    Check(CreateTypeLib2(SYS_WIN64, L"fake_catia_documents.tlb", &made_library_), "CreateTypeLib2");
    Check(made_library_->SetName(const_cast<LPOLESTR>(L"FakeCatiaDocuments")), "SetName");
    Check(made_library_->SetGuid(kMadeLibraryGuid), "SetGuid");
    Check(made_library_->SetVersion(1, 0), "SetVersion");
  }
  // Derives from Document's interface half, as the compiled documents do.
  const ComPtr<ITypeInfo>& document = servedInterface(host::kind::kDocument).info();
  HREFTYPE half_ref = 0;
  // The index holds Document's dispatch half, but the new type is a TKIND_INTERFACE and needs an
  // interface as its base, so this steps back to the other half.
  Check(document->GetRefTypeOfImplType(static_cast<UINT>(-1), &half_ref),
        "GetRefTypeOfImplType(-1)");
  ComPtr<ITypeInfo> document_interface;
  Check(document->GetRefTypeInfo(half_ref, &document_interface), "GetRefTypeInfo");

  ComPtr<ICreateTypeInfo> creator;
  Check(made_library_->CreateTypeInfo(const_cast<LPOLESTR>(Wide(name)), TKIND_INTERFACE, &creator),
        "CreateTypeInfo");
  GUID guid{};
  // A fresh id on each run, so clients cannot count on a made type's GUID from one run to the
  // next.
  Check(CoCreateGuid(&guid), "CoCreateGuid");
  Check(creator->SetGuid(guid), "ICreateTypeInfo::SetGuid");
  Check(creator->SetTypeFlags(TYPEFLAG_FOLEAUTOMATION), "SetTypeFlags");
  HREFTYPE base = 0;
  // An HREFTYPE has meaning only within the type information that issued it, so Document must
  // first be referenced from the new type before it can become base 0, its only one.
  Check(creator->AddRefTypeInfo(document_interface.Get(), &base), "AddRefTypeInfo");
  Check(creator->AddImplType(0, base), "AddImplType");
  // Lays out the vtable, so it has to come after the base is set and before the type is read
  // through ITypeInfo.
  Check(creator->LayOut(), "LayOut");
  ComPtr<ITypeInfo> info;
  Check(creator.As(&info), "ICreateTypeInfo as ITypeInfo");
  made_.emplace(name, info);
  return info;
}

}  // namespace fake_catia
